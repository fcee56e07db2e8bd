// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/net/HttpTransportError.h"
#include "database/access/AppDatabase.h"
#include "servers/clients/MediaServerError.h"
#include "servers/health/MediaServerHealth.h"
#include "servers/health/PlexTvdbNotice.h"
#include "servers/health/SavedServerMatches.h"
#include "servers/health/ServerConnectionService.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/TestSupport.h"

#include <QNetworkReply>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace pel::servers {
namespace {

using test::FakeMediaServer;
using Kind = FakeMediaServer::Kind;

TEST(ServerUrls, ParsingAndOrigins)
{
    const QString example = QStringLiteral("http://192.168.1.10:8096");
    struct Case {
        const char* text;
        QString refusal;  // empty: accepted
    };
    const Case cases[] = {
        {" http://nas.local:8096/jellyfin ", {}},
        {"https://10.0.0.2", {}},
        {"ftp://nas", "Server URL must use http:// or https://"},
        {"nas.local:8096", "Server URL must use http:// or https://"},
        {"http://", "Server URL is missing a host — enter something like " + example + "."},
        {"http://169.254.169.254/latest", "Cloud metadata endpoints are not allowed"},
        {"http://2852039166/", "Cloud metadata endpoints are not allowed"},
        {"http://metadata.google.internal", "Cloud metadata endpoints are not allowed"},
        {"http://exa mple.com", "Enter a full URL including http:// or https:// (for example " + example + ")."},
    };
    for (const Case& c : cases) {
        QString refusal;
        try {
            parseServerUrl(QString::fromUtf8(c.text));
        } catch (const ServerUrlError& e) {
            refusal = e.toString();
        }
        EXPECT_EQ(refusal, c.refusal) << c.text;
    }
    EXPECT_EQ(urlOrigin(QUrl("HTTP://NAS.local/path")), "http://nas.local:80");
    EXPECT_EQ(urlOrigin(QUrl("https://nas.local:443/a")), urlOrigin(QUrl("https://nas.local")));
    EXPECT_NE(urlOrigin(QUrl("https://nas.local:8920")), urlOrigin(QUrl("http://nas.local:8920")));
}

TEST(ServerDiagnosis, FailuresByKind)
{
    using Type = net::HttpTransportError::Type;
    const QString address = QStringLiteral("http://nas.local:8096/?api_key=SECRET");
    const auto transport = [](Type type, std::optional<int> status = {}, int code = 0) {
        std::optional<net::HttpResponse> response;
        if (status)
            response = net::HttpResponse{*status, {}, {}, QUrl()};
        net::HttpTransportError e(type, QUrl("http://nas.local:8096/x?api_key=SECRET"), response);
        e.setNetworkErrorCode(code);
        return std::make_exception_ptr(e);
    };
    struct Case {
        std::exception_ptr error;
        ServerFailureKind kind;
        QString message;
    };
    const Case cases[] = {
        {nullptr, ServerFailureKind::unknown, "Couldn't connect to the server — check the URL and token."},
        {std::make_exception_ptr(ServerAuthRejectedError("Invalid apikey")), ServerFailureKind::authRejected,
         "The server rejected the saved token / API key. Update it below."},
        {transport(Type::connectionTimeout), ServerFailureKind::hostNotResponding,
         "Server isn't responding at nas.local — the address may be wrong or the machine may be off."},
        {transport(Type::receiveTimeout), ServerFailureKind::slowResponse,
         "The server accepted the connection but took too long to respond. It may be busy — try again in a moment."},
        {transport(Type::badCertificate), ServerFailureKind::tlsFailed,
         "Secure connection failed — the server's certificate was rejected. If it uses a self-signed certificate, "
         "enable \"Allow self-signed\" in the server's settings."},
        {transport(Type::badResponse, 403), ServerFailureKind::authRejected,
         "The saved auth token was rejected (HTTP 403). Update the token / API key below."},
        {transport(Type::badResponse, 502), ServerFailureKind::unknown,
         "The server replied with HTTP 502 — it is reachable but didn't accept the request."},
        {transport(Type::connectionError, {}, QNetworkReply::ConnectionRefusedError), ServerFailureKind::portRefused,
         "Couldn't connect on port 8096 — the machine answered, but nothing is listening there. Check the port number "
         "and that the server app is running."},
        {transport(Type::connectionError, {}, QNetworkReply::HostNotFoundError), ServerFailureKind::hostNotResponding,
         "Can't find nas.local — the name doesn't resolve. Check the URL."},
    };
    for (const Case& c : cases) {
        const ServerFailureDiagnosis d = diagnoseServerFailure(c.error, address);
        EXPECT_EQ(d.kind, c.kind) << c.message.toStdString();
        EXPECT_EQ(d.message, c.message);
    }
    const ServerFailureDiagnosis other = diagnoseServerFailure(transport(Type::cancelled), address);
    EXPECT_EQ(other.kind, ServerFailureKind::unknown);
    EXPECT_FALSE(other.message.contains("SECRET"));
}

struct ServiceFixture : ::testing::Test {
    dbtest::StartupDatabase db;
    test::InMemorySecureStore store;
    int audits = 0;
    ServerConnectionService service{*db, store, ServerSideServices{{}, [this](QString, Json) { ++audits; }, {}}};
    qint64 clock = 1700000000000;

    ServiceFixture()
    {
        ServerTimeouts t;
        t.connect = std::chrono::milliseconds(300);
        t.receive = std::chrono::milliseconds(300);
        service.setTimeouts(t);
        service.setClock([this] { return QDateTime::fromMSecsSinceEpoch(clock++); });
    }

    db::ServerConnectionRow save(const QString& type, const QString& name, const QString& url,
                                 std::optional<QString> token, bool local = false)
    {
        db::ServerConnectionRow row;
        row.serverType = type;
        row.name = name;
        row.url = url;
        row.isLocal = local;
        if (token) {
            row.tokenKey = QStringLiteral("vtb_server_") + name;
            test::await(store.write(*row.tokenKey, *token));
        }
        test::await(db->upsertServerConnection(row));
        return row;
    }

    QList<db::ServerConnectionRow> rows() { return test::await(db->allServerConnections()); }

    ServerConnectionForm form(const QString& type, const QString& name, const QString& url, const QString& token)
    {
        ServerConnectionForm f;
        f.serverType = type;
        f.name = name;
        f.url = url;
        f.typedToken = token;
        return f;
    }

    QString refusalOf(QCoro::Task<db::ServerConnectionRow>&& task)
    {
        try {
            test::await(std::move(task));
        } catch (const ServerConnectionRefusal& e) {
            return e.toString();
        }
        return QStringLiteral("<saved>");
    }
};

TEST_F(ServiceFixture, ConnectionTestsTellFailuresApart)
{
    EXPECT_EQ(test::await(service.testConnectionFromForm(false, std::nullopt, "t", "jellyfin", "  "))->message,
              "Enter the server URL first.");
    EXPECT_EQ(
        test::await(service.testConnectionFromForm(false, std::nullopt, "", "jellyfin", "http://127.0.0.2:1"))->message,
        "Token is required — paste the server API key / token first.");
    EXPECT_EQ(test::await(service.testConnectionFromForm(false, std::nullopt, "t", "jellyfin", "gopher://x"))->message,
              "Server URL must use http:// or https://");
    EXPECT_EQ(
        test::await(service.testServerConnection(false, std::nullopt, "kodi", "t", "http://127.0.0.2:1"))->message,
        "Unknown server type.");

    // A port with nothing listening.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress("127.0.0.2")));
    const quint16 port = closed.serverPort();
    closed.close();
    const auto refused = test::await(service.testServerConnection(false, std::nullopt, "jellyfin", "t",
                                                                  QStringLiteral("http://127.0.0.2:%1").arg(port)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, ServerFailureKind::portRefused);

    // Accepted but the secure handshake never comes: the connect limit.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress("127.0.0.2")));
    const auto stalled = test::await(service.testServerConnection(
        false, std::nullopt, "jellyfin", "t", QStringLiteral("https://127.0.0.2:%1").arg(silent.serverPort())));
    ASSERT_TRUE(stalled);
    EXPECT_EQ(stalled->kind, ServerFailureKind::hostNotResponding);

    // Connected, then the answer never comes: the receive limit.
    FakeMediaServer slow(Kind::emby);
    test::FakeHttpServer::Answer stall;
    stall.stall = true;
    slow.http().enqueue("GET", "/System/Info", stall);
    const auto slowAnswer = test::await(service.testServerConnection(false, std::nullopt, "emby", "t", slow.baseUrl()));
    ASSERT_TRUE(slowAnswer);
    EXPECT_EQ(slowAnswer->kind, ServerFailureKind::slowResponse);

    FakeMediaServer tautulli(Kind::tautulli);
    tautulli.token = QStringLiteral("right-key");
    const auto key =
        test::await(service.testServerConnection(false, std::nullopt, "tautulli", "wrong-key", tautulli.baseUrl()));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->kind, ServerFailureKind::authRejected);
}

TEST_F(ServiceFixture, AddAndEditRefuseDuplicatesAndLeaveEverythingOnRefusal)
{
    FakeMediaServer jelly(Kind::jellyfin);
    jelly.token = QStringLiteral("typed-token");
    FakeMediaServer other(Kind::emby);
    other.token = QStringLiteral("emby-token");

    // A new user adds the server with a typed token.
    const db::ServerConnectionRow added = test::await(
        service.addServerIntegration(form("jellyfin", "Living room", jelly.baseUrl() + "/", "typed-token")));
    EXPECT_EQ(added.tokenKey, QStringLiteral("vtb_server_1700000000000"));
    EXPECT_EQ(store.entries().value(*added.tokenKey), "typed-token");
    EXPECT_EQ(audits, 1);
    MediaServerHealth health(service);
    test::await(health.refresh());
    EXPECT_TRUE(health.state().reachable.value("Living room"));

    const QString upper = jelly.baseUrl().replace("http://", "HTTP://") + "/web/index.html";
    EXPECT_EQ(
        refusalOf(service.addServerIntegration(form("emby", "Again", upper, "x"))),
        "A server with this URL is already configured (\"Living room\"). Remove it first or edit the existing entry.");
    EXPECT_EQ(refusalOf(service.addServerIntegration(form("jellyfin", "NoToken", other.baseUrl(), "  "))),
              "Token is required — paste the server's API key / token before saving.");
    const int entries = store.entries().size();
    EXPECT_TRUE(refusalOf(service.addServerIntegration(form("emby", "Bad", other.baseUrl(), "wrong")))
                    .startsWith("Couldn't connect: The saved auth token was rejected (HTTP 401)."));
    EXPECT_EQ(store.entries().size(), entries);
    EXPECT_EQ(rows().size(), 1);

    const db::ServerConnectionRow second =
        test::await(service.addServerIntegration(form("emby", "Den", other.baseUrl(), "emby-token")));
    // Editing Den onto Living room's address (another path) is a duplicate; its own address is not.
    EXPECT_TRUE(refusalOf(service.updateServerConnection(second.id, form("emby", "Den", jelly.baseUrl() + "/x", "")))
                    .startsWith("A server with this URL is already configured"));
    // An empty token field keeps and tests with the stored token.
    const db::ServerConnectionRow renamed =
        test::await(service.updateServerConnection(second.id, form("emby", "Den 2", other.baseUrl() + "/", "")));
    EXPECT_EQ(renamed.name, "Den 2");
    EXPECT_EQ(store.entries().value(*second.tokenKey), "emby-token");
    // A failed test leaves row and token as they were.
    const auto before = rows();
    EXPECT_TRUE(
        refusalOf(service.updateServerConnection(second.id, form("emby", "Den 3", other.baseUrl(), "bad-token")))
            .startsWith("Couldn't connect:"));
    EXPECT_EQ(store.entries().value(*second.tokenKey), "emby-token");
    EXPECT_EQ(rows().at(1).name, before.at(1).name);
    // A stored token that is gone cannot be saved without typing one.
    test::await(store.remove(*second.tokenKey));
    EXPECT_EQ(refusalOf(service.updateServerConnection(second.id, form("emby", "Den", other.baseUrl(), ""))),
              "Token is required — paste the server's API key / token before saving.");
    EXPECT_EQ(refusalOf(service.updateServerConnection(999, form("emby", "Den", other.baseUrl(), "x"))),
              "Server connection not found");
    // A keyring that fails is never "no token".
    store.failWith(*added.tokenKey, SecureResult::Status::TimedOut);
    EXPECT_ANY_THROW(test::await(service.createServerConnection(added)));
    store.clearFailures();

    // The rename run's rescan reaches the server.
    EXPECT_TRUE(test::await(service.refreshSingleServer(rows().at(0))));
    EXPECT_EQ(jelly.requestsTo("POST", "/Library/Refresh").size(), 1);
}

TEST_F(ServiceFixture, RefreshSingleServerSkipsWhatCannotRescan)
{
    LogCapture log;
    EXPECT_FALSE(test::await(service.refreshSingleServer(save("tautulli", "Stats", "http://127.0.0.2:1", "k"))));
    EXPECT_TRUE(log.contains("[AppController] refreshSingleServer skipped Stats: tautulli has no library-rescan API"));
    EXPECT_FALSE(test::await(service.refreshSingleServer(save("plex", "NoKey", "http://127.0.0.2:1", std::nullopt))));
    EXPECT_TRUE(log.contains("refreshSingleServer skipped NoKey: no connection (missing token or unsupported type)"));
    FakeMediaServer plex(Kind::plex);
    plex.libraries = Json::array({Json{{"key", "1"}}, Json{{"key", "2"}}});
    EXPECT_TRUE(test::await(service.refreshSingleServer(save("plex", "Plex", plex.baseUrl(), "p"))));
    EXPECT_EQ(plex.requestsTo("GET", "/library/sections/2/refresh").size(), 1);
    EXPECT_TRUE(log.contains("[AppController] refreshSingleServer Plex (plex): success"));
}

TEST_F(ServiceFixture, HealthRefreshTestsEligibleServersOnce)
{
    FakeMediaServer up(Kind::jellyfin);
    FakeMediaServer down(Kind::emby);
    down.token = QStringLiteral("other");
    save("jellyfin", "Up", up.baseUrl(), "t");
    save("emby", "Down", down.baseUrl(), "t");
    save("jellyfin", "Local", up.baseUrl() + "/local", "t", true);
    save("tautulli", "Stats", up.baseUrl(), "t");
    save("plex", "NoToken", up.baseUrl(), std::nullopt);
    MediaServerHealth health(service);
    int published = 0;
    QObject::connect(&health, &MediaServerHealth::stateChanged, [&] { ++published; });
    health.setReachable("Gone", false);
    QCoro::Task<> first = health.refresh();
    QCoro::Task<> second = health.refresh();
    test::await(std::move(first));
    test::await(std::move(second));
    EXPECT_EQ(published, 3);  // setReachable, start, end
    EXPECT_EQ(up.requestsTo("GET", "/System/Info").size(), 1);
    const MediaServerHealthState s = health.state();
    EXPECT_FALSE(s.refreshing);
    EXPECT_TRUE(s.checkedAt);
    EXPECT_EQ(s.reachable.keys(), (QStringList{"Down", "Gone", "Up"}));
    EXPECT_TRUE(s.reachable.value("Up"));
    EXPECT_EQ(s.failures.value("Down").kind, ServerFailureKind::authRejected);
    health.setReachable("Down", true);
    EXPECT_FALSE(health.state().failures.contains("Down"));
}

TEST(PlexTvdbFindings, ReasonsAndTitles)
{
    EXPECT_TRUE(episodeOrderFromText(QStringLiteral("  TVDB_dvd ")));
    EXPECT_TRUE(episodeOrderFromText(QStringLiteral("aired")));
    EXPECT_FALSE(episodeOrderFromText(QStringLiteral("tmdbAiring")));
    EXPECT_FALSE(episodeOrderFromText(std::nullopt));
    EXPECT_FALSE(episodeOrderFromText(QString()));

    const QList<PlexTvSection> sections{
        {"1",
         "Legacy",
         QStringLiteral("com.plexapp.agents.thetvdb"),
         std::nullopt,
         {{"b", std::nullopt}, {"C", QStringLiteral("tmdbAiring")}, {"a", std::nullopt}}},
        {"2",
         "Ordered",
         QStringLiteral("tv.plex.agents.series"),
         QStringLiteral("aired"),
         {{"First", std::nullopt}, {"Second", QStringLiteral("tmdbAiring")}, {"Third", QStringLiteral("aired")}}},
        {"3", "Clean", QStringLiteral("tv.plex.agents.series"), QStringLiteral("tmdbAiring"), {{"x", QString()}}},
        {"4",
         "Override",
         QStringLiteral("tv.plex.agents.series"),
         std::nullopt,
         {{"y", QStringLiteral("tvdbAbsolute")}}},
        {"5", "Empty legacy", QStringLiteral("com.plexapp.agents.thetvdb"), std::nullopt, {}},
    };
    const QList<PlexTvdbFinding> findings = plexTvdbFindings(sections);
    ASSERT_EQ(findings.size(), 4);
    EXPECT_EQ(findings[0], (PlexTvdbFinding{"Legacy", PlexTvdbReason::legacyAgent, {"a", "b", "C"}}));
    EXPECT_EQ(findings[1], (PlexTvdbFinding{"Ordered", PlexTvdbReason::libraryOrdering, {"First", "Third"}}));
    EXPECT_EQ(findings[2], (PlexTvdbFinding{"Override", PlexTvdbReason::showOverrides, {"y"}}));
    EXPECT_EQ(plexTvdbEntryHeader("Home", findings[2]), "Home: Override has shows set to TheTVDB order (1 show)");
    EXPECT_EQ(plexTvdbEntryHeader("Home", findings[0]), "Home: Legacy uses the older TheTVDB agent (3 shows)");
}

TEST_F(ServiceFixture, PlexTvdbNoticesReadEachRemotePlexServer)
{
    FakeMediaServer plex(Kind::plex);
    plex.libraries =
        Json::array({Json{{"key", 1}, {"type", "show"}, {"title", "TV"}, {"agent", "tv.plex.agents.series"}},
                     Json{{"key", 2}, {"type", "movie"}, {"title", "Films"}}});
    plex.sectionPrefs["1"] = Json::array({Json{{"id", "showOrdering"}, {"value", "aired"}}});
    plex.libraryItems["1"] =
        Json::array({Json{{"title", "Lost"}}, Json{{"title", "Fringe"}, {"showOrdering", "tmdbAiring"}}});
    FakeMediaServer refusing(Kind::plex);
    refusing.token = QStringLiteral("other");
    save("plex", "Home", plex.baseUrl(), "p");
    save("plex", "Away", refusing.baseUrl(), "p");
    save("plex", "Local", plex.baseUrl() + "/x", "p", true);
    save("jellyfin", "JF", plex.baseUrl() + "/y", "p");
    LogCapture log;
    const QList<PlexTvdbServerNotice> notices = test::await(loadPlexTvdbNotices(service, rows()));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].serverName, "Home");
    EXPECT_EQ(notices[0].findings, (QList<PlexTvdbFinding>{{"TV", PlexTvdbReason::libraryOrdering, {"Lost"}}}));
    EXPECT_EQ(FakeMediaServer::queryValue(plex.requestsTo("GET", "/library/sections/1/all").at(0), "type"), "2");
    EXPECT_TRUE(
        log.contains("[PlexTvdbNotice] Away not read: Couldn't read the TV libraries from Plex: the server "
                     "refused the saved sign-in (HTTP 401)."));
    EXPECT_EQ(plex.requestsTo("GET", "/library/sections").size(), 1);
}

}  // namespace
}  // namespace pel::servers

#include "database/access/TableWatch.h"
#include "servers/health/ServerConnectionsStream.h"

#include <QTest>

namespace pel::servers {
namespace {

TEST_F(ServiceFixture, SavedConnectionsAreDeliveredAgainAfterEachChange)
{
    ServerConnectionsStream stream(*db,
                                   db::TableWatchWaits(std::chrono::milliseconds(5), std::chrono::milliseconds(5)));
    EXPECT_FALSE(stream.connections());
    stream.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.connections().has_value(); }, 10000));
    EXPECT_TRUE(stream.connections()->isEmpty());
    save("jellyfin", "New", "http://127.0.0.2:9", "t");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.connections()->size() == 1; }, 10000));
    EXPECT_EQ(stream.connections()->at(0).name, "New");
}

TEST_F(ServiceFixture, AFailedReadOfTheSavedConnectionsIsReportedAndClearedByTheNextRead)
{
    test::await(db->execute(QStringLiteral("ALTER TABLE server_connections RENAME TO server_connections_away")));
    ServerConnectionsStream stream(*db,
                                   db::TableWatchWaits(std::chrono::milliseconds(5), std::chrono::milliseconds(5)));
    stream.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.error().has_value(); }, 10000));
    EXPECT_FALSE(stream.connections().has_value());
    EXPECT_FALSE(stream.error()->isEmpty());
    test::await(db->execute(QStringLiteral("ALTER TABLE server_connections_away RENAME TO server_connections")));
    save("jellyfin", "Back", "http://127.0.0.2:9", "t");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.connections().has_value(); }, 10000));
    EXPECT_FALSE(stream.error().has_value());
}

TEST_F(ServiceFixture, ServerMatchFixesGoToTheLastSavedServerOfTheType)
{
    FakeMediaServer first(Kind::jellyfin), last(Kind::jellyfin);
    for (FakeMediaServer* server : {&first, &last}) {
        server->users = Json::array({Json{{"Id", "u1"}}});
        server->items["item7"] = Json{{"Id", "item7"}, {"ProviderIds", Json::object()}};
    }
    save("jellyfin", "First", first.baseUrl(), "t1");
    save("jellyfin", "Last", last.baseUrl(), "t2");
    // Rows without a token, and of other kinds, never count.
    save("jellyfin", "NoToken", "http://127.0.0.2:1", std::nullopt);
    save("tautulli", "Stats", "http://127.0.0.2:1", "k");
    SavedServerMatchClients clients(service);
    const std::optional<bool> fixed =
        test::await(clients.fixMatch(QStringLiteral("jellyfin"), QStringLiteral("item7"), QStringLiteral("Movie"),
                                     QStringLiteral("Film"), 603, std::nullopt));
    ASSERT_TRUE(fixed);
    EXPECT_TRUE(*fixed);
    const auto touched = [](FakeMediaServer& server) {
        int n = 0;
        for (const auto& r : server.http().requests())
            n += r.path.contains(QStringLiteral("item7")) ? 1 : 0;
        return n;
    };
    EXPECT_GT(touched(last), 0);
    EXPECT_EQ(touched(first), 0);
    EXPECT_FALSE(test::await(
        clients.fixMatch(QStringLiteral("emby"), QStringLiteral("item7"), QStringLiteral("TV"), QString(), 1, 2)));
    EXPECT_FALSE(test::await(
        clients.fixMatch(QStringLiteral("tautulli"), QStringLiteral("item7"), QStringLiteral("TV"), QString(), 1, 2)));
}

}  // namespace
}  // namespace pel::servers
