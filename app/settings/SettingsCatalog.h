// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The categories of the settings window: what the list shows, what its search
// matches, which categories are held back for later features, and which page
// stands behind each. Pure functions, so the window's behaviour is a table.

#include "core/types/AppEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

struct SettingsCategoryInfo {
    SettingsCategory category;
    QString title;
    QString iconName;
    QString description;
    bool reserved = false;
    QString reservedNote;  // empty: none
};

// Every member, in list order.
const QList<SettingsCategoryInfo>& settingsCategoryCatalogue();
const SettingsCategoryInfo& settingsCategoryInfo(SettingsCategory category);
// Lower-case words and phrases the search looks inside; empty for a category without a row.
const QStringList& settingsCategoryKeywords(SettingsCategory category);

bool settingsCategoryMatches(SettingsCategory category, const QString& searchText);
// The listed categories (reserved ones never are) that match, in list order.
QList<SettingsCategory> visibleSettingsCategories(const QString& searchText);
// The selection after the search text changed: kept when still listed or when
// nothing is listed, else the first listed category.
SettingsCategory selectionAfterSearch(SettingsCategory selected, const QList<SettingsCategory>& visible);

// What the right side shows for a category.
enum class SettingsPageKind {
    aiModels,
    tessaly,
    comingSoon,
    general,
    library,
    naming,
    rulesProfiles,
    workflow,
    serverIntegrations,
    patternAssist,
    reportsNotifications,
    storageBackups,
    securityPrivacy,
    documentation,
    about,
};
SettingsPageKind settingsPageFor(SettingsCategory category);

// The header of a category's page (title and description as the page shows them).
struct SettingsPageHeading {
    QString title;
    QString description;
};
SettingsPageHeading settingsPageHeading(SettingsCategory category);

// What the list area says when nothing is listed.
QString noSettingsMatchText(const QString& searchText);
QString noSettingsMatchHint();
QString noSettingsCategoriesText();
QString comingSoonFallbackNote();

}  // namespace pel
