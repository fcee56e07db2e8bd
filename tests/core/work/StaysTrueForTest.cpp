// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The wait that proves nothing happens: it lets events run for the whole
// interval when nothing does, and ends at the first look after something did.
TEST(StaysTrueFor, HoldsThroughTheIntervalOrEndsAtTheFirstChange)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(pel::test::staysTrueFor([] { return true; }, 60ms));
    EXPECT_GE(clock.elapsed(), 60);

    bool changed = false;
    QTimer::singleShot(20ms, [&changed] { changed = true; });  // runs only while the wait lets events run
    clock.restart();
    EXPECT_FALSE(pel::test::staysTrueFor([&changed] { return !changed; }, 30s));
    EXPECT_TRUE(changed);
    EXPECT_LT(clock.elapsed(), 30000);

    EXPECT_FALSE(pel::test::staysTrueFor([] { return false; }, 30s)) << "false at the first look";
}

}  // namespace
