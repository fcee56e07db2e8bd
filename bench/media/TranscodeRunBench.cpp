// SPDX-License-Identifier: GPL-3.0-or-later
// One real conversion of a generated 10-second 1080p film through the queue:
// the share of the interface thread's time it takes (progress reading and
// updates), and the checks of the copy against the encode they follow.
#include "bench/media/MediaBenchApp.h"
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "core/guard/PathAccessGuard.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "media/transcode/FfmpegEngine.h"
#include "media/transcode/TranscodeQueueService.h"
#include "media/transcode/TranscodeQueueState.h"

#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace pel;

namespace {

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QString makeFilm(const QString& folder, const QString& ffmpeg)
{
    const QString video = folder + QStringLiteral("/Film (2020).mkv");
    QProcess make;
    make.start(ffmpeg, {QStringLiteral("-hide_banner"),
                        QStringLiteral("-loglevel"),
                        QStringLiteral("error"),
                        QStringLiteral("-f"),
                        QStringLiteral("lavfi"),
                        QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=10"),
                        QStringLiteral("-f"),
                        QStringLiteral("lavfi"),
                        QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:sample_rate=48000:duration=10"),
                        QStringLiteral("-c:v"),
                        QStringLiteral("libx264"),
                        QStringLiteral("-preset"),
                        QStringLiteral("ultrafast"),
                        QStringLiteral("-qp"),
                        QStringLiteral("10"),
                        QStringLiteral("-c:a"),
                        QStringLiteral("aac"),
                        video});
    if (!make.waitForFinished(300000) || make.exitCode() != 0)
        return {};
    return video;
}

void BM_TranscodeRunOf1080p(benchmark::State& state)
{
    bench::mediaApplication();
    QTemporaryDir dir;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    const QString film = makeFilm(dir.path(), ffmpeg);
    if (film.isEmpty()) {
        state.SkipWithError("no test video");
        return;
    }
    bench::MemoryKeyStore store;
    auto database = std::make_shared<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), store));
    PathAccessGuard guard;
    TranscodeQueueState queueState(database, guard);
    FfmpegEngine engine(nullptr, [ffmpeg] { return std::optional<QString>(ffmpeg); });
    TranscodeProfile profile;
    profile.id = -77;
    profile.name = QStringLiteral("H.264");
    profile.targetVideoCodec = QStringLiteral("h264");
    profile.presetKey = QStringLiteral("veryfast");
    profile.qualityValue = 23;
    profile.useGpuAcceleration = false;
    profile.outputContainer = QStringLiteral("mkv");
    QElapsedTimer clock;
    QHash<QString, qint64> at;
    TranscodeQueueSetup setup;
    setup.state = &queueState;
    setup.database = database.get();
    setup.engine = &engine;
    setup.ffmpeg = [ffmpeg] { return std::optional<QString>(ffmpeg); };
    setup.ffprobe = [ffprobe] { return std::optional<QString>(ffprobe); };
    setup.profileFor = [profile](qint64, QString) -> QCoro::Task<std::optional<TranscodeProfile>> {
        co_return std::optional<TranscodeProfile>(profile);
    };
    setup.step = [&at, &clock](const QString& step) { at.insert(step, clock.elapsed()); };
    TranscodeQueueService service(setup);
    service.setConcurrencyLimit(1);
    int round = 0;
    for (auto _ : state) {
        at.clear();
        clock.start();
        const TranscodeJob queued = syncWait(
            service.enqueue(film, TranscodeOutputMode::spawnVersion, profile, QStringLiteral("run %1").arg(++round)));
        const double cpuBefore = threadCpuSeconds();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            const std::optional<TranscodeJob> j = service.job(queued.jobNumber);
            if (!j || (j->isFinal() && !service.isRunning(queued.jobNumber)))
                loop.quit();
        });
        poll.start(50);
        service.resume();
        loop.exec();
        const double wall = double(clock.elapsed()) / 1000.0;
        const double cpu = threadCpuSeconds() - cpuBefore;
        const std::optional<TranscodeJob> done = service.job(queued.jobNumber);
        if (!done || done->status != TranscodeStatus::completed) {
            state.SkipWithError("the conversion did not complete");
            break;
        }
        state.SetIterationTime(wall);
        const double encode = double(at.value(QStringLiteral("encoded")) - at.value(QStringLiteral("started")));
        const double verify = double(at.value(QStringLiteral("verified")) - at.value(QStringLiteral("encoded")));
        state.counters["interfaceShare%"] = 100.0 * cpu / wall;
        state.counters["encodeMs"] = encode;
        state.counters["verifyMs"] = verify;
        state.counters["verifyShare%"] = encode > 0 ? 100.0 * verify / encode : 0;
        QFile::remove(done->outputPath);
    }
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
}
BENCHMARK(BM_TranscodeRunOf1080p)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
