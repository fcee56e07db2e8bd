// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "naming/rules/RenameRule.h"

namespace pel {

// One row of rename_profiles, changed in place by the store and the editors.
struct RenameProfile {
    qint64 id = 0;
    QString name;
    QString description;
    QString extensionFilters = QStringLiteral("[\"*\"]");
    QString rulesJson = QStringLiteral("[]");
    bool autoApply = false;
    bool isBuiltIn = false;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    bool operator==(const RenameProfile&) const = default;

    // Empty list when the text is empty or anything in it cannot be read.
    static QList<RenameRule> rulesFromJson(const QString& rulesJson);
    QList<RenameRule> rules() const { return rulesFromJson(rulesJson); }
    void setRules(const QList<RenameRule>& rules);
    // The single "*" when the stored text is not a JSON array of strings.
    QStringList extensionFilterList() const;
    void setExtensionFilters(const QStringList& filters);

    Json toExportJson(const QDateTime& exportedAt = QDateTime::currentDateTimeUtc()) const;
    // A new unstored profile, or nothing when the object is not a readable profile.
    // Throws RenameRuleFormatError when a rule field has the wrong JSON type.
    static std::optional<RenameProfile> fromExportJson(const Json& json);
};

bool isValidExtensionFilter(const QString& filter);

// The "pel-rename-profiles" collection, indented by two spaces.
QString encodeRenameProfilesExport(const QList<RenameProfile>& profiles,
                                   const QDateTime& exportedAt = QDateTime::currentDateTimeUtc());

// UTC, ISO 8601 with milliseconds and a final "Z".
QString exportTimestamp(const QDateTime& when);

// Applies the profile's rules in order to a file name.
QString applyRenameProfile(const RenameProfile& profile, const QString& fileName, qint64 index = 1,
                           const std::optional<QString>& filePath = {}, const std::optional<QDateTime>& modified = {});

}  // namespace pel
