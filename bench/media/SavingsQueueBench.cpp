// SPDX-License-Identifier: GPL-3.0-or-later
// The transcode queue's rows saved and read back, the analysis of a large
// library without sampling, and its stored result read back.
#include "bench/media/MediaBenchApp.h"
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "core/guard/PathAccessGuard.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "media/analysis/AnalysisCache.h"
#include "media/analysis/SavingsEstimate.h"
#include "media/transcode/TranscodeQueueService.h"
#include "media/transcode/TranscodeQueueState.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

// 1,000 waiting jobs saved in one transaction, then restored by a fresh state.
void BM_QueueSaveAndLoad1000(benchmark::State& state)
{
    bench::mediaApplication();
    // Declared before the database, so on leaving the function the directory is removed only after
    // the database object has been released.
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    auto database = std::make_shared<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), store));
    PathAccessGuard guard;
    TranscodeQueueState queueState(database, guard);
    TranscodeQueueSetup setup;
    setup.state = &queueState;
    // A plain pointer: the shared pointer above keeps the database alive until after the service
    // is gone.
    setup.database = database.get();
    TranscodeQueueService service(setup);
    for (int i = 0; i < 1000; ++i) {
        TranscodeJob j;
        j.jobNumber = queueState.takeJobNumber();
        // One arg() call replaces both %1 marks, so job 7 lies at "/media/Films/Film 7 (2001)/Film
        // 7 (2001).mkv".
        j.inputPath = QStringLiteral("/media/Films/Film %1 (2001)/Film %1 (2001).mkv").arg(i);
        j.outputPath = QStringLiteral("/media/Films/Film %1 (2001)/Film %1 (2001)_transcoding.mkv").arg(i);
        j.fileName = QStringLiteral("Film %1 (2001).mkv").arg(i);
        j.profileId = -2;
        j.profileName = QStringLiteral("Space Saver");
        j.inputSizeBytes = 4'000'000'000;
        j.queuedAt = QDateTime::currentDateTime();
        queueState.mutableJobs().append(j);
    }
    syncWait(service.persistAll());  // the first save gives every job its row
    for (auto _ : state) {
        // syncWait returns once the save has finished, so the load below reads complete rows. The
        // jobs had their rows before the loop, which keeps that first save out of the figure.
        syncWait(service.persistAll());
        // A new state each round starts without jobs, so what it holds afterwards came from the
        // database. Making and destroying it counts in the time.
        TranscodeQueueState restored(database, guard);
        syncWait(restored.loadFromDb());
        benchmark::DoNotOptimize(restored.jobs().size());
    }
}
BENCHMARK(BM_QueueSaveAndLoad1000)->Unit(benchmark::kMillisecond);

// Makes the same rows on every run, since each value comes from the index alone. Row 4001, for
// example, is h264 at 1920x1080 with 8,001 kbit/s and 2,004,001,000 bytes.
QList<QualityAnalysisResult> libraryFacts(int n)
{
    QList<QualityAnalysisResult> out;
    for (int i = 0; i < n; ++i) {
        QualityAnalysisResult f = QualityAnalysisResult::bare(QStringLiteral("/media/Films/Film %1.mkv").arg(i));
        f.videoCodec = i % 3 ? QStringLiteral("h264") : QStringLiteral("hevc");
        f.resolution = i % 2 ? QStringLiteral("1920x1080") : QStringLiteral("3840x2160");
        // The cast keeps both the product and the sum in 64 bits. In an int the sum would overflow
        // from row 147,484 on, should a caller ask for that many.
        f.sizeBytes = 2'000'000'000 + qint64(i) * 1000;
        f.bitrateKbps = 8000 + i % 4000;
        f.tracksJson = QStringLiteral(R"({"schema":"pel-track-inventory","version":1,"tracks":[]})");
        out << f;
    }
    return out;
}

// Per-file estimates of 10,000 library rows from their stored facts.
void BM_Estimates10000(benchmark::State& state)
{
    // Made before the loop, so only the estimating is timed.
    const QList<QualityAnalysisResult> facts = libraryFacts(10000);
    const GpuCapabilities caps = GpuCapabilities::empty();
    const CalibrationMap calibration{{ratioCalibrationKey(-2, QStringLiteral("2160p")), {0.4, 0.3, 0.5, 4}}};
    EstimateInputs in;
    // The inputs hold just a pointer, so the map must live as long as they are used.
    in.calibration = &calibration;
    for (auto _ : state) {
        // The savings are summed and the sum handed to the library, so the compiler cannot drop
        // the estimates as unused.
        qint64 total = 0;
        for (const QualityAnalysisResult& f : facts)
            total += estimateFileSavings(f.path, f, caps, in).estimatedSavingsBytes;
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_Estimates10000)->Unit(benchmark::kMillisecond);

// The stored analysis of 10,000 files read back.
void BM_AnalysisCacheLoad10000(benchmark::State& state)
{
    bench::mediaApplication();
    QTemporaryDir dir;
    QList<db::FileSavingsEstimate> estimates;
    const GpuCapabilities caps = GpuCapabilities::empty();
    // These estimates are made without the calibration inputs that the case above passes.
    for (const QualityAnalysisResult& f : libraryFacts(10000))
        estimates << estimateFileSavings(f.path, f, caps);
    TranscodeAnalysisCacheService cache(dir.path());
    // Written once and waited for before the loop, so every round reads a finished result and the
    // writing is not timed. The summary is made from the same estimates that are stored.
    syncWait(cache.write(estimates, QDateTime::currentDateTime(), summarizeTranscodeAnalysis(estimates), std::nullopt));
    for (auto _ : state) {
        const std::optional<CachedTranscodeAnalysis> read = syncWait(cache.read());
        benchmark::DoNotOptimize(read->estimates.size());
    }
}
BENCHMARK(BM_AnalysisCacheLoad10000)->Unit(benchmark::kMillisecond);

}  // namespace
