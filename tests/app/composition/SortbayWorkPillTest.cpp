// SPDX-License-Identifier: GPL-3.0-or-later
// The Sortbay's work pill as the program puts it together: it counts the
// Sortbay's own lookups with every other piece of background work, and
// opens the Processing list.

#include "app/composition/CompositionRoot.h"
#include "tests/app/composition/TestRoot.h"
#include "app/composition/OpenDatabase.h"
#include "app/composition/ui/SortbayScreens.h"
#include "app/shell/ControllerStartupParts.h"
#include "jobs/ui/ProcessingPanel.h"
#include "jobs/ui/WorkStatusIndicator.h"
#include "naming/sortbay/SortbayQueue.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

TEST(SortbayWorkPill, ShowsTheSortbaysOwnLookupsAndOpensTheProcessingList)
{
    test::TempDir data;
    auto root = makeTestRoot(data);
    root->createDatabase();
    ASSERT_NE(root->open(), nullptr);
    {
        std::unique_ptr<QWidget> screen(makeSortbayScreen(*root, *root->open(), {}));
        screen->resize(1280, 720);
        screen->show();
        // The header is built a turn after the frame.
        QTRY_VERIFY_WITH_TIMEOUT(screen->findChild<WorkStatusIndicator*>() != nullptr, 5000);
        auto* pill = screen->findChild<WorkStatusIndicator*>();
        pill->refresh();
        EXPECT_EQ(pill->label(), QStringLiteral("Idle"));

        // An item of the Sortbay's own pass being looked up.
        SortbayQueue& queue = root->open()->jobs().startupParts().sortbayQueue();
        queue.itemProgress().setItemProgress(7, QStringLiteral("Heat.1995.mkv"), QStringLiteral("API pass..."));
        QTRY_COMPARE_WITH_TIMEOUT(pill->runningCount(), 1, 5000);
        EXPECT_EQ(pill->label(), QStringLiteral("Processing"));

        QTest::mouseClick(pill, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pill->panel() != nullptr, 5000);

        queue.itemProgress().removeItemProgress(7);
        QTRY_COMPARE_WITH_TIMEOUT(pill->runningCount(), 0, 5000);
        EXPECT_EQ(pill->label(), QStringLiteral("Idle"));
        if (pill->panel())
            pill->panel()->close();
    }
    test::drainPendingWork();
    test::await(root->shutdown());
}

// The Sortbay's header with its work pill while one of its lookups runs.
TEST(RenderShots, SortbayHeaderWithTheWorkPill)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    test::TempDir data;
    auto root = makeTestRoot(data);
    root->createDatabase();
    ASSERT_NE(root->open(), nullptr);
    SortbayQueue& queue = root->open()->jobs().startupParts().sortbayQueue();
    queue.itemProgress().setItemProgress(7, QStringLiteral("Heat.1995.mkv"), QStringLiteral("API pass..."));
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        std::unique_ptr<QWidget> window(
            test::showInShotWindow(makeSortbayScreen(*root, *root->open(), {}), frame.size));
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<WorkStatusIndicator*>() != nullptr, 5000);
        auto* pill = window->findChild<WorkStatusIndicator*>();
        QTRY_COMPARE_WITH_TIMEOUT(pill->runningCount(), 1, 5000);
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("sortbay_work_pill"), frame));
    });
    queue.itemProgress().removeItemProgress(7);
    test::drainPendingWork();
    test::await(root->shutdown());
}

}  // namespace
}  // namespace pel::app
