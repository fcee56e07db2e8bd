// SPDX-License-Identifier: GPL-3.0-or-later
// The stills a video tile flips through: their positions, what the cache
// already holds, and one run shared by requests for the same video.
#include "core/process/ChildProcesses.h"
#include "core/work/BackgroundJobGate.h"
#include "media/analysis/HoverFrames.h"
#include "media/pictures/PictureRenders.h"
#include "tests/media/transcode/TranscodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks where hover stills are placed in a video, how they are made and reused, and when the
// video's length has to be probed. Apart from the pure position arithmetic, each test fills a
// RenderServices with a temporary data folder, a job gate and a child process holder, builds a
// VideoThumbnailService from it and feeds it a small generated clip. Frames and lengths come back
// from coroutines that test::await runs to their end. Several checks depend on what earlier steps
// left in the cache, so their order matters.
TEST(HoverFrames, PositionsHaveThreeDecimals)
{
    EXPECT_EQ(hoverFramePosition(100'000, 20), QStringLiteral("20.000"));
    EXPECT_EQ(hoverFramePosition(100'000, 80), QStringLiteral("80.000"));
    // 20 % of 1500 ms is 300 ms, written as 0.300; trailing zeros stay in the text.
    const QStringList small{hoverFramePosition(1500, 20), hoverFramePosition(1500, 40), hoverFramePosition(1500, 60),
                            hoverFramePosition(1500, 80)};
    EXPECT_EQ(small, (QStringList{"0.300", "0.600", "0.900", "1.200"}));
    // 20 % of 1001 ms is 200.2 ms; the part below a millisecond does not reach the text.
    EXPECT_EQ(hoverFramePosition(1001, 20), QStringLiteral("0.200"));
}

TEST(HoverFrames, MadeOnceThenTakenFromTheCache)
{
    test::TempDir dir;
    transcodetest::ToolsFolder tools;
    // The services are given the addresses of the gate and the children, so both are declared
    // before the thumbnail service: locals are destroyed in reverse order, and these must go last.
    BackgroundJobGate gate;
    ChildProcesses children;
    RenderServices services;
    services.appDataDirectory = [&dir] { return std::optional<QString>(dir.filePath(QStringLiteral("data"))); };
    services.gate = &gate;
    services.children = &children;
    VideoThumbnailService thumbnails(services);
    test::MediaSpec spec;
    spec.seconds = 1.5;
    // A square source fills the box as a square, which is why the size check below expects 480x480
    // from a 64x64 clip.
    spec.size = QStringLiteral("64x64");
    const QString video = test::makeMedia(dir.filePath(QStringLiteral("clip.mkv")), spec);
    ASSERT_FALSE(video.isEmpty());

    HoverFrameRuns runs(thumbnails);
    QCoro::Task<QStringList> first = runs.hoverFramesFor(video);
    // The run counts as under way before anything is awaited, so the second request can find it
    // and join; the count staying at 1 proves that it did.
    EXPECT_EQ(runs.runsUnderWay(), 1);
    QCoro::Task<QStringList> second = runs.hoverFramesFor(video);
    EXPECT_EQ(runs.runsUnderWay(), 1);
    const QStringList frames = test::await(std::move(first));
    EXPECT_EQ(test::await(std::move(second)), frames);
    ASSERT_EQ(frames.size(), 4);
    EXPECT_TRUE(frames[0].endsWith(QStringLiteral("_20.jpg")));
    EXPECT_TRUE(frames[3].endsWith(QStringLiteral("_80.jpg")));
    // Scaled to the tile box, as FFmpeg is asked to.
    EXPECT_EQ(QImageReader(frames[0]).size(), QSize(480, 480));

    // All cached: no FFmpeg is asked (there is none now) and the same files come back.
    const QStringList cached =
        test::await(videoHoverFrames(thumbnails, video, [] { return std::optional<QString>(); }));
    EXPECT_EQ(cached, frames);
    // An empty frame counts as missing and is made again.
    QFile(frames[1]).resize(0);
    // A missing frame is left out of the list instead of failing the whole request, so three of
    // the four come back.
    EXPECT_EQ(test::await(videoHoverFrames(thumbnails, video, [] { return std::optional<QString>(); })).size(), 3);
    // With the tools available again the gap is filled, and the list has the same paths in the
    // same order.
    EXPECT_EQ(test::await(runs.hoverFramesFor(video)), frames);
    EXPECT_GT(QFileInfo(frames[1]).size(), 0);

    // Neither path was ever created here; both requests end with an empty list, not with an error.
    EXPECT_TRUE(test::await(runs.hoverFramesFor(dir.filePath(QStringLiteral("notes.txt")))).isEmpty());
    EXPECT_TRUE(test::await(runs.hoverFramesFor(dir.filePath(QStringLiteral("gone.mkv")))).isEmpty());
}

TEST(HoverFrames, AKnownDurationNeedsNoProbe)
{
    test::TempDir dir;
    BackgroundJobGate gate;
    ChildProcesses children;
    RenderServices services;
    services.appDataDirectory = [&dir] { return std::optional<QString>(dir.filePath(QStringLiteral("data"))); };
    services.gate = &gate;
    services.children = &children;
    // No ffprobe at all: only the duration handed in can place the frames.
    services.ffprobe = [] { return std::optional<QString>(); };
    VideoThumbnailService thumbnails(services);
    test::MediaSpec spec;
    spec.seconds = 2;
    spec.size = QStringLiteral("64x64");
    const QString video = test::makeMedia(dir.filePath(QStringLiteral("clip.mkv")), spec);
    ASSERT_FALSE(video.isEmpty());
    const ToolResolver ffmpeg = [] { return std::optional<QString>(test::ffmpegPath()); };
    // Runs first, while the cache is still empty, so no stills from the other call can hide the
    // missing length.
    EXPECT_TRUE(test::await(videoHoverFrames(thumbnails, video, ffmpeg)).isEmpty());
    // 2000 is the clip's length in milliseconds, equal to the 2 seconds in spec.
    EXPECT_EQ(test::await(videoHoverFrames(thumbnails, video, ffmpeg, std::chrono::seconds(20), 2000)).size(), 4);
}

TEST(HoverFrames, ALengthProbedOnceServesTheNextRequests)
{
    test::TempDir dir;
    BackgroundJobGate gate;
    ChildProcesses children;
    RenderServices services;
    services.appDataDirectory = [&dir] { return std::optional<QString>(dir.filePath(QStringLiteral("data"))); };
    services.gate = &gate;
    services.children = &children;
    // Captured by value, the shared pointer leads every copy of the resolver to the same counter.
    auto probes = std::make_shared<int>(0);
    services.ffprobe = [probes] {
        ++*probes;
        return std::optional<QString>(test::ffprobePath());
    };
    VideoThumbnailService thumbnails(services);
    test::MediaSpec spec;
    spec.seconds = 2;
    spec.size = QStringLiteral("64x64");
    const QString video = test::makeMedia(dir.filePath(QStringLiteral("clip.mkv")), spec);
    ASSERT_FALSE(video.isEmpty());
    const std::optional<qint64> first = test::await(thumbnails.probeDurationMs(video));
    ASSERT_TRUE(first.has_value());
    // The container's length need not be exactly 2 seconds, so 100 ms either way is accepted.
    EXPECT_NEAR(double(*first), 2000.0, 100.0);
    // Answered from the remembered length: the resolver's counter stays at 1.
    EXPECT_EQ(test::await(thumbnails.probeDurationMs(video)), first);
    EXPECT_EQ(*probes, 1);
    // A changed file is probed again.
    QFile::remove(video);
    // The new clip takes the same path, so a length remembered by path alone would wrongly give
    // 2000 again.
    spec.seconds = 3;
    ASSERT_FALSE(test::makeMedia(video, spec).isEmpty());
    const std::optional<qint64> again = test::await(thumbnails.probeDurationMs(video));
    EXPECT_EQ(*probes, 2);
    ASSERT_TRUE(again.has_value());
    EXPECT_NEAR(double(*again), 3000.0, 100.0);
}

}  // namespace
}  // namespace pel
