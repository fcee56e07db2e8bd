// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The transcode queue as the program runs it: the queue service over the
// restored queue state, with its own FFmpeg engine and encoder load poller,
// the look-ups of profiles, tracks and HDR, and the graphics card's abilities.

#include "media/transcode/TranscodeQueueService.h"

#include <memory>

namespace pel {

class GpuCapabilityService;
class TranscodeLookups;

struct TranscodeQueueLinks {
    TranscodeQueueState* state = nullptr;
    db::AppDatabase* database = nullptr;
    TranscodeLookups* lookups = nullptr;
    GpuCapabilityService* gpu = nullptr;
    MoveJournal* journal = nullptr;
    PathLockRegistry* locks = nullptr;
    PreferencesAccess* preferences = nullptr;
    ChildProcesses* children = nullptr;
    MediaServerRescan* servers = nullptr;
    OriginalsTrash trash;
    NotificationSink* notifications = nullptr;
};

class TranscodeQueueRuntime {
public:
    explicit TranscodeQueueRuntime(TranscodeQueueLinks links);
    ~TranscodeQueueRuntime();
    TranscodeQueueService& service() { return *m_service; }

private:
    std::unique_ptr<FfmpegEngine> m_engine;
    std::unique_ptr<GpuLoadPoller> m_poller;
    std::unique_ptr<TranscodeQueueService> m_service;
};

}  // namespace pel
