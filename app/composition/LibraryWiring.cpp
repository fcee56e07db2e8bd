// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/LibraryWiring.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/MediaWiring.h"
#include "app/composition/NamingWiring.h"
#include "app/composition/ServersWiring.h"
#include "app/work/StartedWork.h"
#include "app/startup/ErrorReports.h"
#include "core/fs/MoveJournal.h"
#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "database/state/DatabaseProviders.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/probe/QualityAnalysis.h"
#include "library/probe/ToolPaths.h"
#include "library/scan/IntegritySweep.h"
#include "library/storage/IntegrityService.h"
#include "library/scan/ScanWiring.h"
#include "naming/engine/ComplianceReport.h"
#include "naming/sortbay/QueueIntake.h"
#include "security/audit/AuditLog.h"
#include "security/notify/NotificationService.h"
#include "servers/clients/ServerSources.h"

namespace pel::app {

namespace {

// A notification sent without waiting for it; its failures are the service's to log.
void startTrackedNotification(QCoro::Task<> task)
{
    // The task is passed as a parameter, not captured: the closure is gone after this statement,
    // while parameters live in the coroutine's frame. QCoro lets a coroutine run on when its
    // returned task is dropped, and the catch is needed because nobody waits to receive an
    // exception.
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("NotificationService"), QString::fromUtf8(e.what()));
        }
    }(std::move(task));
}

// After a root scan: a failure is only logged, the next trigger tries again.
void startDailySnapshot(db::LibraryHistory* history)
{
    // `history` is a parameter for the same reason as above, and the object must outlive a
    // snapshot still being taken.
    [](db::LibraryHistory* h) -> QCoro::Task<> {
        try {
            co_await h->maybeTakeDaily();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("StatsSnapshot"),
                    QStringLiteral("daily snapshot failed: ") + QString::fromUtf8(e.what()));
        }
    }(history);
}

// The functions made here keep plain pointers to `stats` and `history` and use them after scans,
// so both must outlive the LibraryServices that receives the links.
LibraryServices::Links scanLinks(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database,
                                 std::function<void(QString, int)> pipelineAfterScan, db::LibraryStats* stats,
                                 db::LibraryHistory* history)
{
    LibraryServices::Links links;
    links.database = std::move(database);
    links.settings = &root.settings();
    links.work = &root.trackedWork();
    links.health = &root.storageHealth();
    links.children = &root.childProcesses();
    links.gate = &root.jobGate();
    links.guard = &root.pathGuard();
    CompositionRoot* program = &root;
    // Asks the root when a scan needs the hook, so one installed after this wiring was built is
    // still found.
    links.postIndexHook = [program] { return program->postIndexHook(); };
    links.appDataFolder = root.appDataFolder();
    links.notifications = &root.notifications();
    links.pipelineAfterScan = std::move(pipelineAfterScan);
    links.refreshStatsCache = [stats] { stats->refreshLater(); };
    links.dailyStatsSnapshotCheck = [history] { startDailySnapshot(history); };
    return links;
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here. The
// statistics must come before the history, whose setup takes their pointer, and both before the
// scans. `database` is copied each time because the body still uses it.
LibraryWiring::LibraryWiring(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database, MoveJournal& journal,
                             NamingWiring& naming, MediaWiring& media, ServersWiring& servers,
                             std::function<void(QString rootPath, int newFiles)> pipelineAfterScan)
    : m_root(root),
      m_database(database),
      m_media(media),
      m_servers(servers),
      m_stats(std::make_unique<db::LibraryStats>(root.providers(), root.statsCache())),
      m_history(std::make_unique<db::LibraryHistory>(db::LibraryHistory::Setup{
          database.get(), &root.settings(), {}, [stats = m_stats.get()] { stats->refreshLater(); }})),
      m_scans(scanLinks(root, database, std::move(pipelineAfterScan), m_stats.get(), m_history.get()),
              root.providers().metadataProxyClient())
{
    // Watch-folder moves cut short by the last exit get their entries.
    WatchfolderService::registerRecovery(journal, *database);

    VtbServices v;
    v.database = database.get();
    v.scans = &m_scans.scanController();
    v.guard = &root.pathGuard();
    v.secure = &root.secureStore();
    // The log is a local of this coroutine and so lives until the record is written; the texts
    // arrive by value for the same reason. An exception goes to whoever awaits the task, unlike in
    // the guarded audit writes elsewhere.
    v.audit = [](db::AppDatabase& db, QString operation, std::optional<QString> target, Json details) -> QCoro::Task<> {
        security::AuditLog log(db);
        co_await log.record(operation, target, details);
    };
    const QString appData = root.appDataFolder();
    ComplianceReportState* report = &root.complianceReport();
    // Drops both the cache belonging to the app data folder and the report state shared through
    // the root, so neither can bring back an earlier result.
    v.invalidateCompliance = [appData, report] {
        ComplianceCacheService::invalidate(appData);
        report->set(std::nullopt);
    };
    v.preferences = &root.settings();
    // Only captured here. The first call makes the identification services, well after this
    // constructor has finished.
    v.seedSeries = [this](qint64 tvdbId) { return seedSeries(tvdbId); };
    v.storageHealth = &root.storageHealth();
    v.storageSources = &m_scans.storageSources();
    db::LibraryStats* stats = m_stats.get();
    v.refreshStatsCache = [stats] { stats->refreshLater(); };
    // The scheduled scan is the dashboard's scan, without a progress line.
    v.runIntegrityScan = [this]() -> QCoro::Task<> {
        // The links are built anew for each run, so each scheduled scan gets its own integrity
        // service.
        co_await dashboard::runDashboardIntegrityScan(integrityScanLinks(), {}, nullptr);
    };
    m_vestibra = std::make_unique<VtbController>(std::move(v));

    FileEnrichment::Options enrichment;
    enrichment.database = database.get();
    // A separate service from the one the scans use, but started tools are tracked by the same
    // child-process object.
    enrichment.quality =
        std::make_shared<QualityAnalysisService>(appFfprobePath, kToolTimeLimit, &root.childProcesses());
    m_fileEnrichment = std::make_unique<FileEnrichment>(std::move(enrichment));

    WatchfolderLinks w;
    w.database = database.get();
    w.guard = &root.pathGuard();
    TrackRecord* store = &naming.trackRecord();
    w.moveNoted = [store](QString from, QString to, QString kind, Json payload) {
        return store->moveNoted(std::move(from), std::move(to), std::move(kind), std::move(payload));
    };
    w.journal = &journal;
    w.importProblem = [](const QString& path) { return validateImportPath(path); };
    security::NotificationService* events = &root.notifications();
    // notify() starts at once and the watch-folder work goes on without waiting, so a failing
    // notification cannot fail a move.
    w.notify = [events](QString event, QVariantMap details) {
        startTrackedNotification(events->notify(std::move(event), std::move(details)));
    };
    w.showLimitNotice = [events](QString title, QString text) {
        // The same text is stored under `summary` and `error`, so a reader of either key finds it.
        QVariantMap details;
        details.insert(QStringLiteral("title"), title);
        details.insert(QStringLiteral("summary"), text);
        details.insert(QStringLiteral("error"), text);
        startTrackedNotification(events->notify(QStringLiteral("backgroundJobFinished"), details));
    };
    m_watchfolders = std::make_unique<WatchfolderService>(std::move(w));
    // The watcher works on the service by reference, so the service is made first and must outlive
    // it.
    m_watchfolderWatcher = std::make_unique<WatchfolderServiceWatcher>(*m_watchfolders, &root.pathGuard());

    // A file copied into a library root is scanned once the root is quiet.
    LibraryRootWatcherOptions roots;
    roots.scanRoot = libraryRootScan(*database, m_scans.scanController());
    m_rootWatcher = std::make_unique<LibraryRootWatcher>(std::move(roots));
    // Comes last, when the scan function and the controller behind it are ready for the first
    // change in a root.
    m_rootWatcher->followRoots(*database);
}

LibraryWiring::~LibraryWiring() = default;

// Each call returns a fresh bundle with its own integrity service. The rest are plain pointers
// into the root and this wiring, so the bundle must not outlive either.
dashboard::IntegrityScanLinks LibraryWiring::integrityScanLinks()
{
    dashboard::IntegrityScanLinks links;
    links.database = m_database.get();
    links.integrity = std::make_shared<IntegrityService>(appFfprobePath, kToolTimeLimit, &m_root.childProcesses());
    links.health = &m_root.storageHealth();
    links.sources = &m_scans.storageSources();
    PreferencesAccess* prefs = &m_root.settings();
    // Read when the scan asks, so a changed list needs no new links; a preference never stored
    // gives an empty text.
    links.excludeDirs = [prefs] { return kIntegrityExcludeDirsKey.stored(*prefs).value_or(QString()); };
    links.processing = &m_root.processing();
    db::LibraryStats* stats = m_stats.get();
    // Hands back the result of the renewal itself, where the other links in this wiring only call
    // refreshLater() and go on.
    links.refreshStatsCache = [stats] { return stats->refreshStatsCache(); };
    security::NotificationService* notifications = &m_root.notifications();
    links.notifyFlagged = [notifications](int flagged, int checked, int purged) {
        // Built before the work starts, so the task carries its own copy. With 3 flagged, 200
        // checked and 1 purged, the map holds those three numbers under the matching keys.
        const QVariantMap details{{QStringLiteral("flagged"), flagged},
                                  {QStringLiteral("checked"), checked},
                                  {QStringLiteral("purged"), purged}};
        startWork(
            [notifications, details] { return notifications->notify(QStringLiteral("integrityFlagged"), details); });
    };
    return links;
}

LibraryBrowserOpenServices LibraryWiring::browserOpenServices()
{
    // The functions below capture pointers to the services, not this wiring or the local `s`, so
    // they stay usable after `s` is returned for as long as those services live.
    LibraryBrowserOpenServices s(m_root.jobGate());
    servers::MediaServerHealth* health = &m_servers.health();
    s.refreshServerHealth = [health] { return health->refresh(); };
    VtbController* vtb = m_vestibra.get();
    s.scheduledPurge = [vtb] { return vtb->maybeAutoPurge(); };
    s.integrityScan = [vtb] { return vtb->maybeRunScheduledIntegrityScan(); };
    s.dedupePaths = [vtb] { return vtb->dedupeDuplicatePaths(); };
    s.titleBackfill = [vtb] { return vtb->backfillEpisodeTitles(); };
    s.hashBackfill = [vtb] { return vtb->maybeBackfillFileHashes(); };
    db::LibraryHistory* history = m_history.get();
    // The task is handed to the caller, so a failure reaches it; the snapshot after a scan logs
    // its failure instead.
    s.statsSnapshot = [history] { return history->maybeTakeDaily(); };
    s.dateBackfill = [history] { return history->backfillFileDates(); };
    // Joins both parts into one line: label "hashes" and error "disk full" are reported as
    // "hashes: disk full".
    s.uncaughtError = [](const QString& label, const QString& error) {
        reportUncaughtError(label + QStringLiteral(": ") + error);
    };
    return s;
}

ManualSearch& LibraryWiring::manualSearch()
{
    // Made on the first call and returned unchanged afterwards. The check takes no lock, so this
    // and the other getters that create on first use belong on one thread.
    if (!m_manualSearch) {
        ManualSearch::Setup s;
        s.client = &m_root.providers().metadataProxyClient();
        // The deleter does nothing because the root owns the settings; dropping the last copy must
        // not destroy them. The other services below receive their preferences in the same way.
        s.preferences = std::shared_ptr<PreferencesAccess>(&m_root.settings(), [](PreferencesAccess*) {});
        s.cache = &m_root.lookupCache();
        // The search keeps the address of this member, so the text must live as long as the
        // search.
        s.message = &m_manualSearchMessage;
        m_manualSearch = std::make_unique<ManualSearch>(std::move(s));
    }
    return *m_manualSearch;
}

MissingEpisodeService& LibraryWiring::missingEpisodes()
{
    // Testing the service alone is enough, because the series cache is always made together with
    // it.
    if (!m_missingEpisodes) {
        MetadataProxyClient& client = m_root.providers().metadataProxyClient();
        // Made first, since the setup takes its plain pointer. The cache must outlive the service
        // that uses it.
        m_missingSeries = std::make_unique<SeriesMetadataCache>(*m_database, client);
        MissingEpisodeService::Setup s;
        s.database = m_database;
        s.seriesCache = m_missingSeries.get();
        s.client = &client;
        s.preferences = std::shared_ptr<PreferencesAccess>(&m_root.settings(), [](PreferencesAccess*) {});
        s.journal = &m_root.errorJournal();
        m_missingEpisodes = std::make_unique<MissingEpisodeService>(std::move(s));
    }
    return *m_missingEpisodes;
}

SeriesMetadataCache& LibraryWiring::missingEpisodesSeries()
{
    // Called for its effect: it creates the cache if nobody has asked for the service yet. Without
    // it the pointer below could be null.
    missingEpisodes();
    return *m_missingSeries;
}

PosterArtService& LibraryWiring::posterArt()
{
    if (!m_posterArt) {
        PosterArtService::Setup s;
        s.database = m_database;
        s.preferences = std::shared_ptr<PreferencesAccess>(&m_root.settings(), [](PreferencesAccess*) {});
        s.secureStore = &m_root.secureStore();
        s.guard = &m_root.pathGuard();
        s.appDataDirectory = m_root.appDataFolder();
        // The function that finds a server's source is passed in, so the service does not have to
        // know how the servers' clients are made.
        m_posterArt = std::make_unique<PosterArtService>(std::move(s), servers::serverSourceFor);
    }
    return *m_posterArt;
}

LibraryIdentify& LibraryWiring::identify()
{
    // Builds a chain on first use: the series cache, then the server pass, then the identification
    // that refers to both. The order matters because the last step dereferences the cache and
    // captures the server pass.
    if (!m_identify) {
        const std::shared_ptr<db::AppDatabase> database = m_database;
        MetadataProxyClient& client = m_root.providers().metadataProxyClient();
        const std::shared_ptr<PreferencesAccess> prefs(&m_root.settings(), [](PreferencesAccess*) {});
        // A cache of its own, separate from the one for missing episodes. seedSeries() writes
        // through this one, so seeded series are at hand for identification.
        m_identifySeries = std::make_unique<SeriesMetadataCache>(*database, client);
        ServerIdentify::Setup servers;
        servers.database = database;
        servers.preferences = prefs;
        servers.secureStore = &m_root.secureStore();
        servers.client = &client;
        servers.gate = &m_root.jobGate();
        // The local `servers` does not get in the way here: a name before `::` is looked up among
        // namespaces and types only, so this still means the namespace.
        m_serverIdentify = std::make_unique<ServerIdentify>(std::move(servers), servers::serverSourceFor);
        LibraryIdentify::Setup s;
        s.database = database;
        s.preferences = prefs;
        s.client = &client;
        s.gate = &m_root.jobGate();
        s.processing = &m_root.processing();
        // Moves to home videos are audited; a failed write is logged, never stops the move.
        TrackedWork* work = &m_root.trackedWork();
        db::LibraryStats* stats = m_stats.get();
        HomeVideoHooks homeVideos(
            [work, database](const QString& operation, const std::optional<QString>& target, const Json& details) {
                // The parameters are references that end with the call, so the tracked task takes
                // copies, along with a share in the database.
                work->start([database, operation, target,
                             details] { return security::recordAuditGuarded(database, operation, target, details); },
                            {});
            },
            [stats] { stats->refreshLater(); });
        ServerIdentify* serverPass = m_serverIdentify.get();
        // Both callbacks are moved into the server pass, which then reports progress and checks
        // for cancelling itself. The pointer is read before the first wait, so the closure is not
        // needed after that.
        s.serverPrePass = [serverPass](std::function<void(const QString&)> onProgress,
                                       std::function<bool()> isCancelled) -> QCoro::Task<> {
            co_await serverPass->runPrePass(std::move(onProgress), std::move(isCancelled));
        };
        m_identify =
            std::make_unique<LibraryIdentify>(std::move(s), std::move(homeVideos), *m_identifySeries,
                                              IdentifyThumbnails{m_media.videoThumbnails(), m_media.pictureRenders()});
        // Told only after m_identify is set, so a callback that calls identify() gets the finished
        // object instead of starting a second build.
        if (m_identifyMade)
            m_identifyMade(*m_identify);
    }
    return *m_identify;
}

// There is one slot, so a later call replaces the earlier callback. If the object already exists
// the callback runs at once, otherwise identify() runs it after building, so the order of the two
// calls does not matter. An empty function clears the slot.
void LibraryWiring::whenIdentifyMade(std::function<void(LibraryIdentify&)> made)
{
    m_identifyMade = std::move(made);
    if (m_identify && m_identifyMade)
        m_identifyMade(*m_identify);
}

QCoro::Task<bool> LibraryWiring::seedSeries(qint64 tvdbId)
{
    identify();  // makes the series cache on first use
    // This method is not a coroutine: the services are made before it returns, and the caller
    // receives the cache's own task to wait for.
    return m_identifySeries->seedSeries(tvdbId);
}

}  // namespace pel::app
