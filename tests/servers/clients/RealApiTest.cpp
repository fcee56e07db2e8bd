// SPDX-License-Identifier: GPL-3.0-or-later
// The clients against answers in the servers' published shapes, servers that
// cap their page size, and answers too large to read.
#include "tests/servers/clients/ServerClientHarness.h"

#include "core/log/Log.h"
#include "core/net/HttpClient.h"
#include "tests/support/MediaServerFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

namespace pel::servers::testing {
namespace {

using test::publishedAnswer;

// Every key of `published` is in `fake` with a value of the same JSON type;
// objects are compared key by key, lists by their first elements.
void expectSameShape(const Json& fake, const Json& published, const std::string& where = "$")
{
    const auto kind = [](const Json& v) {
        if (v.is_number_integer())  // signed and unsigned alike
            return std::string("integer");
        return std::string(v.type_name());
    };
    if (published.is_null())
        return;  // a null says nothing about the type
    ASSERT_EQ(kind(fake), kind(published)) << where;
    if (published.is_object()) {
        for (auto it = published.begin(); it != published.end(); ++it) {
            ASSERT_TRUE(fake.contains(it.key())) << where << "." << it.key();
            expectSameShape(fake[it.key()], it.value(), where + "." + it.key());
        }
    } else if (published.is_array() && !published.empty() && !fake.empty()) {
        expectSameShape(fake[0], published[0], where + "[0]");
    }
}

Json dataOf(const Json& tautulliAnswer)
{
    return tautulliAnswer["response"]["data"];
}

// What the fake answers a plain GET (any status), with the headers a client sends.
net::HttpResponse fetch(FakeMediaServer& fake, const QString& pathAndQuery)
{
    net::HttpClient http;
    net::HttpRequest request;
    request.url = QUrl(fake.baseUrl() + pathAndQuery);
    request.headers = {
        {"Accept", "application/json"}, {"X-Plex-Token", fake.token.toUtf8()}, {"X-Emby-Token", fake.token.toUtf8()}};
    return test::await(http.send(request));
}

Json fakeAnswer(FakeMediaServer& fake, const QString& pathAndQuery)
{
    return parseJson(fetch(fake, pathAndQuery).body).value_or(Json());
}

TEST(TautulliRealApi, FakeAnswersInThePublishedShapes)
{
    FakeMediaServer fake(Kind::tautulli);
    fake.activities = dataOf(publishedAnswer("tautulli/get_activity"))["sessions"];
    fake.libraryItems["1"] = dataOf(publishedAnswer("tautulli/get_library_media_info"))["data"];
    fake.children["3001"] = dataOf(publishedAnswer("tautulli/get_children_metadata-show"))["children_list"];
    fake.searchResults = dataOf(publishedAnswer("tautulli/search"))["results_list"];
    fake.libraries = dataOf(publishedAnswer("tautulli/get_libraries"));
    const QString api = QStringLiteral("/api/v2?apikey=k&output_format=json&cmd=");
    expectSameShape(fakeAnswer(fake, api + "get_activity"), publishedAnswer("tautulli/get_activity"));
    expectSameShape(fakeAnswer(fake, api + "get_library_media_info&section_id=1&start=0&length=10"),
                    publishedAnswer("tautulli/get_library_media_info"));
    expectSameShape(fakeAnswer(fake, api + "get_children_metadata&rating_key=3001&media_type=show"),
                    publishedAnswer("tautulli/get_children_metadata-show"));
    expectSameShape(fakeAnswer(fake, api + "search&query=harbour"), publishedAnswer("tautulli/search"));
    expectSameShape(fakeAnswer(fake, api + "get_libraries"), publishedAnswer("tautulli/get_libraries"));

    // A wrong key: HTTP 400 with the error envelope, exactly as the server answers.
    fake.token = QStringLiteral("right");
    const net::HttpResponse refused = fetch(fake, QStringLiteral("/api/v2?apikey=wrong&cmd=arnold"));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(parseJson(refused.body), publishedAnswer("tautulli/invalid-apikey"));
}

TEST(TautulliRealApi, ClientReadsThePublishedAnswers)
{
    FakeMediaServer fake(Kind::tautulli);
    fake.activities = dataOf(publishedAnswer("tautulli/get_activity"))["sessions"];
    fake.libraryItems["1"] = dataOf(publishedAnswer("tautulli/get_library_media_info"))["data"];
    fake.children["3001"] = dataOf(publishedAnswer("tautulli/get_children_metadata-show"))["children_list"];
    fake.children["3002"] = dataOf(publishedAnswer("tautulli/get_children_metadata-season"))["children_list"];
    fake.searchResults = dataOf(publishedAnswer("tautulli/search"))["results_list"];
    fake.libraries = dataOf(publishedAnswer("tautulli/get_libraries"));
    auto client = clientFor(fake, QStringLiteral("key"));

    // progress_percent and the other numbers come as text.
    EXPECT_EQ(run(client->getActivities()),
              (QList<MediaServerActivity>{{"27", "Harbour Lights - Fog", 0.37, "other"}}));

    const auto found = run(client->searchShows(QStringLiteral("harbour")));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].title, "Harbour Lights");
    EXPECT_EQ(found[0].type, "TV");
    EXPECT_EQ(found[1].title, "The Long Harbour");
    EXPECT_EQ(found[1].serverGuid, QStringLiteral("4101"));

    const auto episodes = run(client->getShowEpisodes(QStringLiteral("3001"), 2));
    ASSERT_EQ(episodes.size(), 1);
    EXPECT_EQ(episodes[0].episodeTitle, QStringLiteral("Fog"));
    EXPECT_EQ(episodes[0].season, 2);
    EXPECT_EQ(episodes[0].episode, 5);
    EXPECT_EQ(episodes[0].showName, QStringLiteral("Harbour Lights"));

    EXPECT_EQ(run(client->getLibraries()),
              (QList<MediaServerLibrary>{{"2", "TV Shows", "show"}, {"1", "Films", "movie"}}));

    // Library rows carry no file path; the client says its items cannot be
    // matched by path rather than passing titles off as paths.
    LogCapture log;
    const auto rows = run(client->getLibraryItems(QStringLiteral("1")));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0].filePath);
    EXPECT_EQ(rows[0].fileSize, 9083912345);
    EXPECT_EQ(rows[1].resolution, QStringLiteral("4K"));
    EXPECT_FALSE(client->itemsCarryFilePaths());
    EXPECT_TRUE(log.contains("Tautulli items cannot be matched to files by path"));
}

TEST(MediaServerRealApi, PlexJellyfinAndEmbyReadThePublishedAnswers)
{
    FakeMediaServer plex(Kind::plex);
    plex.libraryItems["1"] = publishedAnswer("plex/section-all")["MediaContainer"]["Metadata"];
    plex.activities = publishedAnswer("plex/activities")["MediaContainer"]["Activity"];
    auto plexClient = clientFor(plex, QStringLiteral("tok"));
    const Json published = publishedAnswer("plex/section-all");
    Json pageShape = Json::object();
    for (const char* key : {"size", "totalSize", "offset", "Metadata"})
        pageShape["MediaContainer"][key] = published["MediaContainer"][key];
    expectSameShape(fakeAnswer(plex, "/library/sections/1/all?X-Plex-Container-Start=0&X-Plex-Container-Size=500"),
                    pageShape);
    const auto films = run(plexClient->getLibraryItems(QStringLiteral("1")));
    ASSERT_EQ(films.size(), 1);
    EXPECT_EQ(films[0].filePath, QStringLiteral("/media/films/The Long Harbour (2011)/The Long Harbour (2011).mkv"));
    EXPECT_EQ(films[0].tmdbId, 55123);
    EXPECT_EQ(films[0].year, QStringLiteral("2011"));
    EXPECT_EQ(films[0].resolution, QStringLiteral("1080p"));
    EXPECT_EQ(
        run(plexClient->getActivities()),
        (QList<MediaServerActivity>{{"3a9c7f2e-0d1b-4e55-8c1a-6f2b9e0d4c31", "Scanning Films", 0.42, "library_scan"}}));

    for (Kind kind : {Kind::jellyfin, Kind::emby}) {
        FakeMediaServer fake(kind);
        fake.users = Json::array({Json{{"Id", "u1"}, {"Policy", {{"IsAdministrator", true}}}}});
        fake.libraryItems["lib"] = publishedAnswer("jellyfin/items")["Items"];
        fake.activities = publishedAnswer("jellyfin/scheduled-tasks");
        auto client = clientFor(fake, QStringLiteral("tok"));
        expectSameShape(fakeAnswer(fake, "/Items?ParentId=lib&StartIndex=0&Limit=500&userId=u1"),
                        publishedAnswer("jellyfin/items"));
        expectSameShape(fakeAnswer(fake, "/ScheduledTasks"), publishedAnswer("jellyfin/scheduled-tasks"));
        const auto items = run(client->getLibraryItems(QStringLiteral("lib")));
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].tmdbId, 55123);
        EXPECT_EQ(items[0].fileSize, 9083912345);
        EXPECT_EQ(items[0].resolution, QStringLiteral("720p"));
        EXPECT_EQ(items[0].year, QStringLiteral("2011"));
        const auto tasks = run(client->getActivities());
        ASSERT_EQ(tasks.size(), 1);
        EXPECT_EQ(tasks[0].progress, 0.425);
    }
}

// A server that caps its page size below what was asked: the listing goes on
// until the total the server reports is reached.
TEST(ListingPages, ServersCappingTheirPagesGiveEveryItem)
{
    for (Kind kind : {Kind::plex, Kind::jellyfin, Kind::emby, Kind::tautulli}) {
        SCOPED_TRACE(int(kind));
        FakeMediaServer fake(kind);
        fake.pageCap = 100;
        fake.users = Json::array({Json{{"Id", "u1"}}});
        QString path = QStringLiteral("/Items");
        if (kind == Kind::plex) {
            fake.libraryItems["1"] = plexItems(250);
            path = QStringLiteral("/library/sections/1/all");
        } else if (kind == Kind::tautulli) {
            Json rows = Json::array();
            for (int i = 0; i < 250; ++i)
                rows.push_back(Json{{"rating_key", std::to_string(i)}, {"media_type", "movie"}, {"title", "F"}});
            fake.libraryItems["1"] = rows;
            path = QStringLiteral("/api/v2");
        } else {
            fake.libraryItems["1"] = numberedItems(250);
        }
        auto client = clientFor(fake, QStringLiteral("tok"));
        const QList<MediaServerItem> items = run(client->getLibraryItems(QStringLiteral("1")));
        ASSERT_EQ(items.size(), 250);
        EXPECT_EQ(items.last().serverGuid,
                  kind == Kind::jellyfin || kind == Kind::emby ? QStringLiteral("i249") : QStringLiteral("249"));
        EXPECT_EQ(fake.requestsTo("GET", path).size(), 3);
    }
}

// A server that always answers a full page and never an end: every client
// stops at its page cap.
TEST(ListingPages, EndlessFullPagesStopAtThePageCap)
{
    for (Kind kind : {Kind::plex, Kind::jellyfin, Kind::tautulli}) {
        SCOPED_TRACE(int(kind));
        FakeMediaServer fake(kind);
        fake.users = Json::array({Json{{"Id", "u1"}}});
        QString path;
        Json body;
        if (kind == Kind::plex) {
            path = QStringLiteral("/library/sections/1/all");
            body = Json{{"MediaContainer", {{"size", 500}, {"Metadata", plexItems(500)}}}};
        } else if (kind == Kind::jellyfin) {
            path = QStringLiteral("/Items");
            body = Json{{"Items", numberedItems(500)}};
        } else {
            path = QStringLiteral("/api/v2");
            Json rows = Json::array();
            for (int i = 0; i < 1000; ++i)
                rows.push_back(Json{{"rating_key", std::to_string(i)}});
            body = Json{{"response", {{"result", "success"}, {"message", nullptr}, {"data", {{"data", rows}}}}}};
        }
        const test::FakeHttpServer::Answer page = test::jsonAnswer(body);
        fake.http().route("GET", path, [page](const test::FakeHttpServer::Recorded&) { return page; });
        ServerConnectionSettings settings;
        settings.maxListingPages = 4;
        auto client = clientFor(fake, QStringLiteral("tok"), settings);
        LogCapture log;
        EXPECT_EQ(run(client->getLibraryItems(QStringLiteral("1"))).size(), 4 * (kind == Kind::tautulli ? 1000 : 500));
        EXPECT_EQ(fake.requestsTo("GET", path).size(), 4);
    }
}

TEST(JellyfinItems, NameTheUserAsJellyfinRequiresWithAnApiKey)
{
    {
        FakeMediaServer fake(Kind::jellyfin);
        fake.users =
            Json::array({Json{{"Id", "viewer"}}, Json{{"Id", "admin"}, {"Policy", {{"IsAdministrator", true}}}}});
        fake.libraryItems["lib"] = numberedItems(3);
        fake.searchResults = numberedItems(1);
        auto client = clientFor(fake, QStringLiteral("api-key"));
        EXPECT_EQ(run(client->getLibraryItems(QStringLiteral("lib"))).size(), 3);
        EXPECT_EQ(run(client->searchShows(QStringLiteral("film"))).size(), 1);
        for (const auto& r : fake.requestsTo("GET", QStringLiteral("/Items")))
            EXPECT_EQ(FakeMediaServer::queryValue(r, "userId"), "admin");
        EXPECT_EQ(fake.requestsTo("GET", QStringLiteral("/Users")).size(), 1);  // asked once
    }
    {
        // A user's own token may not list users; it names its own.
        FakeMediaServer fake(Kind::jellyfin);
        fake.http().enqueue("GET", "/Users", test::jsonAnswer(Json::object(), 403));
        fake.me = Json{{"Id", "me-1"}, {"Name", "Me"}};
        fake.libraryItems["lib"] = numberedItems(2);
        auto client = clientFor(fake, QStringLiteral("user-token"));
        EXPECT_EQ(run(client->getLibraryItems(QStringLiteral("lib"))).size(), 2);
        EXPECT_EQ(FakeMediaServer::queryValue(fake.requestsTo("GET", QStringLiteral("/Items")).at(0), "userId"),
                  "me-1");
    }
    {
        // Emby takes /Items without a user.
        FakeMediaServer fake(Kind::emby);
        fake.libraryItems["lib"] = numberedItems(2);
        auto client = clientFor(fake, QStringLiteral("api-key"));
        EXPECT_EQ(run(client->getLibraryItems(QStringLiteral("lib"))).size(), 2);
        EXPECT_TRUE(
            FakeMediaServer::queryValue(fake.requestsTo("GET", QStringLiteral("/Items")).at(0), "userId").isEmpty());
    }
}

// The peak resident size of this process since the last reset, in bytes.
qint64 peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// 40 MB in one list element: read whole, it costs several times that.
test::FakeHttpServer::Answer oversizedAnswer(const QByteArray& head, bool announced)
{
    static const QByteArray piece(1024 * 1024, 'x');
    test::FakeHttpServer::Answer a;
    a.chunks.append(head + "{\"title\":\"");
    for (int i = 0; i < 40; ++i)
        a.chunks.append(piece);  // shared, so the fake itself holds one piece
    a.chunks.append("\"}]}}");
    a.announceLength = announced;
    return a;
}

TEST(AnswerSizeLimit, OversizedAnswersAreRefusedPlainlyWithBoundedMemory)
{
    struct Case {
        Kind kind;
        const char* path;
        QByteArray head;
        QString error;
    };
    const Case cases[] = {
        {Kind::plex, "/library/sections/1/all", R"({"MediaContainer":{"Metadata":[)",
         "Couldn't read a library from Plex: the server's answer is larger than 32 MB."},
        {Kind::jellyfin, "/Items", R"({"Items":[)",
         "Couldn't read a library from Jellyfin: the server's answer is larger than 32 MB."},
        {Kind::emby, "/Items", R"({"Items":[)",
         "Couldn't read a library from Emby: the server's answer is larger than 32 MB."},
        {Kind::tautulli, "/api/v2", R"({"response":{"result":"success","data":{"data":[)", QString()},
    };
    const bool canMeasure = resetPeakResident() && peakResident() > 0;
    for (const Case& c : cases) {
        for (const bool announced : {true, false}) {
            SCOPED_TRACE(std::string(c.path) + (announced ? " announced" : " unannounced"));
            FakeMediaServer fake(c.kind);
            fake.users = Json::array({Json{{"Id", "u1"}}});
            fake.http().enqueue("GET", c.path, oversizedAnswer(c.head, announced));
            auto client = clientFor(fake, QStringLiteral("tok"));
            LogCapture log;
            const qint64 before = canMeasure && resetPeakResident() ? peakResident() : -1;
            if (c.kind == Kind::tautulli) {
                EXPECT_TRUE(run(client->getLibraryItems(QStringLiteral("1"))).isEmpty());
                EXPECT_TRUE(log.contains("get_library_media_info error: the server's answer is larger than 32 MB"));
            } else {
                EXPECT_EQ(thrownText(client->getLibraryItems(QStringLiteral("1"))), c.error);
            }
            if (before > 0) {
                // Unbounded, the answer costs gigabytes; the sanitizers' quarantine
                // alone holds more than a hundred megabytes of what was freed.
                EXPECT_LT(peakResident() - before, qint64(400) * 1024 * 1024);
            }
        }
    }
    // A picture download is held to the same limit.
    FakeMediaServer fake(Kind::plex);
    fake.http().enqueue("GET", "/poster", oversizedAnswer("[", false));
    auto client = clientFor(fake, QStringLiteral("tok"));
    EXPECT_FALSE(run(client->downloadBytes(QStringLiteral("/poster"))));
}

}  // namespace
}  // namespace pel::servers::testing
