// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/WatchfolderServiceWatcher.h"

#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"

namespace pel::app {

void WatchfolderServiceWatcher::setCallbacks(WatchfolderCallbacks callbacks)
{
    m_service.onFileReady = std::move(callbacks.fileReady);
    m_service.needsLook = std::move(callbacks.needsLook);
    m_service.runPipeline = std::move(callbacks.runPipeline);
}

QCoro::Task<> WatchfolderServiceWatcher::startWatcher(db::WatchfolderConfig row)
{
    if (m_guard && !m_guard->isLoaded()) {
        try {
            co_await m_guard->loadAllowedRoots();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("WatchfolderService"),
                    QStringLiteral("allowed folders could not be loaded — ") + QString::fromUtf8(e.what()));
        }
    }
    co_await m_service.startWatching(row);
}

}  // namespace pel::app
