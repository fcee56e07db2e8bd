// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/ProgramStartupServices.h"
#include "app/shell/FirstFrameStartup.h"
#include "app/shell/WindowLifecycle.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "tests/support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

// A clock the test moves by hand.
struct ManualClock {
    // The start is a fixed date and time, so no result depends on when the tests run.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
    // The returned function reads `now` through `this` at each call, so code that already holds it
    // sees later advances. The clock must therefore outlive that code and must not be copied or
    // moved after this call.
    std::function<QDateTime()> fn()
    {
        return [this] { return now; };
    }
    void advance(int seconds) { now = now.addSecs(seconds); }
};

// The lock of the owning part, reduced to its rule: engage when the whole
// seconds away reach the delay.
class DelayLock final : public AppLockService {
public:
    explicit DelayLock(qint64 delay) : m_delay(delay) {}
    QCoro::Task<bool> isLockSet() override { co_return true; }
    QCoro::Task<bool> lockOnResume(qint64 awaySeconds) override
    {
        // The value is recorded before the decision, so a test can tell a return that did not lock
        // from one that never asked. The comparison includes equality: exactly 10 seconds away
        // with a delay of 10 locks.
        returns << awaySeconds;
        co_return awaySeconds >= m_delay;
    }
    QList<qint64> returns;

private:
    qint64 m_delay;
};

// Stands in for the background-work gate with two plain fields that the tests set directly.
// Pausing is ignored, and clearing drops the whole hold count to zero instead of releasing one
// hold.
class HeldGate final : public BackgroundWorkControl {
public:
    void setPaused(bool) override {}
    int playbackHolds() const override { return holds; }
    void clearPlaybackHolds() override { holds = 0; }
    bool anyPlayerPlaying() const override { return playing; }
    int holds = 0;
    bool playing = false;
};

// Runs the same 30 seconds away against two delays: 30 is below 60, so nothing locks, and 30
// reaches 10, so the `locked` signal comes once.
TEST(WindowReturn, MinimisedLongerThanTheDelayLocks)
{
    struct Case {
        qint64 delay;
        bool locks;
    };
    for (const Case c : {Case{60, false}, Case{10, true}}) {
        ManualClock clock;
        DelayLock lock(c.delay);
        HeldGate gate;
        WindowLifecycle lifecycle(lock, gate, clock.fn());
        int locked = 0;
        QObject::connect(&lifecycle, &WindowLifecycle::locked, [&] { ++locked; });
        lifecycle.onMinimise();
        clock.advance(30);
        lifecycle.onRestore();
        // Asserted before the signal count, because that count only means something if exactly one
        // return of 30 seconds was passed on.
        ASSERT_EQ(lock.returns, QList<qint64>{30});
        EXPECT_EQ(locked, c.locks ? 1 : 0);
        // A restore without a minimise before it is no return.
        lifecycle.onRestore();
        EXPECT_EQ(lock.returns.size(), 1);
    }
}

// Minimised at 12:00:00, paused at 12:00:05 and resumed at 12:00:10 must give 10000 ms. If the
// pause overwrote the stored time, the result would be 5000 ms.
TEST(WindowReturn, PausedWhileMinimisedKeepsTheFirstAwayTime)
{
    ManualClock clock;
    AwayTracker away(clock.fn());
    away.onMinimise();
    const QDateTime first = clock.now;
    clock.advance(5);
    EXPECT_EQ(away.onLifecycle(LifecycleState::paused), std::nullopt);
    EXPECT_EQ(away.awaySince(), first);
    clock.advance(5);
    EXPECT_EQ(away.onLifecycle(LifecycleState::resumed), std::chrono::milliseconds(10000));
    // Resuming uses up the away time, so one absence cannot be counted twice.
    EXPECT_EQ(away.awaySince(), std::nullopt);
    // Resumed with no away time gives zero.
    EXPECT_EQ(away.onLifecycle(LifecycleState::resumed), std::chrono::milliseconds(0));
}

TEST(WindowReturn, NoReturnIsHandledWhileTheLockScreenIsUp)
{
    ManualClock clock;
    // A delay of 0 would lock on any return, so an empty `returns` shows that the lock was never
    // asked, not that it declined.
    DelayLock lock(0);
    HeldGate gate;
    WindowLifecycle lifecycle(lock, gate, clock.fn());
    lifecycle.setLockShowingCheck([] { return true; });
    lifecycle.onLifecycleChange(LifecycleState::hidden);
    clock.advance(100);
    lifecycle.onLifecycleChange(LifecycleState::resumed);
    EXPECT_TRUE(lock.returns.isEmpty());
}

// Resumes twice with two holds on the gate. While a player reports playing, the holds are genuine
// and stay at 2; once none does, the same event clears them and logs it.
TEST(WindowReturn, AStalePlaybackHoldIsReleasedOnResume)
{
    DelayLock lock(1000);
    HeldGate gate;
    WindowLifecycle lifecycle(lock, gate);
    gate.holds = 2;
    gate.playing = true;
    lifecycle.onLifecycleChange(LifecycleState::resumed);
    EXPECT_EQ(gate.holds, 2);
    gate.playing = false;
    // Capturing begins after the first resume, so the line found below belongs to the second one.
    LogCapture log;
    lifecycle.onLifecycleChange(LifecycleState::resumed);
    EXPECT_EQ(gate.holds, 0);
    EXPECT_TRUE(log.contains(
        QStringLiteral("Releasing a stale playback hold on the background-work gate — no player reports playing.")));
}

// Every first-frame call, recorded; failures where the test asks for them.
class RecordingFirstFrame final : public FirstFrameServices {
public:
    // Nothing here suspends, and a QCoro task starts running as soon as it is called, so the call
    // is recorded and finished before the caller goes on.
    QCoro::Task<> initAppController() override { co_return note("init"); }
    QCoro::Task<> loadServiceStatus() override { co_return note("status"); }
    QCoro::Task<> refreshSupportUnread() override
    {
        note("support");
        if (failStartChecks)
            throw PelError(QStringLiteral("The support server did not answer"));
        // This keeps the function a coroutine, as it contains no other `co_` keyword. The
        // exception above is then held in the task and reaches whoever awaits it.
        co_return;
    }
    void createPipelineLanes() override { note("lanes"); }
    QCoro::Task<> restoreTranscodeQueue() override
    {
        note("restore");
        if (failRestore)
            throw std::runtime_error("restore broke");
        co_return;
    }
    QCoro::Task<> scheduleTranscodeAutoResume() override { co_return note("autoResume"); }
    QCoro::Task<> resumeSubtitleJobs() override { co_return note("subtitles"); }
    QCoro::Task<> startStorageHealthCheck() override
    {
        note("storage");
        if (failStartChecks)
            throw PelError(QStringLiteral("The mount table could not be read"));
        co_return;
    }
    void createBackgroundJobRegistry() override { note("registry"); }
    void registerPipelineScheduleJob() override { note("pipelineJob"); }
    void registerScheduledBackupJob() override { note("backupJob"); }
    QCoro::Task<> seedDefaultWorkflowRules() override { co_return note("rules"); }
    QCoro::Task<> sweepSmartRenameQueue() override
    {
        note("sweep");
        throw std::runtime_error("sweep broke");
        // Control never gets here, but the keyword makes the function a coroutine. Without it the
        // throw would leave the call itself instead of the awaited task.
        co_return;
    }
    QCoro::Task<int> applyChosenNamesToQueue() override
    {
        note("chosenNames");
        co_return 0;
    }
    QCoro::Task<int> refreshStaleSeries() override
    {
        note("series");
        co_return seriesUpdated;
    }
    // All steps append to the one list, so their position in `calls` is the order in which they
    // were started.
    void note(const char* what) { calls << QString::fromLatin1(what); }
    QStringList calls;
    bool failRestore = false;
    // The support count and the storage check fail.
    bool failStartChecks = false;
    // The tests rely on 0 producing no refresh line in the log, and on a positive number appearing
    // in it.
    int seriesUpdated = 0;
};

// Shortens the one-off delays but keeps them apart: storage at 20 ms, subtitles at 30 ms, series
// at 60 ms. A test that waits for the series step can then judge the other two. The repeating
// intervals are 100 seconds, so no second tick falls within a test.
ShellTimings quickTimings()
{
    ShellTimings t;
    t.subtitleResumeDelay = std::chrono::milliseconds(30);
    t.seriesRefreshDelay = std::chrono::milliseconds(60);
    t.storageFirstCheck = std::chrono::milliseconds(20);
    t.storageCheckEvery = std::chrono::milliseconds(100000);
    t.serviceStatusEvery = std::chrono::milliseconds(100000);
    return t;
}

TEST(FirstFrame, RunsTheListOnceInOrderAndTheDelayedSteps)
{
    RecordingFirstFrame services;
    // The queue restore throws a plain `std::runtime_error`, and the expected list below still
    // continues with `autoResume`.
    services.failRestore = true;
    services.seriesUpdated = 3;
    const ShellTimings t = quickTimings();
    StorageWatch storage(services, t);
    ServiceStatusPolling status(services, t);
    FirstFrameStartup startup(services, storage, status, t);
    LogCapture log;
    startup.run();
    EXPECT_TRUE(startup.isStarted());
    // The subtitle, storage and series steps are absent because they wait for their timers, and no
    // event loop has run since `run()`.
    EXPECT_EQ(services.calls, (QStringList{"init", "status", "support", "lanes", "restore", "autoResume", "registry",
                                           "pipelineJob", "backupJob", "rules", "sweep", "chosenNames"}));
    // A second first-frame call starts nothing.
    startup.run();
    EXPECT_EQ(services.calls.count(QStringLiteral("init")), 1);
    // The series step has the longest delay, so once it is recorded the two shorter ones must have
    // fired as well.
    QTRY_VERIFY(services.calls.contains(QStringLiteral("series")));
    EXPECT_TRUE(services.calls.contains(QStringLiteral("subtitles")));
    EXPECT_TRUE(services.calls.contains(QStringLiteral("storage")));
    EXPECT_TRUE(log.contains(QStringLiteral("Background TVDB refresh: 3 series updated")));
    // The rename-queue sweep fails without a line, and the chosen names are
    // laid over the queue after it all the same.
    EXPECT_FALSE(log.contains(QStringLiteral("sweep broke")));
}

TEST(FirstFrame, TheSubtitleResumeIsSkippedOnceTheViewHasGoneButTheSeriesRefreshRuns)
{
    RecordingFirstFrame services;
    const ShellTimings t = quickTimings();
    StorageWatch storage(services, t);
    ServiceStatusPolling status(services, t);
    FirstFrameStartup startup(services, storage, status, t);
    startup.setMountedCheck([] { return false; });
    LogCapture log;
    startup.run();
    // Waiting for the 60 ms step gives the 30 ms subtitle step time to come due, so its absence
    // below is a real skip and not an early look.
    QTRY_VERIFY(services.calls.contains(QStringLiteral("series")));
    test::drainPendingWork();
    EXPECT_FALSE(services.calls.contains(QStringLiteral("subtitles")));
    EXPECT_FALSE(log.contains(QStringLiteral("Background TVDB refresh")));
}

TEST(FirstFrame, StorageAndStatusTimersStartOnceAndFocusChecksAreThrottled)
{
    RecordingFirstFrame services;
    ShellTimings t = quickTimings();
    // The first timed check is pushed out to 100 seconds, so the checks counted here come from
    // focus calls alone.
    t.storageFirstCheck = std::chrono::milliseconds(100000);
    StorageWatch storage(services, t);
    ManualClock clock;
    storage.setClock(clock.fn());

    storage.refreshOnFocus();  // not started: nothing
    EXPECT_EQ(services.calls.count(QStringLiteral("storage")), 0);
    storage.start();
    storage.start();
    storage.refreshOnFocus();
    // Focus calls at 0, 30 and 61 seconds give two checks: the one at 30 is too soon after the
    // first, and the one at 61 is let through.
    clock.advance(30);
    storage.refreshOnFocus();
    EXPECT_EQ(services.calls.count(QStringLiteral("storage")), 1);
    clock.advance(31);
    storage.refreshOnFocus();
    EXPECT_EQ(services.calls.count(QStringLiteral("storage")), 2);

    ServiceStatusPolling status(services, t);
    status.startPolling();
    status.startPolling();
    // The first status load happens at once, without waiting for the interval, and the second
    // start adds neither a load nor a failure.
    EXPECT_EQ(services.calls.count(QStringLiteral("status")), 1);
    EXPECT_TRUE(status.isPolling());
}

TEST(FirstFrame, FailedSupportAndStorageChecksAreLoggedAndTheStartGoesOn)
{
    RecordingFirstFrame services;
    services.failStartChecks = true;
    const ShellTimings t = quickTimings();
    StorageWatch storage(services, t);
    ServiceStatusPolling status(services, t);
    FirstFrameStartup startup(services, storage, status, t);
    LogCapture log;
    startup.run();
    // The storage failure arrives last, after its 20 ms timer, while the support failure belongs
    // to the list that `run()` works through directly. Waiting for this line therefore covers
    // both.
    QTRY_VERIFY(
        log.contains(QStringLiteral("StorageHealth: check could not start: The mount table could not be read")));
    EXPECT_TRUE(log.contains(QStringLiteral("support unread refresh failed: The support server did not answer")));
    EXPECT_TRUE(services.calls.contains(QStringLiteral("chosenNames"))) << "the list goes on after the support count";
    EXPECT_FALSE(log.contains(QStringLiteral("series updated")));
}

}  // namespace
}  // namespace pel::app
