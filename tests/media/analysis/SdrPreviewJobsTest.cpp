// SPDX-License-Identifier: GPL-3.0-or-later
// Standard-range previews as background jobs: one per file, listed under
// Processing, announced when they end, the older preview file replaced.
#include "core/notify/NotificationSink.h"
#include "core/types/BackgroundJobEntry.h"
#include "library/probe/QualityAnalysis.h"
#include "media/analysis/SdrPreviewJobs.h"
#include "tests/media/transcode/TranscodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace pel {
namespace {

class RecordingSink final : public NotificationSink {
public:
    QCoro::Task<> notify(QString event, QVariantMap details) override
    {
        events << event;
        sent << details;
        co_return;
    }
    QStringList events;
    QList<QVariantMap> sent;
};

QString tinyHdrClip(const QString& path)
{
    QProcess p;
    p.start(test::ffmpegPath(), {QStringLiteral("-hide_banner"),
                                 QStringLiteral("-loglevel"),
                                 QStringLiteral("error"),
                                 QStringLiteral("-y"),
                                 QStringLiteral("-f"),
                                 QStringLiteral("lavfi"),
                                 QStringLiteral("-i"),
                                 QStringLiteral("testsrc2=size=64x64:rate=25:duration=2"),
                                 QStringLiteral("-c:v"),
                                 QStringLiteral("libx265"),
                                 QStringLiteral("-pix_fmt"),
                                 QStringLiteral("yuv420p10le"),
                                 QStringLiteral("-color_primaries"),
                                 QStringLiteral("bt2020"),
                                 QStringLiteral("-color_trc"),
                                 QStringLiteral("smpte2084"),
                                 QStringLiteral("-colorspace"),
                                 QStringLiteral("bt2020nc"),
                                 QStringLiteral("-x265-params"),
                                 QStringLiteral("log-level=error"),
                                 path});
    return p.waitForFinished(120000) && p.exitCode() == 0 ? path : QString();
}

TEST(SdrPreviewJobs, ProgressTextsAndTheCopyKeepWhatIsNotReplaced)
{
    SdrPreviewJob job;
    job.filePath = QStringLiteral("/a.mkv");
    EXPECT_EQ(sdrPreviewProgressText(job), QStringLiteral("Starting FFmpeg…"));
    EXPECT_EQ(sdrPreviewProgressText(job.copyWith(0.9)), QStringLiteral("Starting FFmpeg…"));
    const SdrPreviewJob moved = job.copyWith(4.7, 7);
    EXPECT_EQ(sdrPreviewProgressText(moved), QStringLiteral("Tone-mapping: 4 of 7 seconds"));
    EXPECT_EQ(moved.filePath, job.filePath);
    EXPECT_FALSE(moved.announced);
    EXPECT_TRUE(moved.copyWith(std::nullopt, std::nullopt, true).announced);
}

TEST(SdrPreviewJobs, AFailedPreviewEndsItsTaskAndIsAnnounced)
{
    QualityAnalysisService quality;
    HdrSimulationService noFfmpeg(quality, appFfprobePath, [] { return std::optional<QString>(); });
    ProcessingCenter processing;
    RecordingSink sink;
    SdrPreviewJobs jobs(noFfmpeg, &processing, &sink);
    int changes = 0;
    QObject::connect(&jobs, &SdrPreviewJobs::changed, [&changes] { ++changes; });
    syncWait(jobs.start(QStringLiteral("/films/Dune.mkv")));

    const std::optional<SdrPreviewJob> job = jobs.jobFor(QStringLiteral("/films/Dune.mkv"));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, SdrPreviewStatus::failed);
    EXPECT_EQ(job->error, QStringLiteral("PEL could not find its FFmpeg, which makes the preview. Reinstalling PEL "
                                         "restores it."));
    EXPECT_GE(changes, 2);
    const std::optional<BackgroundJobEntry> task = processing.findById(QStringLiteral("sdr_preview:/films/Dune.mkv"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->title, QStringLiteral("SDR preview: Dune.mkv"));
    EXPECT_EQ(task->state, ProcessingState::failed);
    EXPECT_EQ(task->error, job->error);
    ASSERT_EQ(sink.sent.size(), 1);
    EXPECT_EQ(sink.events, QStringList{QStringLiteral("backgroundJobFinished")});
    EXPECT_EQ(sink.sent[0].value(QStringLiteral("title")).toString(), QStringLiteral("SDR preview failed"));
    EXPECT_EQ(sink.sent[0].value(QStringLiteral("summary")).toString(), QStringLiteral("Dune.mkv: ") + *job->error);
    EXPECT_EQ(sink.sent[0].value(QStringLiteral("error")).toString(), *job->error);

    jobs.markAnnounced(QStringLiteral("/films/Dune.mkv"));
    EXPECT_TRUE(jobs.jobFor(QStringLiteral("/films/Dune.mkv"))->announced);
}

TEST(SdrPreviewJobs, AReadyPreviewIsReplacedByTheNextOne)
{
    if (!test::encoderAvailable(QStringLiteral("libx265")) || !test::encoderAvailable(QStringLiteral("libvpx-vp9")))
        GTEST_SKIP() << "no libx265 or libvpx-vp9";
    transcodetest::ToolsFolder tools;
    test::TempDir dir;
    const QString clip = tinyHdrClip(dir.filePath(QStringLiteral("hdr.mkv")));
    ASSERT_FALSE(clip.isEmpty());
    QualityAnalysisService quality;
    HdrSimulationService hdr(quality);
    ProcessingCenter processing;
    RecordingSink sink;
    SdrPreviewJobs jobs(hdr, &processing, &sink);
    QList<SdrPreviewStatus> seen;
    QObject::connect(&jobs, &SdrPreviewJobs::changed,
                     [&] { seen << jobs.jobFor(clip).value_or(SdrPreviewJob{}).status; });

    syncWait(jobs.start(clip));
    const std::optional<SdrPreviewJob> first = jobs.jobFor(clip);
    ASSERT_TRUE(first && first->preview) << first->error.value_or(QString()).toStdString();
    EXPECT_EQ(first->status, SdrPreviewStatus::ready);
    EXPECT_EQ(first->totalSeconds, first->preview->lengthSeconds);
    EXPECT_EQ(first->progressSeconds, first->preview->lengthSeconds);
    EXPECT_EQ(seen.first(), SdrPreviewStatus::running);
    EXPECT_TRUE(QFileInfo::exists(first->preview->path));
    const std::optional<BackgroundJobEntry> task = processing.findById(QStringLiteral("sdr_preview:") + clip);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->state, ProcessingState::done);
    EXPECT_EQ(task->step, QStringLiteral("Ready. Open it from the HDR list in Shrink & Convert."));
    ASSERT_EQ(sink.sent.size(), 1);
    EXPECT_EQ(sink.sent[0].value(QStringLiteral("title")).toString(), QStringLiteral("SDR preview ready"));
    EXPECT_FALSE(sink.sent[0].contains(QStringLiteral("error")));

    syncWait(jobs.start(clip));
    const std::optional<SdrPreviewJob> second = jobs.jobFor(clip);
    ASSERT_TRUE(second && second->preview);
    EXPECT_NE(second->preview->path, first->preview->path);
    EXPECT_FALSE(QFileInfo::exists(first->preview->path));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(first->preview->path).absolutePath()));
    HdrSimulationService::removePreviewFolder(QFileInfo(second->preview->path).absolutePath());
}

}  // namespace
}  // namespace pel
