// SPDX-License-Identifier: GPL-3.0-or-later
// The first-run setup: from "Next" to the next page painted (target < 100 ms).

#include "app/shell/ui/OnboardingScreen.h"

#include <QApplication>
#include <QPushButton>

#include <benchmark/benchmark.h>

using namespace pel;
using namespace pel::app;

namespace {

QApplication& setupWidgets()
{
    static int argc = 1;
    static char name[] = "bench_app";
    static char* argv[] = {name, nullptr};
    // Another benchmark of this program may have made it first.
    static QApplication* app = [] {
        if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance()))
            return made;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

void BM_SetupNextToPaint(benchmark::State& state)
{
    setupWidgets();
    auto screen = std::make_unique<OnboardingScreen>(OnboardingScreen::Links{});
    screen->resize(1280, 720);
    screen->show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (screen->currentStep() == SetupStep::finish) {
            state.PauseTiming();
            screen = std::make_unique<OnboardingScreen>(OnboardingScreen::Links{});
            screen->resize(1280, 720);
            screen->show();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        screen->nextButton()->click();
        // The new page's first paint, as the compositor would ask for it.
        benchmark::DoNotOptimize(screen->grab());
    }
}
BENCHMARK(BM_SetupNextToPaint)->Unit(benchmark::kMillisecond);

}  // namespace
