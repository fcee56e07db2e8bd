// SPDX-License-Identifier: GPL-3.0-or-later
// The Duplicates page over a scan of 5,000 groups (10,000 film rows in
// byte-identical pairs): from the controller holding the groups to the page's
// first frame, and the frames of scrolling down through the groups. The
// program's main makes the widget application.

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/DuplicateFilmsFill.h"
#include "bench/support/PaintCheck.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "jobs/duplicates/DuplicatesController.h"
#include "jobs/duplicates/DuplicateScan.h"
#include "jobs/duplicates/ui/DuplicatesPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include "core/ui/CardList.h"

#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace pel;
using namespace pel::dup;

namespace duplicates_page_bench {

constexpr int kGroups = 5000;

bool widgetApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

struct World {
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<db::AppDatabase> database;
    std::unique_ptr<DuplicateScanService> scans;
    std::unique_ptr<DuplicatesController> controller;

    World()
    {
        database = std::make_shared<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), store));
        bench::fillDuplicateFilmPairs(*database, kGroups);
        scans = std::make_unique<DuplicateScanService>(database, prefs, QualityProbe());
        DuplicatesControllerLinks links;
        links.scans = scans.get();
        controller = std::make_unique<DuplicatesController>(links);
        syncWait(controller->scan());
    }
};

void DuplicatesPageFirstFrameOf5000Groups(benchmark::State& state)
{
    if (!widgetApplication()) {
        state.SkipWithError("needs the widget application");
        return;
    }
    static World w;
    const int groups = w.controller->state().groups ? int(w.controller->state().groups->size()) : 0;
    if (groups != kGroups) {
        state.SkipWithError("the scan did not find the groups");
        return;
    }
    for (auto _ : state) {
        DuplicatesPageLinks links;
        links.controller = w.controller.get();
        auto page = std::make_unique<DuplicatesPage>(links);
        page->resize(1280, 720);
        page->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(page->grab().size());
        state.PauseTiming();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["groups"] = groups;
}
BENCHMARK(DuplicatesPageFirstFrameOf5000Groups)->Unit(benchmark::kMillisecond)->Iterations(10);

// One frame: a wheel step's worth down the groups (the page adds cards as the
// end comes near) and the repaint of what is in view.
void DuplicatesPageScrollFrames(benchmark::State& state)
{
    if (!widgetApplication()) {
        state.SkipWithError("needs the widget application");
        return;
    }
    static World w;
    DuplicatesPageLinks links;
    links.controller = w.controller.get();
    auto page = std::make_unique<DuplicatesPage>(links);
    page->resize(1280, 720);
    if (!bench::showExposed(page.get())) {
        state.SkipWithError("the page was not shown");
        return;
    }
    QListView* list = page->groupList()->view();
    if (!list->isVisible()) {
        state.SkipWithError("no group list");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QScrollBar* bar = list->verticalScrollBar();
        bar->setValue((bar->value() + 270) % std::max(1, bar->maximum()));
        QCoreApplication::processEvents();
        if (!bench::repaintNow(list->viewport())) {
            state.SkipWithError("no paint reached the list");
            return;
        }
        worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["worst_ms"] = worst;
    bench::printTarget("duplicates page scroll frame over 5,000 groups (worst)", "<= 16 ms", worst, "ms");
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(DuplicatesPageScrollFrames)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace duplicates_page_bench
