// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include "core/guard/PathAccessGuard.h"

namespace {

class FixedRoots : public pel::AllowedRootsSource {
public:
    QStringList roots;
    QCoro::Task<std::optional<QString>> appDataDirectory() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> backupFolderSetting() override { co_return std::nullopt; }
    // A copy: co_return would move the member.
    QCoro::Task<QStringList> libraryRootPaths() override { co_return QStringList(roots); }
    QCoro::Task<QStringList> storageTierMountPaths() override { co_return {}; }
    QCoro::Task<QStringList> storageSourceMountPaths() override { co_return {}; }
    QCoro::Task<QList<WatchFolder>> watchFolders() override { co_return {}; }
    QCoro::Task<QList<PipelineTrigger>> pipelineTriggers() override { co_return {}; }
    QCoro::Task<QStringList> pipelineTemplateStepsJson() override { co_return {}; }
    std::optional<QString> documentsFolder() override { return std::nullopt; }
    std::optional<QString> temporaryFolder() override { return std::nullopt; }
};

// Target: at least 500k paths per second on one core with 50 roots.
void BM_GuardDenialReason50Roots(benchmark::State& state)
{
    auto source = std::make_shared<FixedRoots>();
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
