// SPDX-License-Identifier: GPL-3.0-or-later
// Identification passes over a large library on a real SQLCipher file: the
// home-video routing over 100,000 rows (target < 1 s) and the confidence
// pass over 100,000 episodes of 2,000 shows (target < 10 s), each with the
// longest stretch the interface thread was kept busy (target < 50 ms).
#include "bench/support/BenchSupport.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "library/identify/ConfidencePass.h"
#include "library/identify/HomeVideoRouting.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace pel;
using namespace pel::db;

namespace {

using pel::bench::application;
using pel::bench::MemoryKeyStore;

// The moves are measured, not what they tell.
pel::HomeVideoHooks quietHooks()
{
    return pel::HomeVideoHooks([](const QString&, const std::optional<QString>&, const pel::Json&) {}, [] {});
}

struct LibraryDatabase {
    // Members are destroyed in reverse order: the database goes first, then the key store it was
    // given by plain pointer, and the folder holding its files last.
    QTemporaryDir dir;
    MemoryKeyStore store;
    std::unique_ptr<AppDatabase> db;
    // Episodes of `shows` shows, `rows` in all; every show matched except the
    // last ten, whose single files sit alone in their folders.
    LibraryDatabase(int rows, int shows)
    {
        DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), std::nullopt, QString()};
        config.store = &store;
        db = std::make_unique<AppDatabase>(createLazyDatabaseConnection(config));
        QList<LibraryEpisode> batch;
        // Whole division, so rows should be a multiple of shows and never fewer: 100,000 rows over
        // 2,000 shows gives 50 each, while a remainder would yield show numbers past the last one.
        const int perShow = rows / shows;
        for (int i = 0; i < rows; ++i) {
            const int show = i / perShow;
            LibraryEpisode e;
            // With 2,000 shows these are numbers 1990 to 1999, which makes 10 * 50 = 500 loose
            // rows.
            const bool loose = show >= shows - 10;
            e.showName = QStringLiteral("Show %1").arg(show);
            // Row 123 is show 2, episode 123 % 50 + 1 = 24, padded to three digits: "Show 2
            // S01E024.mkv".
            e.fileName =
                loose ? QStringLiteral("clip %1.mp4").arg(i)
                      : QStringLiteral("Show %1 S01E%2.mkv").arg(show).arg(i % perShow + 1, 3, 10, QLatin1Char('0'));
            // The row number is part of a loose file's folder, so no two of them share one.
            e.filePath = loose ? QStringLiteral("/media/clips/%1/%2").arg(i).arg(e.fileName)
                               : QStringLiteral("/media/tv/Show %1/Season 01/%2").arg(show).arg(e.fileName);
            e.extension = QStringLiteral("mkv");
            e.season = 1;
            e.episode = i % perShow + 1;
            e.fileSize = 400000000;
            e.bitrateKbps = 1200;
            // The id matches the cached series row written further down; loose rows carry none,
            // even though their shows get a cached row too.
            if (!loose)
                e.seriesTvdbId = 100000 + show;
            e.matchStatus = loose ? QStringLiteral("Unknown") : QStringLiteral("Matched");
            batch.append(e);
            // Saving in slices keeps the list from growing to the full row count.
            if (batch.size() == 5000) {
                syncWait(db->saveLibraryEpisodes(batch));
                batch.clear();
            }
        }
        // Saves what the last full slice left over; with 100,000 rows that is an empty list.
        syncWait(db->saveLibraryEpisodes(batch));
        for (int s = 0; s < shows; ++s) {
            CachedSeriesRow series;
            series.tvdbId = 100000 + s;
            series.name = QStringLiteral("Show %1").arg(s);
            series.totalSeasons = 1;
            syncWait(db->upsertCachedSeries(series));
        }
    }
    // Closes the database while its folder and key store still exist.
    ~LibraryDatabase() { db->close(); }
};

// Ticks every 5 ms on the interface thread; a late tick is a busy stretch.
struct BusyWatch {
    QElapsedTimer clock;
    qint64 last = 0;
    double longest = 0;
    QTimer ticker;
    BusyWatch()
    {
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        // The callback holds a pointer to this object, so the watch must stay where it was made;
        // the connection ends with the ticker.
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            // Ticks at 40 and 62 ms give 62 - 40 - 5 = 17 ms busy. An early tick comes out
            // negative and loses to the stored value. The figure changes only inside a tick, so
            // this thread's event loop has to be running.
            longest = std::max(longest, double(now - last - 5));
            last = now;
        });
        clock.start();
        ticker.start();
    }
};

void BM_RouteUnmatchedToHomeVideos(benchmark::State& state)
{
    application();
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Routing moves rows, so each iteration gets a newly filled database, with the filling
        // kept out of the timing.
        LibraryDatabase b(int(state.range(0)), 2000);
        QStringList loose;
        // These names must be the loose shows of LibraryDatabase, the last ten of 2,000.
        for (int s = 1990; s < 2000; ++s)
            loose << QStringLiteral("Show %1").arg(s);
        state.ResumeTiming();
        // Started after the fill, so the fill doesn't show up as a busy stretch.
        BusyWatch watch;
        const int moved = syncWait(routeUnmatchedToHomeVideos(*b.db, quietHooks(), loose, {}));
        longest = std::max(longest, watch.longest);
        state.PauseTiming();
        // Ten shows of 50 files each; the number holds only for an argument of 100,000.
        if (moved != 500)
            state.SkipWithError("unexpected number of moved files");
        state.ResumeTiming();
    }
    state.counters["longest_busy_ms"] = longest;
}
BENCHMARK(BM_RouteUnmatchedToHomeVideos)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ScoreLibrary(benchmark::State& state)
{
    application();
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LibraryDatabase b(int(state.range(0)), 2000);
        MemoryPreferences prefs;
        // Declared after the database and the preferences it is given, so it is destroyed before
        // both.
        MatchConfidence pass(*b.db, prefs);
        state.ResumeTiming();
        BusyWatch watch;
        const ConfidencePassCounts counts = syncWait(pass.scoreLibrary());
        longest = std::max(longest, watch.longest);
        state.PauseTiming();
        // The 2,000 shows less the ten loose ones, which have no series id to be scored against.
        if (counts.showsScored != 1990)
            state.SkipWithError("unexpected number of scored shows");
        state.ResumeTiming();
    }
    state.counters["longest_busy_ms"] = longest;
}
BENCHMARK(BM_ScoreLibrary)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
