// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/LibraryServices.h"

#include "app/work/StartedWork.h"
#include "security/audit/AuditLog.h"

#include "app/startup/StartupHooks.h"
#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "core/work/BackgroundJobGate.h"
#include "library/pictures/PhotoTakenDate.h"
#include "library/scan/ScanWiring.h"
#include "library/storage/DatabaseStorageSources.h"
#include "security/notify/NotificationService.h"

#include <QCoroFuture>
#include <QDeadlineTimer>
#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

namespace pel::app {

namespace library_services {

// Sets up the library's scan controller and storage-health check over one database, and lets
// callers wait for a pause to end or for scans to finish. The constructor turns its links into the
// services and hooks of a scan, then moves them into the controller, so each hook must be set
// before that. The coroutines here are free functions that take what they need by value:
// parameters are copied into the coroutine's frame, whereas a lambda's captures vanish with the
// lambda.
QCoro::Task<QMap<QString, QString>> textPreferences(PreferencesAccess* settings)
{
    co_return textPreferencesOf(*settings);
}

QCoro::Task<> runHealthCheck(StorageHealth* health, std::shared_ptr<StorageHealthSources> sources,
                             std::shared_ptr<db::AppDatabase> database)
{
    const QList<StorageHealthEntry> entries = co_await health->run(*sources);
    (void)entries;
    (void)database;  // kept open for as long as the check reads it
}

// The scan's hook after indexing a root: the post-index hook that the start
// installed, looked up when it is needed.
QCoro::Task<> runInstalledPostIndexHook(std::function<PostIndexHook()> installed, int newFiles, QString rootPath)
{
    // Kept in a local, so the function and its captures live until the wait below ends. An empty
    // `installed` is treated like one that returns no hook.
    const PostIndexHook hook = installed ? installed() : PostIndexHook();
    if (!hook) {
        logLine(QStringLiteral("LibraryScanController"),
                QStringLiteral("no post-index hook installed; post-index jobs not run"));
        co_return;
    }
    std::optional<QString> root = rootPath;
    co_await hook(newFiles, std::move(root));
}

// Waits while background work is paused; a closing program ends the wait, so
// that a paused scan reaches its end (and fails on the closed database).
QCoro::Task<> waitWhilePausedUnlessClosing(BackgroundJobGate* gate, QFuture<void> closing)
{
    // An open gate costs no suspension, and a program already closing is never held up.
    if (gate->isOpen() || closing.isFinished())
        co_return;
    // Both are chained, not awaited: a gate still paused at exit leaves no
    // suspended coroutine behind.
    const QFuture<void> resumed = gate->resumed();
    // Ends with whichever future finishes first. The caller is not told which, and the gate is not
    // checked again.
    co_await QtFuture::whenAny(resumed, closing);
}

bool scansBusy(const QPointer<LibraryScanController>& scan)
{
    // A controller that has been destroyed counts as idle. Side work counts as busy even after the
    // scan itself has ended.
    return scan && (scan->busy() || scan->hasBackgroundWork());
}

}  // namespace library_services

LibraryServices::LibraryServices(Links links, MetadataProxyClient& metadata) : m_links(std::move(links))
{
    PreferencesAccess* settings = m_links.settings;
    DatabaseStorageSources::PreferenceTexts texts = [settings] { return library_services::textPreferences(settings); };
    // Receives the database by reference, so whoever uses the sources across a wait must hold the
    // shared pointer as well, as the health check does.
    m_sources = std::make_shared<DatabaseStorageSources>(*m_links.database, std::move(texts));

    ScanServices services;
    services.database = m_links.database.get();
    services.unreachableRootFor = reachabilityCheckOf(*m_links.health);
    services.exclusionSettings = settings;
    services.settings = [settings] { return scanSettingsOf(*settings); };
    services.waitWhilePaused = waitWhilePaused();
    // Capturing `this` works because m_scan is the last member declared: the controller is
    // destroyed before the links and sources this call reads.
    services.refreshStorageHealth = [this] { return runStorageHealthCheck(); };
    // The other hooks belong to later parts of the program; the scan says in
    // the log that they are not installed.
    std::function<PostIndexHook()> installed = m_links.postIndexHook;
    services.hooks.postIndex = [installed](int newFiles, QString rootPath) {
        return library_services::runInstalledPostIndexHook(installed, newFiles, std::move(rootPath));
    };
    std::shared_ptr<db::AppDatabase> auditDatabase = m_links.database;
    services.hooks.photoTakenDate = [](QString path) { return PhotoTakenDate::readNow(path); };
    services.hooks.videoCaptureDate = [](QString path) { return homeVideoDateNow(path); };
    // The write may outlast the call, so the texts are copied and the database is held by a shared
    // pointer. An empty target is recorded as no target.
    services.hooks.audit = [auditDatabase](const QString& action, const QString& target, const Json& details) {
        startWork([auditDatabase, action, target, details] {
            return security::recordAuditGuarded(
                auditDatabase, action, target.isEmpty() ? std::nullopt : std::optional<QString>(target), details);
        });
    };
    // Without a sink the hook stays empty.
    if (NotificationSink* sink = m_links.notifications) {
        services.hooks.libraryScanComplete = [sink](QString rootPath, int newFiles, int skipped) {
            startWork([sink, rootPath, newFiles, skipped] {
                return sink->notify(QStringLiteral("libraryScanComplete"),
                                    security::libraryScanCompleteDetails(rootPath, newFiles, skipped));
            });
        };
    }
    services.hooks.pipelineAfterScan = m_links.pipelineAfterScan;
    services.hooks.refreshStatsCache = m_links.refreshStatsCache;
    services.hooks.dailyStatsSnapshotCheck = m_links.dailyStatsSnapshotCheck;
    services.guard = m_links.guard;
    services.appDataFolder = m_links.appDataFolder;
    services.quality = std::make_shared<QualityAnalysisService>(appFfprobePath, kToolTimeLimit, m_links.children);
    services.registry = std::make_shared<ScanRegistry>();
    services.scanState = std::make_shared<ScanStateStore>();
    m_scan = std::make_unique<LibraryScanController>(std::move(services), metadata);
}

LibraryServices::~LibraryServices() = default;

std::function<QCoro::Task<>()> LibraryServices::waitWhilePaused() const
{
    // Captures the gate and the future but not `this`, so the returned function may outlive this
    // object, though not the gate.
    BackgroundJobGate* gate = m_links.gate;
    QFuture<void> closing = m_links.work->closingFuture();
    return [gate, closing] { return library_services::waitWhilePausedUnlessClosing(gate, closing); };
}

QCoro::Task<> LibraryServices::runStorageHealthCheck()
{
    // Copied out before the wait, so the check itself never goes through `this`.
    StorageHealth* health = m_links.health;
    std::shared_ptr<StorageHealthSources> sources = m_sources;
    std::shared_ptr<db::AppDatabase> database = m_links.database;
    std::function<QCoro::Task<>()> check = [health, sources, database] {
        return library_services::runHealthCheck(health, sources, database);
    };
    co_await m_links.work->run(std::move(check));
}

QCoro::Task<bool> LibraryServices::scansEndedWithin(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit, Qt::PreciseTimer);
    // Held in the coroutine's frame, so the loop does not touch `this` after a wait and notices a
    // destroyed controller.
    QPointer<LibraryScanController> scan(m_scan.get());
    while (library_services::scansBusy(scan) && !deadline.hasExpired()) {
        // Polls about every 10 ms without blocking the event loop. With a limit of 25 ms the
        // checks fall near 0, 10, 20 and 30 ms, so the answer can come slightly late. A limit of 0
        // does not wait at all.
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(std::chrono::milliseconds(10));
        co_await tick;
    }
    // Asked afresh instead of using the deadline, so a scan that ended during the last tick still
    // gives true.
    co_return !library_services::scansBusy(scan);
}

}  // namespace pel::app
