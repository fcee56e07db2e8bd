// SPDX-License-Identifier: GPL-3.0-or-later
// Awaiting a future whose promise lives on another thread and lets go of it
// only after the awaiting side has its result.

#include "core/work/PoolRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPromise>
#include <QTest>

#include <future>
#include <memory>
#include <thread>

using namespace pel;

namespace {

QCoro::Task<QList<int>> awaitTaken(QFuture<QList<int>> future, int* resumed)
{
    QList<int> value = co_await takeResult(std::move(future));
    ++*resumed;
    co_return value;
}

}  // namespace

// The database worker finishes its promise and drops it a moment later on its
// own thread; by then the awaiting side may have taken the result. That must
// not count as a second finish: the awaiting frame is gone by then.
TEST(TakeResult, APromiseDroppedAfterTheResultWasTakenResumesNothingAgain)
{
    for (int round = 0; round < 20; ++round) {
        std::promise<void> taken;
        auto promise = std::make_shared<QPromise<QList<int>>>();
        promise->start();
        QFuture<QList<int>> future = promise->future();
        // Another watcher of the same future sees each finish the awaiting side would.
        QFutureWatcher<QList<int>> watcher;
        int finishes = 0;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, [&finishes] { ++finishes; });
        watcher.setFuture(future);
        std::thread worker([promise = std::move(promise), taken = taken.get_future()]() mutable {
            promise->addResult(QList<int>{1, 2, 3});
            promise->finish();
            taken.wait();
            promise.reset();
        });
        int resumed = 0;
        const QList<int> value = syncWait(awaitTaken(std::move(future), &resumed));
        taken.set_value();
        worker.join();
        // Whatever the dropped promise posted is delivered now.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_EQ(value, (QList<int>{1, 2, 3}));
        EXPECT_EQ(resumed, 1);
        EXPECT_EQ(finishes, 1) << "round " << round;
    }
}

// A promise dropped without a result (its work was abandoned) is an error,
// not a default value or a crash.
TEST(TakeResult, APromiseDroppedWithoutAResultIsAnError)
{
    QFuture<QList<int>> future;
    {
        QPromise<QList<int>> promise;
        promise.start();
        future = promise.future();
    }
    int resumed = 0;
    EXPECT_ANY_THROW(syncWait(awaitTaken(std::move(future), &resumed)));
    EXPECT_EQ(resumed, 0);
}
