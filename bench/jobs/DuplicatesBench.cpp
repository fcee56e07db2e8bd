// SPDX-License-Identifier: GPL-3.0-or-later
// Grouping 100,000 library rows into duplicate groups: a fifth of them share a
// content hash in pairs, a tenth are hard links of another row, and every
// episode has a title key, half of them shared. Then the whole scan over a
// real library of 100,000 films, and how long it holds the interface thread.

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/BusyWatch.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "jobs/duplicates/DuplicateGrouping.h"
#include "jobs/duplicates/DuplicateScan.h"
#include "library/storage/Fingerprint.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace pel;
using namespace pel::dup;

namespace duplicates_bench {

QList<DuplicateCopy> libraryRows(int n)
{
    QList<DuplicateCopy> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        DuplicateCopy c;
        const int show = i / 400;
        const int episode = (i % 400) / 2;
        c.path = QStringLiteral("/lib/Show %1/Season 1/Show.%1.S01E%2.%3.mkv").arg(show).arg(episode).arg(i);
        c.fileName = c.path.section(u'/', -1);
        c.kind = QStringLiteral("episode");
        c.id = i;
        c.size = 1000000 + i;
        c.show = QStringLiteral("Show %1").arg(show);
        c.season = 1;
        c.episode = episode;
        c.hash = i % 5 == 0 ? QStringLiteral("h%1").arg(i / 10) : QStringLiteral("u%1").arg(i);
        if (i % 10 == 1)
            c.fileIdentity = QStringLiteral("1:%1").arg(i / 20);
        c.matchKey = QStringLiteral("episode:tvdb:%1:s1e%2").arg(show).arg(episode);
        rows << c;
    }
    return rows;
}

void GroupOneHundredThousandRows(benchmark::State& state)
{
    const QList<DuplicateCopy> rows = libraryRows(100000);
    for (auto _ : state) {
        const GroupingResult result = groupDuplicateCopies(rows);
        benchmark::DoNotOptimize(result.groups.size());
    }
}
BENCHMARK(GroupOneHundredThousandRows)->Unit(benchmark::kMillisecond);

// 100,000 present films, each with its own title and bytes but for one in a
// hundred, which has a byte-identical copy beside it: 1,000 groups.
void fillMostlyUniqueFilms(db::AppDatabase& database, int films)
{
    std::function<int(db::SqliteConnection&)> fill = [films](db::SqliteConnection& c) {
        c.execute(QStringLiteral("BEGIN"));
        const QString insert = QStringLiteral(
            "INSERT INTO library_movies (file_path, file_name, extension, file_size, resolution, video_codec, "
            "file_hash, title, year, added_at, match_status, integrity_status, quality_verdict, quality_score) "
            "VALUES (?, ?, '.mkv', ?, '1080p', 'hevc', ?, ?, '2001', 1700000000, 'Matched', 'Unknown', 'good', 7.5)");
        for (int film = 0; film < films; ++film) {
            for (int copy = 0; copy < (film % 100 == 0 ? 2 : 1); ++copy) {
                const QString path = QStringLiteral("/media/Films/Film %1 (2001)/%2Film %1 (2001).mkv")
                                         .arg(film)
                                         .arg(copy == 0 ? QString() : QStringLiteral("copy of "));
                c.execute(insert, db::Values{db::Value(path), db::Value(path.section(u'/', -1)),
                                             db::Value(qint64(film) * 1000 + 4000000),
                                             db::Value(QStringLiteral("h%1").arg(film)),
                                             db::Value(QStringLiteral("Film %1").arg(film))});
            }
        }
        c.execute(QStringLiteral("COMMIT"));
        return 0;
    };
    syncWait(database.onWorker(std::move(fill)));
}

// One whole scan, as the scheduler runs it: read, grouped, recommended and
// kept. Target: no interface-thread block over 16 ms.
void DuplicateScanOf100000FilmsHoldsTheInterfaceThread(benchmark::State& state)
{
    bench::application();
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    auto prefs = std::make_shared<MemoryPreferences>();
    auto database = std::make_shared<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), store));
    fillMostlyUniqueFilms(*database, 100000);
    double longest = 0;
    double longestOwn = 0;
    qsizetype groups = 0;
    for (auto _ : state) {
        DuplicateScanService scans(database, prefs, QualityProbe());
        {
            bench::BusyWatch watch;
            syncWait(scans.runScan());
            longest = std::max(longest, watch.longestMs());
            longestOwn = std::max(longestOwn, watch.longestCpuMs());
        }
        groups = scans.lastScan() ? scans.lastScan()->groups.size() : 0;
    }
    database->close();
    if (groups != 1000) {
        state.SkipWithError(qPrintable(QStringLiteral("the scan found %1 groups").arg(groups)));
        return;
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["longest_own_cpu_ms"] = longestOwn;
    bench::printTarget("Duplicate scan of 100,000 films, longest interface-thread block", "<= 16", longest, "ms");
    // On a shared machine the rest of a longer block is other work holding the core.
    bench::printTarget("Duplicate scan of 100,000 films, interface thread's own time in one block", "<= 16", longestOwn,
                       "ms");
}
BENCHMARK(DuplicateScanOf100000FilmsHoldsTheInterfaceThread)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The scan's fingerprints hash files under 1 MiB whole: 200 of 960 KiB, read
// from the page cache, against `sha256sum` over the same files.
struct HashedFiles {
    QTemporaryDir dir;
    QStringList paths;
    HashedFiles()
    {
        QByteArray block(960 * 1024, Qt::Uninitialized);
        for (int i = 0; i < 200; ++i) {
            for (qsizetype j = 0; j < block.size(); j += 64)
                block[j] = char(i + j);
            const QString path = dir.filePath(QStringLiteral("copy %1.mkv").arg(i));
            QFile f(path);
            if (f.open(QIODevice::WriteOnly) && f.write(block) == block.size())
                paths << path;
        }
    }
};

void FingerprintsAgainstSha256sum(benchmark::State& state)
{
    static const HashedFiles files;
    if (files.paths.size() != 200) {
        state.SkipWithError("could not write the files");
        return;
    }
    double toolMs = 0;
    for (auto _ : state) {
        for (const QString& path : files.paths)
            benchmark::DoNotOptimize(fingerprintFileNow(path));
        state.PauseTiming();
        QElapsedTimer timer;
        timer.start();
        QProcess tool;
        tool.start(QStringLiteral("sha256sum"), files.paths);
        tool.waitForFinished(60000);
        toolMs += double(timer.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["sha256sum_ms"] = toolMs / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * qint64(files.paths.size()) * 960 * 1024);
}
BENCHMARK(FingerprintsAgainstSha256sum)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace duplicates_bench
