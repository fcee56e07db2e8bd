// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screens/ui/SortbayScreens.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/OpenDatabase.h"
#include "app/settings/AppSettings.h"
#include "app/settings/ui/SettingsScreen.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/DesktopChooser.h"
#include "core/ui/ProcessingIndicator.h"
#include "core/ui/RevealInFileManager.h"
#include "database/state/DatabaseProviders.h"
#include "core/log/Log.h"
#include "library/probe/QualityAnalysis.h"
#include "library/probe/TrackInventoryLookup.h"
#include "library/ui/ProxyDegradedBanner.h"
#include "library/ui/UnreachableFoldersBanner.h"
#include "media/player/ui/CompareFilesDialog.h"
#include "media/player/ui/PlayerWidgets.h"
#include "media/player/ui/PreviewPlayerDialog.h"
#include "naming/sortbay/SortbayHub.h"
#include "naming/sortbay/ui/EpisodePickerDialog.h"
#include "naming/sortbay/ui/SortbayScreen.h"
#include "pipelines/ui/PipelinesPanel.h"
#include "security/lock/ui/PinPrompts.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace pel::app {

namespace {

// The Sortbay's comparison and preview are the player's dialogs.
class PlayerSortbayComparison final : public sortbay::SortbayPlayer {
public:
    // children and segments are kept as plain pointers without ownership, so what they point at
    // has to outlive this object. segments is the same hub database pointer that makeSortbayScreen
    // tests for null before it offers a track list.
    PlayerSortbayComparison(player::PlayerEnvironment environment, ChildProcesses* children, db::AppDatabase* segments)
        : m_environment(std::move(environment)), m_children(children), m_segments(segments)
    {}

    // Opens the dialog, sleeps until it ends and hands back its choice. An empty answer covers a
    // null context, a context destroyed during the wait and a dialog that is gone or holds no
    // choice; the caller can't tell these apart. Both sides come by value, so they live in the
    // coroutine's frame.
    QCoro::Task<std::optional<QString>> compare(QWidget* context, sortbay::ComparedFile a, sortbay::ComparedFile b,
                                                bool offerDelete) override
    {
        // Tracked apart from the dialog: the dialog belongs to the context's window, which can
        // outlive the context itself.
        QPointer<QWidget> alive(context);
        if (!context)
            co_return std::nullopt;
        player::CompareDialogOptions options;
        options.a = playable(a);
        options.b = playable(b);
        options.allowDelete = offerDelete;
        options.children = m_children;
        // The window owns the dialog and may delete it during the wait. The QPointer then turns
        // null, where a plain pointer would dangle.
        QPointer<player::CompareFilesDialog> dialog(
            new player::CompareFilesDialog(m_environment, std::move(options), context->window()));
        DialogEndWatch watch(dialog.data());
        dialog->setModal(true);
        // open() returns at once, unlike exec(), so no nested event loop runs; the coroutine is
        // suspended at the co_await instead.
        dialog->open();
        co_await qCoro(&watch, &DialogEndWatch::ended);
        std::optional<QString> choice;
        // The choice has to be read while the dialog still exists. deleteLater then leaves the
        // deletion to the event loop, so nothing is destroyed underneath the signal that woke this
        // coroutine.
        if (dialog) {
            choice = dialog->choice();
            dialog->deleteLater();
        }
        // A choice is dropped once the widget that asked has gone, so the caller doesn't act for a
        // context that no longer exists.
        if (!alive)
            co_return std::nullopt;
        co_return choice;
    }

    // Follows the same steps as compare but has no result to guard, so the context needs no
    // tracking after the window has been taken from it. The side's path and name are used here,
    // not its queue item.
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
    // Prefers the queue item when the side carries one; a side without an item is described by its
    // path and display name alone.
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
    // The question runs on m_prompts, so this object must live until the answer arrives. In
    // makeSortbayScreen it is part of ScreenDoors, which lives as long as the screen.
    QCoro::Task<bool> authorizeDeletion(QWidget* context, QString prompt) override
    {
        const bool allowed = co_await m_prompts.authorizeDeletion(context, prompt);
        co_return allowed;
    }

private:
    security::PinPrompts m_prompts;
};

// What one open screen borrows, gone with it.
struct ScreenDoors : QObject {
    // appFfprobePath is passed as a function and not called here, which leaves the moment of the
    // lookup to the service.
    ScreenDoors(CompositionRoot& root, db::AppDatabase* segments)
        : player(root.playerEnvironment(), &root.childProcesses(), segments),
          lock(root.pins()),
          probe(std::make_shared<QualityAnalysisService>(appFfprobePath, kToolTimeLimit, &root.childProcesses()))
    {}
    PlayerSortbayComparison player;
    PinSortbayDeletions lock;
    // The inspector's track lists and version comparisons; shared, as a read
    // that has started runs to its end after the screen has gone.
    std::shared_ptr<QualityAnalysisService> probe;
};

// Holds the prompts for as long as the question is open, whoever asked.
QCoro::Task<bool> authorizeWithPrompts(std::shared_ptr<security::PinPrompts> prompts, QWidget* context, QString action,
                                       QString refusalTitle)
{
    // prompts is a by-value parameter, so the coroutine's frame owns a share until it returns.
    // Captured in a coroutine lambda, it would be lost as soon as the lambda object was destroyed.
    const bool allowed = co_await prompts->authorizeDeletion(context, std::move(action), std::move(refusalTitle));
    co_return allowed;
}

}  // namespace

// Builds the doors first, then fills the links with closures, and creates the screen last. The
// closures hold plain pointers into root and open, so both have to outlive the screen. The screen
// gets no parent here, which leaves its ownership to the caller.
QWidget* makeSortbayScreen(CompositionRoot& root, OpenDatabase& open, OpenScreenById openScreen)
{
    sortbay::SortbayHub& hub = open.sortbay().hub();
    auto* doors = new ScreenDoors(root, hub.services().database);
    sortbay::SortbayScreenLinks links = sortbay::sortbayScreenLinks(hub);
    ChildProcesses* children = &root.childProcesses();
    links.revealInFileManager = [children](QString path) {
        RevealOptions options;
        options.children = children;
        return revealInFileManager(std::move(path), options);
    };
    LibraryWiring* library = &open.library();
    // This closure and the episode searches below capture the wiring and ask it for manualSearch()
    // at each call, so no reference to the service is stored in the links.
    links.pickEpisode = [library](QWidget* context, db::MediaItem item) {
        return sortbay::pickEpisodeFromService(library->manualSearch(), context, std::move(item));
    };
    links.findEpisode.search = [library](QString query, QString kind, std::optional<int> year) {
        return library->manualSearch().searchMetadataManually(std::move(query), std::move(kind), year);
    };
    links.findEpisode.seasonEpisodes = [library](qint64 series, qint64 season) {
        return library->manualSearch().loadTvdbSeasonEpisodes(series, season);
    };
    links.findEpisode.seriesExtended = [library](qint64 series) {
        return library->manualSearch().loadTvdbSeriesExtended(series);
    };
    CompositionRoot* lookups = &root;
    links.findEpisode.triedLanguages = [lookups] {
        return lookups->providers().metadataProxyClient().lastTriedLanguages();
    };
    // A share of its own for the closures below. Capturing doors instead would leave them with a
    // dangling pointer once the screen had deleted it.
    std::shared_ptr<QualityAnalysisService> probe = doors->probe;
    links.quality.measure = [probe](QString path) { return probe->scoreFile(std::move(path)); };
    // Without a database the trackList link stays unset. With one, the outer closure builds a
    // panel for a path and the inner one is the load that the panel is given, with its own copy of
    // the path.
    if (db::AppDatabase* database = hub.services().database)
        links.trackList = [database, probe](QString path) -> QWidget* {
            return new player::PlayerTrackPanel(
                [database, probe, path]() { return loadTrackInventoryForPath(*database, *probe, path); });
        };
    CompositionRoot* program = &root;
    links.unreachableFoldersBanner = [program, openScreen]() -> QWidget* {
        // The actions must exist before the banner does, yet one of them needs the banner as its
        // context. The shared holder closes that circle: it is empty while the actions are built,
        // filled right after, and null again once the banner is destroyed.
        auto shown = std::make_shared<QPointer<QWidget>>();
        UnreachableFoldersBanner::Actions actions;
        actions.recheck = [program]() { return program->runStorageHealthCheck(); };
        actions.manageFolders = [shown](bool backupFolder) {
            if (*shown)
                openSettingsScreen(*shown, backupFolder ? SettingsCategory::storageBackups : SettingsCategory::library);
        };
        auto* banner = new UnreachableFoldersBanner(program->storageHealth(), std::move(actions));
        *shown = banner;
        return banner;
    };
    links.lookupStateBanner = [program]() -> QWidget* { return makeLookupStateBanner(*program); };
    BackgroundJobGate* gate = &root.jobGate();
    links.processingIndicator = [gate]() -> QWidget* { return new ProcessingIndicator(*gate); };
    // The screen these open from; set once it exists.
    auto self = std::make_shared<QPointer<QWidget>>();
    links.openTrackRecord = [self, openScreen] {
        if (*self)
            openScreen(*self, QStringLiteral("track_record"), QStringLiteral("The Track Record screen"));
    };
    // Does nothing before the screen exists or after it has gone. An empty category is passed on
    // as it is.
    links.openSettings = [self](std::optional<SettingsCategory> category) {
        if (*self)
            openSettingsScreen(*self, category);
    };
    PipelinesWiring* pipelines = &open.pipelines();
    // Shared, so that the view's closure keeps the database alive, while the other pieces it
    // captures are plain pointers.
    std::shared_ptr<db::AppDatabase> database = open.sharedDatabase();
    PathAccessGuard* guard = &root.pathGuard();
    links.pipelinesView = [pipelines, program, database, guard](std::function<void()> back) -> QWidget* {
        PipelinesPanelLinks l;
        l.database = database;
        l.guard = guard;
        l.list = &pipelines->list();
        l.runs = &pipelines->runs();
        l.preferences = &program->settings();
        // A coroutine lambda without captures, so it may be destroyed while the chooser is open;
        // the context and title are in the frame. The list has one entry, or none when nothing was
        // picked.
        l.pickFiles = [](QWidget* context, QString title) -> QCoro::Task<QStringList> {
            const std::optional<QString> picked = co_await chooseFileToOpen(context, title);
            co_return picked ? QStringList{*picked} : QStringList{};
        };
        l.leave = std::move(back);
        for (const NamingPreset& preset : namingPresetCatalogue())
            l.namingPresets.push_back({preset.id, preset.label, preset.description});
        // One set of prompts per panel, shared with each question it starts, so a question can
        // outlast the panel that asked it.
        auto prompts = std::make_shared<security::PinPrompts>(program->pins());
        l.authorizeDeletion = [prompts](QWidget* context, QString action, QString refusalTitle) {
            return authorizeWithPrompts(prompts, context, std::move(action), std::move(refusalTitle));
        };
        return new PipelinesPanel(std::move(l));
    };
    auto* screen = new sortbay::SortbayScreen(std::move(links), doors->player, doors->lock);
    *self = screen;
    // The screen uses the player and the lock inside doors. As a child object, doors is deleted in
    // the base class destructor, after the screen's own members, so those never outlive what they
    // refer to.
    doors->setParent(screen);
    return screen;
}

// Callers have to accept null: a std::exception thrown while the client is fetched or the banner
// is built ends up in the log, and the screen goes without a banner. Exceptions of other types
// pass through.
QWidget* makeLookupStateBanner(CompositionRoot& root)
{
    try {
        auto* banner = new ProxyDegradedBanner(root.providers().metadataProxyClient(), &root.serviceStatus());
        banner->setOuterMargins(QMargins(8, 6, 8, 0));
        return banner;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("LookupStateBanner"), QString::fromUtf8(e.what()));
        return nullptr;
    }
}

}  // namespace pel::app
