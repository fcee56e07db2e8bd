// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the settings window and its own pages to PNG for a person to look
// at (PEL_SHOTS_DIR); compares nothing.
#include "app/settings/AppSettings.h"
#include "app/settings/SettingsCatalog.h"
#include "app/settings/ui/GeneralSettingsPage.h"
#include "app/settings/ui/NamingSettingsPage.h"
#include "app/settings/ui/SecurityPrivacyPage.h"
#include "app/settings/ui/SettingsScreen.h"
#include "core/diag/TelemetryService.h"
#include "core/theme/ThemeState.h"
#include "core/theme/UiScale.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace pel;

namespace {

struct NoRegeneration : NamingChangeHandler {
    QCoro::Task<> regenerateNames() override { co_return; }
    void invalidateComplianceCache() override {}
    void clearComplianceReport() override {}
};

}  // namespace

TEST(RenderShots, SettingsWindow)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    test::TempDir temp;
    auto store = PreferencesStore::load(temp.filePath(QStringLiteral("preferences.json")));
    ThemeState theme;
    NoRegeneration naming;
    test::InMemorySecureStore secure;
    AppSettings settings(*store, {&theme, nullptr, &naming, &secure});
    syncWait(settings.setUseOnlineMode(true));
    UiScaleController scale;
    TelemetryService telemetry;

    const SettingsPageFactory pages = [&](SettingsCategory category, SettingsScreen&) -> QWidget* {
        switch (settingsPageFor(category)) {
            case SettingsPageKind::general: {
                GeneralSettingsPage::Deps deps;
                deps.settings = &settings;
                deps.uiScale = &scale;
                return new GeneralSettingsPage(std::move(deps));
            }
            case SettingsPageKind::naming: return new NamingSettingsPage(&settings);
            case SettingsPageKind::securityPrivacy:
                return new SecurityPrivacyPage(
                    {&telemetry, store.get(), [] { return QStringLiteral("plex"); }, [] { return new QLabel; }});
            default: return nullptr;
        }
    };
    struct Shot {
        SettingsCategory category;
        QString search;
        QString name;
        bool scrollDown = false;
    };
    const QList<Shot> shots = {
        {SettingsCategory::general, {}, QStringLiteral("settings_general")},
        {SettingsCategory::general, {}, QStringLiteral("settings_general_end"), true},
        {SettingsCategory::naming, {}, QStringLiteral("settings_naming")},
        {SettingsCategory::naming, {}, QStringLiteral("settings_naming_end"), true},
        {SettingsCategory::privacyTelemetry, {}, QStringLiteral("settings_security_privacy")},
        {SettingsCategory::privacyTelemetry, {}, QStringLiteral("settings_security_privacy_end"), true},
        {SettingsCategory::audioQuality, {}, QStringLiteral("settings_coming_soon")},
        {SettingsCategory::about, QStringLiteral("bal"), QStringLiteral("settings_search_bal")},
        {SettingsCategory::about, QStringLiteral("no such setting"), QStringLiteral("settings_search_none")},
    };
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const Shot& shot : shots) {
            SettingsScreen screen(shot.category, pages);
            screen.resize(frame.size);
            screen.show();
            if (!shot.search.isEmpty())
                screen.setSearchText(shot.search);
            test::settleForShot(&screen);
            if (shot.scrollDown)
                for (QScrollArea* area : screen.currentPage()->findChildren<QScrollArea*>())
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            EXPECT_TRUE(test::saveShot(&screen, shot.name, frame));
        }
    });
}
