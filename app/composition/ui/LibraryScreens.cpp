// SPDX-License-Identifier: GPL-3.0-or-later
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

// Builds the dialog's actions over the service and the database. The actions keep plain pointers,
// so both have to outlive the dialog.
QDialog* makeWatchfoldersDialog(WatchfolderService& watchfolders, db::AppDatabase& database, QWidget* parent)
{
    WatchfolderService* service = &watchfolders;
    WatchfolderPanelActions actions;
    actions.setEnabled = [service](const db::WatchfolderConfig& row, bool on) {
        // Only the id is copied into the started work: row is a reference that may end with this
        // call, while the work can go on after it. The same holds for removing a watchfolder
        // below.
        startWork([service, id = row.id, on] { return service->setEnabled(id, on); });
    };
    // Just the pipeline action is taken from the set built over the database; switching, removing
    // and adding go through the service.
    actions.setPipeline = databaseWatchfolderActions(database).setPipeline;
    actions.remove = [service](const db::WatchfolderConfig& row) {
        startWork([service, id = row.id] { return service->removeWatchfolder(id); });
    };
    // Unlike the two actions that start work and return at once, this one is awaited, so the
    // caller learns when the folder has been added and receives an exception if adding throws. The
    // request is a by-value parameter and therefore lives in the coroutine until then.
    actions.add = [service](WatchfolderAddRequest request) -> QCoro::Task<> {
        co_await service->addWatchfolder(request);
    };
    return new ManageWatchfoldersDialog(actions, &database, parent);
}

// Collects what a restore needs and returns a function that starts one over a given screen. The
// links are copied into that function but mostly point into root and open, so it must not be
// called once either is gone.
std::function<void(QWidget*)> restoreStarter(CompositionRoot& root, OpenDatabase& open)
{
    backup::RestoreFlowLinks restore;
    restore.job.database = &open.database();
    restore.job.backups = &open.jobs().libraryBackups();
    restore.job.preferences = &root.settings();
    restore.job.appDataFolder = root.appDataFolder();
    restore.job.guard = &root.pathGuard();
    FileEnrichment* counts = &open.library().fileEnrichment();
    // A restore can change the stored rows under the library's figures, so the file enrichment's
    // signal is sent afterwards to have its listeners load the counts again.
    restore.job.afterRestore = [counts] { emit counts->countsNeedReload(); };
    restore.journal = &root.errorJournal();
    restore.gate = &backup::programBackupGate();
    SecureStore* secure = &root.secureStore();
    // The key is read when the restore flow asks for it and is not kept in the links. The key
    // service is a local of the coroutine, so it stays alive across the await; the lambda's own
    // capture is used only before that point.
    restore.computerKey = [secure]() -> QCoro::Task<std::optional<QString>> {
        db::DatabaseKeyService keys(*secure);
        const std::optional<QString> text = co_await keys.databaseKeyBase64();
        co_return text;
    };
    // The started work gets its own copy of the links, so each call is independent of the function
    // that began it. The screen is held as a plain pointer.
    return [restore](QWidget* screen) {
        startWork([restore, screen] { return backup::restoreFromBackup(screen, restore); });
    };
}

// Wires the setup screen to the open library: its controller, the saved servers, adding a server
// and searching for servers. The callbacks hold plain pointers to the services and settings, which
// must outlive the screen.
QWidget* makeLibrarySetupScreen(CompositionRoot& root, OpenDatabase& open, QWidget* parent)
{
    VestibraSetupLinks links;
    links.controller = &open.library().vestibra();
    PreferencesAccess* prefs = &root.settings();
    links.appDataFolder = root.appDataFolder();
    servers::ServerConnectionService* connections = &open.servers().connections();
    VestibraSetupPeers peers;
    peers.addServer = [connections](servers::ServerConnectionForm form) -> QCoro::Task<> {
        co_await connections->addServerIntegration(form);
    };
    db::AppDatabase* database = &open.database();
    // Reports the saved servers as text lines, again at each change. The stream is a child of the
    // context and the connection is bound to it too, so following ends when the context is
    // destroyed.
    links.followSavedServers = [database](QObject* context, std::function<void(QStringList)> onLines) {
        auto* stream = new servers::ServerConnectionsStream(*database, context);
        QObject::connect(stream, &servers::ServerConnectionsStream::changed, context, [stream, onLines] {
            QStringList lines;
            // When the stream holds no list, an empty one stands in and onLines is called with no
            // lines. Otherwise a row of type "demo" named "Den" gives "DEMO — Den".
            for (const db::ServerConnectionRow& row : stream->connections().value_or(QList<db::ServerConnectionRow>()))
                lines.append(row.serverType.toUpper() + QStringLiteral(" — ") + row.name);
            onLines(lines);
        });
        // Started after the connection is made, so that the first change cannot be missed.
        stream->start();
    };
    // Each search makes its own discovery service, held in the coroutine until the search ends.
    // The status callback is handed on so the screen can show progress while it waits.
    peers.discover = [prefs](std::function<void(QString)> status) -> QCoro::Task<servers::SetupDiscovery> {
        servers::ServerDiscoveryService::Setup setup;
        setup.preferences = prefs;
        servers::ServerDiscoveryService discovery(setup);
        const servers::SetupDiscovery found = co_await servers::discoverServersForSetup(discovery, status);
        co_return found;
    };
    return new VestibraSetupScreen(std::move(links), *prefs, std::move(peers), parent);
}

// The sources are three pointers into root and own nothing. Copying them is cheap, but a panel or
// indicator built on them must be gone before root is.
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

namespace {

// Keeps the banner's root list watch for as long as the banner lives.
class StorageBannerRootsHolder : public QObject {
public:
    using QObject::QObject;
    // Empty until makeIndexingBanner fills it, because the watch needs a database to be built.
    // Owned here so that it is destroyed with this object, which is itself a child of the context.
    std::unique_ptr<db::WatchedRows<db::LibraryRoot>> rows;
};

}  // namespace

// Joins the scan state, the job gate and the library roots into one banner. The scan state and the
// gate are read where they live, while the roots reach the banner through a callback that is given
// the whole list.
QWidget* makeIndexingBanner(CompositionRoot& root, OpenDatabase& open, int topSpacing, QWidget* parent)
{
    db::AppDatabase* database = &open.database();
    IndexingBannerLinks indexing;
    indexing.scanState = open.library().scans().scanController().scanState();
    indexing.gate = &root.jobGate();
    indexing.followRoots = [database](QObject* context, std::function<void(QList<db::LibraryRoot>)> onRoots) {
        // The context owns the holder and the holder owns the watch, so nothing here has to be
        // deleted by hand. A watch kept as a local would be gone when this lambda returns, and the
        // banner would hear of no roots.
        auto* holder = new StorageBannerRootsHolder(context);
        holder->rows = std::make_unique<db::WatchedRows<db::LibraryRoot>>(*database);
        db::WatchedRows<db::LibraryRoot>* watched = holder->rows.get();
        // The captured pointer stays valid for as long as this can fire: the watch is the sender
        // and the context the receiver, and Qt drops the connection when either is destroyed. Each
        // load passes on all current rows, not just what changed.
        QObject::connect(&watched->watch(), &db::TableWatch::loaded, context,
                         [watched, onRoots] { onRoots(watched->rows()); });
        // Comes last, so the first load finds the connection in place and the banner gets its
        // initial list of roots.
        watched->start();
    };
    indexing.topSpacing = topSpacing;
    return new IndexingProgressBanner(std::move(indexing), parent);
}

}  // namespace pel::app
