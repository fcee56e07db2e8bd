// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ui/VestibraStorageScreens.h"

#include "app/composition/ui/LibraryScreens.h"
#include "app/settings/AppearanceSettings.h"
#include "app/settings/ui/CoachTipLayer.h"
#include "app/settings/AppSettings.h"
#include "app/settings/ui/SettingsScreen.h"
#include "core/state/FutureProvider.h"
#include "core/settings/OnlineMode.h"
#include "core/settings/SetupSettings.h"
#include "core/settings/VestibraSettings.h"
#include "servers/discovery/ServerDiscoveryService.h"
#include "servers/health/MediaServerHealth.h"
#include "servers/health/ServerConnectionsStream.h"
#include "servers/ui/ServerEditDialog.h"
#include "app/composition/ui/SortbayScreens.h"
#include "app/support/ui/StorageBanners.h"
#include "database/access/TableWatch.h"
#include "views/setup/ui/VestibraSetupScreen.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/JobsWiring.h"
#include "app/composition/MediaWiring.h"
#include "app/composition/OpenDatabase.h"
#include "app/composition/SubtitlesWiring.h"
#include "app/composition/ui/LibraryActionSlots.h"
#include "app/composition/ui/SubtitleScreens.h"
#include "app/work/StartedWork.h"
#include "core/log/Log.h"
#include "core/ui/PageStack.h"
#include "naming/sortbay/SortbayHub.h"
#include "app/composition/ui/TrackRecordScreens.h"
#include "app/shell/ui/ProgramScreens.h"
#include "views/track_record/TrackRecordSelection.h"
#include "database/access/DatabaseKey.h"
#include "jobs/ui/RestoreFlow.h"
#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"
#include "jobs/upkeep/MaintenanceServices.h"
#include "security/audit/AuditLog.h"
#include "security/notify/NotificationService.h"
#include "subtitles/engine/SpeechLibrary.h"
#include "subtitles/models/CuratedModels.h"
#include "subtitles/models/InstalledModels.h"
#include "app/composition/ui/TmdbMappingTab.h"
#include "naming/compliance/ui/FileNamesPage.h"
#include "naming/compliance/ui/FolderNamesPage.h"
#include "jobs/cleanup/AutoCleanupRun.h"
#include "jobs/cleanup/ui/MissingEntriesPage.h"
#include "jobs/cleanup/ui/PreservedOriginalsPage.h"
#include "jobs/cleanup/ui/TrashPage.h"
#include "jobs/cleanup/ui/UnreadableFilesView.h"
#include "jobs/cleanup/UnreadableRecheck.h"
#include "views/library/actions/LibraryFileDeletion.h"
#include "jobs/duplicates/ui/DuplicatesPage.h"
#include "media/player/ui/CompareFilesDialog.h"
#include "core/ui/AwaitedDialog.h"
#include <QCoro/QCoroSignal>
#include "views/browser/ui/CleanupPage.h"
#include "library/ui/FileDataCard.h"
#include "app/composition/ui/ProgramShell.h"
#include "media/analysis/HdrAndAdBreaks.h"
#include "media/transcode/ui/AdBreakScan.h"
#include "media/transcode/ui/LibraryRowTranscode.h"
#include "media/transcode/ui/ShrinkConvertScreen.h"
#include "subtitles/balance/AudioBalance.h"
#include "views/home/ui/ConvertPhotosDialog.h"
#include "library/ui/ManageWatchfoldersDialog.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/metadata/MissingEpisodes.h"
#include "library/metadata/PosterArtService.h"
#include "library/ui/MissingEpisodesPage.h"
#include "library/probe/QualityAnalysis.h"
#include "library/scan/FileEnrichment.h"
#include "views/dashboard/ui/StatsDashboardView.h"
#include "app/composition/ui/DashboardTools.h"
#include "library/scan/IntegritySweep.h"
#include "views/dashboard/DashboardFigures.h"
#include "views/dashboard/IntegrityScan.h"
#include "core/work/PoolRun.h"
#include "jobs/cleanup/SmartPurge.h"
#include "library/probe/ToolPaths.h"
#include "naming/compliance/NamingChecks.h"
#include "views/explorer/ui/LibraryExplorerPanel.h"
#include "views/vestibra/DuplicateCopiesFeed.h"
#include "naming/organise/FolderMap.h"
#include "naming/organise/ui/OrganiseFlow.h"
#include "naming/organise/ui/OrganizationPage.h"
#include "naming/sortbay/SortbayQueue.h"
#include "naming/organise/ui/OrganizationTabs.h"
#include "security/lock/ui/PinPrompts.h"
#include "core/ui/RevealInFileManager.h"
#include "views/library/LibraryFileFacts.h"
#include "views/review/ReviewQueueWatch.h"
#include "views/review/ui/FixMatchDialog.h"
#include "views/review/ui/FixMatchRuns.h"
#include "views/review/ui/NeedsReviewTab.h"
#include "views/home/HomeMediaViewSettings.h"
#include "views/home/ui/HomeMediaPage.h"
#include "views/vestibra/ui/HomeMediaActions.h"
#include "views/vestibra/ui/VestibraScreen.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/playlists/ui/PlaylistsTab.h"
#include "servers/reconcile/ui/ServerSyncPage.h"
#include "media/player/ui/PreviewPlayerDialog.h"
#include "media/player/ui/VideoPreviewDialog.h"
#include "views/vestibra/ui/VestibraStorageScreen.h"
#include "jobs/ui/LibraryDiffPanel.h"
#include "jobs/ui/MaintenancePage.h"
#include "jobs/ui/WorkStatusIndicator.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace pel::app {

namespace {

// Answers how many files were taken, keeping what was left out for the tab.
QCoro::Task<int> sendForReview(SortbaySendServices send, std::shared_ptr<SortbayAddSkips> left, QStringList paths)
{
    // The count is taken before the paths are moved into the hand-over. Read afterwards, the size
    // would be that of a moved-from list.
    const int offered = int(paths.size());
    const SortbayAddSkips skips = co_await addPathsToSortbay(send, std::move(paths));
    *left = skips;
    // With 5 paths offered and 2 skipped the answer is 3. The floor of 0 covers skip counts that
    // add up to more than was offered, so the tab is not told a negative number.
    co_return std::max(0, offered - skips.total());
}

// A removal's audit entries in one transaction: one commit, not one per row.
QCoro::Task<> recordAuditTogether(std::shared_ptr<db::AppDatabase> database, QList<RemovalAuditEntry> entries)
{
    // The log is built on `tx`, the handle the transaction passes in, so that the entries belong
    // to that transaction. The closure carries its own copy of the list, because it is handed over
    // and run by the transaction.
    std::function<QCoro::Task<>(db::AppDatabase&)> write = [entries](db::AppDatabase& tx) -> QCoro::Task<> {
        security::AuditLog log(tx);
        for (const RemovalAuditEntry& e : entries) {
            const std::optional<QString> target(e.target);
            const std::optional<Json> details(e.details);
            // Entries are awaited one after another, which keeps them in the order of the list.
            // Nothing here catches an exception, so a failing entry ends the loop and reaches the
            // transaction instead of leaving the later entries to run on.
            co_await log.record(e.operation, target, details);
        }
    };
    co_await database->transaction(std::move(write));
}

// The unreadable files page deletes through the library tabs' one deletion.
QCoro::Task<std::optional<UnreadableDeletion>> deleteUnreadableFiles(LibraryFileDeletionServices services,
                                                                     QList<UnreadableFile> files, QString credential)
{
    // The report's rows carry a flag for episodes, while the deletion wants the table by name. An
    // id alone is not enough, since a film and an episode can have the same number.
    QList<LibraryFileItem> items;
    for (const UnreadableFile& f : std::as_const(files))
        items << LibraryFileItem{f.id, f.isEpisode ? LibraryRemovalTable::episode : LibraryRemovalTable::movie};
    const std::optional<LibraryFileDeletion> done = co_await deleteLibraryFiles(services, items, credential);
    // An empty result is passed on as empty, which keeps it apart from a deletion that ran and
    // reports 0 files deleted along with its failures.
    if (!done)
        co_return std::nullopt;
    co_return UnreadableDeletion{done->deleted, done->failures};
}

// Builds the library folders screen in three steps: the page links, the services for the passes
// that run on opening, then the page itself. The order matters, because links and services are
// handed over by the constructor call, while the coach tips closure needs the page that comes out
// of it.
QWidget* makeLibraryRootsScreen(CompositionRoot& root, OpenDatabase& open, security::PinPrompts& prompts,
                                CleanupNoticeShow cleanupNotice)
{
    VestibraScreenLinks pl;
    pl.controller = &open.library().vestibra();
    pl.appDataFolder = root.appDataFolder();
    security::PinPrompts* lock = &prompts;
    pl.requirePinFor = [lock](QWidget* context, QString action, QString refusal, bool isDelete) {
        return lock->requirePinFor(context, std::move(action), std::move(refusal), isDelete);
    };
    FileEnrichment* counts = &open.library().fileEnrichment();
    // The Dashboard's file data follows this same signal through followFileData, so a refresh
    // asked for on this screen also reaches an open Dashboard without the two knowing each other.
    pl.refreshLibraryViews = [counts] { emit counts->countsNeedReload(); };
    LibraryBrowserOpenServices passes = open.library().browserOpenServices();
    // The page is made below; its opening offers the tips over it.
    auto opened = std::make_shared<QPointer<QWidget>>();
    CoachTipStateHolder* tips = &open.naming().services().settings().coachTips();
    // The closure shares the holder and not its present content, which is still null here. It
    // looks inside when it runs, so tips are skipped if the page has not been stored yet or has
    // since been destroyed.
    passes.offerCoachTips = [tips, opened] {
        if (*opened)
            offerCoachTips(*opened, tips, CoachTipTrigger::libraryOpened);
    };
    passes.cleanup = automaticCleanupSteps(open.sharedDatabase(), &root.settings(), &root.notifications());
    SmartPurgeService* autoPurge = &open.jobs().smartPurge();
    // The service decides by itself whether a purge is due. This link goes to the service directly
    // and does not pass through the interactive flow that the banner and the tabs use.
    passes.autoSmartPurge = [autoPurge] { return autoPurge->maybeAutoSmartPurge(false); };
    pl.cleanupNotice = std::move(cleanupNotice);
    // The program's one gate, so no two backups, exports or restores overlap.
    std::shared_ptr<backup::BackupOperationGate> gate(std::shared_ptr<void>(), &backup::programBackupGate());
    // The aliasing constructor with an empty owner gives a shared pointer that owns nothing.
    // Dropping the last copy deletes nothing, which is needed here because the gate belongs to
    // programBackupGate() and has to outlast this screen.
    pl.backupGuard = gate;
    pl.restoreFromBackup = restoreStarter(root, open);
    backup::LibraryBackupWriter* writer = &open.jobs().libraryBackups();
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    // The backup's path becomes the entry's target and the folder goes into its details. The
    // operation name is the same one the plain export below uses, so the details are what tell the
    // two kinds of entry apart.
    pl.auditBackup = [database](QString backup, QString folder) -> QCoro::Task<> {
        Json details = Json::object();
        details["backupFolder"] = folder.toStdString();
        co_await security::recordAuditGuarded(database, QStringLiteral("backup_export"), backup, details);
    };
    // `passes` is moved in here, so its tips, cleanup and purge links have to be set above this
    // line. A later change to `passes` would not reach the page.
    VestibraScreenServices services{
        open.servers().connections(), open.jobs().libraryBackups(), root.settings(), std::move(passes), {}};
    // The entry is written after the export has finished. An export that throws leaves the
    // coroutine at the first await, so no entry claims a file that was not completed.
    services.exportLibrary = [writer, database](QString path) -> QCoro::Task<> {
        co_await writer->exportLibraryTo(path);
        Json details = Json::object();
        details["encrypted"] = false;
        co_await security::recordAuditGuarded(database, QStringLiteral("backup_export"), path, details);
    };
    auto* page = new VestibraScreen(pl, services);
    *opened = page;
    // The back action holds a guarded pointer, as the page may be destroyed by its page stack
    // while the callback still exists.
    QPointer<VestibraScreen> held(page);
    page->setOnBack([held] { PageStack::closePageOf(held); });
    return page;
}

// The Dashboard badge's count from the statistics record; a record that
// cannot be read counts 0.
QCoro::Task<> sendIntegrityProblemCount(db::DatabaseProviders* providers, QPointer<QObject> context,
                                        std::function<void(int)> onCount)
{
    // Starting from 0 gives the failure path its answer: when the read throws, the assignment
    // below is skipped and 0 is what gets sent.
    qint64 count = 0;
    try {
        const db::StatsSummaryValue summary = co_await providers->statsSummary().read();
        count = dashboard::DashboardFigures::from(summary.get(), {}).integrityFlagged;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("VestibraStorage"),
                QStringLiteral("library statistics could not be read: ") + QString::fromUtf8(e.what()));
    }
    // The check comes after the await because the context can be destroyed while the record is
    // read. The count is capped before it is narrowed: 3,000,000,000 is sent as 2,147,483,647,
    // where a plain cast could not hold it.
    if (context)
        onCount(int(std::min<qint64>(count, std::numeric_limits<int>::max())));
}

// Read now and again whenever the record is dropped, while `context` lives.
void followIntegrityProblemCount(db::DatabaseProviders& providers, QObject* context, std::function<void(int)> onCount)
{
    db::DatabaseProviders* held = &providers;
    // The reader is a plain closure, used both as the slot and for the first read. It keeps a
    // guarded pointer to the context and passes it on to the task, which tests it once the record
    // has been read.
    const auto read = [held, guard = QPointer<QObject>(context), onCount] {
        startWork([held, guard, onCount] { return sendIntegrityProblemCount(held, guard, onCount); });
    };
    // Connected before the first read, so a record dropped while that read is running still starts
    // another. Naming the context as receiver ends the connection when the context is destroyed.
    QObject::connect(&providers.statsSummary(), &FutureProviderBase::invalidated, context, read);
    read();
}

// Builds the storage screen's four banners, already parented, in the order of the returned list.
// The banners know no services: what they follow and what their buttons start is given to them as
// closures over objects owned by `root` and `open`, which must therefore outlive them.
QList<QWidget*> makeStorageBanners(CompositionRoot& root, OpenDatabase& open, QWidget* parent)
{
    db::AppDatabase* database = &open.database();
    servers::MediaServerHealth* health = &open.servers().health();
    servers::ServerConnectionService* connections = &open.servers().connections();
    ReachabilityBannerLinks reach;
    reach.healthState = [health] { return health->state(); };
    // The banner passes itself in as context, so Qt drops the connection when it is destroyed and
    // the change callback is not called for a banner that is gone.
    reach.followHealth = [health](QObject* context, std::function<void()> onChange) {
        QObject::connect(health, &servers::MediaServerHealth::stateChanged, context, onChange);
    };
    // The stream is a child of the context and is freed with it. It is connected before it is
    // started, so that the first list of connections is not missed.
    reach.followConnections = [database](QObject* context, std::function<void(QList<db::ServerConnectionRow>)> onRows) {
        auto* stream = new servers::ServerConnectionsStream(*database, context);
        QObject::connect(stream, &servers::ServerConnectionsStream::changed, context, [stream, onRows] {
            // While the stream has no list to give, the banner is told of an empty one. The
            // Dashboard's followServers passes the missing list on as missing.
            onRows(stream->connections().value_or(QList<db::ServerConnectionRow>()));
        });
        stream->start();
    };
    reach.checkSetup = [connections, health](QWidget* banner, db::ServerConnectionRow saved,
                                             std::optional<ServerFailureDiagnosis>) {
        // The dialog runs as a started task, so the button's click returns at once. The saved row
        // is copied into the closure, since the banner may receive new rows while the dialog is
        // open.
        startWork([banner, connections, health, saved] {
            return servers::editMediaServerConnection(banner, *connections, *health, connections->sideServices(),
                                                      saved);
        });
    };
    reach.recheck = [health] { startWork([health] { return health->refresh(); }); };
    MissingEntriesBannerLinks missing;
    // Same pattern as the connections above: the feed belongs to the context, is connected first
    // and started last, so its first counts arrive as a change like later ones.
    missing.followCounts = [database](QObject* context, std::function<void(MissingEntryCounts)> onCounts) {
        auto* feed = new MissingEntryCountsFeed(*database, context);
        QObject::connect(feed, &MissingEntryCountsFeed::changed, context,
                         [feed, onCounts] { onCounts(feed->counts()); });
        feed->start();
    };
    SmartPurgeFlowLinks purge;
    purge.service = &open.jobs().smartPurge();
    purge.gate = &root.jobGate();
    purge.processing = &root.processing();
    // The links are copied into the closure and again into the task, so the purge does not depend
    // on the banner keeping its own links while the dialogs are open.
    missing.investigate = [purge](QWidget* banner) {
        startWork([banner, purge] { return runSmartPurgeInteractive(banner, purge); });
    };
    VtbController* vestibra = &open.library().vestibra();
    // The banner and the controller both use 15 grace days.
    missing.scheduleRemoval = [vestibra](int) { return vestibra->scheduleAllMissingEntryRemovals(); };
    return {makeUnreachableFoldersBanner(root, parent), makeIndexingBanner(root, open, 0, parent),
            new MediaServerReachabilityBanner(std::move(reach), parent),
            new MissingEntriesBanner(std::move(missing), parent)};
}

// The library tabs' shared facts: the chosen names of the naming services, the
// series names, and the flagged and shrinkable paths of the providers.
std::shared_ptr<views::LibraryFileFacts> followedLibraryFacts(CompositionRoot& root, OpenDatabase& open)
{
    // The facts object is shared because several holders need it: the screen's links keep it for
    // the tabs, and the duplicate copies feed writes group sizes into it once the screen exists.
    auto facts = std::make_shared<views::LibraryFileFacts>();
    VtbController* vestibra = &open.library().vestibra();
    // Answers true while a scan or its background work is going on. The Needs review watch is
    // given the same test, so a change to what counts as busy has to be made in both places.
    facts->followChosenNames(open.database(), &open.naming().services().chosenNames().cache(),
                             [vestibra] { return vestibra->scans().busy() || vestibra->scans().hasBackgroundWork(); });
    facts->followSeriesNames(open.database());
    facts->followProviders(root.providers());
    // Both setters receive addresses of objects that the library wiring owns. The facts do not
    // keep them alive, so the open database has to outlast the screen.
    facts->setPosterArt(&open.library().posterArt());
    facts->setMissingEpisodeScan(&open.library().missingEpisodes().last());
    return facts;
}

// The Duplicates page; `duplicatesShown` holds it once made, so the tabs can
// narrow it to one file's group.
std::function<QWidget*(QWidget*)> duplicatesPageMaker(CompositionRoot& root, OpenDatabase& open,
                                                      security::PinPrompts& prompts,
                                                      std::shared_ptr<QPointer<dup::DuplicatesPage>> duplicatesShown)
{
    dup::DuplicatesController* duplicates = &open.jobs().duplicates();
    security::PinPrompts* pins = &prompts;
    // The PIN check is set on the controller, which the open database's job wiring shares out, and
    // not on a page. It is in place before a page is made and stays when pages come and go.
    duplicates->setPinCheck([pins](QString entered) { return pins->checkPromptedPin(entered); });
    JobsWiring* queueHolder = &open.jobs();
    const player::PlayerEnvironment playerEnvironment = root.playerEnvironment();
    ChildProcesses* children = &root.childProcesses();
    // Pages are made on demand by this closure, which copies what it needs. Each call replaces
    // what `duplicatesShown` points at, so the holder follows the newest page.
    return [duplicates, pins, queueHolder, playerEnvironment, children, duplicatesShown](QWidget* parent) -> QWidget* {
        dup::DuplicatesPageLinks links;
        links.compareSideBySide = [playerEnvironment, children](QWidget* context, dup::DuplicateCompareSide left,
                                                                dup::DuplicateCompareSide right) -> QCoro::Task<> {
            // The context's window is asked for below, so a null context has to end the task
            // first. The comparison is then simply not opened.
            if (!context)
                co_return;
            player::CompareDialogOptions options;
            options.a = player::PlayableFile::fromPath(left.path, left.displayName);
            options.b = player::PlayableFile::fromPath(right.path, right.displayName);
            options.children = children;
            QPointer<player::CompareFilesDialog> dialog(
                new player::CompareFilesDialog(playerEnvironment, std::move(options), context->window()));
            // The watch is created before the dialog opens, so its end cannot come before somebody
            // is listening. It lives in the coroutine's frame and lasts through the await.
            DialogEndWatch watch(dialog.data());
            dialog->setModal(true);
            // open() returns at once, and the await below is what holds this task until the dialog
            // ends. The event loop goes on running meanwhile, so the rest of the program keeps
            // working.
            dialog->open();
            co_await qCoro(&watch, &DialogEndWatch::ended);
            // The dialog is a child of the window and may have been destroyed with it during the
            // await, which the guarded pointer shows. Otherwise it is deleted later, because its
            // own end signal may still be on the call stack when this line runs.
            if (dialog)
                dialog->deleteLater();
        };
        links.controller = duplicates;
        links.promptPinIfLocked = [pins](QWidget* context, QString message) {
            return pins->promptPinIfLocked(context, message);
        };
        // The queue is looked up when files are sent and not when the page is made. What is
        // captured is the job wiring, so the page does not hold on to a queue taken too early.
        links.sendToSortbay = [queueHolder](QStringList paths) {
            return queueHolder->startupParts().sortbayQueue().processPaths(std::move(paths));
        };
        auto* page = new dup::DuplicatesPage(links, parent);
        *duplicatesShown = page;
        return page;
    };
}

// Smart Purge as Cleanup's Missing files and the browser tabs run it.
SmartPurgeFlowLinks smartPurgeFlowLinks(CompositionRoot& root, OpenDatabase& open)
{
    // The struct just collects addresses, so copies of it drive the same service, the same job
    // gate and the same processing centre. That makes it fine to copy it into closures for
    // Cleanup, the tabs and the screen.
    SmartPurgeFlowLinks smartPurge;
    smartPurge.service = &open.jobs().smartPurge();
    smartPurge.gate = &root.jobGate();
    smartPurge.processing = &root.processing();
    return smartPurge;
}

// The Cleanup page and its views: preserved originals, folder names, file
// names (no tab; the Dashboard opens it), TMDB mapping, missing files,
// unreadable files and the trash. `cleanupTab` is the view chosen for the
// screen's run.
std::function<QWidget*(QWidget*)> cleanupPageMaker(CompositionRoot& root, OpenDatabase& open,
                                                   security::PinPrompts& prompts, SmartPurgeFlowLinks smartPurge,
                                                   std::shared_ptr<CleanupTabState> cleanupTab)
{
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    PreferencesAccess* prefs = &root.settings();
    security::PinPrompts* pins = &prompts;
    // Some page links want a shared pointer to the preferences, which `root` owns. This one has no
    // owner behind it: copies are cheap, nothing is deleted at the end, and `root` must outlive
    // the pages.
    std::shared_ptr<PreferencesAccess> settings(std::shared_ptr<void>(), prefs);
    FolderSuggestionsController* folders = &open.naming().services().folderSuggestions();
    FolderRenameService* folderRenames = &open.naming().folderRenames();
    StorageHealth* health = &root.storageHealth();
    StorageHealthSources* storageSources = &open.library().scans().storageSources();
    PreservedOriginals* preserved = &open.jobs().preservedOriginals();
    ProcessingCenter* processing = &root.processing();
    FileNamesActions* fileNames = &open.sortbay().fileNamesActions();
    CompositionRoot* program = &root;
    OpenDatabase* library = &open;
    // Made once per maker and not once per page, so what was selected in a Track Record opened
    // from the file names view is still there the next time. The Sortbay's own link keeps a
    // separate selection.
    const auto trackSelection = std::make_shared<track_record_view::TrackRecordSelection>();
    // One probe service stands behind the re-check job, the sweep started by hand and the view
    // itself. It is shared because the closures returned below use it after this function has
    // ended.
    auto recheck = std::make_shared<IntegrityService>(appFfprobePath, kToolTimeLimit, &root.childProcesses());
    // One re-check job for the whole session: a pass outlives the page that started it.
    auto recheckJob = std::make_shared<UnreadableRecheckJob>(
        database,
        [recheck](QString path) -> QCoro::Task<IntegrityCheckResult> {
            // The optional stays empty, so the check gets no earlier fingerprint of the file to go
            // by.
            const std::optional<QString> noFingerprint;
            const IntegrityCheckResult result = co_await recheck->hashFile(path, noFingerprint);
            co_return result;
        },
        processing);
    // The struct holds a bare database pointer, but its audit closure holds a share of the same
    // database. A copy of the struct thus keeps the database alive for itself.
    LibraryFileDeletionServices unreadableDeletion;
    unreadableDeletion.database = database.get();
    unreadableDeletion.preferences = prefs;
    unreadableDeletion.checkPromptedPin = [pins](QString entry) { return pins->checkPromptedPin(entry); };
    unreadableDeletion.audit = [database](QString operation, QString target, Json details) {
        return security::recordAuditGuarded(database, operation, target, details);
    };
    // "Check now" on the unreadable files page: one batch of the readability sweep.
    IntegritySweep::Options sweepNow;
    sweepNow.database = database.get();
    sweepNow.integrity = recheck;
    // Folder health is refreshed only if it has gone stale, using the sources the library scans
    // also supply, before the sweep relies on which roots are unreachable.
    sweepNow.refreshStorageHealth = [health, storageSources]() -> QCoro::Task<> {
        co_await health->refreshIfStale(*storageSources);
    };
    // Translates between two types: the health service's entry becomes the sweep's own small
    // struct of label and description. An empty answer means that no unreachable root is known for
    // the path.
    sweepNow.unreachableRootFor = [health](const QString& path) -> std::optional<UnreachableRoot> {
        const std::optional<StorageHealthEntry> e = health->unreachableRootFor(path);
        if (!e)
            return std::nullopt;
        return UnreachableRoot{e->shortLabel(), e->description()};
    };
    // The setting is read when the sweep asks and not when this closure is made, so a change to
    // the excluded folders takes effect without rebuilding the page.
    sweepNow.excludeDirs = [prefs] { return VestibraSettings::integrityExcludeDirs.read(*prefs); };
    std::function<QCoro::Task<UnreadableCheckCounts>()> checkUnreadableNow =
        [sweepNow, health]() -> QCoro::Task<UnreadableCheckCounts> {
        // The tally and the options are made anew for each run. With one tally for the session, a
        // second check would report the skipped folders of the first one again.
        auto tally = std::make_shared<SkippedRootsTally>();
        IntegritySweep::Options options = sweepNow;
        // The sweep's own argument has just a label and a description, while the tally wants the
        // full health entry, so it is looked up again by path. If the root has become reachable in
        // between, the lookup is empty and nothing is added.
        options.tallySkipped = [tally, health](const QString& path, const UnreachableRoot&) {
            if (const std::optional<StorageHealthEntry> e = health->unreachableRootFor(path))
                tally->add(*e);
        };
        options.tallySummary = [tally] { return tally->summary(); };
        IntegritySweep sweep(options);
        // The sweep is a local of this coroutine and stays in its frame until the batch is done.
        // The summary is read after that, when the tally has received what the batch skipped.
        const IntegritySweep::Counts counts = co_await sweep.sweepIntegrityBacklog(400);
        co_return UnreadableCheckCounts{counts.probed, counts.flagged, tally->summary()};
    };
    // The closure's captures are the long-lived part of Cleanup. A new page is built at each call,
    // but the re-check job, the probe service and the chosen tab are carried over from one page to
    // the next.
    return [database, settings, pins, folders, folderRenames, health, storageSources, smartPurge, preserved, processing,
            fileNames, program, library, trackSelection, recheck, recheckJob, unreadableDeletion, checkUnreadableNow,
            cleanupTab](QWidget* parent) -> QWidget* {
        // The page gets the bare pointer while the closure keeps a share. The Dashboard's
        // setCleanupSection holds the same object, which is how a choice made there decides the
        // view Cleanup opens on.
        CleanupTabState* tabs = cleanupTab.get();
        CleanupPageFactories factories;
        // The map holds makers and not pages, so a view is built when its maker is called. Each
        // maker copies just the handles it needs, because it can run long after this function has
        // returned.
        factories.insert(CleanupTabState::PreservedOriginals,
                         [database, settings, pins, preserved, processing]() -> QWidget* {
                             PreservedOriginalsPageLinks links;
                             links.database = database;
                             links.service = preserved;
                             links.preferences = settings;
                             links.processing = processing;
                             links.authorizeDeletion = [pins](QWidget* context, QString message, QString title) {
                                 return pins->authorizeDeletion(context, message, title);
                             };
                             return new PreservedOriginalsPage(links);
                         });
        factories.insert(CleanupTabState::FolderNames, [folders, folderRenames]() -> QWidget* {
            FolderNamesPageLinks links;
            links.controller = folders;
            links.renames = folderRenames;
            return new FolderNamesPage(links);
        });
        factories.insert(CleanupTabState::FileNames, [fileNames, program, library, pins, trackSelection]() -> QWidget* {
            // "View" of a rename's notice opens Track Record over the page.
            auto shown = std::make_shared<QPointer<QWidget>>();
            // The link below has to be in place before the page is constructed, yet needs the page
            // as the place to open from. The shared holder bridges that: it is captured empty and
            // filled right after construction.
            FileNamesPageLinks links;
            links.actions = fileNames;
            links.openTrackRecord = [shown, program, library, pins, trackSelection] {
                // The null test comes first, so openScreen is not called without a page to open
                // from. A page that is gone and a screen that would not open both end in the log
                // entry.
                if (!*shown || !openScreen(shown->data(), [program, library, pins, trackSelection] {
                        return makeTrackRecordScreen(*program, *library, *pins, trackSelection);
                    }))
                    logNotOpened(QStringLiteral("Track Record"));
            };
            auto* page = new FileNamesPage(links);
            *shown = page;
            return page;
        });
        factories.insert(CleanupTabState::TmdbMapping, tmdbMappingTabFactory(database));
        factories.insert(CleanupTabState::MissingFiles, [database, health, storageSources, smartPurge]() -> QWidget* {
            MissingEntriesLinks links;
            links.database = database;
            links.health = health;
            links.sources = storageSources;
            links.smartPurge = smartPurge;
            return new MissingEntriesPage(links);
        });
        // The view receives bare pointers to the probe service and the job. The shared pointers
        // captured in this closure, and in the outer one, are what keeps both alive behind them.
        factories.insert(CleanupTabState::UnreadableFiles,
                         [database, settings, pins, processing, recheck, recheckJob, unreadableDeletion,
                          checkUnreadableNow]() -> QWidget* {
                             UnreadableFilesLinks links;
                             links.checkNow = checkUnreadableNow;
                             links.database = database;
                             links.integrity = recheck.get();
                             links.recheckJob = recheckJob.get();
                             links.preferences = settings.get();
                             links.processing = processing;
                             links.promptPinIfLocked = [pins](QWidget* context, QString message) {
                                 return pins->promptPinIfLocked(context, message);
                             };
                             // The deletion bundle is copied into the link, so the page can start
                             // a deletion through the same PIN check and audit as set up above,
                             // without knowing either.
                             links.deleteFiles = [unreadableDeletion](QList<UnreadableFile> files, QString credential) {
                                 return deleteUnreadableFiles(unreadableDeletion, std::move(files),
                                                              std::move(credential));
                             };
                             return new UnreadableFilesView(links);
                         });
        factories.insert(CleanupTabState::Trash, [database, settings, pins, processing]() -> QWidget* {
            TrashPageLinks links;
            links.database = database;
            links.preferences = settings;
            links.processing = processing;
            links.confirmWithPin = [pins](QWidget* context, QString action) {
                return pins->confirmWithPin(context, action);
            };
            return new TrashPage(links);
        });
        // The page receives the whole map and the shared tab state. The page's parent then owns
        // it, while the tab state remains with the maker.
        return new CleanupPage(tabs, factories, parent);
    };
}

// What the library tabs' row and upkeep actions run through.
LibraryActionServices libraryActionServices(CompositionRoot& root, OpenDatabase& open, security::PinPrompts& prompts,
                                            std::function<QWidget*()> sortbay)
{
    // One struct gathers the services of the row actions, and later fields copy closures from
    // earlier ones. The order of the assignments is therefore part of the logic: a source has to
    // be filled before it is copied.
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    PreferencesAccess* prefs = &root.settings();
    security::PinPrompts* pins = &prompts;
    VtbController* vestibra = &open.library().vestibra();
    LibraryActionServices actions;
    actions.removal.database = database.get();
    actions.removal.preferences = prefs;
    actions.removal.promptPinIfLocked = [pins](QWidget* context, QString message) {
        return pins->promptPinIfLocked(context, message);
    };
    actions.removal.checkPromptedPin = [pins](QString entry) { return pins->checkPromptedPin(entry); };
    db::LibraryStats* stats = &open.library().stats();
    actions.removal.refreshStatsCache = [stats] { return stats->refreshStatsCache(); };
    // This closure is copied below into the merge, naming, deletion, move and fix match services,
    // so a change here changes how those record their entries as well.
    actions.removal.audit = [database](QString operation, QString target, Json details) {
        return security::recordAuditGuarded(database, operation, target, details);
    };
    // The list goes through recordAuditTogether, which gives a removal of 500 rows one
    // transaction. The single form above stays in use for actions with one entry.
    actions.removal.auditAll = [database](QList<RemovalAuditEntry> entries) {
        return recordAuditTogether(database, std::move(entries));
    };
    TrackRecord* record = &open.naming().trackRecord();
    actions.notice.undo = [record](QSet<qint64> ids) { return record->undo(std::move(ids)); };
    JobsWiring* jobs = &open.jobs();
    actions.sendToSortbay.database = database.get();
    // The queue is fetched through the job wiring at the moment of sending, so these links can be
    // built without touching it.
    actions.sendToSortbay.intake = [jobs](QStringList paths) {
        return jobs->startupParts().sortbayQueue().processPaths(std::move(paths));
    };
    // Reads the counts of the queue's latest intake, so it belongs right after the intake whose
    // skips are wanted; another intake replaces them. The five values are placed by position and
    // have to stay in the field order of SortbayAddSkips.
    actions.sendToSortbay.intakeSkips = [jobs] {
        const db::PathIntakeCounts& c = jobs->startupParts().sortbayQueue().lastIntakeCounts();
        return SortbayAddSkips{c.alreadyQueued, c.notVideo, c.leftAlone, c.unreadable, c.moved};
    };
    actions.sendToSortbay.state = &open.sortbay().hub().state();
    {
        // The Sortbay opens its Track Record link through this small table of its own.
        CompositionRoot* program = &root;
        OpenDatabase* library = &open;
        security::PinPrompts* lock = &prompts;
        const auto selection = std::make_shared<track_record_view::TrackRecordSelection>();
        // One id is known here. For another id the test is already true at its first half, so no
        // screen is built and the request is logged as not opened.
        const OpenScreenById openById = [program, library, lock, selection](QWidget* from, const QString& id,
                                                                            const QString& what) {
            if (id != QStringLiteral("track_record") || !openScreen(from, [program, library, lock, selection] {
                    return makeTrackRecordScreen(*program, *library, *lock, selection);
                }))
                logNotOpened(what);
        };
        // Answers the page that was pushed, so that notices can be shown over it, or null when the
        // push failed. The guarded pointer also turns a page destroyed during the push into null.
        actions.sendToSortbay.openSortbay = [program, library, openById](QWidget* from) -> QWidget* {
            QWidget* page = makeSortbayScreen(*program, *library, openById);
            QPointer<QWidget> shown(page);
            if (!PageStack::pushFrom(from, page))
                return nullptr;
            return shown.data();
        };
    }
    actions.merge.database = database.get();
    // Copied from the removal services, which must already have their closure at this point.
    // Copied too early, the function would be empty.
    actions.merge.audit = actions.removal.audit;
    actions.names.database = database.get();
    actions.names.audit = actions.removal.audit;
    actions.relabelQueue = [jobs] { jobs->startupParts().sortbayQueue().applyChosenNamesToQueue(); };
    actions.enrichQueue = [jobs] {
        SortbayQueue* queue = &jobs->startupParts().sortbayQueue();
        // The pass is started and not awaited. The queue serves as context, so the empty
        // continuation is dropped if the queue goes first.
        QCoro::connect(queue->enrichQueue(), queue, [] {});
    };
    // Without an opener the link stays empty, and that is a state others test for: the Needs
    // review page adds its own opening link just when this one is set.
    if (sortbay)
        actions.openSortbay = [sortbay](QWidget* from) { openScreen(from, sortbay); };
    MetadataProxyClient* metadata = &root.providers().metadataProxyClient();
    actions.loadTitles = [metadata](NameTarget target) { return loadNameCandidates(metadata, std::move(target)); };
    actions.onlineMode = [prefs] { return onlineModeOn(*prefs); };
    actions.deletion.database = database.get();
    actions.deletion.preferences = prefs;
    actions.deletion.checkPromptedPin = actions.removal.checkPromptedPin;
    actions.deletion.audit = actions.removal.audit;
    actions.playlists = database.get();
    actions.move.database = database.get();
    actions.move.locks = &root.pathLocks();
    actions.move.journal = &open.moveJournal();
    actions.move.guard = &root.pathGuard();
    actions.move.audit = actions.removal.audit;
    actions.reclassify.database = database.get();
    // This action has its own closure because its target may be missing, while the shared audit
    // closure takes a plain string.
    actions.reclassify.audit = [database](QString operation, std::optional<QString> target, Json details) {
        return security::recordAuditGuarded(database, operation, target, details);
    };
    actions.fixMatch.services.database = database.get();
    actions.fixMatch.services.audit = actions.removal.audit;
    actions.fixMatch.services.refreshStatsCache = [stats] { stats->refreshLater(); };
    // The entry is written through the `tx` it is given, so it is committed or rolled back with
    // the change it describes. It captures nothing, which keeps it from reaching for the database
    // outside the transaction.
    actions.fixMatch.services.auditInTransaction = [](db::AppDatabase& tx, QString operation, QString target,
                                                      Json details) -> QCoro::Task<> {
        security::AuditLog log(tx);
        co_await log.record(operation, target, details);
    };
    actions.fixMatch.relabelQueue = actions.relabelQueue;
    // The merge and the move inside fix match are completed down here because their parts are
    // ready only now: the transaction audit was set just above, and the move services were filled
    // a few blocks earlier.
    actions.merge.auditInTransaction = actions.fixMatch.services.auditInTransaction;
    actions.fixMatch.move = actions.move;
    LibraryWiring* libraryWiring = &open.library();
    actions.fixMatch.search = [libraryWiring](QString query, QString kind, std::optional<int> year) {
        return libraryWiring->manualSearch().searchMetadataManually(std::move(query), std::move(kind), year);
    };
    // An address is handed over and not a copy, so the dialog can look at the message as it stands
    // after a search.
    actions.fixMatch.searchMessage = &libraryWiring->manualSearchMessage();
    PosterArtService* art = &libraryWiring->posterArt();
    actions.fixMatch.posterBytes = [art](QString url) { return art->fetchArtBytes(std::move(url)); };
    actions.fixMatch.onlineMode = [prefs] { return onlineModeOn(*prefs); };
    // Starts the library pass without awaiting it. The pass object is the context as well as the
    // worker, and the next line hands out its address so that its state can be followed.
    actions.reidentifyLibrary = [libraryWiring] {
        LibraryIdentify* pass = &libraryWiring->identify();
        QCoro::connect(pass->run(), pass, [] {});
    };
    actions.identify = &libraryWiring->identify();
    actions.fetch.database = database.get();
    // If there is no scheduler now, the link stays empty. If there is one, a guarded pointer goes
    // into the closure and is tested again at the call, since the scheduler can be gone by then
    // and the request is then dropped.
    if (QPointer<jobs::BackgroundMaintenanceScheduler> jobScheduler = open.jobs().maintenance().scheduler())
        actions.fetch.runJobNow = [jobScheduler](QString jobId) {
            if (jobScheduler)
                QCoro::connect(jobScheduler->runJobNow(std::move(jobId)), jobScheduler.data(), [] {});
        };
    actions.fetch.enrichFileData = [libraryWiring] {
        FileEnrichment* enrichment = &libraryWiring->fileEnrichment();
        QCoro::connect(enrichment->run(true), enrichment, [] {});
    };
    actions.revealFolder = [](QString folder) { return revealInFileManager(std::move(folder)); };
    actions.libraryRoots = [database] { return database->allLibraryRoots(); };
    actions.scanRoot = [vestibra](db::LibraryRoot root, LibraryScanController::ProgressCallback progress) {
        return vestibra->scanLibraryRoot(std::move(root), false, std::move(progress));
    };
    NamingWiring* naming = &open.naming();
    actions.organise.run.database = database.get();
    // The organise run gets the same path locks and the same move journal as actions.move. Two
    // kinds of action that move files thus meet at one set of locks.
    actions.organise.run.locks = &root.pathLocks();
    actions.organise.run.journal = &open.moveJournal();
    actions.organise.run.audit = &naming->renameAudit();
    actions.organise.run.processing = &root.processing();
    // This is the rename run's own state object and not a new one, so an organise run reports
    // through the state that already belongs to renaming.
    actions.organise.run.renameState = &naming->renameRun().state();
    actions.organise.run.preferences = prefs;
    actions.organise.run.refreshMediaServers = [naming] { return naming->renameRun().refreshMediaServerLibraries(); };
    actions.organise.choices = &naming->organiseChoices();
    actions.organise.readChosenNames = [naming](QString caller) {
        return naming->services().chosenNames().readOrNull(std::move(caller));
    };
    SubtitlesWiring* subtitles = &open.subtitles();
    actions.subtitles.queue = &subtitles->queue();
    actions.subtitles.preferences = prefs;
    actions.subtitles.installed = &subtitles->installedModels();
    actions.subtitles.profiles = [] { return CuratedModels::asrProfiles(); };
    // Readiness is worked out at each call from the installed models and the preferences, so a
    // model added after these links were built is taken into account.
    actions.subtitles.readiness = [subtitles, prefs] {
        return generationReadiness(&subtitles->installedModels(), prefs);
    };
    actions.subtitles.engineLibrariesPresent = [] { return speechEngineLibraryAvailable(); };
    actions.subtitles.outlook = [subtitles] { return subtitles->speechOutlook(); };
    actions.subtitles.addModel = subtitleAddModelOpener(root, open);
    return actions;
}

// The Home media page, with the program's one set of its view choices;
// `homeHolder` is the screen that holds it once made.
std::function<QWidget*(QWidget*)> homeMediaPageMaker(CompositionRoot& root, OpenDatabase& open,
                                                     security::PinPrompts& prompts,
                                                     const LibraryActionServices& actions,
                                                     CleanupNoticeShow cleanupNotice,
                                                     std::shared_ptr<QPointer<VestibraStorageScreen>> homeHolder)
{
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    PreferencesAccess* prefs = &root.settings();
    VtbController* vestibra = &open.library().vestibra();
    const player::PlayerEnvironment playerEnvironment = root.playerEnvironment();
    // The choices are shared by the pages this maker builds, so a view setting survives closing
    // and reopening the page. The links carry a bare pointer, and the closure returned at the end
    // holds the owner.
    auto homeSettings = std::make_shared<home::HomeMediaViewSettings>(prefs);
    home::HomeMediaLinks homeLinks;
    homeLinks.database = database.get();
    homeLinks.settings = homeSettings.get();
    homeLinks.thumbs = {&open.media().pictureThumbnails(), &open.media().pictureRenders(),
                        &open.media().videoThumbnails(), &open.media().hoverFrames()};
    homeLinks.renders = &open.media().pictureRenders();
    homeLinks.photoConvert = &open.media().photoConvertJob();
    const RemoveOrDeleteServices homeRemoval = removalWithNotice(actions);
    // The page deals in bare ids. They are tagged with the home table here, because the same
    // number can stand for a film or an episode in the other tables.
    homeLinks.removeOrDelete = [homeRemoval](QWidget* page, QList<qint64> ids, QString hint, QString name,
                                             QString noun) {
        QList<LibrarySelectionItem> items;
        for (qint64 id : ids)
            items << LibrarySelectionItem{id, LibraryRemovalTable::home};
        return removeOrDelete(homeRemoval, page, std::move(hint), std::move(items), std::move(name), std::move(noun));
    };
    homeLinks.putBack = [vestibra](QWidget* page, QList<qint64> ids) {
        return putBackInLibrary(page, vestibra, std::move(ids));
    };
    homeLinks.preview = [playerEnvironment](QWidget* page, QString path, QString title) {
        // The item is made from the file first and then given the title the page shows, which
        // replaces the one it came with.
        player::VideoPreviewItem item = player::VideoPreviewItem::fromListedFile(path);
        item.title = title;
        player::showVideoPreview(playerEnvironment, std::move(item), page->window());
    };
    {
        const views::FixMatchNoticeLinks homeFixNotices = fixMatchNotices(actions);
        homeLinks.fixAsShowOrMovie = [fixMatch = actions.fixMatch, homeFixNotices](QWidget* page,
                                                                                   QList<db::LibraryMediaItem> rows) {
            // An empty list ends here, so the walk is not started with a subject that holds no
            // videos.
            if (rows.isEmpty())
                return;
            views::FixMatchSubject subject;
            subject.kind = FixMatchKind::homeVideo;
            // The rows go into one subject and not one each: with 3 videos chosen, the walk has a
            // single step that covers the 3 of them.
            subject.homeVideos = std::move(rows);
            QCoro::connect(views::walkFixMatchItems(fixMatch, homeFixNotices, page, {subject}), page, [](int) {});
        };
    }
    homeLinks.organise = [organise = actions.organise](QWidget* page, QList<db::LibraryMediaItem> rows) {
        QList<OrganiseCandidate> candidates;
        // Media rows are turned into the organise flow's own candidates, after which home videos
        // take the same path as files sent from the other tabs.
        for (const db::LibraryMediaItem& row : rows)
            candidates << candidateFromMediaRow(row);
        QCoro::connect(runOrganise(page, organise, std::move(candidates)), page, [] {});
    };
    // Sent from the screen that holds the page, so the notices of the hand-over show there.
    homeLinks.sendToSortbay = [send = actions.sendToSortbay, homeHolder](QStringList paths) {
        return sendFilesToSortbay(send, homeHolder->data(), std::move(paths));
    };
    CompositionRoot* homeProgram = &root;
    OpenDatabase* homeLibrary = &open;
    security::PinPrompts* homeLock = &prompts;
    // The holder is read at the click. The folders screen is built and pushed just when the
    // storage screen is still there, as a push needs a widget to start from.
    homeLinks.openLibrarySettings = [homeHolder, homeProgram, homeLibrary, homeLock, cleanupNotice] {
        if (*homeHolder)
            PageStack::pushFrom(homeHolder->data(),
                                makeLibraryRootsScreen(*homeProgram, *homeLibrary, *homeLock, cleanupNotice));
    };
    // `homeSettings` is captured although the body does not use it: it keeps the object behind the
    // bare settings pointer in `homeLinks` alive for as long as pages can be made.
    return
        [homeLinks, homeSettings](QWidget* parent) -> QWidget* { return new home::HomeMediaPage(homeLinks, parent); };
}

// What the film and episode rows run on their file itself: playing it and
// Shrink & Convert.
struct LibraryRowFileHandlers {
    // The film handlers take the tab and a copy of the row. The tab gives the player or dialog its
    // place on screen, and the row gives the file.
    views::FilmActionSlots::Film playFilm;
    views::FilmActionSlots::Film shrinkFilm;
    // The episode handlers have the same shape for another row type, so the two sets can be passed
    // to the film and the show slots separately.
    views::ShowActionSlots::Episode playEpisode;
    views::ShowActionSlots::Episode shrinkEpisode;
};

// Fills the four handlers from two shared pieces: the player environment and one set of transcode
// links. Both are copied into the closures, so the handlers go on working after this function has
// returned, as long as `root` and `open` live.
LibraryRowFileHandlers libraryRowFileHandlers(CompositionRoot& root, OpenDatabase& open)
{
    LibraryRowFileHandlers h;
    const player::PlayerEnvironment playerEnvironment = root.playerEnvironment();
    h.playFilm = [playerEnvironment](QWidget* tab, db::LibraryMovie film) {
        player::VideoPreviewItem item = player::VideoPreviewItem::fromListedFile(film.filePath);
        // The row's title is used if there is one and it is not empty. Otherwise the item keeps
        // what fromListedFile gave it, which is also what episodes do.
        if (film.title && !film.title->isEmpty())
            item.title = *film.title;
        player::showVideoPreview(playerEnvironment, std::move(item), tab->window());
    };
    h.playEpisode = [playerEnvironment](QWidget* tab, db::LibraryEpisode episode) {
        player::showVideoPreview(playerEnvironment, player::VideoPreviewItem::fromListedFile(episode.filePath),
                                 tab->window());
    };
    LibraryRowTranscodeLinks rowTranscode;
    rowTranscode.queue = &open.transcodeQueue();
    rowTranscode.gpu = &root.gpuCapabilities();
    // The bare pointer holds no share of the database, so the handlers rely on `open` keeping it
    // for as long as rows can be clicked.
    rowTranscode.database = open.sharedDatabase().get();
    TranscodeLookups* rowLookups = &open.media().transcodeLookups();
    rowTranscode.hdrFormatOf = [rowLookups](QString path) { return rowLookups->hdrFormatOf(std::move(path)); };
    // The lookups are given twice on purpose: as the object itself and behind the HDR question, so
    // both uses draw on the one instance in the media wiring.
    rowTranscode.lookups = rowLookups;
    rowTranscode.preferences = &root.settings();
    // Films and episodes end in the same call, which needs the links, the tab and the file's path.
    // Other columns of the row play no part.
    h.shrinkFilm = [rowTranscode](QWidget* tab, db::LibraryMovie film) {
        transcodeLibraryRowFile(rowTranscode, tab, film.filePath);
    };
    h.shrinkEpisode = [rowTranscode](QWidget* tab, db::LibraryEpisode row) {
        transcodeLibraryRowFile(rowTranscode, tab, row.filePath);
    };
    return h;
}

// The film and episode rows' actions beyond the shared ones: Smart Purge,
// subtitle alignment and the ad-break scan.
void addRowActions(VestibraStorageLinks& l, CompositionRoot& root, OpenDatabase& open, SmartPurgeFlowLinks smartPurge)
{
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    // Smart Purge from the TV and film tabs too, as from Cleanup's Missing files.
    const auto browserPurge = [smartPurge](QWidget* tab) {
        // The tab may be closed before the task gets going, so a guarded pointer is captured and
        // may come out null. The closure returns the flow's task and is not a coroutine itself, so
        // its captures are not needed once it has returned.
        startWork([tab = QPointer<QWidget>(tab), smartPurge]() -> QCoro::Task<> {
            return runSmartPurgeInteractive(tab.data(), smartPurge);
        });
    };
    // The same closure is put in three places, the film tab, the TV tab and the screen's own link,
    // so the purge behaves alike wherever it is started.
    l.filmActions.upkeep.smartPurge = browserPurge;
    l.showActions.upkeep.smartPurge = browserPurge;
    l.runSmartPurge = browserPurge;
    // The opener is built once and shared by both kinds of row. The word passed with the id says
    // which table the id belongs to, as film 12 and episode 12 are different files.
    const auto align = manualAlignmentOpener(root, open);
    l.filmActions.alignSubtitles = [align](QWidget* tab, db::LibraryMovie film) {
        align(tab, QStringLiteral("movie"), film.id);
    };
    l.showActions.alignSubtitles = [align](QWidget* tab, db::LibraryEpisode episode) {
        align(tab, QStringLiteral("episode"), episode.id);
    };
    db::AppDatabase* segments = database.get();
    // Detecting and storing are one step here. The scan flow gets this as a function and so needs
    // no database of its own.
    const AdBreakDetect detectBreaks = [segments](QString path) {
        return detectAndStoreAdBreaks(segments, std::move(path));
    };
    l.filmActions.detectAdBreaks = [detectBreaks](QWidget* tab, db::LibraryMovie film) {
        // The path is copied out of the row before the task starts. The row itself ends with the
        // click, while a scan can go on much longer.
        startWork([tab = QPointer<QWidget>(tab), detectBreaks, path = film.filePath]() -> QCoro::Task<> {
            return scanForAdBreaks(tab.data(), detectBreaks, path);
        });
    };
    l.showActions.detectAdBreaks = [detectBreaks](QWidget* tab, db::LibraryEpisode row) {
        startWork([tab = QPointer<QWidget>(tab), detectBreaks, path = row.filePath]() -> QCoro::Task<> {
            return scanForAdBreaks(tab.data(), detectBreaks, path);
        });
    };
}

// The Needs review page and its count in the pane, over a queue watch that
// lives as long as the screen (the caller parents and starts it).
views::ReviewQueueWatch* addNeedsReview(VestibraStorageLinks& l, OpenDatabase& open,
                                        const LibraryActionServices& actions)
{
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    VtbController* vestibra = &open.library().vestibra();
    // The watch is created without a parent and not yet running. Its links are needed before the
    // screen can be constructed, and the screen is what should own it.
    auto* reviewQueue = new views::ReviewQueueWatch(*database, &open.naming().reviewDismissals(), [vestibra] {
        return vestibra->scans().busy() || vestibra->scans().hasBackgroundWork();
    });
    // The links below are copied into the screen and can outlast the watch, which is destroyed as
    // a child of that screen. The guarded pointer lets them notice.
    QPointer<views::ReviewQueueWatch> reviewGuard(reviewQueue);
    views::NeedsReviewLinks review;
    review.queue = reviewQueue;
    review.fixMatch = actions.fixMatch;
    review.notices.sendToSortbay = [send = actions.sendToSortbay](QWidget* screen, QStringList paths) {
        sendFilesToSortbay(send, screen, std::move(paths));
    };
    review.notices.reidentifyLibrary = actions.reidentifyLibrary;
    review.notices.onlineMode = actions.fixMatch.onlineMode;
    review.notices.enrichQueue = actions.enrichQueue;
    review.notices.openSortbay = actions.openSortbay;
    // Through the shared hand-over, so display paths and the "Adding" count
    // hold here too; the tab says what was left out itself.
    auto reviewSkips = std::make_shared<SortbayAddSkips>();
    // sendForReview writes the skips into the shared object, and the link below reads them back.
    // The tab has to read after the send has finished, and the next send replaces the figures.
    review.sendToSortbay = [send = actions.sendToSortbay, reviewSkips](QStringList paths) {
        return sendForReview(send, reviewSkips, std::move(paths));
    };
    review.sortbaySkips = [reviewSkips] { return *reviewSkips; };
    review.revealInFileManager = [](QString path) { return revealInFileManager(std::move(path)); };
    l.makeNeedsReviewPage = [review, reviewGuard, openSortbay = actions.openSortbay](QWidget* parent) -> QWidget* {
        // Without the watch there is no queue to show, so no page is made and the caller has to
        // accept null.
        if (!reviewGuard)
            return nullptr;
        // The links are copied for each page, because the opening link set below is bound to one
        // particular tab. Changing the shared set would tie later pages to an earlier tab.
        views::NeedsReviewLinks links = review;
        // Files sent from the tab are followed into the Sortbay.
        auto tab = std::make_shared<QPointer<QWidget>>();
        // Set only when the screen was given a way to open the Sortbay. The holder is filled after
        // the tab is constructed, and is tested at the click for a tab that is gone.
        if (openSortbay)
            links.openSortbay = [openSortbay, tab] {
                if (*tab)
                    openSortbay(tab->data());
            };
        auto* page = new views::NeedsReviewTab(std::move(links), parent);
        *tab = page;
        return page;
    };
    l.followNeedsReviewCount = [reviewGuard](QObject* context, std::function<void(int)> onCount) {
        if (!reviewGuard)
            return;
        // The change signal covers later counts, and the call below delivers the present one, so a
        // badge does not stay blank until the queue next changes. The context ends the connection.
        QObject::connect(reviewGuard.data(), &views::ReviewQueueWatch::changed, context,
                         [reviewGuard, onCount] { onCount(reviewGuard ? reviewGuard->count() : 0); });
        onCount(reviewGuard->count());
    };
    return reviewQueue;
}

// The Organization page; it switches pages through the screen in `holder`.
OrganizationSources organizationSources(CompositionRoot& root, OpenDatabase& open, const LibraryActionServices& actions,
                                        std::shared_ptr<QPointer<VestibraStorageScreen>> holder)
{
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    OrganizationSources organization;
    organization.database = database.get();
    organization.report = &root.complianceReport();
    organization.appDataFolder = root.appDataFolder();
    organization.ignored = &open.naming().services().ignoredFileNames();
    // The organise services are copied into the closure, since the caller's `actions` is a local
    // and ends when the screen has been made.
    const OrganiseFlowServices folderOrganise = actions.organise;
    organization.organiseFolder = [folderOrganise](QWidget* screen, QString folder) {
        return organiseFolder(screen, folderOrganise, std::move(folder));
    };
    // The holder is empty until the screen has been built, and a call before that does nothing.
    // The Dashboard is given this same closure as its showTab, so both pages switch through one
    // route.
    organization.showPage = [holder](const QString& page) {
        if (*holder)
            (*holder)->showPage(page);
    };
    return organization;
}

// The Dashboard: statistics, tools, file data, the integrity scan, the
// explorer, library changes and the media servers' health.
dashboard::DashboardLinks dashboardLinksFor(CompositionRoot& root, OpenDatabase& open,
                                            const LibraryActionServices& actions,
                                            std::function<void(const QString&)> showTab,
                                            std::shared_ptr<CleanupTabState> cleanupTab,
                                            std::shared_ptr<QPointer<VestibraStorageScreen>> holder)
{
    PreferencesAccess* prefs = &root.settings();
    db::LibraryStats* stats = &open.library().stats();
    FileEnrichment* enrichment = &open.library().fileEnrichment();
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    // The File data card lives on the Dashboard.
    const auto makeFileDataCard = [enrichment, database](QWidget* parent) -> QWidget* {
        return new FileDataCard(enrichment, *database, parent);
    };
    const QString appData = root.appDataFolder();
    // The Library Explorer is the Dashboard's "Explorer" page.
    const auto makeExplorerPage = [database, appData](QWidget* parent) -> QWidget* {
        views::LibraryExplorerLinks links;
        links.database = database.get();
        links.appDataDirectory = appData;
        return new views::LibraryExplorerPanel(links, parent);
    };
    // The links are filled group by group and returned by value. Closures in them hold either a
    // share of the database or the address of an object in the wiring, so they do not lean on
    // locals of this function.
    dashboard::DashboardLinks dashboardLinks;
    dashboardLinks.providers = &root.providers();
    dashboardLinks.database = database.get();
    dashboardLinks.preferences = &root.settings();
    db::LibraryHistory* history = &open.library().history();
    dashboardLinks.backfillFileDates = [history] { return history->backfillFileDates(true); };
    dashboardLinks.complianceReport = &root.complianceReport();
    dashboardLinks.appDataFolder = root.appDataFolder();
    // The steps are fetched once, when the links are made, and copied into the closure. A check
    // then runs with its own copy.
    const ComplianceCheckSteps complianceSteps = open.naming().services().complianceCheckSteps();
    dashboardLinks.runComplianceCheck = [database, complianceSteps] {
        return runComplianceCheck(*database, complianceSteps);
    };
    // The Dashboard hands paths straight to the queue's intake. It does not go through
    // sendFilesToSortbay, so the notices of that hand-over are not part of this route.
    dashboardLinks.sendToSortbay = actions.sendToSortbay.intake;
    SmartPurgeService* purge = &open.jobs().smartPurge();
    dashboardLinks.smartPurge = [purge] { return purge->smartPurge(); };
    dashboardLinks.scheduler = open.jobs().maintenance().scheduler();
    dashboardLinks.showTab = std::move(showTab);
    // This writes the tab state that the Cleanup page is built with. It works before that page
    // exists, as the state is there from the start and the page picks it up.
    dashboardLinks.setCleanupSection = [cleanupTab](int section) { cleanupTab->set(section); };
    dashboardLinks.goBack = [holder] {
        if (*holder)
            PageStack::closePageOf(*holder);
    };
    DashboardToolLinks dashboardTools;
    dashboardTools.installer = &open.subtitles().ffmpegInstall();
    dashboardTools.database = database.get();
    dashboardTools.preferences = prefs;
    dashboardTools.children = &root.childProcesses();
    dashboardTools.refreshStatsCache = [stats] { stats->refreshLater(); };
    // The tool links have to be complete before this call, because they are passed over here to
    // finish the Dashboard's links. The fields that follow are independent of it.
    linkDashboardTools(dashboardLinks, dashboardTools);
    dashboardLinks.makeFileDataPanel = makeFileDataCard;
    dashboardLinks.fileDataPending = [database]() -> QCoro::Task<qint64> {
        const FileDataCounts counts = co_await loadFileDataCounts(*database);
        co_return counts.pending;
    };
    // Follows the signal that the library folders screen emits too, so the card's pending count
    // can be renewed after work started elsewhere.
    dashboardLinks.followFileData = [enrichment](QObject* context, std::function<void()> changed) {
        QObject::connect(enrichment, &FileEnrichment::countsNeedReload, context, std::move(changed));
    };
    dashboardLinks.readMissingFileData = [enrichment] {
        // The pass runs as started work with its own error handler: a failure goes to the log
        // under the pass's name and not to the page that asked.
        startWork([enrichment] { return enrichment->run(true); },
                  [](const QString& error) {
                      logLine(QStringLiteral("FileEnrichment"), QStringLiteral("run failed — ") + error);
                  });
    };
    dashboard::IntegrityScanLinks integrityScan = open.library().integrityScanLinks();
    dashboardLinks.integrityScan = [integrityScan](std::function<void(int, int)> progress, SkippedRootsTally* tally) {
        return dashboard::runDashboardIntegrityScan(integrityScan, std::move(progress), tally);
    };
    dashboardLinks.makeLibraryExplorer = makeExplorerPage;
    db::DatabaseProviders* changesProviders = &root.providers();
    dashboardLinks.makeLibraryChanges = [changesProviders](QWidget* parent) -> QWidget* {
        // The panel reads the changes through the provider. The Maintenance page shows a
        // comparison as well, but computes it directly from the database.
        return new jobs::LibraryDiffPanel([changesProviders] { return changesProviders->libraryChanges().read(); },
                                          parent);
    };
    servers::MediaServerHealth* serverHealth = &open.servers().health();
    // Two sources lead to one callback. A change in health sends the same rows again, so that the
    // Dashboard reads serverHealth anew even though no connection was edited.
    dashboardLinks.followServers =
        [database = database.get(), serverHealth](
            QObject* context, std::function<void(const std::optional<QList<db::ServerConnectionRow>>&)> changed) {
            auto* stream = new servers::ServerConnectionsStream(*database, context);
            // The optional is passed on as it is, which lets the Dashboard tell a list that is not
            // there yet from a list without servers.
            const auto send = [stream, changed] { changed(stream->connections()); };
            QObject::connect(stream, &servers::ServerConnectionsStream::changed, context, send);
            QObject::connect(serverHealth, &servers::MediaServerHealth::stateChanged, context, send);
            stream->start();
        };
    // Builds a snapshot by value, so the view does not change under the Dashboard while it draws.
    // From a failure just the message is taken: a diagnosis stored under a server's key becomes
    // that key with its text.
    dashboardLinks.serverHealth = [serverHealth] {
        const servers::MediaServerHealthState& s = serverHealth->state();
        dashboard::ServerHealthView v;
        v.reachable = s.reachable;
        for (auto it = s.failures.cbegin(); it != s.failures.cend(); ++it)
            v.errors.insert(it.key(), it.value().message);
        v.checking = s.refreshing;
        v.lastChecked = s.checkedAt;
        return v;
    };
    dashboardLinks.checkServers = [serverHealth] { startWork([serverHealth] { return serverHealth->refresh(); }); };
    return dashboardLinks;
}

// Shrink & Convert with its analysis, queue, picture conversion, deletion
// check, track probe and audio measurements.
std::function<QWidget*(QWidget*)> shrinkConvertPageMaker(CompositionRoot& root, OpenDatabase& open,
                                                         security::PinPrompts& prompts)
{
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    PreferencesAccess* prefs = &root.settings();
    const player::PlayerEnvironment playerEnvironment = root.playerEnvironment();
    // The links are filled here once and copied into the page maker. Objects they point at belong
    // to the media wiring, to `root` or to the open database, so pages can be made repeatedly from
    // the same set.
    ShrinkConvertLinks shrink;
    shrink.analysis = &open.media().savingsAnalysis().controller();
    shrink.queue = &open.transcodeQueue();
    shrink.gpu = &root.gpuCapabilities();
    shrink.database = database.get();
    shrink.guard = &root.pathGuard();
    PhotoConvertJob* photoJob = &open.media().photoConvertJob();
    shrink.openPictureConversion = [photoJob](QWidget* context, QStringList paths,
                                              QList<ConversionNote> notes) -> QCoro::Task<bool> {
        // The conversion's notes and the dialog's notes are separate types with the same two
        // parts. They are copied across in order, and an empty list simply gives a dialog without
        // notes.
        QList<home::ConvertNote> shown;
        for (const ConversionNote& n : notes)
            shown << home::ConvertNote{n.text, n.warning};
        const bool started = co_await home::openConvertPhotosDialog(context, photoJob, std::move(paths), shown);
        co_return started;
    };
    shrink.preferences = prefs;
    shrink.hdr = &open.media().savingsAnalysis().hdr();
    shrink.previews = &open.media().savingsAnalysis().sdrPreviews();
    security::PinPrompts* deletions = &prompts;
    // Passes the question to the app's PIN prompts and answers whether the deletion may go ahead.
    // The screen thus gets a yes or no and does not handle a PIN itself.
    shrink.authorizeDeletion = [deletions](QWidget* context, QString reason, QString title,
                                           QString hint) -> QCoro::Task<bool> {
        const bool allowed =
            co_await deletions->authorizeDeletion(context, std::move(reason), std::move(title), std::move(hint));
        co_return allowed;
    };
    // The same pass as the daily backfill, run now for the Tracks tab.
    db::AppDatabase* probeDatabase = database.get();
    ChildProcesses* probeChildren = &root.childProcesses();
    // Each run builds its own quality service and backlog. Both stay alive through the await, the
    // backlog in this coroutine's frame and the service inside the backlog's options.
    shrink.probeLibraryTracks = [probeDatabase, probeChildren, prefs]() -> QCoro::Task<> {
        ProbeBacklog::Options options;
        options.database = probeDatabase;
        options.quality = std::make_shared<QualityAnalysisService>(appFfprobePath, kToolTimeLimit, probeChildren);
        options.preferences = prefs;
        const auto backlog = std::make_shared<ProbeBacklog>(std::move(options));
        co_await backlog->backfillCodecData();
    };
    TranscodeLookups* lookups = &open.media().transcodeLookups();
    shrink.hdrFormatOf = [lookups](QString path) { return lookups->hdrFormatOf(std::move(path)); };
    shrink.player = playerEnvironment;
    shrink.children = &root.childProcesses();
    // Looks up a stored report and does not measure. The answer is empty in two cases, when no
    // report exists for the path and when its text cannot be read, so the page treats both as not
    // measured.
    shrink.audioMeasurementOf = [probeDatabase](QString path) -> QCoro::Task<std::optional<AudioTuneMeasurement>> {
        AudioBalanceReportRows reports(*probeDatabase);
        const std::optional<db::AudioBalanceReport> row = co_await reports.findByPath(path);
        std::optional<AudioTuneMeasurement> measured;
        if (!row)
            co_return measured;
        if (const std::optional<AudioBalanceMeasurement> m = readAudioBalanceReport(row->reportJson)) {
            // The six figures are placed by position, so their order has to match the fields of
            // AudioTuneMeasurement. Swapping two of them would still compile, as they are plain
            // numbers.
            measured = AudioTuneMeasurement{m->integratedLufs,  m->loudnessRange,      m->truePeakDb,
                                            m->overallVolumeDb, m->speechBandVolumeDb, m->sampleOffsetSeconds};
        }
        co_return measured;
    };
    CoachTipStateHolder* tips = &open.naming().services().settings().coachTips();
    return [shrink, tips](QWidget* parent) -> QWidget* {
        auto* screen = new ShrinkConvertScreen(shrink, parent);
        // The tips are offered after the first frame, when the controls they point at have been
        // laid out. This happens for each page the maker builds.
        offerCoachTipsAfterFirstFrame(screen, tips, CoachTipTrigger::transcodeOpened);
        return screen;
    };
}

// Opens Fix match on the episode or film a page names; its outcome is told
// over that page by the notice the library tabs use.
MatchCheckerFixMatch fixMatchOpener(const LibraryActionServices& actions)
{
    // Links and notices are copied, because the returned closure is kept by other pages long after
    // the caller's `actions` has ended.
    const views::FixMatchDialogLinks fixLinks = actions.fixMatch;
    const views::FixMatchNoticeLinks notices = fixMatchNotices(actions);
    return [fixLinks, notices](QWidget* page, std::optional<db::LibraryEpisode> episode,
                               std::optional<db::LibraryMovie> film) -> QCoro::Task<> {
        views::FixMatchSubject subject;
        // The episode decides the kind: if one is given the subject is an episode, otherwise it is
        // a film. Callers are expected to fill one of the two.
        subject.kind = episode ? FixMatchKind::episode : FixMatchKind::movie;
        subject.episode = std::move(episode);
        subject.film = std::move(film);
        co_await views::openFixMatchWithNotice(fixLinks, notices, page, subject);
    };
}

// The playlists tab; files in a playlist organise through the library's flow.
std::function<QWidget*(QWidget*)> playlistsPageMaker(OpenDatabase& open, const LibraryActionServices& actions)
{
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    servers::PlaylistsTabLinks playlistLinks;
    playlistLinks.database = database.get();
    playlistLinks.servers = &open.servers().connections();
    playlistLinks.onlineMode = actions.fixMatch.onlineMode;
    // The organise link is set just when the organise services have a database to work on.
    // Otherwise it stays empty, which the playlists tab can test.
    if (actions.organise.run.database) {
        const OrganiseFlowServices organise = actions.organise;
        playlistLinks.organise = [organise](QWidget* page, QList<OrganiseCandidate> files) {
            // The flow is started with the page as context, so its continuation is dropped if the
            // page closes first.
            QCoro::connect(runOrganise(page, organise, std::move(files)), page, [] {});
        };
    }
    return [playlistLinks](QWidget* parent) -> QWidget* { return new servers::PlaylistsTab(playlistLinks, parent); };
}

}  // namespace

// Builds the storage screen in a fixed order: the shared actions, then the links with their page
// makers, then the screen, and last what needs the finished screen. Makers that must reach the
// screen get a shared holder, which is empty during the build and filled right after construction.
QWidget* makeVestibraStorageScreen(CompositionRoot& root, OpenDatabase& open, security::PinPrompts& prompts,
                                   CleanupNoticeShow cleanupNotice, std::function<QWidget*()> sortbay)
{
    // Made first because most of what follows copies from it: row slots, home media, review,
    // organisation, Dashboard and playlists use the same services.
    const LibraryActionServices actions = libraryActionServices(root, open, prompts, sortbay);
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    const LibraryRowLinks rowLinks{*database, open.subtitles().queue(), actions.sendToSortbay.intake};
    const LibraryRowFileHandlers files = libraryRowFileHandlers(root, open);
    // The slots go in through the constructor, and addRowActions and the duplicates link complete
    // them further down. Those additions have to happen before `l` is handed to the screen.
    VestibraStorageLinks l(filmActionSlots(actions, rowLinks, files.playFilm, files.shrinkFilm),
                           showActionSlots(actions, rowLinks, files.playEpisode, files.shrinkEpisode));
    l.controller = &open.library().vestibra();
    PreferencesAccess* prefs = &root.settings();
    // The stored value is wrapped in an optional because the link's type allows for an answer that
    // is not known yet. Here it is read directly, so there is one at each call.
    l.onboardingCompleted = [prefs] { return std::optional<bool>(SetupSettings::onboardingCompleted.read(*prefs)); };
    l.seasonsStartCollapsed = [prefs] { return LibraryViewSettings::tvSeasonsStartCollapsed.read(*prefs); };
    const std::shared_ptr<views::LibraryFileFacts> facts = followedLibraryFacts(root, open);
    l.libraryFacts = facts;
    LibraryWiring* episodesWiring = &open.library();
    BackgroundJobGate* jobGate = &root.jobGate();
    l.makeMissingEpisodesPage = [episodesWiring, jobGate](QWidget* parent) -> QWidget* {
        return new MissingEpisodesPage(
            missingEpisodesPageServices(episodesWiring->missingEpisodes(), &episodesWiring->missingEpisodesSeries(),
                                        *jobGate, &episodesWiring->posterArt()),
            parent);
    };
    dup::DuplicatesController* duplicates = &open.jobs().duplicates();
    // Shared between the page maker, which stores the page, and "Show in Duplicates", which uses
    // it. Neither of them needs to know when the other runs.
    auto duplicatesShown = std::make_shared<QPointer<dup::DuplicatesPage>>();
    l.makeDuplicatesPage = duplicatesPageMaker(root, open, prompts, duplicatesShown);
    const SmartPurgeFlowLinks smartPurge = smartPurgeFlowLinks(root, open);
    // One chosen tab for the screen's run, so the dashboard can open Cleanup on a section.
    const auto cleanupTab = std::make_shared<CleanupTabState>();
    l.makeCleanupPage = cleanupPageMaker(root, open, prompts, smartPurge, cleanupTab);
    // A holder of its own for the home media page, needed before the screen exists. It is given
    // the same screen as `holder` at the end.
    auto homeHolder = std::make_shared<QPointer<VestibraStorageScreen>>();
    l.makeHomeMediaPage = homeMediaPageMaker(root, open, prompts, actions, cleanupNotice, homeHolder);
    addRowActions(l, root, open, smartPurge);
    views::ReviewQueueWatch* reviewQueue = addNeedsReview(l, open, actions);
    // The Organization page switches pages through the screen that holds it.
    auto holder = std::make_shared<QPointer<VestibraStorageScreen>>();
    // Opening settings needs a screen to open from, so a click while the holder is empty does
    // nothing.
    l.openSettings = [holder] {
        if (*holder)
            openSettingsScreen(*holder);
    };
    const OrganizationSources organization = organizationSources(root, open, actions, holder);
    // The Dashboard takes showPage from the organisation links, so those have to be built first.
    // It shares `cleanupTab` with the Cleanup maker above.
    const dashboard::DashboardLinks dashboardLinks =
        dashboardLinksFor(root, open, actions, organization.showPage, cleanupTab, holder);
    l.makeDashboardPage = [dashboardLinks](QWidget* parent) -> QWidget* {
        return new dashboard::StatsDashboardView(dashboardLinks, parent);
    };
    l.makeOrganizationPage = [organization](QWidget* parent) -> QWidget* {
        return makeOrganizationPage(organization, parent);
    };
    l.makeShrinkConvertPage = shrinkConvertPageMaker(root, open, prompts);
    CompositionRoot* checkerRoot = &root;
    OpenDatabase* opened = &open;
    // One opener is made for the match checker and a second, equal one for the server page below.
    // Both copy from `actions`, so they behave the same.
    const MatchCheckerFixMatch identify = fixMatchOpener(actions);
    l.makeMatchCheckerPage = [checkerRoot, opened, identify](QWidget* parent) {
        return makeMatchCheckerScreen(*checkerRoot, *opened, parent, identify);
    };
    db::DatabaseProviders* statsProviders = &root.providers();
    l.followIntegrityProblems = [statsProviders](QObject* context, std::function<void(int)> onCount) {
        followIntegrityProblemCount(*statsProviders, context, std::move(onCount));
    };
    db::AppDatabase* issues = database.get();
    l.followMatchIssueCount = [issues](QObject* context, std::function<void(int)> onCount) {
        matchcheck::followOpenIssueCount(*issues, context, std::move(onCount));
    };
    servers::ServerSyncLinks sync;
    sync.servers = &open.servers().connections();
    sync.appDataFolder = root.appDataFolder();
    sync.openFixMatch = fixMatchOpener(actions);
    l.makeServersPage = [sync](QWidget* parent) -> QWidget* { return new servers::ServerSyncPage(sync, parent); };
    l.makePlaylistsPage = playlistsPageMaker(open, actions);
    security::PinPrompts* deletions = &prompts;
    l.makeSubtitleManagerPage = [checkerRoot, opened, deletions](QWidget* parent) {
        return makeSubtitleManagerScreen(*checkerRoot, *opened, *deletions, parent);
    };
    l.makeAudioQualityPage = [checkerRoot, opened](QWidget* parent) {
        return makeAudioBalanceReviewPage(*checkerRoot, *opened, parent);
    };
    l.followAudioFlaggedCount = [opened](QObject* context, std::function<void(int)> onCount) {
        followAudioFlaggedCount(*opened, context, std::move(onCount));
    };
    jobs::BackgroundMaintenanceScheduler* scheduler = open.jobs().maintenance().scheduler();
    std::shared_ptr<db::AppDatabase> diffDatabase = open.sharedDatabase();
    // The comparison is given as a function, so it is computed when the page asks. The closure's
    // share of the database keeps it available until then.
    l.makeMaintenancePage = [scheduler, diffDatabase](QWidget* parent) {
        return jobs::makeMaintenancePage(
            scheduler, [diffDatabase] { return db::computeLibraryDiff(*diffDatabase); }, parent);
    };
    l.followFailedJobs = [scheduler](QObject* context, std::function<void(int)> onCount) {
        jobs::followFailedJobCount(scheduler, context, std::move(onCount));
    };
    // Capturing the reference parameter by reference refers to the object behind it and not to the
    // parameter, so the closure stays valid after this function returns, for as long as `root`
    // exists.
    l.makeWorkStatusIndicator = [&root](QWidget* parent) { return makeWorkStatusIndicator(root, parent); };
    // "Show in Duplicates": the page is made on the way there, then narrowed.
    const views::ShowInDuplicates showInDuplicates = [holder, duplicatesShown](QWidget*, QString title,
                                                                               QStringList paths) {
        // The holder is tested when the action runs, since the screen may be gone by then. The
        // first parameter is left unnamed because the page is reached through the holder and not
        // through the tab.
        if (!*holder)
            return;
        (*holder)->showPage(QStringLiteral("Duplicates"));
        // The holder stays empty if no Duplicates page was made, and then just the page switch
        // takes place. Turning the paths into a set drops repeated ones.
        if (*duplicatesShown)
            (*duplicatesShown)->setFocusPaths(std::move(title), QSet<QString>(paths.cbegin(), paths.cend()));
    };
    l.filmActions.showInDuplicates = showInDuplicates;
    l.showActions.showInDuplicates = showInDuplicates;
    l.makeBanners = [&root, &open](QWidget* parent) { return makeStorageBanners(root, open, parent); };
    // The screen copies or takes over `l` here, so links set after this line would not reach it.
    // The second argument lets the screen build the setup page when it wants one, without knowing
    // `root` or `open`.
    auto* screen = new VestibraStorageScreen(l, [setupRoot = &root, setupOpen = &open](QWidget* parent) -> QWidget* {
        return makeLibrarySetupScreen(*setupRoot, *setupOpen, parent);
    });
    // From here on the watch is destroyed with the screen. It is started after the screen has its
    // links, so a listener connected during construction hears its first change.
    reviewQueue->setParent(screen);
    reviewQueue->start();
    *holder = screen;
    *homeHolder = screen;
    // The tabs mark each file that a duplicate group holds with its group's size.
    views::DuplicateCopiesFeed::of(*duplicates).feed(*facts);
    // The two callbacks below share this guarded pointer. They are stored inside the screen
    // itself, so a strong hold would be wrong, and the pointer is tested where it is used.
    QPointer<VestibraStorageScreen> self(screen);
    screen->setOnBack([self] { PageStack::closePageOf(self); });
    CompositionRoot* program = &root;
    OpenDatabase* library = &open;
    security::PinPrompts* lock = &prompts;
    // The folders screen is built anew at each request. The notice callback is copied into it and
    // not moved, because the closure can run more than once.
    screen->setOpenLibraryRoots([self, program, library, lock, cleanupNotice] {
        if (self)
            PageStack::pushFrom(self, makeLibraryRootsScreen(*program, *library, *lock, cleanupNotice));
    });
    return screen;
}

}  // namespace pel::app
