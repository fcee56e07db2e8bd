// SPDX-License-Identifier: GPL-3.0-or-later
// Thirty-second previews of the audio tune: the FFmpeg arguments, a render,
// the refusals, stopping and the folder that goes with the renderer.
#include "media/transcode/AudioPreview.h"
#include "tests/media/transcode/TranscodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Covers the pure argument builder first, then drives the renderer through real FFmpeg runs on a
// small generated clip. The renderer allows one render at a time and keeps its results in a folder
// of its own until it is disposed of. Refusals and failures arrive as AudioPreviewFailure, while
// stopping and disposal arrive as AudioPreviewCancelled; both surface when the task is awaited.
TEST(AudioPreview, ArgumentsCopyThePictureFirstAndAddTheTunedFilters)
{
    // With true the picture is copied. Both -ss and -t stand before -i, so only the stretch from
    // 75 to 105 seconds is read, and the question marks let a file without picture or sound pass.
    const QStringList plain = audioPreviewArguments(true, QStringLiteral("/a.mkv"), QStringLiteral("/o.mkv"), 75, {});
    EXPECT_EQ(plain, (QStringList{"-hide_banner", "-nostdin", "-y",     "-ss",  "75",     "-t",    "30",  "-i",
                                  "/a.mkv",       "-map",     "0:v:0?", "-map", "0:a:0?", "-sn",   "-dn", "-c:v",
                                  "copy",         "-c:a",     "aac",    "-b:a", "192k",   "/o.mkv"}));
    const QStringList tuned = audioPreviewArguments(false, QStringLiteral("/a.mkv"), QStringLiteral("/o.mkv"), 0,
                                                    AudioTuneSettings::defaults());
    const QStringList picture{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                              "-b:v", "0",          "-crf",      "36",       "-vf",       "scale=-2:480"};
    // Fifteen is the number of tokens up to and including -dn, the part that precedes the codec
    // choice in the list above.
    EXPECT_EQ(tuned.mid(15, picture.size()), picture);
    EXPECT_EQ(tuned.mid(15 + picture.size(), audioTuneFilterArgs(AudioTuneSettings::defaults()).size()),
              audioTuneFilterArgs(AudioTuneSettings::defaults()));
    EXPECT_EQ(tuned.last(), QStringLiteral("/o.mkv"));
}

TEST(AudioPreview, RendersOneAtATimeStopsQuietlyAndTakesItsFolderAlong)
{
    transcodetest::ToolsFolder tools;
    test::TempDir dir;
    test::MediaSpec spec;
    spec.seconds = 2;
    spec.size = QStringLiteral("64x64");
    const QString clip = test::makeMedia(dir.filePath(QStringLiteral("clip.mkv")), spec);
    ASSERT_FALSE(clip.isEmpty());

    AudioPreviewRenderer renderer(nullptr, [] { return std::optional<QString>(test::ffmpegPath()); });
    QCoro::Task<AudioPreviewResult> first = renderer.render(clip, 0, AudioTuneSettings::defaults());
    // A QCoro task starts running when it is called, so the renderer is already busy before
    // anything awaits the task.
    EXPECT_TRUE(renderer.rendering());
    try {
        test::await(renderer.render(clip, 0, std::nullopt));
        ADD_FAILURE() << "a second render while one runs";
    } catch (const AudioPreviewFailure& failure) {
        EXPECT_EQ(failure.toString(), QStringLiteral("A preview is already rendering. Wait for it, or stop it first."));
    }
    // The refused second call must not have disturbed the first render, which still finishes.
    const AudioPreviewResult tuned = test::await(std::move(first));
    EXPECT_TRUE(QFileInfo(tuned.path).fileName().startsWith(QStringLiteral("tuned_")));
    ASSERT_TRUE(renderer.folder());
    EXPECT_TRUE(QFileInfo(*renderer.folder()).fileName().startsWith(QStringLiteral("pel_audio_tune_")));
    const AudioPreviewResult plain = test::await(renderer.render(clip, 1, std::nullopt));
    EXPECT_TRUE(QFileInfo(plain.path).fileName().startsWith(QStringLiteral("plain_")));
    EXPECT_EQ(plain.startSecond, 1);
    // A later render leaves the earlier result in place, so both versions remain playable.
    EXPECT_TRUE(QFileInfo::exists(tuned.path));

    // Stopped: cancelled, not failed.
    QCoro::Task<AudioPreviewResult> stopped = renderer.render(clip, 0, std::nullopt);
    // The render is under way but not yet awaited; the cancellation is delivered by the await
    // below.
    renderer.stop();
    EXPECT_THROW(test::await(std::move(stopped)), AudioPreviewCancelled);

    // Read before disposal, because the path is needed afterwards to check that the folder is
    // gone.
    const QString folder = *renderer.folder();
    renderer.dispose();
    EXPECT_FALSE(QFileInfo::exists(folder));
    // A disposed renderer answers with a cancellation and not with a failure.
    EXPECT_THROW(test::await(renderer.render(clip, 0, std::nullopt)), AudioPreviewCancelled);

    // The callback stands for an installation where no FFmpeg is found.
    AudioPreviewRenderer noFfmpeg(nullptr, [] { return std::optional<QString>(); });
    try {
        test::await(noFfmpeg.render(clip, 0, std::nullopt));
        ADD_FAILURE() << "rendered without FFmpeg";
    } catch (const AudioPreviewFailure& failure) {
        EXPECT_TRUE(failure.toString().startsWith(QStringLiteral("PEL could not find its copy of FFmpeg")));
    }
    AudioPreviewRenderer broken(nullptr, [] { return std::optional<QString>(test::ffmpegPath()); });
    try {
        test::await(broken.render(dir.filePath(QStringLiteral("missing.mkv")), 0, std::nullopt));
        ADD_FAILURE() << "rendered a missing file";
    } catch (const AudioPreviewFailure& failure) {
        EXPECT_EQ(failure.toString(), QStringLiteral("FFmpeg could not render that window of this file."));
        // FFmpeg did run here, so the failure carries a detail besides its fixed sentence.
        EXPECT_TRUE(failure.detail().has_value());
    }
}

}  // namespace
}  // namespace pel
