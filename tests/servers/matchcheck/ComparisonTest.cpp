// SPDX-License-Identifier: GPL-3.0-or-later
// The comparison of server files with the library rows of the same files,
// and the stored issues it keeps up to date.

#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "servers/matchcheck/MatchChecker.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

// The path is fixed at S01E02 whatever numbers are passed in, because the comparison works on the
// row's season and episode. The TheTVDB id comes before the TMDB id in the arguments.
db::LibraryEpisode episodeRow(std::optional<QString> show, qint64 season, qint64 episode,
                              std::optional<qint64> tvdb = {}, std::optional<qint64> tmdb = {})
{
    db::LibraryEpisode row = dbtest::libraryEpisode(QStringLiteral("/tv/Show/Show.S01E02.mkv"));
    row.extension = QStringLiteral(".mkv");
    row.showName = show;
    row.season = season;
    row.episode = episode;
    row.seriesTvdbId = tvdb;
    row.seriesTmdbId = tmdb;
    row.episodeTitle = QStringLiteral("Pilot");
    return row;
}

// The server's path has another root than the row's but the same folder and file name. pairsOfPath
// starts with the one pair given; a test of a file with several episodes has to replace it.
ServerEpisodeFacts serverEpisode(QString show, qint64 season, qint64 episode, std::optional<qint64> showTvdb = {},
                                 std::optional<qint64> showTmdb = {})
{
    ServerEpisodeFacts s;
    s.path = QStringLiteral("/srv/tv/Show/Show.S01E02.mkv");
    s.season = season;
    s.episode = episode;
    s.pairsOfPath = {{season, episode}};
    s.showName = std::move(show);
    s.showTvdbId = showTvdb;
    s.showTmdbId = showTmdb;
    s.itemId = QStringLiteral("77");
    s.serverKind = QStringLiteral("plex");
    return s;
}

// An empty kind means that no finding is expected, and the notes are then not looked at.
struct EpisodeCase {
    const char* name;
    ServerEpisodeFacts server;
    db::LibraryEpisode row;
    std::optional<QString> kind;
    QString notes;
};

TEST(EpisodeComparison, KindsAndNotesInRuleOrder)
{
    ServerEpisodeFacts twoInOne = serverEpisode(QStringLiteral("Show"), 1, 2);
    // The server lists one file as both S01E01 and S01E02. The item compared is episode 2 and the
    // row says episode 1, but (1, 1) is among the file's pairs, so the differing numbers are no
    // disagreement.
    twoInOne.pairsOfPath = {{1, 1}, {1, 2}};
    // The rows show which rule wins. A shared show id (81189) settles the match even with S02E09
    // against S01E02. After that, differing numbers count before differing ids, and ids before
    // titles. Titles that disagree give title_mismatch when the library has an id (3) and
    // missing_local_id when it has none. Numbers are padded to two digits but not cut, so season
    // 100 reads S100E05.
    const EpisodeCase cases[] = {
        {"a file of two episodes", twoInOne, episodeRow(QStringLiteral("Show"), 1, 1), std::nullopt, {}},
        {"same show id, other numbers",
         serverEpisode(QStringLiteral("Show"), 2, 9, 81189),
         episodeRow(QStringLiteral("Show"), 1, 2, 81189),
         std::nullopt,
         {}},
        {"numbers differ", serverEpisode(QStringLiteral("Show"), 1, 3), episodeRow(QStringLiteral("Show"), 1, 2),
         QStringLiteral("se_mismatch"), QStringLiteral("Server: S01E03 vs Local: S01E02")},
        {"three-digit season", serverEpisode(QStringLiteral("Show"), 100, 5), episodeRow(QStringLiteral("Show"), 1, 5),
         QStringLiteral("se_mismatch"), QStringLiteral("Server: S100E05 vs Local: S01E05")},
        {"TheTVDB ids differ", serverEpisode(QStringLiteral("Show"), 1, 2, 1),
         episodeRow(QStringLiteral("Show"), 1, 2, 2), QStringLiteral("id_mismatch"),
         QStringLiteral("TVDB series ID: server=1, local=2")},
        {"TMDB ids differ", serverEpisode(QStringLiteral("Show"), 1, 2, {}, 5),
         episodeRow(QStringLiteral("Show"), 1, 2, {}, 6), QStringLiteral("id_mismatch"),
         QStringLiteral("TMDB series ID: server=5, local=6")},
        {"titles apart, library has an id", serverEpisode(QStringLiteral("Other"), 1, 2),
         episodeRow(QStringLiteral("Show"), 1, 2, 3), QStringLiteral("title_mismatch"),
         QStringLiteral("Server: \"Other\" vs Local: \"Show\"")},
        {"titles apart, library has no id", serverEpisode(QStringLiteral("Other"), 1, 2),
         episodeRow(QStringLiteral("Show"), 1, 2), QStringLiteral("missing_local_id"),
         QStringLiteral("Your server says \"Other\"; PEL read \"Show\" out of the file name and has not identified "
                        "the show. Identify it from TV Shows to compare the two.")},
        {"library has no name and no id", serverEpisode(QStringLiteral("Show"), 1, 2, 4, 5),
         episodeRow(std::nullopt, 1, 2), QStringLiteral("missing_local_id"),
         QStringLiteral("Server reports TVDB=4, TMDB=5 but the local library has no matching id for \"(unknown)\". "
                        "Enrich the show to verify this isn't a mismatch.")},
        {"no ids, loose title match", serverEpisode(QStringLiteral("The Show"), 1, 2),
         episodeRow(QStringLiteral("Show"), 1, 2), QStringLiteral("unverified_match"),
         QStringLiteral("No TVDB/TMDB ids on either side. Loose title match: server=\"The Show\" vs "
                        "local=\"Show\". Manual review recommended.")},
        {"Law & Order is Law and Order",
         serverEpisode(QStringLiteral("Law & Order"), 1, 2),
         episodeRow(QStringLiteral("Law and Order"), 1, 2),
         std::nullopt,
         {}},
    };
    for (const EpisodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ServerMatchFinding> f = checkEpisode(c.server, c.row, NamingChoice{});
        if (!c.kind) {
            EXPECT_FALSE(f);
            continue;
        }
        ASSERT_TRUE(f);
        // Both sides are optionals, so an absent issue type would fail here too.
        EXPECT_EQ(f->issueType, c.kind);
        EXPECT_EQ(f->notes, c.notes);
        // The finding has to carry the library's own path, not the server's /srv path, and the
        // server's item id as its guid.
        EXPECT_EQ(f->localFilePath, c.row.filePath);
        EXPECT_EQ(f->serverGuid, QStringLiteral("77"));
    }
}

// The same disagreement twice: once on a match the program made, once on one the user chose.
TEST(EpisodeComparison, SuggestedNameAndTheUsersOwnChoice)
{
    const db::LibraryEpisode row = episodeRow(QStringLiteral("Show"), 1, 2, 3);
    const std::optional<ServerMatchFinding> f = checkEpisode(serverEpisode(QStringLiteral("Show"), 1, 3), row, {});
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->suggestedName);
    // The suggestion follows the server's numbers, S01E03, although the row and its file name say
    // S01E02.
    EXPECT_TRUE(f->suggestedName->contains(QStringLiteral("S01E03"))) << f->suggestedName->toStdString();

    db::LibraryEpisode chosen = row;
    // The user's own choice is still reported when the server disagrees, but no new name is
    // proposed for it, and the note first says who set it. "Plex" in that sentence comes from the
    // server kind of the facts.
    chosen.matchSource = QStringLiteral("user");
    const std::optional<ServerMatchFinding> user =
        checkEpisode(serverEpisode(QStringLiteral("Show"), 1, 3), chosen, {});
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->suggestedName);
    EXPECT_TRUE(user->notes->startsWith(QStringLiteral("You set this to \"Show\"; Plex says \"Show\".")));
    EXPECT_TRUE(user->notes->endsWith(QStringLiteral("Server: S01E03 vs Local: S01E02")));
}

TEST(FilmComparison, KindsNotesAndSuggestedName)
{
    struct Case {
        const char* name;
        QString serverTitle;
        std::optional<qint64> serverTmdb;
        QString localTitle;
        std::optional<qint64> localTmdb;
        std::optional<QString> kind;
        QString notes;
    };
    // Equal ids settle the match even with titles as different as X and Y, and differing ids flag
    // it even when both sides say Alien. Titles decide only when the ids cannot be compared: a
    // near match such as Alien and Aliens is then left for a person to judge, while an exact one
    // is accepted.
    const Case cases[] = {
        {"same id", QStringLiteral("X"), 1, QStringLiteral("Y"), 1, std::nullopt, {}},
        {"ids differ", QStringLiteral("Alien"), 348, QStringLiteral("Alien"), 679, QStringLiteral("id_mismatch"),
         QStringLiteral("TMDB ID: server=348, local=679")},
        {"loose match without ids",
         QStringLiteral("Alien"),
         {},
         QStringLiteral("Aliens"),
         {},
         QStringLiteral("unverified_match"),
         QStringLiteral("No TMDB id on either side. Loose title match: server=\"Alien\" vs local=\"Aliens\". Manual "
                        "review recommended.")},
        {"same title without ids", QStringLiteral("Alien"), {}, QStringLiteral("Alien"), {}, std::nullopt, {}},
        {"titles apart, no library id",
         QStringLiteral("Heat"),
         949,
         QStringLiteral("Brazil"),
         {},
         QStringLiteral("missing_local_id"),
         QStringLiteral("Your server says \"Heat\"; PEL read \"Brazil\" out of the file name and has not identified "
                        "the film. Identify it from Movies to compare the two.")},
        {"titles apart, library id",
         QStringLiteral("Heat"),
         {},
         QStringLiteral("Brazil"),
         68,
         QStringLiteral("title_mismatch"),
         QStringLiteral("Server: \"Heat\" vs Local: \"Brazil\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::LibraryMovie row = dbtest::libraryMovie(QStringLiteral("/films/file.mkv"));
        row.extension = QStringLiteral(".mkv");
        row.title = c.localTitle;
        row.tmdbId = c.localTmdb;
        row.year = QStringLiteral("1985");
        const ServerFilmFacts server{QStringLiteral("/srv/films/file.mkv"), QStringLiteral("9"), c.serverTitle,
                                     c.serverTmdb, QStringLiteral("jellyfin")};
        const std::optional<ServerMatchFinding> f = checkMovie(server, row, {});
        if (!c.kind) {
            EXPECT_FALSE(f);
            continue;
        }
        ASSERT_TRUE(f);
        EXPECT_EQ(f->issueType, c.kind);
        EXPECT_EQ(f->notes, c.notes);
        // The finding type is shared with episodes, so a film has to leave the season empty.
        EXPECT_FALSE(f->serverSeason);
        // Of these cases only a title mismatch brings a suggested name; there the library has an
        // id (68) to vouch for its own title. Reading c.kind is valid because the cases without
        // one have already left the loop.
        EXPECT_EQ(f->suggestedName.has_value(), *c.kind == u"title_mismatch");
        if (f->suggestedName) {
            // The name is built from the library's title, Brazil, and not from the server's Heat.
            EXPECT_TRUE(f->suggestedName->startsWith(QStringLiteral("Brazil"))) << f->suggestedName->toStdString();
        }
    }
}

// The key is the parent folder and the file name in lower case. Three of the paths therefore fall
// on show/e1.mkv, and the key is dropped because it cannot say which file is meant. The third of
// them must not bring it back, which a plain toggle would do. show/e2.mkv has one owner and keeps
// its value, 3.
TEST(FilmComparison, ParentAndNameIndexLeavesSharedKeysOut)
{
    const QHash<QString, qint64> index = uniqueParentAndNameIndex({{QStringLiteral("/a/Show/e1.mkv"), 1},
                                                                   {QStringLiteral("/b/Show/e1.mkv"), 2},
                                                                   {QStringLiteral("/a/Show/e2.mkv"), 3},
                                                                   {QStringLiteral("/c/show/E1.MKV"), 4}});
    EXPECT_FALSE(index.contains(QStringLiteral("show/e1.mkv")));
    EXPECT_EQ(index.value(QStringLiteral("show/e2.mkv")), 3);
}

// Takes std::string because the ids and paths of the extra films are put together in a loop. As an
// unidentified film has no provider ids, the key is left out without an id.
Json film(const std::string& id, const std::string& name, const std::string& path, std::optional<int> tmdb)
{
    Json item{{"Id", id}, {"Type", "Movie"}, {"Name", name}, {"Path", path}};
    if (tmdb)
        item["ProviderIds"] = Json{{"Tmdb", std::to_string(*tmdb)}};
    return item;
}

// The server sees the files under /srv and the library under /local, so no whole path is the same
// on both sides. The scan has to pair them by what they share, such as films/Heat (1995).mkv.
class LibraryScan : public ::testing::Test {
protected:
    LibraryScan() : jellyfin(test::FakeMediaServer::Kind::jellyfin)
    {
        jellyfin.token = QStringLiteral("tok-12345");
        jellyfin.users = Json::array({Json{{"Id", "u1"}, {"Name", "admin"}, {"Policy", {{"IsAdministrator", true}}}}});
        jellyfin.serverInfo = Json{{"ServerName", "Den"}, {"Version", "10.8.13"}, {"Id", "jf1"}};
        jellyfin.libraries = Json::array({Json{{"Name", "Films"}, {"ItemId", "f1"}, {"CollectionType", "movies"}}});
        Json items = Json::array({film("j1", "Heat", "/srv/films/Heat (1995).mkv", 949),
                                  film("j2", "Predator", "/srv/films/Alien (1979).mkv", 106)});
        // Eleven films without a library row, one more than the ten samples that the checker
        // keeps. With the two real films the server lists 13 items.
        for (int i = 0; i < 11; ++i)
            items.push_back(film("x" + std::to_string(i), "Extra", "/srv/extra/" + std::to_string(i) + ".mkv", {}));
        jellyfin.libraryItems.insert(QStringLiteral("f1"), items);
        QList<db::LibraryMovie> rows;
        for (const auto& [path, title, tmdb] : {std::tuple{"/local/films/Heat (1995).mkv", "Heat", 949},
                                                std::tuple{"/local/films/Alien (1979).mkv", "Alien", 348}}) {
            db::LibraryMovie row = dbtest::libraryMovie(QString::fromUtf8(path));
            row.title = QString::fromUtf8(title);
            row.tmdbId = tmdb;
            rows << row;
        }
        test::await(db->saveLibraryMovies(rows));
        MatchCheckerLinks links;
        links.database = db.database.get();
        // Kept in the fixture so that a second checker can be given the same store.
        links.preferences = &preferences;
        links.savedServers = [this]() -> QCoro::Task<QList<SavedServer>> {
            QList<SavedServer> out;
            out << SavedServer{7, QStringLiteral("Den"), QStringLiteral("jellyfin"), jellyfin.baseUrl(),
                               servers::makeServerConnection(QStringLiteral("jellyfin"), jellyfin.baseUrl(),
                                                             QStringLiteral("tok-12345"))};
            // A second server of the same kind, without a connection. It cannot be listed, but its
            // presence alone changes what the scan may clear.
            if (secondServer)
                out << SavedServer{8, QStringLiteral("Attic"), QStringLiteral("jellyfin"),
                                   QStringLiteral("http://127.0.0.2:1"), nullptr};
            co_return out;
        };
        checker = std::make_unique<MatchChecker>(std::move(links));
    }

    // Ordered by id so that index 0 is the oldest stored issue in each test.
    QList<ServerMatchIssue> rows()
    {
        return test::await(db->selectRecords<ServerMatchIssue>(QStringLiteral("ORDER BY id")));
    }

    // The database, the preferences and the fake are declared before the checker, which holds
    // pointers to them or reads them, so they are destroyed after it.
    dbtest::StartupDatabase db;
    MemoryPreferences preferences;
    test::FakeMediaServer jellyfin;
    bool secondServer = false;
    std::unique_ptr<MatchChecker> checker;
};

TEST_F(LibraryScan, StoresDisagreementsAndClearsWhatTheServerFixed)
{
    int statsChanged = 0;
    checker->setStatsChanged([&statsChanged] { ++statsChanged; });
    AuditRunResult result = test::await(checker->scanAgainstLibrary());
    EXPECT_EQ(statsChanged, 1) << "the statistics are out of date after a scan";
    EXPECT_FALSE(result.error);
    // Heat has the same id on both sides (949). Alien is stored with 348 and the server says 106,
    // which gives id_mismatch and not a title issue because ids are compared first.
    EXPECT_EQ(result.issues, 1);
    QList<ServerMatchIssue> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].issueType, u"id_mismatch");
    EXPECT_EQ(stored[0].status, u"open");
    EXPECT_EQ(stored[0].serverName, u"Den");
    EXPECT_EQ(stored[0].localFilePath, QStringLiteral("/local/films/Alien (1979).mkv"));
    const BackgroundTaskState& s = checker->state();
    EXPECT_EQ(s.lastScanServerItems, 13);
    EXPECT_EQ(s.lastScanMatchedLocal, 2);
    // The samples are kept under the id of the saved server, 7. Eleven files had no library row
    // and the list stops at ten.
    EXPECT_EQ(s.unmatchedSamples.value(7).size(), 10);
    EXPECT_TRUE(s.lastScanAt);
    EXPECT_FALSE(s.scanning);

    // A restart shows the last scan's time and counts.
    MatchCheckerLinks again;
    again.database = db.database.get();
    again.preferences = &preferences;
    // This checker has no way to ask for servers and runs no scan, so the time and the counts must
    // have been read back while it was being constructed.
    const MatchChecker restarted(std::move(again));
    ASSERT_TRUE(restarted.state().lastScanAt);
    EXPECT_EQ(restarted.state().lastScanAt->toMSecsSinceEpoch(), s.lastScanAt->toMSecsSinceEpoch());
    EXPECT_EQ(restarted.state().lastScanServerItems, 13);
    EXPECT_EQ(restarted.state().lastScanMatchedLocal, 2);

    // The same disagreement again rewrites nothing.
    result = test::await(checker->scanAgainstLibrary());
    // The result counts what the scan newly recorded, not what is open: the issue from the first
    // scan is still there as one row.
    EXPECT_EQ(result.issues, 0);
    EXPECT_EQ(rows().size(), 1);

    // Index 1 is the Alien file. With the server now saying 348 as well, the disagreement is gone.
    jellyfin.libraryItems[QStringLiteral("f1")][1] = film("j2", "Alien", "/srv/films/Alien (1979).mkv", 348);
    result = test::await(checker->scanAgainstLibrary());
    EXPECT_EQ(result.cleared, 1);
    // The row is kept with a new status rather than deleted, so it can still be read at index 0.
    EXPECT_EQ(rows()[0].status, u"cleared");
}

// A film whose server TMDB id differs from the library's is flagged even
// when the titles agree; it is not among the files that agree.
TEST_F(LibraryScan, AFilmWhoseIdsDifferIsFlaggedThoughItsTitlesAgree)
{
    // Same title and same file name, so the id is the one thing left to tell them apart.
    jellyfin.libraryItems[QStringLiteral("f1")][1] = film("j2", "Alien", "/srv/films/Alien (1979).mkv", 999999);
    const AuditRunResult result = test::await(checker->scanAgainstLibrary());
    EXPECT_FALSE(result.error);
    const QList<ServerMatchIssue> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].issueType, u"id_mismatch");
    EXPECT_EQ(stored[0].notes, QStringLiteral("TMDB ID: server=999999, local=348"));
    // The finding keeps the two ids as values of their own as well as in the note.
    EXPECT_EQ(stored[0].serverTmdbId, 999999);
    EXPECT_EQ(stored[0].localTmdbId, 348);
}

TEST_F(LibraryScan, IgnoredStaysIgnoredAndASharedKindClearsNothingUnseen)
{
    test::await(checker->scanAgainstLibrary());
    const qint64 id = rows()[0].id;
    // Sets the status directly in the table, as if the user had chosen to ignore the issue. The
    // next scan meets the same disagreement and must neither reopen this row nor add a second one.
    test::await(
        db->execute(QStringLiteral("UPDATE server_match_issues SET status = 'ignored' WHERE id = ?"), {db::Value(id)}));
    test::await(checker->scanAgainstLibrary());
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].status, u"ignored");

    // An open issue of a file the scan no longer sees stays open while a
    // second server of the kind might hold it.
    test::await(
        db->execute(QStringLiteral("UPDATE server_match_issues SET status = 'open' WHERE id = ?"), {db::Value(id)}));
    // Takes the Alien film off the server, so the scan gets no item for the issue's file.
    jellyfin.libraryItems[QStringLiteral("f1")].erase(1);
    secondServer = true;
    test::await(checker->scanAgainstLibrary());
    // Issues are cleared by absence only when it is certain where the file should be. With two
    // Jellyfin servers, one of them not readable, the file could be on the other.
    EXPECT_EQ(rows()[0].status, u"open");
    secondServer = false;
    test::await(checker->scanAgainstLibrary());
    // With Den as the single server of its kind, a complete listing without the film is enough to
    // clear the issue.
    EXPECT_EQ(rows()[0].status, u"cleared");
}

TEST_F(LibraryScan, AFailingServerClearsNothingAndKeepsTheLastScanTime)
{
    test::await(checker->scanAgainstLibrary());
    // Copied before the failing scan, because the state is read again afterwards for the
    // comparison.
    const std::optional<QDateTime> before = checker->state().lastScanAt;
    test::FakeHttpServer::Answer broken;
    broken.body = "{\"Items\": [";
    // Replaces the answer to the listing with a body that breaks off inside its array, so the scan
    // learns nothing about which films exist.
    jellyfin.http().enqueue("GET", QStringLiteral("/Items"), broken);
    const AuditRunResult result = test::await(checker->scanAgainstLibrary());
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->startsWith(QStringLiteral("Den: Couldn't read"))) << result.error->toStdString();
    // A listing that could not be read must not count as one without the film: the issue stays
    // open.
    EXPECT_EQ(result.cleared, 0);
    EXPECT_EQ(rows()[0].status, u"open");
    // The time of the last scan stands for the last one that finished, so a failed run leaves it
    // alone.
    EXPECT_EQ(checker->state().lastScanAt, before);
}

}  // namespace
}  // namespace pel::matchcheck
