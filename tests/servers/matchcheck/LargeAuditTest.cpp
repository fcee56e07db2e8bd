// SPDX-License-Identifier: GPL-3.0-or-later
// A fake Plex server of 5,000 episodes read in pages, with a handful of
// seeded disagreements: the audit and the comparison find exactly those.

#include "database/access/AppDatabase.h"
#include "servers/matchcheck/MatchChecker.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

using test::FakeMediaServer;

// Puts the same episodes on a fake server and in the local library, plants a few differences on
// the server side, and checks that two passes report those and nothing else. One path string
// serves both sides, so items can be paired by file: show 3, season 2, episode 1 gives /tv/Show
// 3/Season 2/Show.3.S02E01.mkv. The audit pass looks at a sample and is read back from the
// checker's state, while the library comparison covers every item and is read back from the
// database. Both passes need the server data and the library rows in place first.
QString largePath(int show, int season, int episode)
{
    return QStringLiteral("/tv/Show %1/Season %2/Show.%1.S%3E%4.mkv")
        .arg(show)
        .arg(season)
        .arg(season, 2, 10, QLatin1Char('0'))
        .arg(episode, 2, 10, QLatin1Char('0'));
}

TEST(LargeAudit, FiveThousandItemsGiveExactlyTheSeededIssues)
{
    dbtest::StartupDatabase db;
    FakeMediaServer plex(FakeMediaServer::Kind::plex);
    // At 500 items a page the episode list cannot arrive in one read, so the totals of 5,000
    // further down also show that the later pages are fetched.
    plex.pageCap = 500;
    plex.libraries = Json::array({Json{{"key", "1"}, {"title", "TV"}, {"type", "show"}}});
    Json shows = Json::array();
    Json episodes = Json::array();
    QList<db::LibraryEpisode> rows;
    int key = 1000;
    for (int show = 0; show < 100; ++show) {
        shows.push_back(
            Json{{"ratingKey", std::to_string(show)}, {"type", "show"}, {"title", "Show " + std::to_string(show)}});
        for (int season = 1; season <= 5; ++season) {
            for (int e = 1; e <= 10; ++e) {
                const QString path = largePath(show, season, e);
                qint64 serverTvdb = 70000 + show;
                int serverEpisode = e;
                // Plants one episode of show 3 and all ten of show 50, season 1, which makes
                // eleven wrong ids. The proper ids run from 70000 to 70099, so 99999 belongs to
                // none of the shows.
                if ((show == 3 && season == 2 && e == 1) || (show == 50 && season == 1))
                    serverTvdb = 99999;  // matched to another show
                // Numbered differently, and without a show id that would settle it.
                const bool renumbered = show == 9 && season == 3 && e == 4;
                if (renumbered)
                    serverEpisode = 5;
                const std::string id = "tvdb://" + std::to_string(serverTvdb);
                episodes.push_back(
                    Json{{"ratingKey", std::to_string(++key)},
                         {"type", "episode"},
                         {"title", "Episode"},
                         {"grandparentTitle", serverTvdb == 99999 ? "Other Show" : "Show " + std::to_string(show)},
                         {"grandparentGuid", id},
                         {"parentIndex", season},
                         {"index", serverEpisode},
                         {"Guid", Json::array({Json{{"id", id}}})},
                         {"Media", Json::array({Json{{"Part", Json::array({Json{{"file", path.toStdString()}}})}}})}});
                if (renumbered)
                    episodes.back().erase("grandparentGuid");
                // The library row keeps the unaltered show id and episode number, so a planted
                // change is a difference between the two sides and not a shared value.
                db::LibraryEpisode row = dbtest::libraryEpisode(path);
                row.showName = QStringLiteral("Show %1").arg(show);
                row.seriesTvdbId = 70000 + show;
                row.season = season;
                row.episode = e;
                rows << row;
            }
        }
    }
    plex.libraryItems.insert(QStringLiteral("1"), shows);
    plex.sectionEpisodes.insert(QStringLiteral("1"), episodes);
    test::await(db.database->saveLibraryEpisodes(rows));

    MatchCheckerLinks links;
    // A plain pointer: the database must outlive the checker, which holds here because the checker
    // is declared later and so destroyed first.
    links.database = db.database.get();
    const QString url = plex.baseUrl();
    links.savedServers = [url]() -> QCoro::Task<QList<SavedServer>> {
        QList<SavedServer> out;
        out << SavedServer{1, QStringLiteral("Living room"), QStringLiteral("plex"), url,
                           servers::makeServerConnection(QStringLiteral("plex"), url, QStringLiteral("t"))};
        co_return out;
    };
    links.onlineMode = [] { return false; };
    MatchChecker checker(std::move(links));
    QList<int> published;
    QObject::connect(&checker, &MatchChecker::stateChanged, [&] { published << checker.state().done; });

    const AuditRunResult audit = test::await(checker.runAudit(false, false, std::nullopt));
    EXPECT_FALSE(audit.error);
    QStringList found;
    for (const ServerMatchIssue& i : checker.state().auditIssues)
        found << i.issueType + QLatin1Char(' ') + i.filePath;
    found.sort();
    // Two episodes of each show and season are sampled: the first and the sixth.
    EXPECT_EQ(found, (QStringList{QStringLiteral("wrong_match ") + largePath(3, 2, 1),
                                  QStringLiteral("wrong_match ") + largePath(50, 1, 1),
                                  QStringLiteral("wrong_match ") + largePath(50, 1, 6)}));

    const AuditRunResult compared = test::await(checker.scanAgainstLibrary());
    EXPECT_FALSE(compared.error);
    EXPECT_EQ(checker.state().lastScanServerItems, 5000);
    EXPECT_EQ(checker.state().lastScanMatchedLocal, 5000);
    QStringList stored;
    for (const ServerMatchIssue& i : test::await(db.database->selectRecords<ServerMatchIssue>()))
        stored << i.issueType;
    // Eleven is 1 + 10, from show 3 and show 50. The renumbered episode of show 9 shows up only
    // here, since episode 4 is not in the audit's sample.
    EXPECT_EQ(stored.count(QStringLiteral("id_mismatch")), 11);
    EXPECT_EQ(stored.count(QStringLiteral("se_mismatch")), 1);
    // 11 + 1 leaves no room for wrong_match rows, so the three audit findings are not among the
    // stored issues.
    EXPECT_EQ(stored.size(), 12);
}

}  // namespace
}  // namespace pel::matchcheck
