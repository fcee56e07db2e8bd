// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "security/notify/InAppNotices.h"
#include "security/notify/NotificationService.h"
#include "security/notify/NotificationText.h"
#include "security/notify/SmtpTransport.h"
#include "tests/security/notify/ManualNoticeTimers.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FakeSmtpRelay.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace pel;
using namespace pel::security;
using namespace pel::security_test;
using pel::test::await;
using pel::test::FakeHttpServer;
using pel::test::FakeSmtpRelay;
using E = NotificationEvent;

namespace {

const QHostAddress kFakeHost(QStringLiteral("127.0.0.2"));

// 2025-03-01T18:04:05.123456Z
std::chrono::system_clock::time_point fixedTime()
{
    return std::chrono::system_clock::time_point(std::chrono::microseconds(1740852245123456LL));
}

FakeHttpServer::Answer ok()
{
    FakeHttpServer::Answer a;
    a.body = "{}";
    return a;
}

}  // namespace

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake servers' certificates are signed by a test authority that the system does not
        // know. Without this entry the TLS deliveries would fail.
        options.extraCaCertificates = {test::sharedTestTls().authority};
        // A fixed time lets the tests compare whole bodies, signatures and mail headers as exact
        // text.
        options.now = fixedTime;
        // Bounds how long a fake that stops answering can hold up a test.
        options.connectTimeout = std::chrono::milliseconds(3000);
        options.answerTimeout = std::chrono::milliseconds(3000);
        options.smtpTotalTimeout = std::chrono::milliseconds(8000);
        // Requests without a queued answer of their own get this one.
        plain.setFallback(ok());
        tls.setFallback(ok());
    }
    // The service is built on the first call and kept for the rest of the test. Options therefore
    // have to be changed before that call, or be given to a service of the test's own.
    NotificationService& service()
    {
        if (!m_service)
            m_service = std::make_unique<NotificationService>(prefs, store, &center, options);
        return *m_service;
    }
    // Subscribes to two events unless told otherwise and leaves the other fields at their
    // defaults, among them the one that shortens paths to their last part.
    NotificationEndpoint endpoint(const QString& id, const QString& type, const QString& url,
                                  QList<E> events = {E::renameError, E::libraryScanComplete})
    {
        NotificationEndpoint e;
        e.id = id;
        e.type = type;
        e.url = url;
        e.enabledEvents = std::move(events);
        return e;
    }
    void save(const QList<NotificationEndpoint>& list) { await(saveNotificationEndpoints(prefs, list)); }
    void secret(const QString& key, const QString& value) { await(store.write(key, value)); }
    // A mail account is read from these five secrets. The connection uses the host and port stored
    // here and not the endpoint's url, so some tests give a url that leads nowhere.
    void smtpSecrets(const QString& id, const QString& host, quint16 port, const QString& password)
    {
        secret("smtp_host_" + id, host);
        secret("smtp_port_" + id, QString::number(port));
        secret("smtp_user_" + id, QStringLiteral("alerts@example.test"));
        secret("smtp_recipient_" + id, QStringLiteral("you@example.test"));
        secret("smtp_password_" + id, password);
    }

    MemoryPreferences prefs;
    test::InMemorySecureStore store;
    TimerBoard timers;
    // Built from prefs and timers, so it has to be declared after both.
    InAppNoticeCenter center{prefs, timers.make()};
    NotificationService::Options options;
    FakeHttpServer plain{FakeHttpServer::Listen{kFakeHost, nullptr}};
    FakeHttpServer tls{FakeHttpServer::Listen{kFakeHost, &test::sharedTestTls()}};

private:
    // Declared last and so destroyed first, while the preferences, store and notice centre it was
    // given still exist.
    std::unique_ptr<NotificationService> m_service;
};

TEST_F(DispatchTest, WebhookCarriesTheBodySignatureAndBearerToken)
{
    NotificationEndpoint e = endpoint("1", "webhook", plain.url("/hook?token=abc").toString());
    e.hmacEnabled = true;
    e.authMode = QStringLiteral("bearer");
    save({e});
    secret("webhook_secret_1", QStringLiteral("shh"));
    // The stored token ends in a line break, which must not get into a header. The expected value
    // below is without it.
    secret("webhook_auth_1", QStringLiteral("tok-123\r\n"));
    LogCapture log;
    Json details = Json::object();
    details["root"] = "/mnt/media/Movies";
    details["found"] = 3;
    await(service().notify(E::libraryScanComplete, details));

    ASSERT_EQ(plain.requests().size(), 1);
    const auto& r = plain.requests().first();
    // The signature covers these exact bytes, so the order of the keys and the missing spaces
    // matter. The root is cut to "Movies", its last part.
    const QByteArray body =
        R"({"event":"libraryScanComplete","timestamp":"2025-03-01T18:04:05.123456Z","details":{"root":"Movies","found":3}})";
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/hook");
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    // A receiver repeats this sum over the raw body with the shared secret: HMAC with SHA-256, as
    // hex after "sha256=".
    EXPECT_EQ(r.header("X-PEL-Signature"),
              "sha256=" + QMessageAuthenticationCode::hash(body, "shh", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(r.header("Authorization"), "Bearer tok-123");
    EXPECT_TRUE(log.contains("NotificationService: WARNING — sending webhook over plaintext HTTP"));
    EXPECT_TRUE(log.contains(
        QStringLiteral("NotificationService: webhook http://127.0.0.2:%1/hook responded 200").arg(plain.port())));
    // The logged address stops before the query, where the url has a token of its own. The bearer
    // token must not show up either.
    EXPECT_FALSE(log.contains("token=abc"));
    EXPECT_FALSE(log.contains("tok-123"));
    ASSERT_EQ(center.shown().size(), 1);
    EXPECT_EQ(center.shown().first().body, "3 new items in Movies");
}

TEST_F(DispatchTest, WebhookAuthenticationModesOverTls)
{
    // Where no header is expected, the request still goes out, just without it. That covers a
    // header name with spaces, a missing name, a token that is nothing but a line break, and an
    // unknown mode.
    struct Case {
        const char* mode;
        std::optional<const char*> headerName;
        const char* stored;
        const char* header;
        const char* expected;  // empty: no such header
        bool hmacWithoutSecret;
    } cases[] = {
        {"basic", std::nullopt, "me:pa ss", "Authorization", "Basic bWU6cGEgc3M=", false},
        {"header", "X-Api-Key", "k1", "X-Api-Key", "k1", false},
        {"header", "X Api Key", "k1", "X Api Key", "", false},
        {"header", std::nullopt, "k1", "Authorization", "", false},
        {"bearer", std::nullopt, "\n", "Authorization", "", true},
        {"other", std::nullopt, "k1", "Authorization", "", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new id for each case keeps the secrets stored for one case out of the next.
        const QString id = QString::number(++n);
        NotificationEndpoint e = endpoint(id, "webhook", tls.url("/h").toString());
        e.authMode = QString::fromLatin1(c.mode);
        if (c.headerName)
            e.authHeaderName = QString::fromLatin1(*c.headerName);
        // Signing is switched on here with no secret stored. The request must then leave without a
        // signature header and not with one made from an empty key.
        e.hmacEnabled = c.hmacWithoutSecret;
        secret("webhook_auth_" + id, QString::fromUtf8(c.stored));
        tls.clearRequests();
        LogCapture log;
        await(service().sendWebhook(e, E::renameError, Json::object()));
        ASSERT_EQ(tls.requests().size(), 1) << c.mode;
        const auto& r = tls.requests().first();
        EXPECT_EQ(r.header(c.header), QByteArray(c.expected)) << c.mode;
        EXPECT_TRUE(r.header("X-PEL-Signature").isEmpty());
        // The warning about plain HTTP must not appear for an https address.
        EXPECT_FALSE(log.contains("plaintext"));
    }
}

TEST_F(DispatchTest, NtfyHeadersAndMessage)
{
    NotificationEndpoint e = endpoint("5", "ntfy", plain.url("/alerts").toString());
    // With shortening off, the body has to show the file's whole path.
    e.redactPaths = false;
    secret("ntfy_tags_5", QStringLiteral("warning,floppy_disk"));
    secret("ntfy_token_5", QStringLiteral("tk_abc"));
    struct Case {
        const char* priority;
        const char* header;
    } cases[] = {{"5", "5"}, {"7", ""}, {"high", ""}, {"1", "1"}};
    // 1 and 5 pass as priorities. 7 is out of range and "high" is not a number, so the header is
    // left out and the message goes at the server's own default.
    for (const Case& c : cases) {
        secret("ntfy_priority_5", QString::fromLatin1(c.priority));
        plain.clearRequests();
        Json details = Json::object();
        details["file"] = "/home/you/a.mkv";
        // Values are cut after 200 characters and marked with an ellipsis, so these 250 become
        // 201.
        details["long"] = std::string(250, 'x');
        details["n"] = 2;
        details["list"] = Json::array({1, "b", nullptr, true});
        details["map"] = Json::parse(R"({"k":"v"})");
        await(service().sendNtfy(e, E::renameError, details));
        ASSERT_EQ(plain.requests().size(), 1);
        const auto& r = plain.requests().first();
        EXPECT_EQ(r.header("Priority"), QByteArray(c.header)) << c.priority;
        EXPECT_EQ(r.header("Title"), "PEL: renameError");
        EXPECT_EQ(r.header("Tags"), "warning,floppy_disk");
        EXPECT_EQ(r.header("Authorization"), "Bearer tk_abc");
        EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
        // One line for each detail, in the order they were added. Lists and maps are written
        // without the quotes of JSON.
        EXPECT_EQ(QString::fromUtf8(r.body), QStringLiteral("Event: renameError\nfile: /home/you/a.mkv\nlong: ") +
                                                 QString(200, u'x') + QChar(0x2026) +
                                                 QStringLiteral("\nn: 2\nlist: [1, b, null, true]\nmap: {k: v}"));
    }
}

TEST_F(DispatchTest, OfflineBlockedAndUnparsableAddressesSendNothing)
{
    FakeHttpServer loopback;  // 127.0.0.1, which the guard refuses
    loopback.setFallback(ok());
    FakeSmtpRelay relay({FakeSmtpRelay::Security::startTls, &test::sharedTestTls()});
    smtpSecrets("s", "127.0.0.2", relay.port(), QStringLiteral("relay-pass"));
    save({endpoint("w", "webhook", plain.url("/w").toString()), endpoint("n", "ntfy", plain.url("/n").toString()),
          endpoint("s", "smtp", "127.0.0.2:587")});
    prefs.values.insert("use_online_mode", false);
    LogCapture log;
    await(service().notify(E::renameError, Json::object()));
    EXPECT_TRUE(plain.requests().isEmpty());
    EXPECT_EQ(relay.messages().size(), 1);  // mail does not depend on online mode
    // Removing the key brings back the default, which is online. The blocked addresses below would
    // otherwise be skipped for being offline and prove nothing about the guard.
    prefs.values.remove("use_online_mode");

    const QString port = QString::number(loopback.port());
    for (const QString& url : {QStringLiteral("http://192.168.1.20:9/x"), "http://127.0.0.1:" + port + "/x",
                               "http://2130706433:" + port + "/x", "http://[::ffff:127.0.0.1]:" + port + "/x",
                               "http://localhost:" + port + "/x"}) {
        // A capture for each address, so that a line from an earlier one cannot satisfy the check.
        LogCapture blocked;
        await(service().sendWebhook(endpoint("b", "webhook", url), E::renameError, Json::object()));
        await(service().sendNtfy(endpoint("b", "ntfy", url), E::renameError, Json::object()));
        EXPECT_TRUE(blocked.contains("NotificationService: blocked webhook to internal/metadata endpoint"))
            << url.toStdString();
        EXPECT_TRUE(blocked.contains("NotificationService: blocked ntfy to internal/metadata endpoint"));
    }
    // No url at all, no scheme, a scheme other than HTTP, and no host. These are dropped without a
    // log line, unlike the blocked ones above.
    for (const QString& url : {QStringLiteral("not a url"), QStringLiteral("127.0.0.2/x"),
                               QStringLiteral("ftp://127.0.0.2/x"), QStringLiteral("http://")}) {
        LogCapture silent;
        await(service().sendWebhook(endpoint("u", "webhook", url), E::renameError, Json::object()));
        EXPECT_TRUE(silent.lines().isEmpty()) << url.toStdString();
    }
    // The loopback server was listening on the very port used above, so a request that got past
    // the guard would have arrived here.
    EXPECT_TRUE(loopback.requests().isEmpty());
    EXPECT_TRUE(plain.requests().isEmpty());
}

TEST_F(DispatchTest, RedirectToABlockedHostIsRefusedOnItsHop)
{
    FakeHttpServer loopback;
    loopback.setFallback(ok());
    FakeHttpServer::Answer moved;
    // 307 keeps the method and the body, so a followed redirect would post the whole notification
    // to the new address.
    moved.status = 307;
    moved.headers = {{"Location", loopback.url("/inside").toEncoded()}};
    plain.enqueue("POST", "/out", moved);
    save({endpoint("r", "webhook", plain.url("/out").toString())});
    LogCapture log;
    await(service().notify(E::renameError, Json::object()));
    // The first hop is allowed and arrives. The guard has to look at the second address again,
    // before the client goes there.
    EXPECT_EQ(plain.requests().size(), 1);
    EXPECT_TRUE(loopback.requests().isEmpty());
    EXPECT_TRUE(log.contains("NotificationService: failed to notify r: "));
}

TEST_F(DispatchTest, MailOverImplicitTlsAndStartTls)
{
    for (auto security : {FakeSmtpRelay::Security::implicitTls, FakeSmtpRelay::Security::startTls}) {
        FakeSmtpRelay relay({security, &test::sharedTestTls()});
        // The relay's port is chosen at run time, so the service has to be told that TLS starts
        // with the connection there. On other ports it begins in clear text and asks for STARTTLS.
        if (security == FakeSmtpRelay::Security::implicitTls)
            options.implicitTlsPorts = {int(relay.port())};
        // The options change inside the loop, and service() would keep the instance from the first
        // round, so each round builds its own.
        NotificationService mailer(prefs, store, &center, options);
        smtpSecrets("m", "127.0.0.2", relay.port(), QStringLiteral("relay-pass"));
        NotificationEndpoint e = endpoint("m", "smtp", "127.0.0.2:" + QString::number(relay.port()));
        LogCapture log;
        Json details = Json::object();
        details["file"] = "/home/you/Movies/a.mkv";
        EXPECT_TRUE(await(mailer.sendSmtp(e, E::renameError, details)));
        EXPECT_TRUE(log.contains("NotificationService: SMTP sent to you@example.test"));
        ASSERT_EQ(relay.messages().size(), 1);
        const FakeSmtpRelay::Message& m = relay.messages().first();
        EXPECT_EQ(m.from, "<alerts@example.test>");
        EXPECT_EQ(m.recipients, QStringList{"<you@example.test>"});
        // Matches the message from first to last byte. The fixed clock settles both dates, and the
        // Message-ID is the one part that varies: 36 characters of hex digits and dashes. Lines
        // end in CR LF throughout, even within the indented JSON.
        const QRegularExpression whole(QStringLiteral(
            "^Date: Sat, 01 Mar 2025 18:04:05 \\+0000\r\nFrom: Pelorin <alerts@example.test>\r\nTo: "
            "you@example.test\r\n"
            "Subject: PEL Notification: renameError\r\nMessage-ID: <[0-9a-f-]{36}@example.test>\r\n"
            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 7bit\r\n"
            "\r\nEvent: renameError\r\nTime: 2025-03-01T18:04:05.123456Z\r\n\r\nDetails:\r\n"
            "\\{\r\n  \"file\": \"a.mkv\"\r\n\\}\r\n$"));
        EXPECT_TRUE(whole.match(QString::fromUtf8(m.data)).hasMatch()) << m.data.toStdString();
        bool sawAuth = false;
        for (const auto& c : relay.commands()) {
            if (c.line.startsWith("AUTH")) {
                sawAuth = true;
                EXPECT_TRUE(c.encrypted);
            }
        }
        // Without this, a session that had no AUTH command at all would pass the loop above
        // unchecked.
        EXPECT_TRUE(sawAuth);
        EXPECT_EQ(relay.saw("STARTTLS"), security == FakeSmtpRelay::Security::startTls);
    }
}

TEST_F(DispatchTest, MailFailuresEndInTheErrorLine)
{
    FakeSmtpRelay refusing({FakeSmtpRelay::Security::startTls, &test::sharedTestTls()});
    smtpSecrets("x", "127.0.0.2", refusing.port(), QStringLiteral("wrong"));
    // Port 1 in the url is not used; the port stored with the secrets leads to the relay.
    const NotificationEndpoint e = endpoint("x", "smtp", "127.0.0.2:1");
    {
        LogCapture log;
        EXPECT_FALSE(await(service().sendTestNotification(e)));
        EXPECT_TRUE(log.contains("NotificationService: SMTP error: "));
        EXPECT_FALSE(log.contains("SMTP sent to"));
        // The text searched for is the password itself, so the error line must not repeat what was
        // sent.
        EXPECT_FALSE(log.contains("wrong"));
        EXPECT_TRUE(refusing.messages().isEmpty());
        // After a refused login the service stops before the MAIL command.
        EXPECT_FALSE(refusing.saw("MAIL"));
    }
    // A relay without TLS never hears the login.
    FakeSmtpRelay cleartext({FakeSmtpRelay::Security::plainOnly, nullptr});
    // Overwrites the secrets of the same endpoint, so the existing service now goes to the second
    // relay: secrets are read for each send.
    smtpSecrets("x", "127.0.0.2", cleartext.port(), QStringLiteral("relay-pass"));
    {
        LogCapture log;
        EXPECT_FALSE(await(service().sendSmtp(e, E::renameError, Json::object())));
        EXPECT_TRUE(log.contains("NotificationService: SMTP error: "));
        EXPECT_FALSE(cleartext.saw("AUTH"));
    }
    // A port that is not a number: one error line, no connection.
    secret("smtp_port_x", QStringLiteral("five-eight-seven"));
    {
        LogCapture log;
        EXPECT_FALSE(await(service().sendSmtp(e, E::renameError, Json::object())));
        EXPECT_TRUE(log.contains("NotificationService: SMTP error: "));
        // The one connection is that of the block before. The unusable port must not add another.
        EXPECT_EQ(cleartext.connections(), 1);
    }
    // Incomplete: nothing is tried.
    await(store.remove("smtp_password_x"));
    {
        LogCapture log;
        // No endpoint is saved yet, so this call has nowhere to deliver to. The message about the
        // incomplete setup comes from the call after save().
        await(service().notify(E::renameError, Json::object()));
        save({e});
        await(service().notify(E::renameError, Json::object()));
        EXPECT_TRUE(log.contains("NotificationService: SMTP config incomplete for x"));
        EXPECT_EQ(cleartext.connections(), 1);
    }
}

// An endpoint stored before the editor checked the sender would mail from its
// login name ("MAIL FROM:<apikey>"): it is refused before any connection, with
// the editor's reason, until it is edited.
TEST_F(DispatchTest, AStoredSenderThatBreaksTheRuleIsRefusedWithTheEditorsReason)
{
    FakeSmtpRelay relay({FakeSmtpRelay::Security::startTls, &test::sharedTestTls(), QStringLiteral("apikey")});
    smtpSecrets("k", "127.0.0.2", relay.port(), QStringLiteral("relay-pass"));
    secret("smtp_user_k", QStringLiteral("apikey"));
    const NotificationEndpoint e = endpoint("k", "smtp", "127.0.0.2:" + QString::number(relay.port()));
    // The expected reasons come from the function that holds the sender rule, so the log line must
    // carry the same wording. The dereference relies on both pairs being refused.
    const QString required = *smtpSenderProblem(QStringLiteral("apikey"), QString());
    const QString notAnAddress = *smtpSenderProblem(QStringLiteral("alerts@example.test"), QStringLiteral("Alerts"));
    EXPECT_TRUE(required.startsWith(QStringLiteral("Sender address is required"))) << required.toStdString();
    EXPECT_TRUE(notAnAddress.startsWith(QStringLiteral("Sender address must be an email address")));
    struct Case {
        const char* name;
        QString user;
        std::optional<QString> sender;
        QString reason;
    };
    // A sender of nothing but spaces counts as missing. In the last case the login is a valid
    // address, yet a sender that is filled in and unusable is still refused.
    const Case cases[] = {
        {"a login name and no sender", QStringLiteral("apikey"), std::nullopt, required},
        {"a login name and a blank sender", QStringLiteral("apikey"), QStringLiteral("   "), required},
        {"a sender that is not an address", QStringLiteral("apikey"), QStringLiteral("Alerts"), notAnAddress},
        {"an address login with a sender that is not one", QStringLiteral("alerts@example.test"),
         QStringLiteral("Alerts"), notAnAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        secret("smtp_user_k", c.user);
        if (c.sender)
            secret("smtp_sender_k", *c.sender);
        else
            await(store.remove("smtp_sender_k"));
        LogCapture log;
        EXPECT_FALSE(await(service().sendSmtp(e, E::renameError, Json::object())));
        EXPECT_FALSE(await(service().sendTestNotification(e)));
        EXPECT_TRUE(log.contains("NotificationService: SMTP endpoint k needs an edit: " + c.reason))
            << log.lines().join(u'\n').toStdString();
        EXPECT_FALSE(log.contains("SMTP sent to"));
    }
    // One count covers both kinds of send in all cases: the refusal comes before the relay is
    // contacted.
    EXPECT_EQ(relay.connections(), 0);

    // Edited to name an address, it sends from that address.
    secret("smtp_user_k", QStringLiteral("apikey"));
    secret("smtp_sender_k", QStringLiteral("alerts@example.test"));
    EXPECT_TRUE(await(service().sendSmtp(e, E::renameError, Json::object())));
    ASSERT_EQ(relay.messages().size(), 1);
    // The relay sees the sender's address in the envelope, although the login is still "apikey".
    EXPECT_EQ(relay.messages().first().from, "<alerts@example.test>");
}

TEST_F(DispatchTest, MailIgnoresTheHostGuard)
{
    FakeSmtpRelay relay({FakeSmtpRelay::Security::startTls, &test::sharedTestTls(),
                         QStringLiteral("alerts@example.test"), QStringLiteral("relay-pass"),
                         QHostAddress(QHostAddress::LocalHost)});
    smtpSecrets("l", "127.0.0.1", relay.port(), QStringLiteral("relay-pass"));
    EXPECT_TRUE(await(service().sendSmtp(endpoint("l", "smtp", "x"), E::renameError, Json::object())));
    EXPECT_EQ(relay.messages().size(), 1);
}

TEST_F(DispatchTest, TestSendsAndEndpointsThatAreSkipped)
{
    // Listening for a moment yields a port that was free, and closing it makes later connections
    // there fail at once.
    QTcpServer closed;
    closed.listen(kFakeHost, 0);
    const quint16 deadPort = closed.serverPort();
    closed.close();
    LogCapture log;
    EXPECT_FALSE(await(service().sendTestNotification(
        endpoint("d", "webhook", QStringLiteral("http://127.0.0.2:%1/x").arg(deadPort)))));
    EXPECT_TRUE(log.contains("NotificationService: test failed: "));
    EXPECT_FALSE(await(service().sendTestNotification(endpoint("q", "pager", plain.url("/").toString()))));
    EXPECT_TRUE(log.contains("NotificationService: unknown endpoint type pager"));
    EXPECT_TRUE(await(service().sendTestNotification(endpoint("t", "webhook", plain.url("/t").toString()))));
    ASSERT_EQ(plain.requests().size(), 1);
    const Json sent = Json::parse(plain.requests().first().body.toStdString());
    // A test send uses a fixed event and fixed details. The endpoint is not subscribed to this
    // event, so subscriptions do not count here.
    EXPECT_EQ(sent["event"], "renameBatchComplete");
    EXPECT_EQ(dumpJson(sent["details"], -1), R"({"test":true,"message":"Test notification from Pelorin"})");

    // notify: unsubscribed, unknown-type and failing endpoints do not stop the rest.
    plain.clearRequests();
    // Four endpoints: a is not subscribed, b has an unknown type, c leads to the closed port and d
    // works. With d last in the list, its request shows that the trouble before it did not end the
    // round.
    save({endpoint("a", "webhook", plain.url("/a").toString(), {E::duplicateDetected}),
          endpoint("b", "pager", plain.url("/b").toString()),
          endpoint("c", "webhook", QStringLiteral("http://127.0.0.2:%1/x").arg(deadPort)),
          endpoint("d", "webhook", plain.url("/d").toString())});
    // This overload takes the event's name as text and the details as a variant map. A name that
    // matches no event is logged and goes no further, as the end of the test shows.
    await(service().notify(QStringLiteral("renameError"), QVariantMap{{"file", "/x/y.mkv"}}));
    ASSERT_EQ(plain.requests().size(), 1);
    EXPECT_EQ(plain.requests().first().path, "/d");
    EXPECT_TRUE(log.contains("NotificationService: failed to notify c: "));
    EXPECT_EQ(center.shown().first().body, "y.mkv");
    await(service().notify(QStringLiteral("noSuchEvent"), {}));
    EXPECT_TRUE(log.contains("NotificationService: unknown event noSuchEvent"));
}

TEST_F(DispatchTest, InAppNoticeFirstEvenWithoutEndpointsOrWithNoticesOff)
{
    // No endpoint is saved, and the notice appears all the same.
    await(service().notify(E::renameError, Json::object()));
    EXPECT_EQ(center.shown().size(), 1);
    prefs.values.insert("in_app_notices_enabled", false);
    save({endpoint("w", "webhook", plain.url("/w").toString())});
    await(service().notify(E::renameError, Json::object()));
    // Still the one notice from before: the setting silences notices in the app, while the webhook
    // is delivered.
    EXPECT_EQ(center.shown().size(), 1);
    EXPECT_EQ(plain.requests().size(), 1);
}

TEST_F(DispatchTest, ConcurrentCallsShareABoundedNumberOfDeliveries)
{
    // Has to be set before the first call of service(), which builds the service from these
    // options.
    options.maxConcurrentDeliveries = 3;
    FakeHttpServer::Answer slow = ok();
    // The delay keeps deliveries open long enough to overlap. With instant answers the peak could
    // stay at 1 and say nothing about the bound.
    slow.delay = std::chrono::milliseconds(20);
    plain.setFallback(slow);
    save({endpoint("a", "webhook", plain.url("/a").toString()), endpoint("b", "webhook", plain.url("/b").toString())});
    // A QCoro task starts running when it is created, so the twelve calls are under way together.
    // The loop that awaits them merely collects the results.
    std::vector<QCoro::Task<>> calls;
    for (int i = 0; i < 12; ++i)
        calls.push_back(service().notify(E::renameError, Json::object()));
    for (auto& c : calls)
        await(std::move(c));
    // 12 calls to 2 endpoints make 24 requests, so the bound delays deliveries but drops none.
    EXPECT_EQ(plain.requests().size(), 24);
    // The bound of 3 holds for all calls together and not for each one. A peak of at least 2 shows
    // that deliveries did run side by side.
    EXPECT_LE(service().peakActiveDeliveries(), 3);
    EXPECT_GE(service().peakActiveDeliveries(), 2);
    EXPECT_EQ(service().deliveriesInFlight(), 0);
}

TEST(NotificationTexts, Timestamps)
{
    using namespace std::chrono;
    // Six decimals appear when there are microseconds to show. Otherwise there are three, even for
    // a whole second, which ends in .000.
    EXPECT_EQ(notificationTimestamp(system_clock::time_point(microseconds(1740852245123456LL))),
              "2025-03-01T18:04:05.123456Z");
    EXPECT_EQ(notificationTimestamp(system_clock::time_point(microseconds(1740852245123000LL))),
              "2025-03-01T18:04:05.123Z");
    EXPECT_EQ(notificationTimestamp(system_clock::time_point(microseconds(1740852245000000LL))),
              "2025-03-01T18:04:05.000Z");
}

TEST(NotificationTexts, MailDateAndSevenBitBody)
{
    using namespace std::chrono;
    // The fraction is cut and not rounded: 5.999999 seconds stays at 05.
    EXPECT_EQ(mailDate(system_clock::time_point(microseconds(1740852245999999LL))), "Sat, 01 Mar 2025 18:04:05 +0000");
    EXPECT_EQ(mailDate(system_clock::time_point(seconds(0))), "Thu, 01 Jan 1970 00:00:00 +0000");

    // A bare line feed becomes CR LF, and an existing CR LF is not doubled.
    const MailBody ascii = sevenBitMailBody(QStringLiteral("a\nb\r\nc"));
    EXPECT_EQ(ascii.encoding, "7bit");
    EXPECT_EQ(ascii.text, "a\r\nb\r\nc");
    // "=" and bytes above 126 escaped, a space ending a line escaped.
    const MailBody accented = sevenBitMailBody(QStringLiteral("é=1 \nx"));
    EXPECT_EQ(accented.encoding, "quoted-printable");
    // The accented letter is two bytes in UTF-8, C3 and A9, and each is escaped separately. The
    // space counts as ending a line because a line break follows it.
    EXPECT_EQ(accented.text, "=C3=A9=3D1=20\r\nx");
    // Long lines take soft breaks, never one longer than 76.
    const MailBody wrapped = sevenBitMailBody(QString(999, u'a') + QStringLiteral("\n") + QString(200, QChar(0xE9)));
    EXPECT_EQ(wrapped.encoding, "quoted-printable");
    QByteArray joined;
    for (const QByteArray& line : wrapped.text.split('\n')) {
        const QByteArray bare = line.endsWith('\r') ? line.chopped(1) : line;
        EXPECT_LE(bare.size(), 76);
        // Undoes the wrapping: a line that ends in "=" goes on in the next, so the mark is dropped
        // and no break is put back. The counts below then show that no character was lost.
        joined += bare.endsWith('=') ? bare.chopped(1) : bare + "\n";
    }
    EXPECT_EQ(joined.count('a'), 999);
    EXPECT_EQ(joined.count("=C3=A9"), 200);
}

// Each byte of a quoted-printable body was once a text of its own, three
// allocations a byte: this body took 1.3 s in a debug build, 0.17 s now. The
// best of three runs is timed, so that a moment of load does not count.
TEST(NotificationTexts, ALongQuotedPrintableBodyIsEncodedQuickly)
{
    // Time per byte, best of three, at 1 MB and at 4 MB: an encoder that copies
    // what it wrote for each byte takes four times as long per byte at 4 MB, a
    // linear one the same, whatever else the machine is doing.
    const auto nsPerByte = [](int bytes) {
        // A control character has to be escaped, so each byte of this body takes three. With 25 to
        // a line, 1,000,000 bytes give 3,000,000 characters and 39,999 soft breaks of three,
        // 3,119,997 in all.
        const QString body = QString(bytes, QChar(1));
        qint64 best = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer clock;
            clock.start();
            const MailBody encoded = sevenBitMailBody(body);
            // The clock is read before the checks that follow, so their time does not count.
            best = std::min(best, clock.nsecsElapsed());
            EXPECT_EQ(encoded.encoding, "quoted-printable");
            // "=01" for each byte, 25 to a line, and a soft break "=\r\n" between lines.
            EXPECT_EQ(encoded.text.size(), qsizetype(bytes) * 3 + (bytes / 25 - 1) * 3);
        }
        return double(best) / bytes;
    };
    const double small = nsPerByte(1'000'000);
    // The result is in nanoseconds for one byte. Times 4,000,000 it is the whole run, and divided
    // by 1e6 it is in milliseconds, the unit of the 2000 in the last check.
    const double large = nsPerByte(4'000'000);
    // The factor of 2 lies between the 1 expected of a linear encoder and the 4 of one that copies
    // its output for each byte, which leaves room for noise in both directions.
    EXPECT_LT(large, small * 2.0) << small << " ns a byte at 1 MB, " << large << " at 4 MB";
    // And fast in itself: 4 MB in well under a second on any machine this runs on.
    EXPECT_LT(large * 4'000'000 / 1e6, 2000 * test::kTimeLimitFactor);
}

TEST(NotificationTexts, SenderIsTheLoginWhenItIsAnAddress)
{
    // A login that is an address wins, even over a different sender. Otherwise the sender is used
    // with its outer spaces removed, and if that is no address either, the login comes back
    // unchanged.
    struct Case {
        const char* login;
        const char* sender;
        const char* expected;
    } cases[] = {
        {"alerts@example.test", "", "alerts@example.test"},
        {"alerts@example.test", "other@example.test", "alerts@example.test"},
        {"apikey", "alerts@example.test", "alerts@example.test"},
        {"apikey", "  alerts@example.test ", "alerts@example.test"},
        {"apikey", "", "apikey"},
        // Stored by other means than the editor, which refuses it.
        {"apikey", "Alerts <alerts@example.test>", "apikey"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(smtpSenderAddress(QString::fromUtf8(c.login), QString::fromUtf8(c.sender)), c.expected)
            << c.login << " / " << c.sender;
    // The host needs no dot, so "a@b" passes.
    for (const char* text : {"a@b", "first.last+tag@mail.example.test"})
        EXPECT_TRUE(isMailAddress(QString::fromUtf8(text))) << text;
    // Refused are a missing part, a space, angle brackets and a second "@". The last text has a
    // line break and a mail command behind it: put into MAIL FROM as it stands, it would reach the
    // relay as a command of its own.
    for (const char* text : {"apikey", "", "@b", "a@", "a b@c", "<a@b>", "a@b@c", "a@b\r\nRCPT TO:<x@y>"})
        EXPECT_FALSE(isMailAddress(QString::fromUtf8(text))) << text;
}
