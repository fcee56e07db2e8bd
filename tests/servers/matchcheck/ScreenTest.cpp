// SPDX-License-Identifier: GPL-3.0-or-later
// The Match Checker screen over a state holder whose audit comes from the
// stored snapshot, and its issue model.

#include "database/access/AppDatabase.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/PlexOrderCheck.h"
#include "servers/matchcheck/ui/MatchCheckerScreen.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

QList<ServerMatchIssue> seededIssues(int count)
{
    const QStringList kinds{QStringLiteral("wrong_match"), QStringLiteral("no_match"),
                            QStringLiteral("no_match_manual")};
    QList<ServerMatchIssue> out;
    for (int i = 0; i < count; ++i) {
        ServerMatchIssue issue;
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
        issue.serverTvdbId = 349000 + i;
        issue.localTvdbId = 81000 + i % 40;
        issue.localTmdbId = 1400 + i % 40;
        issue.status = QStringLiteral("open");
        out << issue;
    }
    return out;
}

class Screen : public ::testing::Test {
protected:
    Screen()
    {
        MatchCheckerLinks links;
        links.database = db.database.get();
        links.savedServers = []() -> QCoro::Task<QList<SavedServer>> { co_return QList<SavedServer>(); };
        checker = std::make_unique<MatchChecker>(std::move(links));
    }
    void storeAudit(int count)
    {
        AuditSnapshot snapshot;
        snapshot.issues = seededIssues(count);
        snapshot.scanned = count * 3;
        test::await(storeAuditSnapshot(*db, snapshot, QDateTime::currentDateTimeUtc()));
    }
    MatchCheckerScreenLinks links()
    {
        MatchCheckerScreenLinks l;
        l.checker = checker.get();
        db::AppDatabase* database = db.database.get();
        l.openComparisonIssues = [database] { return readOpenComparisonIssues(*database); };
        return l;
    }

    dbtest::StartupDatabase db;
    std::unique_ptr<MatchChecker> checker;
};

TEST_F(Screen, OpeningShowsTheStoredAuditGroupedByServer)
{
    storeAudit(30);
    MatchCheckerScreen screen(links());
    QAbstractItemModelTester tester(&screen.auditModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTRY_COMPARE_WITH_TIMEOUT(screen.auditModel().issueCount(), 30, 5000);
    MatchIssueModel& model = screen.auditModel();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("Den (10)"));
    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("Living room (20)"));
    const QModelIndex first = model.index(0, MatchIssueModel::KindColumn, model.index(0, 0));
    EXPECT_EQ(first.data().toString(), QStringLiteral("Wrong match"));
    EXPECT_EQ(model.index(0, MatchIssueModel::ServerColumn, model.index(0, 0)).data().toString(),
              QStringLiteral("Jellyfin: Wrong Show 0 S01E01"));
    EXPECT_FALSE(model.issueAt(model.index(0, 0)));
    ASSERT_TRUE(model.issueAt(first));
    EXPECT_EQ(model.issueAt(first)->serverName, QStringLiteral("Den"));

    // The comparison tab reads the issue store; it is empty here.
    for (QPushButton* b : screen.findChildren<QPushButton*>())
        if (b->text() == u"Where PEL and your server disagree")
            b->click();
    EXPECT_EQ(checker->state().tab, MatchCheckerTab::vsLocal);
    QTRY_COMPARE_WITH_TIMEOUT(screen.findChild<QLabel*>(QStringLiteral("match-summary"))->text(),
                              QStringLiteral("Not compared yet. Scan servers to compare."), 5000);
    EXPECT_EQ(screen.findChild<QPushButton*>(QStringLiteral("match-primary"))->text(), QStringLiteral("Scan servers"));
}

TEST(MatchProgress, Texts)
{
    EXPECT_EQ(matchProgressText(7, 120, QStringLiteral("Den")), QStringLiteral("7 of 120 checked  ·  Den"));
    EXPECT_EQ(matchProgressText(7, 120, QString()), QStringLiteral("7 of 120 checked"));
    EXPECT_EQ(matchProgressText(0, 0, QString()), QStringLiteral("Reading the list from your server…"));
    EXPECT_EQ(matchProgressText(0, 0, QStringLiteral("Den")), QStringLiteral("Reading the list from Den…"));
}

TEST(RenderShots, MatchChecker)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    dbtest::StartupDatabase db;
    AuditSnapshot snapshot;
    snapshot.issues = seededIssues(200);
    snapshot.scanned = 600;
    test::await(storeAuditSnapshot(*db, snapshot, QDateTime::currentDateTimeUtc()));
    QList<ServerMatchIssue> compared = seededIssues(60);
    for (ServerMatchIssue& issue : compared) {
        issue.issueType = QStringLiteral("se_mismatch");
        issue.notes = QStringLiteral("Server: S01E02 vs Local: S01E03");
    }
    {
        ServerMatchChecker ignoring(*db.database);
        for (ServerMatchIssue issue : seededIssues(3)) {
            issue.status = QStringLiteral("ignored");
            test::await(ignoring.saveIssue(issue));
        }
    }
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const int shot : {0, 1, 2}) {
            const MatchCheckerTab tab = shot == 0 ? MatchCheckerTab::serverAudit : MatchCheckerTab::vsLocal;
            MatchCheckerLinks links;
            links.database = db.database.get();
            links.savedServers = []() -> QCoro::Task<QList<SavedServer>> { co_return QList<SavedServer>(); };
            MatchChecker checker(std::move(links));
            test::await(checker.loadAuditCache());
            checker.setTab(tab);
            MatchCheckerScreenLinks l;
            l.checker = &checker;
            l.openComparisonIssues = [compared]() -> QCoro::Task<QList<ServerMatchIssue>> { co_return compared; };
            ServerMatchChecker store(*db.database);
            l.store = &store;
            l.connections = []() -> QCoro::Task<ConnectionsByType> { co_return ConnectionsByType(); };
            l.pull = []() -> QCoro::Task<PullCounts> { co_return PullCounts(); };
            auto orders = std::make_shared<PlexOrderCheckStore>(QStringLiteral("/nonexistent/plex_order_check.json"));
            PlexOrderCheck orderCheck(*db.database, orders, []() -> QCoro::Task<QList<PlexOrderServer>> {
                co_return QList<PlexOrderServer>();
            });
            l.orderCheck = &orderCheck;
            auto* screen = new MatchCheckerScreen(l);
            std::unique_ptr<QWidget> window(test::showInShotWindow(screen, frame.size));
            QTRY_VERIFY_WITH_TIMEOUT(
                tab == MatchCheckerTab::serverAudit || screen->comparisonModel().issueCount() == 60, 5000);
            screen->selectIssue(1);
            if (shot == 2) {
                auto* toggle = screen->findChild<QPushButton*>(QStringLiteral("match-ignored-toggle"));
                QTRY_COMPARE_WITH_TIMEOUT(toggle->text(), QStringLiteral("Ignored (3)"), 5000);
                toggle->click();
            }
            const QString names[] = {QStringLiteral("matchcheck_audit"), QStringLiteral("matchcheck_compare"),
                                     QStringLiteral("matchcheck_ignored")};
            EXPECT_TRUE(test::saveShot(window.get(), names[shot], frame));
        }
    });
}

}  // namespace
}  // namespace pel::matchcheck
