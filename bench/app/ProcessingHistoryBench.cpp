// SPDX-License-Identifier: GPL-3.0-or-later
// The history writes a burst of finishing tasks costs.
#include "app/composition/ProcessingHistory.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/work/PoolRun.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace pel;

namespace processing_history_bench {

// The other benchmarks of this program show screens: whichever runs first
// makes the one application, and it has to be a widget one.
QCoreApplication& historyApplication()
{
    if (QCoreApplication* made = QCoreApplication::instance())
        return *made;
    static int argc = 1;
    static char name[] = "bench_app";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// 100 tasks finishing at once: the writes it costs are reported, at most 2.
void BurstOf100FinishesHistoryWrites(benchmark::State& state)
{
    historyApplication();
    int most = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        ProcessingCenter center;
        ProcessingHistory history(center, dir.path());
        syncWait(history.loadHistory());
        for (int i = 0; i < 100; ++i) {
            BackgroundJobEntry e;
            e.id = QStringLiteral("task_%1").arg(i);
            e.title = e.id;
            e.state = ProcessingState::done;
            e.finishedAt = QDateTime::currentDateTime();
            center.upsert(e);
        }
        while (history.isWriting())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        most = std::max(most, history.writesStarted());
    }
    state.counters["writes"] = most;
    if (most > 2)
        state.SkipWithError("more than two history writes");
}
BENCHMARK(BurstOf100FinishesHistoryWrites)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace processing_history_bench
