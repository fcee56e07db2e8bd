// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/TrackedWork.h"
#include "tests/support/TestSupport.h"

#include <QCoroTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

// These tests run short timed coroutines through TrackedWork and check its count, its wait for
// idle and its closing. The timer here is a local of the coroutine, so it lives in the suspended
// frame until it fires. The lambdas capture locals of the test by reference, so each test waits
// for idle before those locals go.
QCoro::Task<> sleepFor(std::chrono::milliseconds wait)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(wait);
    co_await timer;
}

TEST(TrackedWork, CountsRunningWorkAndWaitsForItOnItsOwnThread)
{
    TrackedWork work;
    int finished = 0;
    std::optional<QString> failure;
    ASSERT_TRUE(work.start([&]() -> QCoro::Task<> {
        co_await sleepFor(std::chrono::milliseconds(30));
        ++finished;
    }));
    ASSERT_TRUE(work.start(
        [&]() -> QCoro::Task<> {
            co_await sleepFor(std::chrono::milliseconds(10));
            throw std::runtime_error("broken");
        },
        [&](const QString& e) { failure = e; }));
    // Both coroutines have started and are suspended on their timers, so two are counted and
    // neither has finished.
    EXPECT_EQ(work.running(), 2);
    EXPECT_TRUE(test::await(work.idleWithin(std::chrono::seconds(5))));
    EXPECT_EQ(work.running(), 0);
    // Only the first body reaches its increment. The second throws after 10 ms, still leaves the
    // count, and hands its message to the failure callback.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(failure, QStringLiteral("broken"));
}

TEST(TrackedWork, AwaitingIdleEndsWithTheWorkOrAfterTheWholeLimit)
{
    using namespace std::chrono;
    TrackedWork work;
    EXPECT_TRUE(test::await(work.idleWithin(milliseconds(0))));  // nothing runs
    work.start([]() -> QCoro::Task<> { co_await sleepFor(milliseconds(40)); });
    EXPECT_TRUE(test::await(work.idleWithin(seconds(5))));

    work.start([]() -> QCoro::Task<> { co_await sleepFor(milliseconds(400)); });
    const steady_clock::time_point start = steady_clock::now();
    // The work needs 400 ms and the limit is 120 ms, so the wait gives up with false, and not
    // before the limit has passed.
    EXPECT_FALSE(test::await(work.idleWithin(milliseconds(120))));
    EXPECT_GE(steady_clock::now() - start, milliseconds(120));
    // Running out of time cancels nothing: the work is still counted, and the next wait sees it
    // end.
    EXPECT_EQ(work.running(), 1);
    EXPECT_TRUE(test::await(work.idleWithin(seconds(5))));
}

TEST(TrackedWork, ClosingRefusesNewWorkAndTellsRunningWorkToStop)
{
    TrackedWork work;
    const std::function<bool()> stopping = work.stopCheck();
    int steps = 0;
    std::optional<QString> failure;
    work.start(
        [&]() -> QCoro::Task<> {
            for (int i = 0; i < 100; ++i) {
                work.throwIfStopping();
                ++steps;
                co_await sleepFor(std::chrono::milliseconds(5));
            }
        },
        [&](const QString& e) { failure = e; });
    // Closing must meet work that is already under way, so at least two steps are awaited first.
    QTRY_VERIFY_WITH_TIMEOUT(steps >= 2, 10000);
    work.beginClosing();
    EXPECT_TRUE(stopping());
    EXPECT_TRUE(test::await(work.idleWithin(std::chrono::seconds(5))));
    // The loop asks before each step, so it ends at the first check after closing, far short of
    // its 100 steps.
    EXPECT_LT(steps, 100);
    EXPECT_EQ(failure, QStringLiteral("the program is closing"));

    bool ran = false;
    EXPECT_FALSE(work.start([&]() -> QCoro::Task<> {
        ran = true;
        co_return;
    }));
    // After closing, start answers false while run throws WorkClosing; in neither case does the
    // body begin.
    EXPECT_THROW(test::await(work.run([&]() -> QCoro::Task<> {
                     ran = true;
                     co_return;
                 })),
                 WorkClosing);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace pel::app
