// SPDX-License-Identifier: GPL-3.0-or-later
// The Match Checker screen's actions against a fake Jellyfin server: a fix
// of one issue, a refused fix, an automatic run, ignoring, and the letter
// jump bar and episode-order card beside them.

#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/ui/LetterJumpBar.h"
#include "servers/matchcheck/ui/MatchCheckerScreen.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"
#include "servers/matchcheck/ui/PlexOrderCard.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

using test::FakeHttpServer;
using test::FakeMediaServer;

const QString kScreenToken = QStringLiteral("secret-token-3");

class ScreenActions : public ::testing::Test {
protected:
    ScreenActions() : jellyfin(FakeMediaServer::Kind::jellyfin)
    {
        jellyfin.token = kScreenToken;
        jellyfin.users = Json::array({Json{{"Id", "u1"}, {"Name", "admin"}, {"Policy", {{"IsAdministrator", true}}}}});
        MatchCheckerLinks links;
        links.database = db.database.get();
        links.savedServers = []() -> QCoro::Task<QList<SavedServer>> { co_return QList<SavedServer>(); };
        checker = std::make_unique<MatchChecker>(std::move(links));
        checker->setTab(MatchCheckerTab::vsLocal);
        const QStringList films{QStringLiteral("Alien"), QStringLiteral("Brazil"), QStringLiteral("Heat")};
        for (int i = 0; i < films.size(); ++i) {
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
            test::await(store.saveIssue(issue));
        }
    }

    MatchCheckerScreenLinks links()
    {
        MatchCheckerScreenLinks l;
        l.checker = checker.get();
        db::AppDatabase* database = db.database.get();
        l.openComparisonIssues = [database] { return readOpenComparisonIssues(*database); };
        l.store = &store;
        const QString url = jellyfin.baseUrl();
        l.connections = [url]() -> QCoro::Task<ConnectionsByType> {
            ConnectionsByType c;
            c.insert(QStringLiteral("jellyfin"),
                     servers::makeServerConnection(QStringLiteral("jellyfin"), url, kScreenToken));
            co_return c;
        };
        l.confirm = [this](QString title, QString, QString) -> QCoro::Task<bool> {
            asked << title;
            co_return true;
        };
        l.limits = FixLimits{std::chrono::milliseconds(300), std::chrono::milliseconds(300)};
        return l;
    }
    QStringList noticeTitles(QWidget* screen)
    {
        QStringList out;
        if (NoticeOverlay* overlay = NoticeOverlay::of(screen))
            for (NoticeBar* bar : overlay->bars())
                out << bar->title();
        return out;
    }
    QStringList statuses()
    {
        QStringList out;
        for (const ServerMatchIssue& i :
             test::await(db.database->selectRecords<ServerMatchIssue>(QStringLiteral("ORDER BY id"))))
            out << i.status;
        return out;
    }

    dbtest::StartupDatabase db;
    ServerMatchChecker store{*db.database};
    FakeMediaServer jellyfin;
    std::unique_ptr<MatchChecker> checker;
    QStringList asked;
};

TEST_F(ScreenActions, FixingOneIssueRecordsItAndARefusalSaysSo)
{
    MatchCheckerScreen screen(links());
    screen.show();
    QAbstractItemModelTester tester(&screen.comparisonModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTRY_COMPARE_WITH_TIMEOUT(screen.comparisonModel().issueCount(), 3, 5000);

    FakeHttpServer::Answer refused;
    refused.status = 500;
    jellyfin.http().enqueue("POST", QStringLiteral("/Items/j1"), refused);
    screen.selectIssue(0);
    ASSERT_TRUE(screen.selectedIssue());
    EXPECT_EQ(screen.selectedIssue()->serverGuid, QStringLiteral("j1"));
    test::await(screen.fixSelected());
    EXPECT_TRUE(noticeTitles(&screen).contains(QStringLiteral("Server rejected the change — match not updated")));
    EXPECT_TRUE(test::await(db.database->selectRecords<TrackRecordEntry>()).isEmpty());
    EXPECT_EQ(statuses(), (QStringList{QStringLiteral("open"), QStringLiteral("open"), QStringLiteral("open")}));

    test::await(screen.fixSelected());
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Fix match on server"), QStringLiteral("Fix match on server")}));
    EXPECT_TRUE(noticeTitles(&screen).contains(QStringLiteral("Match fixed on Jellyfin server")));
    EXPECT_EQ(jellyfin.items.value(QStringLiteral("j1"))["ProviderIds"]["Tmdb"], "100");
    const QList<TrackRecordEntry> entries = test::await(db.database->selectRecords<TrackRecordEntry>());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front().changeType, QStringLiteral("server_match"));
    EXPECT_FALSE(entries.front().batchId);
    EXPECT_EQ(statuses().front(), QStringLiteral("fixed_on_server"));
    QTRY_COMPARE_WITH_TIMEOUT(screen.comparisonModel().issueCount(), 2, 5000);

    // Ignoring moves the issue out of the open list.
    screen.selectIssue(0);
    test::await(screen.ignoreSelected());
    EXPECT_EQ(statuses()[1], QStringLiteral("ignored"));
    QTRY_COMPARE_WITH_TIMEOUT(screen.comparisonModel().issueCount(), 1, 5000);
}

TEST_F(ScreenActions, AnAutomaticRunFixesWhatItCanAndTheStalledOneWaitsNoLongerThanItsLimit)
{
    FakeHttpServer::Answer stall;
    stall.stall = true;
    jellyfin.http().enqueue("GET", QStringLiteral("/Users/u1/Items/j2"), stall);
    MatchCheckerScreen screen(links());
    screen.show();
    QTRY_COMPARE_WITH_TIMEOUT(screen.comparisonModel().issueCount(), 3, 5000);
    test::await(screen.autoFixAll());
    EXPECT_EQ(asked, QStringList{QStringLiteral("Auto-fix all issues")});
    EXPECT_TRUE(noticeTitles(&screen).contains(QStringLiteral("Fixed 2 of 3 issues on servers")));
    EXPECT_EQ(statuses(), (QStringList{QStringLiteral("fixed_on_server"), QStringLiteral("open"),
                                       QStringLiteral("fixed_on_server")}));
    const QList<TrackRecordEntry> entries = test::await(db.database->selectRecords<TrackRecordEntry>());
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].batchId);
    EXPECT_EQ(entries[0].batchId, entries[1].batchId);
    EXPECT_FALSE(checker->state().fixing);
}

TEST(LetterJump, SamplesEvenlyAndJumpsToTheEntry)
{
    EXPECT_EQ(jumpSlotsFor(180), 10);
    EXPECT_EQ(sampledJumpPositions(26, 10), (QList<int>{0, 3, 6, 8, 11, 14, 17, 19, 22, 25}));
    EXPECT_EQ(jumpSlotsFor(5), 1);
    EXPECT_EQ(sampledJumpPositions(26, 1), QList<int>{0});
    EXPECT_EQ(sampledJumpPositions(5, 12), (QList<int>{0, 1, 2, 3, 4}));

    LetterJumpBar bar;
    bar.resize(24, 180);
    QList<JumpEntry> entries;
    for (int i = 0; i < 26; ++i)
        entries.append({QString(QChar(u'A' + i)), i * 10});
    bar.setEntries(entries);
    int jumped = -1;
    bar.setJump([&jumped](int index) { jumped = index; });
    ASSERT_EQ(bar.shownEntries().size(), 10);
    EXPECT_EQ(bar.shownEntries()[1].label, QStringLiteral("D"));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(12, 18 + 9));
    EXPECT_EQ(jumped, 30);
}

TEST(PlexOrderCardTexts, StatusLabelsAndBlocks)
{
    PlexOrderCheckState state;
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
    EXPECT_TRUE(orderCardStatus(state, c).startsWith(QStringLiteral("2 shows need a look · checked ")));
    EXPECT_EQ(orderingLabel(QStringLiteral("Aired")), QStringLiteral("Aired"));
    EXPECT_EQ(orderingLabel(QStringLiteral("tmdbAiring")), QStringLiteral("The Movie Database"));
    const QString block = orderServerBlock(server, false);
    EXPECT_TRUE(block.contains(QStringLiteral("Den: 2 listed, 1 with nothing to change hidden")));
    EXPECT_LT(block.indexOf(QStringLiteral("<b>b&nbsp;")), block.indexOf(QStringLiteral("<b>a&nbsp;")));
    EXPECT_TRUE(block.contains(QStringLiteral("• S01E05 in your files is S02E01 in Plex")));
    EXPECT_TRUE(block.contains(QStringLiteral("1 file was not compared")));
    server.findings = {server.findings[2]};
    EXPECT_TRUE(
        orderServerBlock(server, false).contains(QStringLiteral("Every show is numbered the same way in Plex.")));
}

}  // namespace
}  // namespace pel::matchcheck
