// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Duplicates page to PNG for a person to look at (PEL_SHOTS_DIR);
// compares nothing.
#include "jobs/duplicates/ui/DuplicateComparePicker.h"
#include "jobs/duplicates/ui/DuplicatesPage.h"
#include "tests/jobs/duplicates/DuplicatesTestSupport.h"
#include "tests/support/RenderShots.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::dup;
using namespace pel::duptest;

// Scans the fixture library once, then draws the page twice for each frame: with cards as they
// first appear, and with each listed card opened. All the pages share one controller, so no scan
// is repeated.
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
            // The page's clock stands at 10:10, ten minutes after the fixture's fixed 10:00, so
            // what it derives from the time does not change with the day of the run.
            l.now = [&w] { return w.now.addSecs(600); };
            l.compareSideBySide = [](QWidget*, DuplicateCompareSide, DuplicateCompareSide) -> QCoro::Task<> {
                co_return;
            };
            auto* page = new DuplicatesPage(l);
            std::unique_ptr<QWidget> window(test::showInShotWindow(page, frame.size));
            if (open) {
                for (const DuplicateGroupSummary& c : page->shownSummaries())
                    page->setCardOpen(c.group.key, true);
                // Lets events posted by opening the cards run before the picture is taken.
                QCoreApplication::processEvents();
            }
            EXPECT_TRUE(test::saveShot(window.get(),
                                       open ? QStringLiteral("duplicates_open") : QStringLiteral("duplicates"), frame));
        }
    });
}

// Draws the picker from hand-made copies, with no library, database or files behind them.
TEST(RenderShots, DuplicateComparePicker)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    QList<DuplicateCopy> copies;
    for (const char* name : {"Film.2020.2160p.HDR.mkv", "Film.2020.1080p.BluRay.x265.mkv", "Film (2020) copy.mkv"}) {
        DuplicateCopy c;
        c.fileName = QString::fromLatin1(name);
        c.path = QStringLiteral("/media/Films/") + c.fileName;
        // The size grows with the number of copies already added, giving 3, 6 and 9 billion bytes.
        // The list therefore starts smallest first, and the sort below has work to do.
        c.size = qint64(copies.size() + 1) * 3000000000LL;
        // The details thin out on purpose: the first copy has resolution and score, the second
        // only a resolution, the third neither, so the picture also shows missing values.
        if (copies.size() < 2)
            c.resolution = copies.isEmpty() ? QStringLiteral("2160p") : QStringLiteral("1080p");
        if (copies.size() == 0)
            c.qualityScore = 8.4;
        copies << c;
    }
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* picker = new DuplicateComparePicker(copiesBySizeDescending(copies));
        std::unique_ptr<QWidget> window(test::showInShotWindow(picker, frame.size));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("duplicate_compare_picker"), frame));
    });
}
