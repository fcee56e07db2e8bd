// SPDX-License-Identifier: GPL-3.0-or-later
// Plex's episode numbering against the library's, read from fake Plex
// servers, and the store file that keeps the last result.

#include "database/access/AppDatabase.h"
#include "servers/matchcheck/PlexOrderCheck.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

using test::FakeMediaServer;

// Runs the episode-order check against fake Plex servers and a library database, then tests how
// its stored file is decoded. Library rows and Plex episodes are paired although their root
// folders differ, and each show becomes a finding with its counts and examples. The library rows
// and fake answers must be in place before the run starts. The finished result is read from the
// check's state and then from the store, which has to give back the same servers and time.
Json orderEpisode(const char* show, int season, int episode, const std::string& path)
{
    return Json{{"ratingKey", path},
                {"type", "episode"},
                {"grandparentRatingKey", show},
                {"parentIndex", season},
                {"index", episode},
                {"Media", Json::array({Json{{"Part", Json::array({Json{{"file", path}}})}}})}};
}

TEST(PlexOrder, ShowsNumberedDifferentlyAreListedAndAFailingServerSaysWhy)
{
    dbtest::StartupDatabase db;
    QList<db::LibraryEpisode> rows;
    // Season and episode are optional so that a row can lack a number, which is how the case of an
    // uncomparable file is made.
    const auto local = [&](const QString& path, std::optional<qint64> season, std::optional<qint64> episode) {
        db::LibraryEpisode row = dbtest::libraryEpisode(path);
        row.season = season;
        row.episode = episode;
        rows << row;
    };
    for (int e = 1; e <= 5; ++e)
        local(QStringLiteral("/mnt/TV/Anime/Season 01/Anime S01E%1.mkv").arg(e, 2, 10, QLatin1Char('0')), 1, e);
    local(QStringLiteral("/mnt/TV/Drama/Season 01/Drama S01E02.mkv"), 1, 2);
    // Without a season this row cannot be set against Plex's S01E03, so it ends up in the count of
    // files not compared.
    local(QStringLiteral("/mnt/TV/Drama/Season 01/Drama S01E03.mkv"), std::nullopt, 3);
    local(QStringLiteral("/mnt/TV/Old/Season 01/Old S01E01.mkv"), 1, 1);
    test::await(db.database->saveLibraryEpisodes(rows));

    FakeMediaServer plex(FakeMediaServer::Kind::plex);
    plex.libraries =
        Json::array({Json{{"key", "1"}, {"title", "TV"}, {"type", "show"}, {"agent", "tv.plex.agents.series"}},
                     Json{{"key", "2"}, {"title", "Old TV"}, {"type", "show"}, {"agent", "com.plexapp.agents.thetvdb"}},
                     Json{{"key", "3"}, {"title", "Films"}, {"type", "movie"}}});
    // The library-wide ordering applies to a show without its own: Drama is reported as aired,
    // while Anime's own tmdbAiring wins over it.
    plex.sectionPrefs.insert(QStringLiteral("1"), Json::array({Json{{"id", "showOrdering"}, {"value", "aired"}}}));
    plex.libraryItems.insert(QStringLiteral("1"),
                             Json::array({Json{{"ratingKey", "10"}, {"title", "Anime"}, {"showOrdering", "tmdbAiring"}},
                                          Json{{"ratingKey", "11"}, {"title", "Drama"}}}));
    Json anime = Json::array();
    for (int e = 1; e <= 5; ++e)  // Plex puts episodes 4 and 5 in a second season
        anime.push_back(orderEpisode("10", e <= 3 ? 1 : 2, e <= 3 ? e : e - 3,
                                     "/data/Anime/Season 01/Anime S01E0" + std::to_string(e) + ".mkv"));
    // Episode 1 now reads S01E09 in Plex. Together with the two episodes moved to season 2, three
    // of the five files differ.
    anime[0]["index"] = 9;
    anime.push_back(Json{{"ratingKey", "x"}, {"type", "episode"}, {"parentIndex", 1}, {"index", 1}});  // no show key
    // Windows paths with backslashes and a drive letter still have to pair with the library's
    // /mnt/TV rows.
    Json drama = Json::array({orderEpisode("11", 1, 2, "D:\\TV\\Drama\\Season 01\\Drama S01E02.mkv"),
                              orderEpisode("11", 1, 3, "D:\\TV\\Drama\\Season 01\\Drama S01E03.mkv")});
    Json both = anime;
    for (const Json& e : drama)
        both.push_back(e);
    plex.sectionEpisodes.insert(QStringLiteral("1"), both);
    // This library uses the older com.plexapp agent. Its show says tmdbAiring too, yet the finding
    // is expected to report aired.
    plex.libraryItems.insert(
        QStringLiteral("2"),
        Json::array({Json{{"ratingKey", "20"}, {"title", "Old"}, {"showOrdering", "tmdbAiring"}}}));
    plex.sectionEpisodes.insert(QStringLiteral("2"),
                                Json::array({orderEpisode("20", 1, 2, "/x/Old/Season 01/Old S01E01.mkv")}));

    FakeMediaServer broken(FakeMediaServer::Kind::plex);
    broken.libraries = Json::array({Json{{"key", "1"}, {"title", "TV"}, {"type", "show"}}});
    // The libraries are listed normally, but the settings request gets an object without the
    // expected container, so the failure comes in the middle of reading this server.
    test::FakeHttpServer::Answer noContainer;
    noContainer.body = "{}";
    broken.http().enqueue("GET", QStringLiteral("/library/sections/1/prefs"), noContainer);

    test::TempDir dir;
    auto store = std::make_shared<PlexOrderCheckStore>(dir.filePath(QStringLiteral("plex_order_check.json")));
    const auto connect = [](QString url) {
        // The address is copied into the returned function because the parameter is gone by the
        // time the check asks for a connection.
        return [url]() -> QCoro::Task<std::shared_ptr<servers::PlexConnection>> {
            co_return std::make_shared<servers::PlexConnection>(url, QStringLiteral("t"));
        };
    };
    // A server whose client cannot be built (no token, or not a Plex client)
    // is passed over: no entry, no error.
    const auto noClient = []() -> QCoro::Task<std::shared_ptr<servers::PlexConnection>> {
        co_return std::shared_ptr<servers::PlexConnection>();
    };
    const QList<PlexOrderServer> servers{{QStringLiteral("Living room"), connect(plex.baseUrl())},
                                         {QStringLiteral("No token"), noClient},
                                         {QStringLiteral("Attic"), connect(broken.baseUrl())}};
    PlexOrderCheck check(*db.database, store,
                         [servers]() -> QCoro::Task<QList<PlexOrderServer>> { co_return servers; });
    QStringList progress;
    // A state change may carry no progress text, so texts are collected only when there is one.
    QObject::connect(&check, &PlexOrderCheck::stateChanged, [&] {
        if (check.state().progress)
            progress << *check.state().progress;
    });
    test::await(check.run());

    ASSERT_TRUE(check.state().result);
    EXPECT_FALSE(check.state().running);
    const PlexOrderCheckResult& result = *check.state().result;
    // Three servers go in and two results come out, in the order given; the one without a client
    // leaves no gap.
    ASSERT_EQ(result.servers.size(), 2);
    EXPECT_EQ(result.servers[0].server, QStringLiteral("Living room"));
    EXPECT_EQ(result.servers[1].server, QStringLiteral("Attic"));
    // The three numbers are files compared, files differing and files not compared. Each example
    // lists the library's season and episode, then Plex's: {1, 4, 2, 1} means S01E04 in the
    // library is S02E01 in Plex. Old has one compared file, numbered 1 here and 2 in Plex, and
    // still counts as cannotTell with no difference listed.
    const QList<PlexOrderFinding> expected{
        {QStringLiteral("TV"),
         QStringLiteral("Anime"),
         QStringLiteral("tmdbAiring"),
         PlexOrderKind::differs,
         5,
         3,
         0,
         {{1, 1, 1, 9}, {1, 4, 2, 1}, {1, 5, 2, 2}}},
        {QStringLiteral("TV"),
         QStringLiteral("Drama"),
         QStringLiteral("aired"),
         PlexOrderKind::cannotTell,
         1,
         0,
         1,
         {}},
        {QStringLiteral("Old TV"),
         QStringLiteral("Old"),
         QStringLiteral("aired"),
         PlexOrderKind::cannotTell,
         1,
         0,
         0,
         {}},
    };
    EXPECT_EQ(result.servers[0].findings, expected);
    EXPECT_FALSE(result.servers[0].error);
    EXPECT_TRUE(result.servers[1].findings.isEmpty());
    // A failing server keeps its entry, with the reason in place of findings, and does not spoil
    // the result of the other one.
    EXPECT_EQ(result.servers[1].error,
              QStringLiteral("Couldn't read the TV libraries from Plex: the server answered in a form PEL does not "
                             "recognise."));
    EXPECT_EQ(progress.first(), QStringLiteral("Starting"));
    // Plex lists three libraries, but the film library is left out of the count.
    EXPECT_TRUE(progress.contains(QStringLiteral("Living room: library 2 of 2")));

    // A new holder shows the stored result.
    PlexOrderCheck again(*db.database, store,
                         []() -> QCoro::Task<QList<PlexOrderServer>> { co_return QList<PlexOrderServer>(); });
    ASSERT_TRUE(test::await(store->read()));
    // Letting the new holder's pending work finish before the second read means that an overwrite
    // with its empty server list would show up below.
    test::drainPendingWork();
    QCoreApplication::processEvents();
    const std::optional<PlexOrderCheckResult> stored = test::await(store->read());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->servers, result.servers);
    // Compared as instants in milliseconds, so the time zone a date is held in makes no
    // difference.
    EXPECT_EQ(stored->checkedAt.toMSecsSinceEpoch(), result.checkedAt.toMSecsSinceEpoch());
}

TEST(PlexOrderStore, ReadsOnlyWhatItCanTrust)
{
    // Builds a file that is valid by default, so each check below spoils one part at a time.
    const auto file = [](Json servers, Json version = 1, const char* schema = "pel-plex-order-check",
                         const char* at = "2026-06-01T10:00:00.000Z") {
        return dumpJson(Json{{"schema", schema}, {"version", version}, {"checkedAt", at}, {"servers", servers}}, -1);
    };
    const Json oneServer = Json::array({Json{{"server", "Den"}}});
    // An older version number is still accepted, a newer one is refused, and so are a foreign
    // schema name and an unreadable date.
    EXPECT_TRUE(decodePlexOrderCheck(file(oneServer, 0)));
    EXPECT_FALSE(decodePlexOrderCheck(file(oneServer, 2)));
    EXPECT_FALSE(decodePlexOrderCheck(file(oneServer, 1, "other")));
    EXPECT_FALSE(decodePlexOrderCheck(file(oneServer, 1, "pel-plex-order-check", "yesterday")));
    // A server without a findings list is read as having none, not as a broken file.
    EXPECT_TRUE(decodePlexOrderCheck(file(oneServer))->servers.front().findings.isEmpty());

    // One finding with many flaws: a line break, an emoji and an overlong title, a negative count,
    // a number written as text, and examples that are too short, of mixed type or too many.
    const Json finding{
        {"library", "TV"},
        {"show", std::string("Line\nbreak \xF0\x9F\x98\x80 ") + std::string(400, 'x')},
        {"ordering", "aired"},
        {"kind", "differs"},
        {"compared", -3},
        {"differing", "7"},
        {"notCompared", 2},
        {"examples", Json::array({Json::array({1, 2, 3}), Json::array({1, 2, 3, "4"}), Json::array({1, 1, 1, 1}),
                                  Json::array({2, 2, 2, 2}), Json::array({3, 3, 3, 3}), Json::array({4, 4, 4, 4})})}};
    // Kinds are compared by exact case, so this copy is dropped while its neighbour survives.
    Json wrongCase = finding;
    wrongCase["kind"] = "Differs";
    const std::optional<PlexOrderCheckResult> read = decodePlexOrderCheck(
        file(Json::array({Json{{"server", "Den"}, {"findings", Json::array({finding, wrongCase})}}})));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->servers.front().findings.size(), 1);
    const PlexOrderFinding& f = read->servers.front().findings.front();
    EXPECT_TRUE(f.show.startsWith(QStringLiteral("Line break xxx")));
    // The line break becomes a space and the emoji goes along with one of the spaces around it.
    // That leaves "Line break " with 11 characters, followed by 289 of the 400 x.
    EXPECT_EQ(f.show.size(), 300);
    EXPECT_EQ(f.compared, 0);
    EXPECT_EQ(f.differing, 0);
    EXPECT_EQ(f.notCompared, 2);
    // The first two examples are thrown out as malformed, then the first three of the four good
    // ones are kept.
    EXPECT_EQ(f.examples, (QList<PlexOrderExample>{{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}}));

    Json many = Json::array();
    for (int i = 0; i < 25000; ++i)
        many.push_back(Json{{"kind", "same"}, {"show", "S"}});
    const Json twoServers =
        Json::array({Json{{"server", "A"}, {"findings", many}}, Json{{"server", "B"}, {"findings", many}}});
    const std::optional<PlexOrderCheckResult> capped = decodePlexOrderCheck(file(twoServers));
    ASSERT_TRUE(capped);
    // The limit of 20000 findings holds for the whole file, not per server: the first server uses
    // it up and the second gets none.
    EXPECT_EQ(capped->servers[0].findings.size(), 20000);
    EXPECT_TRUE(capped->servers[1].findings.isEmpty());
}

}  // namespace
}  // namespace pel::matchcheck
