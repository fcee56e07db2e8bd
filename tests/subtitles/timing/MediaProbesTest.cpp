// SPDX-License-Identifier: GPL-3.0-or-later
// The preview's duration probe.

#include "subtitles/timing/MediaProbes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Both steps of the duration probe are checked: turning ffprobe's text into whole milliseconds,
// and running it on a generated clip. 12.3456 s is rounded up to 12346 ms, and text without a
// positive duration gives no value.
TEST(MediaProbes, DurationText)
{
    EXPECT_EQ(durationMsFromProbeText("12.3456\n"), 12346);
    EXPECT_FALSE(durationMsFromProbeText("N/A"));
    EXPECT_FALSE(durationMsFromProbeText(""));
    EXPECT_FALSE(durationMsFromProbeText("0.000000"));
}

TEST(MediaProbes, ProbesOnlyWithTheApplicationsOwnFfprobe)
{
    test::TempDir dir;
    const QString media = test::makeMedia(dir.filePath("clip.mkv"), test::MediaSpec{});
    ASSERT_FALSE(media.isEmpty());
    const std::optional<qint64> ms =
        test::await(probePreviewDurationMs(media, [] { return std::optional<QString>(test::ffprobePath()); }));
    ASSERT_TRUE(ms);
    EXPECT_NEAR(double(*ms), 2000, 100);
    // When the lookup yields no ffprobe path, the probe gives no value even though the clip is
    // readable.
    EXPECT_FALSE(test::await(probePreviewDurationMs(media, [] { return std::optional<QString>(); })));
}

}  // namespace
}  // namespace pel
