// SPDX-License-Identifier: GPL-3.0-or-later
// The first-run setup: from "Next" to the next page painted (target < 100 ms).

#include "app/settings/AppSettings.h"
#include "app/shell/ui/OnboardingScreen.h"
#include "core/settings/PreferencesAccess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <string>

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

// The setup's server and channel steps are not walked here: they take anything.
OnboardingScreen::Peers quietPeers()
{
    OnboardingScreen::Peers peers;
    peers.addServer = [](QString, QString, QString, QString) -> QCoro::Task<> { co_return; };
    peers.setChannel = [](UpdateChannel) -> QCoro::Task<> { co_return; };
    return peers;
}

// The setup is never finished here, so nothing is renamed.
class QuietNaming final : public NamingChangeHandler {
public:
    QCoro::Task<> regenerateNames() override { co_return; }
    void invalidateComplianceCache() override {}
    void clearComplianceReport() override {}
};

AppSettings& setupSettings()
{
    static MemoryPreferences preferences;
    static QuietNaming naming;
    static AppSettings settings(preferences, naming, {});
    return settings;
}

void BM_SetupNextToPaint(benchmark::State& state)
{
    setupWidgets();
    auto screen = std::make_unique<OnboardingScreen>(setupSettings(), OnboardingScreen::Links{}, quietPeers());
    screen->resize(1280, 720);
    screen->show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (screen->currentStep() == SetupStep::finish) {
            state.PauseTiming();
            screen = std::make_unique<OnboardingScreen>(setupSettings(), OnboardingScreen::Links{}, quietPeers());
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

std::unique_ptr<OnboardingScreen> shownSetup()
{
    auto screen = std::make_unique<OnboardingScreen>(setupSettings(), OnboardingScreen::Links{}, quietPeers());
    screen->resize(1280, 720);
    screen->show();
    QCoreApplication::processEvents();
    return screen;
}

// Every page on its own: the mean above can hide one slow page behind ten
// quick ones. Each counter is the slowest "Next" to that page's paint.
void BM_SetupEachPageAfterNext(benchmark::State& state)
{
    setupWidgets();
    std::array<double, kSetupStepCount> worst{};
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = shownSetup();
        state.ResumeTiming();
        while (screen->currentStep() != SetupStep::finish) {
            QElapsedTimer clock;
            clock.start();
            screen->nextButton()->click();
            benchmark::DoNotOptimize(screen->grab());
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            double& slot = worst[std::size_t(screen->currentStep())];
            slot = std::max(slot, ms);
        }
        state.PauseTiming();
        screen.reset();
        state.ResumeTiming();
    }
    for (int step = 1; step < kSetupStepCount; ++step)
        state.counters[setupStepHeading(SetupStep(step)).left(24).toStdString() + " ms"] = worst[std::size_t(step)];
}
BENCHMARK(BM_SetupEachPageAfterNext)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
