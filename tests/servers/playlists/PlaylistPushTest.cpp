// SPDX-License-Identifier: GPL-3.0-or-later
// Playlists pushed to fake servers in their published shapes, the forms of
// the two JSON columns, and the local edits of the Playlists tab.

#include "database/access/AppDatabase.h"
#include "servers/health/ServerConnectionService.h"
#include "servers/playlists/PlaylistOrganise.h"
#include "servers/playlists/PlaylistService.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>

namespace pel::servers {
namespace {

using Kind = test::FakeMediaServer::Kind;
using Item = PlaylistService::Item;

// The key doubles as the title. The nested braces make arrays of one object each, so the path ends
// up at Media[0].Part[0].file; dropping a brace pair would change an array into an object.
Json plexFilm(const char* key, const char* file)
{
    return Json{{"ratingKey", key}, {"title", key}, {"type", "movie"}, {"Media", {{{"Part", {{{"file", file}}}}}}}};
}

// Every test gets a new database, token store and connection service. The service is built from
// the first two, so they must stay declared above it: members are initialised in that order and
// destroyed in reverse.
struct PushFixture : ::testing::Test {
    dbtest::StartupDatabase db;
    test::InMemorySecureStore store;
    ServerConnectionService service{*db, store};
    bool online = true;
    // Captures the fixture, not the value, so a test can flip online between two pushes and the
    // next call sees the change.
    std::function<bool()> onlineMode = [this] { return online; };

    // The id is read from the row only once the upsert has been awaited, and it is what playlist
    // items use to refer to the film.
    qint64 film(const QString& path)
    {
        db::LibraryMovie m = dbtest::libraryMovie(path);
        test::await(db->upsertLibraryMovie(m));
        return m.id;
    }

    // Stores the token in the secure store and leaves only its key in the database row. Two
    // connections saved under the same name would share a key, and the second token would replace
    // the first.
    db::ServerConnectionRow save(QString type, QString name, QString url, QString token,
                                 std::optional<QString> prefix = {})
    {
        db::ServerConnectionRow row;
        row.serverType = std::move(type);
        row.name = std::move(name);
        row.url = std::move(url);
        // Uses row.name because the name parameter has just been moved from. "Den" gives the key
        // vtb_server_Den.
        row.tokenKey = QStringLiteral("vtb_server_") + row.name;
        row.mediaPathPrefix = std::move(prefix);
        test::await(store.write(*row.tokenKey, token));
        test::await(db->upsertServerConnection(row));
        return row;
    }

    // Lets the service create the row, then replaces its items directly, so tests can include ids
    // that have no library row. The count is a column of its own and has to be set along with the
    // JSON.
    db::PlaylistRow playlist(const QList<Item>& items)
    {
        PlaylistService s(*db, service);
        db::PlaylistRow row = test::await(s.createPlaylist(QStringLiteral("Movie"), QStringLiteral("Friday")));
        row.itemsJson = PlaylistService::itemsJson(items);
        row.itemCount = items.size();
        test::await(db->upsertPlaylist(row));
        return row;
    }

    // Reads the stored row again, since a push receives only the playlist id and does not touch
    // the caller's copy. The result is dereferenced unchecked, so the id must exist; after a
    // delete, call playlistById instead.
    db::PlaylistRow reread(qint64 id)
    {
        PlaylistService s(*db, service);
        return *test::await(s.playlistById(id));
    }
};

// Pushes one playlist three times: the first creates it on the server and stores a link, the
// second follows that link, and the third follows it to a playlist that is gone.
TEST_F(PushFixture, PlexCreatesOnceThenRefillsTheSameServerPlaylist)
{
    test::FakeMediaServer plex(Kind::plex);
    plex.token = "plex-token";
    plex.serverInfo = Json{{"machineIdentifier", "mach1"}, {"friendlyName", "Den"}};
    plex.libraryItems["1"] = Json::array({plexFilm("11", "/lib/A.mkv"), plexFilm("12", "/lib/B.mkv")});
    // The address is saved with a trailing slash, yet the requests must still arrive at paths such
    // as /library/all, with no doubled slash.
    const db::ServerConnectionRow conn = save("plex", "Den", plex.baseUrl() + "/", "plex-token");
    // B comes before A, the reverse of the server's listing, so the result shows whose order is
    // kept. Gone.mkv has a library row but no server item, and episode 999 has no library row at
    // all.
    const db::PlaylistRow row = playlist({{"movie", film("/lib/B.mkv"), {}},
                                          {"movie", film("/lib/A.mkv"), {}},
                                          {"movie", film("/lib/Gone.mkv"), {}},
                                          {"episode", 999, {}}});

    PlaylistPushResult r = test::await(pushPlaylist(*db, service, onlineMode, row.id, "plex", conn.id));
    ASSERT_TRUE(r.ok) << r.message.value_or("").toStdString();
    ASSERT_EQ(plex.playlists.size(), 1);
    const Json& created = plex.playlists["pl1"];
    EXPECT_EQ(created["title"], "Friday");
    EXPECT_EQ(created["items"], Json::array({"server://mach1/com.plexapp.plugins.library/library/metadata/12",
                                             "server://mach1/com.plexapp.plugins.library/library/metadata/11"}))
        << "only the items found, in the playlist's order";
    const auto lookups = plex.requestsTo("GET", "/library/all");
    // Three lookups for four items: Gone.mkv is asked for and not found, while episode 999 has no
    // path to ask about.
    ASSERT_EQ(lookups.size(), 3);
    // The path travels percent-encoded, slashes included, so /lib/B.mkv arrives as %2Flib%2FB.mkv.
    EXPECT_TRUE(lookups[0].query.contains("file=%2Flib%2FB.mkv"));
    db::PlaylistRow after = reread(row.id);
    EXPECT_EQ(after.syncTarget, QStringLiteral("plex"));
    EXPECT_EQ(after.serverPlaylistId, QStringLiteral("pl1"));
    // The link ties this connection to the server's own playlist id, and the second push below
    // depends on it to find pl1.
    EXPECT_EQ(after.serverLinksJson, QStringLiteral(R"([{"connId":%1,"type":"plex","id":"pl1"}])").arg(conn.id));
    EXPECT_EQ(PlaylistService::syncedToSuffix(after, " • synced to "), " • synced to Plex");

    // The refill empties pl1 with one DELETE and adds the items with one PUT. The link list must
    // stay at one entry, so recording the same target again may not append a duplicate.
    r = test::await(pushPlaylist(*db, service, onlineMode, row.id, "plex", conn.id));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(plex.playlists.size(), 1) << "a second push refills the same server playlist";
    EXPECT_EQ(plex.requestsTo("DELETE", "/playlists/pl1/items").size(), 1);
    EXPECT_EQ(plex.requestsTo("PUT", "/playlists/pl1/items").size(), 1);
    EXPECT_EQ(PlaylistService::readLinks(reread(row.id).serverLinksJson).size(), 1);
    for (const auto& req : plex.http().requests())
        EXPECT_FALSE(req.query.contains("plex-token")) << "the token travels as a header only";

    // The local row still links to pl1, so the next push has a link with nothing behind it and
    // must report a failure.
    plex.playlists.clear();  // deleted on the server
    r = test::await(pushPlaylist(*db, service, onlineMode, row.id, "plex", conn.id));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("Plex did not accept the playlist. Check the server is reachable and that its "
                                        "items exist there."));
}

// Covers both ways a file can be found, by translated path and by identical path, and then a
// refill, which here works on single entries.
TEST_F(PushFixture, JellyfinMapsPathsThroughThePrefixAndRefillsEntryByEntry)
{
    test::FakeMediaServer jelly(Kind::jellyfin);
    jelly.token = "jf";
    // The administrator is listed second, yet the playlist must belong to "boss": the role counts
    // for more than the position in the list.
    jelly.users = Json::array({Json{{"Id", "viewer"}}, Json{{"Id", "boss"}, {"Policy", {{"IsAdministrator", true}}}}});
    // Without the server prefix /data/ and the local root /mnt/media/, both sides of the first
    // film read Films/A.mkv. The second film has the same full path on both sides and needs no
    // translation.
    jelly.libraryItems["lib"] = Json::array({Json{{"Id", "i1"}, {"Path", "/data/Films/A.mkv"}, {"Type", "Movie"}},
                                             Json{{"Id", "i2"}, {"Path", "/mnt/media/B.mkv"}, {"Type", "Movie"}}});
    db::LibraryRoot root;
    root.path = QStringLiteral("/mnt/media/");
    test::await(db->upsertLibraryRoot(root));
    const db::ServerConnectionRow conn = save("jellyfin", "Den", jelly.baseUrl(), "jf", QStringLiteral("/data/"));
    const db::PlaylistRow row =
        playlist({{"movie", film("/mnt/media/Films/A.mkv"), {}}, {"movie", film("/mnt/media/B.mkv"), {}}});

    PlaylistPushResult r = test::await(pushPlaylist(*db, service, onlineMode, row.id, "jellyfin", conn.id));
    ASSERT_TRUE(r.ok) << r.message.value_or("").toStdString();
    ASSERT_TRUE(jelly.playlists.contains("pl1"));
    // The ids go out as one comma-separated string in playlist order, not as a JSON array.
    EXPECT_EQ(jelly.playlists["pl1"]["body"],
              (Json{{"Name", "Friday"}, {"Ids", "i1,i2"}, {"UserId", "boss"}, {"MediaType", "Video"}}));
    r = test::await(pushPlaylist(*db, service, onlineMode, row.id, "jellyfin", conn.id));
    EXPECT_TRUE(r.ok);
    // Two entries mean two DELETE requests, unlike Plex, where one request empties the playlist.
    // The size check after it shows that the entries were added back and not doubled.
    EXPECT_EQ(jelly.requestsTo("DELETE", "/Playlists/pl1/Items").size(), 2) << "one DELETE per entry";
    EXPECT_EQ(jelly.playlists["pl1"]["items"].size(), 2u);

    // Files the server does not know.
    const db::PlaylistRow other = [&] {
        // A separate playlist without a link. Its film is in the local library, but the server has
        // no item with that path or file name, so nothing remains to send.
        PlaylistService s(*db, service);
        db::PlaylistRow p = test::await(s.createPlaylist("Mixed", "Other"));
        p.itemsJson = PlaylistService::itemsJson({{"movie", film("/elsewhere/C.mkv"), {}}});
        test::await(db->upsertPlaylist(p));
        return p;
    }();
    r = test::await(pushPlaylist(*db, service, onlineMode, other.id, "jellyfin", conn.id));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message->startsWith("None of the 1 files were found on the server."));
}

// Removes one obstacle at a time, so each message also shows which check runs first. The unknown
// playlist is reported although no Plex server exists either.
TEST_F(PushFixture, EntryChecksGiveTheirMessages)
{
    const db::PlaylistRow row = playlist({});
    PlaylistPushResult r = test::await(pushPlaylist(*db, service, onlineMode, 4242, "plex", 1));
    EXPECT_EQ(r.message, QStringLiteral("That playlist no longer exists."));
    online = false;
    // No Emby server is saved yet, so getting the offline message shows that the mode is checked
    // before the connection.
    r = test::await(pushPlaylist(*db, service, onlineMode, row.id, "emby", 1));
    EXPECT_EQ(r.message, QStringLiteral("PEL is in offline mode. Turn on online mode in Settings to push to Emby."));
    online = true;
    r = test::await(pushPlaylist(*db, service, onlineMode, row.id, "plex", 1));
    EXPECT_EQ(r.message, QStringLiteral("No Plex server is configured. Add one in Settings → Server Integrations."));
    test::FakeMediaServer emby(Kind::emby);
    emby.token = "e";
    save("emby", "Attic", emby.baseUrl(), "e");
    // The push asks for connection 77 and still gets as far as requesting users, so an id that
    // matches nothing leads to the saved Emby server instead of the "not configured" message.
    r = test::await(pushPlaylist(*db, service, onlineMode, row.id, "emby", 77));
    EXPECT_EQ(r.message, QStringLiteral("Emby did not return a user to own the playlist. Check the server is reachable "
                                        "and the API key is valid."));
    // A user without a Policy is accepted as owner when there is no administrator, which takes the
    // push on to its next check.
    emby.users = Json::array({Json{{"Id", "u"}}});
    r = test::await(pushPlaylist(*db, service, onlineMode, row.id, "emby", 77));
    EXPECT_EQ(r.message, QStringLiteral("Emby did not accept the playlist. Check the server is reachable and that its "
                                        "items exist there."))
        << "an empty playlist sends nothing and is refused";
    // With no items there is nothing to look up, so the refusal must come without any item query.
    EXPECT_TRUE(emby.requestsTo("GET", "/Items").isEmpty());
}

TEST(PlaylistForms, ColumnsReadLenientlyAndLinksFollowTheirRules)
{
    // An entry without a type is read as an episode, and a missing title stays unset.
    EXPECT_EQ(PlaylistService::readItems(R"([{"type":"movie","id":3,"title":"A"},{"id":4}])"),
              (QList<Item>{{"movie", 3, QStringLiteral("A")}, {"episode", 4, {}}}));
    // An item id must be a JSON number; the text "3" drops the entry. Link ids below are read less
    // strictly.
    EXPECT_TRUE(PlaylistService::readItems(R"([{"type":"movie","id":"3"}])").isEmpty());
    EXPECT_TRUE(PlaylistService::readItems(R"({"type":"movie"})").isEmpty());
    EXPECT_EQ(PlaylistService::itemsJson({{"movie", 3, {}}}), R"([{"type":"movie","id":3,"title":null}])");

    // Of four entries two survive. The bare 1 is no object and the empty type is refused. The
    // number 7 becomes the text "7" and the text "5" becomes the number 5, while the unreadable
    // "x" costs the last link only its connection id.
    const QList<PlaylistService::Link> links = PlaylistService::readLinks(
        R"([1,{"type":"plex","id":7,"connId":"5"},{"type":"","id":"x"},{"type":"emby","id":"e","connId":"x"}])");
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].id, "7");
    EXPECT_EQ(links[0].connId, 5);
    EXPECT_FALSE(links[1].connId);

    // A row with an empty link list but a filled target and playlist id. That pair serves as the
    // link for connection 9, so a push can still find its playlist.
    db::PlaylistRow legacy;
    legacy.serverLinksJson = "[]";
    legacy.syncTarget = QStringLiteral("plex");
    legacy.serverPlaylistId = QStringLiteral("123");
    const auto found = PlaylistService::findServerLink(legacy, 9, "plex");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "123");
    PlaylistService::recordServerLink(legacy, 9, "123", "plex");
    EXPECT_EQ(legacy.serverLinksJson, R"([{"connId":9,"type":"plex","id":"123"}])");
    // Same server type but another connection, so the link is added beside the first. The single
    // serverPlaylistId column follows the latest push and becomes 200.
    PlaylistService::recordServerLink(legacy, 10, "200", "plex");
    EXPECT_EQ(PlaylistService::readLinks(legacy.serverLinksJson).size(), 2);
    EXPECT_EQ(legacy.serverPlaylistId, QStringLiteral("200"));
    PlaylistService::recordServerLink(legacy, 11, "j", "jellyfin");
    // Three links but two names: Plex is listed once although two connections hold a copy.
    EXPECT_EQ(PlaylistService::syncedToSuffix(legacy, " • synced to "), " • synced to Plex, Jellyfin");

    // Slash and space are encoded, while the characters ( ) ! * ' ~ stay as they are, as in
    // JavaScript's encodeURIComponent.
    EXPECT_EQ(encodeUriComponent("/a b/(x)!*'~.mkv"), "%2Fa%20b%2F(x)!*'~.mkv");
    // Entries that are not objects or have a null Id are passed over. A reply that is not an array
    // gives no user.
    EXPECT_EQ(pickOwningUserId(Json::array({1, Json{{"Id", nullptr}}, Json{{"Id", "a"}}})), QStringLiteral("a"));
    EXPECT_EQ(pickOwningUserId(Json::object()), std::nullopt);
}

TEST_F(PushFixture, MovesAndRemovalsOfItems)
{
    const db::PlaylistRow row = playlist({{"movie", 1, {}}, {"movie", 2, {}}, {"movie", 3, {}}});
    PlaylistService s(*db, service);
    const auto order = [&] {
        QList<qint64> ids;
        for (const Item& i : PlaylistService::readItems(reread(row.id).itemsJson))
            ids << i.id;
        return ids;
    };
    // The target is a gap counted before the item is taken out, so 3 means behind the last of
    // three items. Moving index 0 there turns 1, 2, 3 into 2, 3, 1.
    test::await(s.movePlaylistItem(row.id, 0, 3));
    EXPECT_EQ(order(), (QList<qint64>{2, 3, 1}));
    test::await(s.movePlaylistItem(row.id, 2, 0));
    EXPECT_EQ(order(), (QList<qint64>{1, 2, 3}));
    // The argument is an index, not an item id: index 2 holds id 3, which leaves 1 and 2. Index 9
    // is out of range and must change nothing.
    test::await(s.removePlaylistItem(row.id, 2));
    test::await(s.removePlaylistItem(row.id, 9));
    EXPECT_EQ(order(), (QList<qint64>{1, 2}));
    EXPECT_EQ(reread(row.id).itemCount, 2);
    test::await(s.deletePlaylist(row.id));
    EXPECT_FALSE(test::await(s.playlistById(row.id)));
}

// A measurement, run on demand (--gtest_also_run_disabled_tests): a push of
// 1,000 films to Plex, which looks every file up on its own, with the longest
// stretch the thread went without serving its timer.
TEST_F(PushFixture, DISABLED_PushOfAThousandItemsToPlex)
{
    test::FakeMediaServer plex(Kind::plex);
    plex.token = "plex-token";
    plex.serverInfo = Json{{"machineIdentifier", "mach1"}, {"friendlyName", "Den"}};
    Json listed = Json::array();
    QList<Item> items;
    for (int i = 0; i < 1000; ++i) {
        const QString path = QStringLiteral("/lib/Film %1.mkv").arg(i);
        const std::string key = std::to_string(100 + i);
        // The temporary string lives until the end of this statement, and plexFilm copies its text
        // into the Json, so no pointer outlasts it.
        listed.push_back(plexFilm(key.c_str(), path.toStdString().c_str()));
        items.push_back({"movie", film(path), {}});
    }
    plex.libraryItems["1"] = listed;
    const db::ServerConnectionRow conn = save("plex", "Den", plex.baseUrl() + "/", "plex-token");
    const db::PlaylistRow row = playlist(items);

    QElapsedTimer gap;
    qint64 longestGapMs = 0;
    QTimer tick;
    tick.setInterval(4);
    // restart() returns the time since the previous tick and begins the next span. With a tick due
    // every 4 ms, a thread blocked for 200 ms shows up as a gap of at least 200.
    QObject::connect(&tick, &QTimer::timeout, [&] { longestGapMs = std::max(longestGapMs, gap.restart()); });
    QElapsedTimer clock;
    clock.start();
    // The gap timer has to run before the first tick, because restart() on a timer that was never
    // started gives an undefined result.
    gap.start();
    tick.start();
    const PlaylistPushResult r = test::await(pushPlaylist(*db, service, onlineMode, row.id, "plex", conn.id));
    const qint64 elapsedMs = clock.elapsed();
    tick.stop();
    ASSERT_TRUE(r.ok) << r.message.value_or("").toStdString();
    EXPECT_EQ(plex.playlists["pl1"]["items"].size(), 1000u);
    RecordProperty("elapsed_ms", int(elapsedMs));
    RecordProperty("longest_gap_ms", int(longestGapMs));
    std::printf("push of 1000 items: %lld ms, longest gap %lld ms\n", static_cast<long long>(elapsedMs),
                static_cast<long long>(longestGapMs));
    // The limit allows 5 ms per film on average, with the lookup included. Filling the library and
    // the playlist happens before the clock starts and is not counted.
    EXPECT_LE(elapsedMs, 5000);
}

TEST_F(PushFixture, OrganiseTakesTheLibraryRowOfEachPathInTheOrderGiven)
{
    film(QStringLiteral("/films/a.mkv"));
    // One path is stored both as an episode and as a film, so the lookup must decide between two
    // rows.
    db::LibraryEpisode both = dbtest::libraryEpisode(QStringLiteral("/shared/x.mkv"));
    test::await(db->upsertLibraryEpisode(both));
    db::LibraryMovie sameAsEpisode = dbtest::libraryMovie(QStringLiteral("/shared/x.mkv"));
    test::await(db->upsertLibraryMovie(sameAsEpisode));
    db::LibraryEpisode episode = dbtest::libraryEpisode(QStringLiteral("/tv/e.mkv"));
    test::await(db->upsertLibraryEpisode(episode));
    // More paths than one batch holds, most of them not in the library.
    QStringList paths;
    for (int i = 0; i < 450; ++i)
        paths << QStringLiteral("/nowhere/%1.mkv").arg(i);
    // The known paths come after the 450 unknown ones, and the first of them is repeated at the
    // end. The repeat must give a second candidate, and unknown paths must leave no gaps.
    paths << QStringLiteral("/tv/e.mkv") << QStringLiteral("/films/a.mkv") << QStringLiteral("/shared/x.mkv")
          << QStringLiteral("/tv/e.mkv");
    const QList<OrganiseCandidate> got = test::await(organiseCandidatesForPaths(*db, paths));
    QStringList order;
    QList<OrganiseKind> kinds;
    for (const OrganiseCandidate& c : got) {
        order << c.path;
        kinds << c.kind;
    }
    EXPECT_EQ(order, (QStringList{"/tv/e.mkv", "/films/a.mkv", "/shared/x.mkv", "/tv/e.mkv"}));
    ASSERT_EQ(kinds.size(), 4);
    EXPECT_EQ(kinds[0], OrganiseKind::episode);
    EXPECT_EQ(kinds[2], OrganiseKind::movie) << "a film row wins over an episode row of the same path";
    EXPECT_TRUE(test::await(organiseCandidatesForPaths(*db, {})).isEmpty());
}

}  // namespace
}  // namespace pel::servers
