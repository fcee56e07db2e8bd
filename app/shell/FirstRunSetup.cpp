// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/FirstRunSetup.h"

#include "app/settings/AppSettings.h"
#include "app/shell/StartedWork.h"
#include "app/shell/StartupInterfaces.h"
#include "core/log/Log.h"
#include "core/settings/OnlineMode.h"
#include "core/theme/ThemeState.h"
#include "database/access/AppDatabase.h"

#include <algorithm>

namespace pel::app {

int clampTrashRetentionDays(int days)
{
    return std::clamp(days, 7, 90);
}

QCoro::Task<> saveOnboardingSettings(FirstRunLinks links, OnboardingSettings v)
{
    AppSettings& settings = *links.settings;
    PreferencesAccess& store = settings.store();
    const QString oldFormat = settings.namingFormat();
    const QString oldPlatform = settings.platform();
    const QString oldCapitalization = settings.wordCapitalization();
    const QString oldTitleMode = settings.multiEpisodeTitleMode();

    co_await store.setString(QStringLiteral("naming_preset"), v.namingPreset);
    co_await store.setString(QStringLiteral("format"), v.format);
    co_await store.setString(QStringLiteral("language"), v.language);
    co_await settings.storeFolderLayouts(FolderLayouts::parse(v.folderLayoutsKey));
    co_await store.setString(QStringLiteral("platform"), v.platform);
    co_await store.setString(QStringLiteral("theme_mode"), v.themeMode);
    co_await store.setBool(QStringLiteral("use_tvdb"), v.useTvdb);
    co_await storeOnlineMode(store, v.onlineMode);
    co_await store.setString(QStringLiteral("multi_ep_title_mode"), v.multiEpTitleMode);
    co_await store.setString(QStringLiteral("word_capitalization"), v.wordCapitalization);
    const bool namingChanged = v.format != oldFormat || v.platform != oldPlatform ||
                               v.wordCapitalization != oldCapitalization || v.multiEpTitleMode != oldTitleMode;

    co_await store.setString(QStringLiteral("accent_scheme"), v.accentScheme);
    if (links.theme)
        links.theme->setAccentSchemeId(v.accentScheme);
    if (v.customAccent) {
        co_await store.set(QStringLiteral("custom_accent"), qint64(*v.customAccent));
        if (links.theme)
            links.theme->setCustomAccent(v.customAccent);
    }
    co_await store.setString(QStringLiteral("accessibility_palette"), v.accessibilityPalette);
    if (links.theme)
        links.theme->setAccessibilityPaletteId(v.accessibilityPalette);
    co_await store.setString(QStringLiteral("color_palette"), v.colorPalette);
    if (links.theme) {
        links.theme->setColorPaletteId(v.colorPalette);
        links.theme->setThemeMode(ThemeState::themeModeFromStored(v.themeMode));
    }

    if (v.useTvdb && links.database) {
        db::AppDatabase& database = *links.database;
        const db::QueryResult failed = co_await database.select(
            QStringLiteral("SELECT id FROM media_items WHERE type = 'TV' AND status = 'Error'"));
        if (!failed.rows.empty()) {
            const QString sql = QStringLiteral(
                "UPDATE media_items SET status = 'Pending', error_log = NULL, new_name = NULL, tvdb_id = NULL, "
                "tmdb_id = NULL, candidates_json = NULL WHERE id = ?");
            const db::TableUpdate update{QStringLiteral("media_items"), db::UpdateKind::Update};
            for (const db::Values& row : failed.rows) {
                const db::Values ids{row.front()};
                co_await database.execute(sql, ids, update);
            }
            if (QueueEnrichment* enrichment = links.enrichment)
                startWork([enrichment]() { return enrichment->enrichQueue(); },
                          [](const QString& error) { logLine(QStringLiteral("AppController.enrichQueue"), error); });
        }
    }

    if (!links.naming)
        throw PelError(QStringLiteral("Name regeneration is not available in this build"));
    co_await links.naming->regenerateNames();
    if (namingChanged) {
        links.naming->invalidateComplianceCache();
        links.naming->clearComplianceReport();
    }
}

QCoro::Task<> applyFirstRunChoices(FirstRunLinks links, FirstRunChoices c)
{
    AppSettings& settings = *links.settings;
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
    co_await saveOnboardingSettings(links, values);

    if (links.setOptIns) {
        const std::function<QCoro::Task<>(bool, bool)> setOptIns = links.setOptIns;
        co_await setOptIns(c.crashReports, c.usageTelemetry);
    } else {
        co_await store.setBool(QStringLiteral("crash_reporting_opt_in"), c.crashReports);
        co_await store.setBool(QStringLiteral("telemetry_opt_in"), c.usageTelemetry);
    }
    co_await store.setString(QStringLiteral("installation_context"), c.installationContext);
    co_await store.setBool(QStringLiteral("trash_enabled"), c.trash);
    co_await store.set(QStringLiteral("trash_retention_days"), qint64(clampTrashRetentionDays(c.trashRetentionDays)));
    co_await store.setBool(QStringLiteral("onboarding_completed"), true);
    if (links.onboardingChanged)
        links.onboardingChanged();
}

}  // namespace pel::app
