// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/models/AddModelController.h"

#include <QPointer>

namespace pel {

AddModelController::AddModelController(ModelDownloadService& downloads, std::function<void()> refreshInstalled,
                                       QObject* parent)
    : QObject(parent), m_downloads(downloads), m_refreshInstalled(std::move(refreshInstalled))
{
    connect(&downloads, &ModelDownloadService::event, this, &AddModelController::onWorkerEvent);
}

void AddModelController::put(const QString& id, AddModelEntry entry)
{
    if (!m_alive)
        return;
    const AddModelState previous = m_state;
    m_state.insert(id, std::move(entry));
    emit stateChanged(previous, m_state);
}

void AddModelController::refreshAfterDownload()
{
    if (m_alive && m_refreshInstalled)
        m_refreshInstalled();
}

void AddModelController::onWorkerEvent(const ModelDownloadEvent& event)
{
    const QString& id = event.profileId;
    switch (event.status) {
        case ModelDownloadStatus::starting:
        case ModelDownloadStatus::downloading:
        case ModelDownloadStatus::verifying: put(id, AddModelEntry{AddModelPhase::downloading, event, {}}); break;
        case ModelDownloadStatus::done:
            put(id, AddModelEntry{AddModelPhase::done, {}, {}});
            refreshAfterDownload();
            break;
        case ModelDownloadStatus::cancelled: put(id, AddModelEntry{AddModelPhase::cancelled, {}, {}}); break;
        case ModelDownloadStatus::errored: {
            const auto it = m_state.constFind(id);
            const bool cancelled = it != m_state.constEnd() && it->phase == AddModelPhase::cancelled;
            if (cancelled || m_inFlight.contains(id))
                break;
            put(id, AddModelEntry{
                        AddModelPhase::failed,
                        {},
                        ModelDownloadFailure::fromText(event.error.value_or(QStringLiteral("The download stopped.")))});
            break;
        }
    }
}

QCoro::Task<> AddModelController::start(ModelProfile profile)
{
    const QString id = profile.profileId;
    QPointer<AddModelController> self(this);
    if (m_downloads.isActive(id)) {
        put(id, AddModelEntry{AddModelPhase::failed,
                              {},
                              ModelDownloadFailure{ModelDownloadFailureKind::busy,
                                                   QStringLiteral("Download already running for ") + id}});
        co_return;
    }
    m_inFlight.insert(id);
    put(id, AddModelEntry{AddModelPhase::downloading, {}, {}});
    std::optional<ModelDownloadFailure> failure;
    try {
        co_await m_downloads.start(profile);
    } catch (const std::exception& error) {
        failure = ModelDownloadFailure::fromError(error);
    }
    if (!self)
        co_return;
    const auto it = m_state.constFind(id);
    const bool cancelled = it != m_state.constEnd() && it->phase == AddModelPhase::cancelled;
    if (!failure)
        put(id, AddModelEntry{AddModelPhase::done, {}, {}});
    else if (!cancelled)
        put(id, AddModelEntry{AddModelPhase::failed, {}, failure});
    m_inFlight.remove(id);
    refreshAfterDownload();
}

void AddModelController::cancel(const QString& profileId)
{
    m_downloads.cancel(profileId);
    put(profileId, AddModelEntry{AddModelPhase::cancelled, {}, {}});
}

void AddModelController::dispose()
{
    m_alive = false;
    disconnect(&m_downloads, nullptr, this, nullptr);
}

}  // namespace pel
