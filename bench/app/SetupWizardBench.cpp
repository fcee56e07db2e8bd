// SPDX-License-Identifier: GPL-3.0-or-later
// The first-run setup: from "Next" to the next page painted (target < 100 ms),
// and the longest interface-thread turn from the setup's making to its first
// paint (target 16 ms).

#include "bench/support/BenchSupport.h"
#include "bench/support/PaintCheck.h"
#include "bench/support/WidgetApplication.h"
#include "app/settings/AppSettings.h"
#include "app/shell/ui/OnboardingScreen.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/ProgressRing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

using namespace pel;
using namespace pel::app;

namespace {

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
    bench::widgetApplication();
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

// The interface thread's own processor time so far: a turn's wall time on a
// shared machine also holds other programs holding its core.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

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
    bench::widgetApplication();
    std::array<double, kSetupStepCount> worst{};
    double readingTurn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = shownSetup();
        state.ResumeTiming();
        while (screen->currentStep() != SetupStep::finish) {
            // The user reads the page before pressing "Next": a tenth of a
            // second of turns is far less than anyone reads.
            state.PauseTiming();
            QElapsedTimer reading;
            reading.start();
            while (reading.elapsed() < 100) {
                // The pages made ahead meanwhile are turns the user may meet too.
                QElapsedTimer turn;
                turn.start();
                QCoreApplication::processEvents();
                readingTurn = std::max(readingTurn, double(turn.nsecsElapsed()) / 1e6);
            }
            state.ResumeTiming();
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
    state.counters["longest turn while reading ms"] = readingTurn;
}
BENCHMARK(BM_SetupEachPageAfterNext)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first screen a new user sees: the gate shows its progress ring, then
// makes the setup in one turn of the event loop and shows it; the turns until
// the setup has painted, and a few after, follow. What is measured is the longest of these
// turns. The first iteration is the one a new user meets (fonts and shaping
// caches cold); later ones show the cost without those first-use costs.
void BM_FirstSetupScreenLongestTurn(benchmark::State& state)
{
    bench::widgetApplication();
    bench::FirstAndLater longest;
    bench::FirstAndLater longestCpu;
    for (auto _ : state) {
        state.PauseTiming();
        QWidget gate;
        auto* stack = new QStackedLayout(&gate);
        auto* progress = new ProgressRing(40, 4);
        stack->addWidget(progress);
        gate.resize(1280, 720);
        gate.show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer turn;
        turn.start();
        double cpuAtTurn = threadCpuMs();
        auto* screen = new OnboardingScreen(setupSettings(), OnboardingScreen::Links{}, quietPeers());
        // The screen counts as painted once its welcome's title has painted:
        // the frame alone on screen is not what the user waits for.
        std::optional<bench::PaintCounter> paint;
        const auto painted = [&paint, screen] {
            if (!paint)
                if (auto* title = screen->findChild<QLabel*>(QStringLiteral("onboardingTitle")))
                    paint.emplace(title);
            return paint && paint->count() > 0;
        };
        stack->addWidget(screen);
        stack->setCurrentWidget(screen);
        double worst = double(turn.nsecsElapsed()) / 1e6;
        double worstCpu = threadCpuMs() - cpuAtTurn;
        QElapsedTimer wait;
        wait.start();
        // The turns right after the paint count too: what the screen leaves
        // for later runs there.
        int after = 0;
        while ((!painted() || after++ < 3) && wait.elapsed() < 5000) {
            turn.restart();
            cpuAtTurn = threadCpuMs();
            QCoreApplication::processEvents();
            worst = std::max(worst, double(turn.nsecsElapsed()) / 1e6);
            worstCpu = std::max(worstCpu, threadCpuMs() - cpuAtTurn);
        }
        state.PauseTiming();
        if (!painted())
            state.SkipWithError("the setup never painted");
        longest.take(worst);
        longestCpu.take(worstCpu);
        state.ResumeTiming();
    }
    state.counters["first_ms"] = longest.first;
    state.counters["warm_worst_ms"] = longest.later;
    state.counters["first_cpu_ms"] = longestCpu.first;
    state.counters["warm_worst_cpu_ms"] = longestCpu.later;
    std::printf(
        "first setup screen, longest turn to its first paint: target 16 ms / measured %.1f ms (first), "
        "%.1f ms (worst later); most processor time in one turn %.1f ms (first), %.1f ms (worst later)\n",
        longest.first, longest.later, longestCpu.first, longestCpu.later);
}
BENCHMARK(BM_FirstSetupScreenLongestTurn)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
