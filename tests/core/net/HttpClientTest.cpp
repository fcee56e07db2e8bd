// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/net/HttpClient.h"
#include "core/net/NetworkFailure.h"
#include "core/work/PoolRun.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace pel;
using namespace pel::net;
using namespace std::chrono_literals;
using pel::test::FakeHttpServer;
using Type = HttpTransportError::Type;

namespace {

// Runs HttpClient against local servers that are told beforehand what to answer and asked
// afterwards what reached them. A test registers its answers first, then sends through
// test::await, which runs the exchange to its end and yields the response or throws. Expected
// failures pass through failureOf, which keeps the exception, and transportTypeOf, which reduces
// it to a type that can be compared. The recorded requests then show which hops were really
// contacted and what they were given. The last test needs no server: it builds failures by hand
// and checks how they are classed and worded.
FakeHttpServer::Answer answer(int status, QByteArray body = "{}")
{
    FakeHttpServer::Answer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

// The method is left at the request's default, which is GET: the answers queued under "GET" are
// found by requests built here.
HttpRequest get(const QUrl& url)
{
    HttpRequest r;
    r.url = url;
    return r;
}

// The failure of a send, or nothing when it answered.
std::exception_ptr failureOf(HttpClient& client, HttpRequest request)
{
    try {
        // The answer itself is dropped. A failure inside the coroutine is thrown again out of
        // await, which is why a plain try block can catch it.
        test::await(client.send(std::move(request)));
    } catch (...) {
        // The pointer keeps the exception alive after the handler ends, so a test can rethrow it
        // and classify it as often as it needs.
        return std::current_exception();
    }
    return nullptr;
}

HttpClientOptions withBase(const QUrl& base)
{
    HttpClientOptions o;
    o.baseUrl = base;
    return o;
}

HttpClientOptions withTimeouts(HttpTimeouts t)
{
    HttpClientOptions o;
    o.timeouts = t;
    return o;
}

HttpClientOptions withCheck(HopCheck check)
{
    HttpClientOptions o;
    o.hopCheck = std::move(check);
    return o;
}

HttpClientOptions withRedirects(int max)
{
    HttpClientOptions o;
    o.maxRedirects = max;
    return o;
}

HttpClientOptions trusting(const QSslCertificate& authority)
{
    HttpClientOptions o;
    o.extraCaCertificates = {authority};
    return o;
}

// The pin is the raw 32-byte digest of the certificate, as QSslCertificate::digest returns it, not
// hexadecimal text.
HttpClientOptions pinnedTo(const QByteArray& sha256)
{
    HttpClientOptions o;
    o.pinnedSha256 = sha256;
    return o;
}

// Only the pointer to the TLS material is stored, so callers declare the TestTls before the server
// and thereby keep it alive longer.
FakeHttpServer::Listen at(const char* address, const test::TestTls* tls = nullptr)
{
    FakeHttpServer::Listen l;
    l.address = QHostAddress(QString::fromLatin1(address));
    l.tls = tls;
    return l;
}

// Gives nothing both for a null pointer and for an exception of another class. A comparison with
// an expected type then fails as an ordinary expectation instead of ending the test with a stray
// exception.
std::optional<Type> transportTypeOf(const std::exception_ptr& e)
{
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, hence the test first. With null
        // the try block simply ends and control reaches the final return.
        if (e)
            std::rethrow_exception(e);
    } catch (const HttpTransportError& t) {
        return t.type();
    } catch (...) {
    }
    return std::nullopt;
}

// An answered request has no failure and gives an empty text, so this can be streamed into any
// expectation message.
QString textOf(const std::exception_ptr& e)
{
    return e ? errorText(e) : QString();
}

}  // namespace

TEST(HttpClient, AnswersCarryStatusHeadersAndBodyAndSendHeadersAndBody)
{
    FakeHttpServer server;
    auto a = answer(404, R"({"ok":false})");
    a.headers = {{"X-Reply", "yes"}};
    server.enqueue("POST", "/api", a);
    // The request below names only "api"; resolved against this base it becomes "/api", the path
    // the answer was queued under.
    HttpClient client(withBase(server.url("/")));
    HttpRequest r;
    r.method = "POST";
    r.url = QUrl("api");
    r.headers = {{"Content-Type", "application/json"}, {"X-Plain", "1"}};
    r.body = R"({"action":"x"})";
    const HttpResponse response = test::await(client.send(r));
    // With plain options a 404 is a normal answer and does not throw. Only a client with an error
    // threshold turns statuses into failures.
    EXPECT_EQ(response.status, 404);
    // The server sent "X-Reply"; the lookup in lower case shows that header names are matched
    // without regard to case.
    EXPECT_EQ(response.header("x-reply"), "yes");
    EXPECT_EQ(decodedJsonBody(response), Json::parse(R"({"ok":false})"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].body, r.body);
    EXPECT_EQ(server.requests()[0].header("X-Plain"), "1");
    EXPECT_TRUE(server.requests()[0].header("Authorization").isEmpty());
}

// The plug-ins are loaded on the pool while the interface thread's first
// request needs the same ones: the request waits for them and is answered.
TEST(HttpClient, AFirstRequestMadeWhileTheNetworkIsPreparedIsAnswered)
{
    FakeHttpServer server;
    server.enqueue("GET", "/first", answer(200, R"({"ok":true})"));
    prepareNetworking();
    HttpClient client(withBase(server.url("/")));
    HttpRequest r;
    r.url = QUrl("first");
    const HttpResponse response = test::await(client.send(r));
    EXPECT_EQ(response.status, 200);
    // A second call, after the network has already been used, must be harmless too.
    prepareNetworking();
    // Lets the work on the pool finish inside this test, so that none of it runs on into the next
    // one.
    workPool()->waitForDone();
}

// An empty body becomes JSON null, a body that parses becomes its value, and one that does not
// parse is kept whole as a JSON string. Callers can therefore show an HTML error page instead of
// meeting a parse error.
TEST(HttpClient, DecodedJsonBodyIsNullTextOrValue)
{
    EXPECT_TRUE(decodedJsonBody(HttpResponse{200, {}, "", {}}).is_null());
    EXPECT_EQ(decodedJsonBody(HttpResponse{200, {}, "[1]", {}}), Json::parse("[1]"));
    EXPECT_EQ(decodedJsonBody(HttpResponse{200, {}, "<html>", {}}), Json("<html>"));
}

TEST(HttpClient, StatusesFromTheErrorThresholdFailAsBadResponseWithTheResponse)
{
    FakeHttpServer server;
    server.enqueue("GET", "/", answer(503, R"({"error":"down"})"));
    // Answers queued for the same method and path are used up in order: the first send meets the
    // 503, the second this 499.
    server.enqueue("GET", "/", answer(499));
    auto client = createApiHttpClient(server.url("/"), nullptr);
    const auto failure = failureOf(*client, get(server.url("/")));
    ASSERT_EQ(transportTypeOf(failure), Type::badResponse);
    try {
        std::rethrow_exception(failure);
    } catch (const HttpTransportError& e) {
        // The failure carries the whole response, so a caller can still read the status and the
        // server's own explanation. It is optional, hence the check before it is dereferenced.
        ASSERT_TRUE(e.response());
        EXPECT_EQ(e.response()->status, 503);
        EXPECT_EQ(e.response()->body, R"({"error":"down"})");
    }
    EXPECT_EQ(classifyNetworkFailure(failure), NetworkFailureKind::serverError);
    EXPECT_EQ(describeNetworkFailure(failure), "request bad response, HTTP 503");
    // 499 still counts as an answer, so the threshold lies above it. The same client also goes on
    // working after a failed exchange.
    EXPECT_EQ(test::await(client->send(get(server.url("/")))).status, 499);
}

TEST(HttpClient, TimeOutsAreTypedByPhase)
{
    // A TLS peer that accepts the connection and never speaks: the
    // connection (with its handshake) never opens.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    // The accepted sockets are taken and never read or written, so the client's handshake gets no
    // reply. They are children of the server and are destroyed with it.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    // The connection and the silence while receiving are limited to 150 ms each; the middle limit
    // is left unset.
    HttpClient client(withTimeouts(HttpTimeouts{150ms, std::nullopt, 150ms}));
    const auto connectFailure =
        failureOf(client, get(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort()))));
    EXPECT_EQ(transportTypeOf(connectFailure), Type::connectionTimeout) << textOf(connectFailure).toStdString();
    EXPECT_EQ(classifyNetworkFailure(connectFailure), NetworkFailureKind::connection);

    FakeHttpServer server;
    auto stalled = answer(200);
    stalled.stall = true;
    server.enqueue("GET", "/stall", stalled);
    const auto started = std::chrono::steady_clock::now();
    const auto receiveFailure = failureOf(client, get(server.url("/stall")));
    EXPECT_EQ(transportTypeOf(receiveFailure), Type::receiveTimeout) << textOf(receiveFailure).toStdString();
    // The lower bound shows that the limit itself ended the exchange and not an earlier error. A
    // steady clock is used because it does not jump when the system time is set.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);

    // The receive limit is on silence: chunks 80 ms apart pass a 150 ms limit
    // although the whole answer takes longer.
    auto slow = answer(200);
    slow.chunks = {"a", "b", "c", "d", "e"};
    // Five pieces have four gaps of 80 ms, so the body takes about 320 ms, more than twice the
    // limit, while no single gap reaches it.
    slow.chunkDelay = 80ms;
    server.enqueue("GET", "/slow", slow);
    EXPECT_EQ(test::await(client.send(get(server.url("/slow")))).body, "abcde");
}

TEST(HttpClient, ConnectionFailuresAreConnectionErrors)
{
    quint16 closedPort = 0;
    {
        // The system picks a free port for the probe. Closing the probe at the end of this block
        // leaves a port number with no listener, so the connection is refused at once.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    HttpClient client;
    const auto refused = failureOf(client, get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort))));
    EXPECT_EQ(transportTypeOf(refused), Type::connectionError);

    FakeHttpServer server;
    auto drop = answer(200);
    drop.dropConnection = true;
    server.setFallback(drop);  // Qt tries a dropped GET once more itself
    EXPECT_EQ(transportTypeOf(failureOf(client, get(server.url("/")))), Type::connectionError);

    // A body cut short, by a reset or by a plain close, is no answer, though its head came.
    for (const bool reset : {true, false}) {
        auto cut = answer(200);
        cut.chunks = {"first part", "second part"};
        cut.chunkDelay = 50ms;
        if (reset) {
            // The two pieces are 10 and 11 bytes long, so 21 of the 100 promised bytes arrive
            // before the reset.
            cut.announcedLength = 100;
            cut.resetAfterChunks = true;
        } else {
            cut.announceLength = false;                 // closed after the last piece...
            cut.headers = {{"Content-Length", "100"}};  // ...short of what the head announced
        }
        server.setFallback(cut);
        bool headSeen = false;
        auto r = get(server.url("/cut"));
        // The callback runs once the head is in. It proves that the exchange got past the head, so
        // the failure can only come from the missing rest of the body.
        r.onHead = [&headSeen](const HttpResponse&) { headSeen = true; };
        EXPECT_EQ(transportTypeOf(failureOf(client, r)), Type::connectionError) << (reset ? "reset" : "closed");
        EXPECT_TRUE(headSeen);
    }
}

TEST(HttpClient, CancelAndClientEndEndRunningExchangesAsCancelled)
{
    FakeHttpServer server;
    auto stalled = answer(200);
    stalled.stall = true;
    server.setFallback(stalled);

    HttpClient client;
    auto request = get(server.url("/"));
    request.cancel = std::make_shared<HttpCancel>();
    // The HttpCancel is also the timer's context object: should it be destroyed first, the timer
    // does not fire on a dead object.
    QTimer::singleShot(50ms, request.cancel.get(), &HttpCancel::cancel);
    EXPECT_EQ(transportTypeOf(failureOf(client, request)), Type::cancelled);

    auto gone = std::make_unique<HttpClient>();
    // The client is destroyed from the event loop while its send is still being awaited. The
    // waiting caller must be released with a cancelled failure and not hang. failureOf does not
    // touch its client reference again after the send has started.
    QTimer::singleShot(50ms, [&] { gone.reset(); });
    EXPECT_EQ(transportTypeOf(failureOf(*gone, get(server.url("/")))), Type::cancelled);
}

TEST(HttpClient, RedirectsAreFollowedByHandAndCredentialsStayWithTheirOrigin)
{
    FakeHttpServer home;  // 127.0.0.1
    // Another loopback address makes another origin, although both servers run on the same
    // machine.
    FakeHttpServer elsewhere(at("127.0.0.2"));
    auto to = [](const QUrl& url, int status = 302) {
        auto a = answer(status, "");
        a.headers = {{"Location", url.toEncoded()}};
        return a;
    };
    // relative, same origin, then another origin, then back home
    home.enqueue("GET", "/a", to(QUrl("/b")));
    home.enqueue("GET", "/b", to(elsewhere.url("/c")));
    elsewhere.enqueue("GET", "/c", to(home.url("/d")));
    home.enqueue("GET", "/d", answer(200, "done"));

    HttpClient client;
    auto request = get(home.url("/a"));
    // This ends up as an Authorization header, while the pair appended next has a name of its own.
    // Both must obey the same origin rule.
    request.setBearerToken(QStringLiteral("tok-123"));
    request.credentials.append(qMakePair(QByteArray("X-Api-Key"), QByteArray("key-456")));
    const HttpResponse response = test::await(client.send(request));
    EXPECT_EQ(response.body, "done");
    // The response names the address that finally answered, not the one first asked for.
    EXPECT_EQ(response.url, home.url("/d"));
    // Home sees /a, /b and /d. The last comes after the foreign hop and must carry the credentials
    // again: they are withheld for each foreign hop, not dropped for the rest of the chain.
    ASSERT_EQ(home.requests().size(), 3);
    for (const auto& r : home.requests()) {
        EXPECT_EQ(r.header("Authorization"), "Bearer tok-123") << r.path.toStdString();
        EXPECT_EQ(r.header("X-Api-Key"), "key-456");
    }
    ASSERT_EQ(elsewhere.requests().size(), 1);
    EXPECT_TRUE(elsewhere.requests()[0].header("Authorization").isEmpty());
    EXPECT_TRUE(elsewhere.requests()[0].header("X-Api-Key").isEmpty());
}

TEST(HttpClient, RedirectMethodsFollowTheStatus)
{
    FakeHttpServer server;
    auto to = [](const char* path, int status) {
        auto a = answer(status, "");
        a.headers = {{"Location", path}};
        return a;
    };
    // One row for each redirect status. For example, 303 turns the POST into a GET without a body,
    // while 307 repeats the POST with "payload".
    struct Case {
        int status;
        QByteArray method;  // at the target
        bool bodyKept;
    } cases[] = {
        {301, "GET", false}, {302, "GET", false}, {303, "GET", false}, {307, "POST", true}, {308, "POST", true}};
    HttpClient client;
    for (const Case& c : cases) {
        // Without this the requests of earlier rounds would stay in the list, and index 1 would no
        // longer be the request to the target.
        server.clearRequests();
        server.enqueue("POST", "/from", to("/to", c.status));
        // Any method is accepted here, so a wrong one shows up in the expectation on the method
        // below and not as an unanswered request.
        server.route("*", "/to", [](const FakeHttpServer::Recorded&) { return answer(200, "ok"); });
        HttpRequest r;
        r.method = "POST";
        r.url = server.url("/from");
        r.body = "payload";
        r.headers = {{"Content-Type", "text/plain"}};
        EXPECT_EQ(test::await(client.send(r)).body, "ok") << c.status;
        ASSERT_EQ(server.requests().size(), 2) << c.status;
        EXPECT_EQ(server.requests()[1].method, c.method) << c.status;
        EXPECT_EQ(server.requests()[1].body.isEmpty(), !c.bodyKept) << c.status;
    }
}

TEST(HttpClient, EveryHopPassesTheCheckAndRedirectsAreBounded)
{
    FakeHttpServer server;
    auto to = [](const QByteArray& where) {
        auto a = answer(302, "");
        a.headers = {{"Location", where}};
        return a;
    };
    // A check returns the reason for a refusal, or nothing to let the address pass. The reason
    // comes back unchanged in HttpAddressRefused.
    HttpClient checked(withCheck([](const QUrl& url) -> std::optional<QString> {
        if (url.path() == "/private")
            return QStringLiteral("not there");
        return std::nullopt;
    }));
    server.enqueue("GET", "/start", to("/private"));
    const auto refused = failureOf(checked, get(server.url("/start")));
    try {
        std::rethrow_exception(refused);
    } catch (const HttpAddressRefused& e) {
        EXPECT_EQ(e.reason(), "not there");
    } catch (...) {
        ADD_FAILURE() << textOf(refused).toStdString();
    }
    EXPECT_EQ(server.requests().size(), 1);  // nothing sent to the refused hop
    // The check covers the first address as well as redirect targets: this request is refused
    // before anything is sent, so the count stays at 1.
    EXPECT_TRUE(failureOf(checked, get(server.url("/private"))));
    EXPECT_EQ(server.requests().size(), 1);

    // A route answers every request to the path, where a queued answer would be used up by the
    // first one.
    server.route("GET", "/loop", [&](const FakeHttpServer::Recorded&) { return to("/loop"); });
    HttpClient bounded(withRedirects(3));
    server.clearRequests();
    EXPECT_EQ(transportTypeOf(failureOf(bounded, get(server.url("/loop")))), Type::badResponse);
    // The first request and three followed redirects make four. The fourth redirect answer exceeds
    // the limit and becomes the failure.
    EXPECT_EQ(server.requests().size(), 4);

    HttpClient plain;
    server.enqueue("GET", "/ftp", to("ftp://127.0.0.1/file"));
    // This client has no check of its own, so the refusal of a scheme other than http and https is
    // built in.
    EXPECT_THROW(test::await(plain.send(get(server.url("/ftp")))), HttpAddressRefused);
}

TEST(HttpClient, AnswersAreCappedWhileTheyStream)
{
    FakeHttpServer server;
    // The announced length of 2000 is already over the cap of 1000 set below.
    auto announced = answer(200, QByteArray(2000, 'x'));
    server.enqueue("GET", "/announced", announced);
    auto unannounced = answer(200);
    unannounced.chunks = {QByteArray(600, 'a'), QByteArray(600, 'b'), QByteArray(600, 'c')};
    unannounced.chunkDelay = 30ms;
    // Without a Content-Length the cap can only be noticed by counting: 600 bytes pass, and the
    // second piece brings the total to 1200.
    unannounced.announceLength = false;
    server.enqueue("GET", "/unannounced", unannounced);
    server.enqueue("GET", "/small", answer(200, QByteArray(1000, 'y')));
    HttpClient client;
    for (const char* path : {"/announced", "/unannounced"}) {
        auto r = get(server.url(path));
        r.maxBodyBytes = 1000;
        EXPECT_EQ(transportTypeOf(failureOf(client, r)), Type::badResponse) << path;
    }
    auto r = get(server.url("/small"));
    r.maxBodyBytes = 1000;
    // A body of exactly the cap is accepted; the limit is inclusive.
    EXPECT_EQ(test::await(client.send(r)).body.size(), 1000);
}

TEST(HttpClient, SinkAndProgressGetTheBody)
{
    FakeHttpServer server;
    auto chunked = answer(200);
    chunked.chunks = {"one", "two", "three"};
    chunked.chunkDelay = 20ms;
    server.setFallback(chunked);
    HttpClient client;
    QByteArray sunk;
    qint64 lastReceived = 0, lastTotal = 0;
    auto r = get(server.url("/"));
    // The sink takes each piece as it arrives, and its result says whether to go on. The response
    // body stays empty when a sink is set, so large downloads need not be held in memory.
    r.sink = [&](const QByteArray& chunk) {
        sunk += chunk;
        return true;
    };
    r.progress = [&](qint64 received, qint64 total) {
        lastReceived = received;
        lastTotal = total;
    };
    EXPECT_TRUE(test::await(client.send(r)).body.isEmpty());
    EXPECT_EQ(sunk, "onetwothree");
    // "one", "two" and "three" make 3 + 3 + 5 = 11 bytes. The total is known as well because the
    // server announces the length here.
    EXPECT_EQ(lastReceived, 11);
    EXPECT_EQ(lastTotal, 11);

    // A sink that returns false ends the exchange as cancelled, not as a connection error, so
    // callers can tell their own stop from a network fault.
    r.sink = [](const QByteArray&) { return false; };
    EXPECT_EQ(transportTypeOf(failureOf(client, r)), Type::cancelled);
}

TEST(HttpClient, TlsPeersAreTrustedThroughTheirAuthorityOrAPinnedCertificate)
{
    const test::TestTls& tls = test::sharedTestTls();
    FakeHttpServer server(at("127.0.0.2", &tls));
    server.setFallback(answer(200, "secure"));
    ASSERT_EQ(server.url("/").scheme(), "https");

    HttpClient trustingClient(trusting(tls.authority));
    EXPECT_EQ(test::await(trustingClient.send(get(server.url("/")))).body, "secure");

    // This client has neither the test authority nor a pin, so the chain ends at an issuer it does
    // not know.
    HttpClient strict;
    const auto refused = failureOf(strict, get(server.url("/")));
    EXPECT_EQ(transportTypeOf(refused), Type::badCertificate) << textOf(refused).toStdString();
    EXPECT_EQ(classifyNetworkFailure(refused), NetworkFailureKind::insecure);

    // A matching pin is enough by itself: no authority is given to this client.
    HttpClient pinned(pinnedTo(tls.certificate.digest(QCryptographicHash::Sha256)));
    EXPECT_EQ(test::await(pinned.send(get(server.url("/")))).body, "secure");
    HttpClient wrongPin(pinnedTo(QByteArray(32, '\0')));
    EXPECT_EQ(transportTypeOf(failureOf(wrongPin, get(server.url("/")))), Type::badCertificate);

    // https never steps down to http
    FakeHttpServer plain;
    auto down = answer(302, "");
    down.headers = {{"Location", plain.url("/").toEncoded()}};
    server.enqueue("GET", "/down", down);
    // The client that trusts the server is used so that the TLS part succeeds and the refusal can
    // only concern the step down to http.
    EXPECT_THROW(test::await(trustingClient.send(get(server.url("/down")))), HttpAddressRefused);
    EXPECT_TRUE(plain.requests().isEmpty());
}

TEST(HttpClient, ResolvedPeersAreCheckedAndReachedByAddressUnderTheirName)
{
    // A certificate for the name only: the connection by address still
    // verifies it against the name and sends the name as Host.
    const test::TestTls tls = test::makeTestTls({QStringLiteral("art.test")});
    FakeHttpServer server(at("127.0.0.2", &tls));
    server.setFallback(answer(200, "named"));
    const int port = server.url().port();
    HttpClientOptions options = trusting(tls.authority);
    options.hopCheck = [](const QUrl& url) -> std::optional<QString> {
        if (url.host() == QLatin1String("127.0.0.3"))
            return QStringLiteral("not that one");
        return std::nullopt;
    };
    QStringList asked;
    // The host is taken by value because a coroutine may outlive the caller's argument. An empty
    // list means that the name was not found.
    options.resolvePeer = [&asked](QString host) -> QCoro::Task<QList<QHostAddress>> {
        asked << host;
        if (host == QLatin1String("art.test"))
            co_return {QHostAddress(QStringLiteral("127.0.0.2"))};
        if (host == QLatin1String("split.test"))
            co_return {QHostAddress(QStringLiteral("127.0.0.2")), QHostAddress(QStringLiteral("127.0.0.3"))};
        co_return {};
    };
    HttpClient client(options);
    const QUrl named(QStringLiteral("https://art.test:%1/p").arg(port));
    const HttpResponse response = test::await(client.send(get(named)));
    EXPECT_EQ(response.body, "named");
    // The address used for the connection stays internal; callers see the URL with the name they
    // asked for.
    EXPECT_EQ(response.url, named);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().last().header("Host"), "art.test:" + QByteArray::number(port));

    // Literal addresses are judged as they are, with no lookup.
    EXPECT_EQ(transportTypeOf(failureOf(client, get(server.url("/")))), Type::badCertificate)
        << "the certificate names art.test, not the address";
    // Still only the first name: the literal address in the request just made did not reach the
    // resolver.
    EXPECT_EQ(asked, QStringList({QStringLiteral("art.test")}));

    // One of the two addresses is allowed and the other is not. A single refused address refuses
    // the whole name, whatever its place in the list.
    const auto split = failureOf(client, get(QUrl(QStringLiteral("https://split.test:%1/p").arg(port))));
    EXPECT_TRUE(textOf(split).contains(QLatin1String("not that one"))) << textOf(split).toStdString();
    const auto nowhere = failureOf(client, get(QUrl(QStringLiteral("https://nowhere.test:%1/p").arg(port))));
    EXPECT_EQ(transportTypeOf(nowhere), Type::connectionError);
    EXPECT_EQ(server.requests().size(), 1) << "refused and unresolved names send nothing";
}

TEST(HttpClient, APinnedNameGoesOnToItsNextAddressWhenOneCannotBeReached)
{
    FakeHttpServer server(at("127.0.0.2"));
    server.setFallback(answer(200, "second"));
    const int port = server.url().port();
    // Nothing listens on 127.0.0.3 at that port: the connection is refused.
    HttpClientOptions options;
    options.resolvePeer = [](QString) -> QCoro::Task<QList<QHostAddress>> {
        // The unreachable address comes first, so an answer proves that the client moved on to the
        // second one.
        co_return {QHostAddress(QStringLiteral("127.0.0.3")), QHostAddress(QStringLiteral("127.0.0.2"))};
    };
    HttpClient client(options);
    const QUrl named(QStringLiteral("http://two.test:%1/p").arg(port));
    EXPECT_EQ(test::await(client.send(get(named))).body, "second");

    HttpRequest post = get(named);
    post.method = "POST";
    post.body = "x";
    // The GET above was repeated at the next address. A POST may have effects at the server, so
    // its first failure is final.
    EXPECT_EQ(transportTypeOf(failureOf(client, post)), Type::connectionError) << "a POST is not sent twice";
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(HttpClient, RefusedCertificatesGoToTheHookAndTrustedOnesNever)
{
    const test::TestTls& tls = test::sharedTestTls();
    FakeHttpServer server(at("127.0.0.2", &tls));
    server.setFallback(answer(200, "secure"));
    QList<QByteArray> asked;
    bool accept = false;
    HttpClientOptions options;
    // The hook refers to accept and asked in this test, so copies of the options follow later
    // changes to them.
    options.untrustedCertificate = [&](const QSslCertificate& leaf) {
        asked << leaf.digest(QCryptographicHash::Sha256);
        return accept;
    };
    HttpClient refusing(options);
    EXPECT_EQ(transportTypeOf(failureOf(refusing, get(server.url("/")))), Type::badCertificate);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], tls.certificate.digest(QCryptographicHash::Sha256));  // the leaf, not the authority
    accept = true;
    HttpClient accepting(options);
    EXPECT_EQ(test::await(accepting.send(get(server.url("/")))).body, "secure");

    asked.clear();
    HttpClientOptions trustedOptions = trusting(tls.authority);
    // The same hook, still willing to accept, is combined with the right authority. The empty list
    // shows that it is consulted only after normal verification fails.
    trustedOptions.untrustedCertificate = options.untrustedCertificate;
    HttpClient trusted(trustedOptions);
    EXPECT_EQ(test::await(trusted.send(get(server.url("/")))).body, "secure");
    EXPECT_TRUE(asked.isEmpty());
}

TEST(HttpClient, ARequestMayNameItsCredentialOriginAndCheckItsOwnHops)
{
    FakeHttpServer home;
    FakeHttpServer elsewhere(at("127.0.0.2"));
    elsewhere.setFallback(answer(200, "picture"));
    HttpClient client;
    auto request = get(elsewhere.url("/p.png"));
    request.credentials = {{"X-Token", "tok-789"}};
    // Without this, credentials belong to the origin of the request's own URL. Naming another
    // origin keeps the token away from a picture host while a redirect home could still use it.
    request.credentialOrigin = originOf(home.url("/"));
    EXPECT_EQ(test::await(client.send(request)).body, "picture");
    EXPECT_TRUE(elsewhere.requests().at(0).header("X-Token").isEmpty());

    // The client has no check here, so the refusal comes from the request alone.
    request.hopCheck = [](const QUrl& url) -> std::optional<QString> {
        if (url.host() == QLatin1String("127.0.0.2"))
            return QStringLiteral("not this one");
        return std::nullopt;
    };
    EXPECT_THROW(test::await(client.send(request)), HttpAddressRefused);
    EXPECT_EQ(elsewhere.requests().size(), 1);
}

TEST(HttpClient, ErrorTextsCarryNoQueryOrUserInfo)
{
    FakeHttpServer server;
    auto drop = answer(200);
    drop.dropConnection = true;
    server.setFallback(drop);
    HttpClient client;
    QUrl url = server.url("/path");
    url.setQuery(QStringLiteral("api_key=SECRET1&x=1"));
    url.setUserInfo(QStringLiteral("user:SECRET2"));
    const QString text = textOf(failureOf(client, get(url)));
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains("SECRET")) << text.toStdString();
    EXPECT_TRUE(text.contains("/path")) << text.toStdString();

    // Input text and expected text. In the second row the query runs up to the next space, so the
    // final full stop goes with it, and the capitals of HTTPS are left as written.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Error transferring https://u:p@h.example/a?token=x - server replied",
         "Error transferring https://h.example/a - server replied"},
        {"see http://h:8080/p#frag and HTTPS://H/q?k=v.", "see http://h:8080/p and HTTPS://H/q"},
        {"no address here", "no address here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(redactUrlsInText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // The port and path stay, since they help to find the fault; user info, query and fragment go.
    EXPECT_EQ(redactedUrl(QUrl("https://a:b@h.example:8443/p/q?x=1#f")), "https://h.example:8443/p/q");
}

TEST(NetworkFailure, ClassesAndTextsFollowTheTransportType)
{
    const QUrl at("https://h.example/p");
    // The text is built from the transport type, followed by the HTTP status or the underlying
    // message if there is one. The status also decides the kind: 502 is a server error, 404 is
    // unexpected.
    struct Case {
        Type type;
        std::optional<int> status;
        QString underlying;
        NetworkFailureKind kind;
        QString text;
    } cases[] = {
        {Type::connectionTimeout, {}, {}, NetworkFailureKind::connection, "request connection timeout"},
        {Type::sendTimeout, {}, {}, NetworkFailureKind::connection, "request send timeout"},
        {Type::receiveTimeout, {}, {}, NetworkFailureKind::connection, "request receive timeout"},
        {Type::connectionError, {}, "refused", NetworkFailureKind::connection, "request connection error, refused"},
        {Type::badCertificate, {}, {}, NetworkFailureKind::insecure, "request bad certificate"},
        {Type::badResponse, 502, {}, NetworkFailureKind::serverError, "request bad response, HTTP 502"},
        {Type::badResponse, 404, {}, NetworkFailureKind::unexpected, "request bad response, HTTP 404"},
        {Type::cancelled, {}, {}, NetworkFailureKind::unexpected, "request cancelled"},
        {Type::unknown, {}, "odd", NetworkFailureKind::unexpected, "request unknown, odd"},
    };
    for (const Case& c : cases) {
        std::optional<HttpResponse> response;
        if (c.status)
            response = HttpResponse{*c.status, {}, {}, at};
        const auto e = std::make_exception_ptr(HttpTransportError(c.type, at, response, c.underlying));
        EXPECT_EQ(classifyNetworkFailure(e), c.kind) << c.text.toStdString();
        EXPECT_EQ(describeNetworkFailure(e), c.text);
    }
    const auto other = std::make_exception_ptr(std::runtime_error("x"));
    EXPECT_EQ(classifyNetworkFailure(other), NetworkFailureKind::unexpected);
    // A foreign exception is described by its type name without the namespace; its message "x" is
    // left out.
    EXPECT_EQ(describeNetworkFailure(other), "runtime_error");
    const auto longOne =
        std::make_exception_ptr(HttpTransportError(Type::unknown, at, std::nullopt, QString(300, u'z')));
    // The prefix "request unknown, " has 17 characters, so the full text would have 317. It is cut
    // to 240 and the ellipsis makes 241.
    EXPECT_EQ(describeNetworkFailure(longOne).size(), 241);
    EXPECT_TRUE(describeNetworkFailure(longOne).endsWith(u'…'));
}
