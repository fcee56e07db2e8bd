// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/PreservedRetention.h"

#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/queries/StorageReads.h"

namespace pel::media {

// Holds, per feature, how many days kept originals stay and whether the user has answered the
// question about it. The key functions check a source against one fixed list, so an unknown name
// yields no setting. Saving a period also marks the question answered. RetentionPromptCheck walks
// the same list for an unanswered source that has kept originals and reuses the result until
// markStale is called.
const QStringList& retentionSources()
{
    static const QStringList sources{QStringLiteral("transcoder"), QStringLiteral("audio_normalization"),
                                     QStringLiteral("manual_rename")};
    return sources;
}

std::optional<PreferenceKeyAt<qint64>> retentionDaysKey(const QString& source)
{
    if (!retentionSources().contains(source))
        return std::nullopt;
    return kRetentionDays.at(source);
}

std::optional<PreferenceKeyAt<bool>> retentionPromptKey(const QString& source)
{
    if (!retentionSources().contains(source))
        return std::nullopt;
    return kRetentionPromptAnswered.at(source);
}

RetentionPeriod preservedOriginalsRetentionFor(const PreferencesAccess& prefs, const QString& source)
{
    const std::optional<PreferenceKeyAt<qint64>> key = retentionDaysKey(source);
    if (!key)
        return std::nullopt;
    const qint64 days = key->read(prefs);
    if (days <= 0)
        return std::nullopt;
    // A stored 30 becomes 720 hours.
    return std::chrono::hours(24 * days);
}

QCoro::Task<> savePreservedOriginalsRetention(PreferencesAccess& prefs, QString source, RetentionPeriod period)
{
    const std::optional<PreferenceKeyAt<qint64>> key = retentionDaysKey(source);
    if (!key)
        co_return;
    // The division drops part days: 50 hours are stored as 2 days, and less than 24 hours as 0,
    // which reads back as no period.
    const qint64 days = period ? qint64(period->count() / 24) : 0;
    co_await key->store(prefs, days);
    // The key is taken directly here because the test above has already ruled out unknown sources.
    co_await kRetentionPromptAnswered.at(source).store(prefs, true);
}

QCoro::Task<> markRetentionPromptAnswered(PreferencesAccess& prefs, QString source)
{
    const std::optional<PreferenceKeyAt<bool>> key = retentionPromptKey(source);
    if (key)
        co_await key->store(prefs, true);
}

bool isRetentionPromptAnswered(const PreferencesAccess& prefs, const QString& source)
{
    const std::optional<PreferenceKeyAt<bool>> key = retentionPromptKey(source);
    return !key || key->read(prefs);
}

QCoro::Task<bool> hasPreservedOriginalsFrom(db::AppDatabase& database, QString source)
{
    const bool any = co_await db::anyPreservedOriginalFrom(database, source);
    co_return any;
}

QCoro::Task<std::optional<QString>> RetentionPromptCheck::sourceNeedingRetentionPrompt()
{
    if (!m_fresh) {
        std::optional<QString> found;
        for (const QString& source : retentionSources()) {
            // The setting is looked at first, so an answered source costs no database query.
            if (isRetentionPromptAnswered(m_prefs, source))
                continue;
            if (co_await hasPreservedOriginalsFrom(m_database, source)) {
                found = source;
                break;
            }
        }
        // An empty result is kept as well, which is why m_fresh and not m_source tells whether the
        // answer is known. Both are set after the loop, so a query that throws leaves the next
        // call to search again.
        m_source = found;
        m_fresh = true;
    }
    const std::optional<QString> out = m_source;
    co_return out;
}

}  // namespace pel::media
