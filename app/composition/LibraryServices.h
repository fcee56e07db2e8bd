// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/composition/LibraryPreferences.h"
#include "app/composition/TrackedWork.h"
#include "app/startup/StartupHooks.h"
#include "library/scan/LibraryScanController.h"
#include "library/storage/StorageHealth.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace pel {
class BackgroundJobGate;
class ChildProcesses;
class MetadataProxyClient;
namespace db {
class AppDatabase;
}
}  // namespace pel

namespace pel {
class NotificationSink;
}

namespace pel::app {

// The library's services over the one database: the root-scan controller and
// the storage-health check. Created once the database exists; each is handed
// on from here.
class LibraryServices {
public:
    struct Links {
        std::shared_ptr<db::AppDatabase> database;
        PreferencesAccess* settings = nullptr;
        TrackedWork* work = nullptr;
        StorageHealth* health = nullptr;
        BackgroundJobGate* gate = nullptr;
        ChildProcesses* children = nullptr;  // tracks the ffprobe runs of the scan
        PathAccessGuard* guard = nullptr;
        // The post-index hook as installed when a scan asks for it.
        std::function<PostIndexHook()> postIndexHook;
        QString appDataFolder;
        // Where a scan that found new files says so; none: not said.
        NotificationSink* notifications = nullptr;
        // The pipeline triggers' new-files check after a scan; none: not installed.
        std::function<void(QString rootPath, int newFiles)> pipelineAfterScan;
        // The statistics renewal after row changes and the daily snapshot check; none: not installed.
        std::function<void()> refreshStatsCache;
        std::function<void()> dailyStatsSnapshotCheck;
    };

    // `metadata` answers the scan's series-or-film question.
    LibraryServices(Links links, MetadataProxyClient& metadata);
    ~LibraryServices();

    LibraryScanController& scanController() { return *m_scan; }
    StorageHealth& storageHealth() { return *m_links.health; }
    // What the storage-health check reads, for passes that refresh it themselves.
    StorageHealthSources& storageSources() { return *m_sources; }
    // Waits while background work is paused, or until the program closes.
    std::function<QCoro::Task<>()> waitWhilePaused() const;

    // The full storage-health check over this database, counted as tracked
    // work; waits for it.
    QCoro::Task<> runStorageHealthCheck();
    // Completes once no scan and none of its side work runs (true), or once
    // `limit` has passed (false).
    QCoro::Task<bool> scansEndedWithin(std::chrono::milliseconds limit);

private:
    Links m_links;
    std::shared_ptr<StorageHealthSources> m_sources;
    std::unique_ptr<LibraryScanController> m_scan;
};

}  // namespace pel::app
