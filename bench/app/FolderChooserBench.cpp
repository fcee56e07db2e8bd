// SPDX-License-Identifier: GPL-3.0-or-later
// The folder chooser where no desktop portal answers: the longest
// interface-thread turn from the request to the built-in dialog's first
// paint (target 16 ms). The first iteration is the dialog's first opening in
// the process; later ones show what is left once Qt's caches are warm.

#include "bench/support/BenchSupport.h"
#include "bench/support/PaintCheck.h"
#include "bench/support/WidgetApplication.h"
#include "core/ui/DesktopChooser.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

void BM_FirstFolderChooserLongestTurn(benchmark::State& state)
{
    bench::widgetApplication();
    QWidget window;
    window.resize(1280, 720);
    window.show();
    QCoreApplication::processEvents();
    bench::FirstAndLater longest;
    for (auto _ : state) {
        // The dialog comes some turns after the request: watched once found.
        std::optional<bench::PaintCounter> paint;
        const auto painted = [&paint] { return paint && paint->count() > 0; };
        QElapsedTimer turn;
        turn.start();
        QCoro::Task<std::optional<QString>> chosen = chooseFolder(&window, QStringLiteral("Choose a folder"));
        double worst = double(turn.nsecsElapsed()) / 1e6;
        QDialog* dialog = nullptr;
        QElapsedTimer wait;
        wait.start();
        while (!painted() && wait.elapsed() < 10000) {
            turn.restart();
            QCoreApplication::processEvents();
            worst = std::max(worst, double(turn.nsecsElapsed()) / 1e6);
            if (!dialog)
                if ((dialog = window.findChild<QDialog*>(QStringLiteral("desktopChooserFallback"))))
                    paint.emplace(dialog);
        }
        state.PauseTiming();
        if (!painted())
            state.SkipWithError("no built-in dialog painted (a portal answered?)");
        paint.reset();
        if (dialog)
            dialog->reject();
        while (!chosen.isReady() && wait.elapsed() < 15000)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        longest.take(worst);
        state.ResumeTiming();
    }
    state.counters["first_ms"] = longest.first;
    state.counters["warm_worst_ms"] = longest.later;
    std::printf(
        "folder chooser without a portal, longest turn to the dialog's first paint: target 16 ms / measured "
        "%.1f ms (first), %.1f ms (worst later)\n",
        longest.first, longest.later);
}
BENCHMARK(BM_FirstFolderChooserLongestTurn)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
