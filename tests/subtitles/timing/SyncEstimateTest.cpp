// SPDX-License-Identifier: GPL-3.0-or-later
// The speech-free length check over many subtitles.

#include "subtitles/timing/SyncEstimate.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(SyncEstimate, SpanAndLengths)
{
    struct Case {
        double video;
        const char* lastStamp;
        double expected;
    };
    const Case cases[] = {{2700, "00:44:58,000", 0},
                          {2700, "00:40:00,000", 150},
                          {2700, "00:44:55,000", 0},
                          {2700, "00:44:54,500", 2.75}};
    for (const Case& c : cases) {
        const QString text = QStringLiteral("1\n00:00:01,000 --> %1\nHi\n\n").arg(QString::fromUtf8(c.lastStamp));
        EXPECT_DOUBLE_EQ(syncEstimateFromLengths(c.video, subtitleSpanSeconds(text, "srt")), c.expected) << c.lastStamp;
    }
    EXPECT_EQ(subtitleSpanSeconds("Dialogue: 0,0:00:01.00,1:02:03.45,Default,,0,0,0,,Hi", "ass"), 3723.45);
    EXPECT_FALSE(subtitleSpanSeconds("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHi\n", "vtt"));
    EXPECT_EQ(subtitleSpanSeconds("123:00:00,000 and 00:00:02,000", "srt"), 2.0);
    EXPECT_FALSE(subtitleSpanSeconds("no times", "srt"));
    EXPECT_EQ((SyncEstimateCounts{3, 1}).summary(), "Sync check complete: 3 checked, 1 may need adjustment");
}

TEST(SyncEstimate, CountsTheLibrarysSubtitles)
{
    dbtest::StartupDatabase database;
    test::TempDir dir;
    const QString video = test::makeMedia(dir.filePath("ep.mkv"), test::MediaSpec{});
    ASSERT_FALSE(video.isEmpty());
    const QString fits = dir.write("ep.en.srt", "1\n00:00:00,500 --> 00:00:01,900\nHi\n\n");
    const QString longer = dir.write("film.en.srt", "1\n00:00:00,500 --> 00:00:30,000\nHi\n\n");
    db::LibraryEpisode e = dbtest::libraryEpisode(video);
    e.hasSubtitle = true;
    e.subtitlePath = fits;
    test::await(database->saveRecord(e, db::InsertMode::Plain));
    db::LibraryMovie m = dbtest::libraryMovie(video);
    m.hasSubtitle = true;
    m.subtitlePath = longer;
    test::await(database->saveRecord(m, db::InsertMode::Plain));
    db::LibraryMovie none = dbtest::libraryMovie(dir.filePath("other.mkv"));
    test::await(database->saveRecord(none, db::InsertMode::Plain));

    SyncEstimator estimator(*database, [] { return std::optional<QString>(test::ffprobePath()); });
    const SyncEstimateCounts counts = test::await(estimator.run());
    EXPECT_EQ(counts.checked, 2);
    EXPECT_EQ(counts.mayNeedAdjustment, 1);
    SyncEstimator without(*database, [] { return std::optional<QString>(); });
    EXPECT_EQ(test::await(without.run()).mayNeedAdjustment, 0);
}

}  // namespace
}  // namespace pel
