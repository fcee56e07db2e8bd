// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/FirstRunSetup.h"

#include "app/settings/AppSettings.h"
#include "app/settings/AppearanceSettings.h"
#include "app/work/StartedWork.h"
#include "app/shell/StartupInterfaces.h"
#include "core/log/Log.h"
#include "core/settings/LookupSettings.h"
#include "core/settings/OnlineMode.h"
#include "core/settings/SetupSettings.h"
#include "core/settings/TrashSettings.h"
#include "core/theme/ThemeState.h"
#include "database/access/AppDatabase.h"
#include "database/queries/StartupQueries.h"
#include "naming/engine/NamingSettings.h"

#include <algorithm>

namespace pel::app {

int clampTrashRetentionDays(int days)
{
    return std::clamp(days, 7, 90);
}

QCoro::Task<> saveOnboardingSettings(AppSettings& settings, FirstRunLinks links, OnboardingSettings v)
{
    PreferencesAccess& store = settings.store();
    const QString oldFormat = settings.namingFormat();
    const QString oldPlatform = settings.platform();
    const QString oldCapitalization = settings.wordCapitalization();
    const QString oldTitleMode = settings.multiEpisodeTitleMode();

    co_await NamingKeys::preset.store(store, v.namingPreset);
    co_await NamingKeys::format.store(store, v.format);
    co_await LookupSettings::language.store(store, v.language);
    co_await settings.storeFolderLayouts(FolderLayouts::parse(v.folderLayoutsKey));
    co_await NamingKeys::platform.store(store, v.platform);
    co_await AppearanceSettings::themeMode.store(store, v.themeMode);
    co_await LookupSettings::useTvdb.store(store, v.useTvdb);
    co_await storeOnlineMode(store, v.onlineMode);
    co_await NamingKeys::multiEpisodeTitleMode.store(store, v.multiEpTitleMode);
    co_await NamingKeys::wordCapitalization.store(store, v.wordCapitalization);
    const bool namingChanged = v.format != oldFormat || v.platform != oldPlatform ||
                               v.wordCapitalization != oldCapitalization || v.multiEpTitleMode != oldTitleMode;

    co_await AppearanceSettings::accentScheme.store(store, v.accentScheme);
    if (links.theme)
        links.theme->setAccentSchemeId(v.accentScheme);
    if (v.customAccent) {
        const qint64 accent = *v.customAccent;
        co_await AppearanceSettings::customAccent.store(store, accent);
        if (links.theme)
            links.theme->setCustomAccent(v.customAccent);
    }
    co_await AppearanceSettings::accessibilityPalette.store(store, v.accessibilityPalette);
    if (links.theme)
        links.theme->setAccessibilityPaletteId(v.accessibilityPalette);
    co_await AppearanceSettings::colorPalette.store(store, v.colorPalette);
    if (links.theme) {
        links.theme->setColorPaletteId(v.colorPalette);
        links.theme->setThemeMode(ThemeState::themeModeFromStored(v.themeMode));
    }

    if (v.useTvdb && links.database) {
        db::AppDatabase& database = *links.database;
        const qint64 reset = co_await db::resetFailedSeriesProposals(database);
        if (reset > 0) {
            if (QueueEnrichment* enrichment = links.enrichment)
                startWork([enrichment]() { return enrichment->enrichQueue(); },
                          [](const QString& error) { logLine(QStringLiteral("AppController.enrichQueue"), error); });
        }
    }

    NamingChangeHandler& naming = settings.namingChange();
    co_await naming.regenerateNames();
    if (namingChanged) {
        naming.invalidateComplianceCache();
        naming.clearComplianceReport();
    }
}

QCoro::Task<> applyFirstRunChoices(AppSettings& settings, FirstRunLinks links, FirstRunChoices c)
{
    PreferencesAccess& store = settings.store();
    const NamingPreset preset =
        namingPresetById(c.namingPresetId)
            .value_or(
                namingPresetById(QStringLiteral("plex_standard"))
                    .value_or(NamingPreset{
                        QStringLiteral("plex_standard"), {}, {}, QStringLiteral("Plex"), QStringLiteral("Plex")}));
    FolderLayouts layouts = settings.folderLayouts();
    if (c.tvFolderOrganisation == QLatin1String("Show"))
        layouts.tv = TvFolderLayout::show;
    else if (c.tvFolderOrganisation == QLatin1String("Season"))
        layouts.tv = TvFolderLayout::showSeason;
    else
        layouts.tv = TvFolderLayout::inPlace;

    OnboardingSettings values;
    values.format = preset.format;
    values.language = settings.language();
    values.folderLayoutsKey = layouts.key();
    values.platform = preset.platform;
    values.themeMode = c.theme;
    values.useTvdb = c.useTvdb;
    values.accentScheme = c.accentScheme;
    values.accessibilityPalette = c.accessibilityPalette;
    values.colorPalette = c.colorPalette;
    if (c.accentScheme == QLatin1String("custom"))
        values.customAccent = c.customAccent.value_or(kDefaultCustomAccent);
    values.multiEpTitleMode = c.multiEpTitleMode;
    values.namingPreset = preset.id;
    values.onlineMode = c.onlineMode;
    values.wordCapitalization = c.capitalization;
    co_await saveOnboardingSettings(settings, links, values);

    if (links.setOptIns) {
        const std::function<QCoro::Task<>(bool, bool)> setOptIns = links.setOptIns;
        co_await setOptIns(c.crashReports, c.usageTelemetry);
    } else {
        co_await SetupSettings::crashReportingOptIn.store(store, c.crashReports);
        co_await SetupSettings::telemetryOptIn.store(store, c.usageTelemetry);
    }
    co_await SetupSettings::installationContext.store(store, c.installationContext);
    co_await TrashSettings::enabled.store(store, c.trash);
    const qint64 trashDays = clampTrashRetentionDays(c.trashRetentionDays);
    co_await TrashSettings::retentionDays.store(store, trashDays);
    co_await SetupSettings::onboardingCompleted.store(store, true);
    if (links.onboardingChanged)
        links.onboardingChanged();
}

}  // namespace pel::app
