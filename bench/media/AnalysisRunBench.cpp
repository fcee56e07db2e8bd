// SPDX-License-Identifier: GPL-3.0-or-later
// The savings analysis of a library of 100,000 indexed files with their scan
// facts, as the Analysis tab and the library views follow it: the longest
// turn the interface thread is kept from its event loop while the run
// gathers, ranks and stores the estimates and picks the files to measure,
// and while a fresh controller shows the stored result again after a
// restart. Each prints its target beside what it measured.
#include "bench/media/MediaBenchApp.h"
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/BusyWatch.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "media/analysis/TranscodeAnalysis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace pel;

namespace {

constexpr int kFiles = 100000;

struct AnalysedLibrary {
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    std::shared_ptr<db::AppDatabase> database;
    TranscodeSampleService measurer;
    std::unique_ptr<TranscodeAnalysisCacheService> cache;
    std::unique_ptr<TranscodeSampleCache> samples;

    AnalysedLibrary()
    {
        bench::mediaApplication();
        const QString root = dir.filePath(QStringLiteral("library"));
        QDir().mkpath(root);
        QFile present(root + QStringLiteral("/present.txt"));
        if (present.open(QIODevice::WriteOnly))
            present.write("x");
        present.close();
        database = std::make_shared<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), store));
        // Episodes and films with their scan facts, a tenth of them large
        // enough to be measured.
        std::function<int(db::SqliteConnection&)> fill = [root](db::SqliteConnection& c) {
            c.execute(QStringLiteral("BEGIN"));
            c.execute(QStringLiteral("INSERT INTO library_roots (path, type) VALUES (?, 'movies')"),
                      db::Values{db::Value(root)});
            for (int i = 0; i < kFiles; ++i) {
                const bool episode = i % 5 != 0;
                const QString path =
                    episode ? root + QStringLiteral("/Shows/Show %1/Season 1/Episode %2.mkv").arg(i / 100).arg(i)
                            : root + QStringLiteral("/Films/Film %1 (2001).mkv").arg(i);
                const qint64 size = (i % 10 == 0 ? 4'000'000'000 : 300'000'000) + qint64(i) * 1000;
                c.execute(QStringLiteral("INSERT INTO %1 (file_path, file_name, extension, video_codec, file_size, "
                                         "bitrate_kbps, resolution) VALUES (?, ?, '.mkv', ?, ?, ?, ?)")
                              .arg(episode ? QStringLiteral("library_episodes") : QStringLiteral("library_movies")),
                          db::Values{db::Value(path), db::Value(path.section(u'/', -1)),
                                     db::Value(i % 3 ? QStringLiteral("h264") : QStringLiteral("hevc")),
                                     db::Value(size), db::Value(qint64(4000 + i % 6000)),
                                     db::Value(i % 2 ? QStringLiteral("1920x1080") : QStringLiteral("3840x2160"))});
            }
            c.execute(QStringLiteral("COMMIT"));
            return 0;
        };
        syncWait(database->onWorker(std::move(fill)));
        const QString appData = dir.filePath(QStringLiteral("data"));
        QDir().mkpath(appData);
        cache = std::make_unique<TranscodeAnalysisCacheService>(appData);
        samples = std::make_unique<TranscodeSampleCache>(appData);
    }
    ~AnalysedLibrary() { database->close(); }

    // Each controller comes with the state the library views read, as in
    // the program, where both live as long as the library is open.
    TranscodeAnalysisLinks links(db::TranscodeAnalysisState& published)
    {
        TranscodeAnalysisLinks l;
        l.database = database.get();
        l.cache = cache.get();
        l.samples = samples.get();
        l.measurer = &measurer;  // no file is there to be measured: the pass only picks and ranks
        l.published = &published;
        l.publishEvery = std::chrono::milliseconds(100);
        return l;
    }
};

void report(const char* what, double longestMs, double cpuMs)
{
    std::printf(
        "%s at %d files, longest interface-thread turn: target 16 ms / measured %.1f ms (its own processor "
        "time %.1f ms)\n",
        what, kFiles, longestMs, cpuMs);
}

// The whole run: estimates gathered page by page with the progress shown,
// ranked, kept in the cache, and the measuring pass that follows it.
void BM_AnalysisRunOf100k(benchmark::State& state)
{
    AnalysedLibrary library;
    double worst = 0;
    for (auto _ : state) {
        db::TranscodeAnalysisState published;
        TranscodeAnalysisController controller(library.links(published));
        // The first run shows what it gathers as it goes; the next one (after
        // each indexing) keeps the last result shown until it is done.
        for (const char* what : {"savings analysis, first run", "savings analysis, run again"}) {
            bench::BusyWatch watch;
            const QFileInfo stored(library.cache->path());
            const QDateTime storedBefore = stored.exists() ? stored.lastModified() : QDateTime();
            syncWait(controller.analyzeLibrary(std::nullopt, true));
            // The measuring pass the run starts on its own, up to its result stored.
            const QDateTime storedByRun = QFileInfo(library.cache->path()).lastModified();
            const bool settled = bench::waitFor(
                [&controller, &library, storedByRun] {
                    return !controller.state().isMeasuring && controller.state().measureTotal > 0 &&
                           QFileInfo(library.cache->path()).lastModified() != storedByRun;
                },
                60000);
            bench::waitFor([] { return false; }, 300);
            const double longest = watch.longestMs();
            worst = std::max(worst, longest);
            report(what, longest, watch.longestCpuMs());
            if (!settled || storedByRun == storedBefore || controller.state().estimates.size() != kFiles)
                state.SkipWithError("the run did not end with every file estimated, measured and stored");
        }
    }
    state.counters["longest_turn_ms"] = worst;
}
BENCHMARK(BM_AnalysisRunOf100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A fresh controller reads the stored result of 100k files back and shows it.
void BM_AnalysisRestoreOf100k(benchmark::State& state)
{
    AnalysedLibrary library;
    {
        db::TranscodeAnalysisState published;
        TranscodeAnalysisLinks links = library.links(published);
        links.measurer = nullptr;
        TranscodeAnalysisController first(links);
        syncWait(first.analyzeLibrary(std::nullopt, true));
    }
    double worst = 0;
    for (auto _ : state) {
        db::TranscodeAnalysisState published;
        TranscodeAnalysisController controller(library.links(published));
        bench::BusyWatch watch;
        syncWait(controller.restoreFromCache());
        // What is let go of after the list is shown is timed too.
        bench::waitFor([] { return false; }, 300);
        const double longest = watch.longestMs();
        worst = std::max(worst, longest);
        if (controller.state().estimates.size() != kFiles)
            state.SkipWithError("the stored result was not shown");
        report("stored savings analysis shown again", longest, watch.longestCpuMs());
    }
    state.counters["longest_turn_ms"] = worst;
}
BENCHMARK(BM_AnalysisRestoreOf100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
