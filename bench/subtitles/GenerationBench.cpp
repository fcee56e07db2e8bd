// SPDX-License-Identifier: GPL-3.0-or-later
// Subtitle generation's own work around the engine: planning and stitching a
// two-hour film's chunks, and reading a thousand job rows back.
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "subtitles/generation/ChunkPlan.h"
#include "subtitles/generation/Stitching.h"
#include "subtitles/generation/GeneratedSubtitleSaver.h"
#include "subtitles/generation/SubtitleGenJobStore.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/generation/SubtitleGenService.h"
#include "subtitles/models/InstalledModels.h"

#include "bench/support/BenchSupport.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>

#include <ctime>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

constexpr qint64 kTwoHoursMs = 2 * 60 * 60 * 1000;

// A gap between lines every 4 to 9 s, as dialogue has.
QList<Silence> dialogueSilences()
{
    QList<Silence> out;
    qint64 t = 3000;
    int i = 0;
    while (t < kTwoHoursMs - 2000) {
        out.append(Silence{t, t + 400 + (i % 3) * 300});
        t += 4000 + (i * 1237) % 5000;
        ++i;
    }
    return out;
}

// Each chunk's segments: one line every 3 s, in file time, overlapping the next chunk a little.
QList<SuperChunkResult> transcribed(const ChunkPlan& plan)
{
    QList<SuperChunkResult> out;
    for (const SuperChunk& chunk : plan.superChunks) {
        SuperChunkResult r;
        r.superChunk = chunk;
        for (qint64 t = chunk.audioStartMs; t + 2500 < chunk.endMs; t += 3000)
            r.segments.append(
                TranscriptSegment{t, t + 2500, QStringLiteral("A line of dialogue at %1").arg(t), 0.9, {}});
        out.append(r);
    }
    return out;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// 25 minutes of audio with a gap near every planned cut, and tiny sample
// buffers: the engine double does not listen.
class QuietAudio final : public GenerationAudio {
public:
    QCoro::Task<qint64> durationMs(QString) override { co_return 25 * 60 * 1000; }
    std::optional<QString> lastProbeError() const override { return std::nullopt; }
    bool probeAvailable() const override { return true; }
    QCoro::Task<QList<Silence>> silences(QString, QPointer<CancelSignal>) override
    {
        co_return QList<Silence>{{410000, 412000}, {830000, 832000}, {1250000, 1252000}};
    }
    QCoro::Task<QList<float>> samples(QString, SubChunk) override { co_return QList<float>(16, 0.1f); }
};

// Answers each sub-chunk after a wait, as the inference worker does from its own thread.
class SlowEngine final : public GenerationEngine {
public:
    QCoro::Task<std::optional<LoadOutlook>> loadOutlook(ModelProfile) override { co_return std::nullopt; }
    QCoro::Task<> load(ModelProfile, QString) override { co_return; }
    QCoro::Task<QList<TranscriptSegment>> transcribe(QList<float>, TranscriptionParams) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(40));
        co_return QList<TranscriptSegment>{
            TranscriptSegment{1000, 4000, QStringLiteral("A line of dialogue spoken here."), 0.9, {}}};
    }
};

}  // namespace

static void BM_QueueInterfaceShareOfARun(benchmark::State& state)
{
    bench::application();
    QTemporaryDir dir;
    bench::MemoryKeyStore keys;
    db::DatabaseOpenConfig config;
    config.locations = {dir.filePath(QStringLiteral("app")), std::nullopt, QString()};
    config.store = &keys;
    db::AppDatabase database(db::createLazyDatabaseConnection(config));
    ModelProfile profile;
    profile.profileId = QStringLiteral("whisper-bench");
    profile.displayName = QStringLiteral("Whisper Bench");
    profile.modelFamily = QStringLiteral("whisper");
    profile.hfFile = QStringLiteral("ggml-bench.bin");
    InstalledModels installed(dir.filePath(QStringLiteral("data")));
    const QString model = installed.installedPathSync(profile);
    QFile file(model);
    file.open(QIODevice::WriteOnly);
    file.write("model");
    file.close();
    QuietAudio audio;
    SubtitleGenService service(database, audio, [] { return std::make_unique<SlowEngine>(); });
    GeneratedSubtitleSaver saver(database);
    MemoryPreferences prefs;
    SubtitleGenQueueLinks links;
    links.database = &database;
    links.preferences = &prefs;
    SubtitleGenService* s = &service;
    links.service = [s]() -> QCoro::Task<SubtitleGenService*> { co_return s; };
    links.asrProfiles = [profile] { return QList<ModelProfile>{profile}; };
    links.installed = &installed;
    links.saver = &saver;
    SubtitleGenQueue queue(links);
    int n = 0;
    double share = 0;
    for (auto _ : state) {
        const QString video = dir.filePath(QStringLiteral("Film%1.mkv").arg(n++));
        QFile v(video);
        v.open(QIODevice::WriteOnly);
        v.write("video");
        v.close();
        SubtitleGenRequest request;
        request.itemId = n;
        request.path = video;
        request.label = QStringLiteral("Film");
        request.languageCode = QStringLiteral("en");
        request.languageLabel = QStringLiteral("English");
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = threadCpuMs();
        const QList<SubtitleGenRequest> requests{request};
        syncWait(queue.enqueue(requests, true));
        while (!queue.idle())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        share = (threadCpuMs() - cpuBefore) / double(wall.elapsed());
    }
    state.counters["interface_share_pct"] = share * 100.0;
    database.close();
}
BENCHMARK(BM_QueueInterfaceShareOfARun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_PlanAndStitchTwoHourFilm(benchmark::State& state)
{
    const QList<Silence> silences = dialogueSilences();
    const SuperChunkPlanOptions options;
    const QList<SuperChunkResult> results = transcribed(planSuperChunks(options, silences, kTwoHoursMs));
    qint64 segments = 0;
    for (auto _ : state) {
        const ChunkPlan plan = planSuperChunks(options, silences, kTwoHoursMs);
        const QList<TranscriptSegment> stitched = stitchFile(resultsInPlanOrder(plan, results));
        segments = stitched.size();
        benchmark::DoNotOptimize(segments);
    }
    state.counters["segments"] = double(segments);
}
BENCHMARK(BM_PlanAndStitchTwoHourFilm)->Unit(benchmark::kMillisecond);

static void BM_JobStoreListsThousandJobs(benchmark::State& state)
{
    bench::application();
    QTemporaryDir dir;
    bench::MemoryKeyStore keys;
    db::DatabaseOpenConfig config;
    config.locations = {dir.filePath(QStringLiteral("app")), std::nullopt, QString()};
    config.store = &keys;
    db::AppDatabase database(db::createLazyDatabaseConnection(config));
    SubtitleGenJobStore store(database);
    for (int i = 0; i < 1000; ++i)
        syncWait(store.createJob(QStringLiteral("/media/tv/Show/Season 01/Show.S01E%1.mkv").arg(i), i,
                                 QStringLiteral("whisper-small"),
                                 QStringLiteral("{\"schema\":\"pel-subtitle-gen-settings\"}"), 0));
    qint64 count = 0;
    for (auto _ : state) {
        const QList<db::SubtitleGenJob> jobs = syncWait(store.listOpenJobs());
        count = jobs.size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["jobs"] = double(count);
    database.close();
}
BENCHMARK(BM_JobStoreListsThousandJobs)->Unit(benchmark::kMillisecond)->UseRealTime();
