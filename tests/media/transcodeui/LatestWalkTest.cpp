// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/LatestWalk.h"
#include "tests/support/HeldWorkPool.h"

#include <gtest/gtest.h>

#include <QList>
#include <QTest>

#include <atomic>

namespace pel {
namespace {

// Requests made while the pool is busy: only the latest is walked and shown,
// however many came before it; a small one is walked and shown at once.
TEST(LatestWalk, OnlyTheLatestOfQuickRequestsIsWalkedAndShown)
{
    LatestWalk<int> walk;
    std::atomic<int> walked{0};
    QList<int> shown;
    const qsizetype large = LatestWalk<int>::kAtOnce;
    {
        test::HeldWorkPool pool;
        ASSERT_TRUE(pool.held());
        for (int request = 1; request <= 3; ++request)
            walk.run(
                large,
                [&walked, request] {
                    ++walked;
                    return request;
                },
                [&shown](int result) { shown << result; });
        EXPECT_FALSE(walk.isSettled());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return walk.isSettled(); }, 10000));
    EXPECT_EQ(walked.load(), 1);
    EXPECT_EQ(shown, QList<int>{3});

    walk.run(
        large - 1,
        [&walked] {
            ++walked;
            return 4;
        },
        [&shown](int result) { shown << result; });
    EXPECT_TRUE(walk.isSettled());
    EXPECT_EQ(walked.load(), 2);
    EXPECT_EQ(shown, (QList<int>{3, 4}));
}

}  // namespace
}  // namespace pel
