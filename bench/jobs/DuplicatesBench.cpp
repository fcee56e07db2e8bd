// SPDX-License-Identifier: GPL-3.0-or-later
// Grouping 100,000 library rows into duplicate groups: a fifth of them share a
// content hash in pairs, a tenth are hard links of another row, and every
// episode has a title key, half of them shared.

#include "jobs/duplicates/DuplicateGrouping.h"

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

}  // namespace duplicates_bench
