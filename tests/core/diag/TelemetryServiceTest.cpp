// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/diag/TelemetryService.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTcpServer>

using namespace pel;
using namespace std::chrono_literals;
using pel::test::await;
using pel::test::FakeHttpServer;

namespace {

// A fixed install id. With it stored under scheme version 1 no new id is made, so the posted body
// can be compared byte for byte.
const QString kId = QStringLiteral("0f8e2c4a-1b3d-4e5f-8a7b-9c0d1e2f3a4b");

// 01:30 at UTC+2 is still the 10th in UTC.
const QDateTime kNow(QDate(2026, 3, 11), QTime(1, 30), Qt::OffsetFromUTC, 2 * 3600);

// Listens with TLS on a loopback address. The certificate is handed over as a pointer to the
// shared test one, not as a copy.
FakeHttpServer::Listen secureAt127002()
{
    FakeHttpServer::Listen l;
    l.address = QHostAddress(QStringLiteral("127.0.0.2"));
    l.tls = &test::sharedTestTls();
    return l;
}

// An answer with the given status and a minimal JSON body; tests that need headers add them to the
// result.
FakeHttpServer::Answer status(int code)
{
    FakeHttpServer::Answer a;
    a.status = code;
    a.body = "{}";
    return a;
}

// The server's address without a path. Dropping the slash leaves scheme, host and port, which is
// the form stored as the intake address; the service adds the webhook path itself.
QString origin(const FakeHttpServer& server)
{
    QUrl u = server.url(QStringLiteral("/"));
    u.setPath(QString());
    return u.toString();
}

// A crash client that finishes at once. The co_return is what makes it a coroutine, as the
// declared task type requires.
QCoro::Task<> noCrashClient(bool)
{
    co_return;
}

void noOutbox(bool) {}

// One service with its own preferences, intake and clock. The service is built from options(),
// whose clock lambda holds this, so a Rig must stay where it was made. The constructor body fills
// the preferences only after the members exist, and nothing reads them until start().
struct Rig {
    MemoryPreferences prefs;
    FakeHttpServer intake{secureAt127002()};
    QDateTime now = kNow;
    TelemetryService service{noCrashClient, noOutbox, options()};

    // Runs while the members are still being initialised, so it may only use what is declared
    // above the service. One test calls it again to derive stricter options.
    TelemetryService::Options options()
    {
        TelemetryService::Options o;
        o.appVersion = QStringLiteral("0.1.0+1");
        // Reads the member on each call, so a test moves the service's clock by assigning to now.
        o.now = [this] { return now; };
        o.connectTimeout = 2s;
        o.receiveTimeout = 2s;
        // Lets the service accept the intake's certificate. Without it the TLS connection fails,
        // as the last failed-send case shows.
        o.extraCaCertificates = {test::sharedTestTls().authority};
        return o;
    }

    // Opted in, online, with a period's counts and an intake to send to.
    Rig()
    {
        prefs.values.insert(QStringLiteral("telemetry_opt_in"), true);
        // "other" is left unset on purpose: the snapshot has to report it as 0, and the total is 3
        // + 2 + 0 + 1 = 6.
        prefs.values.insert(QStringLiteral("usage_stats_renames_tv"), qint64(3));
        prefs.values.insert(QStringLiteral("usage_stats_renames_movie"), qint64(2));
        prefs.values.insert(QStringLiteral("usage_stats_renames_unknown"), qint64(1));
        prefs.values.insert(QStringLiteral("usage_stats_renames_lifetime"), qint64(40));
        prefs.values.insert(QStringLiteral("usage_stats_install_id"), kId);
        prefs.values.insert(QStringLiteral("usage_stats_install_id_major_version"), qint64(1));
        prefs.values.insert(QStringLiteral("usage_snapshot_intake_address"), origin(intake));
        intake.setFallback(status(200));
    }

    void start() { await(service.init(prefs)); }
    void check() { await(service.checkWeeklySnapshot(QStringLiteral("plex_standard"))); }
    // Gives -1 for a counter that is not stored, which keeps it apart from one that was reset to
    // 0.
    qint64 counter(const char* kind) const
    {
        return usage_keys::renameCounter(QLatin1String(kind)).stored(prefs).value_or(-1);
    }
    // The period's counts and the last send as they were before any send.
    bool untouched() const
    {
        return counter("tv") == 3 && counter("movie") == 2 && counter("unknown") == 1 &&
               !TextPreference("usage_stats_last_snapshot_iso").isSet(prefs);
    }
};

}  // namespace

// Follows one successful send from request to stored state: the exact request, the counters reset
// afterwards, the time of the send, and then the seven-day limit seen from both sides.
TEST(TelemetryService, WeeklySnapshotPostsTheExactBodyAndRestartsThePeriod)
{
    Rig rig;
    rig.start();
    rig.check();

    // Stops the test here if nothing was sent, since first() needs a non-empty list.
    ASSERT_EQ(rig.intake.requests().size(), 1);
    const FakeHttpServer::Recorded& r = rig.intake.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/webhook/pel-usage-snapshot");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("User-Agent"), "pel-usage-snapshot/1.0");
    // Compared as bytes, so the order of the fields and the lack of spaces count too. The date is
    // the UTC day of 23:30 on the 10th, not the local 11th.
    EXPECT_EQ(r.body, QByteArray("{\"schema\":\"pel-usage-snapshot\",\"version\":1,"
                                 "\"anon_install_id\":\"0f8e2c4a-1b3d-4e5f-8a7b-9c0d1e2f3a4b\","
                                 "\"snapshot_date\":\"2026-03-10\",\"snapshot_period_days\":7,"
                                 "\"renames_in_period\":{\"tv\":3,\"movie\":2,\"other\":0,\"unknown\":1,\"total\":6},"
                                 "\"renames_lifetime\":40,\"naming_preset\":\"plex_standard\",\"ai_enabled\":false,"
                                 "\"app_version\":\"0.1.0+1\",\"platform\":\"linux\"}"));

    // The period counters are written as 0, even "other", which was not stored before and would
    // otherwise read as -1. The lifetime count is not part of the period and stays at 40.
    for (const char* kind : {"tv", "movie", "other", "unknown"})
        EXPECT_EQ(rig.counter(kind), 0) << kind;
    EXPECT_EQ(rig.counter("lifetime"), 40);
    const QDateTime stored = QDateTime::fromString(
        TextPreference("usage_stats_last_snapshot_iso").stored(rig.prefs).value_or(""), Qt::ISODateWithMs);
    EXPECT_EQ(stored, kNow);
    // Comparing two QDateTime values compares instants, so the line above would also pass for a
    // local time. This one requires that the stored text was in UTC.
    EXPECT_EQ(stored.timeSpec(), Qt::UTC);

    // The next check within the week sends nothing; a week later it sends again.
    rig.now = kNow.addDays(6).addSecs(23 * 3600);
    rig.check();
    EXPECT_EQ(rig.intake.requests().size(), 1);
    // Exactly seven days is enough, while an hour less was not. The counters are all 0 by now, so
    // an empty period is sent as well.
    rig.now = kNow.addDays(7);
    rig.check();
    EXPECT_EQ(rig.intake.requests().size(), 2);
}

// Each row breaks one condition of a rig that would otherwise send. A row passes if no request
// arrives and the counters keep their values; rows stopped before the snapshot is built must also
// leave the preferences unwritten.
TEST(TelemetryService, NothingIsBuiltOrSentWhenItIsNotDue)
{
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
        bool initialise = true;
    };
    // Seven days back and one hour forward again: 6 days 23 hours before kNow, written in the UTC
    // form the service stores.
    const QString sixDays23 = kNow.addDays(-7).addSecs(3600).toUTC().toString(Qt::ISODateWithMs);
    const Case cases[] = {
        {"opted out", [](Rig& r) { r.prefs.values.insert(QStringLiteral("telemetry_opt_in"), false); }},
        {"opt-in never chosen", [](Rig& r) { r.prefs.values.remove(QStringLiteral("telemetry_opt_in")); }},
        {"offline mode", [](Rig& r) { r.prefs.values.insert(QStringLiteral("use_online_mode"), false); }},
        {"sent 6 days 23 hours ago",
         [sixDays23](Rig& r) { r.prefs.values.insert(QStringLiteral("usage_stats_last_snapshot_iso"), sixDays23); }},
        {"no intake address", [](Rig& r) { r.prefs.values.remove(QStringLiteral("usage_snapshot_intake_address")); }},
        {"empty intake address",
         [](Rig& r) { r.prefs.values.insert(QStringLiteral("usage_snapshot_intake_address"), QString()); }},
        {"http intake address",
         [](Rig& r) {
             // Same host and port as the working address; only the scheme differs.
             r.prefs.values.insert(QStringLiteral("usage_snapshot_intake_address"),
                                   QStringLiteral("http://127.0.0.2:%1").arg(r.intake.port()));
         }},
        {"not initialised", [](Rig&) {}, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Has to come before start(), because the opt-in is read during init.
        c.arrange(rig);
        if (c.initialise)
            rig.start();
        // Taken away after init, so that building a snapshot would have to make a new id and so
        // give itself away by a write.
        rig.prefs.values.remove(QStringLiteral("usage_stats_install_id"));
        const int writesBefore = rig.prefs.writes;
        rig.check();
        EXPECT_TRUE(rig.intake.requests().isEmpty()) << c.name;
        EXPECT_EQ(rig.counter("tv"), 3) << c.name;
        EXPECT_EQ(rig.counter("movie"), 2) << c.name;
        // Decided by the row's name: the three names containing "intake" skip the stricter checks
        // below. Keep that word in mind when renaming or adding rows.
        const bool blockedBeforeBuilding = std::string(c.name).find("intake") == std::string::npos;
        if (blockedBeforeBuilding) {
            // No snapshot was built: not even an install id was made.
            EXPECT_FALSE(TextPreference("usage_stats_install_id").isSet(rig.prefs)) << c.name;
            EXPECT_EQ(rig.prefs.writes, writesBefore) << c.name;
        }
    }
}

// Four ways for a send to fail: an error status, a refused connection, a redirect and an untrusted
// certificate. After each of them the counters and the missing last-send time must be as before,
// so the same period can be sent later.
TEST(TelemetryService, FailedSendsKeepTheCountersForTheNextStart)
{
    {
        Rig rig;
        rig.intake.setFallback(status(503));
        rig.start();
        rig.check();
        // One request exactly: the service does not try again within the same check.
        EXPECT_EQ(rig.intake.requests().size(), 1);
        EXPECT_TRUE(rig.untouched());
    }
    {
        Rig rig;
        QTcpServer closed;
        // Listening without naming a port lets the system pick a free one. Closing it again leaves
        // a port where a connection is refused.
        ASSERT_TRUE(closed.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
        const quint16 port = closed.serverPort();
        closed.close();
        rig.prefs.values.insert(QStringLiteral("usage_snapshot_intake_address"),
                                QStringLiteral("https://127.0.0.2:%1").arg(port));
        rig.start();
        LogCapture log;
        rig.check();
        EXPECT_TRUE(rig.untouched());
        EXPECT_TRUE(log.contains(QStringLiteral("TelemetryService: usage snapshot send failed: ")))
            << log.lines().join('\n').toStdString();
    }
    {
        // A redirect is not followed: the post would arrive as a get.
        Rig rig;
        FakeHttpServer::Answer moved = status(301);
        // Points back at the same intake, so a followed redirect would show up as a second
        // request.
        moved.headers = {{"Location", rig.intake.url(QStringLiteral("/elsewhere")).toEncoded()}};
        rig.intake.setFallback(moved);
        rig.start();
        rig.check();
        EXPECT_EQ(rig.intake.requests().size(), 1);
        EXPECT_TRUE(rig.untouched());
    }
    {
        // An intake whose certificate no trusted authority signed.
        Rig rig;
        // A second service on the rig's preferences, with the same options except for the test
        // authority. The rig's own service is never started here.
        TelemetryService::Options strict = rig.options();
        strict.extraCaCertificates.clear();
        TelemetryService untrusting(noCrashClient, noOutbox, strict);
        await(untrusting.init(rig.prefs));
        LogCapture log;
        await(untrusting.checkWeeklySnapshot(QStringLiteral("plex_standard")));
        // The TLS handshake fails before any HTTP is exchanged, so unlike the 503 case the intake
        // records nothing.
        EXPECT_TRUE(rig.intake.requests().isEmpty());
        EXPECT_TRUE(rig.untouched());
        EXPECT_TRUE(log.contains(QStringLiteral("TelemetryService: usage snapshot send failed: ")));
    }
}

// Covers the form of the id, its reuse while the stored scheme version matches, and its
// replacement when it does not. A new id always comes with a lifetime count of 0 here, so an old
// total is not carried over to it.
TEST(TelemetryService, InstallIdIsMadeOnceAndRemadeForAnotherScheme)
{
    // A random UUID has 4 as its version digit and 8, 9, a or b as the first digit of the fourth
    // group.
    const QRegularExpression uuid4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    // Repeated because a wrongly built id could match the fixed digits by chance in a single try.
    for (int i = 0; i < 64; ++i) {
        const QString id = generateInstallId();
        EXPECT_TRUE(uuid4.match(id).hasMatch()) << id.toStdString();
    }
    EXPECT_NE(generateInstallId(), generateInstallId());

    MemoryPreferences prefs;
    prefs.values.insert(QStringLiteral("usage_stats_renames_lifetime"), qint64(12));
    // No id is stored yet, so this call makes one, stores it with scheme version 1 and sets the
    // lifetime count from 12 to 0.
    const QString made = await(UsageSnapshot::installId(prefs));
    EXPECT_TRUE(uuid4.match(made).hasMatch());
    EXPECT_EQ(TextPreference("usage_stats_install_id").stored(prefs), made);
    EXPECT_EQ(IntPreference("usage_stats_install_id_major_version").stored(prefs), 1);
    EXPECT_EQ(IntPreference("usage_stats_renames_lifetime").stored(prefs), 0);

    prefs.values.insert(QStringLiteral("usage_stats_renames_lifetime"), qint64(5));
    // With a matching id in place the call must be a pure read: same id, no further writes, and
    // the lifetime count of 5 kept.
    const int writes = prefs.writes;
    EXPECT_EQ(await(UsageSnapshot::installId(prefs)), made);
    EXPECT_EQ(prefs.writes, writes);
    EXPECT_EQ(IntPreference("usage_stats_renames_lifetime").stored(prefs), 5);

    // Made by another generation of the scheme: the snapshot carries a new id and a lifetime of 0.
    prefs.values.insert(QStringLiteral("usage_stats_install_id_major_version"), qint64(2));
    const Json snapshot = await(UsageSnapshot::build(prefs, QStringLiteral("jellyfin"), kNow, QStringLiteral("1.2+3")));
    EXPECT_NE(fromJson(snapshot["anon_install_id"]), made);
    EXPECT_EQ(snapshot["renames_lifetime"], 0);
    EXPECT_EQ(snapshot["renames_in_period"],
              Json({{"tv", 0}, {"movie", 0}, {"other", 0}, {"unknown", 0}, {"total", 0}}));
    EXPECT_EQ(snapshot["naming_preset"], "jellyfin");
    EXPECT_EQ(snapshot["app_version"], "1.2+3");
}

// Two services share one set of preferences in turn: the first starts with nothing stored and
// saves a choice, the second starts from that saved choice.
TEST(TelemetryService, OptInsAreReadAtStartAndStoredWhenChanged)
{
    MemoryPreferences prefs;
    QList<bool> toggles;
    // Records what the client is told. It holds toggles by reference, so the list has to outlive
    // the services that call it.
    const auto client = [&toggles](bool on) -> QCoro::Task<> {
        toggles << on;
        co_return;
    };
    TelemetryService service(client, noOutbox);
    int changes = 0;
    QObject::connect(&service, &TelemetryService::changed, [&changes] { ++changes; });
    {
        LogCapture log;
        await(service.init(prefs));
        EXPECT_TRUE(log.contains(QStringLiteral("TelemetryService: initialized (crash=false, telemetry=false)")));
    }
    EXPECT_TRUE(service.initialised());
    EXPECT_FALSE(service.crashOptIn());
    EXPECT_FALSE(service.telemetryOptIn());

    {
        LogCapture log;
        // The crash choice comes before the preferences and the telemetry choice after them, so
        // this turns on crash reports only.
        await(service.setOptIns(true, prefs, false));
        EXPECT_TRUE(
            log.contains(QStringLiteral("TelemetryService: preferences updated (crash=true, telemetry=false)")));
    }
    // A single entry: starting with the crash choice off did not call the client, only the change
    // did.
    EXPECT_EQ(toggles, QList<bool>{true});
    EXPECT_EQ(BoolPreference("crash_reporting_opt_in").stored(prefs), true);
    EXPECT_EQ(BoolPreference("telemetry_opt_in").stored(prefs), false);
    EXPECT_TRUE(service.crashOptIn());
    EXPECT_FALSE(service.telemetryOptIn());

    // The crash-report client follows the choice read at start and later
    // ones; the outbox of problem reports follows it too.
    toggles.clear();
    QList<bool> outbox;
    // A new service on the same preferences, so its init finds the crash choice stored as true.
    TelemetryService withClient(client, [&outbox](bool on) { outbox << on; });
    {
        LogCapture log;
        await(withClient.init(prefs));
        EXPECT_TRUE(log.contains(QStringLiteral("TelemetryService: initialized (crash=true, telemetry=false)")));
    }
    await(withClient.setOptIns(false, prefs, true));
    // The first value comes from init and the second from setOptIns. The telemetry choice,
    // switched on in the same call, reaches neither callback.
    EXPECT_EQ(toggles, (QList<bool>{true, false}));
    EXPECT_EQ(outbox, (QList<bool>{true, false}));
    EXPECT_TRUE(withClient.telemetryOptIn());
    // Only the first service is connected to this counter. It is a lower bound, so further signals
    // do not fail the test.
    EXPECT_GE(changes, 2);
}
