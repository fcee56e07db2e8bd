// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ui/SortbayScreens.h"

#include "app/settings/ui/CoachTipLayer.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/OpenDatabase.h"
#include "app/composition/ui/LibraryScreens.h"
#include "app/settings/AppSettings.h"
#include "app/settings/ui/AboutSettingsPage.h"
#include "app/settings/ui/SettingsScreen.h"
#include "app/support/ui/ServiceStatusBanner.h"
#include "core/settings/TrashSettings.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/DesktopChooser.h"
#include "core/ui/RevealInFileManager.h"
#include "database/state/DatabaseProviders.h"
#include "core/log/Log.h"
#include "library/probe/QualityAnalysis.h"
#include "library/probe/TrackInventoryLookup.h"
#include "library/ui/ProxyDegradedBanner.h"
#include "library/ui/UnreachableFoldersBanner.h"
#include "naming/engine/DatabaseChosenNames.h"
#include "media/player/ui/CompareFilesDialog.h"
#include "media/player/ui/PlayerWidgets.h"
#include "media/player/ui/PreviewPlayerDialog.h"
#include "naming/sortbay/SortbayHub.h"
#include "naming/sortbay/ui/ComponentUpdateAction.h"
#include "naming/sortbay/ui/EpisodePickerDialog.h"
#include "naming/editor/ui/RenameProfilePicker.h"
#include "naming/sortbay/ui/ItemInspector.h"
#include "naming/sortbay/ui/SortbayScreen.h"
#include "pipelines/ui/PipelinesPanel.h"
#include "pipelines/ui/TranscodeStepEditor.h"
#include "pipelines/ui/RelatedRenamesDialog.h"
#include "core/ui/AppNotice.h"
#include "views/docs/ui/DocsScreen.h"
#include "naming/rules/ui/TranscodeStepSettingsDialog.h"
#include "naming/track_record/TrackRecord.h"
#include "naming/track_record/TrashCalls.h"
#include "core/types/PelError.h"
#include "security/lock/ui/PinPrompts.h"
#include "support/tools/BinaryManifest.h"
#include "support/tools/BinaryUpdate.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace pel::app {

namespace {

// The Sortbay's comparison and preview are the player's dialogs.
class PlayerSortbayComparison final : public sortbay::SortbayPlayer {
public:
    // children and segments are borrowed and must outlive this object. segments can be null,
    // because the hub's database pointer it comes from is tested for null elsewhere in
    // makeSortbayScreen.
    PlayerSortbayComparison(player::PlayerEnvironment environment, ChildProcesses* children, db::AppDatabase* segments)
        : m_environment(std::move(environment)), m_children(children), m_segments(segments)
    {}

    // Shows the dialog without a nested event loop and suspends until it ends. The answer is empty
    // when there is no context, when the dialog was destroyed before its choice could be read, or
    // when the context died while the dialog was open.
    QCoro::Task<std::optional<QString>> compare(QWidget* context, sortbay::ComparedFile a, sortbay::ComparedFile b,
                                                bool offerDelete) override
    {
        // The coroutine is suspended while the dialog is open, and the context can be deleted in
        // that time. A raw pointer could not tell afterwards.
        QPointer<QWidget> alive(context);
        if (!context)
            co_return std::nullopt;
        player::CompareDialogOptions options;
        options.a = playable(a);
        options.b = playable(b);
        options.allowDelete = offerDelete;
        options.children = m_children;
        // Held through a QPointer because the dialog is handed the context's window and can be
        // destroyed along with it before the wait is over.
        QPointer<player::CompareFilesDialog> dialog(
            new player::CompareFilesDialog(m_environment, std::move(options), context->window()));
        // The watch is attached before open(), so it is in place for any way the dialog can end.
        DialogEndWatch watch(dialog.data());
        dialog->setModal(true);
        dialog->open();
        co_await qCoro(&watch, &DialogEndWatch::ended);
        std::optional<QString> choice;
        // The choice has to be read before the dialog is released. deleteLater() leaves the
        // deletion to the event loop, since this code may be resuming from inside one of the
        // dialog's own signals.
        if (dialog) {
            choice = dialog->choice();
            dialog->deleteLater();
        }
        // Tested only after the dialog has been released, so a vanished context drops the answer
        // but does not leave the dialog behind.
        if (!alive)
            co_return std::nullopt;
        co_return choice;
    }

    // Follows the same open, wait and release steps as compare(), but has no answer to hand back,
    // so nothing is checked about the context afterwards.
    QCoro::Task<> preview(QWidget* context, sortbay::ComparedFile side) override
    {
        if (!context)
            co_return;
        QPointer<player::PreviewPlayerDialog> dialog(
            new player::PreviewPlayerDialog(m_environment, side.path, side.displayName, m_segments, context->window()));
        DialogEndWatch watch(dialog.data());
        dialog->setModal(true);
        dialog->open();
        co_await qCoro(&watch, &DialogEndWatch::ended);
        if (dialog)
            dialog->deleteLater();
    }

private:
    // A side with a queue item is described by that item alone. Its path and displayName are used
    // only when there is no item.
    static player::PlayableFile playable(const sortbay::ComparedFile& side)
    {
        return side.item ? player::PlayableFile::fromQueueItem(*side.item)
                         : player::PlayableFile::fromPath(side.path, side.displayName);
    }
    player::PlayerEnvironment m_environment;
    ChildProcesses* m_children;
    db::AppDatabase* m_segments;  // where the preview's skip strip reads segments
};

// The app lock's check before a Sortbay deletion.
class PinSortbayDeletions final : public sortbay::DeletionAuthorizer {
public:
    explicit PinSortbayDeletions(security::PinService& pins) : m_prompts(pins) {}
    // prompt is taken by value, so it lives in the coroutine's frame until the question has been
    // answered.
    QCoro::Task<bool> authorizeDeletion(QWidget* context, QString prompt) override
    {
        const bool allowed = co_await m_prompts.authorizeDeletion(context, prompt);
        co_return allowed;
    }

private:
    security::PinPrompts m_prompts;
};

// Holds the prompts for as long as the question is open, whoever asked.
QCoro::Task<bool> authorizeWithPrompts(std::shared_ptr<security::PinPrompts> prompts, QWidget* context, QString action,
                                       QString refusalTitle)
{
    const bool allowed = co_await prompts->authorizeDeletion(context, std::move(action), std::move(refusalTitle));
    co_return allowed;
}

// The shared pointer is a by-value parameter, so the coroutine keeps the database alive while the
// read is pending. Places keep the order of the rows, and no tiers gives an empty list.
QCoro::Task<QList<TranscodePlace>> storageTierPlaces(std::shared_ptr<db::AppDatabase> database)
{
    QList<TranscodePlace> out;
    for (const db::StorageTier& t : co_await database->allStorageTiers())
        out.push_back({t.id, t.name, t.mountPath});
    co_return out;
}

// The counterpart of storageTierPlaces() for configured sources: the same id, name and mount path
// triple, and the same hold on the database during the read.
QCoro::Task<QList<TranscodePlace>> storageSourcePlaces(std::shared_ptr<db::AppDatabase> database)
{
    QList<TranscodePlace> out;
    for (const db::StorageSourceConfig& s : co_await database->allStorageSourceConfigs())
        out.push_back({s.id, s.name, s.mountPath});
    co_return out;
}

// First is whether the trash is enabled, second its retention in days. Nothing is awaited here; it
// is a coroutine only to fit the asynchronous shape of the other loads, and the preferences are
// read at the moment of the call.
QCoro::Task<std::pair<bool, qint64>> trashSettings(PreferencesAccess* preferences)
{
    co_return std::make_pair(TrashSettings::enabled.read(*preferences), trashRetentionDays(*preferences));
}

// Fills the dialog's profile list once it is read, or says why it could not be.
QCoro::Task<> fillTranscodeProfiles(TranscodeStepLoads loads, std::weak_ptr<TranscodeStepEditor> editor,
                                    QPointer<TranscodeStepSettingsDialog> dialog)
{
    TranscodeProfilesState state;
    QList<TranscodeProfile> profiles;
    // Only the read is inside the try. Whatever it throws becomes a failed state with a message
    // for the dialog, which matters because the caller does not await this task and would not see
    // the exception.
    try {
        profiles = co_await loads.profiles();
        state.kind = TranscodeProfilesState::Kind::loaded;
    } catch (...) {
        state.kind = TranscodeProfilesState::Kind::failed;
        state.error = QStringLiteral("Could not load transcode profiles: ") + errorText(std::current_exception());
    }
    // The editor is locked only now, so a slow read does not prolong its life. If the editor or
    // the dialog has gone in the meantime, the result is dropped.
    const std::shared_ptr<TranscodeStepEditor> alive = editor.lock();
    if (!alive || !dialog)
        co_return;
    // The editor receives the list before the dialog hears that loading is done, so the dialog
    // finds the profiles in place when it reacts. After a failure the editor's list is left as it
    // was.
    if (state.kind == TranscodeProfilesState::Kind::loaded)
        alive->setProfiles(std::move(profiles));
    dialog->setProfilesState(state);
}

// Gives the edited settings, or nothing when the dialog was destroyed or ended without settings of
// its own.
QCoro::Task<std::optional<Json>> editTranscodeStepSettings(QWidget* context, Json settings, TranscodeStepLoads loads)
{
    // Shared so that fillTranscodeProfiles() can watch it weakly. It is declared before the
    // dialog, which refers to it, so that it is destroyed after the dialog's holder on the way
    // out.
    auto editor = std::make_shared<TranscodeStepEditor>(settings, loads);
    ScopedDialog<TranscodeStepSettingsDialog> dialog(new TranscodeStepSettingsDialog(*editor, context));
    editor->startLoads();
    // Deliberately not awaited: the dialog opens at once and its profile list arrives later. The
    // task runs on by itself, and its weak references let it finish after this function has
    // returned.
    fillTranscodeProfiles(loads, editor, QPointer<TranscodeStepSettingsDialog>(dialog.get()));
    co_await askAwaited(dialog.get());
    // The dialog's settings serve only as the sign that the edit was accepted. The value returned
    // comes from the editor.
    if (!dialog.get() || !dialog->settings())
        co_return std::nullopt;
    co_return editor->settings();
}

// The Pipelines panel the Sortbay shows in its Pipelines mode.
QWidget* makeSortbayPipelinesPanel(CompositionRoot& root, OpenDatabase& open, std::function<void()> back)
{
    // The callbacks below outlive this call, so they capture pointers by value instead of the
    // reference parameters. The database is shared with them; the other services are borrowed and
    // must outlive the panel.
    PipelinesWiring* pipelines = &open.pipelines();
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    PathAccessGuard* guard = &root.pathGuard();
    OpenDatabase* openDatabase = &open;
    GpuCapabilityService* gpu = &root.gpuCapabilities();
    CompositionRoot* program = &root;
    PipelinesPanelLinks l;
    l.database = database;
    l.guard = guard;
    l.list = &pipelines->list();
    l.runs = &pipelines->runs();
    l.preferences = &program->settings();
    l.pickFiles = [](QWidget* context, QString title) { return chooseFilesToOpen(context, std::move(title)); };
    l.leave = std::move(back);
    for (const NamingPreset& preset : namingPresetCatalogue())
        l.namingPresets.push_back({preset.id, preset.label, preset.description});
    // One set of prompts serves every question from this panel. Each call passes its own share to
    // authorizeWithPrompts(), so a question still open survives the destruction of the panel's
    // callbacks.
    auto prompts = std::make_shared<security::PinPrompts>(program->pins());
    l.authorizeDeletion = [prompts](QWidget* context, QString action, QString refusalTitle) {
        return authorizeWithPrompts(prompts, context, std::move(action), std::move(refusalTitle));
    };
    // The setup is rebuilt for each pick, because it ties its settings link to the widget that
    // asked.
    l.pickRenameProfile = [program, openDatabase](QWidget* context, std::optional<qint64> current) {
        return RenameProfilePickerDialog::pick(context, renameProfilePickerSetup(*program, *openDatabase, context),
                                               current);
    };
    l.walkthroughPage = [] { return new DocsScreen(DocsSection::pipelines); };
    // Wires the related-rename step that follows a finished file to the widget it was started
    // from. The three screen callbacks share one QPointer, since that widget may be gone by the
    // time they are called.
    l.afterFileSucceeded = [pipelines, database](QWidget* context, QString path) {
        CascadeScreen screen;
        QPointer<QWidget> shown(context);
        // The parameter order differs on the two sides: the cascade passes the plan first, the
        // dialog takes the stem first.
        screen.confirm = [shown](QList<CascadeRenamePlanItem> plan, QString stem, bool large) {
            return confirmRelatedRenames(shown, std::move(stem), std::move(plan), large);
        };
        // False both when the widget is hidden and when it has been destroyed.
        screen.shown = [shown] { return shown && shown->isVisible(); };
        // The last two texts swap places: the cascade gives details and then next, while
        // postAppNotice() takes next and then details. All three are strings, so the compiler
        // would not catch a mix-up.
        screen.showNotice = [shown](const QString& title, const QString& details, const QString& next) {
            if (shown)
                postAppNotice(shown, title, next, details);
        };
        return renameRelatedFilesAfterRun(*database, pipelines->relations(), pipelines->cascade(), screen,
                                          std::move(path));
    };
    // These loads are copied into the callback below and again into every edit, so each function
    // in them must hold what it needs by itself and not refer to locals of this call.
    TranscodeStepLoads loads;
    loads.profiles = [database] { return transcodeStepProfiles(database); };
    loads.tiers = [database] { return storageTierPlaces(database); };
    loads.sources = [database] { return storageSourcePlaces(database); };
    loads.trash = [program] { return trashSettings(&program->settings()); };
    loads.capabilities = [gpu] { return gpu->get(false); };
    loads.chooseFolder = [](QWidget* context, QString title) { return chooseFolder(context, title); };
    l.editTranscodeStep = [loads](QWidget* context, Json settings) {
        return editTranscodeStepSettings(context, std::move(settings), loads);
    };
    ServiceStatusBannerHost::Deps status;
    status.status = &program->serviceStatus();
    status.preferences = &program->settings();
    // True if at least one saved connection has exactly the type "plex"; the comparison is
    // case-sensitive. No database or no rows gives false.
    status.hasPlexConnection = [database]() -> QCoro::Task<bool> {
        if (!database)
            co_return false;
        const QList<db::ServerConnectionRow> rows = co_await database->allServerConnections();
        bool plex = false;
        for (const db::ServerConnectionRow& r : rows)
            plex = plex || r.serverType == QLatin1String("plex");
        co_return plex;
    };
    status.site = QUrl(AboutSettingsPage::websiteAddress());
    status.statusPage = QUrl(AboutSettingsPage::statusAddress());
    // The caller receives the banner host, not the panel; the panel sits inside it.
    return new ServiceStatusBannerHost(new PipelinesPanel(std::move(l)), std::move(status));
}

// The notice of bundled tools updated or waiting, with its update button.
QWidget* makeComponentUpdateNotice(BinaryUpdate* tools)
{
    // tools is borrowed by both callbacks and has to outlive the notice.
    sortbay::ComponentUpdater updater;
    updater.installComponentUpdates = [tools] { return tools->checkAndApply(); };
    updater.clearOfferedComponentUpdates = [tools] { tools->clearNotice(); };
    auto* notice = new sortbay::ComponentUpdateNotice(std::move(updater));
    // Translates tool keys into display names and builds a fresh offer each time, so entries from
    // an earlier publication do not linger. Updated tools show the name alone, pending ones the
    // name and version: a tool displayed as "Tool" with version "2.1" becomes "Tool 2.1".
    const auto show = [notice](const ToolUpdateNotice& published) {
        sortbay::ComponentUpdateOffer offer;
        for (const QString& key : published.updated)
            offer.updated.append(toolDisplayName(key));
        for (const PendingToolUpdate& p : published.pending)
            offer.pending.append(toolDisplayName(p.key) + u' ' + p.version);
        notice->setOffer(offer);
    };
    // The signal reports only later changes, so what has already been published is shown once by
    // hand.
    show(tools->notice());
    // The notice is the connection's context object. Qt drops the connection when the notice is
    // destroyed, so show is not called with a dangling pointer.
    QObject::connect(tools, &BinaryUpdate::noticeChanged, notice, show);
    return notice;
}

// Where the Sortbay leads: the program's other screens, the library's episode
// search and the Pipelines panel.
class ProgramSortbayExits final : public sortbay::SortbayScreenExits {
public:
    ProgramSortbayExits(CompositionRoot& root, OpenDatabase& open, OpenScreenById openScreen)
        : m_root(root), m_open(open), m_openScreen(std::move(openScreen))
    {}
    // The screen these open from, once it exists.
    void setScreen(QWidget* screen) { m_screen = screen; }

    // Does nothing before setScreen() has been called or after the screen has been destroyed.
    // openSettings() follows the same rule.
    void openTrackRecord() override
    {
        if (m_screen)
            m_openScreen(m_screen, QStringLiteral("track_record"), QStringLiteral("The Track Record screen"));
    }
    void openSettings(std::optional<SettingsCategory> category) override
    {
        if (m_screen)
            openSettingsScreen(m_screen, category);
    }
    // The manual search is looked up at the time of the call, and its task is passed straight on
    // to the caller.
    QCoro::Task<std::optional<sortbay::EpisodePick>> pickEpisode(QWidget* context, db::MediaItem item) override
    {
        return sortbay::pickEpisodeFromService(m_open.library().manualSearch(), context, std::move(item));
    }
    QWidget* pipelinesView(std::function<void()> back) override
    {
        return makeSortbayPipelinesPanel(m_root, m_open, std::move(back));
    }

private:
    CompositionRoot& m_root;
    OpenDatabase& m_open;
    OpenScreenById m_openScreen;
    // Set after construction because the screen's constructor already needs a reference to this
    // object. It becomes null by itself when the screen is deleted.
    QPointer<QWidget> m_screen;
};

// The inspector's Find episode searches, through the library's manual search.
sortbay::FindEpisodeLinks findEpisodeLinks(CompositionRoot& root, LibraryWiring* library)
{
    // The library and the root are captured as plain pointers, so both must outlive the links
    // returned here.
    sortbay::FindEpisodeLinks links;
    links.search = [library](QString query, QString kind, std::optional<int> year) {
        return library->manualSearch().searchMetadataManually(std::move(query), std::move(kind), year);
    };
    // A pointer to the library's own message object, not a copy of its present content.
    links.searchMessage = &library->manualSearchMessage();
    links.seasonEpisodes = [library](qint64 series, qint64 season) {
        return library->manualSearch().loadTvdbSeasonEpisodes(series, season);
    };
    links.seriesExtended = [library](qint64 series) { return library->manualSearch().loadTvdbSeriesExtended(series); };
    CompositionRoot* lookups = &root;
    // The client is fetched on each call, so building these links does not yet touch the
    // providers.
    links.triedLanguages = [lookups] { return lookups->providers().metadataProxyClient().lastTriedLanguages(); };
    return links;
}

// What one open screen borrows, gone with it.
struct ScreenDoors : QObject {
    // Created without a parent, because the screen that will own it cannot be built until these
    // members exist. makeSortbayScreen() sets the parent afterwards.
    ScreenDoors(CompositionRoot& root, OpenDatabase& open, OpenScreenById openScreen, db::AppDatabase* segments)
        : player(root.playerEnvironment(), &root.childProcesses(), segments),
          lock(root.pins()),
          exits(root, open, std::move(openScreen)),
          probe(std::make_shared<QualityAnalysisService>(appFfprobePath, kToolTimeLimit, &root.childProcesses()))
    {}
    PlayerSortbayComparison player;
    PinSortbayDeletions lock;
    ProgramSortbayExits exits;
    // The inspector's track lists and version comparisons; shared, as a read
    // that has started runs to its end after the screen has gone.
    std::shared_ptr<QualityAnalysisService> probe;
};

}  // namespace

// The order matters: first the doors, then the links, then the screen, which takes references to
// three of the doors' members. Only then can the exits learn their screen and the screen take
// ownership of the doors.
QWidget* makeSortbayScreen(CompositionRoot& root, OpenDatabase& open, OpenScreenById openScreen)
{
    sortbay::SortbayHub& hub = open.sortbay().hub();
    auto* doors = new ScreenDoors(root, open, std::move(openScreen), hub.services().database);
    sortbay::SortbayScreenLinks links = sortbay::sortbayScreenLinks(hub);
    ChildProcesses* children = &root.childProcesses();
    links.revealInFileManager = [children](QString path) {
        RevealOptions options;
        options.children = children;
        return revealInFileManager(std::move(path), options);
    };
    LibraryWiring* library = &open.library();
    DatabaseChosenNames* chosen = &open.naming().services().chosenNames();
    // Answers whether the chosen names can be read at all; the names themselves are discarded.
    links.chosenNamesReadable = [chosen]() -> QCoro::Task<bool> {
        const std::optional<ChosenNames> names = co_await chosen->readOrNull(QStringLiteral("Rename"));
        co_return names.has_value();
    };
    links.findEpisode = findEpisodeLinks(root, library);
    // A separate share is taken so that the callbacks hold the probe itself and not the doors,
    // which are deleted with the screen.
    std::shared_ptr<QualityAnalysisService> probe = doors->probe;
    links.quality.measure = [probe](QString path) { return probe->scoreFile(std::move(path)); };
    // Without a database the trackList link stays unset, so the screen has no track panel to ask
    // for.
    if (db::AppDatabase* database = hub.services().database)
        links.trackList = [database, probe](QString path) -> QWidget* {
            // The panel runs this loader itself, possibly after the outer callback has returned,
            // so path and the share of the probe are captured by value.
            return new player::PlayerTrackPanel(
                [database, probe, path]() { return loadTrackInventoryForPath(*database, *probe, path); });
        };
    CompositionRoot* program = &root;
    links.unreachableFoldersBanner = [program]() -> QWidget* { return makeUnreachableFoldersBanner(*program); };
    links.lookupStateBanner = [program]() -> QWidget* { return makeLookupStateBanner(*program); };
    // The one work pill: it counts the Sortbay's own lookups and the pipeline runs with everything
    // else, and opens the Processing list.
    links.processingIndicator = [program]() -> QWidget* { return makeWorkStatusIndicator(*program); };
    BinaryUpdate* tools = &root.binaryUpdate();
    links.componentUpdateNotice = [tools] { return makeComponentUpdateNotice(tools); };
    auto* screen = new sortbay::SortbayScreen(std::move(links), doors->player, doors->lock, doors->exits);
    doors->exits.setScreen(screen);
    // Qt deletes child objects in the base QObject destructor, after the screen's own destructor
    // has run. The references the screen holds to the doors therefore stay valid throughout its
    // teardown.
    doors->setParent(screen);
    CoachTipStateHolder* tips = &open.naming().services().settings().coachTips();
    // The screen and its inspector are offered tips separately, each with its own trigger, from
    // the same tip state.
    offerCoachTipsAfterFirstFrame(screen, tips, CoachTipTrigger::sortbayOpened);
    offerCoachTipsAfterFirstFrame(screen->inspector(), tips, CoachTipTrigger::inspectorOpened);
    return screen;
}

// Collects borrowed pointers to the program's services, so the setup must not outlive root or
// open. context is the widget from which the settings link opens.
ProfileScreensSetup renameProfilePickerSetup(CompositionRoot& root, OpenDatabase& open, QWidget* context)
{
    ProfileScreensSetup setup;
    setup.feed = &open.naming().renameProfiles().feed();
    setup.patterns.preferences = &root.settings();
    setup.patterns.secure = &root.secureStore();
    setup.patterns.assist = &root.patternAssist();
    TrackRecord* record = &open.naming().trackRecord();
    // Reads the entries when called, so names recorded after the setup was built are included.
    // Duplicates are kept.
    setup.trackRecordNames = [record] {
        QStringList names;
        for (const db::TrackRecordEntry& entry : record->entries())
            names << entry.originalFileName;
        return names;
    };
    // The setup may outlast the widget that asked for it. Once that widget is gone, the settings
    // link does nothing.
    QPointer<QWidget> from(context);
    setup.openAiSettings = [from] {
        if (from)
            openSettingsScreen(from, SettingsCategory::patternAssist);
    };
    return setup;
}

QWidget* makeUnreachableFoldersBanner(CompositionRoot& root, QWidget* parent)
{
    // The actions must exist before the banner, yet one of them needs the banner. They share this
    // initially empty slot, which is filled once the banner is built; capturing the banner's
    // pointer directly would be impossible at that point.
    auto shown = std::make_shared<QPointer<QWidget>>();
    UnreachableFoldersMonitor* monitor = &root.unreachableFolders();
    UnreachableFoldersBanner::Actions actions;
    actions.recheck = [monitor]() { return monitor->recheck(); };
    actions.acceptEmpty = [monitor](const QString& path) { monitor->acceptEmptyFolder(path); };
    // The slot holds a QPointer, so a call after the banner's destruction is ignored. The flag
    // picks the page: storage backups for a backup folder, the library for any other.
    actions.manageFolders = [shown](bool backupFolder) {
        if (*shown)
            openSettingsScreen(*shown, backupFolder ? SettingsCategory::storageBackups : SettingsCategory::library);
    };
    auto* banner = new UnreachableFoldersBanner(root.storageHealth(), std::move(actions), parent);
    *shown = banner;
    return banner;
}

// Returns null when the banner cannot be built, so a caller must be ready to go without one.
QWidget* makeLookupStateBanner(CompositionRoot& root)
{
    // Covers fetching the client as well as building the banner. A standard exception from either
    // is logged and costs only this banner, not the screen that wanted it.
    try {
        auto* banner = new ProxyDegradedBanner(root.providers().metadataProxyClient(), &root.serviceStatus());
        // Left 8, top 6, right 8 and bottom 0, so the banner adds no space of its own towards what
        // lies beneath it.
        banner->setOuterMargins(QMargins(8, 6, 8, 0));
        return banner;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("LookupStateBanner"), QString::fromUtf8(e.what()));
        return nullptr;
    }
}

}  // namespace pel::app
