// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/AfterFirstPaint.h"
#include "tests/support/TestSupport.h"

#include <QEvent>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

using namespace std::chrono_literals;

// Checks when deferred work is let go: after a page's first frame, without one if the page is
// hidden or destroyed, and not at all once its context is gone. The counter is installed as an
// event filter on the page, so the first test can record how many paints had arrived when the work
// ran. The second test runs a table of such cases with a short time limit.
class FrameCount final : public QObject {
public:
    int frames = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++frames;
        // Returning false passes the event on, so the page still paints.
        return false;
    }
};

TEST(AfterFirstPaint, AShownPageRunsTheWorkOnlyAfterItsFirstFrame)
{
    QWidget page;
    FrameCount count;
    page.installEventFilter(&count);
    page.resize(300, 200);
    page.show();
    // Starts at -1 to tell "not run yet" from "run after 0 frames", which must fail.
    int framesAtWork = -1;
    // A long wait: only the frame may let the work go.
    runAfterFirstPaint(
        &page, &page, [&] { framesAtWork = count.frames; }, 60s);
    EXPECT_EQ(framesAtWork, -1) << "never in the turn that asks";
    QTRY_VERIFY(framesAtWork >= 0);
    EXPECT_GE(framesAtWork, 1);
}

TEST(AfterFirstPaint, WhatHoldsNoFrameBackLetsTheWorkRunOnceAndAGoneContextDropsIt)
{
    struct Case {
        const char* name;
        bool shown;
        bool pageGoes;
        bool contextGoes;
        int runs;
    };
    const Case cases[] = {
        {"a page not on screen", false, false, false, 1},
        {"a page that goes before it draws", true, true, false, 1},
        {"a context that goes first", true, false, true, 0},
        {"a page drawn", true, false, false, 1},
    };
    for (const Case& c : cases) {
        auto page = std::make_unique<QWidget>();
        auto context = std::make_unique<QObject>();
        page->resize(200, 100);
        if (c.shown)
            page->show();
        int runs = 0;
        runAfterFirstPaint(
            page.get(), context.get(), [&runs] { ++runs; }, 50ms);
        // Checked before the event loop turns: even a hidden page must not run the work inside the
        // call.
        EXPECT_EQ(runs, 0) << c.name;
        if (c.pageGoes)
            page.reset();
        if (c.contextGoes)
            context.reset();
        if (c.runs > 0)
            QTRY_COMPARE(runs, c.runs);
        // Once, and never again once its time has passed.
        EXPECT_STAYS_TRUE_FOR(runs == c.runs, 150);
        test::drainPendingWork();
        EXPECT_EQ(runs, c.runs) << c.name;
    }
}

}  // namespace
}  // namespace pel::app
