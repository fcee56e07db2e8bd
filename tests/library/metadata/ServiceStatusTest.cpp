// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "library/metadata/ServiceStatusClient.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace pel;
using namespace std::chrono_literals;
using pel::test::FakeHttpServer;

namespace {

Json document(const char* overall = "operational")
{
    Json d = Json::object();
    d["schema"] = "pel-service-status";
    d["version"] = 1;
    d["overall"] = overall;
    d["generated_at"] = "2026-03-01T10:00:00Z";
    d["components"] = Json::parse(R"([{"id":"metadata","status":"up"}])");
    d["maintenance"] = Json::parse(R"({"active":[],"upcoming":[]})");
    return d;
}

FakeHttpServer::Answer served(const QByteArray& body, int status = 200)
{
    FakeHttpServer::Answer a;
    a.status = status;
    a.body = body;
    return a;
}

FakeHttpServer::Listen secondLoopback()
{
    FakeHttpServer::Listen l;
    l.address = QHostAddress(QStringLiteral("127.0.0.2"));
    return l;
}

}  // namespace

TEST(ServiceStatusParse, RulesLimitsAndCleaning)
{
    EXPECT_FALSE(parseServiceStatus(Json::parse(R"({"schema":"other","version":1})")));
    EXPECT_FALSE(parseServiceStatus(Json::parse(R"({"schema":"pel-service-status","version":2})")));
    EXPECT_FALSE(parseServiceStatus(Json::parse("[]")));

    Json d = document("Operational");
    Json components = Json::array();
    components.push_back(Json::parse(R"({"id":"!!!","status":"up"})"));  // empty after cleaning: no place used
    for (int i = 0; i < 25; ++i)
        components.push_back(Json::parse(R"({"id":"c)" + std::to_string(i) + R"( x","status":"slow"})"));
    d["components"] = components;
    d["maintenance"] = Json::parse(R"({"active":[
        {"id":"w1","starts_at":"2026-03-01T10:00:00Z","ends_at":"2026-03-01T10:00:00Z"},
        {"id":"w2","starts_at":"2026-03-01T10:00:00+02:00","ends_at":"2026-03-01T12:00:00Z",
         "title":"Up\tgrade\u200b 🚀  now","components":["metadata","metadata","search"]}],
        "upcoming":"no"})");
    const auto s = parseServiceStatus(d);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->overall, OverallStatus::unknown) << "case-sensitive";
    ASSERT_EQ(s->components.size(), 20);
    EXPECT_EQ(s->components[0].id, "c0x");
    EXPECT_EQ(s->components[0].status, ComponentStatus::slow);
    ASSERT_EQ(s->activeMaintenance.size(), 1);
    const MaintenanceWindow& w = s->activeMaintenance[0];
    EXPECT_EQ(w.id, "w2");
    EXPECT_EQ(w.components, QStringList({"metadata", "search"}));
    EXPECT_EQ(w.title, "Up grade now");
    EXPECT_EQ(w.startsAt, QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc()));
    EXPECT_TRUE(s->upcomingMaintenance.isEmpty());

    EXPECT_EQ(cleanStatusText(Json(std::string(200, 'a') + "  b"), 120), QString(120, u'a'));
    EXPECT_EQ(cleanStatusText(Json(5), 120), "");
    QString wide;
    for (int i = 0; i < 130; ++i)
        wide += QString::fromUcs4(U"\U0001D400", 1);
    EXPECT_EQ(cleanStatusText(Json(toJsonString(wide)), 120).size(), 240) << "the cut counts code points";
    EXPECT_EQ(cleanStatusText(Json("  a \x01"
                                   "b\n\n c\u2066  "),
                              120),
              "a b c");
    EXPECT_FALSE(parseStatusTime(Json(std::string(41, '1'))));
    EXPECT_EQ(cleanStatusId(Json(std::string(300, 'x'))), QString(64, u'x'));
}

TEST(ServiceStatusNotices, MaintenanceAndTroubleTexts)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(14, 0), Qt::LocalTime);
    auto withWindow = [&](const QDateTime& endLocal) {
        ServiceStatusSnapshot s;
        s.generatedAt = now.toUTC();
        s.activeMaintenance = {{"m", "", "", {"metadata"}, now.addSecs(-3600).toUTC(), endLocal.toUTC()}};
        return s;
    };
    struct Case {
        QDateTime end;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 10), QTime(16, 30), Qt::LocalTime),
         "Lookups are paused for maintenance until 4:30 PM."},
        {QDateTime(QDate(2026, 3, 11), QTime(0, 15), Qt::LocalTime),
         "Lookups are paused for maintenance until 12:15 AM tomorrow."},
        {QDateTime(QDate(2026, 3, 14), QTime(9, 5), Qt::LocalTime),
         "Lookups are paused for maintenance until Mar 14, 9:05 AM."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serviceNoticeFor(withWindow(c.end), "metadata", now), QString::fromUtf8(c.text));
    // A window naming other components does not apply.
    ServiceStatusSnapshot other = withWindow(cases[0].end);
    other.activeMaintenance[0].components = {"search"};
    EXPECT_FALSE(serviceNoticeFor(other, "metadata", now));

    ServiceStatusSnapshot down;
    down.components = {{"metadata", ComponentStatus::down}};
    down.generatedAt = now.toUTC().addSecs(-3 * 3600);
    EXPECT_FALSE(serviceNoticeFor(down, "metadata", now));
    down.generatedAt = now.toUTC().addSecs(-3600);
    EXPECT_EQ(serviceNoticeFor(down, "metadata", now),
              "Lookups are having trouble on our side right now. PEL will try again later.");
    EXPECT_FALSE(serviceNoticeFor(std::nullopt, "metadata", now));

    EXPECT_EQ(clockText12h(QDateTime(QDate(2026, 1, 1), QTime(0, 7))), "12:07 AM");
    EXPECT_EQ(clockText12h(QDateTime(QDate(2026, 1, 1), QTime(12, 0))), "12:00 PM");
    EXPECT_EQ(shortDateText(QDateTime(QDate(2026, 12, 3), QTime(1, 0))), "Dec 3");
    EXPECT_EQ(startOfTomorrow(QDateTime(QDate(2026, 12, 31), QTime(23, 0))), QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
}

class StatusClientTest : public ::testing::Test {
protected:
    FakeHttpServer server{secondLoopback()};
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    QDateTime clock = QDateTime(QDate(2026, 3, 1), QTime(10, 30), QTimeZone::utc());
    std::unique_ptr<ServiceStatusClient> client;

    void SetUp() override
    {
        ServiceStatusClient::Setup setup;
        setup.address = server.url("/status.json");
        setup.preferences = preferences;
        setup.appVersion = QStringLiteral("1.2.3");
        setup.now = [this] { return clock; };
        setup.limit = 300ms;
        client = std::make_unique<ServiceStatusClient>(std::move(setup));
    }
    std::optional<ServiceStatusSnapshot> load() { return test::await(client->loadOnce()); }
};

TEST_F(StatusClientTest, KeepsTheLastGoodSnapshotThroughEveryFailure)
{
    server.enqueue("GET", "/status.json", served(dumpJson(document())));
    const auto first = load();
    ASSERT_TRUE(first);
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Pelorin/1.2.3 (status)");

    LogCapture log;
    server.enqueue("GET", "/status.json", served("{}", 404));
    EXPECT_EQ(load(), first);
    EXPECT_TRUE(log.contains("[ServiceStatus] fetch failed: "));

    Json v2 = document();
    v2["version"] = 2;
    server.enqueue("GET", "/status.json", served(dumpJson(v2)));
    EXPECT_EQ(load(), first);
    EXPECT_TRUE(log.contains("[ServiceStatus] status.json not readable; keeping last"));

    // 65,537 bytes are too many; exactly 65,536 are read.
    Json big = document("outage");
    QByteArray body = dumpJson(big, -1);
    body.append(QByteArray(65536 - body.size(), ' '));
    FakeHttpServer::Answer tooBig = served(body + " ");
    tooBig.chunks = {body.left(30000), body.mid(30000) + " "};
    tooBig.chunkDelay = 20ms;
    tooBig.announceLength = false;
    server.enqueue("GET", "/status.json", tooBig);
    EXPECT_EQ(load(), first);
    EXPECT_TRUE(log.contains("[ServiceStatus] status.json too large; ignored"));
    server.enqueue("GET", "/status.json", served(body));
    EXPECT_EQ(load()->overall, OverallStatus::outage);

    // A stall between chunks fails by the receive limit.
    FakeHttpServer::Answer slow = served({});
    slow.chunks = {"{", "}"};
    slow.chunkDelay = 600ms;
    server.enqueue("GET", "/status.json", slow);
    EXPECT_EQ(load()->overall, OverallStatus::outage);

    const qsizetype sent = server.requests().size();
    preferences->values.insert(QStringLiteral("use_online_mode"), false);
    EXPECT_EQ(load()->overall, OverallStatus::outage);
    EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(StatusClientTest, LoadsAreSharedAndFailureRefreshesThrottled)
{
    server.setFallback(served(dumpJson(document())));
    auto a = client->loadOnce();
    auto b = client->loadOnce();
    test::await(std::move(a));
    test::await(std::move(b));
    EXPECT_EQ(client->loadsStarted(), 1);

    client->refreshAfterFailure();  // not polling: nothing
    EXPECT_EQ(client->loadsStarted(), 1);
    QSignalSpy updates(client.get(), &ServiceStatusClient::updated);
    auto settle = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return updates.count() + 1 >= client->loadsStarted(); }, 10000));
    };
    client->start();
    EXPECT_TRUE(client->isPolling());
    EXPECT_EQ(client->loadsStarted(), 2);
    client->start();
    EXPECT_EQ(client->loadsStarted(), 2);
    settle();

    client->refreshAfterFailure();
    settle();
    EXPECT_EQ(client->loadsStarted(), 3);
    clock = clock.addSecs(30);
    client->refreshAfterFailure();
    EXPECT_EQ(client->loadsStarted(), 3);
    clock = clock.addSecs(31);
    client->refreshAfterFailure();
    settle();
    EXPECT_EQ(client->loadsStarted(), 4);
}
