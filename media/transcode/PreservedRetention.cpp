// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/PreservedRetention.h"

#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/queries/StorageReads.h"

namespace pel::media {

const QStringList& retentionSources()
{
    static const QStringList sources{QStringLiteral("transcoder"), QStringLiteral("audio_normalization"),
                                     QStringLiteral("manual_rename")};
    return sources;
}

QString retentionDaysKey(const QString& source)
{
    return retentionSources().contains(source) ? QStringLiteral("preserved_originals_retention_days_") + source
                                               : QString();
}

QString retentionPromptKey(const QString& source)
{
    return retentionSources().contains(source) ? QStringLiteral("preserved_originals_prompt_answered_") + source
                                               : QString();
}

RetentionPeriod preservedOriginalsRetentionFor(const PreferencesAccess& prefs, const QString& source)
{
    const QString key = retentionDaysKey(source);
    if (key.isEmpty())
        return std::nullopt;
    const qint64 days = qint64(prefs.getNumber(key).value_or(0));
    if (days <= 0)
        return std::nullopt;
    return std::chrono::hours(24 * days);
}

QCoro::Task<> savePreservedOriginalsRetention(PreferencesAccess& prefs, QString source, RetentionPeriod period)
{
    const QString key = retentionDaysKey(source);
    if (key.isEmpty())
        co_return;
    const qint64 days = period ? qint64(period->count() / 24) : 0;
    const PreferenceValue stored(days);
    co_await prefs.set(key, stored);
    co_await prefs.setBool(retentionPromptKey(source), true);
}

QCoro::Task<> markRetentionPromptAnswered(PreferencesAccess& prefs, QString source)
{
    const QString key = retentionPromptKey(source);
    if (!key.isEmpty())
        co_await prefs.setBool(key, true);
}

bool isRetentionPromptAnswered(const PreferencesAccess& prefs, const QString& source)
{
    const QString key = retentionPromptKey(source);
    return key.isEmpty() || prefs.getBool(key).value_or(false);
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
            if (isRetentionPromptAnswered(m_prefs, source))
                continue;
            if (co_await hasPreservedOriginalsFrom(m_database, source)) {
                found = source;
                break;
            }
        }
        m_source = found;
        m_fresh = true;
    }
    const std::optional<QString> out = m_source;
    co_return out;
}

}  // namespace pel::media
