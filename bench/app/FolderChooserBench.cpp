// SPDX-License-Identifier: GPL-3.0-or-later
// The folder chooser where no desktop portal answers: the longest
// interface-thread turn from the request to the built-in dialog's first
// paint (target 16 ms). The first iteration is the dialog's first opening in
// the process; later ones show what is left once Qt's caches are warm.

#include "bench/support/WidgetApplication.h"
#include "core/ui/DesktopChooser.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <cstdio>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

struct PaintSeen : QObject {
    bool seen = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            seen = true;
        return false;
    }
};

void BM_FirstFolderChooserLongestTurn(benchmark::State& state)
{
    bench::widgetApplication();
    QWidget window;
    window.resize(1280, 720);
    window.show();
    QCoreApplication::processEvents();
    double first = -1;
    double warmWorst = 0;
    for (auto _ : state) {
        PaintSeen paint;
        QElapsedTimer turn;
        turn.start();
        QCoro::Task<std::optional<QString>> chosen = chooseFolder(&window, QStringLiteral("Choose a folder"));
        double worst = double(turn.nsecsElapsed()) / 1e6;
        QDialog* dialog = nullptr;
        QElapsedTimer wait;
        wait.start();
        while (!paint.seen && wait.elapsed() < 10000) {
            turn.restart();
            QCoreApplication::processEvents();
            worst = std::max(worst, double(turn.nsecsElapsed()) / 1e6);
            if (!dialog)
                if ((dialog = window.findChild<QDialog*>(QStringLiteral("desktopChooserFallback"))))
                    dialog->installEventFilter(&paint);
        }
        state.PauseTiming();
        if (!paint.seen)
            state.SkipWithError("no built-in dialog painted (a portal answered?)");
        if (dialog)
            dialog->reject();
        while (!chosen.isReady() && wait.elapsed() < 15000)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (first < 0)
            first = worst;
        else
            warmWorst = std::max(warmWorst, worst);
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first;
    state.counters["warm_worst_ms"] = warmWorst;
    std::printf(
        "folder chooser without a portal, longest turn to the dialog's first paint: target 16 ms / measured "
        "%.1f ms (first), %.1f ms (worst later)\n",
        first, warmWorst);
}
BENCHMARK(BM_FirstFolderChooserLongestTurn)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
