// SPDX-License-Identifier: GPL-3.0-or-later
// The first still of a video tile's flip-book after the pointer rests on a
// 1080p file whose stills are not cached yet.
#include "bench/media/MediaBenchApp.h"
#include "core/process/ChildProcesses.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "media/analysis/HoverFrames.h"
#include "media/pictures/PictureRenders.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

void BM_FirstHoverFrameOf1080p(benchmark::State& state)
{
    bench::mediaApplication();
    QTemporaryDir dir;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    const QString video = dir.filePath(QStringLiteral("film.mkv"));
    QProcess make;
    make.start(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=20"), QStringLiteral("-c:v"),
                        QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                        QStringLiteral("-g"), QStringLiteral("50"), video});
    if (!make.waitForFinished(300000) || make.exitCode() != 0) {
        state.SkipWithError("no test video");
        return;
    }
    BackgroundJobGate gate;
    ChildProcesses children;
    RenderServices services;
    const QString data = dir.filePath(QStringLiteral("data"));
    services.appDataDirectory = [data] { return std::optional<QString>(data); };
    services.gate = &gate;
    services.children = &children;
    services.ffmpeg = [ffmpeg] { return std::optional<QString>(ffmpeg); };
    services.ffprobe = [ffprobe] { return std::optional<QString>(ffprobe); };
    VideoThumbnailService thumbnails(services);
    const ToolResolver tool = [ffmpeg] { return std::optional<QString>(ffmpeg); };
    for (auto _ : state) {
        for (const char* percent : {"_20", "_40", "_60", "_80"})
            QFile::remove(thumbnails.thumbFile(video, QString::fromLatin1(percent)));
        // The first still is the one the tile shows first; the others follow while it does.
        HoverFrameRuns runs(thumbnails, tool);
        QElapsedTimer timer;
        timer.start();
        qint64 first = -1;
        QObject::connect(&runs, &HoverFrameRuns::framesReady,
                         [&](const QString&, const QStringList& frames) { benchmark::DoNotOptimize(frames.size()); });
        const QString still = thumbnails.thumbFile(video, QStringLiteral("_20"));
        // Arg 1: the tile knows the length from the library row, as home media rows do.
        const std::optional<qint64> known = state.range(0) ? std::optional<qint64>(20000) : std::nullopt;
        QCoro::Task<QStringList> all = runs.hoverFramesFor(video, known);
        while (first < 0 && timer.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (QFileInfo(still).size() > 0)
                first = timer.elapsed();
        }
        const QStringList frames = syncWait(std::move(all));
        if (frames.size() != 4)
            state.SkipWithError("frames missing");
        state.SetIterationTime(double(first) / 1000.0);
        state.counters["allFourMs"] = double(timer.elapsed());
    }
}
BENCHMARK(BM_FirstHoverFrameOf1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
