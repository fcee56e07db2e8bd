// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/JobsWiring.h"

#include "app/composition/ServersWiring.h"
#include "app/settings/AppSettings.h"
#include "app/settings/PreferencesStore.h"
#include "core/settings/OnlineMode.h"
#include "servers/matchcheck/OnlineIdentity.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/LibraryWiring.h"
#include "app/composition/MediaWiring.h"
#include "app/composition/NamingWiring.h"
#include "app/composition/PipelinesWiring.h"
#include "database/access/AppDatabase.h"
#include "database/access/DatabaseKey.h"
#include "database/state/DatabaseProviders.h"
#include "jobs/cleanup/ProgramTrash.h"
#include "library/probe/QualityAnalysis.h"
#include "library/storage/StorageHealth.h"
#include "library/scan/LibraryScanController.h"
#include "library/scan/ScanWiring.h"
#include "views/dashboard/LibraryStats.h"

namespace pel::app {

namespace {

// Builds the application controller, its start-up parts, the backup writer, the duplicate scan,
// the purge and the maintenance services, and ties them together with pointers and small
// functions. The constructor works in dependency order: each object takes addresses of ones made
// before it, and the maintenance services come last because they take nearly all the others.
// Values that can change, such as online mode or the naming preset, are passed as functions and
// read when asked for. The objects behind the borrowed pointers belong to the root and the other
// wirings, which must outlive this one.
ControllerStartupParts::Links startupLinks(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database,
                                           AppController& controller, NamingWiring& naming, LibraryWiring& library,
                                           PipelinesWiring& pipelines, JobsWiring::StandIns& stand,
                                           QueueMetadataLookups& queueLookups)
{
    ControllerStartupParts::Links parts;
    parts.controller = &controller;
    parts.database = std::move(database);
    parts.preferences = &root.settings();
    parts.theme = &root.theme();
    parts.secure = &root.secureStore();
    parts.metadataClient = &root.providers().metadataProxyClient();
    parts.queueLookups = &queueLookups;
    parts.guard = &root.pathGuard();
    parts.notifications = &root.notifications();
    parts.watcher = &library.watchfolderWatcher();
    parts.children = &root.childProcesses();
    parts.telemetry = &root.telemetry();
    parts.pipelines = &pipelines.watchFolders();
    parts.originals = &stand.originals;
    // Holds the library wiring by reference. The first call also makes its identification
    // services, which is why nothing is seeded while the links are filled.
    parts.seedSeries = [&library](qint64 tvdbId) { return library.seedSeries(tvdbId); };
    LibraryScanController* scan = &library.scans().scanController();
    parts.scanRoot = [scan](db::LibraryRoot root) { return scan->scanRootNewCount(std::move(root)); };
    TrackedWork* work = &root.trackedWork();
    // Takes a function that makes the task, not the task itself: a QCoro task begins running as
    // soon as it is created, so this leaves the moment of starting to the tracked work.
    parts.start = [work](std::function<QCoro::Task<>()> task, std::function<void(const QString&)> onFailure) {
        work->start(std::move(task), std::move(onFailure));
    };
    NamingServices* names = &naming.services();
    // Asked again at each call, so a preset changed later is seen without new wiring.
    parts.namingPreset = [names] { return names->settings().namingPreset(); };
    parts.chosenNames = &names->chosenNames();
    parts.planner = &names->planner();
    return parts;
}

}  // namespace

// `database` is dereferenced in the initialiser list, so it must not be null. It is copied and not
// moved into the members, because the body still needs it.
JobsWiring::JobsWiring(CompositionRoot& root, std::shared_ptr<db::AppDatabase> database, NamingWiring& naming,
                       LibraryWiring& library, PipelinesWiring& pipelines, MediaWiring& media,
                       SubtitleSyncBatches& subtitleSync)
    : m_preservedOriginals(
          std::make_unique<PreservedOriginals>(*database, &root.settings(), programTrash(*database, root.settings()))),
      m_queueLookups(root.providers().metadataProxyClient()),
      m_controller(database, &root.providers().metadataProxyClient())
{
    // Set before the start-up links receive the address of this scanner, so its registry is in
    // place when they use it.
    m_standIns.originals.registry = m_preservedOriginals.get();
    backup::LibraryBackupWriter::Dependencies backupDeps;
    backupDeps.database = database.get();
    backupDeps.preferences = &root.settings();
    SecureStore* secure = &root.secureStore();
    // A coroutine lambda's captures live in the closure, not in the coroutine's frame. `secure` is
    // therefore read before the first wait, while the key service is a local and stays alive
    // across it. A missing key text is passed on as an empty optional.
    backupDeps.databaseKeyText = [secure]() -> QCoro::Task<std::optional<QString>> {
        db::DatabaseKeyService keys(*secure);
        const std::optional<QString> text = co_await keys.databaseKeyBase64();
        co_return text;
    };
    m_backups = std::make_unique<backup::LibraryBackupWriter>(std::move(backupDeps));
    // The settings are the root's, as is the controller; nothing to own here.
    m_controller.setPreferences(std::shared_ptr<PreferencesAccess>(std::shared_ptr<void>(), &root.settings()));
    m_startupParts = std::make_unique<ControllerStartupParts>(
        startupLinks(root, database, m_controller, naming, library, pipelines, m_standIns, m_queueLookups));

    MaintenanceLinks links(database, root.settings(), root.jobGate(), root.processing());
    links.notifications = &root.notifications();
    links.appDataFolder = root.appDataFolder();
    // The daily server match audit runs the Match Checker the servers' wiring holds.
    matchcheck::MatchChecker* matchChecker = &library.servers().matchChecker();
    PreferencesAccess* settings = &root.settings();
    matchChecker->setPreferences(settings);
    library.servers().startMatchCheckerStores(root.appDataFolder());
    // Online mode is handed over as a function, so switching it while the program runs counts at
    // the next question.
    matchChecker->setOnlineLookup(
        matchcheck::onlineIdentityLookup(root.providers().metadataProxyClient(), library.servers().filmIds()),
        [settings] { return onlineModeOn(*settings); });
    LibraryServices* scans = &library.scans();
    links.owned.quality =
        std::make_shared<QualityAnalysisService>(appFfprobePath, kToolTimeLimit, &root.childProcesses());
    // A second owner of the same service: `links` is moved away at the end, and the duplicate scan
    // must be able to score files independently of it.
    const std::shared_ptr<QualityAnalysisService> quality = links.owned.quality;
    m_duplicateScans = std::make_unique<dup::DuplicateScanService>(
        database, m_controller.preferences(), [quality](QString path) { return quality->scoreFile(path); });
    dup::DuplicatesControllerLinks duplicates;
    duplicates.scans = m_duplicateScans.get();
    duplicates.processing = &root.processing();
    duplicates.gate = &root.jobGate();
    StorageHealth* health = &root.storageHealth();
    duplicates.unreachableRootFor = [health](const QString& path) { return health->unreachableRootFor(path); };
    m_duplicates = std::make_unique<dup::DuplicatesController>(duplicates);
    // Turns null when the controller is destroyed, so the job's callback may outlast it.
    QPointer<dup::DuplicatesController> controller(m_duplicates.get());
    jobs::JobBody duplicateScan = dup::duplicateScanJobBody(
        m_duplicateScans.get(),
        [controller] {
            // A scan the controller is running itself is left alone; the stored result is not
            // loaded over it.
            if (controller && !controller->isScanning())
                controller->reloadFromLastScan();
        },
        links.notifications);
    // The returned function holds the gate and the closing future, so a paused job also goes on
    // when the program closes.
    links.owned.waitWhilePaused = scans->waitWhilePaused();
    links.owned.unreachableRootFor = reachabilityCheckOf(root.storageHealth());
    links.owned.refreshStorageHealth = [scans] { return scans->runStorageHealthCheck(); };
    // New codec data, moved files and new identities change the Dashboard's figures.
    db::LibraryStats* stats = &library.stats();
    links.owned.refreshStatsCache = [stats] { stats->refreshLater(); };
    SmartPurgeLinks purge;
    purge.database = database;
    purge.preferences = &root.settings();
    purge.scans = &scans->scanController();
    purge.health = &root.storageHealth();
    purge.sources = &scans->storageSources();
    purge.waitWhilePaused = scans->waitWhilePaused();
    // Copied from the links, so this must come after the assignment above and before `links` is
    // moved.
    purge.refreshStatsCache = links.owned.refreshStatsCache;
    m_smartPurge = std::make_unique<SmartPurgeService>(purge);
    // Braces evaluate their entries from left to right. missingEpisodes() makes the episode
    // service and its series cache here at the latest, so the references taken are to finished
    // objects. The purge service is dereferenced too and must already exist.
    OwnedJobPeers owned{scans->scanController(),   *m_smartPurge,
                        root.pathGuard(),          root.storageHealth(),
                        scans->storageSources(),   root.providers().metadataProxyClient(),
                        library.missingEpisodes(), library.missingEpisodesSeries(),
                        root.childProcesses(),     *m_preservedOriginals,
                        std::move(duplicateScan),  matchcheck::serverAuditJobBody(matchChecker)};
    links.postIndex.compliance = naming.services().complianceCheckSteps();
    AudioBalanceAutoScanNotifier* autoScan = &naming.services().settings().audioBalanceAutoScan();
    links.postIndex.audioBalanceAutoScan = [autoScan] { return autoScan->value(); };
    ControllerStartupParts* parts = m_startupParts.get();
    // Fetched through the start-up parts at each call instead of being bound here. The parts are
    // declared before the maintenance services and so outlive this function.
    links.transcodeQueue = [parts]() -> TranscodeQueueState* { return &parts->transcodeQueue(); };
    PipelineRuns* runs = &pipelines.runs();
    StoreTriggerServices::FileRunner runPipelineFile{
        [runs](PipelineTemplate pipeline, QString path, QString startedBy) {
            return runs->runFile(std::move(pipeline), std::move(path), std::move(startedBy));
        },
        [runs] { return runs->holdReviewPass(); }};
    TranscodeAnalysisController* savings = &media.savingsAnalysis().controller();
    // LibraryIdentify is made on first use. Passing a function keeps it that way; calling
    // identify() here would build it during start-up.
    LibraryWiring* identify = &library;
    const PostIndexPasses passes{
        naming.services().folderSuggestions(),
        library.fileEnrichment(),
        subtitleSync,
        [identify]() -> LibraryIdentify& { return identify->identify(); },
        [savings] { return savings->analyzeLibrary(std::nullopt, true); },
    };
    // Moves out `links`, `owned` and the file runner, so nothing below may read them.
    m_maintenance = std::make_unique<MaintenanceServices>(std::move(links), std::move(owned), *m_backups, passes,
                                                          std::move(runPipelineFile));
}

JobsWiring::~JobsWiring()
{
    // A destructor's body runs before its members go, so the scan service and the maintenance
    // services still exist while the controller is disposed.
    if (m_duplicates)
        m_duplicates->dispose();
}

}  // namespace pel::app
