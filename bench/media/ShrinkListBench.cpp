// SPDX-License-Identifier: GPL-3.0-or-later
// The Analysis tab's list of 10,000 candidates: painted once its data is
// set, and sorted again by another column.
#include "bench/media/MediaBenchApp.h"
#include "media/transcode/ui/ShrinkListView.h"

#include <QElapsedTimer>
#include <QPixmap>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

QList<db::FileSavingsEstimate> candidates(int n)
{
    QList<db::FileSavingsEstimate> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        db::FileSavingsEstimate e;
        e.filePath = QStringLiteral("/media/Films/Film %1 (2001)/Film %1 (2001).mkv").arg((i * 7919) % n);
        e.fileName = QStringLiteral("Film %1 (2001).mkv").arg((i * 7919) % n);
        e.currentSizeBytes = 2'000'000'000 + qint64((i * 104729) % 9973) * 100'000;
        e.currentCodec = QStringLiteral("h264");
        e.currentResolution = QStringLiteral("1920x1080");
        e.estimatedTargetSizeBytes = e.currentSizeBytes / 2;
        e.estimatedSavingsBytes = e.currentSizeBytes - e.estimatedTargetSizeBytes;
        e.estimatedSavingsPercent = 50;
        e.recommendedProfileName = QStringLiteral("Space Saver");
        e.recommendedProfileId = -2;
        e.recommendation = QStringLiteral("Convert to HEVC to save about 1.2 GB (50%).");
        e.kind = QStringLiteral("movie");
        out << e;
    }
    return out;
}

// From the data arriving to the first frame of the list drawn.
void BM_SavingsListFirstPaint10000(benchmark::State& state)
{
    bench::mediaApplication();
    const QList<db::FileSavingsEstimate> data = candidates(10000);
    for (auto _ : state) {
        ShrinkListView view({});
        view.resize(1000, 600);
        view.show();
        QElapsedTimer timer;
        timer.start();
        view.setEstimates(data);
        const QPixmap frame = view.grab();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(frame.width());
    }
}
BENCHMARK(BM_SavingsListFirstPaint10000)->Unit(benchmark::kMillisecond)->UseManualTime();

// Another order chosen, up to the rows handed to the view.
void BM_SavingsListSort10000(benchmark::State& state)
{
    bench::mediaApplication();
    ShrinkListView view({});
    view.resize(1000, 600);
    view.setEstimates(candidates(10000));
    int round = 0;
    const ShrinkListSort orders[] = {ShrinkListSort::name, ShrinkListSort::size, ShrinkListSort::saving};
    for (auto _ : state) {
        view.setSort(orders[round++ % 3]);
        benchmark::DoNotOptimize(view.rowsModel()->rowCount());
    }
}
BENCHMARK(BM_SavingsListSort10000)->Unit(benchmark::kMillisecond);

}  // namespace
