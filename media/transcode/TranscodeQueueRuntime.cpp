// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/TranscodeQueueRuntime.h"

#include "media/encoding/GpuCapabilityService.h"
#include "media/transcode/FfmpegEngine.h"
#include "media/transcode/GpuLoadPoller.h"
#include "media/transcode/TranscodeLookups.h"

namespace pel {

// Builds the queue service from links to shared parts, plus an engine and a load poller owned
// here. The service gets plain pointers to these two; members are destroyed in reverse order, so
// the service goes first. The linked objects must outlive the service, as its callbacks capture
// `lookups` and `gpu` as raw pointers.
TranscodeQueueRuntime::TranscodeQueueRuntime(TranscodeQueueLinks links)
    : m_engine(std::make_unique<FfmpegEngine>(links.children)), m_poller(std::make_unique<GpuLoadPoller>())
{
    TranscodeQueueSetup setup;
    setup.state = links.state;
    setup.database = links.database;
    setup.engine = m_engine.get();
    setup.journal = links.journal;
    setup.locks = links.locks;
    setup.preferences = links.preferences;
    setup.servers = links.servers;
    setup.trash = links.trash;
    setup.notifications = links.notifications;
    setup.children = links.children;
    setup.loadPoller = m_poller.get();
    // Without lookups these callbacks stay empty; TranscodeQueueService::createJob, for one, tests
    // hdrFormatOf before calling it.
    if (TranscodeLookups* lookups = links.lookups) {
        setup.profileFor = [lookups](qint64 id, QString name) { return lookups->profileFor(id, std::move(name)); };
        setup.inventoryFor = [lookups](QString path) { return lookups->inventoryFor(std::move(path)); };
        setup.hdrFormatOf = [lookups](QString path) { return lookups->hdrFormatOf(std::move(path)); };
    }
    if (GpuCapabilityService* gpu = links.gpu) {
        setup.capabilities = [gpu] { return gpu->get(); };
        setup.promoteEncoder = [gpu](const QString& encoder) { gpu->promote(encoder); };
    }
    m_service = std::make_unique<TranscodeQueueService>(std::move(setup));
}

TranscodeQueueRuntime::~TranscodeQueueRuntime() = default;

}  // namespace pel
