// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include "core/guard/PathAccessGuard.h"
#include "tests/support/FixedAllowedRoots.h"

namespace {

// Target: at least 500k paths per second on one core with 50 roots.
void BM_GuardDenialReason50Roots(benchmark::State& state)
{
    auto source = std::make_shared<pel::test::FixedAllowedRoots>();
    for (int i = 0; i < 50; ++i)
        source->roots << QStringLiteral("/media/disk%1/Library %1").arg(i);
    pel::PathAccessGuard guard;
    guard.setRootsSource(source);
    guard.loadAllowedRoots();  // the source answers at once, so this completes here
    if (!guard.isLoaded())
        state.SkipWithError("roots did not load");

    QStringList paths;
    for (int i = 0; i < 64; ++i) {
        const int disk = (i * 7) % 60;  // some outside every root
        paths << QStringLiteral("/media/disk%1/Library %1/Show Name %2/Season 01/Show.Name.S01E%2.1080p.mkv")
                     .arg(disk)
                     .arg(i);
        if (i % 8 == 0)
            paths << QStringLiteral("/media/disk%1/Library %1/../other/a.mkv").arg(disk);
    }
    qsizetype n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(guard.denialReason(paths[n % paths.size()]));
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GuardDenialReason50Roots);

}  // namespace
