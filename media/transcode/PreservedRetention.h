// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings/PreferenceKey.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace pel {
class PreferencesAccess;
}  // namespace pel

namespace pel::db {
class AppDatabase;
}  // namespace pel::db

namespace pel::media {

// How long kept originals stay, per feature that keeps them, and whether the
// user was asked about it yet.
using RetentionPeriod = std::optional<std::chrono::hours>;

// The features with settings of their own, in the order they are asked about.
const QStringList& retentionSources();
inline constexpr IntPreferences kRetentionDays{"preserved_originals_retention_days_"};
inline constexpr BoolPreferences kRetentionPromptAnswered{"preserved_originals_prompt_answered_"};
// The settings keys of a known source; nothing for any other.
std::optional<PreferenceKeyAt<qint64>> retentionDaysKey(const QString& source);
std::optional<PreferenceKeyAt<bool>> retentionPromptKey(const QString& source);

// Days × 24 hours; nothing when unset, 0 or the source unknown.
RetentionPeriod preservedOriginalsRetentionFor(const PreferencesAccess& prefs, const QString& source);
// Stores whole days (nothing stores 0) and marks the source answered.
QCoro::Task<> savePreservedOriginalsRetention(PreferencesAccess& prefs, QString source, RetentionPeriod period);
QCoro::Task<> markRetentionPromptAnswered(PreferencesAccess& prefs, QString source);
// False while unset; true for a source with no settings (nothing to ask).
bool isRetentionPromptAnswered(const PreferencesAccess& prefs, const QString& source);
QCoro::Task<bool> hasPreservedOriginalsFrom(db::AppDatabase& database, QString source);

// The first source with kept originals whose prompt is unanswered. Computed
// when first asked and again only once marked stale (after a handled prompt).
class RetentionPromptCheck {
public:
    RetentionPromptCheck(PreferencesAccess& prefs, db::AppDatabase& database) : m_prefs(prefs), m_database(database) {}
    QCoro::Task<std::optional<QString>> sourceNeedingRetentionPrompt();
    void markStale() { m_fresh = false; }

private:
    PreferencesAccess& m_prefs;
    db::AppDatabase& m_database;
    bool m_fresh = false;
    std::optional<QString> m_source;
};

}  // namespace pel::media
