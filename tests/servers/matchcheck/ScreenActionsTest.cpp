// SPDX-License-Identifier: GPL-3.0-or-later
// The Match Checker screen's actions against a fake Jellyfin server: a fix
// of one issue, a refused fix, an automatic run, ignoring, and the letter
// jump bar and episode-order card beside them.

#include "core/types/BackgroundJobEntry.h"
#include "core/types/PelError.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/KitControls.h"
#include "core/ui/ToggleSwitch.h"
#include "core/ui/UiScaleScope.h"
#include "database/access/AppDatabase.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "servers/matchcheck/AuditSnapshot.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/ui/IgnoredIssueList.h"
#include "servers/matchcheck/ui/LetterJumpBar.h"
#include "servers/matchcheck/ui/MatchCheckerScreen.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"
#include "servers/matchcheck/ui/PlexOrderCard.h"
#include "servers/matchcheck/ui/ReviewPushDialog.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <initializer_list>

namespace pel::matchcheck {
namespace {

using test::FakeHttpServer;
using test::FakeMediaServer;

// Exercises the Match Checker screen and its side widgets end to end: issues are stored in a test
// database, the screen lists them, and fixes go over HTTP to a fake Jellyfin server. Tests set up
// stored issues and scripted server answers before building a screen, since the screen loads its
// lists as it opens. After an action they compare the places that must agree: the notice, the
// stored status, the track record, the list model and the id on the server. Loading and list
// refreshes are waited for by polling. Plain tests at intervals cover the texts and the arithmetic
// behind the widgets.
const QString kScreenToken = QStringLiteral("secret-token-3");

// Holds one fake server with three films and three open issues, one per film, that the tests
// share. On the server each film has TMDB id 1, while the library says 100 for Alien, 101 for
// Brazil and 102 for Heat.
class ScreenActions : public ::testing::Test {
protected:
    ScreenActions() : jellyfin(FakeMediaServer::Kind::jellyfin)
    {
        jellyfin.token = kScreenToken;
        jellyfin.users = Json::array({Json{{"Id", "u1"}, {"Name", "admin"}, {"Policy", {{"IsAdministrator", true}}}}});
        MatchCheckerLinks links;
        links.database = db.database.get();
        // The checker knows no saved servers, so a scan adds nothing and the issues stored below
        // remain the whole list.
        links.savedServers = []() -> QCoro::Task<QList<SavedServer>> { co_return QList<SavedServer>(); };
        checker = std::make_unique<MatchChecker>(std::move(links));
        // The tab is kept by the checker, not the screen, so it has to be set before a screen is
        // built on it.
        checker->setTab(MatchCheckerTab::vsLocal);
        const QStringList films{QStringLiteral("Alien"), QStringLiteral("Brazil"), QStringLiteral("Heat")};
        for (int i = 0; i < films.size(); ++i) {
            // Server ids run from j1 to j3 in film order. Later tests use them to script the
            // answer for one particular film.
            const QString id = QStringLiteral("j%1").arg(i + 1);
            jellyfin.items.insert(id, Json{{"Id", id.toStdString()},
                                           {"Name", films[i].toStdString()},
                                           {"Type", "Movie"},
                                           {"ProviderIds", Json{{"Tmdb", "1"}}}});
            ServerMatchIssue issue;
            issue.filePath = QStringLiteral("/films/%1.mkv").arg(films[i]);
            issue.serverType = QStringLiteral("jellyfin");
            issue.serverName = QStringLiteral("Den");
            issue.serverGuid = id;
            issue.serverTitle = films[i];
            issue.serverTmdbId = 1;
            issue.localTitle = films[i];
            issue.localTmdbId = 100 + i;
            issue.issueType = QStringLiteral("id_mismatch");
            issue.status = QStringLiteral("open");
            // Each save is awaited in turn, so the row ids follow the film order and the statuses
            // can be checked by position.
            test::await(store.saveIssue(issue));
        }
    }

    // Builds a fresh set of links to the fixture's objects. It copies the current checker pointer,
    // so a test that replaces the checker must do so before calling this.
    MatchCheckerScreenLinks links()
    {
        MatchCheckerScreenLinks l;
        l.checker = checker.get();
        db::AppDatabase* database = db.database.get();
        l.openComparisonIssues = [database] { return readOpenComparisonIssues(*database); };
        l.store = &store;
        // The address and the database pointer are copied into the functions, which may run long
        // after this method has returned.
        const QString url = jellyfin.baseUrl();
        l.connections = [url]() -> QCoro::Task<ConnectionsByType> {
            ConnectionsByType c;
            c.insert(QStringLiteral("jellyfin"),
                     servers::makeServerConnection(QStringLiteral("jellyfin"), url, kScreenToken));
            co_return c;
        };
        // Agrees to each question and keeps its title, so a test can prove that the user was asked
        // before anything was sent.
        l.confirm = [this](QString title, QString, QString) -> QCoro::Task<bool> {
            asked << title;
            co_return true;
        };
        // Long enough for a loopback answer on a loaded machine; a stalled one still ends within the test.
        l.limits = FixLimits{std::chrono::milliseconds(1500), std::chrono::milliseconds(1500)};
        return l;
    }
    // Reads the notices from the overlay on the screen's body. The list is empty while no overlay
    // exists, so callers can poll it from the start.
    QStringList noticeTitles(QWidget* screen)
    {
        QStringList out;
        if (NoticeOverlay* overlay = NoticeOverlay::of(screen->findChild<QWidget*>(QStringLiteral("match-body"))))
            for (NoticeBar* bar : overlay->bars())
                out << bar->title();
        return out;
    }
    // Reads the stored statuses straight from the database in the order the issues were saved,
    // independent of what the screen shows.
    QStringList statuses()
    {
        QStringList out;
        for (const ServerMatchIssue& i :
             test::await(db.database->selectRecords<ServerMatchIssue>(QStringLiteral("ORDER BY id"))))
            out << i.status;
        return out;
    }

    // Members are built in this order and destroyed in reverse. The database comes first because
    // the store is bound to it and the checker holds a plain pointer to it.
    dbtest::StartupDatabase db;
    ServerMatchChecker store{*db.database};
    FakeMediaServer jellyfin;
    std::unique_ptr<MatchChecker> checker;
    QStringList asked;
};

// Sends the same fix twice. The first is refused and must leave no trace in the database; the
// second goes through and must show up in all of them: server, track record, status and list.
TEST_F(ScreenActions, FixingOneIssueRecordsItAndARefusalSaysSo)
{
    MatchCheckerScreen screen(links());
    screen.show();
    // Checks the model's signals and indexes during each change and aborts on the first
    // inconsistency, so a broken row removal fails here instead of in a view.
    QAbstractItemModelTester tester(&screen.comparisonModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTRY_COMPARE_WITH_TIMEOUT(screen.comparisonModel().issueCount(), 3, 5000);

    FakeHttpServer::Answer refused;
    refused.status = 500;
    // One queued answer covers one request. The refusal meets the first fix, and the second gets
    // the fake's normal behaviour.
    jellyfin.http().enqueue("POST", QStringLiteral("/Items/j1"), refused);
    screen.selectIssue(0);
    ASSERT_TRUE(screen.selectedIssue());
    EXPECT_EQ(screen.selectedIssue()->serverGuid, QStringLiteral("j1"));
    test::await(screen.fixSelected());
    EXPECT_TRUE(noticeTitles(&screen).contains(QStringLiteral("Server rejected the change — match not updated")));
    // A refusal may not be recorded as a change, since a track record entry stands for something
    // that really happened.
    EXPECT_TRUE(test::await(db.database->selectRecords<TrackRecordEntry>()).isEmpty());
    EXPECT_EQ(statuses(), (QStringList{QStringLiteral("open"), QStringLiteral("open"), QStringLiteral("open")}));

    // The issue is not selected again, so this also shows that a refused fix leaves the selection
    // in place.
    test::await(screen.fixSelected());
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Fix match on server"), QStringLiteral("Fix match on server")}));
    EXPECT_TRUE(noticeTitles(&screen).contains(QStringLiteral("Match fixed on Jellyfin server")));
    EXPECT_EQ(jellyfin.items.value(QStringLiteral("j1"))["ProviderIds"]["Tmdb"], "100");
    const QList<TrackRecordEntry> entries = test::await(db.database->selectRecords<TrackRecordEntry>());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front().changeType, QStringLiteral("server_match"));
    // A single fix carries no batch id; those of an automatic run share one.
    EXPECT_FALSE(entries.front().batchId);
    EXPECT_EQ(statuses().front(), QStringLiteral("fixed_on_server"));
    QTRY_COMPARE_WITH_TIMEOUT(screen.comparisonModel().issueCount(), 2, 5000);

    // Ignoring moves the issue out of the open list.
    screen.selectIssue(0);
    test::await(screen.ignoreSelected());
    // With Alien fixed, row 0 is now Brazil, the second stored issue, hence index 1.
    EXPECT_EQ(statuses()[1], QStringLiteral("ignored"));
    QTRY_COMPARE_WITH_TIMEOUT(screen.comparisonModel().issueCount(), 1, 5000);
}

// The audit list comes from a stored snapshot and not from the issue table. A fix therefore has to
// update that snapshot, including its record of items already audited.
TEST_F(ScreenActions, AnAuditFixThatIsRefusedWritesNothingAndAnAcceptedOneIsAuditedAfresh)
{
    AuditSnapshot snapshot;
    ServerMatchIssue issue;
    issue.filePath = QStringLiteral("/films/Heat.mkv");
    issue.serverType = QStringLiteral("jellyfin");
    issue.serverName = QStringLiteral("Den");
    issue.serverGuid = QStringLiteral("j3");
    issue.serverTitle = QStringLiteral("Ronin");
    issue.serverTmdbId = 1;
    issue.localTitle = QStringLiteral("Heat");
    issue.localTmdbId = 949;
    issue.issueType = QStringLiteral("wrong_match");
    snapshot.issues << issue;
    // The item is listed as already audited, with a text describing its state at that time. A
    // successful fix has to remove this entry.
    snapshot.audited.insert(QStringLiteral("j3"), QStringLiteral("|1|||Ronin"));
    snapshot.scanned = 1;
    // The snapshot must be stored and the tab switched before the screen is built, because that is
    // what it loads on opening.
    test::await(storeAuditSnapshot(*db.database, snapshot, QDateTime::currentDateTimeUtc()));
    checker->setTab(MatchCheckerTab::serverAudit);
    MatchCheckerScreen screen(links());
    screen.show();
    QTRY_COMPARE_WITH_TIMEOUT(screen.auditModel().issueCount(), 1, 5000);

    FakeHttpServer::Answer refused;
    refused.status = 500;
    jellyfin.http().enqueue("POST", QStringLiteral("/Items/j3"), refused);
    screen.selectIssue(0);
    test::await(screen.fixSelected());
    EXPECT_TRUE(noticeTitles(&screen).contains(QStringLiteral("Server returned an error — match was not updated")));
    EXPECT_TRUE(test::await(db.database->selectRecords<TrackRecordEntry>()).isEmpty());
    // After the refusal the issue stays in the list and can be tried again.
    EXPECT_EQ(screen.auditModel().issueCount(), 1);

    // The undo of this fix may put the old match back; the next audit must not take it as seen.
    test::await(screen.fixSelected());
    EXPECT_EQ(jellyfin.items.value(QStringLiteral("j3"))["ProviderIds"]["Tmdb"], "949");
    const QList<TrackRecordEntry> entries = test::await(db.database->selectRecords<TrackRecordEntry>());
    ASSERT_EQ(entries.size(), 1);
    // The track record keeps the server's former title, Ronin, as the original name, not the name
    // of the library file.
    EXPECT_EQ(entries.front().originalFileName, QStringLiteral("Ronin"));
    EXPECT_EQ(screen.auditModel().issueCount(), 0);
    // Reads the snapshot back from the database, because the next audit starts from there and not
    // from the screen's model.
    const auto forgotten = [&] {
        const std::optional<AuditSnapshot> stored = test::await(loadAuditSnapshot(*db.database));
        return stored && stored->issues.isEmpty() && !stored->audited.contains(QStringLiteral("j3"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(forgotten(), 5000);
}

// One server answer out of three hangs. The run has to give up on that film after its limit and
// still finish the others.
TEST_F(ScreenActions, AnAutomaticRunFixesWhatItCanAndTheStalledOneWaitsNoLongerThanItsLimit)
{
    FakeHttpServer::Answer stall;
    stall.stall = true;
    // The stall is placed on reading Brazil's item, the middle one, so that Heat after it proves
    // the run goes on.
    jellyfin.http().enqueue("GET", QStringLiteral("/Users/u1/Items/j2"), stall);
    MatchCheckerScreen screen(links());
    screen.show();
    QTRY_COMPARE_WITH_TIMEOUT(screen.comparisonModel().issueCount(), 3, 5000);
    test::await(screen.autoFixAll());
    EXPECT_EQ(asked, QStringList{QStringLiteral("Auto-fix all issues")});
    EXPECT_TRUE(noticeTitles(&screen).contains(QStringLiteral("Fixed 2 of 3 issues on servers")));
    // Brazil stays open, so a later run can take it up again.
    EXPECT_EQ(statuses(), (QStringList{QStringLiteral("fixed_on_server"), QStringLiteral("open"),
                                       QStringLiteral("fixed_on_server")}));
    const QList<TrackRecordEntry> entries = test::await(db.database->selectRecords<TrackRecordEntry>());
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].batchId);
    // Both entries carry the same batch id, which ties the fixes of one run together.
    EXPECT_EQ(entries[0].batchId, entries[1].batchId);
    // The flag must drop again even when part of the run failed, or the checker would go on
    // reporting a fix in progress.
    EXPECT_FALSE(checker->state().fixing);
}

// Replaces the batch step with one that fails outright, and checks that the failure reaches the
// processing entry and a notice instead of leaving the run marked as active.
TEST_F(ScreenActions, AFailedAutomaticRunMarksItsProcessingEntryFailed)
{
    ProcessingCenter processing;
    MatchCheckerScreenLinks l = links();
    l.processing = &processing;
    l.fixBatch = [](ServerMatchChecker&, ConnectionsByType, QList<ServerMatchIssue>, std::function<void(int, int)>,
                    FixTiming*, FixLimits) -> QCoro::Task<ServerFixBatchResult> {
        throw PelError(QStringLiteral("the issue store is gone"));
        // This line is not reached, but the co_return makes the lambda a coroutine. The exception
        // is then kept in the task and thrown where the caller awaits it, not during the call
        // itself.
        co_return ServerFixBatchResult();
    };
    MatchCheckerScreen screen(std::move(l));
    screen.show();
    QTRY_COMPARE_WITH_TIMEOUT(screen.comparisonModel().issueCount(), 3, 5000);
    test::await(screen.autoFixAll());
    // The automatic run registers itself under this fixed id, which is how its entry is found
    // afterwards.
    const std::optional<BackgroundJobEntry> entry = processing.findById(QStringLiteral("match_check_autofix"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->state, ProcessingState::failed);
    EXPECT_EQ(entry->step, QStringLiteral("The fix could not be completed"));
    EXPECT_TRUE(noticeTitles(&screen).contains(QStringLiteral("Could not fix these matches")));
    EXPECT_FALSE(checker->state().fixing);
}

// The header's action tells what it found, refuses while offline, and the
// comparison tab starts its first scan when it opens without one.
TEST_F(ScreenActions, TheServerActionsSayTheirOutcomeAndNeedOnlineMode)
{
    // Both switches are captured by reference, so the test can go on- or offline and break the
    // server list without building the checker again.
    bool onlineMode = false;
    bool serversFail = false;
    MatchCheckerLinks checkerLinks;
    checkerLinks.database = db.database.get();
    checkerLinks.savedServers = [&serversFail]() -> QCoro::Task<QList<SavedServer>> {
        if (serversFail)
            throw PelError(QStringLiteral("the server list is unreadable"));
        co_return QList<SavedServer>();
    };
    checkerLinks.onlineMode = [&onlineMode] { return onlineMode; };
    // The fixture's checker has no online switch, so a new one takes its place before links()
    // hands out its pointer.
    checker = std::make_unique<MatchChecker>(std::move(checkerLinks));
    checker->setTab(MatchCheckerTab::vsLocal);
    MatchCheckerScreenLinks l = links();
    l.onlineMode = [&onlineMode] { return onlineMode; };
    auto screen = std::make_unique<MatchCheckerScreen>(std::move(l));
    screen->show();
    const auto lastScan = [&] { return screen->findChild<QLabel*>(QStringLiteral("match-last-scan")); };
    // No action was triggered here: opening the comparison tab without an earlier scan tries to
    // start one, and being offline turns it into this notice.
    QTRY_VERIFY_WITH_TIMEOUT(noticeTitles(screen.get()).contains(QStringLiteral("Match checking requires online mode")),
                             5000);
    EXPECT_FALSE(checker->state().lastScanAt);
    // Without a scan there is no time to show, so the label is hidden. isVisibleTo asks whether
    // the widget is hidden within its parent, whatever the state of the window.
    EXPECT_FALSE(lastScan()->isVisibleTo(screen.get()));

    // Online, the tab's opening runs the first scan.
    onlineMode = true;
    screen = std::make_unique<MatchCheckerScreen>(links());
    screen->show();
    QTRY_VERIFY_WITH_TIMEOUT(checker->state().lastScanAt.has_value(), 5000);
    // With no saved servers the scan succeeds and finds nothing, which is reported as an outcome
    // of its own.
    QTRY_VERIFY_WITH_TIMEOUT(noticeTitles(screen.get()).contains(QStringLiteral("Nothing changed — no new issues")),
                             5000);
    EXPECT_TRUE(lastScan()->isVisibleTo(screen.get()));
    EXPECT_EQ(lastScan()->text(), QStringLiteral("Last scan: just now"));

    serversFail = true;
    test::await(screen->runPrimary(false));
    // The exception from the server list ends as a notice; awaiting the action does not throw.
    EXPECT_TRUE(noticeTitles(screen.get()).contains(QStringLiteral("Could not finish the match scan")));
    EXPECT_FALSE(noticeTitles(screen.get()).contains(QStringLiteral("Scan finished: ")));

    // The audit tab: its own offline notice, its error and its outcome.
    checker->setTab(MatchCheckerTab::serverAudit);
    // The server list still fails, so the same button now gives the audit's own error text.
    test::await(screen->runPrimary(false));
    EXPECT_TRUE(
        noticeTitles(screen.get()).contains(QStringLiteral("Could not check your matches against your servers")));
    // The last-scan line belongs to the comparison tab and is hidden here even though a scan has
    // taken place.
    EXPECT_FALSE(lastScan()->isVisibleTo(screen.get()));
    serversFail = false;
    test::await(screen->runPrimary(true));
    EXPECT_TRUE(noticeTitles(screen.get()).contains(QStringLiteral("No match issues found")));
    onlineMode = false;
    MatchCheckerScreenLinks offline = links();
    offline.onlineMode = [&onlineMode] { return onlineMode; };
    screen = std::make_unique<MatchCheckerScreen>(std::move(offline));
    screen->show();
    test::await(screen->runPrimary(false));
    EXPECT_TRUE(noticeTitles(screen.get()).contains(QStringLiteral("Server audit requires online mode")));
}

// A notice stands for seconds; over the header it would take the clicks
// meant for the tabs and the scan buttons, at every window size.
TEST_F(ScreenActions, NoticesLeaveTheHeaderControlsFree)
{
    for (const QSize size : {QSize(1280, 720), QSize(800, 500)}) {
        SCOPED_TRACE(size.width());
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        MatchCheckerScreenLinks l = links();
        // Being offline is a quick way to get a notice on opening, without any server answer.
        l.onlineMode = [] { return false; };
        auto* screen = new MatchCheckerScreen(std::move(l), &window);
        column->addWidget(screen);
        window.resize(size);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(noticeTitles(screen).contains(QStringLiteral("Match checking requires online mode")),
                                 5000);
        NoticeOverlay* overlay = NoticeOverlay::of(screen->findChild<QWidget*>(QStringLiteral("match-body")));
        ASSERT_TRUE(overlay);
        QTRY_VERIFY(overlay->isVisible());
        // The overlay and the buttons have different parents, so both are mapped to window
        // coordinates before their rectangles are compared.
        const QRect bars(overlay->mapTo(&window, QPoint(0, 0)), overlay->size());
        int checked = 0;
        for (QPushButton* control : screen->findChildren<QPushButton*>()) {
            // The two tabs are recognised by their text and the scan and fix buttons by object
            // name; other buttons of the screen do not matter here.
            const bool header = control->text() == QStringLiteral("Your server's own matches") ||
                                control->text() == QStringLiteral("Where PEL and your server disagree") ||
                                control->objectName() == QStringLiteral("match-full-audit") ||
                                control->objectName() == QStringLiteral("match-primary") ||
                                control->objectName() == QStringLiteral("match-autofix");
            // A hidden button cannot be covered, and its position may be out of date.
            if (!header || !control->isVisibleTo(&window))
                continue;
            ++checked;
            EXPECT_FALSE(bars.intersects(QRect(control->mapTo(&window, QPoint(0, 0)), control->size())))
                << control->text().toStdString();
        }
        // Guards the loop itself: if the texts or names changed, no button would be compared and
        // the test would pass without checking anything.
        EXPECT_GE(checked, 3);
        // The notices hang on the screen's body. An overlay on the whole window would lie over the
        // header.
        EXPECT_FALSE(NoticeOverlay::of(&window));
        // The header's texts shrink with the window like the kit buttons, so
        // the scan button stays in reach.
        for (QWidget* text :
             std::initializer_list<QWidget*>{screen->findChild<QLabel*>(QStringLiteral("match-last-scan")),
                                             screen->findChild<QLabel*>(QStringLiteral("match-summary")),
                                             screen->findChild<QLabel*>(QStringLiteral("match-progress"))}) {
            ASSERT_TRUE(text);
            // The expected size is worked out with the same scale the widget uses, so the check
            // holds in both the large and the small window.
            EXPECT_EQ(text->font().pointSizeF(), uiScaleOf(text).fontSize(KitButton::kDesignFontSize))
                << text->objectName().toStdString();
        }
        for (QPushButton* control : screen->findChildren<QPushButton*>()) {
            if (control->text() == QStringLiteral("Your server's own matches")) {
                EXPECT_EQ(control->font().pointSizeF(), uiScaleOf(control).fontSize(KitButton::kDesignFontSize));
            }
        }
    }
}

TEST(ServerActionTexts, ScanOutcomesAndTheLastScanLine)
{
    // The cases cover plural and singular, and each half of the sentence alone. The cleared part
    // is left out at 0, and with both at 0 another sentence takes its place.
    const struct {
        int added;
        int cleared;
        const char* title;
    } outcomes[] = {
        {3, 0, "Scan finished: 3 new issues"},
        {1, 1, "Scan finished: 1 new issue, cleared 1 that no longer apply"},
        {0, 2, "Scan finished: cleared 2 that no longer apply"},
        {0, 0, "Nothing changed — no new issues"},
    };
    for (const auto& o : outcomes)
        EXPECT_EQ(scanOutcomeTitle(o.added, o.cleared), QString::fromUtf8(o.title));
    // A fixed time is passed in, so the results do not depend on the clock.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-05-01T08:00:00Z"), Qt::ISODate);
    const struct {
        qint64 secondsAgo;
        const char* text;
    } lines[] = {
        {59, "Last scan: just now"},
        {60, "Last scan: 1m ago"},
        {23 * 3600 + 59 * 60, "Last scan: 23h ago"},
        {24 * 3600, "Last scan: 1d ago"},
    };
    for (const auto& l : lines)
        EXPECT_EQ(describeLastScan(now.addSecs(-l.secondsAgo), now), QString::fromUtf8(l.text)) << l.secondsAgo;
}

// Identify opens the matching dialog for the library row behind an issue. Afterwards the row
// decides: if it has gained an id, the open issues of that file are cleared, otherwise they stay.
TEST_F(ScreenActions, IdentifyOpensTheFixMatchForTheLibraryRowAndClearsWhatItResolved)
{
    const QString film = QStringLiteral("/library/Heat (1995)/Heat (1995).mkv");
    const QString episode = QStringLiteral("/library/Lost/Season 1/Lost - S01E01.mkv");
    // An empty update, so these direct inserts announce no table change.
    const std::optional<db::TableUpdate> unannounced;
    db::Values filmArgs;
    filmArgs.push_back(db::Value(film));
    test::await(db.database->execute(QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension, "
                                                    "file_size, title, added_at) VALUES (?, 'Heat (1995).mkv', "
                                                    "'.mkv', 0, 'Heat', 1700000000)"),
                                     filmArgs, unannounced));
    db::Values episodeArgs;
    episodeArgs.push_back(db::Value(episode));
    test::await(db.database->execute(QStringLiteral("INSERT INTO library_episodes (file_path, file_name, extension, "
                                                    "file_size, show_name, season, episode, added_at) VALUES (?, "
                                                    "'Lost - S01E01.mkv', '.mkv', 0, 'Lost', 1, 1, 1700000000)"),
                                     episodeArgs, unannounced));
    // Stores an open issue whose server path is the library path with /data in front. The link to
    // the library row runs through localFilePath, not through the server path.
    const auto missingId = [this](const QString& local) {
        ServerMatchIssue issue;
        issue.filePath = QStringLiteral("/data") + local;
        issue.serverType = QStringLiteral("jellyfin");
        issue.serverName = QStringLiteral("Den");
        issue.serverTitle = QStringLiteral("Server title");
        issue.localFilePath = local;
        issue.issueType = QStringLiteral("missing_local_id");
        issue.status = QStringLiteral("open");
        test::await(store.saveIssue(issue));
        return issue;
    };
    const ServerMatchIssue filmIssue = missingId(film);
    // A second issue for the same film, to show that clearing goes by file and not by the one
    // issue that was clicked.
    missingId(film);
    const ServerMatchIssue episodeIssue = missingId(episode);

    struct Opened {
        std::optional<db::LibraryEpisode> episode;
        std::optional<db::LibraryMovie> film;
    };
    QList<Opened> opened;
    bool giveAnId = false;
    MatchCheckerScreenLinks l = links();
    db::AppDatabase* database = db.database.get();
    // Stands in for the dialog. It records the row it was opened for and, when told to, writes an
    // id into that row as a real match would.
    l.openFixMatch = [&opened, &giveAnId, database](QWidget*, std::optional<db::LibraryEpisode> e,
                                                    std::optional<db::LibraryMovie> f) -> QCoro::Task<> {
        opened.append({e, f});
        if (giveAnId) {
            db::Values args;
            args.push_back(db::Value(f ? f->filePath : e->filePath));
            const std::optional<db::TableUpdate> noAnnouncement;
            // Films are identified by their TMDB id and episodes by the TVDB id of their series,
            // so each kind of row gets a different column.
            co_await database->execute(f ? QStringLiteral("UPDATE library_movies SET tmdb_id = 949 WHERE file_path = ?")
                                         : QStringLiteral("UPDATE library_episodes SET series_tvdb_id = 73739 WHERE "
                                                          "file_path = ?"),
                                       args, noAnnouncement);
        }
    };
    MatchCheckerScreen screen(l);
    screen.show();
    // Lists the statuses of one file's issues in the order they were saved, leaving out the three
    // from the fixture.
    const auto statusOf = [this](const QString& local) {
        QStringList out;
        for (const ServerMatchIssue& i :
             test::await(db.database->selectRecords<ServerMatchIssue>(QStringLiteral("ORDER BY id"))))
            if (i.localFilePath == local)
                out << i.status;
        return out;
    };

    // Closed without a change: the row still has no id, nothing is cleared.
    test::await(screen.identifyIssue(filmIssue));
    ASSERT_EQ(opened.size(), 1);
    ASSERT_TRUE(opened[0].film);
    // Exactly one of the two rows is passed on, which tells the dialog whether it deals with a
    // film or an episode.
    EXPECT_FALSE(opened[0].episode);
    EXPECT_EQ(opened[0].film->filePath, film);
    EXPECT_EQ(statusOf(film), (QStringList{QStringLiteral("open"), QStringLiteral("open")}));
    // Matched in the dialog: both open issues of that file are cleared.
    giveAnId = true;
    test::await(screen.identifyIssue(filmIssue));
    EXPECT_EQ(statusOf(film), (QStringList{QStringLiteral("cleared"), QStringLiteral("cleared")}));
    test::await(screen.identifyIssue(episodeIssue));
    // Two openings for the film and one for the episode. The count is used again below to show
    // that no further dialog came up.
    ASSERT_EQ(opened.size(), 3);
    ASSERT_TRUE(opened[2].episode);
    EXPECT_EQ(statusOf(episode), QStringList{QStringLiteral("cleared")});

    // No library path, or a path the library no longer has: a warning, no dialog.
    ServerMatchIssue unmatched = filmIssue;
    unmatched.localFilePath.reset();
    test::await(screen.identifyIssue(unmatched));
    ServerMatchIssue gone = filmIssue;
    gone.localFilePath = QStringLiteral("/library/Gone.mkv");
    test::await(screen.identifyIssue(gone));
    // Still three: both warnings came before any dialog was opened.
    EXPECT_EQ(opened.size(), 3);
    const QStringList titles = noticeTitles(&screen);
    EXPECT_TRUE(titles.contains(QStringLiteral("PEL has not matched this file to your library")))
        << titles.join(u'|').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("That file is no longer in your library")))
        << titles.join(u'|').toStdString();
}

// Follows one issue into the ignored view and back. The open list, the ignored list, the toggle's
// text and the open-issue count have to move together at each step.
TEST_F(ScreenActions, AnIgnoredIssueWaitsInTheIgnoredViewUntilItStopsBeingIgnored)
{
    QObject badge;
    // Starts at -1 so that a count which has not arrived yet cannot be mistaken for none.
    int open = -1;
    // The count arrives through the callback, first with the present number and again after each
    // change; the test sees 3, 2 and then 3.
    followOpenIssueCount(*db.database, &badge, [&open](int count) { open = count; });
    QTRY_COMPARE_WITH_TIMEOUT(open, 3, 5000);
    MatchCheckerScreen screen(links());
    // A real size is needed because a click is later aimed at a position inside the list.
    screen.resize(1100, 700);
    screen.show();
    QAbstractItemModelTester tester(&screen.ignoredModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTRY_COMPARE_WITH_TIMEOUT(screen.comparisonModel().issueCount(), 3, 5000);
    auto* toggle = screen.findChild<QPushButton*>(QStringLiteral("match-ignored-toggle"));
    ASSERT_NE(toggle, nullptr);
    // While nothing is ignored there is no view to switch to, so the toggle is hidden.
    EXPECT_FALSE(toggle->isVisible());

    screen.selectIssue(0);
    test::await(screen.ignoreSelected());
    QTRY_COMPARE_WITH_TIMEOUT(toggle->text(), QStringLiteral("Ignored (1)"), 5000);
    EXPECT_TRUE(toggle->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(open, 2, 5000);

    toggle->click();
    auto* list = screen.findChild<QListView*>(QStringLiteral("match-ignored-list"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Back to the list"));
    const QModelIndex card = screen.ignoredModel().index(0);
    EXPECT_EQ(card.data().toString(), QStringLiteral("Alien.mkv"));
    // The issue has no library path, so the folder is the server's and is marked as such.
    EXPECT_EQ(card.data(IgnoredIssuesModel::FolderRole).toString(), QStringLiteral("on Jellyfin: /films"));
    EXPECT_EQ(card.data(IgnoredIssuesModel::SaidRole).toString(),
              QStringLiteral("Jellyfin said \"Alien\", PEL said \"Alien\""));

    // The card's button is drawn by the delegate and is no widget of its own. The click therefore
    // goes to the list's viewport, at the rectangle the delegate reports for the row after taking
    // off the card's margins.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      IgnoredIssueDelegate::buttonRect(list->visualRect(card).adjusted(2, 3, -2, -3)).center());
    QTRY_COMPARE_WITH_TIMEOUT(screen.ignoredModel().rowCount(), 0, 5000);
    EXPECT_EQ(statuses().front(), QStringLiteral("open"));
    // Emptying the view does not leave it: the way back stays visible along with a text that
    // nothing is ignored, until the user returns.
    EXPECT_EQ(toggle->text(), QStringLiteral("Back to the list"));
    EXPECT_TRUE(screen.findChild<QLabel*>(QStringLiteral("match-nothing-ignored"))->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(screen.comparisonModel().issueCount(), 3, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(open, 3, 5000);
    toggle->click();
    // Back in the main list with nothing ignored, the toggle hides again.
    EXPECT_FALSE(toggle->isVisible());
}

// The automatic-run switch may show only what was really written, and deep verify depends on being
// online.
TEST_F(ScreenActions, TheDailySwitchAndDeepVerifyOnTheAuditTab)
{
    checker->setTab(MatchCheckerTab::serverAudit);
    MatchCheckerScreenLinks l = links();
    QList<bool> written;
    bool failWrite = false;
    // Ninety seconds ago leaves room for a slow start: the text stays at 1m until 120 seconds have
    // passed.
    l.readAutoRun = [] { return AuditAutoRun{false, QDateTime::currentDateTime().addSecs(-90)}; };
    // Records each value that was written. When told to fail it throws before recording, like a
    // settings file that cannot be saved.
    l.setAutoRun = [&written, &failWrite](bool on) -> QCoro::Task<> {
        if (failWrite)
            throw std::runtime_error("disk full");
        written << on;
        co_return;
    };
    bool online = true;
    l.onlineMode = [&online] { return online; };
    MatchCheckerScreen screen(l);
    screen.show();
    auto* autoRun = screen.findChild<ToggleSwitch*>(QStringLiteral("match-auto-run"));
    auto* deep = screen.findChild<ToggleSwitch*>(QStringLiteral("match-deep-verify"));
    ASSERT_TRUE(autoRun && deep);
    EXPECT_FALSE(autoRun->isChecked());
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("match-last-auto-run"))->text(),
              QStringLiteral("Last automatic run: 1m ago"));
    test::await(screen.setServerAuditAutoRun(true));
    EXPECT_EQ(written, QList<bool>{true});
    EXPECT_TRUE(autoRun->isChecked());
    failWrite = true;
    test::await(screen.setServerAuditAutoRun(false));
    // The write failed, so the switch stays on, matching the last value that was stored.
    EXPECT_TRUE(autoRun->isChecked());

    EXPECT_TRUE(deep->isEnabled());
    deep->click();
    EXPECT_TRUE(checker->state().deepVerify);
    online = false;
    // Changing the plain bool tells nobody. This call changes the checker's state, after which the
    // screen shows the offline condition.
    checker->setDeepVerify(false);
    EXPECT_FALSE(deep->isEnabled());
    EXPECT_FALSE(deep->isChecked());
    EXPECT_TRUE(screen.findChild<QWidget*>(QStringLiteral("match-needs-online"))->isVisible());
}

// The dialog lists what could be pushed, ticks the rows whose titles agree, and checks again when
// sending, so a tick alone does not get a doubtful match through.
TEST_F(ScreenActions, ReviewAndPushSendsOnlyWhatIsChosenAndSafe)
{
    // The second issue's titles disagree: listed, but not ticked.
    QList<ServerMatchIssue> stored =
        test::await(db.database->selectRecords<ServerMatchIssue>(QStringLiteral("ORDER BY id")));
    ASSERT_EQ(stored.size(), 3);
    stored[1].serverTitle = QStringLiteral("Brazil 2");
    stored[1].localTitle = QStringLiteral("Brazil Story");
    test::await(store.saveIssue(stored[1]));
    ServerMatchIssue unfixable = stored[0];
    // With id 0 the copy is saved as a new issue and does not overwrite the first one.
    unfixable.id = 0;
    unfixable.filePath = QStringLiteral("/films/Other.mkv");
    // Without a local id there is nothing to send, so this issue is missing from the rows and
    // appears in the line about the others.
    unfixable.localTmdbId.reset();
    test::await(store.saveIssue(unfixable));

    MatchCheckerScreenLinks l = links();
    ReviewPushLinks push{l.store, l.connections, {}, l.confirm};
    ReviewPushDialog dialog(push);
    dialog.show();
    QAbstractItemModelTester tester(&dialog.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTRY_COMPARE_WITH_TIMEOUT(dialog.model().rowCount(), 3, 5000);
    auto* all = dialog.findChild<QCheckBox*>(QStringLiteral("review-push-all"));
    // Alien and Heat are ticked from the start and Brazil is not, which gives 2 of 3 and a partly
    // checked box.
    EXPECT_EQ(all->text(), QStringLiteral("Select all (2/3)"));
    EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(dialog.model().index(1).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("review-push-differ"))
                    ->text()
                    .startsWith(QStringLiteral("1 of these are named differently")));
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("review-push-others"))
                    ->text()
                    .startsWith(QStringLiteral("1 more differ but can't be pushed yet")));
    EXPECT_EQ(dialog.model().index(0).data().toString(),
              QStringLiteral("Alien\n→ Jellyfin (currently \"Alien\")  ·  TMDB 100"));

    // Ticking the disagreeing one sends two for confirmation, but only the safe one goes.
    dialog.model().setData(dialog.model().index(1), Qt::Checked, Qt::CheckStateRole);
    dialog.model().setData(dialog.model().index(2), Qt::Unchecked, Qt::CheckStateRole);
    auto* pushButton = dialog.findChild<QPushButton*>(QStringLiteral("review-push-push"));
    // Alien and Brazil are ticked now. The button counts ticks, not what will finally be sent.
    EXPECT_EQ(pushButton->text(), QStringLiteral("Push selected (2)"));
    test::await(dialog.pushSelected());
    EXPECT_EQ(asked, QStringList{QStringLiteral("Push matches to servers")});
    QStringList titles;
    for (NoticeBar* bar : dialog.findChildren<NoticeBar*>())
        titles << bar->title();
    // Two were confirmed and one was sent: Brazil 2 and Brazil Story still disagree, so j2 keeps
    // its id 1 below.
    EXPECT_EQ(titles, QStringList{QStringLiteral("Pushed 1 match to your servers")});
    EXPECT_EQ(jellyfin.items.value(QStringLiteral("j1"))["ProviderIds"]["Tmdb"], "100");
    EXPECT_EQ(jellyfin.items.value(QStringLiteral("j2"))["ProviderIds"]["Tmdb"], "1");
    // Alien has been fixed and drops out; Brazil and Heat are left.
    QTRY_COMPARE_WITH_TIMEOUT(dialog.model().rowCount(), 2, 5000);
    EXPECT_EQ(dialog.selection().size(), 1);
    EXPECT_EQ(all->text(), QStringLiteral("Select all (1/2)"));
}

// Unlike the last-scan line, this text has no special wording below a minute: 30 seconds reads as
// 0m.
TEST(AutomaticRunText, WholeUnitsCutTowardZero)
{
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    EXPECT_EQ(describeLastAutomaticRun(std::nullopt, now), QStringLiteral("Has not run automatically yet"));
    EXPECT_EQ(describeLastAutomaticRun(now.addSecs(-30), now), QStringLiteral("Last automatic run: 0m ago"));
    EXPECT_EQ(describeLastAutomaticRun(now.addSecs(-90), now), QStringLiteral("Last automatic run: 1m ago"));
    EXPECT_EQ(describeLastAutomaticRun(now.addSecs(-3600), now), QStringLiteral("Last automatic run: 1h ago"));
    // One second short of a full day still counts as 23 hours, and 30 hours in the last case is
    // cut to 1d.
    EXPECT_EQ(describeLastAutomaticRun(now.addSecs(-23 * 3600 - 3599), now),
              QStringLiteral("Last automatic run: 23h ago"));
    EXPECT_EQ(describeLastAutomaticRun(now.addSecs(-30 * 3600), now), QStringLiteral("Last automatic run: 1d ago"));
}

// Checks the two lines of an ignored card: which folder is shown, and what each side called the
// file.
TEST(IgnoredCards, FolderAndSaidLines)
{
    ServerMatchIssue issue;
    issue.filePath = QStringLiteral("/data/tv/Show/S01/a.mkv");
    issue.serverType = QStringLiteral("plex");
    issue.localTitle = QStringLiteral("Show");
    EXPECT_EQ(ignoredFolderLine(issue), QStringLiteral("on Plex: /data/tv/Show/S01"));
    // A missing server title is shown as the word nothing, so the sentence stays complete.
    EXPECT_EQ(ignoredSaidLine(issue), QStringLiteral("Plex said \"nothing\", PEL said \"Show\""));
    issue.localFilePath = QStringLiteral("/srv/media/Show/S01/a.mkv");
    issue.serverType = QStringLiteral("kodi");
    // Once a library path is known it takes the place of the server's folder, and the server's
    // name in front disappears.
    EXPECT_EQ(ignoredFolderLine(issue), QStringLiteral("/srv/media/Show/S01"));
    // A server type without a display name is shown as it is stored.
    EXPECT_TRUE(ignoredSaidLine(issue).startsWith(QStringLiteral("kodi said")));
}

// When there are more letters than room, the bar shows an even sample that keeps the first and the
// last. A click goes to the list index stored with the letter shown there.
TEST(LetterJump, SamplesEvenlyAndJumpsToTheEntry)
{
    EXPECT_EQ(jumpSlotsFor(180), 10);
    // Ten slots over 26 entries are 25/9 apart, about 2.78, and each position is rounded: slot 1
    // gives 3, slot 3 gives 8 from 8.33, and slot 9 gives exactly 25.
    EXPECT_EQ(sampledJumpPositions(26, 10), (QList<int>{0, 3, 6, 8, 11, 14, 17, 19, 22, 25}));
    // Even a height too small for one letter yields one slot, and one slot shows the first entry.
    EXPECT_EQ(jumpSlotsFor(5), 1);
    EXPECT_EQ(sampledJumpPositions(26, 1), QList<int>{0});
    // With more slots than entries each entry appears once; none is repeated to fill the bar.
    EXPECT_EQ(sampledJumpPositions(5, 12), (QList<int>{0, 1, 2, 3, 4}));

    // In a 1280 x 720 window the bar has its design sizes.
    QWidget window;
    window.resize(1280, 720);
    // The window owns the bar and deletes it, so the reference is valid as long as the window
    // exists.
    LetterJumpBar& bar = *new LetterJumpBar(&window);
    bar.resize(24, 180);
    QList<JumpEntry> entries;
    for (int i = 0; i < 26; ++i)
        entries.append({QString(QChar(u'A' + i)), i * 10});
    bar.setEntries(entries);
    int jumped = -1;
    bar.setJump([&jumped](int index) { jumped = index; });
    ASSERT_EQ(bar.shownEntries().size(), 10);
    EXPECT_EQ(bar.shownEntries()[1].label, QStringLiteral("D"));
    // Ten slots in a height of 180 are 18 each, so y = 27 is the middle of the second one. It
    // shows D, entry 3, whose index is 30.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(12, 18 + 9));
    EXPECT_EQ(jumped, 30);
}

// Checks the card's texts from a hand-made state: the status line for each stage, the names of the
// orderings, and the block written for one server.
TEST(PlexOrderCardTexts, StatusLabelsAndBlocks)
{
    PlexOrderCheckState state;
    // A fixed locale keeps the date in the status line independent of the machine's settings.
    const QLocale c(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(orderCardStatus(state, c), QStringLiteral("Not checked yet"));
    state.running = true;
    EXPECT_EQ(orderCardStatus(state, c), QStringLiteral("Checking"));
    state.running = false;
    PlexOrderServerResult server{QStringLiteral("Den"), {}, std::nullopt};
    server.findings = {
        {QStringLiteral("TV"),
         QStringLiteral("b"),
         QStringLiteral("tmdbAiring"),
         PlexOrderKind::differs,
         4,
         2,
         1,
         {{1, 5, 2, 1}}},
        {QStringLiteral("TV"), QStringLiteral("a"), QStringLiteral("Aired"), PlexOrderKind::cannotTell, 3, 0, 0, {}},
        {QStringLiteral("TV"), QStringLiteral("c"), QStringLiteral("aired"), PlexOrderKind::same, 3, 0, 0, {}}};
    state.result = PlexOrderCheckResult{QDateTime(QDate(2026, 6, 1), QTime(9, 5)), {server}};
    // The show that differs and the one that cannot be told both need a look; the one numbered the
    // same does not.
    EXPECT_TRUE(orderCardStatus(state, c).startsWith(QStringLiteral("2 shows need a look · checked ")));
    EXPECT_EQ(orderingLabel(QStringLiteral("Aired")), QStringLiteral("Aired"));
    EXPECT_EQ(orderingLabel(QStringLiteral("tmdbAiring")), QStringLiteral("The Movie Database"));
    const QString block = orderServerBlock(server, false);
    EXPECT_TRUE(block.contains(QStringLiteral("Den: 2 listed, 1 with nothing to change hidden")));
    // Show b comes before a: a known difference ranks above a show that cannot be told, and the
    // alphabet does not override that.
    EXPECT_LT(block.indexOf(QStringLiteral("<b>b&nbsp;")), block.indexOf(QStringLiteral("<b>a&nbsp;")));
    EXPECT_TRUE(block.contains(QStringLiteral("• S01E05 in your files is S02E01 in Plex")));
    EXPECT_TRUE(block.contains(QStringLiteral("1 file was not compared")));
    server.findings = {server.findings[2]};
    // With nothing left but a matching show, the block says so in a sentence instead of giving an
    // empty list.
    EXPECT_TRUE(
        orderServerBlock(server, false).contains(QStringLiteral("Every show is numbered the same way in Plex.")));
}

// The numbering card belongs to Plex: with no Plex server saved it is not shown at all.
TEST(PlexOrderCardTexts, TheCardShowsOnlyWithAPlexServer)
{
    pel::dbtest::StartupDatabase db;
    // No stored result can be read from this path, so the saved servers alone decide whether the
    // card is shown.
    auto store = std::make_shared<PlexOrderCheckStore>(QStringLiteral("/nonexistent/plex_order_check.json"));
    for (const bool plex : {false, true}) {
        // The flag is copied into the function, so each round's check keeps its own answer.
        PlexOrderCheck check(*db.database, store, [plex]() -> QCoro::Task<QList<PlexOrderServer>> {
            QList<PlexOrderServer> servers;
            if (plex)
                servers << PlexOrderServer{QStringLiteral("Den"), {}};
            co_return servers;
        });
        QWidget parent;
        auto* card = new PlexOrderCard(
            check, [] { return true; }, &parent);
        parent.show();
        QCoreApplication::processEvents();
        // The servers are read by a coroutine, so the card's visibility is polled instead of
        // checked once.
        QTRY_COMPARE(card->isVisible(), plex);
    }
}

}  // namespace
}  // namespace pel::matchcheck
