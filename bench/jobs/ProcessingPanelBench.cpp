// SPDX-License-Identifier: GPL-3.0-or-later
// The Processing panel over 500 tasks while they report progress: how often
// the panel rebuilds (at most every 100 ms) and what one rebuild with its
// repaint costs the interface thread (at most 5 ms). Widgets need the widget
// application, so this runs alone (--benchmark_filter=ProcessingPanel).

#include "bench/support/PaintCheck.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/work/BackgroundJobGate.h"
#include "jobs/processing/ProcessingTasks.h"
#include "jobs/ui/ProcessingPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace pel;

namespace processing_panel_bench {

constexpr int kTasks = 500;

bool widgetApplication()
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    static int argc = 1;
    static char name[] = "pel_bench_processing_panel";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: an application torn down among the exit handlers
    // crashes in Qt's input devices.
    static auto* a = new QApplication(argc, argv);
    Q_UNUSED(a);
    return true;
}

BackgroundJobEntry task(int i, int done)
{
    BackgroundJobEntry e;
    e.id = QStringLiteral("task_%1").arg(i);
    e.title = QStringLiteral("Converting file %1 of the library").arg(i);
    e.step = QStringLiteral("/media/Films/Film %1 (2001)/Film %1 (2001).mkv").arg(i);
    e.state = i % 5 == 0 ? ProcessingState::queued : ProcessingState::running;
    e.done = done;
    e.total = 1000;
    e.startedAt = QDateTime::currentDateTime().addSecs(-120);
    return e;
}

// Every task reports progress once a millisecond for the run; the counters
// are the panel's rebuilds per second and the interface-thread time of one.
void ProcessingPanelWith500TasksReportingProgress(benchmark::State& state)
{
    if (!widgetApplication()) {
        state.SkipWithError("another benchmark made a non-widget application; run this one alone");
        return;
    }
    ProcessingCenter center;
    ProcessingTasks tasks(center);
    BackgroundJobGate gate;
    for (int i = 0; i < kTasks; ++i)
        center.upsert(task(i, 0));
    ProcessingPanelModel::Sources sources;
    sources.tasks = &tasks;
    sources.gate = &gate;
    sources.workers = [] { return 2; };
    sources.cores = 4;
    ProcessingPanel panel(sources);
    panel.resize(420, 520);
    panel.show();
    QCoreApplication::processEvents();

    double worstMs = 0;
    double rebuildMs = 0;
    double totalMs = 0;
    int rebuilds = 0;
    double seconds = 0;
    int tick = 0;
    for (auto _ : state) {
        // The rebuilds the coalescing lets through over one second of reports.
        const int before = panel.model()->rebuildCount();
        QTimer reports;
        reports.setInterval(1);
        QObject::connect(&reports, &QTimer::timeout, [&] {
            ++tick;
            center.upsert(task(tick % kTasks, tick % 1000));
        });
        QElapsedTimer run;
        run.start();
        reports.start();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        reports.stop();
        seconds += run.elapsed() / 1000.0;
        rebuilds += panel.model()->rebuildCount() - before;

        // One update as the interface thread pays for it: the rebuild and the repaint.
        for (int i = 0; i < 20; ++i) {
            ++tick;
            center.upsert(task(tick % kTasks, tick % 1000));
            QElapsedTimer one;
            one.start();
            panel.model()->rebuild();
            rebuildMs += one.nsecsElapsed() / 1e6;
            if (!bench::repaintNow(panel.list()->viewport()))
                state.SkipWithError("the list painted nothing");
            const double ms = one.nsecsElapsed() / 1e6;
            worstMs = std::max(worstMs, ms);
            totalMs += ms;
        }
    }
    state.counters["rebuilds_per_s"] = seconds > 0 ? rebuilds / seconds : 0;
    state.counters["update_ms_mean"] = totalMs / std::max<double>(1, 20.0 * double(state.iterations()));
    state.counters["update_ms_worst"] = worstMs;
    state.counters["rebuild_ms_mean"] = rebuildMs / std::max<double>(1, 20.0 * double(state.iterations()));
}
BENCHMARK(ProcessingPanelWith500TasksReportingProgress)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace processing_panel_bench
