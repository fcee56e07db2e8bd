// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Duplicates page to PNG for a person to look at (PEL_SHOTS_DIR);
// compares nothing.
#include "jobs/duplicates/ui/DuplicatesPage.h"
#include "tests/jobs/duplicates/DuplicatesTestSupport.h"
#include "tests/support/RenderShots.h"

#include <QToolButton>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::dup;
using namespace pel::duptest;

TEST(RenderShots, DuplicatesPage)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    Library w;
    auto controller = w.controller();
    test::await(controller->scan());
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const bool open : {false, true}) {
            DuplicatesPageLinks l;
            l.controller = controller.get();
            l.now = [&w] { return w.now.addSecs(600); };
            auto* page = new DuplicatesPage(l);
            std::unique_ptr<QWidget> window(test::showInShotWindow(page, frame.size));
            if (open)
                for (QToolButton* t : page->findChildren<QToolButton*>())
                    if (t->objectName().startsWith(QStringLiteral("dup-toggle-")))
                        t->setChecked(true);
            EXPECT_TRUE(test::saveShot(window.get(),
                                       open ? QStringLiteral("duplicates_open") : QStringLiteral("duplicates"), frame));
        }
    });
}
