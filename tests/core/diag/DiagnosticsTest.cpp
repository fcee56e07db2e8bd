// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/net/ApiLatencyInterceptor.h"
#include "core/diag/DiagnosticsService.h"

#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace pel {
namespace {

// Follows call statistics per host from the moment a request is marked to the text kept in the
// preferences. The interceptor turns a start mark into a duration, DiagnosticsService folds it
// into the host's ApiLatencyStat and stores the whole map, and the health verdict is derived from
// one such record. Times are UTC microseconds, durations milliseconds. The service loads its
// stored map on first use, so tests put text into the preferences before their first record or
// snapshot.
constexpr UtcMicros kT0 = 1740820502120000LL;  // 2025-03-01T09:15:02.120Z
constexpr UtcMicros kHour = 3600LL * 1000 * 1000;

class DiagnosticsTest : public ::testing::Test {
protected:
    // prefs and now must stay above service: members are built in this order, and service takes
    // the pointer in its constructor. The clock callback reads now on each call, so a test moves
    // time by assigning to it.
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    UtcMicros now = kT0;
    DiagnosticsService service{prefs, [this] { return now; }};

    // Waits for the coroutine to finish, so the next line of a test already sees the result.
    void record(qint64 d, const QString& host, qint64 status) { QCoro::waitFor(service.record(d, host, status)); }
    ApiLatencyMap snapshot() { return QCoro::waitFor(service.snapshot()); }
    // Reads the saved text directly, not through the service, to show what would survive a
    // restart.
    QString stored() const { return DiagnosticsService::kSettingKey.stored(*prefs).value_or(QString()); }
};

TEST_F(DiagnosticsTest, FirstSuccessfulCall)
{
    record(120, "api.example.org", 200);
    const ApiLatencyStat s = snapshot().value("api.example.org");
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.sumMs, 120);
    EXPECT_EQ(s.minMs, 120);
    EXPECT_EQ(s.maxMs, 120);
    EXPECT_EQ(s.lastStatus, 200);
    EXPECT_EQ(s.consecFail, 0);
    EXPECT_EQ(s.lastAt, kT0);
    EXPECT_EQ(s.lastContactAt, kT0);
    EXPECT_EQ(s.lastSuccessAt, kT0);
    // consec_fail is left out while it is zero, and a time with whole milliseconds is written with
    // three decimals.
    EXPECT_EQ(stored(), R"({"api.example.org":{"count":1,"sum_ms":120,"min_ms":120,"max_ms":120,"last_status":200,)"
                        R"("last_at":"2025-03-01T09:15:02.120Z","last_contact_at":"2025-03-01T09:15:02.120Z",)"
                        R"("last_success_at":"2025-03-01T09:15:02.120Z"}})");
}

// Three times move separately. A time-out only advances lastAt; a 404 proves that the server
// answered, so it advances the contact time and clears the failure count, but it isn't a success,
// so lastSuccessAt stays at the first call.
TEST_F(DiagnosticsTest, TimeoutThenNotFound)
{
    record(100, "h", 200);
    now = kT0 + 1000;
    record(3000, "h", -1);  // time-out: no response
    ApiLatencyStat s = snapshot().value("h");
    EXPECT_EQ(s.count, 2);
    // The duration of the failed call counts as well: 100 + 3000 = 3100.
    EXPECT_EQ(s.sumMs, 3100);
    EXPECT_EQ(s.minMs, 100);
    EXPECT_EQ(s.maxMs, 3000);
    EXPECT_EQ(s.lastStatus, -1);
    EXPECT_EQ(s.consecFail, 1);
    EXPECT_EQ(s.lastContactAt, kT0);
    EXPECT_EQ(s.lastSuccessAt, kT0);
    EXPECT_EQ(s.lastAt, kT0 + 1000);

    now = kT0 + 2000;
    record(50, "h", 404);
    s = snapshot().value("h");
    EXPECT_EQ(s.consecFail, 0);
    EXPECT_EQ(s.lastContactAt, kT0 + 2000);
    EXPECT_EQ(s.lastSuccessAt, kT0);
    EXPECT_EQ(s.minMs, 50);
}

// Failures are -1 and 500 upwards, successes 200 to 399. The rest, such as 0, 199 and 404, is
// neither, so the two checks are not opposites of each other.
TEST(ApiLatencyStatTest, StatusClasses)
{
    struct Case {
        qint64 status;
        bool failure, success;
    } const cases[] = {{-1, true, false},   {0, false, false},  {199, false, false},
                       {200, false, true},  {399, false, true}, {400, false, false},
                       {499, false, false}, {500, true, false}, {503, true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ApiLatencyStat::isFailure(c.status), c.failure) << c.status;
        EXPECT_EQ(ApiLatencyStat::isSuccess(c.status), c.success) << c.status;
    }
}

TEST(ApiLatencyStatTest, JsonFormAndReading)
{
    // The extra 357 µs force six decimals in the text. A first call with 404 has a contact time
    // but no success time, and that key is then missing from the JSON.
    ApiLatencyStat s = ApiLatencyStat::folded(std::nullopt, 7, 404, kT0 + 357);
    EXPECT_EQ(s.toJson().dump(),
              R"({"count":1,"sum_ms":7,"min_ms":7,"max_ms":7,"last_status":404,)"
              R"("last_at":"2025-03-01T09:15:02.120357Z","last_contact_at":"2025-03-01T09:15:02.120357Z"})");
    EXPECT_EQ(ApiLatencyStat::fromJson(s.toJson()), s);

    const auto read = [](const char* text) { return ApiLatencyStat::fromJson(Json::parse(text)); };
    const auto base = R"("count":2,"sum_ms":5,"min_ms":1,"max_ms":4)";
    // last_ok_at is accepted as the contact time when last_contact_at is missing. With both
    // present, last_contact_at wins, which the hour between them makes visible below.
    auto withOk = read((std::string("{") + base + R"(,"last_ok_at":"2025-03-01T09:15:02.120Z"})").c_str());
    ASSERT_TRUE(withOk);
    EXPECT_EQ(withOk->lastContactAt, kT0);
    auto both = read((std::string("{") + base +
                      R"(,"last_ok_at":"2025-03-01T09:15:02.120Z","last_contact_at":"2025-03-01T10:15:02.120Z"})")
                         .c_str());
    ASSERT_TRUE(both);
    EXPECT_EQ(both->lastContactAt, kT0 + kHour);
    // Unusable optional fields fall back one by one, a negative failure count to 0 and the others
    // to unset, and the record is kept.
    auto odd =
        read((std::string("{") + base + R"(,"consec_fail":-2,"last_status":"x","last_at":"yesterday"})").c_str());
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->consecFail, 0);
    EXPECT_EQ(odd->lastStatus, std::nullopt);
    EXPECT_EQ(odd->lastAt, std::nullopt);
    // The four basic numbers are strict: a count written as 3.0 isn't an integer, and a missing
    // count can't be filled in, so the whole record is refused.
    EXPECT_FALSE(read(R"({"count":3.0,"sum_ms":5,"min_ms":1,"max_ms":4})"));
    EXPECT_FALSE(read(R"({"sum_ms":5,"min_ms":1,"max_ms":4})"));
}

TEST(ApiLatencyStatTest, TimeTexts)
{
    EXPECT_EQ(utcIsoText(kT0), "2025-03-01T09:15:02.120Z");
    EXPECT_EQ(utcIsoText(kT0 + 357), "2025-03-01T09:15:02.120357Z");
    EXPECT_EQ(parseUtcIso("2025-03-01T09:15:02.120Z"), kT0);
    EXPECT_EQ(parseUtcIso("2025-03-01T09:15:02.120357Z"), kT0 + 357);
    // 10:15 at an offset of one hour is 09:15 UTC. The next line has a space instead of the T and
    // two decimals, where .12 means 120 ms.
    EXPECT_EQ(parseUtcIso("2025-03-01T10:15:02.120+01:00"), kT0);
    EXPECT_EQ(parseUtcIso("2025-03-01 09:15:02.12Z"), kT0);
    EXPECT_FALSE(parseUtcIso("2025-13-01T00:00:00Z"));
    EXPECT_FALSE(parseUtcIso("not a time"));
}

TEST(ApiLatencyStatTest, ServiceHealth)
{
    const auto stat = [](qint64 consec, std::optional<qint64> last, UtcMicros at) {
        ApiLatencyStat s;
        s.consecFail = consec;
        s.lastStatus = last;
        s.lastAt = at;
        return s;
    };
    // A host is judged only from three failures in a row, so two still give ok. The last status
    // then decides: 503 means that the server answers badly, -1 or no status that it doesn't
    // answer at all. A last call exactly six hours old still counts, one seven hours old doesn't.
    EXPECT_EQ(serviceHealthOf(std::nullopt, kT0), ServiceHealth::noRecentData);
    EXPECT_EQ(serviceHealthOf(stat(3, 503, kT0), kT0), ServiceHealth::degraded);
    EXPECT_EQ(serviceHealthOf(stat(3, -1, kT0), kT0), ServiceHealth::unreachable);
    EXPECT_EQ(serviceHealthOf(stat(3, std::nullopt, kT0), kT0), ServiceHealth::unreachable);
    EXPECT_EQ(serviceHealthOf(stat(2, 503, kT0), kT0), ServiceHealth::ok);
    EXPECT_EQ(serviceHealthOf(stat(3, 503, kT0 - 7 * kHour), kT0), ServiceHealth::noRecentData);
    EXPECT_EQ(serviceHealthOf(stat(3, 503, kT0 - 6 * kHour), kT0), ServiceHealth::degraded);
}

TEST_F(DiagnosticsTest, LoadKeepsReadableHostsAndResetsOnBadText)
{
    // Hosts are read one at a time: a has a count that isn't an integer and c is an array, so both
    // are dropped without costing b and d.
    prefs->values.insert(
        DiagnosticsService::kSettingKey.name(),
        QString(R"({"a":{"count":3.0,"sum_ms":1,"min_ms":1,"max_ms":1},"b":{"count":1,"sum_ms":1,"min_ms":1,)"
                R"("max_ms":1},"c":[1],"d":{"count":2,"sum_ms":4,"min_ms":2,"max_ms":2}})"));
    EXPECT_EQ(snapshot().keys(), (QStringList{"b", "d"}));

    // None of these holds a map of hosts, yet they lead to an empty result without a log line.
    // Only text that can't be parsed, as further down, is reported.
    for (const char* text : {"[]", "5", ""}) {
        DiagnosticsService fresh(std::make_shared<MemoryPreferences>());
        auto p = std::make_shared<MemoryPreferences>();
        p->values.insert(DiagnosticsService::kSettingKey.name(), QString(text));
        fresh.setPreferences(p);
        LogCapture log;
        EXPECT_TRUE(QCoro::waitFor(fresh.snapshot()).isEmpty()) << text;
        EXPECT_FALSE(log.contains("DiagnosticsService: load failed")) << text;
    }

    auto p = std::make_shared<MemoryPreferences>();
    p->values.insert(DiagnosticsService::kSettingKey.name(), QString("{not json"));
    DiagnosticsService broken(p, [] { return kT0; });
    LogCapture log;
    EXPECT_TRUE(QCoro::waitFor(broken.snapshot()).isEmpty());
    EXPECT_TRUE(log.contains("DiagnosticsService: load failed, resetting: "));
    EXPECT_EQ(DiagnosticsService::kSettingKey.stored(*p).value_or(QString()),
              "{not json");  // left until the next write
    // The next record replaces the unreadable text with a map holding just the new host.
    QCoro::waitFor(broken.record(5, "x", 200));
    EXPECT_TRUE(DiagnosticsService::kSettingKey.stored(*p).value_or(QString()).startsWith(R"({"x":{"count":1)"));
}

TEST_F(DiagnosticsTest, ThirtyThirdHostDropsTheOldest)
{
    ApiLatencyMap map;
    for (int i = 0; i < 32; ++i) {
        // Each host is one microsecond newer than the one before, so h0 is the oldest and the
        // order of removal is certain.
        ApiLatencyStat s = ApiLatencyStat::folded(std::nullopt, 1, 200, kT0 - kHour + i);
        map.insert(QString("h%1").arg(i), s);
    }
    ApiLatencyStat never;
    never.count = 1;
    map.insert("never", never);  // no last_at: goes first
    // 33 entries go in and 32 may stay. The one without a time leaves, which keeps h0 to h31 for
    // the second half.
    DiagnosticsService::trim(map);
    EXPECT_EQ(map.size(), 32);
    EXPECT_FALSE(map.contains("never"));

    prefs->values.insert(DiagnosticsService::kSettingKey.name(), DiagnosticsService::toStoredText(map));
    // The new host was called at kT0, an hour after the others, so it makes 33 again and this time
    // h0 has to go.
    record(9, "new.example.org", 200);
    const ApiLatencyMap after = snapshot();
    EXPECT_EQ(after.size(), 32);
    EXPECT_TRUE(after.contains("new.example.org"));
    EXPECT_FALSE(after.contains("h0"));
    EXPECT_TRUE(after.contains("h1"));
}

TEST_F(DiagnosticsTest, RecordIgnoresEmptyHostAndNegativeDuration)
{
    record(5, "", 200);
    record(-1, "h", 200);
    EXPECT_TRUE(snapshot().isEmpty());
    // Ignored calls must not touch the preferences either, not even to save an unchanged map.
    EXPECT_EQ(prefs->writes, 0);
}

// The duration is the clock at the end minus the mark: 1250 - 1000 = 250 and 1300 - 1000 = 300,
// together the 550 expected below. The mark stays in extra, so both calls measure from the same
// start.
TEST_F(DiagnosticsTest, InterceptorTimesCallsFromTheStartMark)
{
    qint64 clockMs = 1000;
    ApiLatencyInterceptor interceptor(service, [&] { return clockMs; });
    const QUrl url("https://meta.example.org/v1/lookup?q=x");

    QVariantMap extra;
    interceptor.onRequest(extra);
    EXPECT_EQ(extra.value(ApiLatencyInterceptor::kStartMark).toLongLong(), 1000);
    clockMs = 1250;
    interceptor.onResponse(extra, url, 200);
    clockMs = 1300;
    // With no status to report, the call is stored as -1 and therefore counts as a failure.
    interceptor.onError(extra, url, std::nullopt);  // a failure without a response

    // Not counted: no start mark, a start mark that is not an integer, the clock
    // going backwards, no host.
    interceptor.onResponse({}, url, 200);
    // The text could be converted to 1000, so the type of the mark has to be checked and not just
    // its value.
    interceptor.onResponse({{ApiLatencyInterceptor::kStartMark, QString("1000")}}, url, 200);
    interceptor.onResponse({{ApiLatencyInterceptor::kStartMark, qint64(5000)}}, url, 200);
    interceptor.onResponse(extra, QUrl("file:///tmp/x"), 200);

    const ApiLatencyStat s = snapshot().value("meta.example.org");
    EXPECT_EQ(snapshot().size(), 1);
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.sumMs, 550);
    EXPECT_EQ(s.lastStatus, -1);
    EXPECT_EQ(s.consecFail, 1);

    QNetworkRequest request(url);
    clockMs = 42;
    interceptor.onRequest(request);
    EXPECT_EQ(request.attribute(ApiLatencyInterceptor::kStartMarkAttribute).toLongLong(), 42);
    // The mark travels as an attribute of the request object, not as a header, so it isn't sent to
    // the server.
    EXPECT_TRUE(request.rawHeaderList().isEmpty());
}

TEST_F(DiagnosticsTest, WatchedReplyWithoutResponseCountsAsFailure)
{
    ApiLatencyInterceptor interceptor(service);
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl("http://127.0.0.1:1/status"));  // nothing listens on port 1
    interceptor.onRequest(request);
    QNetworkReply* reply = nam.get(request);
    // Attached before the event loop runs, because the reply can only finish once events are
    // processed.
    interceptor.watch(reply);
    QEventLoop loop;
    // Queued, so the loop ends only after the slots connected directly to finished have run.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // Upper limit for the wait, so a reply that never finishes fails the checks below instead of
    // hanging the test.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    const ApiLatencyMap map = snapshot();
    ASSERT_TRUE(map.contains("127.0.0.1"));
    EXPECT_EQ(map.value("127.0.0.1").lastStatus, -1);
    EXPECT_EQ(map.value("127.0.0.1").consecFail, 1);
}

}  // namespace
}  // namespace pel
