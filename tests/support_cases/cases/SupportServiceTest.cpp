// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/cases/SupportService.h"

#include "core/diag/ErrorJournal.h"
#include "core/net/HttpClient.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrlQuery>

using namespace pel;
using namespace pel::test;

namespace {

// Drives SupportService end to end against a loopback TLS server, with in-memory stores standing
// in for the keyring and the preferences. SupportFixture wires those parts together, and a test
// first enqueues the server's answer, then awaits a service call, then inspects the result, the
// recorded request and the cached state. The order matters, because the answer has to be queued
// before the call that consumes it. The tests cover the case conversation under one anonymous id,
// the mapping of answers to error kinds, what failures and offline mode leave in the cache, and
// damaged stored data.
FakeHttpServer::Answer answer(int status, const char* body)
{
    FakeHttpServer::Answer a;
    a.status = status;
    a.body = body;
    return a;
}

// GoogleTest builds a new fixture for each test, so the stores, the journal and the server's queue
// start fresh and no case or id leaks from one test into the next.
class SupportFixture : public ::testing::Test {
protected:
    SupportFixture() : server(FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), &sharedTestTls()})
    {
        SupportServiceDeps deps;
        deps.secureStore = &secure;
        deps.preferences = prefs;
        // Reads the fixture's flag at call time, so a test can switch to offline after the service
        // has been built.
        deps.onlineMode = [this] { return online; };
        deps.makeClient = [this] {
            net::HttpClientOptions o;
            o.baseUrl = server.url(QStringLiteral("/"));
            // The server's certificate comes from the test authority, which the system does not
            // know; without this entry the TLS handshake would be refused.
            o.extraCaCertificates = {sharedTestTls().authority};
            // The 4xx rows of AnswersMapToTheirErrorKinds depend on this threshold: their JSON
            // error code has to reach the service, while a 503 takes the HTTP failure route.
            o.errorStatusFrom = 500;
            return std::make_unique<net::HttpClient>(o);
        };
        deps.appVersion = [] { return QStringLiteral("1.4.0"); };
        deps.journal = &journal;
        deps.now = [] { return QDateTime(QDate(2026, 4, 1), QTime(12, 0), Qt::UTC); };
        service = std::make_unique<SupportService>(deps);
    }

    // Declaration order matters here. The journal is initialised from prefs, so prefs comes first,
    // and the service is declared last so that it is destroyed before the stores, journal and
    // server it points to.
    FakeHttpServer server;
    InMemorySecureStore secure;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    ErrorJournal journal{prefs};
    bool online = true;
    std::unique_ptr<SupportService> service;
};

const char* kStatusPath = "/webhook/pel-support-status";
const char* kIntakePath = "/webhook/pel-support-intake";

// Follows one case through create, status, cache, unread count and reply, and checks that the id
// drawn by the first request is used by the later ones.
TEST_F(SupportFixture, OpensACaseAndReadsTheReplyBackUnderOneAnonymousId)
{
    server.enqueue("POST", kIntakePath, answer(200, R"({"ok":true,"case_id":"C-17"})"));
    const SupportIntakeResult created =
        await(service->createCase(QStringLiteral("Crash"), QStringLiteral("bug"), QStringLiteral("It fell over")));
    ASSERT_TRUE(created.ok);
    EXPECT_EQ(created.caseId, QStringLiteral("C-17"));
    const auto& post = server.requests().last();
    const QString id = QString::fromUtf8(post.header("X-PEL-Anon-Id"));
    // This is the shape of a random (version 4) UUID in lower case: the third group starts with 4
    // and the fourth with 8, 9, a or b.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
            .match(id)
            .hasMatch())
        << id.toStdString();
    // The body is compared byte for byte, so key order and compact writing are part of what is
    // checked, not just the values.
    EXPECT_EQ(post.body, QStringLiteral(R"({"action":"create","support_uuid":"%1","category":"bug","title":"Crash",)"
                                        R"("body":"It fell over","app_version":"1.4.0","platform":"linux"})")
                             .arg(id)
                             .toUtf8());

    // The two responses name their fields differently: the first has author and created_at, the
    // second sender and timestamp with fractional seconds. Both spellings must be read.
    server.enqueue("GET", kStatusPath,
                   answer(200, R"({"ok":true,"cases":[{"case_id":"C-17","title":"Crash","responses":[)"
                               R"({"body":"It fell over","author":"user","created_at":"2026-04-01T10:00:00Z"},)"
                               R"({"body":"Try this","sender":"support","timestamp":"2026-04-01T11:00:00.500Z"}]}]})"));
    const SupportStatusResult status = await(service->checkStatus());
    ASSERT_TRUE(status.ok);
    ASSERT_EQ(status.cases.size(), 1);
    EXPECT_EQ(status.cases[0].responses[1].author, QStringLiteral("support"));
    EXPECT_EQ(status.cases[0].responses[1].body, QStringLiteral("Try this"));
    // The answer gives the case no dates of its own, and the two fields must still agree with each
    // other.
    EXPECT_EQ(status.cases[0].updatedAt, status.cases[0].createdAt);
    EXPECT_EQ(QUrlQuery(server.requests().last().query).queryItemValue(QStringLiteral("support_uuid")), id);
    EXPECT_EQ(server.requests().last().header("X-PEL-Anon-Id"), id.toUtf8());

    // The cache round-trips and the reply stays unread until seen.
    const QList<SupportCase> cached = service->readCachedCases();
    ASSERT_EQ(cached.size(), 1);
    // Comparing the JSON forms covers every field that toJson writes, without listing them here.
    EXPECT_EQ(cached[0].toJson(), status.cases[0].toJson());
    // Of the two responses only the one from support counts as unread; the user's own message does
    // not, hence 1 and not 2.
    await(service->refreshSupportUnreadCount());
    EXPECT_EQ(service->supportUnreadCount(), 1);
    service->markCaseSeen(QStringLiteral("C-17"));
    // No refresh runs in between: marking the case as seen is enough for the count to drop to 0.
    EXPECT_EQ(service->unreadCount(), 0);

    // This answer has no case_id, and a reply still counts as successful without one.
    server.enqueue("POST", kIntakePath, answer(200, R"({"ok":true})"));
    EXPECT_TRUE(await(service->replyToCase(QStringLiteral("C-17"), QStringLiteral("Thanks"))).ok);
    EXPECT_EQ(
        server.requests().last().body,
        QStringLiteral(R"({"action":"reply","support_uuid":"%1","case_id":"C-17","body":"Thanks"})").arg(id).toUtf8());
    EXPECT_EQ(await(service->anonymousSupportId()), id);
}

// Status and error code decide the kind together. A 429 is quotaExceeded with quota_exceeded but
// rateLimited with slow_down, and a 404 is notFound with unknown_case but serverError with gone.
TEST_F(SupportFixture, AnswersMapToTheirErrorKinds)
{
    struct Case {
        int status;
        const char* body;
        SupportErrorKind kind;
        std::optional<QString> details;
        std::optional<int> retry;
    };
    // In the first row 90.7 seconds must come out as 90, so the fraction is dropped. The sixth row
    // shows that a 200 carrying ok false is still a failure.
    const Case cases[] = {
        {429, R"({"error":"quota_exceeded","message":"later","retry_after_sec":90.7})", SupportErrorKind::quotaExceeded,
         std::nullopt, 90},
        {429, R"({"error":"slow_down"})", SupportErrorKind::rateLimited, std::nullopt, std::nullopt},
        {400, R"({"error":"bad"})", SupportErrorKind::invalidRequest, std::nullopt, std::nullopt},
        {404, R"({"error":"unknown_case"})", SupportErrorKind::notFound, std::nullopt, std::nullopt},
        {404, R"({"error":"gone"})", SupportErrorKind::serverError, QStringLiteral("HTTP 404, gone"), std::nullopt},
        {200, R"({"ok":false})", SupportErrorKind::unexpected, QStringLiteral("HTTP 200"), std::nullopt},
        {503, R"({})", SupportErrorKind::serverError, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        server.enqueue("POST", kIntakePath, answer(c.status, c.body));
        const SupportIntakeResult r = await(service->replyToCase(QStringLiteral("C-1"), QStringLiteral("x")));
        EXPECT_FALSE(r.ok) << c.status << c.body;
        EXPECT_EQ(r.kind, c.kind) << c.status << c.body;
        // For the 503 the exact wording of the details is left open and only the status number is
        // required, so the nullopt in that row is never compared.
        if (c.status != 503) {
            EXPECT_EQ(r.details, c.details) << c.status << c.body;
        } else {
            EXPECT_TRUE(r.details && r.details->contains(QStringLiteral("503")));
        }
        EXPECT_EQ(r.retryAfter, c.retry) << c.status << c.body;
    }
    // The server failure reached the error journal.
    EXPECT_FALSE(ErrorJournal::read(prefs.get()).isEmpty());
}

// The cache holds the last good answer: a failed or malformed check must not touch it, while a
// good answer with no cases empties it.
TEST_F(SupportFixture, AFailedCheckLeavesTheCacheAndOfflineSendsNothing)
{
    server.enqueue("GET", kStatusPath,
                   answer(200, R"({"ok":true,"cases":[{"case_id":"A","responses":[)"
                               R"({"author":"bot","created_at":"2026-04-01T09:00:00Z"}]}]})"));
    ASSERT_TRUE(await(service->checkStatus()).ok);
    server.enqueue("GET", kStatusPath, answer(503, "{}"));
    const SupportStatusResult failed = await(service->checkStatus());
    EXPECT_EQ(failed.kind, SupportErrorKind::serverError);
    EXPECT_EQ(service->readCachedCases().size(), 1);
    // A number where the case id should be text makes the whole answer unexpected, despite status
    // 200 and ok true.
    server.enqueue("GET", kStatusPath, answer(200, R"({"ok":true,"cases":[{"case_id":7}]})"));
    EXPECT_EQ(await(service->checkStatus()).kind, SupportErrorKind::unexpected);
    EXPECT_EQ(service->readCachedCases().size(), 1);

    online = false;
    // Drops the requests recorded so far, so that the empty list below proves the three offline
    // calls sent nothing.
    server.clearRequests();
    EXPECT_EQ(await(service->checkStatus()).kind, SupportErrorKind::offline);
    EXPECT_EQ(await(service->createCase("t", "bug", "d")).kind, SupportErrorKind::offline);
    EXPECT_EQ(await(service->replyToCase("A", "r")).kind, SupportErrorKind::offline);
    EXPECT_TRUE(server.requests().isEmpty());
    // Even offline the count is 1, which comes from the bot's response in the cached case A.
    await(service->refreshSupportUnreadCount(true));
    EXPECT_EQ(service->supportUnreadCount(), 1);

    // An ok answer without a cases list reads as no cases, so it succeeds and overwrites the cache
    // with an empty array.
    server.enqueue("GET", kStatusPath, answer(200, R"({"ok":true})"));
    online = true;
    EXPECT_TRUE(await(service->checkStatus()).ok);
    EXPECT_EQ(SupportService::kCasesKey.stored(*prefs), QStringLiteral("[]"));
}

TEST_F(SupportFixture, DamagedStoresReadAsEmpty)
{
    SupportService::kCasesKey.storeLater(*prefs, QStringLiteral("not json"));
    EXPECT_TRUE(service->readCachedCases().isEmpty());
    // A marker stored as text reads as 0, while the number 5 is kept. The default of -1 below
    // tells a marker that reads as 0 from one that is absent.
    SupportService::kSeenKey.storeLater(*prefs, QStringLiteral(R"({"A":"123","B":5})"));
    const auto markers = service->readSeenMarkers();
    EXPECT_EQ(markers.value(QStringLiteral("A"), -1), 0);
    EXPECT_EQ(markers.value(QStringLiteral("B")), 5);
    // Without a readable anonymous id the case cannot be created, and the call must fail before
    // anything is sent.
    secure.failWith(SupportService::kAnonIdKey, SecureResult::Status::Error);
    const SupportIntakeResult r = await(service->createCase("t", "bug", "d"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
