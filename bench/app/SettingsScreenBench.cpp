// SPDX-License-Identifier: GPL-3.0-or-later
// The settings window: opening it on a category up to its first paint
// (target < 150 ms) and one keystroke in its search (target < 5 ms).

#include "app/settings/AppSettings.h"
#include "app/settings/SettingsCatalog.h"
#include "app/settings/ui/GeneralSettingsPage.h"
#include "app/settings/ui/NamingSettingsPage.h"
#include "app/settings/ui/SecurityPrivacyPage.h"
#include "app/settings/ui/SettingsScreen.h"
#include "core/diag/TelemetryService.h"
#include "core/theme/ThemeState.h"
#include "core/theme/UiScale.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

QApplication& widgets()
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

struct NoRegeneration : NamingChangeHandler {
    QCoro::Task<> regenerateNames() override { co_return; }
    void invalidateComplianceCache() override {}
    void clearComplianceReport() override {}
};

// The window's own pages over a scratch preferences file.
struct SettingsBench {
    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> store = PreferencesStore::load(dir.filePath(QStringLiteral("p.json")));
    ThemeState theme;
    NoRegeneration naming;
    AppSettings settings{*store, {&theme, nullptr, &naming, nullptr}};
    UiScaleController scale;
    TelemetryService telemetry;

    SettingsPageFactory pages()
    {
        return [this](SettingsCategory category, SettingsScreen&) -> QWidget* {
            switch (settingsPageFor(category)) {
                case SettingsPageKind::general: {
                    GeneralSettingsPage::Deps deps;
                    deps.settings = &settings;
                    deps.uiScale = &scale;
                    return new GeneralSettingsPage(std::move(deps));
                }
                case SettingsPageKind::naming: return new NamingSettingsPage(&settings);
                case SettingsPageKind::securityPrivacy:
                    return new SecurityPrivacyPage({&telemetry, store.get(), {}, {}});
                default: return nullptr;
            }
        };
    }
};

void BM_OpenSettingsToFirstPaint(benchmark::State& state)
{
    widgets();
    SettingsBench bench;
    const auto category = SettingsCategory(state.range(0));
    for (auto _ : state) {
        SettingsScreen screen(category, bench.pages());
        screen.resize(1100, 640);
        screen.show();
        // The first paint of the whole window, as the compositor would ask for it.
        benchmark::DoNotOptimize(screen.grab());
    }
    state.SetLabel(enumName(category).toStdString());
}
BENCHMARK(BM_OpenSettingsToFirstPaint)->DenseRange(0, enumCount<SettingsCategory>() - 1)->Unit(benchmark::kMillisecond);

void BM_SettingsSearchKeystroke(benchmark::State& state)
{
    widgets();
    SettingsBench bench;
    SettingsScreen screen(SettingsCategory::general, bench.pages());
    screen.resize(1100, 640);
    screen.show();
    QCoreApplication::processEvents();
    const QStringList typed = {QStringLiteral("b"),  QStringLiteral("ba"), QStringLiteral("bal"),
                               QStringLiteral("ba"), QStringLiteral("b"),  QString()};
    int n = 0;
    for (auto _ : state) {
        screen.setSearchText(typed[n++ % typed.size()]);
        // The list's repaint belongs to the keystroke.
        screen.repaint();
    }
}
BENCHMARK(BM_SettingsSearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
