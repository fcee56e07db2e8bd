// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ui/ProgramShell.h"
#include "app/composition/UpdatesWiring.h"

#include "app/composition/CompositionRoot.h"
#include "app/composition/JobsWiring.h"
#include "app/composition/OpenDatabase.h"
#include "app/composition/ui/LibraryScreens.h"
#include "app/composition/ui/VestibraStorageScreens.h"
#include "app/composition/ui/MatchIdOpening.h"
#include "app/composition/ui/SecurityScreens.h"
#include "app/composition/ui/SettingsScreens.h"
#include "app/composition/ui/SortbayScreens.h"
#include "app/composition/ui/TrackRecordScreens.h"
#include "app/settings/ui/SettingsScreen.h"
#include "core/settings/OnlineMode.h"
#include "database/access/AppDatabase.h"
#include "database/state/DatabaseProviders.h"
#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"
#include "jobs/upkeep/MaintenanceServices.h"
#include "library/metadata/MetadataProxyClient.h"
#include "media/player/ui/VideoPreviewDialog.h"
#include "servers/clients/ServerSources.h"
#include "servers/health/PlexTvdbNotice.h"
#include "servers/matchcheck/ui/MatchCheckerScreen.h"
#include "views/library/actions/EpisodeMove.h"
#include "views/track_record/TrackRecordSelection.h"
#include "core/guard/PathAccessGuard.h"
#include "security/audit/AuditLog.h"
#include "security/ui/InAppNoticeOverlay.h"

#include <QCoreApplication>
#include <QPointer>

#include <cerrno>

namespace pel::app {

// Joins the program's screens to the services of the root and the open database.
// programGateScreensFor returns a function that, run once the database is open, fills the links of
// the gate screens and asks programScreenTable for the builders of the home's screens. A builder
// makes its screen when it is called, and makeMatchCheckerScreen is one of the makers behind them.
// The links hold pointers into the root and the open database, so both must outlive the table and
// the screens made from it.
QWidget* makeMatchCheckerScreen(CompositionRoot& root, OpenDatabase& open, QWidget* parent,
                                MatchCheckerFixMatch openFixMatch)
{
    CompositionRoot* program = &root;
    OpenDatabase* database = &open;
    matchcheck::MatchCheckerScreenLinks links;
    ServersWiring& servers = database->servers();
    links.checker = &servers.matchChecker();
    links.openFixMatch = std::move(openFixMatch);
    db::AppDatabase* store = &database->database();
    links.openComparisonIssues = [store] { return matchcheck::readOpenComparisonIssues(*store); };
    links.store = &servers.issueStore();
    servers::ServerConnectionService* saved = &servers.connections();
    links.connections = [saved] { return matchcheck::connectionsByTypeOf(*saved); };
    links.processing = &program->processing();
    PreferencesAccess* settings = &program->settings();
    // Asked at the time of use, so switching online mode while the screen is open takes effect
    // without building it again.
    links.onlineMode = [settings] { return onlineModeOn(*settings); };
    links.openMatchIdLink = matchIdOpening(*settings);
    links.orderCheck = servers.orderCheck();
    links.openServerSettings = [](QWidget* from) { openSettingsScreen(from, SettingsCategory::serverIntegrations); };
    // A lambda that is a coroutine keeps its captures in the function object, not in the
    // coroutine's frame. The link must therefore stay alive until the task has ended; the same
    // holds for the other links here that return a task and capture something.
    links.plexTvdbNotices = [saved, store]() -> QCoro::Task<QList<servers::PlexTvdbServerNotice>> {
        QList<db::ServerConnectionRow> rows = co_await store->allServerConnections();
        QList<servers::PlexTvdbServerNotice> notices = co_await servers::loadPlexTvdbNotices(*saved, std::move(rows));
        co_return notices;
    };
    // A pass of its own over the saved servers: the server ids only, nothing identified afresh.
    const std::shared_ptr<db::AppDatabase> shared = database->sharedDatabase();
    links.pull = [program, shared, settings]() -> QCoro::Task<matchcheck::PullCounts> {
        MetadataProxyClient* client = &program->providers().metadataProxyClient();
        ServerIdentify::Setup setup;
        setup.database = shared;
        // This shared pointer has an address but no owner: it is built from an empty one, so
        // releasing it deletes nothing. The settings belong to the root, and an ordinary shared
        // pointer would delete them when the setup goes away.
        setup.preferences = std::shared_ptr<PreferencesAccess>(std::shared_ptr<void>(), settings);
        setup.secureStore = &program->secureStore();
        setup.client = client;
        setup.gate = &program->jobGate();
        // Lives in the coroutine's frame, so it stays valid across the wait for the pull below and
        // is gone when the pull ends.
        ServerIdentify identify(std::move(setup), servers::serverSourceFor);
        // Read once before the pull starts; a switch of online mode during the pull does not
        // change the value it was given.
        const bool online = onlineModeOn(*settings);
        const matchcheck::SeriesNameOf names = matchcheck::cachedThenOnlineSeriesName(*shared, client);
        const matchcheck::PullCounts counts =
            co_await matchcheck::pullServerMatchChanges(*shared, identify, names, online);
        co_return counts;
    };
    // With no scheduler, both the read and the set link stay empty. The two belong together: one
    // without the other would show a state that cannot be changed, or change one that cannot be
    // shown.
    if (jobs::BackgroundMaintenanceScheduler* scheduler = database->jobs().maintenance().scheduler()) {
        links.readAutoRun = [scheduler] {
            const QString id = QStringLiteral("server_audit");
            return matchcheck::AuditAutoRun{scheduler->isJobEnabled(id), scheduler->lastRunTime(id)};
        };
        // Writes the job's enabled key to the settings and does not call the scheduler. The job id
        // must be the one readAutoRun uses, or the switch would show a different job from the one
        // it sets.
        links.setAutoRun = [settings](bool enabled) {
            return jobs::BackgroundMaintenanceScheduler::enabledKey(QStringLiteral("server_audit"))
                .store(*settings, enabled);
        };
    }
    // The player opens over the screen's window.
    const player::PlayerEnvironment playerEnvironment = program->playerEnvironment();
    // The play link needs the screen, which does not exist until the links are complete. The
    // shared slot solves this: it is empty here, the link keeps a handle on it, and it is filled
    // after the screen is made. Being a QPointer, it goes back to null when the screen is
    // destroyed, and play then does nothing.
    const auto owner = std::make_shared<QPointer<QWidget>>();
    links.play = [playerEnvironment, owner](QString address, QString title, QString server) {
        if (*owner)
            player::showVideoPreview(playerEnvironment,
                                     player::VideoPreviewItem::fromServerItem(address, title, server),
                                     (*owner)->window());
    };
    // "Rename the file" follows through the library's one rename step.
    EpisodeMoveServices move;
    // The move services are filled here and then copied into followRename's link. The guard, locks
    // and journal stay with their owners, while the audit step holds the shared database handle.
    move.database = store;
    move.locks = &program->pathLocks();
    move.journal = &database->moveJournal();
    move.guard = &program->pathGuard();
    move.audit = [shared](QString operation, QString target, Json details) {
        return security::recordAuditGuarded(shared, operation, target, details);
    };
    // Answers whether the move was recorded, which is the one part of the result passed on to the
    // screen.
    links.followRename = [move](QString from, QString to) -> QCoro::Task<bool> {
        const FollowRenameResult followed =
            co_await followRename(move, QStringLiteral("rename"), from, QStringLiteral("Match Checker"), to);
        co_return followed.recorded;
    };
    links.guard = &program->pathGuard();
    PathAccessGuard* guard = &program->pathGuard();
    // Both ends are asked before the disk is touched. A refusal of either path comes back as
    // EACCES, in the same form as a failure of the rename itself, so the caller has one kind of
    // result to handle.
    links.renameFile = [guard](const QString& from, const QString& to) -> FsResult {
        if (guard->denialReason(from) || guard->denialReason(to))
            return FsResult{EACCES};
        return renameNoReplace(from, to);
    };
    auto* screen = new matchcheck::MatchCheckerScreen(links, parent);
    *owner = screen;
    return screen;
}

// Makes the table in an order that matters: storage view, Track Record, support and Match Checker
// first, then a copy of the table for the Sortbay to open from, and the Sortbay's own entry last.
// A screen inserted after that copy can be opened from home but not from inside the Sortbay.
QHash<QString, ScreenBuilder> programScreenTable(CompositionRoot& root, OpenDatabase& open, SecurityScreens& security,
                                                 ProgramScreenKit kit)
{
    CompositionRoot* program = &root;
    OpenDatabase* database = &open;
    security::PinPrompts* prompts = &security.prompts();
    QHash<QString, ScreenBuilder> screens;
    // The storage view leads into the Sortbay, whose builder is made below and
    // held by the table's own Sortbay entry: the storage view only looks it up,
    // so the builders that open each other hold no ring that is never freed.
    const auto sortbay = std::make_shared<ScreenBuilder>();
    // The Sortbay's builder holds the copied table, whose "vestibra" entry holds this link. A
    // strong pointer here would lead back to the Sortbay's builder and close the ring.
    const std::weak_ptr<ScreenBuilder> sortbayLink = sortbay;
    screens.insert(QStringLiteral("vestibra"), [program, database, prompts, notice = kit.cleanupNotice, sortbayLink] {
        return makeVestibraStorageScreen(*program, *database, *prompts, notice, [sortbayLink]() -> QWidget* {
            // Gives null once the last copy of the Sortbay entry is gone, and the storage view
            // then gets no widget. Someone who takes just the "vestibra" builder out of a table
            // and drops the rest ends up in that case.
            const std::shared_ptr<ScreenBuilder> builder = sortbayLink.lock();
            return builder && *builder ? (*builder)() : nullptr;
        });
    });
    // One selection for the table and its copies: Track Record opened from home and from the
    // Sortbay works on the same object, which also outlasts the single screen.
    const auto selection = std::make_shared<track_record_view::TrackRecordSelection>();
    screens.insert(QStringLiteral("track_record"), [program, database, prompts, selection] {
        return makeTrackRecordScreen(*program, *database, *prompts, selection);
    });
    screens.insert(QStringLiteral("support"), [program] { return makeSupportScreen(*program); });
    screens.insert(QStringLiteral("match_checker"),
                   [program, database] { return makeMatchCheckerScreen(*program, *database); });
    // The Sortbay opens the others (Track Record, settings) through the same table.
    const auto others = std::make_shared<const QHash<QString, ScreenBuilder>>(screens);
    // An id that is not in the copied table gives an empty builder. When openScreen answers false,
    // `what` is logged, so it should name the screen in words a log reader knows.
    const OpenScreenById openById = [others](QWidget* from, const QString& id, const QString& what) {
        if (!openScreen(from, others->value(id)))
            logNotOpened(what);
    };
    *sortbay = [program, database, openById] { return makeSortbayScreen(*program, *database, openById); };
    // This entry owns the builder that the storage view finds through its weak link. It must stay
    // a strong pointer, and it comes after the copy, so the Sortbay has no entry for itself.
    screens.insert(QStringLiteral("sortbay"), [sortbay] { return (*sortbay)(); });
    return screens;
}

// Both arguments are captured by reference in the options' callbacks, so the root and the security
// screens must live as long as the shell that uses them.
AppShell::Options programShellOptions(CompositionRoot& root, SecurityScreens& security)
{
    AppShell::Options options;
    options.version = QCoreApplication::applicationVersion();
    options.startStallWatchdog = [&root] { root.stallWatchdog().start(); };
    options.decorateRootView = [&root, &security](QWidget* view) {
        security::InAppNoticeOverlay::install(view, root.inAppNotices());
        SettingsScreenHost::install(view, programSettingsPages(root, security));
    };
    return options;
}

// Keeps the security screens by reference and the kit by value. The returned function reads the
// open database straight away, so it must not run before the root has one.
GateScreensFor programGateScreensFor(SecurityScreens& security, ProgramScreenKit kit)
{
    return [&security, kit](CompositionRoot& r) {
        OpenDatabase& open = *r.open();
        NamingServices& naming = open.naming().services();
        ProgramScreenLinks links;
        links.controller = &open.jobs().appController();
        links.theme = &r.theme();
        links.preferences = &r.settings();
        links.firstRun.theme = &r.theme();
        links.firstRun.enrichment = &open.jobs().startupParts().enrichment();
        links.firstRun.database = r.database();
        links.firstRun.onboardingChanged = [&r] { r.onboardingCompleted().invalidate(); };
        links.firstRun.setOptIns = [&r](bool crashReports, bool usageTelemetry) {
            return r.telemetry().setOptIns(crashReports, r.settings(), usageTelemetry);
        };
        security::PinPrompts* prompts = &security.prompts();
        links.authorizeDeletion = [prompts](QWidget* context, QString message, QString title, QString detail) {
            // The prompt takes an optional detail while the link passes a plain string, so the
            // prompt gets a detail here even when the string is empty.
            std::optional<QString> extra(std::move(detail));
            return prompts->authorizeDeletion(context, std::move(message), std::move(title), std::move(extra));
        };
        servers::ServerConnectionService* servers = &open.servers().connections();
        // The four strings arrive by value and move into a form in the coroutine's frame, where
        // they stay valid while the server is being added, whatever the calling page does
        // meanwhile.
        links.addServer = [servers](QString kind, QString name, QString url, QString token) -> QCoro::Task<> {
            servers::ServerConnectionForm form;
            form.serverType = std::move(kind);
            form.name = std::move(name);
            form.url = std::move(url);
            form.typedToken = std::move(token);
            co_await servers->addServerIntegration(form);
        };
        LinuxUpdates* updates = &r.linuxUpdates();
        links.setChannel = [updates](UpdateChannel channel) -> QCoro::Task<> {
            co_await updates->service().onChannelChanged(channel);
        };
        links.lookupStateBanner = [&r]() -> QWidget* { return makeLookupStateBanner(r); };
        links.unreachableFoldersBanner = [&r]() -> QWidget* { return makeUnreachableFoldersBanner(r); };
        links.workStatusIndicator = [&r]() -> QWidget* { return makeWorkStatusIndicator(r); };
        links.screens = programScreenTable(r, open, security, kit);
        SupportService* support = &r.support();
        links.unseenSupportReplies = [support] { return support->unreadCount(); };
        AppSettings& settings = naming.settings();
        // The unlock step comes from the gate, which knows what to show next; the lock screen is
        // just handed it to run.
        return programGateScreens(settings, std::move(links), [&security](std::function<void()> unlock) -> QWidget* {
            return security.lockScreen(std::move(unlock));
        });
    };
}

}  // namespace pel::app
