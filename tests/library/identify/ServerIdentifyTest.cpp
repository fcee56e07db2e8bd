// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "library/identify/ServerIdentify.h"
#include "tests/library/identify/IdentifyHarness.h"

using namespace pel;
using namespace pel::identtest;

namespace {

// A media server scripted with its libraries and items.
class ScriptedConnection final : public MediaServerSource {
public:
    QList<ServerLibraryInfo> libraries;
    QHash<QString, QList<ServerItemInfo>> items;
    // Makes getLibraries() throw; getLibraryItems() does not look at it.
    bool fail = false;

    // As this is a coroutine, the exception is kept in the task and reaches the caller where it
    // awaits the result.
    QCoro::Task<QList<ServerLibraryInfo>> getLibraries() override
    {
        if (fail)
            throw PelError("server unreachable");
        co_return libraries;
    }
    // An id that was not scripted gives an empty list, not an error.
    QCoro::Task<QList<ServerItemInfo>> getLibraryItems(QString id) override { co_return items.value(id); }
    QCoro::Task<std::optional<QByteArray>> downloadBytes(QString) override { co_return std::nullopt; }
};

// Keeps the episode's own id apart from the id of its show, since only the show's id may be used
// to look up a series.
ServerItemInfo episodeItem(const QString& path, qint64 ownId, std::optional<qint64> showId)
{
    return ServerItemInfo{path, std::nullopt, QStringLiteral("TV"), std::nullopt, ownId, showId};
}

struct ServerHarness : IdentifyHarness {
    // The pointers are not owned; they refer to connections that live in the test body.
    QHash<QString, ScriptedConnection*> servers;  // by url
    QStringList made;
    QList<ServerConnectionSpec> specs;
    std::unique_ptr<ServerIdentify> identify;

    ServerHarness()
    {
        ServerIdentify::Setup s;
        // The harness keeps ownership of the database, so this shared pointer gets a deleter that
        // does nothing. A normal one would free the database twice.
        s.database = std::shared_ptr<db::AppDatabase>(db.database.get(), [](db::AppDatabase*) {});
        s.preferences = preferences;
        s.secureStore = &store;
        s.client = client.get();
        s.gate = &gate;
        identify = std::make_unique<ServerIdentify>(
            std::move(s), [this](const ServerConnectionSpec& spec) -> std::unique_ptr<MediaServerSource> {
                // Noted before the url is looked up, so a request for an unscripted server shows
                // up in the list too.
                made << spec.type + " " + spec.url + " " + spec.token;
                specs << spec;
                if (!servers.contains(spec.url))
                    return nullptr;
                // Hands out a fresh copy for each request, as the caller takes ownership. A test
                // can therefore change its scripted connection between passes and the next pass
                // sees the change.
                return std::make_unique<ScriptedConnection>(*servers.value(spec.url));
            });
    }
    // Without a token the row gets no token key, which is how a test sets up a server that must be
    // skipped.
    void addServer(const QString& name, const QString& type, const QString& url, const std::optional<QString>& token,
                   bool allowSelfSigned = false, const std::optional<QString>& pin = std::nullopt)
    {
        db::ServerConnectionRow row;
        row.name = name;
        row.serverType = type;
        row.url = url;
        row.allowSelfSignedCert = allowSelfSigned;
        row.pinnedCertSha256 = pin;
        if (token) {
            // The token itself goes into the secure store and the database row carries only its
            // key.
            row.tokenKey = "server_token_" + name;
            await(store.write(*row.tokenKey, *token));
        }
        await(database().upsertServerConnection(row));
    }
};

}  // namespace

TEST(ServerIdentifyRules, KeysOverlapAndImages)
{
    // The key is the last folder and the file name in lower case, with either kind of slash. That
    // lets a server path and a local path match although their roots differ.
    EXPECT_EQ(parentAndNameKey("D:\\TV\\Show\\S01E01.mkv"), "show/s01e01.mkv");
    EXPECT_EQ(parentAndNameKey("/mnt/tv/Show/S01E01.mkv"), "show/s01e01.mkv");
    // With no folder the key still starts with the slash, and a path with no name at all gives an
    // empty key.
    EXPECT_EQ(parentAndNameKey("Clip.MKV"), "/clip.mkv");
    EXPECT_EQ(parentAndNameKey("//"), "");

    // Two files with the same key and the same id agree on 10. For the other key 11 and 12 clash,
    // and the third entry, 12 again, must not revive it: the key stays but holds no id.
    const auto keys = seriesIdsByKey({{10, "/a/Show/x.mkv"},
                                      {10, "/b/Show/x.mkv"},
                                      {11, "/c/Other/y.mkv"},
                                      {12, "/d/Other/y.mkv"},
                                      {12, "/e/Other/y.mkv"}});
    EXPECT_EQ(keys.value("show/x.mkv"), 10);
    EXPECT_TRUE(keys.contains("other/y.mkv"));
    EXPECT_FALSE(keys.value("other/y.mkv")) << "disagreeing ids give no id for good";

    // Only S01E01 has a direct id. S01E02 takes 7 from it because they share a folder, while the
    // file in Else has nothing to go by and is left out of the result.
    const QHash<QString, qint64> byPath{{"/l/Show/S01E01.mkv", 7}};
    const auto ids =
        episodeSeriesIds({{"/l/Show/S01E01.mkv", 1}, {"/l/Show/S01E02.mkv", 2}, {"/l/Else/x.mkv", 3}}, byPath, {});
    EXPECT_EQ(ids, (QList<std::pair<qint64, qint64>>{{1, 7}, {2, 7}})) << "the folder's first direct id decides";

    // One name opening the other is enough, even inside a word, as with Dark and Darker Matter.
    // "&" equals "and", an accented letter equals a gap, and an empty name overlaps with nothing.
    const struct {
        const char* a;
        const char* b;
        bool overlap;
    } table[] = {
        {"Law & Order", "Law and Order: Special Victims Unit", true},
        {"Anything", "", false},
        {"Café Society", "Caf  Society", true},
        {"Dark", "Darker Matter", true},
        {"Alpha", "Beta", false},
    };
    for (const auto& row : table)
        EXPECT_EQ(namesOverlap(row.a, row.b), row.overlap) << row.a << " / " << row.b;

    // A blank image_url does not count as an image, so the poster is used, trimmed.
    EXPECT_EQ(recordImageUrl(Json::parse(R"({"image_url":" ","poster":" p.jpg "})")), "p.jpg");
    EXPECT_FALSE(recordImageUrl(std::nullopt));
}

TEST(ServerIdentifyPass, MatchesShowsBySeriesIdAndFilmsByIdsWithDetails)
{
    ServerHarness h;
    ScriptedConnection plex;
    plex.libraries = {{"1", "TV", "show"}, {"2", "Films", "movie"}};
    // Three outcomes for episodes: a show id whose name fits, a show id whose record has another
    // name, and an item without a show id.
    plex.items.insert(
        "1", {episodeItem("/srv/Show Name/S01E01.mkv", 9001, 321), episodeItem("/srv/Wrong/S01E01.mkv", 9002, 654),
              episodeItem("/srv/NoSeries/S01E01.mkv", 9003, std::nullopt)});
    // The fourth value is the TMDB id and the fifth the TheTVDB id. Heat has both, the second film
    // only the first, and the third belongs to a local film that already has a poster.
    plex.items.insert("2", {ServerItemInfo{"/movies/Heat.mkv", "Heat", "Movie", 949, 555, std::nullopt},
                            ServerItemInfo{"/movies/TmdbOnly.mkv", "T", "Movie", 77, std::nullopt, std::nullopt},
                            ServerItemInfo{"/movies/Postered.mkv", "P", "Movie", 1, 556, std::nullopt}});
    h.servers.insert("http://plex", &plex);
    const QString pin(64, u'a');
    h.addServer("Home", "plex", "http://plex", "tok", true, pin);
    h.addServer("Stats", "tautulli", "http://taut", "tok2");
    h.addServer("NoToken", "jellyfin", "http://jf", std::nullopt);

    h.service.setSeries(321, Json::parse(R"({"name":"Show Name","image":"https://art.example/321.jpg"})"));
    h.service.setSeries(654, Json::parse(R"({"name":"Something Else"})"));
    // Padded overview, runtime as a string, and genres given both as an object and as plain text:
    // the checks below expect "Crime", 170 and a flat list of names.
    h.service.setMovie(
        555,
        Json::parse(
            R"({"name":"Heat","image":"https://art.example/heat.jpg","overview":" Crime ","runtime":"170","genres":[{"name":"Crime"},"Drama"]})"));
    h.service.setMovie(556, Json::parse(R"({"name":"P","overview":"x"})"));

    // The roots differ, /srv on the server and /local here, so the match has to come from the
    // folder and file name.
    const qint64 ep1 = h.addEpisode("/local/Show Name/S01E01.mkv", "Show Name", 1, 1);
    // No server item exists for this file; it can get its series only through its neighbour in the
    // same folder.
    const qint64 ep2 = h.addEpisode("/local/Show Name/S01E02.mkv", "Show Name", 1, 2);
    const qint64 wrong = h.addEpisode("/local/Wrong/S01E01.mkv", "Wrong Show", 1, 1);
    const qint64 heat = h.addMovie("/movies/Heat.mkv", "Heat");
    const qint64 tmdbOnly = h.addMovie("/movies/TmdbOnly.mkv", "T");
    db::LibraryMovie postered = dbtest::libraryMovie("/movies/Postered.mkv");
    postered.posterUrl = QStringLiteral("https://kept.example/p.jpg");
    await(h.database().upsertLibraryMovie(postered));

    QStringList progress;
    const auto [films, episodes] =
        await(h.identify->runPrePass([&](const QString& t) { progress << t; }, [] { return false; }));
    // Only Heat counts as a film, and the two episodes are the direct match and its folder
    // neighbour.
    EXPECT_EQ(films, 1);
    EXPECT_EQ(episodes, 2);
    EXPECT_EQ(h.made, QStringList({"plex http://plex tok"})) << "no token, or no client for the type: skipped";
    // A pinned server is read with its saved certificate choice, as everywhere else.
    ASSERT_EQ(h.specs.size(), 1);
    EXPECT_TRUE(h.specs[0].allowSelfSigned);
    EXPECT_EQ(h.specs[0].pinnedSha256, pin);
    EXPECT_TRUE(progress.contains("reading Home…"));
    EXPECT_TRUE(progress.contains("reading Home — 1/3"));

    QHash<qint64, db::LibraryEpisode> eps;
    for (const auto& e : h.episodes())
        eps.insert(e.id, e);
    EXPECT_EQ(eps.value(ep1).seriesTvdbId, 321);
    EXPECT_EQ(eps.value(ep2).seriesTvdbId, 321) << "same folder as a direct match";
    EXPECT_EQ(eps.value(ep1).matchStatus, "Matched");
    EXPECT_FALSE(eps.value(wrong).seriesTvdbId) << "names that do not overlap stay for the show phase";
    // The pass also stores the series record it fetched, poster included, and does not only set
    // the id on the episodes.
    const auto cached = await(h.database().cachedSeriesByTvdbId(321));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->posterUrl, "https://art.example/321.jpg");
    for (const auto& c : h.service.calls())
        EXPECT_FALSE(c.action == "get_series" && c.params["tvdb_id"] == 9001) << "an episode's own id is never asked";

    QHash<qint64, db::LibraryMovie> mv;
    for (const auto& m : h.movies())
        mv.insert(m.id, m);
    EXPECT_EQ(mv.value(heat).tvdbId, 555);
    EXPECT_EQ(mv.value(heat).tmdbId, 949);
    EXPECT_EQ(mv.value(heat).posterUrl, "https://art.example/heat.jpg");
    EXPECT_EQ(mv.value(heat).overview, "Crime");
    EXPECT_EQ(mv.value(heat).runtimeMinutes, 170);
    EXPECT_EQ(mv.value(heat).genresJson, R"(["Crime","Drama"])");
    EXPECT_EQ(mv.value(heat).matchStatus, "Matched");
    EXPECT_FALSE(mv.value(tmdbOnly).tmdbId) << "no record without a TheTVDB id: unchanged";
    EXPECT_EQ(h.countActions("get_movie"), 1) << "a film with a poster is never considered";

    // A series the service does not know is not asked again by the same object.
    h.addEpisode("/local/Other/S01E01.mkv", "Other", 1, 1);
    plex.items["1"] = {episodeItem("/local/Other/S01E01.mkv", 1, 777)};
    // Both callbacks may be left empty. The second pass meets the same unknown id 777 again, and
    // the count below must stay at one.
    await(h.identify->runPrePass({}, {}));
    await(h.identify->runPrePass({}, {}));
    int asked = 0;
    for (const auto& c : h.service.calls())
        asked += c.action == "get_series" && c.params["tvdb_id"] == 777;
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(h.identify->notFoundSeriesIds().contains(777));
}

TEST(ServerIdentifyPass, FailedServersAreLoggedAndSkippedAndCancelEndsEarly)
{
    ServerHarness h;
    ScriptedConnection down;
    down.fail = true;
    ScriptedConnection big;
    big.libraries = {{"1", "Films", "movie"}};
    QList<ServerItemInfo> many;
    // More than two blocks of 128, so a cancelled listing can be told from one that simply ran to
    // its end.
    for (int i = 0; i < 300; ++i)
        many << ServerItemInfo{QStringLiteral("/m/%1.mkv").arg(i), std::nullopt, "Movie", i + 1, std::nullopt, {}};
    big.items.insert("1", many);
    h.servers.insert("http://down", &down);
    h.servers.insert("http://big", &big);
    h.addServer("Down", "jellyfin", "http://down", "a");
    h.addServer("Big", "emby", "http://big", "b");
    LogCapture log;
    // The server that throws must not cost the other one its results: all 300 films arrive and the
    // failure is only logged.
    const auto lists = await(h.identify->enumerateServers());
    EXPECT_TRUE(log.contains("[ServerIdentify] Down enumerate failed: server unreachable"));
    EXPECT_EQ(lists.second.size(), 300);

    int checks = 0;
    // Lets the first check pass and stops at the second. What was read by then is returned, not
    // thrown away.
    const auto cancelled = await(h.identify->enumerateServers({}, [&] { return ++checks > 1; }));
    EXPECT_EQ(cancelled.second.size(), 128 * 1) << "stops at the next multiple of 128";
    // Cancelled from the first check on, the pass changes nothing and reports zero for both
    // counts.
    const auto none = await(h.identify->runPrePass({}, [] { return true; }));
    EXPECT_EQ(none, (std::pair<int, int>{0, 0}));

    // A server whose every listing fails is logged and skipped.
    ServerIdentify::Setup bare;
    bare.database = std::shared_ptr<db::AppDatabase>(h.db.database.get(), [](db::AppDatabase*) {});
    bare.secureStore = &h.store;
    bare.client = h.client.get();
    // Every connection made here fails, including the one for Big, which listed 300 films above.
    // The log capture from the start is still active, so its failure line can be checked.
    ServerIdentify failing(bare, [](const ServerConnectionSpec&) -> std::unique_ptr<MediaServerSource> {
        auto connection = std::make_unique<ScriptedConnection>();
        connection->fail = true;
        return connection;
    });
    const auto empty = await(failing.enumerateServers());
    EXPECT_TRUE(empty.second.isEmpty());
    EXPECT_TRUE(log.contains("Big enumerate failed: server unreachable"));
}
