// SPDX-License-Identifier: GPL-3.0-or-later
// The settings window with the program's own pages over a composition root:
// opening it on a category up to its first paint (target < 150 ms) and one
// keystroke in its search (target < 5 ms).

#include "bench/support/WidgetApplication.h"
#include "bench/support/PaintCheck.h"
#include "app/composition/CompositionRoot.h"
#include "app/composition/ui/SecurityScreens.h"
#include "app/composition/ui/SettingsScreens.h"
#include "app/settings/SettingsCatalog.h"
#include "app/settings/ui/SettingsScreen.h"
#include "bench/support/BenchSupport.h"
#include "core/work/PoolRun.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pel;
using namespace pel::app;

namespace {

// The program's services over a scratch data folder with its database made.
struct SettingsBench {
    QTemporaryDir dir;
    std::unique_ptr<CompositionRoot> root;
    std::unique_ptr<SecurityScreens> security;

    SettingsBench()
    {
        CompositionRoot::Options o;
        db::DatabaseLocations locations;
        locations.appDataDir = dir.path();
        locations.legacyDataDir = dir.filePath(QStringLiteral("legacy"));
        o.locations = locations;
        o.secureStore = std::make_unique<bench::MemoryKeyStore>();
        root = std::make_unique<CompositionRoot>(std::move(o));
        syncWait(root->preflightDatabase());
        root->createDatabase();
        security = std::make_unique<SecurityScreens>(*root);
    }
    ~SettingsBench()
    {
        security.reset();
        syncWait(root->shutdown());
    }

    SettingsPageFactory pages() { return programSettingsPages(*root, *security); }
};

void BM_OpenSettingsToFirstPaint(benchmark::State& state)
{
    bench::widgetApplication();
    SettingsBench bench;
    const auto category = SettingsCategory(state.range(0));
    for (auto _ : state) {
        {
            SettingsScreen screen(category, bench.pages());
            screen.resize(1100, 640);
            screen.show();
            // The first paint of the whole window, as the compositor would ask for it.
            benchmark::DoNotOptimize(screen.grab());
            state.PauseTiming();
        }
        // The pages' own reads answer and are dropped outside the figure.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(enumName(category).toStdString());
}
BENCHMARK(BM_OpenSettingsToFirstPaint)->DenseRange(0, enumCount<SettingsCategory>() - 1)->Unit(benchmark::kMillisecond);

void BM_SettingsSearchKeystroke(benchmark::State& state)
{
    bench::widgetApplication();
    SettingsBench bench;
    SettingsScreen screen(SettingsCategory::general, bench.pages());
    screen.resize(1100, 640);
    if (!bench::showExposed(&screen)) {
        state.SkipWithError("the screen was never shown");
        return;
    }
    const QStringList typed = {QStringLiteral("b"),  QStringLiteral("ba"), QStringLiteral("bal"),
                               QStringLiteral("ba"), QStringLiteral("b"),  QString()};
    int n = 0;
    for (auto _ : state) {
        screen.setSearchText(typed[n++ % typed.size()]);
        // The list's repaint belongs to the keystroke.
        if (!bench::repaintNow(&screen))
            state.SkipWithError("the screen painted nothing");
    }
}
BENCHMARK(BM_SettingsSearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
