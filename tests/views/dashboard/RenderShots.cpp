// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Dashboard's pages over a small library to PNG for a person to
// look at (PEL_SHOTS_DIR); compares nothing.

#include "tests/support/RenderShots.h"
#include "tests/views/dashboard/DashboardFixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace pel::dashboard {
namespace {

TEST(RenderShots, Dashboard)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    Q_UNUSED(dir);
    fixture::DashboardFixture fx;
    fx.addSampleLibrary();
    pel::test::forEachShotFrame([&](const pel::test::ShotFrame& frame) {
        auto* view = new StatsDashboardView(fx.links());
        std::unique_ptr<QWidget> window(pel::test::showInShotWindow(view, frame.size));
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->loaded(); }, 5000));
        for (const char* page : {"overview", "quality", "activity", "servers"}) {
            view->selectPage(QString::fromLatin1(page));
            pel::test::settleForShot(window.get());
            EXPECT_TRUE(pel::test::saveShot(window.get(), QStringLiteral("dashboard_") + page, frame));
        }
    });
}

}  // namespace
}  // namespace pel::dashboard
