// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the audio quality page to PNG for a person to look at
// (PEL_SHOTS_DIR); compares nothing.

#include "subtitles/balance/ui/AudioBalanceReviewPage.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Seeds four measured files, then builds a new review page for each shot frame, waits for it to
// load, selects a row and saves a picture. The database is filled once and shared by the frames.
// The only checks are that the page lists the expected rows and that the picture could be saved.
TEST(RenderShots, AudioBalanceReviewPage)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    // The name is declared by the macro above and not used below, so this silences the compiler's
    // warning.
    Q_UNUSED(folder);
    dbtest::StartupDatabase database;
    AudioBalanceReportRows rows(*database);
    const struct {
        const char* path;
        AudioBalanceSeverity severity;
        double gap, range;
    } files[] = {
        {"/tv/Harbour Lights/Season 1/Harbour Lights S01E01.mkv", AudioBalanceSeverity::severe, 13.2, 24.5},
        {"/tv/Harbour Lights/Season 1/Harbour Lights S01E02.mkv", AudioBalanceSeverity::strong, 8.1, 11.0},
        {"/films/The Long Quiet (1998)/The Long Quiet (1998).mkv", AudioBalanceSeverity::strong, 0, 19.4},
        {"/films/Night Train/Night Train.mkv", AudioBalanceSeverity::mild, 4.5, 6.0},
    };
    for (const auto& f : files) {
        AudioBalanceMeasurement m;
        m.severity = f.severity;
        m.overallVolumeDb = -20;
        // The third file has a gap of 0, so its speech level equals the whole and only its range
        // of 19.4 stands out.
        m.speechBandVolumeDb = -20 - f.gap;
        m.loudnessRange = f.range;
        m.measuredAt = QDateTime::currentDateTimeUtc();
        test::await(rows.upsert(QString::fromUtf8(f.path), m));
    }
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        AudioBalanceReviewLinks links;
        links.database = database.database.get();
        auto* page = new AudioBalanceReviewPage(links);
        std::unique_ptr<QWidget> window(test::showInShotWindow(page, frame.size));
        // Three of the four, because the starting filter hides the mild file.
        QTRY_VERIFY(page->loaded() && page->model()->rowCount() == 3);
        // With a row selected, the selection bar is in the picture too.
        page->toggleSelected(QString::fromUtf8(files[1].path));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("audio_balance_review"), frame));
    });
}

}  // namespace
}  // namespace pel
