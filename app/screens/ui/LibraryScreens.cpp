// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/ui/LibraryScreens.h"
#include "servers/discovery/ServerDiscoveryService.h"
#include "servers/health/ServerConnectionsStream.h"
#include "views/setup/ui/VestibraSetupScreen.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/JobsWiring.h"
#include "app/composition/MediaWiring.h"
#include "app/composition/OpenDatabase.h"
#include "app/composition/SubtitlesWiring.h"
#include "app/screens/ui/LibraryActionSlots.h"
#include "app/screens/ui/SubtitleScreens.h"
#include "app/shell/StartedWork.h"
#include "core/ui/PageStack.h"
#include "database/access/DatabaseKey.h"
#include "jobs/ui/RestoreFlow.h"
#include "jobs/upkeep/MaintenanceServices.h"
#include "security/audit/AuditLog.h"
#include "subtitles/engine/SpeechLibrary.h"
#include "subtitles/models/CuratedModels.h"
#include "subtitles/models/InstalledModels.h"
#include "app/screens/ui/TmdbMappingTab.h"
#include "naming/compliance/ui/FolderNamesPage.h"
#include "jobs/cleanup/AutoCleanupRun.h"
#include "jobs/cleanup/ui/MissingEntriesPage.h"
#include "jobs/cleanup/ui/TrashPage.h"
#include "jobs/duplicates/ui/DuplicatesPage.h"
#include "media/player/ui/CompareFilesDialog.h"
#include "core/ui/AwaitedDialog.h"
#include <QCoro/QCoroSignal>
#include "views/browser/ui/CleanupPage.h"
#include "library/ui/FileDataCard.h"
#include "app/screens/ui/ProgramShell.h"
#include "media/transcode/ui/LibraryRowTranscode.h"
#include "media/transcode/ui/ShrinkConvertScreen.h"
#include "library/ui/ManageWatchfoldersDialog.h"
#include "library/metadata/MissingEpisodes.h"
#include "library/probe/QualityAnalysis.h"
#include "library/scan/FileEnrichment.h"
#include "views/dashboard/ui/StatsDashboardView.h"
#include "views/explorer/ui/LibraryExplorerPanel.h"
#include "naming/organise/ui/OrganizationPage.h"
#include "naming/sortbay/SortbayQueue.h"
#include "naming/organise/ui/OrganizationTabs.h"
#include "security/lock/ui/PinPrompts.h"
#include "core/ui/RevealInFileManager.h"
#include "views/library/LibraryFileFacts.h"
#include "views/review/ReviewQueueWatch.h"
#include "views/review/ui/NeedsReviewTab.h"
#include "views/home/HomeMediaViewSettings.h"
#include "views/home/ui/HomeMediaPage.h"
#include "views/vestibra/ui/HomeMediaActions.h"
#include "views/vestibra/ui/VestibraScreen.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/playlists/ui/PlaylistsTab.h"
#include "servers/reconcile/ui/ServerSyncPage.h"
#include "media/player/ui/PreviewPlayerDialog.h"
#include "views/vestibra/ui/VestibraStorageScreen.h"
#include "jobs/ui/MaintenancePage.h"
#include "jobs/ui/WorkStatusIndicator.h"

#include <QPointer>

namespace pel::app {

// Wires the library screens to the running program: each function gathers pointers, callbacks and
// page factories from the root and the open database into a links struct and hands that to a
// widget. The storage screen is the hub, since its links lead on to the setup screen, the
// watchfolders dialog and the library roots screen, which in turn gets the restore starter. Most
// links are raw pointers, so the root, the open database and the PIN prompts must outlive the
// screens built here. Links are copied by value into lambdas and slots, so a field has to be set
// before the struct that holds it is captured.
QDialog* makeWatchfoldersDialog(WatchfolderService& watchfolders, db::AppDatabase& database, QWidget* parent)
{
    WatchfolderService* service = &watchfolders;
    WatchfolderPanelActions actions;
    // The row arrives by reference and is only good for the call, so its id is copied into the
    // work, which may still be running after the callback has returned. The same holds for remove
    // below.
    actions.setEnabled = [service](const db::WatchfolderConfig& row, bool on) {
        startWork([service, id = row.id, on] { return service->setEnabled(id, on); });
    };
    // Only the pipeline switch is taken from the database's own set of actions; enabling, adding
    // and removing go through the watchfolder service instead.
    actions.setPipeline = databaseWatchfolderActions(database).setPipeline;
    actions.remove = [service](const db::WatchfolderConfig& row) {
        startWork([service, id = row.id] { return service->removeWatchfolder(id); });
    };
    // Unlike enabling and removing, which are started and left to run, adding is a task the dialog
    // can await, so it learns when the service has finished or failed.
    actions.add = [service](WatchfolderAddRequest request) -> QCoro::Task<> {
        co_await service->addWatchfolder(request);
    };
    return new ManageWatchfoldersDialog(actions, &database, parent);
}

// Fills the restore links once and returns a callback that holds them by value, so each press
// starts a restore with the same links. Nothing is restored here; the work begins only when the
// callback is given a screen.
std::function<void(QWidget*)> restoreStarter(CompositionRoot& root, OpenDatabase& open)
{
    backup::RestoreFlowLinks restore;
    restore.job.database = &open.database();
    restore.job.backups = &open.jobs().libraryBackups();
    restore.job.preferences = &root.settings();
    restore.job.appDataFolder = root.appDataFolder();
    restore.job.guard = &root.pathGuard();
    FileEnrichment* counts = &open.library().fileEnrichment();
    // A restore changes rows behind the views' backs, so the enrichment's reload signal is raised
    // afterwards. The library roots screen raises the same signal for its own refresh.
    restore.job.afterRestore = [counts] { emit counts->countsNeedReload(); };
    restore.journal = &root.errorJournal();
    restore.gate = &backup::programBackupGate();
    SecureStore* secure = &root.secureStore();
    // The key is read only when the restore asks for it, not while the links are built. The key
    // service is a local of the coroutine and so lives across the await; an absent key is passed
    // on as an empty optional.
    restore.computerKey = [secure]() -> QCoro::Task<std::optional<QString>> {
        db::DatabaseKeyService keys(*secure);
        const std::optional<QString> text = co_await keys.databaseKeyBase64();
        co_return text;
    };
    return [restore](QWidget* screen) {
        startWork([restore, screen] { return backup::restoreFromBackup(screen, restore); });
    };
}

namespace {

QWidget* makeLibraryRootsScreen(CompositionRoot& root, OpenDatabase& open, security::PinPrompts& prompts,
                                CleanupNoticeShow cleanupNotice)
{
    VestibraScreenLinks pl;
    pl.controller = &open.library().vestibra();
    pl.preferences = &root.settings();
    pl.appDataFolder = root.appDataFolder();
    pl.servers = &open.servers().connections();
    security::PinPrompts* lock = &prompts;
    pl.requirePinFor = [lock](QWidget* context, QString action, QString refusal, bool isDelete) {
        return lock->requirePinFor(context, std::move(action), std::move(refusal), isDelete);
    };
    FileEnrichment* counts = &open.library().fileEnrichment();
    pl.refreshLibraryViews = [counts] { emit counts->countsNeedReload(); };
    // The open passes must be fetched before the cleanup steps are set, because the next statement
    // writes through what this one stored; fetching them afterwards would replace the steps.
    pl.openPasses = open.library().browserOpenServices();
    pl.openPasses->cleanup =
        automaticCleanupSteps(open.sharedDatabase(), &root.settings(), &open.jobs().preservedOriginals());
    pl.cleanupNotice = std::move(cleanupNotice);
    pl.backups = &open.jobs().libraryBackups();
    // The program's one gate, so no two backups, exports or restores overlap.
    std::shared_ptr<backup::BackupOperationGate> gate(std::shared_ptr<void>(), &backup::programBackupGate());
    pl.backupGuard = gate;
    pl.restoreFromBackup = restoreStarter(root, open);
    backup::LibraryBackupWriter* writer = &open.jobs().libraryBackups();
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    // The audit entry is written after the export has been awaited, so an export that throws
    // leaves no entry claiming it took place. The entry names the target path and marks the export
    // as unencrypted.
    pl.exportLibrary = [writer, database](QString path) -> QCoro::Task<> {
        co_await writer->exportLibraryTo(path);
        Json details = Json::object();
        details["encrypted"] = false;
        co_await security::recordAuditGuarded(database, QStringLiteral("backup_export"), path, details);
    };
    auto* page = new VestibraScreen(pl);
    // The back callback is stored in the page it closes, so it holds a guarded pointer, which
    // turns null once the page is destroyed instead of dangling.
    QPointer<VestibraScreen> held(page);
    page->setOnBack([held] { PageStack::closePageOf(held); });
    return page;
}

}  // namespace

QWidget* makeLibrarySetupScreen(CompositionRoot& root, OpenDatabase& open, QWidget* parent)
{
    VestibraSetupLinks links;
    links.controller = &open.library().vestibra();
    PreferencesAccess* prefs = &root.settings();
    links.preferences = prefs;
    links.appDataFolder = root.appDataFolder();
    servers::ServerConnectionService* connections = &open.servers().connections();
    links.addServer = [connections](servers::ServerConnectionForm form) -> QCoro::Task<> {
        co_await connections->addServerIntegration(form);
    };
    db::AppDatabase* database = &open.database();
    // Reports the saved servers as whole lists, not as changes: each signal rebuilds all lines,
    // and a stream without rows yet gives an empty list. A row of type "nas" named "Attic" becomes
    // "NAS — Attic". The stream is a child of the context, so it ends with the widget that follows
    // it.
    links.followSavedServers = [database](QObject* context, std::function<void(QStringList)> onLines) {
        auto* stream = new servers::ServerConnectionsStream(*database, context);
        QObject::connect(stream, &servers::ServerConnectionsStream::changed, context, [stream, onLines] {
            QStringList lines;
            for (const db::ServerConnectionRow& row : stream->connections().value_or(QList<db::ServerConnectionRow>()))
                lines.append(row.serverType.toUpper() + QStringLiteral(" — ") + row.name);
            onLines(lines);
        });
        // Started only after the signal is connected, so the first result can't arrive before
        // anyone listens.
        stream->start();
    };
    // The discovery object lives in the coroutine's frame, so it stays valid until the search has
    // been awaited; a fresh one is made for each search.
    links.discover = [prefs](std::function<void(QString)> status) -> QCoro::Task<servers::SetupDiscovery> {
        servers::ServerDiscoveryService::Setup setup;
        setup.preferences = prefs;
        servers::ServerDiscoveryService discovery(setup);
        const servers::SetupDiscovery found = co_await servers::discoverServersForSetup(discovery, status);
        co_return found;
    };
    return new VestibraSetupScreen(std::move(links), parent);
}

// Collects where the work panel reads its state: tasks, gate and lanes. All three are borrowed
// from the root, so a panel made from them must not outlive it.
ProcessingPanelModel::Sources workPanelSources(CompositionRoot& root)
{
    ProcessingPanelModel::Sources sources;
    sources.tasks = &root.processingTasks();
    sources.gate = &root.jobGate();
    sources.lanes = &root.pipelineLanes();
    return sources;
}

QWidget* makeWorkStatusIndicator(CompositionRoot& root, QWidget* parent)
{
    return new WorkStatusIndicator(workPanelSources(root), parent);
}

// Builds the storage screen in two stages. First the links are filled, with each page given as a
// factory that makes its widget on request; then the screen is constructed and the parts that need
// it are attached: the review queue's parent, the two holders, the duplicate marks and the
// navigation callbacks.
QWidget* makeVestibraStorageScreen(CompositionRoot& root, OpenDatabase& open, security::PinPrompts& prompts,
                                   CleanupNoticeShow cleanupNotice)
{
    VestibraStorageLinks l;
    l.controller = &open.library().vestibra();
    PreferencesAccess* prefs = &root.settings();
    // A preference that was never stored reads as false, so a new installation counts as not yet
    // set up; the optional returned here always holds a value.
    l.onboardingCompleted = [prefs] {
        return std::optional<bool>(prefs->getBool(QStringLiteral("onboarding_completed")).value_or(false));
    };
    l.makeSetupPage = [setupRoot = &root, setupOpen = &open](QWidget* parent) -> QWidget* {
        return makeLibrarySetupScreen(*setupRoot, *setupOpen, parent);
    };
    l.seasonsStartCollapsed = [prefs] {
        return prefs->getBool(QStringLiteral("tv_seasons_start_collapsed")).value_or(true);
    };
    FileEnrichment* enrichment = &open.library().fileEnrichment();
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    // The card takes a plain reference to the database, and the captured shared pointer keeps that
    // database alive for as long as this factory exists. Several factories below hold it for the
    // same reason.
    l.makeFileDataCard = [enrichment, database](QWidget* parent) -> QWidget* {
        return new FileDataCard(enrichment, *database, parent);
    };
    WatchfolderService* watchfolders = &open.library().watchfolders();
    l.makeWatchfoldersDialog = [watchfolders, database](QWidget* parent) -> QDialog* {
        return makeWatchfoldersDialog(*watchfolders, *database, parent);
    };
    // The tabs share the chosen names of the naming services, the series
    // names, and the flagged and shrinkable paths of the providers.
    auto facts = std::make_shared<views::LibraryFileFacts>();
    VtbController* vestibra = l.controller;
    // The predicate answers at the moment it is called, and counts the library as busy both during
    // a scan and while background work is left over from one. The review queue below is given the
    // same test.
    facts->followChosenNames(open.database(), &open.naming().services().chosenNames().cache(),
                             [vestibra] { return vestibra->scans().busy() || vestibra->scans().hasBackgroundWork(); });
    facts->followSeriesNames(open.database());
    facts->followProviders(root.providers());
    facts->setPosterArt(&open.library().posterArt());
    facts->setMissingEpisodeScan(&open.library().missingEpisodes().last());
    l.libraryFacts = facts;
    dup::DuplicatesController* duplicates = &open.jobs().duplicates();
    security::PinPrompts* pins = &prompts;
    // The check is set on the controller of the open database's jobs, not on a page, so it is in
    // place before the first duplicates page is made.
    duplicates->setPinCheck([pins](QString entered) { return pins->checkPromptedPin(entered); });
    JobsWiring* queueHolder = &open.jobs();
    const player::PlayerEnvironment playerEnvironment = root.playerEnvironment();
    ChildProcesses* children = &root.childProcesses();
    l.makeDuplicatesPage = [duplicates, pins, queueHolder, playerEnvironment, children](QWidget* parent) -> QWidget* {
        dup::DuplicatesPageLinks links;
        links.compareSideBySide = [playerEnvironment, children](QWidget* context, dup::DuplicateCompareSide left,
                                                                dup::DuplicateCompareSide right) -> QCoro::Task<> {
            // Without a context there is no window to put the dialog on, so the comparison ends
            // quietly here.
            if (!context)
                co_return;
            player::CompareDialogOptions options;
            options.a = player::PlayableFile::fromPath(left.path, left.displayName);
            options.b = player::PlayableFile::fromPath(right.path, right.displayName);
            options.children = children;
            // The dialog is a child of the window and can be destroyed with it while this
            // coroutine waits, hence the guarded pointer and the check before deleteLater.
            QPointer<player::CompareFilesDialog> dialog(
                new player::CompareFilesDialog(playerEnvironment, std::move(options), context->window()));
            // The watch is set up before the dialog opens, so an end that comes quickly is still
            // seen. Opening doesn't block; the await below is what holds the coroutine until the
            // dialog is done.
            DialogEndWatch watch(dialog.data());
            dialog->setModal(true);
            dialog->open();
            co_await qCoro(&watch, &DialogEndWatch::ended);
            if (dialog)
                dialog->deleteLater();
        };
        links.controller = duplicates;
        links.promptPinIfLocked = [pins](QWidget* context, QString message) {
            return pins->promptPinIfLocked(context, message);
        };
        // The queue is looked up through the jobs wiring at each send, not while the screen is
        // built, so making the screen doesn't yet ask for the startup parts. The library actions
        // below do the same.
        links.sendToSortbay = [queueHolder](QStringList paths) {
            return queueHolder->startupParts().sortbayQueue().processPaths(std::move(paths));
        };
        return new dup::DuplicatesPage(links, parent);
    };
    // Built with an empty owner, this shared pointer only borrows the root's settings: it
    // satisfies the trash page's link but never deletes them, nor keeps them alive.
    std::shared_ptr<PreferencesAccess> settings(std::shared_ptr<void>(), prefs);
    FolderSuggestionsController* folders = &open.naming().services().folderSuggestions();
    FolderRenameService* folderRenames = &open.naming().folderRenames();
    StorageHealth* health = &root.storageHealth();
    StorageHealthSources* storageSources = &open.library().scans().storageSources();
    l.makeCleanupPage = [database, settings, pins, folders, folderRenames, health,
                         storageSources](QWidget* parent) -> QWidget* {
        // The tab state has to exist before the page that takes it, so it starts without a parent
        // and is handed to the page further down, which then deletes it. It starts on the Trash
        // tab.
        auto* tabs = new CleanupTabState;
        tabs->set(CleanupTabState::Trash);
        CleanupPageFactories factories;
        factories.insert(CleanupTabState::FolderNames, [folders, folderRenames]() -> QWidget* {
            FolderNamesPageLinks links;
            links.controller = folders;
            links.renames = folderRenames;
            return new FolderNamesPage(links);
        });
        factories.insert(CleanupTabState::TmdbMapping, tmdbMappingTabFactory(database));
        factories.insert(CleanupTabState::MissingFiles, [database, health, storageSources]() -> QWidget* {
            MissingEntriesLinks links;
            links.database = database;
            links.health = health;
            links.sources = storageSources;
            return new MissingEntriesPage(links);
        });
        factories.insert(CleanupTabState::Trash, [database, settings, pins]() -> QWidget* {
            TrashPageLinks links;
            links.database = database;
            links.preferences = settings;
            links.confirmWithPin = [pins](QWidget* context, QString action) {
                return pins->confirmWithPin(context, action);
            };
            return new TrashPage(links);
        });
        auto* page = new CleanupPage(tabs, factories, parent);
        tabs->setParent(page);
        return page;
    };
    const QString appData = root.appDataFolder();
    l.makeExplorerPage = [database, appData](QWidget* parent) -> QWidget* {
        views::LibraryExplorerLinks links;
        links.database = database.get();
        links.appDataDirectory = appData;
        return new views::LibraryExplorerPanel(links, parent);
    };
    db::DatabaseProviders* providers = &root.providers();
    PreferencesAccess* dashboardPrefs = &root.settings();
    db::LibraryHistory* history = &open.library().history();
    l.makeDashboardPage = [providers, database, dashboardPrefs, history](QWidget* parent) -> QWidget* {
        dashboard::DashboardLinks links;
        links.providers = providers;
        links.database = database.get();
        links.preferences = dashboardPrefs;
        links.backfillFileDates = [history] { return history->backfillFileDates(true); };
        return new dashboard::StatsDashboardView(links, parent);
    };
    LibraryActionServices actions;
    actions.removal.database = database.get();
    actions.removal.preferences = prefs;
    actions.removal.promptPinIfLocked = [pins](QWidget* context, QString message) {
        return pins->promptPinIfLocked(context, message);
    };
    actions.removal.checkPromptedPin = [pins](QString entry) { return pins->checkPromptedPin(entry); };
    db::LibraryStats* stats = &open.library().stats();
    actions.removal.refreshStatsCache = [stats] { return stats->refreshStatsCache(); };
    // One audit callback serves several actions: it is copied into the merge, name, deletion, move
    // and match services below, so it has to be set before those lines. Holding the shared pointer
    // keeps the database open for a late entry.
    actions.removal.audit = [database](QString operation, QString target, Json details) {
        return security::recordAuditGuarded(database, operation, target, details);
    };
    TrackRecord* record = &open.naming().trackRecord();
    actions.notice.undo = [record](QSet<qint64> ids) { return record->undo(std::move(ids)); };
    JobsWiring* jobs = &open.jobs();
    actions.sendToSortbay = [jobs](QStringList paths) {
        return jobs->startupParts().sortbayQueue().processPaths(std::move(paths));
    };
    actions.merge.database = database.get();
    actions.merge.audit = actions.removal.audit;
    actions.names.database = database.get();
    actions.names.audit = actions.removal.audit;
    actions.relabelQueue = [jobs] { jobs->startupParts().sortbayQueue().applyChosenNamesToQueue(); };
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
    // A separate callback is needed here because reclassifying passes an optional target, which
    // the shared audit callback with its plain string can't take.
    actions.reclassify.audit = [database](QString operation, std::optional<QString> target, Json details) {
        return security::recordAuditGuarded(database, operation, target, details);
    };
    actions.fixMatch.services.database = database.get();
    actions.fixMatch.services.audit = actions.removal.audit;
    LibraryWiring* libraryWiring = &open.library();
    actions.fixMatch.search = [libraryWiring](QString query, QString kind, std::optional<int> year) {
        return libraryWiring->manualSearch().searchMetadataManually(std::move(query), std::move(kind), year);
    };
    actions.fixMatch.searchMessage = &libraryWiring->manualSearchMessage();
    // An unset preference counts as online. It is read at each call, so a change in the settings
    // takes effect without rebuilding the screen.
    actions.fixMatch.onlineMode = [prefs] { return prefs->getBool(QStringLiteral("use_online_mode")).value_or(true); };
    // Starts the pass and returns at once. The empty continuation means nobody waits for the
    // result, and tying it to the pass itself means it is dropped if the pass is destroyed first.
    actions.reidentifyLibrary = [libraryWiring] {
        LibraryIdentify* pass = &libraryWiring->identify();
        QCoro::connect(pass->run(), pass, [] {});
    };
    actions.revealFolder = [](QString folder) { return revealInFileManager(std::move(folder)); };
    actions.libraryRoots = [database] { return database->allLibraryRoots(); };
    actions.scanRoot = [vestibra](db::LibraryRoot root, LibraryScanController::ProgressCallback progress) {
        return vestibra->scanLibraryRoot(std::move(root), false, std::move(progress));
    };
    NamingWiring* naming = &open.naming();
    actions.organise.run.database = database.get();
    actions.organise.run.locks = &root.pathLocks();
    actions.organise.run.journal = &open.moveJournal();
    actions.organise.run.audit = &naming->renameAudit();
    actions.organise.run.processing = &root.processing();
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
    // Readiness is worked out anew at each call from the installed models and the preferences, so
    // a model installed while the screen is open is taken into account.
    actions.subtitles.readiness = [subtitles, prefs] {
        return generationReadiness(&subtitles->installedModels(), prefs);
    };
    actions.subtitles.engineLibrariesPresent = [] { return speechEngineLibraryAvailable(); };
    // The Home media page, with the program's one set of its view choices.
    auto homeSettings = std::make_shared<home::HomeMediaViewSettings>(prefs);
    home::HomeMediaLinks homeLinks;
    homeLinks.database = database.get();
    homeLinks.settings = homeSettings.get();
    homeLinks.thumbs = {&open.media().pictureThumbnails(), &open.media().pictureRenders(),
                        &open.media().videoThumbnails()};
    homeLinks.renders = &open.media().pictureRenders();
    homeLinks.photoConvert = &open.media().photoConvertJob();
    // Taken as a value from the actions, so the removal and notice services must be complete by
    // now; later changes to them wouldn't reach the Home media page.
    const RemoveOrDeleteServices homeRemoval = removalWithNotice(actions);
    // Bare ids don't say which table they belong to, so each is tagged as a home entry before the
    // shared removal flow gets it: ids 7 and 9 become the items 7/home and 9/home, in the same
    // order.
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
    // The dialog opens without blocking and deletes itself on closing, so nothing here keeps it.
    // The page must not be null, as its window becomes the dialog's parent.
    homeLinks.preview = [playerEnvironment, database](QWidget* page, QString path, QString title) {
        auto* dialog = new player::PreviewPlayerDialog(playerEnvironment, path, title, database.get(), page->window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    };
    // A shared box for a screen that doesn't exist yet: the callbacks below capture the box, and
    // it is filled once the screen has been constructed. Its guarded pointer is null before that
    // and again after the screen is gone.
    auto homeHolder = std::make_shared<QPointer<VestibraStorageScreen>>();
    // Sent from the screen that holds the page, so the notices of the hand-over show there.
    homeLinks.sendToSortbay = [send = actions.sendToSortbay, homeHolder](QStringList paths) {
        return sendFilesToSortbay(send, homeHolder->data(), std::move(paths));
    };
    CompositionRoot* homeProgram = &root;
    OpenDatabase* homeLibrary = &open;
    security::PinPrompts* homeLock = &prompts;
    homeLinks.openLibrarySettings = [homeHolder, homeProgram, homeLibrary, homeLock, cleanupNotice] {
        if (*homeHolder)
            PageStack::pushFrom(homeHolder->data(),
                                makeLibraryRootsScreen(*homeProgram, *homeLibrary, *homeLock, cleanupNotice));
    };
    // The settings capture looks unused but must stay: the links hold only a raw pointer to these
    // settings, and this shared pointer is what keeps them alive after the function returns.
    l.makeHomeMediaPage = [homeLinks, homeSettings](QWidget* parent) -> QWidget* {
        return new home::HomeMediaPage(homeLinks, parent);
    };
    // Both slot sets receive their own copy of the actions, so every service has to be filled in
    // above these two lines.
    l.filmActions = filmActionSlots(actions);
    l.showActions = showActionSlots(actions);
    LibraryRowTranscodeLinks rowTranscode;
    rowTranscode.queue = &open.transcodeQueue();
    rowTranscode.gpu = &root.gpuCapabilities();
    rowTranscode.database = database.get();
    TranscodeLookups* rowLookups = &open.media().transcodeLookups();
    rowTranscode.hdrFormatOf = [rowLookups](QString path) { return rowLookups->hdrFormatOf(std::move(path)); };
    // Set after the slots were assigned, because the assignment above replaces the whole struct
    // and would wipe out an earlier entry.
    l.filmActions.shrinkConvert = [rowTranscode](QWidget* tab, db::LibraryMovie film) {
        transcodeLibraryRowFile(rowTranscode, tab, film.filePath);
    };
    l.showActions.shrinkConvert = [rowTranscode](QWidget* tab, db::LibraryEpisode row) {
        transcodeLibraryRowFile(rowTranscode, tab, row.filePath);
    };
    // The Needs review queue lives as long as the screen; its count shows in the pane from the start.
    auto* reviewQueue = new views::ReviewQueueWatch(*database, &open.naming().reviewDismissals(), [vestibra] {
        return vestibra->scans().busy() || vestibra->scans().hasBackgroundWork();
    });
    QPointer<views::ReviewQueueWatch> reviewGuard(reviewQueue);
    views::NeedsReviewLinks review;
    review.queue = reviewQueue;
    review.fixMatch = actions.fixMatch;
    // The hand-over is not awaited: a QCoro task starts at once and runs on when its handle is
    // dropped, so the notice's button returns immediately.
    review.notices.sendToSortbay = [send = actions.sendToSortbay](QWidget* screen, QStringList paths) {
        sendFilesToSortbay(send, screen, std::move(paths));
    };
    review.notices.reidentifyLibrary = actions.reidentifyLibrary;
    review.notices.onlineMode = actions.fixMatch.onlineMode;
    review.sendToSortbay = actions.sendToSortbay;
    review.revealInFileManager = [](QString path) { return revealInFileManager(std::move(path)); };
    l.makeNeedsReviewPage = [review, reviewGuard](QWidget* parent) -> QWidget* {
        if (!reviewGuard)
            return nullptr;
        return new views::NeedsReviewTab(review, parent);
    };
    // The follower gets the current count straight away and then one call per change, so the pane
    // needn't wait for the first change to show a number. The connection ends with the context.
    l.followNeedsReviewCount = [reviewGuard](QObject* context, std::function<void(int)> onCount) {
        if (!reviewGuard)
            return;
        QObject::connect(reviewGuard.data(), &views::ReviewQueueWatch::changed, context,
                         [reviewGuard, onCount] { onCount(reviewGuard ? reviewGuard->count() : 0); });
        onCount(reviewGuard->count());
    };
    // The Organization page switches pages through the screen that holds it.
    auto holder = std::make_shared<QPointer<VestibraStorageScreen>>();
    OrganizationSources organization;
    organization.database = database.get();
    organization.report = &root.complianceReport();
    organization.ignored = &open.naming().services().ignoredFileNames();
    const OrganiseFlowServices folderOrganise = actions.organise;
    organization.organiseFolder = [folderOrganise](QWidget* screen, QString folder) {
        return organiseFolder(screen, folderOrganise, std::move(folder));
    };
    // Does nothing while the holder is empty, which covers a call made before the screen exists or
    // after it was destroyed.
    organization.showPage = [holder](const QString& page) {
        if (*holder)
            (*holder)->showPage(page);
    };
    l.makeOrganizationPage = [organization](QWidget* parent) -> QWidget* {
        return makeOrganizationPage(organization, parent);
    };
    ShrinkConvertLinks shrink;
    shrink.analysis = &open.media().savingsAnalysis().controller();
    shrink.queue = &open.transcodeQueue();
    shrink.gpu = &root.gpuCapabilities();
    shrink.database = database.get();
    shrink.preferences = prefs;
    shrink.hdr = &open.media().savingsAnalysis().hdr();
    shrink.previews = &open.media().savingsAnalysis().sdrPreviews();
    security::PinPrompts* deletions = &prompts;
    shrink.authorizeDeletion = [deletions](QWidget* context, QString reason, QString title,
                                           QString hint) -> QCoro::Task<bool> {
        const bool allowed =
            co_await deletions->authorizeDeletion(context, std::move(reason), std::move(title), std::move(hint));
        co_return allowed;
    };
    // The same pass as the daily backfill, run now for the Tracks tab.
    db::AppDatabase* probeDatabase = database.get();
    ChildProcesses* probeChildren = &root.childProcesses();
    // Every run builds its own options and backlog. The shared pointer sits in the coroutine's
    // frame, so the backlog survives until the backfill has been awaited.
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
    l.makeShrinkConvertPage = [shrink](QWidget* parent) -> QWidget* { return new ShrinkConvertScreen(shrink, parent); };
    CompositionRoot* checkerRoot = &root;
    OpenDatabase* opened = &open;
    l.makeMatchCheckerPage = [checkerRoot, opened](QWidget* parent) {
        return makeMatchCheckerScreen(*checkerRoot, *opened, parent);
    };
    db::AppDatabase* issues = database.get();
    l.followMatchIssueCount = [issues](QObject* context, std::function<void(int)> onCount) {
        matchcheck::followOpenIssueCount(*issues, context, std::move(onCount));
    };
    servers::ServerSyncLinks sync;
    sync.servers = &open.servers().connections();
    sync.appDataFolder = root.appDataFolder();
    const views::FixMatchDialogLinks fixLinks = actions.fixMatch;
    sync.openFixMatch = [fixLinks](QWidget* page, std::optional<db::LibraryEpisode> episode,
                                   std::optional<db::LibraryMovie> film) -> QCoro::Task<> {
        views::FixMatchSubject subject;
        // An episode decides the kind: with an episode given the subject is an episode, even if a
        // film came along, and otherwise it is a movie. Both optionals are passed on as they came.
        subject.kind = episode ? FixMatchKind::episode : FixMatchKind::movie;
        subject.episode = std::move(episode);
        subject.film = std::move(film);
        co_await views::openFixMatchDialog(fixLinks, page, subject);
    };
    l.makeServersPage = [sync](QWidget* parent) -> QWidget* { return new servers::ServerSyncPage(sync, parent); };
    servers::PlaylistsTabLinks playlistLinks;
    playlistLinks.database = database.get();
    playlistLinks.servers = &open.servers().connections();
    playlistLinks.onlineMode = actions.fixMatch.onlineMode;
    l.makePlaylistsPage = [playlistLinks](QWidget* parent) -> QWidget* {
        return new servers::PlaylistsTab(playlistLinks, parent);
    };
    l.makeSubtitleManagerPage = [checkerRoot, opened, deletions](QWidget* parent) {
        return makeSubtitleManagerScreen(*checkerRoot, *opened, *deletions, parent);
    };
    // Unlike the Sortbay queue, the scheduler is fetched once, here. The maintenance page and the
    // failed job count both use whatever pointer the wiring holds at this moment.
    jobs::BackgroundMaintenanceScheduler* scheduler = open.jobs().maintenance().scheduler();
    std::shared_ptr<db::AppDatabase> diffDatabase = open.sharedDatabase();
    l.makeMaintenancePage = [scheduler, diffDatabase](QWidget* parent) {
        return jobs::makeMaintenancePage(
            scheduler, [diffDatabase] { return db::computeLibraryDiff(*diffDatabase); }, parent);
    };
    l.followFailedJobs = [scheduler](QObject* context, std::function<void(int)> onCount) {
        jobs::followFailedJobCount(scheduler, context, std::move(onCount));
    };
    // Capturing by reference is valid after this function returns, because it binds to the
    // program's root itself and not to a local; the root still has to outlive the screen.
    l.makeWorkStatusIndicator = [&root](QWidget* parent) { return makeWorkStatusIndicator(root, parent); };
    // All links must be filled by this line. What follows needs the finished screen as parent, as
    // signal context or as the target of a callback.
    auto* screen = new VestibraStorageScreen(l);
    // The screen owns the queue from here on and deletes it with itself, which empties the guards
    // used above. The queue starts only once it has this owner.
    reviewQueue->setParent(screen);
    reviewQueue->start();
    *holder = screen;
    *homeHolder = screen;
    // The tabs mark each file that a duplicate group holds with its group's size.
    QPointer<views::LibraryFileFacts> factsGuard(facts.get());
    // Rebuilds the whole map from the current groups. A path in several groups gets the largest
    // size: with groups A, B and A, C, D, file A is marked 3, B 2, and C and D 3. Without any
    // groups the map is empty, which clears old marks.
    const auto feedCopies = [duplicates, factsGuard] {
        if (!factsGuard)
            return;
        QHash<QString, int> copies;
        if (const auto& groups = duplicates->state().groups)
            for (const dup::DuplicateGroup& group : *groups)
                for (const dup::DuplicateCopy& copy : group.copies)
                    copies[copy.path] = std::max(copies.value(copy.path), int(group.copies.size()));
        // The facts are shared by the tabs, so they are written only when the map differs; many
        // state changes of the controller leave the copies as they were.
        if (copies != factsGuard->copiesByPath())
            factsGuard->setCopiesByPath(std::move(copies));
    };
    // The controller belongs to the open database and not to this screen, so the screen is given
    // as context: the connection then ends when the screen is destroyed.
    QObject::connect(duplicates, &dup::DuplicatesController::stateChanged, screen, feedCopies);
    // Groups may have been found before this screen was opened, and no signal would come for
    // those, so the marks are filled once by hand.
    feedCopies();
    QPointer<VestibraStorageScreen> self(screen);
    screen->setOnBack([self] { PageStack::closePageOf(self); });
    CompositionRoot* program = &root;
    OpenDatabase* library = &open;
    security::PinPrompts* lock = &prompts;
    // A new library roots screen is made for each opening and pushed from this one. The guard is
    // tested first, so none is built when there is no screen left to push it from.
    screen->setOpenLibraryRoots([self, program, library, lock, cleanupNotice] {
        if (self)
            PageStack::pushFrom(self, makeLibraryRootsScreen(*program, *library, *lock, cleanupNotice));
    });
    return screen;
}

}  // namespace pel::app
