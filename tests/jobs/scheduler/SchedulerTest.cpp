// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "jobs/scheduler/BackgroundJobRegistry.h"
#include "jobs/scheduler/ScheduledJobsNotifier.h"
#include "tests/support/TestSupport.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace pel::jobs {
namespace {

using namespace std::chrono_literals;

// Drives the maintenance scheduler through its due rule, ticks, manual runs and run records,
// without waiting for real intervals. The fixture supplies memory preferences, an online flag and
// a clock that tests set by hand, and its jobs count their runs and can be held or made to fail.
// Tests call tick() or runJobNow() and then read the counts, events and stored records. The last
// test builds the built-in job table instead, with real timers set to milliseconds, and follows
// its results into the processing list.
const QDateTime kStart(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);

// A scheduler over memory preferences and a clock the test moves.
class SchedulerTest : public ::testing::Test {
protected:
    SchedulerTest()
    {
        SchedulerEnv env;
        env.preferences = prefs;
        env.gate = &gate;
        env.onlineMode = [this] { return online; };
        // The functions read the fixture's members at call time, so a test changes the time or
        // goes offline by assigning to now or online, even after the scheduler is built.
        env.now = [this] { return now; };
        scheduler = std::make_unique<BackgroundMaintenanceScheduler>(env);
        scheduler->setEventSink([this](const QString& id, const QString&, const QString& kind, std::optional<QString>) {
            events << id + u':' + kind;
        });
    }

    // A job whose body counts its runs and may wait for `release`.
    void addJob(const QString& id, std::chrono::minutes interval, bool needsOnline = false, bool outside = false,
                std::optional<qint64> count = 1)
    {
        scheduler->registerJob(BackgroundJobSpec::counted(
            id, id + QStringLiteral(" title"), interval,
            [this, id, count]() -> QCoro::Task<std::optional<qint64>> {
                // The run is counted before the hold and the failure, so a test can see that a
                // held or failing job has started.
                ++runs[id];
                if (hold.contains(id)) {
                    // The hold is looked up once, when the body starts, so holdJob() must be
                    // called before the run. The job then stays running until the test finishes
                    // the promise.
                    QFuture<void> wait = hold.value(id)->future();
                    co_await wait;
                }
                if (failing.contains(id))
                    throw std::runtime_error("disk on fire");
                co_return count;
            },
            needsOnline, outside));
    }
    // Writes just the last run time, in milliseconds since the epoch, and no run record. A job
    // prepared this way looks recently run to the due rule but has an empty run history.
    void lastRunAgo(const QString& id, std::chrono::milliseconds ago)
    {
        test::await(BackgroundMaintenanceScheduler::lastRunKey(id).store(
            *prefs, qint64(now.toMSecsSinceEpoch() - ago.count())));
    }
    std::shared_ptr<QPromise<void>> holdJob(const QString& id)
    {
        auto p = std::make_shared<QPromise<void>>();
        p->start();
        hold.insert(id, p);
        return p;
    }

    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    BackgroundJobGate gate;
    bool online = true;
    QDateTime now = kStart;
    // Declared after the gate and the clock, so it is destroyed before them; it holds a plain
    // pointer to the gate.
    std::unique_ptr<BackgroundMaintenanceScheduler> scheduler;
    QHash<QString, int> runs;
    QHash<QString, std::shared_ptr<QPromise<void>>> hold;
    QSet<QString> failing;
    QStringList events;
};

TEST_F(SchedulerTest, DueRuleWithItsGrace)
{
    struct Case {
        const char* name;
        std::chrono::minutes interval;
        std::optional<std::chrono::milliseconds> lastAgo;
        bool due;
        std::optional<int> storedInterval = std::nullopt;
        bool enabled = true;
        bool needsOnline = false;
    };
    // A job is due 7.5 minutes before its full interval has passed. For 60 minutes the limit is
    // 52:30, for 15 minutes it is 7:30, and a stored interval of 120 replaces the daily default
    // and gives 1:52:30. Without this grace, a tick that comes slightly early would push the job
    // to the next tick.
    const Case cases[] = {
        {"never ran", 1440min, std::nullopt, true},
        {"hourly at 52:30", 60min, 52min + 30s, true},
        {"hourly at 52:29", 60min, 52min + 29s, false},
        {"15 min at 7:30", 15min, 7min + 30s, true},
        {"15 min at 7:00", 15min, 7min, false},
        {"daily every two hours", 1440min, 1h + 52min + 30s, true, 120},
        {"daily not yet", 1440min, 1h + 52min, false, 120},
        {"switched off", 60min, std::nullopt, false, std::nullopt, false},
        {"online job while offline", 60min, std::nullopt, false, std::nullopt, true, true},
    };
    // The whole table runs offline, which shows that being offline holds back just the job that
    // needs a connection.
    online = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name);
        addJob(id, c.interval, c.needsOnline);
        if (c.lastAgo)
            lastRunAgo(id, *c.lastAgo);
        if (c.storedInterval)
            test::await(BackgroundMaintenanceScheduler::intervalKey(id).store(*prefs, qint64(*c.storedInterval)));
        if (!c.enabled)
            test::await(BackgroundMaintenanceScheduler::enabledKey(id).store(*prefs, false));
        EXPECT_EQ(scheduler->isDue(*scheduler->job(id), online, now), c.due);
    }
    // An id that was never registered gets the daily interval instead of an error.
    EXPECT_EQ(scheduler->effectiveInterval(QStringLiteral("unknown")), 1440min);
}

TEST_F(SchedulerTest, TickRunsDueJobsOutsideSlotsFirstAndRecordsThem)
{
    addJob(QStringLiteral("a"), 60min);
    addJob(QStringLiteral("b"), 60min);
    addJob(QStringLiteral("outside"), 60min, false, true);
    addJob(QStringLiteral("net"), 60min, true);
    lastRunAgo(QStringLiteral("b"), 10min);
    online = false;
    test::await(scheduler->tick());
    // The check keeps the event loop turning until the count arrives, so it does not depend on
    // tick() having waited for a job that runs outside the slots.
    QTRY_COMPARE(runs.value(QStringLiteral("outside")), 1);
    EXPECT_EQ(events.first(), "outside:start");
    EXPECT_EQ(runs.value(QStringLiteral("a")), 1);
    // Job b ran 10 minutes ago, far short of its 52:30 limit, and net needs a connection, so
    // neither may start.
    EXPECT_EQ(runs.value(QStringLiteral("b")), 0);
    EXPECT_EQ(runs.value(QStringLiteral("net")), 0);

    const auto record = scheduler->lastRunRecord(QStringLiteral("a"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->ok);
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(record->start, kStart);
    EXPECT_EQ(scheduler->lastRunTime(QStringLiteral("a")), kStart);
    // The next due time shown is the full interval after the last run, 13:00, without the grace
    // that the due rule allows.
    EXPECT_EQ(scheduler->nextDueTime(QStringLiteral("a")), kStart.addSecs(3600));

    // The status list: registration order, times, waiting for online mode.
    const ScheduledJobsState rows = readScheduledJobs(*scheduler);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].spec.id, "a");
    EXPECT_EQ(rows[0].nextDue, kStart.addSecs(3600));
    // Job b has a stored last run time but no run record, and the list shows no last run for it.
    // That field therefore comes from the records, not from the time the due rule uses.
    EXPECT_FALSE(rows[1].lastRun);
    EXPECT_TRUE(rows[3].waitingForOnline);
    // A job waiting for a connection has no next time, because that depends on going online and
    // not on the clock.
    EXPECT_FALSE(rows[3].nextDue);
    EXPECT_FALSE(rows[0].waitingForOnline);
}

TEST_F(SchedulerTest, MasterSwitchStopsTheTickButNotRunNow)
{
    addJob(QStringLiteral("a"), 60min);
    test::await(BackgroundMaintenanceScheduler::kEnabled.store(*prefs, false));
    QSignalSpy ticked(scheduler.get(), &BackgroundMaintenanceScheduler::ticked);
    test::await(scheduler->tick());
    EXPECT_EQ(runs.value(QStringLiteral("a")), 0);
    ASSERT_EQ(ticked.count(), 1);
    // A tick is announced even when the switch is off, and its argument tells whether the
    // scheduler was enabled.
    EXPECT_FALSE(ticked[0][0].toBool());
    test::await(scheduler->runJobNow(QStringLiteral("a")));
    // Asking for an unknown id is harmless: the call completes and no job runs.
    test::await(scheduler->runJobNow(QStringLiteral("nobody")));
    EXPECT_EQ(runs.value(QStringLiteral("a")), 1);
    // Stored as anything but true counts as off.
    prefs->values.insert(QString::fromLatin1(BackgroundMaintenanceScheduler::kEnabledKey), qint64(1));
    EXPECT_FALSE(scheduler->isSchedulerEnabled());
}

TEST_F(SchedulerTest, FailuresAreRecordedAndRetriedAtTheNextTick)
{
    addJob(QStringLiteral("a"), 60min);
    addJob(QStringLiteral("b"), 60min);
    lastRunAgo(QStringLiteral("a"), 2h);
    // The last run is set to 10:00 and must still be 10:00 after the failure. Moving it would make
    // the job wait another hour instead of being tried again at the next tick.
    const QDateTime before = *scheduler->lastRunTime(QStringLiteral("a"));
    failing.insert(QStringLiteral("a"));
    LogCapture log;
    test::await(scheduler->tick());
    EXPECT_EQ(runs.value(QStringLiteral("b")), 1);  // the failure stopped nothing
    EXPECT_TRUE(log.contains(QStringLiteral("BackgroundMaintenanceScheduler: job a failed: disk on fire")));
    const auto failed = scheduler->lastRunRecord(QStringLiteral("a"));
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->ok);
    EXPECT_EQ(failed->error, QString("disk on fire"));
    EXPECT_FALSE(failed->count);
    EXPECT_EQ(scheduler->lastRunTime(QStringLiteral("a")), before);
    EXPECT_TRUE(events.contains("a:failed"));
    // The stored JSON leaves out the count key of a failed run entirely, so that no count cannot
    // be mistaken for a count of zero.
    const Json stored = Json::parse(BackgroundMaintenanceScheduler::runsKey("a").stored(*prefs)->toStdString());
    EXPECT_FALSE(stored[0].contains("n"));
    EXPECT_EQ(stored[0]["e"], "disk on fire");

    failing.clear();
    // After 15 minutes job a is 2:15 past its last good run and still due. Job b succeeded 15
    // minutes ago, so its count stays at 1.
    now = now.addSecs(15 * 60);
    test::await(scheduler->tick());
    EXPECT_EQ(runs.value(QStringLiteral("a")), 2);
    EXPECT_TRUE(scheduler->lastRunRecord(QStringLiteral("a"))->ok);
    EXPECT_EQ(runs.value(QStringLiteral("b")), 1);
}

TEST_F(SchedulerTest, RunRecordsKeepTheNewestTenAndDropUnreadableOnes)
{
    addJob(QStringLiteral("a"), 60min, false, false, std::nullopt);
    for (int i = 0; i < 11; ++i) {
        now = kStart.addSecs(i);
        test::await(scheduler->runJobNow(QStringLiteral("a")));
    }
    const QList<JobRunRecord> records = scheduler->runsOf(QStringLiteral("a"));
    ASSERT_EQ(records.size(), 10);
    // The eleven runs start at seconds 0 to 10. Ten are kept, oldest first, so the run at second 0
    // is gone and the list begins at second 1.
    EXPECT_EQ(records.first().start, kStart.addSecs(1));
    EXPECT_FALSE(records.last().count);  // a body without a count

    // The first record has a text start time and the last item is no object, so both are dropped.
    // The second is kept with repairs: a 1 is not true, so ok is false, the text count is ignored
    // and the numeric error becomes the text 5.
    const auto decoded = decodeJobRuns(QStringLiteral(
        R"([{"s":"1","f":2,"ok":true},{"s":1,"f":2,"ok":1,"n":"3","e":5},{"s":1,"f":2,"ok":true,"n":4},7])"));
    ASSERT_EQ(decoded.size(), 2);
    EXPECT_FALSE(decoded[0].ok);
    EXPECT_FALSE(decoded[0].count);
    EXPECT_EQ(decoded[0].error, QString("5"));
    EXPECT_TRUE(decoded[1].ok);
    EXPECT_EQ(decoded[1].count, 4);
    // Broken JSON and a single object instead of an array both give an empty list, so damaged
    // preferences cost the history but do not stop the scheduler.
    EXPECT_TRUE(decodeJobRuns(QStringLiteral("{")).isEmpty());
    EXPECT_TRUE(decodeJobRuns(QStringLiteral(R"({"s":1})")).isEmpty());
}

TEST_F(SchedulerTest, OneRunPerIdWhoeverAsksAndTheStatusListFollows)
{
    addJob(QStringLiteral("a"), 60min);
    const auto release = holdJob(QStringLiteral("a"));
    ScheduledJobsNotifier notifier(*scheduler, 20ms);
    EXPECT_FALSE(notifier.state()[0].running);

    // The tick is started but not awaited, because it cannot finish while the job is held.
    // Awaiting it here would block the test before it could release the job.
    auto ticking = scheduler->tick();
    QTRY_COMPARE(runs.value(QStringLiteral("a")), 1);
    EXPECT_TRUE(scheduler->isRunning(QStringLiteral("a")));
    EXPECT_TRUE(notifier.state()[0].running);
    EXPECT_TRUE(notifier.isPolling());
    QSignalSpy refreshed(&notifier, &ScheduledJobsNotifier::changed);
    QTRY_VERIFY(refreshed.count() >= 2);  // the poll while a job runs

    test::await(scheduler->runJobNow(QStringLiteral("a")));  // returns at once
    test::await(scheduler->tick());
    // Both a manual run and a second tick were asked for while the first run was held, and neither
    // started the body again or queued another run.
    EXPECT_EQ(runs.value(QStringLiteral("a")), 1);

    release->finish();
    test::await(std::move(ticking));
    EXPECT_EQ(scheduler->runsOf(QStringLiteral("a")).size(), 1);
    // One start and one done event for three requests: the two refused ones left no trace in the
    // events or the run history.
    EXPECT_EQ(events, (QStringList{"a:start", "a:done"}));
    EXPECT_FALSE(notifier.state()[0].running);
    EXPECT_FALSE(notifier.isPolling());
}

TEST(SchedulerRegistry, TheBuiltInTableAndItsForwardingToTheProcessingList)
{
    auto prefs = std::make_shared<MemoryPreferences>();
    BackgroundJobGate gate;
    ProcessingCenter processing;
    SchedulerEnv env;
    env.preferences = prefs;
    env.gate = &gate;
    // The scheduler's own timers are under test here, so the delays are cut to milliseconds while
    // the job intervals stay as they are in the table.
    env.timings.firstTick = 5ms;
    env.timings.period = 20ms;
    int rescans = 0;
    JobBodies bodies;
    bodies.insert(QStringLiteral("library_rescan"), [&rescans]() -> QCoro::Task<std::optional<qint64>> {
        ++rescans;
        co_return std::optional<qint64>(3);
    });
    // Only this job may run: the others have no work here and would fail.
    for (const BuiltInJob& row : builtInJobs())
        if (QLatin1String(row.id) != QLatin1String("library_rescan"))
            test::await(BackgroundMaintenanceScheduler::enabledKey(QString::fromLatin1(row.id)).store(*prefs, false));
    // The switches are stored before the scheduler is created, so its first tick, 5 ms later,
    // already finds the other jobs off.
    auto scheduler = createBackgroundJobRegistry(env, processing, bodies);
    EXPECT_EQ(scheduler->jobs().size(), 16);
    EXPECT_EQ(scheduler->job(QStringLiteral("match_confidence_backfill"))->runsOutsideSlots, true);

    // The real timers with millisecond periods: the first tick and the period fire.
    QSignalSpy ticked(scheduler.get(), &BackgroundMaintenanceScheduler::ticked);
    QTRY_VERIFY_WITH_TIMEOUT(ticked.count() >= 2, 5000);
    // At least two ticks have passed, yet the body ran once, because its successful run was
    // recorded and the hour has not gone by.
    EXPECT_EQ(rescans, 1);  // hourly: not due again 20 ms later
    const auto entry = processing.findById(QStringLiteral("library_rescan"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->state, ProcessingState::done);
    EXPECT_EQ(entry->title, "Library rescan");
    EXPECT_EQ(scheduler->lastRunRecord(QStringLiteral("library_rescan"))->count, 3);

    // A job without a body is a missing wire: it fails.
    test::await(scheduler->runJobNow(QStringLiteral("duplicate_scan")));
    const auto failed = processing.findById(QStringLiteral("duplicate_scan"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->state, ProcessingState::failed);
    EXPECT_EQ(failed->error, QString("the job has no work"));
    // A built-in job given its body by id runs that body; its own failure
    // ends the entry failed with its text.
    EXPECT_TRUE(registerJobById(*scheduler, QStringLiteral("server_audit"), []() -> QCoro::Task<std::optional<qint64>> {
        throw PelError(QStringLiteral("The media server did not answer"));
        co_return std::nullopt;
    }));
    test::await(scheduler->runJobNow(QStringLiteral("server_audit")));
    const auto audit = processing.findById(QStringLiteral("server_audit"));
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->state, ProcessingState::failed);
    EXPECT_EQ(audit->error, QString("The media server did not answer"));
    EXPECT_TRUE(registerJobById(*scheduler, QStringLiteral("pipeline_schedules"), idleJobBody()));
    EXPECT_FALSE(registerJobById(*scheduler, QStringLiteral("nothing"), idleJobBody()));
    // Registering a body by id keeps the other settings from the table, so the job still has its
    // 15 minute interval. An id that is not in the table is refused with false.
    EXPECT_EQ(scheduler->job(QStringLiteral("pipeline_schedules"))->defaultInterval, 15min);
}

}  // namespace
}  // namespace pel::jobs
