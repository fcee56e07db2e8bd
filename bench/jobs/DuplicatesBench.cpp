// SPDX-License-Identifier: GPL-3.0-or-later
// Grouping 100,000 library rows into duplicate groups: a fifth of them share a
// content hash in pairs, a tenth are hard links of another row, and every
// episode has a title key, half of them shared.

#include "jobs/duplicates/DuplicateGrouping.h"
#include "library/storage/Fingerprint.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
