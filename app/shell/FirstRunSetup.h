// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turning the first-run setup's choices into settings.

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pel {
class AppSettings;
class ThemeState;
namespace db {
class AppDatabase;
}
}  // namespace pel

namespace pel::app {

class QueueEnrichment;

// The setup's choices, with the values the setup starts with.
struct FirstRunChoices {
    bool onlineMode = true;
    QString installationContext = QStringLiteral("single_machine");
    bool useTvdb = true;
    QString theme = QStringLiteral("dark");
    QString namingPresetId = QStringLiteral("plex_standard");
    QString tvFolderOrganisation = QStringLiteral("None");  // "Show", "Season" or anything else
    QString multiEpTitleMode = QStringLiteral("first");
    QString capitalization = QStringLiteral("as_matched");
    QString colorPalette = QStringLiteral("default");
    QString accentScheme = QStringLiteral("ocean");
    std::optional<std::uint32_t> customAccent;
    QString accessibilityPalette = QStringLiteral("default");
    bool crashReports = false;
    bool usageTelemetry = false;
    bool trash = true;
    int trashRetentionDays = 30;
    bool operator==(const FirstRunChoices&) const = default;
};

// The colour stored for the accent scheme "custom" when none was picked.
inline constexpr std::uint32_t kDefaultCustomAccent = 0xFF0078D4u;

struct FirstRunLinks {
    ThemeState* theme = nullptr;
    QueueEnrichment* enrichment = nullptr;
    std::shared_ptr<db::AppDatabase> database;
    // Makes the root view read `onboarding_completed` again.
    std::function<void()> onboardingChanged;
    // Stores and applies the crash-report and usage opt-ins (the telemetry
    // service); none: the two keys are only stored.
    std::function<QCoro::Task<>(bool crashReports, bool usageTelemetry)> setOptIns;
};

// The setup's naming, language, appearance and online choices stored in one
// pass; then the theme, the TV items that failed for want of lookups and the
// proposed names brought in line. Failures reach the caller.
struct OnboardingSettings {
    QString format, language, folderLayoutsKey, platform, themeMode;
    bool useTvdb = true;
    QString accentScheme, accessibilityPalette, colorPalette;
    std::optional<std::uint32_t> customAccent;
    QString multiEpTitleMode, namingPreset;
    bool onlineMode = true;
    QString wordCapitalization;
};
QCoro::Task<> saveOnboardingSettings(AppSettings& settings, FirstRunLinks links, OnboardingSettings values);

// Every choice into the settings, then `onboarding_completed`; a failure
// stops the remaining steps and reaches the caller (the setup stays).
QCoro::Task<> applyFirstRunChoices(AppSettings& settings, FirstRunLinks links, FirstRunChoices choices);

int clampTrashRetentionDays(int days);

}  // namespace pel::app
