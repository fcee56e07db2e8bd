// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/PelError.h"
#include "core/work/BackgroundJobGate.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace pel;

namespace {

// A job that runs until its release is completed, then fails or gives 1.
struct HeldJob {
    std::shared_ptr<QPromise<void>> release = std::make_shared<QPromise<void>>();
    bool fail = false;
    bool started = false;
    HeldJob() { release->start(); }
    std::function<QCoro::Task<int>()> job()
    {
        return [this]() -> QCoro::Task<int> {
            started = true;
            co_await release->future();
            if (fail)
                throw PelError("job failed");
            co_return 1;
        };
    }
    void finish() { release->finish(); }
};

QCoro::Task<QString> runAndCatch(BackgroundJobGate& gate, HeldJob& held, QString label)
{
    try {
        const int v = co_await gate.run<int>(held.job(), label);
        co_return QString::number(v);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
}

TEST(BackgroundJobGate, TwoSlotsFirstComeFirstServedAndFailuresFreeTheirSlot)
{
    BackgroundJobGate gate;
    HeldJob a, b, c;
    a.fail = true;
    auto ta = runAndCatch(gate, a, "A");
    auto tb = runAndCatch(gate, b, "B");
    auto tc = runAndCatch(gate, c, "C");
    test::drainPendingWork();
    EXPECT_EQ(gate.running(), 2);
    EXPECT_EQ(gate.runningLabels(), (QStringList{"A", "B"}));
    EXPECT_EQ(gate.waitingLabels(), QStringList{"C"});
    EXPECT_FALSE(c.started);

    a.finish();
    EXPECT_EQ(test::await(std::move(ta)), "job failed");
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.started; }, 2000));
    EXPECT_EQ(gate.running(), 2);
    EXPECT_EQ(gate.runningLabels(), (QStringList{"B", "C"}));
    b.finish();
    c.finish();
    EXPECT_EQ(test::await(std::move(tb)), "1");
    EXPECT_EQ(test::await(std::move(tc)), "1");
    EXPECT_EQ(gate.running(), 0);
    EXPECT_TRUE(gate.runningLabels().isEmpty());
}

TEST(BackgroundJobGate, PauseHoldsNewJobsNotRunningOnes)
{
    BackgroundJobGate gate;
    HeldJob a, b, c;
    auto ta = runAndCatch(gate, a, "A");
    auto tb = runAndCatch(gate, b, "B");
    test::drainPendingWork();
    gate.setPaused(true);
    auto tc = runAndCatch(gate, c, "C");
    a.finish();
    b.finish();
    EXPECT_EQ(test::await(std::move(ta)), "1");
    EXPECT_EQ(test::await(std::move(tb)), "1");
    test::drainPendingWork();
    EXPECT_FALSE(c.started);
    EXPECT_EQ(gate.waitingLabels(), QStringList{"C"});
    EXPECT_EQ(gate.pauseWaiters(), 1) << "C is parked on the pause";
    gate.setPaused(false);
    EXPECT_EQ(gate.pauseWaiters(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.started; }, 2000));
    c.finish();
    EXPECT_EQ(test::await(std::move(tc)), "1");
}

TEST(BackgroundJobGate, PlaybackHoldsKeepTheGateShut)
{
    BackgroundJobGate gate;
    QSignalSpy spy(&gate, &BackgroundJobGate::changes);
    gate.releasePlaybackHold();
    EXPECT_EQ(spy.count(), 0);  // no hold: nothing happens

    gate.holdForPlayback();
    gate.holdForPlayback();
    bool resumed = false;
    // Named closures: a coroutine lambda's captures live in the closure object.
    auto parkFirst = [&]() -> QCoro::Task<> {
        co_await gate.waitWhilePaused();
        resumed = true;
    };
    auto waiter = parkFirst();
    gate.releasePlaybackHold();
    test::drainPendingWork();
    EXPECT_FALSE(resumed);
    gate.setPaused(true);
    gate.releasePlaybackHold();
    gate.setPaused(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return resumed; }, 2000));

    gate.holdForPlayback();
    gate.setPaused(true);
    gate.setPaused(false);  // a video still plays
    bool second = false;
    auto parkSecond = [&]() -> QCoro::Task<> {
        co_await gate.waitWhilePaused();
        second = true;
    };
    auto waiter2 = parkSecond();
    test::drainPendingWork();
    EXPECT_FALSE(second);
    gate.clearPlaybackHolds();
    EXPECT_TRUE(QTest::qWaitFor([&] { return second; }, 2000));
}

TEST(RunConcurrently, AtMostTheWorkerCountAndStopEndsTakingItems)
{
    QList<int> items;
    for (int i = 0; i < 10; ++i)
        items << i;
    int inFlight = 0, peak = 0;
    QList<int> started;
    std::function<QCoro::Task<>(int)> action = [&](int item) -> QCoro::Task<> {
        started << item;
        peak = std::max(peak, ++inFlight);
        QTimer t;
        t.setSingleShot(true);
        t.start(5);
        co_await t;
        --inFlight;
        if (item == 3)
            throw PelError("bad item");
    };
    QList<int> failed;
    test::await(
        runConcurrently<int>(items, 4, action, {}, [&](const int& item, std::exception_ptr) { failed << item; }));
    EXPECT_EQ(peak, 4);
    EXPECT_EQ(started, items);
    EXPECT_EQ(failed, QList<int>{3});

    started.clear();
    test::await(runConcurrently<int>(items, 4, action, [&] { return started.size() >= 6; }));
    EXPECT_EQ(started.size(), 6);
    test::await(runConcurrently<int>({}, 4, action));
}

}  // namespace
