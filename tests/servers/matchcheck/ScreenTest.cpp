// SPDX-License-Identifier: GPL-3.0-or-later
// The Match Checker screen over a state holder whose audit comes from the
// stored snapshot, and its issue model.

#include "core/theme/AppPalette.h"
#include "core/theme/ThemeCatalog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"
#include "database/access/AppDatabase.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/PlexOrderCheck.h"
#include "servers/matchcheck/ui/LetterJumpBar.h"
#include "servers/matchcheck/ui/MatchCheckerScreen.h"
#include "servers/matchcheck/ui/PlexOrderCard.h"
#include "servers/ui/PlexTvdbNoticeCard.h"
#include "servers/matchcheck/ui/MatchIssueDelegate.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <stdexcept>
#include <string_view>

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

// Each index i fixes the whole finding, so tests can predict rows by arithmetic. i % 3 chooses
// kind and server together: 0 is a wrong match on Den (Jellyfin), 1 a no_match and 2 a
// no_match_manual, both on Living room (Plex). With count 30 that gives Den 10 and Living room 20.
// Local season, local episode and local file path stay unset; tests that need them fill them in.
QList<ServerMatchIssue> seededIssues(int count)
{
    const QStringList kinds{QStringLiteral("wrong_match"), QStringLiteral("no_match"),
                            QStringLiteral("no_match_manual")};
    QList<ServerMatchIssue> out;
    for (int i = 0; i < count; ++i) {
        ServerMatchIssue issue;
        // The show number repeats every 40 and the episode every 9, so a path first recurs at i =
        // 360. Below that a path identifies one finding, which the tests rely on when they compare
        // filePath to see whether the same issue is still chosen.
        issue.filePath = QStringLiteral("/media/tv/Show %1/Show.%1.S01E%2.mkv").arg(i % 40).arg(i % 9 + 1);
        issue.serverType = i % 3 ? QStringLiteral("plex") : QStringLiteral("jellyfin");
        issue.serverName = i % 3 ? QStringLiteral("Living room") : QStringLiteral("Den");
        issue.serverTitle = QStringLiteral("Wrong Show %1").arg(i % 40);
        issue.serverSeason = 1;
        issue.serverEpisode = i % 9 + 1;
        issue.localTitle = QStringLiteral("Show %1").arg(i % 40);
        issue.issueType = kinds[i % 3];
        issue.notes =
            QStringLiteral("Server matched \"Wrong Show %1\" but the file name looks like \"Show %1\" (TVDB %2).")
                .arg(i % 40)
                .arg(81000 + i % 40);
        // Unlike the local ids, which repeat with the show every 40 findings, the server id
        // differs for every finding.
        issue.serverTvdbId = 349000 + i;
        issue.localTvdbId = 81000 + i % 40;
        issue.localTmdbId = 1400 + i % 40;
        issue.status = QStringLiteral("open");
        out << issue;
    }
    return out;
}

// The fixture gives each test its own database and checker. The order of use matters: store a
// snapshot first, then build a screen from links(), then wait for the model's issue count, because
// the screen fills its list only after an asynchronous read.
class Screen : public ::testing::Test {
protected:
    // The saved-server list is an empty task, so the findings on the audit tab can come only from
    // the stored snapshot. The checker gets a plain pointer to the database, which the fixture
    // keeps owning.
    Screen()
    {
        MatchCheckerLinks links;
        links.database = db.database.get();
        links.savedServers = []() -> QCoro::Task<QList<SavedServer>> { co_return QList<SavedServer>(); };
        checker = std::make_unique<MatchChecker>(std::move(links));
    }
    // Writes the seeded findings as the saved audit and waits until the write is done, so a screen
    // built afterwards finds them. The scanned count is three times the findings: 30 findings are
    // stored as 90 scanned items.
    void storeAudit(int count)
    {
        AuditSnapshot snapshot;
        snapshot.issues = seededIssues(count);
        snapshot.scanned = count * 3;
        test::await(storeAuditSnapshot(*db, snapshot, QDateTime::currentDateTimeUtc()));
    }
    // Returns a fresh set of links that a test may extend before it builds a screen. By default
    // the comparison tab reads its open issues from the fixture's database, which is empty unless
    // the test writes to it; many tests replace that reader with a fixed list.
    MatchCheckerScreenLinks links()
    {
        MatchCheckerScreenLinks l;
        l.checker = checker.get();
        // The plain pointer is taken out so that the lambda captures the database itself and not
        // the fixture. It stays valid as long as the fixture's db member lives.
        db::AppDatabase* database = db.database.get();
        l.openComparisonIssues = [database] { return readOpenComparisonIssues(*database); };
        return l;
    }

    // Declared before checker on purpose: members are destroyed in reverse order, so the checker,
    // which holds a plain pointer into this database, goes first.
    dbtest::StartupDatabase db;
    std::unique_ptr<MatchChecker> checker;
};

// The 30 findings make 35 rows: Den at 0, its section at 1, issues at 2 to 11, Living room at 12,
// its no_match section at 13 with issues at 14 to 23, and the manual section at 24 with issues at
// 25 to 34. No show occurs twice, so there are no show group headers.
TEST_F(Screen, OpeningShowsTheStoredAuditGroupedByServer)
{
    storeAudit(30);
    MatchCheckerScreen screen(links());
    // In Fatal mode the tester ends the program at the first broken model rule, such as rows
    // changed without the matching signals. It is attached before the list is awaited, so it also
    // watches later folds and list changes.
    QAbstractItemModelTester tester(&screen.auditModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTRY_COMPARE_WITH_TIMEOUT(screen.auditModel().issueCount(), 30, 5000);
    // The title is as heavy as the other screens' titles.
    auto* title = screen.findChild<QWidget*>(QStringLiteral("screenTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->findChild<QLabel*>()->font().bold());
    MatchIssueModel& model = screen.auditModel();
    using Type = MatchIssueModel::EntryType;
    // Two servers: each under its header, in name order, its findings under their kind.
    EXPECT_EQ(model.entry(0).type, Type::serverHeader);
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("Den  (10)"));
    EXPECT_EQ(model.entry(1).type, Type::sectionHeader);
    EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("Wrong match (10)"));
    EXPECT_EQ(model.entry(1).tone, IssueTone::error);
    // Headers carry no issue, so issueAt gives nothing for them; this is how callers tell a
    // finding from a header.
    EXPECT_FALSE(model.issueAt(model.index(1)));
    ASSERT_TRUE(model.issueAt(model.index(2)));
    EXPECT_EQ(model.issueAt(model.index(2))->serverName, QStringLiteral("Den"));
    EXPECT_EQ(model.index(12).data().toString(), QStringLiteral("Living room  (20)"));
    EXPECT_EQ(model.index(13).data().toString(), QStringLiteral("No match — PEL can identify (10)"));
    EXPECT_EQ(model.entry(13).tone, IssueTone::warning);
    // The chosen issue stays chosen through a fold elsewhere, not through its own.
    screen.selectRow(3);
    const QString chosen = screen.selectedIssue()->filePath;
    // Row 12 is the Living room header, while the chosen row 3 lies under Den. The second toggle
    // opens it again, so the folds below start from the full 35 rows.
    model.toggle(12);
    ASSERT_TRUE(screen.selectedIssue());
    EXPECT_EQ(screen.selectedIssue()->filePath, chosen);
    model.toggle(12);
    // Folding a server leaves its header alone; folding a section, its header.
    model.toggle(0);
    // The chosen issue sat under Den, so folding Den takes its row away and clears the choice
    // instead of moving it to a neighbour.
    EXPECT_FALSE(screen.selectedIssue());
    EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("Living room  (20)"));
    // With Den folded to one row, Living room is row 1 and its no_match section row 2. Folding
    // that section takes its ten issues out, which moves the manual section's header up from row
    // 13 to row 3.
    model.toggle(2);
    EXPECT_EQ(model.entry(3).type, Type::sectionHeader);
    EXPECT_EQ(model.index(3).data().toString(), QStringLiteral("Needs manual attention (10)"));
    // A new audit keeps what the user folded.
    model.setIssues(seededIssues(30));
    // Both folds survive the new list: Den, Living room and the folded no_match header are three
    // rows, then come the manual header and its ten issues, 14 in all.
    EXPECT_EQ(model.rowCount(), 3 + 1 + 10);
    model.toggle(0);
    // Opening Den adds its section header and ten issues to the 14 rows, which gives 25. The
    // no_match section under Living room stays folded, so it still counts as one row.
    EXPECT_EQ(model.rowCount(), 2 + 10 + 3 + 10);

    // The comparison tab reads the issue store; it is empty here.
    // Found first, pressed after: a press may delete other buttons of the list.
    QPushButton* compareTab = nullptr;
    for (QPushButton* b : screen.findChildren<QPushButton*>())
        if (b->text() == u"Where PEL and your server disagree")
            compareTab = b;
    ASSERT_TRUE(compareTab);
    compareTab->click();
    // The press must reach the checker's own state and not only the look of the screen, because
    // the current tab is kept there.
    EXPECT_EQ(checker->state().tab, MatchCheckerTab::vsLocal);
    QTRY_COMPARE_WITH_TIMEOUT(screen.findChild<QLabel*>(QStringLiteral("match-summary"))->text(),
                              QStringLiteral("No match issues detected\nClick \"Scan servers\" to check your "
                                             "Plex/Jellyfin libraries"),
                              5000);
    EXPECT_EQ(screen.findChild<QPushButton*>(QStringLiteral("match-primary"))->text(), QStringLiteral("Scan servers"));
}

// The TheTVDB notice stands first, above the header, once its servers are
// read; a failed read leaves it out of sight.
TEST_F(Screen, ThePlexTvdbNoticeStandsAboveEverythingOnceRead)
{
    // Covers both outcomes of the notice read. The first screen gets one notice and must show its
    // card; the second gets a reader that throws and must keep its card hidden without disturbing
    // the test.
    MatchCheckerScreenLinks l = links();
    servers::PlexTvdbServerNotice notice;
    notice.serverName = QStringLiteral("Living room");
    notice.findings << servers::PlexTvdbFinding{
        QStringLiteral("TV"), PlexTvdbReason::legacyAgent, {QStringLiteral("Lost")}};
    // A lambda coroutine reaches its captures through the lambda object and not through the
    // coroutine's own frame. That object therefore has to outlive the running task, and the notice
    // is captured by value so that nothing else has to.
    l.plexTvdbNotices = [notice]() -> QCoro::Task<QList<servers::PlexTvdbServerNotice>> { co_return {notice}; };
    MatchCheckerScreen screen(l);
    screen.resize(1000, 700);
    // isVisible is true only when the parents are shown as well, so without this call the wait for
    // the card below could never succeed.
    screen.show();
    auto* card = screen.findChild<servers::PlexTvdbNoticeCard*>(QStringLiteral("match-tvdb-notice"));
    ASSERT_NE(card, nullptr);
    // Checks the place in the layout before the notices are awaited: the card holds the first slot
    // from the start, and a finished read merely makes it visible there.
    EXPECT_EQ(screen.scrollArea()->widget()->layout()->indexOf(card), 0);
    QTRY_VERIFY_WITH_TIMEOUT(card->isVisible(), 5000);
    ASSERT_EQ(card->entryHeaders().size(), 1);
    // The line is put together from the notice: server name, library name, the reason in words,
    // and the number of affected titles. One title, \"Lost\", gives the singular \"1 show\".
    EXPECT_EQ(card->entryHeaders()[0]->text(), QStringLiteral("Living room: TV uses the older TheTVDB agent (1 show)"));

    MatchCheckerScreenLinks failing = links();
    bool asked = false;
    failing.plexTvdbNotices = [&asked]() -> QCoro::Task<QList<servers::PlexTvdbServerNotice>> {
        asked = true;
        throw std::runtime_error("the server list could not be read");
        // Never reached, but needed: the co_return makes this lambda a coroutine. Without it the
        // function would throw straight into its caller instead of failing through the task it
        // returns.
        co_return {};
    };
    MatchCheckerScreen quiet(failing);
    quiet.show();
    // The flag is set just before the throw, so waiting for it proves that the read was started.
    // Without this a card that is hidden because nothing was asked yet would pass as well.
    QTRY_VERIFY_WITH_TIMEOUT(asked, 5000);
    // Gives the failed task a turn of the event loop in which to reach the screen before the
    // card's visibility is judged.
    QCoreApplication::processEvents();
    EXPECT_FALSE(quiet.findChild<servers::PlexTvdbNoticeCard*>(QStringLiteral("match-tvdb-notice"))->isVisible());
}

// A card keeps the height its lines need in either theme, in a large window
// and in a small one, whose smaller scale changes the buttons' fonts after
// the card was first sized.
TEST_F(Screen, KindCardsKeepTheHeightOfTheirLines)
{
    QList<ServerMatchIssue> compared = seededIssues(60);
    for (ServerMatchIssue& issue : compared)
        issue.issueType = QStringLiteral("se_mismatch");
    MatchCheckerScreenLinks l = links();
    l.openComparisonIssues = [compared]() -> QCoro::Task<QList<ServerMatchIssue>> { co_return compared; };
    // The tab lives in the checker, so setting it once before the loop makes each screen built
    // below open on the comparison.
    checker->setTab(MatchCheckerTab::vsLocal);
    for (const Brightness theme : {Brightness::Light, Brightness::Dark}) {
        KitTheme::current().apply(buildAppPalette({}, theme), effectiveAccentSwatch({}));
        for (const QSize size : {QSize(1280, 720), QSize(800, 500)}) {
            SCOPED_TRACE(std::string(theme == Brightness::Dark ? "dark " : "light ") + std::to_string(size.width()));
            // A new screen for each theme and size, so that the card goes through its first sizing
            // under that theme and then the change of scale, which is the sequence this test is
            // about.
            auto* screen = new MatchCheckerScreen(l);
            std::unique_ptr<QWidget> window(test::showInShotWindow(screen, size));
            QTRY_COMPARE_WITH_TIMEOUT(screen->comparisonModel().issueCount(), 60, 5000);
            // Layout and scaling need event turns to come to rest; measured earlier, the card
            // could still have the height of its first sizing.
            test::settleForShot(window.get());
            KitButton& card = screen->kindTile(DisagreementKind::wrongEpisode);
            // The layout is asked for the height it needs at the card's real width, so lines that
            // wrap in a narrow card are counted. Being taller is allowed, being shorter would cut
            // text off.
            EXPECT_GE(card.height(), card.layout()->totalHeightForWidth(card.width()));
        }
    }
}

// The six findings are spread over the kinds as 3, 0, 1, 1 and 1. The test then walks through the
// filters in turn: by tile, by the button that lists every kind, and by text, checking after each
// step that the full list of six comes back.
TEST_F(Screen, ComparisonTilesCountEachKindAndFilterTheList)
{
    QList<ServerMatchIssue> compared = seededIssues(6);
    const char* types[] = {"se_mismatch",      "se_mismatch",    "se_mismatch",
                           "missing_local_id", "title_mismatch", "unverified_match"};
    for (int i = 0; i < 6; ++i)
        compared[i].issueType = QString::fromUtf8(types[i]);
    // The file name agrees with the library: fix the server.
    compared[0].filePath = QStringLiteral("/media/tv/Show 0/Show.S01E03.mkv");
    // The seed gives this finding the server episode S01E01. With the file name and the local side
    // both at S01E03, two sources stand against the server, so the advice must be to fix the
    // server.
    compared[0].localSeason = 1;
    compared[0].localEpisode = 3;
    compared[0].serverType = QStringLiteral("plex");
    // The two titles differ only in \"&\" against \"and\". That makes this title_mismatch count as
    // spelling only, which is why the tile for different titles is expected to stand at 0.
    compared[4].serverTitle = QStringLiteral("Law & Order");
    compared[4].localTitle = QStringLiteral("Law and Order");
    MatchCheckerScreenLinks l = links();
    l.openComparisonIssues = [compared]() -> QCoro::Task<QList<ServerMatchIssue>> { co_return compared; };
    checker->setTab(MatchCheckerTab::vsLocal);
    MatchCheckerScreen screen(l);
    QAbstractItemModelTester tester(&screen.comparisonModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTRY_COMPARE_WITH_TIMEOUT(screen.comparisonModel().issueCount(), 6, 5000);

    struct Tile {
        DisagreementKind kind;
        int count;
    };
    // The zero case is here on purpose: a kind without findings hides its tile, yet the tile's
    // accessible name is still kept up to date and begins with \"0\".
    for (const Tile t : {Tile{DisagreementKind::wrongEpisode, 3}, Tile{DisagreementKind::differentTitles, 0},
                         Tile{DisagreementKind::notIdentified, 1}, Tile{DisagreementKind::looseMatch, 1},
                         Tile{DisagreementKind::spellingOnly, 1}}) {
        // The screen itself is never shown in this test, so isVisible would be false throughout.
        // isVisibleTo asks whether the tile would appear if the screen did.
        EXPECT_EQ(screen.kindTile(t.kind).isVisibleTo(&screen), t.count > 0) << enumName(t.kind).toStdString();
        EXPECT_TRUE(
            screen.kindTile(t.kind).accessibleName().startsWith(QString::number(t.count) + QStringLiteral("  ")));
    }
    KitButton& wrong = screen.kindTile(DisagreementKind::wrongEpisode);
    EXPECT_TRUE(wrong.accessibleName().contains(u"Wrong episode number"));
    // The card shows its description, not only as a tooltip.
    auto* description = wrong.findChild<KitLabel*>(QStringLiteral("match-kind-card-description"));
    ASSERT_TRUE(description);
    ASSERT_TRUE(description->findChild<QLabel*>());
    EXPECT_EQ(description->findChild<QLabel*>()->text(),
              QStringLiteral("Same show, but the two disagree about which episode the file is."));

    screen.kindTile(DisagreementKind::wrongEpisode).click();
    EXPECT_EQ(screen.kindFilter(), DisagreementKind::wrongEpisode);
    // The tile narrows the model itself, so issueCount drops from 6 to 3 and the rows below are
    // one kind header and its three findings.
    EXPECT_EQ(screen.comparisonModel().issueCount(), 3);
    EXPECT_TRUE(screen.findChild<QPushButton*>(QStringLiteral("match-every-kind"))->isVisibleTo(&screen));
    MatchIssueModel& model = screen.comparisonModel();
    bool sawAdvice = false;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex row = model.index(r);
        // A row without an issue is a header. Under this filter the one header allowed is that of
        // the chosen kind, with its full count.
        if (!model.issueAt(row)) {
            EXPECT_EQ(row.data().toString(), QStringLiteral("Wrong episode number (3)"));
            continue;
        }
        EXPECT_EQ(model.adviceAt(row)->kind, DisagreementKind::wrongEpisode);
        if (model.issueAt(row)->filePath.endsWith(u"Show.S01E03.mkv")) {
            sawAdvice = true;
            EXPECT_EQ(model.adviceAt(row)->recommended, AdviceAction::fixOnServer);
            EXPECT_EQ(model.adviceAt(row)->sentence, QStringLiteral("The file name says S01E03, like PEL."));
        }
    }
    // Without this flag the advice checks inside the loop could be skipped unnoticed if the
    // prepared file were missing from the list.
    EXPECT_TRUE(sawAdvice);
    // Pressing the highlighted tile again lists every kind.
    screen.kindTile(DisagreementKind::wrongEpisode).click();
    EXPECT_FALSE(screen.kindFilter());
    EXPECT_EQ(screen.comparisonModel().issueCount(), 6);
    // Changes from no filter to a kind with one finding, so that the button pressed next has a
    // real filter to lift.
    screen.kindTile(DisagreementKind::spellingOnly).click();
    EXPECT_EQ(screen.comparisonModel().issueCount(), 1);
    screen.findChild<QPushButton*>(QStringLiteral("match-every-kind"))->click();
    EXPECT_EQ(screen.comparisonModel().issueCount(), 6);
    // The filter text finds a row by its server-side file path too.
    auto* filter = screen.findChild<QLineEdit*>(QStringLiteral("match-filter-text"));
    // The spaces at the ends and the upper case must not matter. The text matches
    // \"Show.S01E03.mkv\" but not the third finding's \"Show.2.S01E03.mkv\", so exactly one row
    // stays.
    filter->setText(QStringLiteral("  SHOW.S01E03 "));
    EXPECT_EQ(screen.comparisonModel().issueCount(), 1);
    filter->setText(QStringLiteral("zzz"));
    EXPECT_EQ(screen.comparisonModel().issueCount(), 0);
    // An empty result caused by the filter names the filter text. Otherwise the user would read it
    // as a comparison without any disagreement.
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("match-summary"))->text(),
              QStringLiteral("No rows match \"zzz\"."));
    filter->clear();
    EXPECT_EQ(screen.comparisonModel().issueCount(), 6);
}

TEST_F(Screen, ItemPanelSetsTheServerBesideTheLibrary)
{
    storeAudit(3);
    MatchCheckerScreen screen(links());
    QTRY_COMPARE_WITH_TIMEOUT(screen.auditModel().issueCount(), 3, 5000);
    // selectIssue counts findings and leaves out headers, unlike selectRow. Number 0 is thus the
    // first finding under Den, Show 0 on Jellyfin, and not the server header.
    screen.selectIssue(0);
    ASSERT_TRUE(screen.selectedIssue());
    const QString server = screen.findChild<QLabel*>(QStringLiteral("match-item-panel"))->text();
    const QString local = screen.findChild<QLabel*>(QStringLiteral("match-item-local"))->text();
    // Without a local path the folder shown is the server's.
    EXPECT_TRUE(server.contains(u"on Jellyfin: /media/tv/Show 0")) << server.toStdString();
    EXPECT_TRUE(server.contains(u"Jellyfin has: Wrong Show 0 S01E01")) << server.toStdString();
    EXPECT_TRUE(local.contains(u"PEL says: <b>Show 0</b>")) << local.toStdString();
    // The advice line belongs to the comparison; on the audit tab the panel must not show a
    // recommendation.
    EXPECT_FALSE(local.contains(u"Recommended"));
}

// One finding has a local path and one has not, so the panel is seen in both states. The button
// that shows the file stays visible in both but is enabled only with a local path, and its tooltip
// gives the reason; the copy button works in both.
TEST_F(Screen, ItemPanelCopiesTheLocalPathElseTheServersAndShowsOnlyALocalFile)
{
    AuditSnapshot snapshot;
    snapshot.issues = seededIssues(2);
    snapshot.issues[1].localFilePath = QStringLiteral("/srv/tv/Show 1/Show.1.S01E02.mkv");
    test::await(storeAuditSnapshot(*db, snapshot, QDateTime::currentDateTimeUtc()));
    MatchCheckerScreen screen(links());
    screen.show();
    QTRY_COMPARE_WITH_TIMEOUT(screen.auditModel().issueCount(), 2, 5000);
    auto* reveal = screen.findChild<KitButton*>(QStringLiteral("match-reveal"));
    auto* copy = screen.findChild<KitButton*>(QStringLiteral("match-copy-path"));
    ASSERT_TRUE(reveal && copy);
    EXPECT_EQ(reveal->text(), QStringLiteral("Show the file on disk"));
    // Both rows, in whichever order the list shows them.
    int local = 0;
    for (int n = 0; n < 2; ++n) {
        screen.selectIssue(n);
        const ServerMatchIssue* issue = screen.selectedIssue();
        ASSERT_TRUE(issue);
        const bool hasLocal = issue->localFilePath.has_value();
        // Adds 1 for a finding with a local path. The check after the loop expects a total of 1,
        // which proves that both branches of the expectations were used.
        local += hasLocal;
        EXPECT_TRUE(reveal->isVisibleTo(&screen)) << n;
        EXPECT_EQ(reveal->isEnabled(), hasLocal) << n;
        EXPECT_EQ(reveal->toolTip(), hasLocal ? QStringLiteral("Show the file on disk")
                                              : QStringLiteral("PEL has not matched this file to one in your library, "
                                                               "so it does not know where it is on this machine"));
        EXPECT_EQ(copy->toolTip(), hasLocal ? QStringLiteral("Copy the path on this machine")
                                            : QStringLiteral("Copy the server's path"));
        // Emptied before each press, so that a button which copies nothing cannot pass on what the
        // previous round left behind.
        QApplication::clipboard()->clear();
        copy->click();
        // Only the first stored finding lacks a local path, so its server path is the right answer
        // whenever hasLocal is false, in whichever order the rows come.
        EXPECT_EQ(QApplication::clipboard()->text(),
                  hasLocal ? QStringLiteral("/srv/tv/Show 1/Show.1.S01E02.mkv") : snapshot.issues[0].filePath)
            << n;
    }
    EXPECT_EQ(local, 1);

    // The two titles copy as the panel shows them.
    auto* serverTitle = screen.findChild<QAbstractButton*>(QStringLiteral("match-copy-server-title"));
    auto* expectedTitle = screen.findChild<QAbstractButton*>(QStringLiteral("match-copy-expected-title"));
    ASSERT_TRUE(serverTitle && expectedTitle);
    EXPECT_EQ(serverTitle->toolTip(), QStringLiteral("Copy"));
    // Taken as a copy, so the comparisons after the presses do not depend on the pointer from
    // selectedIssue still being valid.
    const ServerMatchIssue shown = *screen.selectedIssue();
    serverTitle->click();
    // Only the start is compared, since the copied text may go on after the title, as the panel
    // does with the episode number. A missing title is expected as \"Unknown\".
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(shown.serverTitle.value_or(QStringLiteral("Unknown"))));
    expectedTitle->click();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(shown.localTitle.value_or(QStringLiteral("Unknown"))));
}

// A bare audit finding for tests about grouping. No season is set on either side, so it counts as
// a film, and an odd n gets a local TVDB id while an even n gets none, which makes half of a run
// of findings fixable.
ServerMatchIssue auditIssue(const QString& server, const QString& type, const std::optional<QString>& title, int n)
{
    ServerMatchIssue issue;
    issue.filePath = QStringLiteral("/tv/%1/%2.mkv").arg(server).arg(n);
    issue.serverName = server;
    issue.serverType = QStringLiteral("plex");
    issue.issueType = type;
    issue.localTitle = title;
    issue.serverGuid = QString::number(n);
    issue.localTvdbId = n % 2 ? std::optional<qint64>(81000) : std::nullopt;
    return issue;
}

// Turns the visible rows into plain texts, with \"-\" for a finding, so that a whole layout can be
// compared in one step. Folded findings have no row and therefore do not appear.
QStringList rowTexts(const MatchIssueModel& model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.entry(r).type != MatchIssueModel::EntryType::issue)
            out << model.index(r).data().toString();
        else
            out << QStringLiteral("-");
    return out;
}

TEST_F(Screen, AShowGroupHeaderCopiesItsTitle)
{
    AuditSnapshot snapshot;
    // Four findings of one show are the least for which the audit list makes a group header; with
    // three the search below would find none.
    for (int i = 0; i < 4; ++i)
        snapshot.issues << auditIssue(QStringLiteral("Den"), QStringLiteral("no_match"), QStringLiteral("Alias"), i);
    test::await(storeAuditSnapshot(*db, snapshot, QDateTime::currentDateTimeUtc()));
    MatchCheckerScreen screen(links());
    QTRY_COMPARE_WITH_TIMEOUT(screen.auditModel().issueCount(), 4, 5000);
    MatchIssueModel& model = screen.auditModel();
    int header = -1;
    // Stops at the first group header. The row is searched for and not written down, so the test
    // does not depend on which other headers stand above it.
    for (int r = 0; r < model.rowCount() && header < 0; ++r)
        if (model.entry(r).type == MatchIssueModel::EntryType::groupHeader)
            header = r;
    ASSERT_GE(header, 0);
    const RowButtons buttons = screen.rowButtons(model.index(header));
    ASSERT_FALSE(buttons.buttons.isEmpty());
    EXPECT_EQ(buttons.buttons.front().action, RowAction::copyTitle);
    EXPECT_EQ(buttons.buttons.front().label, QStringLiteral("Copy title"));
    QGuiApplication::clipboard()->clear();
    screen.pressRow(model.index(header), RowAction::copyTitle);
    // The expected text is the entry's title and not the row's displayed text, which for a group
    // may hold more than the title.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), model.entry(header).title);
    // The chevron says what a press does.
    QListView* view = nullptr;
    // The screen may hold several list views, so the right one is recognised by its model and not
    // by its place among the children.
    for (QListView* v : screen.findChildren<QListView*>())
        if (v->model() == &model)
            view = v;
    ASSERT_TRUE(view);
    auto* delegate = qobject_cast<MatchIssueDelegate*>(view->itemDelegate());
    ASSERT_TRUE(delegate);
    // The tooltip is worked out from the rectangle, point and font passed in, so a made-up row of
    // 600 by 32 is enough and nothing has to be drawn. The point tested is x = 43, y = 16, halfway
    // down the row.
    const QRect row(0, 0, 600, 32);
    const QFontMetrics metrics(view->font());
    // Read before the toggle, because the two expectations below are opposites and both are chosen
    // by this first state.
    const bool open = model.entry(header).open;
    EXPECT_EQ(delegate->toolTipAt(row, QPoint(8 + 28 + 7, 16), model.index(header), metrics),
              open ? QStringLiteral("Fold this show") : QStringLiteral("Show each one"));
    // Folding changes the rows below the header but not the header's own row number, so a fresh
    // index from the same number still points to it.
    model.toggle(header);
    EXPECT_EQ(delegate->toolTipAt(row, QPoint(8 + 28 + 7, 16), model.index(header), metrics),
              open ? QStringLiteral("Show each one") : QStringLiteral("Fold this show"));
    // Issue rows and the other headers offer no copy.
    for (int r = 0; r < model.rowCount(); ++r) {
        if (model.entry(r).type == MatchIssueModel::EntryType::groupHeader)
            continue;
        for (const RowButton& b : screen.rowButtons(model.index(r)).buttons) {
            EXPECT_NE(b.action, RowAction::copyTitle) << r;
        }
    }
}

// Drives the model without a screen through three lists, one for each of its thresholds: four
// findings for a show group, 50 unmatched for a banner, and more than 200 in a section for groups
// that start folded.
TEST(AuditRows, GroupsByServerKindAndShow)
{
    using Type = MatchIssueModel::EntryType;
    MatchIssueModel model(MatchIssueModel::Layout::audit);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QString noMatch = QStringLiteral("no_match");
    // One server: no server header. Three of a show: no group header; four: one, open.
    QList<ServerMatchIssue> issues;
    for (int i = 0; i < 3; ++i)
        issues << auditIssue(QStringLiteral("Den"), noMatch, QStringLiteral("Lost"), i);
    for (int i = 0; i < 4; ++i)
        issues << auditIssue(QStringLiteral("Den"), noMatch, QStringLiteral("Alias"), 10 + i);
    issues << auditIssue(QStringLiteral("Den"), noMatch, std::nullopt, 20);
    model.setIssues(issues);
    // Ten rows: the section header counting all 8, the Alias header with its four findings, the
    // three of Lost without a header, and the one without a title.
    EXPECT_EQ(rowTexts(model), (QStringList{QStringLiteral("No match — PEL can identify (8)"), QStringLiteral("Alias"),
                                            "-", "-", "-", "-", "-", "-", "-", "-"}));
    const MatchIssueModel::Entry& group = model.entry(1);
    EXPECT_EQ(group.type, Type::groupHeader);
    EXPECT_EQ(group.count, 4);
    // Of the numbers 10 to 13 only 11 and 13 are odd and so carry a local TVDB id, which makes two
    // of the four fixable.
    EXPECT_EQ(group.fixable, 2);
    EXPECT_TRUE(group.open);
    // The key joins server, section text and title. The section's count is not part of it, so a
    // fold can be found again after the number of findings has changed.
    EXPECT_EQ(group.key, QStringLiteral("Den|No match — PEL can identify|Alias"));
    EXPECT_EQ(model.issueAt(model.index(9))->filePath, QStringLiteral("/tv/Den/20.mkv"));  // "Unknown" last
    model.toggle(1);
    // Folding Alias hides its four findings but keeps its header: 10 - 4 = 6.
    EXPECT_EQ(model.rowCount(), 6);

    // Servers in plain text order, upper case first; a banner from 50 unmatched.
    issues.clear();
    for (int i = 0; i < 50; ++i)
        issues << auditIssue(QStringLiteral("attic"), noMatch, QStringLiteral("Show %1").arg(i), i);
    for (int i = 0; i < 49; ++i)
        issues << auditIssue(QStringLiteral("Den"), QStringLiteral("no_match_manual"), QStringLiteral("S%1").arg(i), i);
    model.setIssues(issues);
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("Den  (49)"));
    EXPECT_EQ(model.entry(1).type, Type::sectionHeader);
    // Den takes its server header, one section header and 49 findings, rows 0 to 50, so attic
    // starts at row 51. Den has one unmatched item too few for a banner, which is why its row 1 is
    // already the section header.
    const int attic = 2 + 49;
    EXPECT_EQ(model.index(attic).data().toString(), QStringLiteral("attic  (50)"));
    EXPECT_EQ(model.entry(attic + 1).type, Type::scanBanner);
    EXPECT_TRUE(model.index(attic + 1).data().toString().startsWith(u"attic has 50 items it hasn't matched"));

    // A section of 201: its show groups start folded, until the user opens one.
    issues.clear();
    for (int i = 0; i < 201; ++i)
        issues << auditIssue(QStringLiteral("Den"), noMatch, QStringLiteral("Show %1").arg(i % 50), i);
    model.setIssues(issues);
    // The rows are the banner, the section header and 50 folded groups. With a single server there
    // is no server header, and with i % 50 every title occurs at least four times, so each one
    // gets a group.
    EXPECT_EQ(model.rowCount(), 1 + 1 + 50);
    EXPECT_FALSE(model.entry(2).open);
    model.toggle(2);
    // 201 findings over 50 titles give Show 0 a fifth one, for i = 200, and the others four. Row 2
    // is the group of Show 0, so opening it adds five rows.
    EXPECT_EQ(model.rowCount(), 1 + 1 + 50 + 5);
}

// The comparison layout has its own rules: findings are ordered by kind, three of a title already
// make a group, and such a group starts folded, whereas the audit needs four and starts them open.
TEST(ComparisonRows, KindsTitlesAndSort)
{
    MatchIssueModel model(MatchIssueModel::Layout::comparison);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Puts the same title on both sides, so the kind follows from the issue type alone, except for
    // title_mismatch, where equal titles mean spelling only.
    auto issue = [](const char* type, const char* title, int n) {
        ServerMatchIssue i;
        i.filePath = QStringLiteral("/m/%1.mkv").arg(n);
        i.serverType = QStringLiteral("plex");
        i.issueType = QString::fromUtf8(type);
        i.localTitle = QString::fromUtf8(title);
        i.serverTitle = QString::fromUtf8(title);
        return i;
    };
    QList<ServerMatchIssue> issues;
    for (int n = 0; n < 3; ++n)
        issues << issue("id_mismatch", "zulu", n);
    issues << issue("id_mismatch", "Alpha", 10) << issue("id_mismatch", "alpha", 11);
    issues << issue("missing_local_id", "", 20);
    issues << issue("title_mismatch", "Same", 30);  // the same title both sides: spelling only
    model.setIssues(issues);
    // Two of a title: rows; three: a folded group; spelling only starts folded.
    EXPECT_EQ(rowTexts(model),
              (QStringList{QStringLiteral("Different titles (5)"), "-", "-", QStringLiteral("zulu — 3 files"),
                           QStringLiteral("Not identified in PEL (1)"), "-", QStringLiteral("Spelling only (1)")}));
    EXPECT_EQ(model.entry(6).tone, IssueTone::success);
    model.setChosenKind(DisagreementKind::spellingOnly);
    // Choosing a kind in the model does not filter; it opens that kind. The seven rows stay and
    // the one spelling finding joins them, which makes eight.
    EXPECT_EQ(model.rowCount(), 8);
    model.setChosenKind(std::nullopt);
    model.toggle(3);
    // Clearing the choice folds the spelling kind again and returns to seven rows. Opening the
    // zulu group then adds its three files.
    EXPECT_EQ(model.rowCount(), 10);
    // Most rows first; ties by title without regard to case.
    model.setSort(MatchIssueModel::Sort::mostRowsFirst);
    // The group of three moves ahead of the two single titles, although it is last by name. Its
    // header is row 1, straight after the kind header.
    EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("zulu — 3 files"));
    model.setIssues({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(IssueBadges, LabelsAndTones)
{
    // A kind the program does not know still gets a readable label: it is split at underscores,
    // empty parts are dropped and each word is capitalised. Its tone falls back to neutral.
    EXPECT_EQ(serverIssueKindLabel(QStringLiteral("odd__kind")), QStringLiteral("Odd Kind"));
    EXPECT_EQ(serverIssueKindLabel(QStringLiteral("no_match_manual")), QStringLiteral("Needs attention"));
    EXPECT_EQ(serverIssueKindTone(QStringLiteral("wrong_match")), IssueTone::error);
    EXPECT_EQ(serverIssueKindTone(QStringLiteral("title_mismatch")), IssueTone::amber);
    EXPECT_EQ(serverIssueKindTone(QStringLiteral("odd__kind")), IssueTone::neutral);
    EXPECT_EQ(disagreementKindTone(DisagreementKind::looseMatch), IssueTone::caution);
}

// Beside the program's navigation in a small window the rows, the item
// panel and the sort row shrink with the window's scale as the kit's
// controls do, and each row stays as wide as the list, so its buttons,
// "More" among them, stay in sight.
TEST_F(Screen, ASmallWindowScalesTheRowsPanelAndSortRowAndKeepsRowButtonsInSight)
{
    QList<ServerMatchIssue> compared = seededIssues(20);
    for (ServerMatchIssue& issue : compared)
        issue.issueType = QStringLiteral("se_mismatch");
    MatchCheckerScreenLinks l = links();
    l.openComparisonIssues = [compared]() -> QCoro::Task<QList<ServerMatchIssue>> { co_return compared; };
    // Declared outside the loop, so it outlives both windows, whose screens hold a pointer to it.
    ServerMatchChecker store(*db.database);
    l.store = &store;
    checker->setTab(MatchCheckerTab::vsLocal);
    const QStringList scaled{QStringLiteral("match-sort"), QStringLiteral("match-filter-text"),
                             QStringLiteral("match-item-panel"), QStringLiteral("match-item-local"),
                             QStringLiteral("match-server-ids")};
    // Filled in the first round at 1280 and read in the second at 800, so the larger size has to
    // stay first in the loop.
    QHash<QString, double> designSizes;
    for (const QSize size : {QSize(1280, 720), QSize(800, 500)}) {
        SCOPED_TRACE(size.width());
        QWidget window;
        auto* beside = new QHBoxLayout(&window);
        beside->setContentsMargins(0, 0, 0, 0);
        auto* navigation = new QWidget(&window);
        // The fixed 240 pixels leave the screen about 1040 of 1280 and 560 of 800. The scale must
        // suit this narrower space, which is where row buttons would first be pushed out of sight.
        navigation->setFixedWidth(240);
        beside->addWidget(navigation);
        auto* scope = new UiScaleScope(&window);
        auto* screen = new MatchCheckerScreen(l);
        scope->setContent(screen);
        beside->addWidget(scope, 1);
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(screen->comparisonModel().issueCount(), 20, 5000);
        // The panel and its id links take their content from the chosen finding, so one must be
        // chosen before their fonts are measured.
        screen->selectIssue(0);
        test::settleForShot(&window);
        const UiScale scale = uiScaleOf(screen);
        for (const QString& name : scaled) {
            auto* part = screen->findChild<QWidget*>(name);
            ASSERT_TRUE(part) << name.toStdString();
            // The first window records the font sizes; the second compares each with its recorded
            // size put through the scale in force there, so no point sizes are written into the
            // test.
            if (size.width() == 1280)
                designSizes.insert(name, part->font().pointSizeF());
            else
                EXPECT_NEAR(part->font().pointSizeF(), scale.fontSize(designSizes.value(name)), 0.01)
                    << name.toStdString();
        }
        auto* ids = screen->findChild<QWidget*>(QStringLiteral("match-server-ids"));
        auto* idLink = ids->findChild<QPushButton*>();
        ASSERT_TRUE(idLink);
        EXPECT_EQ(idLink->font().pointSizeF(), ids->font().pointSizeF()) << "the id links take the chips' size";
        QListView& list = screen->list();
        const int viewport = list.viewport()->width();
        int rows = 0;
        for (int row = 0; row < screen->comparisonModel().rowCount(); ++row) {
            const QModelIndex index = screen->comparisonModel().index(row);
            const QRect rect = list.visualRect(index);
            // Rows outside the visible part and headers are passed over, because the height and
            // button rules below are those of finding rows.
            if (!list.viewport()->rect().intersects(rect) || !screen->comparisonModel().issueAt(index))
                continue;
            ++rows;
            // The expected height is the design height put through the scale and cut to whole
            // pixels, so a change in rounding on either side would show here.
            EXPECT_EQ(rect.height(),
                      int(scale.listExtent(MatchIssueDelegate::rowHeight(MatchIssueModel::EntryType::issue))));
            // QRect::right is the last pixel inside the rectangle, one less than left plus width,
            // hence the comparison with viewport - 1.
            EXPECT_LE(rect.right(), viewport - 1) << "the row is no wider than the list";
            const RowButtons buttons = screen->rowButtons(index);
            ASSERT_FALSE(buttons.buttons.isEmpty());
            EXPECT_EQ(buttons.buttons.back().label, QStringLiteral("More"));
            const QList<QRect> at = MatchIssueDelegate::buttonRects(rect, buttons.buttons, QFontMetrics(list.font()),
                                                                    MatchIssueDelegate::kDesignButtonHeight);
            EXPECT_GE(at.front().left(), rect.left());
            EXPECT_LE(at.back().right(), viewport - 1) << "\"More\" is in sight";
        }
        // Makes sure that at least one finding row was measured; otherwise a list without visible
        // findings would pass without a single check.
        EXPECT_GE(rows, 1);
    }
}

// The notice card's button and folded lines, the numbering card, the last
// automatic run, the letter jump bar and the rows' badges and smaller lines shrink with the window like the rest of the
// screen; the rows' smallest text stops at the smallest readable size.
TEST_F(Screen, TheNoticeJumpBarAndBadgesFollowTheWindowsScale)
{
    MatchCheckerScreenLinks l = links();
    servers::PlexTvdbServerNotice notice;
    notice.serverName = QStringLiteral("Living room");
    notice.findings << servers::PlexTvdbFinding{
        QStringLiteral("TV"), PlexTvdbReason::legacyAgent, {QStringLiteral("Lost")}};
    l.plexTvdbNotices = [notice]() -> QCoro::Task<QList<servers::PlexTvdbServerNotice>> { co_return {notice}; };
    // The path does not exist, so the store has no saved result to start from.
    auto orders = std::make_shared<PlexOrderCheckStore>(QStringLiteral("/nonexistent/plex_order_check.json"));
    // Without Plex servers the numbering card is not shown, but the screen still creates and
    // scales it, and so its font can be checked below.
    PlexOrderCheck orderCheck(*db.database, orders,
                              []() -> QCoro::Task<QList<PlexOrderServer>> { co_return QList<PlexOrderServer>(); });
    l.orderCheck = &orderCheck;
    struct Case {
        QSize window;
        double text;  // the card's button and folded line, points
        int indent;   // the folded line's body indent
        int jumpWidth;
        int jumpSlot;
        double jumpShort;  // a one- or two-letter jump label, points
        double jumpLong;   // a longer label, points
        double detail;     // the rows' third line and badges for a 10 pt list, points
        int pill;          // a badge's least height
    };
    // In the small row, sizes in pixels are scaled and cut: 24 becomes 15, 18 becomes 11. Small
    // texts meet a lower limit: 8.25 points would be about 5.3, and 7 is expected. The long jump
    // label keeps its 6.75, since it starts below 7 and the limit does not enlarge it.
    const Case cases[] = {
        {QSize(1280, 720), 10, 24, 24, 18, 8.25, 6.75, 9, 18},
        // 0.646 of the design: the third line would be 5.5 pt.
        {QSize(800, 500), 6.458, 15, 15, 11, 7, 6.75, 7, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width());
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* scope = new UiScaleScope(&window);
        auto* screen = new MatchCheckerScreen(l);
        scope->setContent(screen);
        layout->addWidget(scope);
        window.resize(c.window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* card = screen->findChild<servers::PlexTvdbNoticeCard*>(QStringLiteral("match-tvdb-notice"));
        ASSERT_NE(card, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(card->isVisible(), 5000);
        test::settleForShot(&window);
        const UiScale scale = uiScaleOf(screen);
        EXPECT_NEAR(card->announcementButton()->font().pointSizeF(), c.text, 0.01);
        ASSERT_EQ(card->entryHeaders().size(), 1);
        EXPECT_NEAR(card->entryHeaders()[0]->font().pointSizeF(), c.text, 0.01);
        EXPECT_NEAR(card->entryBodies()[0]->font().pointSizeF(), c.text, 0.01);
        EXPECT_EQ(card->entryBodies()[0]->indent(), c.indent);
        for (const char* name : {"plex-order-card", "match-last-auto-run"}) {
            auto* part = screen->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(part, nullptr) << name;
            // On the numbering card the text sits on a tool button inside it, while the last-run
            // line is the text widget itself. Comparing with a string_view compares characters;
            // two plain char pointers would be compared by address.
            auto* text = name == std::string_view("plex-order-card") ? part->findChild<QToolButton*>() : part;
            ASSERT_NE(text, nullptr) << name;
            EXPECT_NEAR(text->font().pointSizeF(), c.text, 0.01) << name;
        }
        auto* jump = screen->findChild<LetterJumpBar*>(QStringLiteral("letter-jump-bar"));
        ASSERT_NE(jump, nullptr);
        EXPECT_EQ(jump->width(), c.jumpWidth);
        EXPECT_EQ(jump->slotHeight(), c.jumpSlot);
        EXPECT_NEAR(jump->labelPointSize(QStringLiteral("A")), c.jumpShort, 0.01);
        EXPECT_NEAR(jump->labelPointSize(QStringLiteral("The")), c.jumpLong, 0.01);
        QFont list = screen->list().font();
        // Works on a copy of the list's font, set to 10 points, so that the expected detail sizes
        // follow from the table alone and not from the font the scaled list has by now.
        list.setPointSizeF(10);
        const QFont detail = MatchIssueDelegate::detailFont(list, scale);
        EXPECT_NEAR(detail.pointSizeF(), c.detail, 0.01);
        EXPECT_GE(detail.pointSizeF(), MatchIssueDelegate::kSmallestReadablePoints);
        const QFontMetrics detailMetrics(detail);
        const int pill = MatchIssueDelegate::pillHeight(detailMetrics, scale);
        // The badge takes the larger of its scaled height and the text height plus 2. The text
        // stops shrinking at the readable limit while the badge goes on, so without the second
        // bound the letters would be cut.
        EXPECT_EQ(pill, std::max(c.pill, detailMetrics.height() + 2)) << "the badge holds its text";
    }
}

// The Plex numbering card has its place on the audit tab, and shows there
// only with a Plex server saved; with Jellyfin alone it is not shown at all.
TEST_F(Screen, TheNumberingCardShowsOnTheAuditTabOnlyWithAPlexServer)
{
    auto orders = std::make_shared<PlexOrderCheckStore>(QStringLiteral("/nonexistent/plex_order_check.json"));
    for (const bool plex : {false, true}) {
        SCOPED_TRACE(plex);
        // Declared before the window and so destroyed after it: the screen in the window holds a
        // pointer to this check.
        PlexOrderCheck orderCheck(*db.database, orders, [plex]() -> QCoro::Task<QList<PlexOrderServer>> {
            QList<PlexOrderServer> servers;
            if (plex)
                servers << PlexOrderServer{QStringLiteral("Den"), {}};
            co_return servers;
        });
        MatchCheckerScreenLinks l = links();
        l.orderCheck = &orderCheck;
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* screen = new MatchCheckerScreen(l);
        layout->addWidget(screen);
        window.resize(1280, 720);
        window.show();
        auto* card = screen->findChild<PlexOrderCard*>(QStringLiteral("plex-order-card"));
        ASSERT_NE(card, nullptr);
        // Visits the comparison tab first and the audit tab second, so the card is seen to appear
        // by a change of tab on a screen that is already open.
        for (const MatchCheckerTab tab : {MatchCheckerTab::vsLocal, MatchCheckerTab::serverAudit}) {
            checker->setTab(tab);
            QApplication::processEvents();
            // Without a Plex server this can hold before the server list was read, so the wait
            // alone proves little. The event turns before and after it give a late answer the
            // chance to show the card wrongly.
            QTRY_VERIFY_WITH_TIMEOUT(card->plexServerKnown() == plex, 5000);
            QApplication::processEvents();
            EXPECT_EQ(card->isVisible(), plex && tab == MatchCheckerTab::serverAudit) << int(tab);
        }
    }
}

// A window shorter than the screen scrolls it as a whole: the list keeps a
// usable height and every button of the item panel can be reached.
TEST_F(Screen, AShortWindowScrollsTheScreenAndKeepsTheListUsable)
{
    QList<ServerMatchIssue> compared = seededIssues(60);
    MatchCheckerScreenLinks l = links();
    l.openComparisonIssues = [compared]() -> QCoro::Task<QList<ServerMatchIssue>> { co_return compared; };
    checker->setTab(MatchCheckerTab::vsLocal);
    for (const QSize size : {QSize(1280, 720), QSize(800, 500)}) {
        SCOPED_TRACE(size.height());
        auto* screen = new MatchCheckerScreen(l);
        std::unique_ptr<QWidget> window(test::showInShotWindow(screen, size));
        QTRY_COMPARE_WITH_TIMEOUT(screen->comparisonModel().issueCount(), 60, 5000);
        screen->selectIssue(1);
        test::settleForShot(window.get());
        EXPECT_GE(screen->list().height(), 200);
        QScrollArea* scroll = screen->scrollArea();
        // Only the short window has to scroll. Nothing is claimed about the large one, where the
        // screen may or may not fit.
        if (size.height() == 500) {
            EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
        }
        auto* last = screen->findChild<QPushButton*>(QStringLiteral("match-copy-path"));
        ASSERT_NE(last, nullptr);
        // With margins of 0 the area scrolls just far enough to bring the button in, so the check
        // below fails if even its edge cannot be reached.
        scroll->ensureWidgetVisible(last, 0, 0);
        QCoreApplication::processEvents();
        // Converts the button's place into the coordinates of the scroll area's viewport, since
        // its own position is relative to its parent and does not change by scrolling.
        const QRect shown(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << "the panel's last button can be scrolled to";
    }
}

// The tones are text on the list (group headers, kind chips, the
// recommendation line): they read there in every theme and palette.
TEST(IssueBadges, TonesReadOnTheListInEveryTheme)
{
    // The WCAG contrast ratio: the lighter luminance over the darker, each raised by 0.05. It runs
    // from 1 for equal colours to 21 for black on white, and the order of the two arguments does
    // not matter.
    const auto contrast = [](const QColor& a, const ColorF& b) {
        const double la = ColorF::fromArgb32(a.rgba()).relativeLuminance() + 0.05;
        const double lb = b.relativeLuminance() + 0.05;
        return la > lb ? la / lb : lb / la;
    };
    QStringList palettes{QStringLiteral("default")};
    for (const AccessibilityPalette& a : accessibilityPalettes())
        palettes << a.id;
    for (const QString& id : std::as_const(palettes)) {
        for (const Brightness mode : {Brightness::Light, Brightness::Dark}) {
            ThemeChoice choice;
            choice.mode = mode;
            choice.accessibilityPaletteId = id;
            const AppPalette palette = buildAppPalette(choice, mode);
            // The neutral tone is not in this list, so neither the contrast nor the hue rule is
            // checked for it.
            for (const IssueTone tone : {IssueTone::error, IssueTone::warning, IssueTone::amber, IssueTone::caution,
                                         IssueTone::success, IssueTone::info}) {
                SCOPED_TRACE(id.toStdString() + (mode == Brightness::Dark ? " dark " : " light ") +
                             std::to_string(int(tone)));
                const QColor shown = issueToneColour(tone, palette);
                // 4.5 is the WCAG AA minimum for text of normal size. Both the resting and the
                // hover fill are checked, because the same text stays on a row while the pointer
                // is over it.
                EXPECT_GE(contrast(shown, palette.controlFillColor()), 4.5);
                EXPECT_GE(contrast(shown, palette.hoverFillColor()), 4.5);
                if (id != QLatin1String("high_contrast")) {  // greys only: white is its reading ink
                    EXPECT_NE(shown.rgb(), toQColor(palette.primaryTextColor()).rgb()) << "the tone keeps its hue";
                }
            }
        }
    }
}

// Walks one state through the texts in order. Before an audit is loaded the text invites to run
// one; a loaded audit without findings says so; with findings it becomes a single line of counts.
TEST(AuditListText, PlaceholdersAndCounts)
{
    BackgroundTaskState s;
    EXPECT_TRUE(auditListText(s).startsWith(u"Audit your servers' matches\nChecks each file"));
    s.auditLoaded = true;
    EXPECT_EQ(auditListText(s),
              QStringLiteral("No match issues found\nEvery server item lines up with its file name."));
    s.auditScanned = 40;
    s.auditSkipped = 3;
    // With scanned items the second sentence gives their number in place of the general one, and
    // the skipped part is added because the count is above 0.
    EXPECT_EQ(auditListText(s),
              QStringLiteral("No match issues found\nLooked at 40 item(s). 3 had no file path to check by name."));
    s.onlineChecksSkipped = true;
    // The offline remark comes after the normal text, separated by an empty line, and does not
    // replace it.
    EXPECT_TRUE(auditListText(s).contains(u"name.\n\nOnline metadata checks were skipped (offline mode)"));
    s.onlineChecksSkipped = false;
    s.auditIssues = seededIssues(1);
    EXPECT_EQ(auditListText(s), QStringLiteral("Audited 40 items · 3 skipped (no file path to check)"));
    s.auditScanned = 1;
    s.auditSkipped = 0;
    // One scanned item gives the singular, and with nothing skipped the second half of the line
    // disappears together with its separator.
    EXPECT_EQ(auditListText(s), QStringLiteral("Audited 1 item"));
}

TEST(AuditKindFilter, EitherSidesSeasonMakesATvFinding)
{
    struct Case {
        std::optional<qint64> serverSeason;
        std::optional<qint64> localSeason;
        bool tv;
    };
    // What counts is whether a season is present, not its value: season 0 on both sides is still
    // TV. Only a finding without a season on either side is a film.
    for (const Case& c : {Case{1, std::nullopt, true}, Case{std::nullopt, 2, true}, Case{0, 0, true},
                          Case{std::nullopt, std::nullopt, false}}) {
        ServerMatchIssue issue;
        issue.serverSeason = c.serverSeason;
        issue.localSeason = c.localSeason;
        EXPECT_EQ(isTvIssue(issue), c.tv);
        EXPECT_TRUE(auditKindKeeps(QStringLiteral("All"), issue));
        EXPECT_EQ(auditKindKeeps(QStringLiteral("TV"), issue), c.tv);
        EXPECT_EQ(auditKindKeeps(QStringLiteral("Movies"), issue), !c.tv);
    }
}

TEST(AuditListText, AKindWithoutFindingsSaysSoBeforeTheCount)
{
    BackgroundTaskState s;
    s.auditLoaded = true;
    s.auditScanned = 40;
    ServerMatchIssue film;
    film.filePath = QStringLiteral("/films/Heat.mkv");
    film.issueType = QStringLiteral("wrong_match");
    // The one finding has no season, so it is a film. The TV filter then keeps nothing although
    // the audit did find something, which is the case this message is for.
    s.auditIssues = {film};
    EXPECT_EQ(auditListText(s, QStringLiteral("TV")),
              QStringLiteral("No TV issues\nNo flagged tv for the current filter. Switch the filter back to "
                             "\"All\" to see every issue."));
    EXPECT_EQ(auditListText(s, QStringLiteral("Movies")), QStringLiteral("Audited 40 items"));
    EXPECT_EQ(auditListText(s, QStringLiteral("All")), QStringLiteral("Audited 40 items"));
    // Before an audit and without findings the filter changes nothing.
    s.auditIssues.clear();
    // With no findings at all the general message wins. Blaming the filter would suggest that
    // switching it back to \"All\" could bring up more.
    EXPECT_TRUE(auditListText(s, QStringLiteral("TV")).startsWith(u"No match issues found\n"));
    s.auditLoaded = false;
    EXPECT_TRUE(auditListText(s, QStringLiteral("Movies")).startsWith(u"Audit your servers' matches\n"));
}

TEST_F(Screen, AFixedFindingLeavingTheListKeepsTheChosenLaterOneChosen)
{
    // The chosen row's issue is looked up while the shorter list is announced.
    storeAudit(3);
    MatchCheckerScreen screen(links());
    QTRY_COMPARE_WITH_TIMEOUT(screen.auditModel().issueCount(), 3, 5000);
    // Chooses the last of three findings. Once one has been removed two are left, so a lookup that
    // still used the old position 2 would reach past the end of the list.
    screen.selectIssue(2);
    ASSERT_TRUE(screen.selectedIssue());
    const QString chosen = screen.selectedIssue()->filePath;
    checker->removeAuditIssue(checker->state().auditIssues.front());
    EXPECT_EQ(screen.auditModel().issueCount(), 2);
    ASSERT_TRUE(screen.selectedIssue());
    EXPECT_EQ(screen.selectedIssue()->filePath, chosen);
}

// Six findings with a server season and two without give the counts 8, 6 and 2. The choice filters
// the list, while the counts on the choices and the scanned total go on describing the whole
// audit.
TEST_F(Screen, TheAuditKindChoiceCountsAndFiltersTheList)
{
    AuditSnapshot snapshot;
    snapshot.issues = seededIssues(6);  // all with a server season
    for (int i = 0; i < 2; ++i) {
        ServerMatchIssue film =
            auditIssue(QStringLiteral("Den"), QStringLiteral("wrong_match"), QStringLiteral("Heat"), 100 + i);
        film.filePath = QStringLiteral("/films/Heat %1.mkv").arg(i);
        snapshot.issues << film;
    }
    snapshot.scanned = 20;
    test::await(storeAuditSnapshot(*db, snapshot, QDateTime::currentDateTimeUtc()));
    MatchCheckerScreen screen(links());
    // Shown because the test asks isVisible of the row of choices, once here and once after the
    // change of tab.
    screen.show();
    auto* row = screen.findChild<QWidget*>(QStringLiteral("match-audit-kinds"));
    ASSERT_TRUE(row);
    QTRY_COMPARE_WITH_TIMEOUT(screen.auditModel().issueCount(), 8, 5000);
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(screen.auditKindChoice(QStringLiteral("All")).text(), QStringLiteral("All (8)"));
    EXPECT_EQ(screen.auditKindChoice(QStringLiteral("Movies")).text(), QStringLiteral("Movies (2)"));
    EXPECT_EQ(screen.auditKindChoice(QStringLiteral("TV")).text(), QStringLiteral("TV (6)"));
    EXPECT_TRUE(screen.auditKindChoice(QStringLiteral("All")).isChecked());

    auto* summary = screen.findChild<QLabel*>(QStringLiteral("match-summary"));
    screen.auditKindChoice(QStringLiteral("Movies")).click();
    EXPECT_EQ(screen.auditKindFilter(), QStringLiteral("Movies"));
    EXPECT_EQ(screen.auditModel().issueCount(), 2);
    EXPECT_TRUE(screen.auditKindChoice(QStringLiteral("Movies")).isChecked());
    // The line still speaks of 20 items: it reports what the audit scanned, not how many findings
    // the choice keeps.
    EXPECT_EQ(summary->text(), QStringLiteral("Audited 20 items"));
    screen.auditKindChoice(QStringLiteral("TV")).click();
    EXPECT_EQ(screen.auditModel().issueCount(), 6);

    // A re-check that leaves only films: the TV choice now keeps nothing.
    checker->removeAuditIssues(
        QList<ServerMatchIssue>(checker->state().auditIssues.begin(), checker->state().auditIssues.begin() + 6));
    // The removed findings are the first six, the TV ones, as the snapshot was built with them in
    // front of the films. They were copied into a list of their own first, since the call changes
    // the list they came from.
    EXPECT_EQ(screen.auditModel().issueCount(), 0);
    // The choice stays on TV although it has become empty, and the message says why the list is
    // blank. It does not jump back to \"All\" by itself.
    EXPECT_TRUE(summary->text().startsWith(u"No TV issues\nNo flagged tv for the current filter."));
    EXPECT_EQ(screen.auditKindChoice(QStringLiteral("TV")).text(), QStringLiteral("TV (0)"));
    screen.auditKindChoice(QStringLiteral("All")).click();
    EXPECT_EQ(screen.auditModel().issueCount(), 2);

    // The choice belongs to the audit tab.
    checker->setTab(MatchCheckerTab::vsLocal);
    EXPECT_FALSE(row->isVisible());
}

TEST(AuditScanBanner, FromFiftyUnmatchedOnAServer)
{
    // Alternates the two unmatched kinds, so 50 findings are 25 of each. The limit is therefore
    // reached only if both kinds are counted together.
    auto unmatched = [](int count, const char* server) {
        QList<ServerMatchIssue> out = seededIssues(count);
        for (int i = 0; i < count; ++i) {
            out[i].issueType = i % 2 ? QStringLiteral("no_match") : QStringLiteral("no_match_manual");
            out[i].serverName = QString::fromUtf8(server);
        }
        return out;
    };
    // The 30 seeded findings must not tip the scale: the ten on Den are wrong matches, which do
    // not count as unmatched, and the 20 unmatched ones belong to Living room, which is far below
    // 50.
    EXPECT_TRUE(auditScanBannerText(unmatched(49, "Den") + seededIssues(30)).isEmpty());
    // The limit holds for each server by itself: 99 are unmatched in all, but Attic with 49 is not
    // mentioned.
    const QString banner = auditScanBannerText(unmatched(50, "Den") + unmatched(49, "Attic"));
    EXPECT_TRUE(banner.startsWith(u"Den has 50 items it hasn't matched to anything yet")) << banner.toStdString();
    EXPECT_FALSE(banner.contains(u"Attic"));
}

TEST(ComparisonSummary, CardsWhenNothingIsOpenAndTheAgreementLine)
{
    const QDateTime at = QDateTime::currentDateTime();
    ServerMatchIssue plex;
    plex.serverType = QStringLiteral("plex");
    ServerMatchIssue kodi;
    kodi.serverType = QStringLiteral("kodi");
    struct Case {
        std::optional<QDateTime> lastScan;
        int items;
        int matched;
        QList<ServerMatchIssue> open;
        QString startsWith;  // empty: no text at all
    };
    // The number in agreement is the matched files less the open findings: 11 - 10 gives \"1
    // file\", 12 - 10 gives \"2 files\", and 10 - 10 gives no text. With nothing open, 120 items
    // and no match mean that the two sides could not be brought together, while 0 items count as
    // all matching.
    const Case cases[] = {
        {std::nullopt, 0, 0, {}, QStringLiteral("No match issues detected\nClick \"Scan servers\" to check")},
        {at,
         120,
         0,
         {},
         QStringLiteral("Couldn't correlate any server files with your library\nSaw 120 server items but none")},
        {at, 120, 80, {}, QStringLiteral("All items match your servers\nLast scan found zero mismatches.")},
        {at, 0, 0, {}, QStringLiteral("All items match your servers\n")},
        {at, 40, 11, QList<ServerMatchIssue>(10, plex),
         QStringLiteral("1 file agree with Plex. The 10 below do not; each says what to do about it.")},
        {at, 40, 12, QList<ServerMatchIssue>(10, plex), QStringLiteral("2 files agree with Plex. The 10 below")},
        {at, 40, 10, QList<ServerMatchIssue>(10, plex), QString()},
        {at, 40, 3, {kodi}, QStringLiteral("2 files agree with kodi.")},
    };
    for (const Case& c : cases) {
        BackgroundTaskState s;
        s.lastScanAt = c.lastScan;
        s.lastScanServerItems = c.items;
        s.lastScanMatchedLocal = c.matched;
        const QString text = comparisonSummaryText(s, c.open);
        // An empty expectation needs its own branch, since every text starts with an empty string
        // and the other check would pass whatever came back.
        if (c.startsWith.isEmpty())
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
        else
            EXPECT_TRUE(text.startsWith(c.startsWith)) << text.toStdString();
    }
}

// Three findings stand for the three answers: a local file that exists, one that was never
// created, and no local path at all. Before the answer arrives all three must look alike.
TEST(ComparisonRows, AFileGoneFromThisComputerIsFoundOffTheInterfaceThread)
{
    test::TempDir dir;
    const QString here = dir.filePath(QStringLiteral("here.mkv"));
    QFile file(here);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    MatchIssueModel model(MatchIssueModel::Layout::comparison);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<ServerMatchIssue> issues(3);
    for (int i = 0; i < 3; ++i) {
        issues[i].serverType = QStringLiteral("plex");
        issues[i].issueType = QStringLiteral("se_mismatch");
        issues[i].filePath = QStringLiteral("/srv/%1.mkv").arg(i);
        issues[i].localTitle = QStringLiteral("Show %1").arg(i);
        issues[i].status = QStringLiteral("open");
    }
    issues[0].localFilePath = here;
    issues[1].localFilePath = dir.filePath(QStringLiteral("gone.mkv"));
    // The third has no local path: nothing to look for.
    model.setIssues(issues);
    // The spy is attached after setIssues, which is early enough as long as the answer arrives
    // through the event loop, because no events are handled between the two calls.
    QSignalSpy learned(&model, &MatchIssueModel::presenceLearned);
    const auto rowOfPath = [&model](const QString& path) {
        for (int r = 0; r < model.rowCount(); ++r)
            if (const ServerMatchIssue* i = model.issueAt(model.index(r)); i && i->filePath == path)
                return r;
        return -1;
    };
    // These indexes are taken once and used on both sides of the wait, so learning about missing
    // files must not reset the model or move its rows.
    const QModelIndex present = model.index(rowOfPath(QStringLiteral("/srv/0.mkv")));
    const QModelIndex gone = model.index(rowOfPath(QStringLiteral("/srv/1.mkv")));
    const QModelIndex none = model.index(rowOfPath(QStringLiteral("/srv/2.mkv")));
    // Unknown at first: nothing is said until the check has answered.
    EXPECT_FALSE(model.localFileMissing(gone));
    EXPECT_FALSE(model.localFileMissing(present));
    EXPECT_FALSE(model.localFileMissing(none));
    QTRY_VERIFY_WITH_TIMEOUT(learned.count() >= 1, 5000);
    // The signal carries the rows found missing and not every row that was checked, so the list
    // holds one number although two files were looked for.
    EXPECT_EQ(learned.front().front().value<QList<int>>(), QList<int>{gone.row()});
    EXPECT_TRUE(model.localFileMissing(gone));
    EXPECT_FALSE(model.localFileMissing(present));
    // A new list asks again.
    issues[1].localFilePath = here;
    model.setIssues(issues);
    // The old index may not be used after a new list, so only its row number is. The number still
    // fits, since kinds and titles, which set the order, have not changed.
    EXPECT_FALSE(model.localFileMissing(model.index(gone.row())));
}

TEST(MatchProgress, Texts)
{
    EXPECT_EQ(matchProgressText(7, 120, QStringLiteral("Den")), QStringLiteral("7 of 120 checked  ·  Den"));
    EXPECT_EQ(matchProgressText(7, 120, QString()), QStringLiteral("7 of 120 checked"));
    // A total of 0 means that the list is still being read, so no count is shown. The server is
    // named if known and is called \"your server\" otherwise.
    EXPECT_EQ(matchProgressText(0, 0, QString()), QStringLiteral("Reading the list from your server…"));
    EXPECT_EQ(matchProgressText(0, 0, QStringLiteral("Den")), QStringLiteral("Reading the list from Den…"));
}

TEST(RenderShots, MatchChecker)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    dbtest::StartupDatabase db;
    AuditSnapshot snapshot;
    // A show of four on a server of its own: its group header comes first.
    for (int i = 0; i < 4; ++i)
        snapshot.issues << auditIssue(QStringLiteral("Attic"), QStringLiteral("no_match"), QStringLiteral("Alias"), i);
    // Attic sorts before Den and Living room, so the group header of its four findings is in the
    // first picture without scrolling.
    snapshot.issues += seededIssues(200);
    snapshot.scanned = 600;
    test::await(storeAuditSnapshot(*db, snapshot, QDateTime::currentDateTimeUtc()));
    QList<ServerMatchIssue> compared = seededIssues(60);
    for (int i = 0; i < compared.size(); ++i) {
        ServerMatchIssue& issue = compared[i];
        issue.issueType = QStringLiteral("se_mismatch");
        issue.notes = QStringLiteral("Server: S01E02 vs Local: S01E03");
        // Every second finding gets a local path that does not exist, so the comparison picture
        // shows rows marked as missing beside ordinary ones: 30 of 60.
        if (i % 2 == 0)
            issue.localFilePath = QStringLiteral("/nonexistent/library") + issue.filePath;
    }
    {
        ServerMatchChecker ignoring(*db.database);
        // Each finding is taken by value because its status is changed before saving. These three
        // rows are what the button in the third picture counts.
        for (ServerMatchIssue issue : seededIssues(3)) {
            issue.status = QStringLiteral("ignored");
            test::await(ignoring.saveIssue(issue));
        }
    }
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // Shot 0 is the audit, 1 the comparison, and 2 the comparison with its ignored findings
        // opened. Everything below is built anew for each, so no fold, filter or choice carries
        // over into the next picture.
        for (const int shot : {0, 1, 2}) {
            const MatchCheckerTab tab = shot == 0 ? MatchCheckerTab::serverAudit : MatchCheckerTab::vsLocal;
            MatchCheckerLinks links;
            links.database = db.database.get();
            links.savedServers = []() -> QCoro::Task<QList<SavedServer>> { co_return QList<SavedServer>(); };
            MatchChecker checker(std::move(links));
            // Loaded and awaited before the screen exists, so the audit findings are ready at
            // once. The wait further down therefore only has to cover the comparison list.
            test::await(checker.loadAuditCache());
            checker.setTab(tab);
            MatchCheckerScreenLinks l;
            l.checker = &checker;
            l.openComparisonIssues = [compared]() -> QCoro::Task<QList<ServerMatchIssue>> { co_return compared; };
            ServerMatchChecker store(*db.database);
            l.store = &store;
            // Connections and pull get empty answers, so taking the pictures contacts no server.
            l.connections = []() -> QCoro::Task<ConnectionsByType> { co_return ConnectionsByType(); };
            l.pull = []() -> QCoro::Task<PullCounts> { co_return PullCounts(); };
            auto orders = std::make_shared<PlexOrderCheckStore>(QStringLiteral("/nonexistent/plex_order_check.json"));
            PlexOrderCheck orderCheck(*db.database, orders, []() -> QCoro::Task<QList<PlexOrderServer>> {
                co_return QList<PlexOrderServer>();
            });
            l.orderCheck = &orderCheck;
            if (tab == MatchCheckerTab::serverAudit)
                l.plexTvdbNotices = []() -> QCoro::Task<QList<servers::PlexTvdbServerNotice>> {
                    servers::PlexTvdbServerNotice notice;
                    notice.serverName = QStringLiteral("Living room");
                    notice.findings << servers::PlexTvdbFinding{QStringLiteral("TV Shows"),
                                                                PlexTvdbReason::libraryOrdering,
                                                                {QStringLiteral("Dark"), QStringLiteral("Lost")}};
                    co_return {notice};
                };
            auto* screen = new MatchCheckerScreen(l);
            std::unique_ptr<QWidget> window(test::showInShotWindow(screen, frame.size));
            QTRY_VERIFY_WITH_TIMEOUT(
                tab == MatchCheckerTab::serverAudit || screen->comparisonModel().issueCount() == 60, 5000);
            screen->selectIssue(1);
            screen->list().scrollToTop();  // the headers in view
            if (shot == 1) {
                MatchIssueModel& rows = screen->comparisonModel();
                const auto anyGone = [&rows] {
                    // The call stands to the left of the ||, so every row is asked even after one
                    // was found missing; the other way round, the first hit would end the asking.
                    bool gone = false;
                    for (int r = 0; r < rows.rowCount(); ++r)
                        gone = rows.localFileMissing(rows.index(r)) || gone;
                    return gone;
                };
                QTRY_VERIFY_WITH_TIMEOUT(anyGone(), 5000);
                // Lets the list repaint with the missing marks before the picture is taken.
                QCoreApplication::processEvents();
            }
            if (shot == 2) {
                auto* toggle = screen->findChild<QPushButton*>(QStringLiteral("match-ignored-toggle"));
                // The count comes from the database after the screen has opened, so pressing
                // earlier could open a list that is still empty.
                QTRY_COMPARE_WITH_TIMEOUT(toggle->text(), QStringLiteral("Ignored (3)"), 5000);
                toggle->click();
            }
            const QString names[] = {QStringLiteral("matchcheck_audit"), QStringLiteral("matchcheck_compare"),
                                     QStringLiteral("matchcheck_ignored")};
            EXPECT_TRUE(test::saveShot(window.get(), names[shot], frame));
            // A short window scrolls the screen: its end, with the item panel's last button.
            QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
            // Only a window too short for the screen has anything further down, so tall frames
            // save one picture and short ones a second with the suffix \"_end\".
            if (bar->maximum() > 0) {
                bar->setValue(bar->maximum());
                test::settleForShot(window.get());
                EXPECT_TRUE(test::saveShot(window.get(), names[shot] + QStringLiteral("_end"), frame));
            }
        }
    });
}

}  // namespace
}  // namespace pel::matchcheck
