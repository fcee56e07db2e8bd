// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/StartupSeeds.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "database/queries/StartupQueries.h"
#include "naming/sortbay/SortbaySettings.h"

#include <QFileInfo>

namespace pel::app {

namespace startup_seeds {

QDateTime nowFrom(const std::function<QDateTime()>& clock)
{
    return clock ? clock() : QDateTime::currentDateTime();
}

struct SweptItem {
    QString path;
    qint64 ageDays = 0;
    qint64 pendingItemId = 0;
    qint64 pipelineRunId = 0;
};

}  // namespace startup_seeds

using startup_seeds::nowFrom;
using startup_seeds::SweptItem;

QCoro::Task<> seedDefaultWorkflowRules(db::AppDatabase& database, QDateTime now)
{
    const db::QueryResult counted = co_await db::workflowRuleCount(database);
    if (!counted.rows.empty() && counted.rows.front().front().integer() >= 1)
        co_return;
    struct Rule {
        const char* name;
        const char* trigger;
        const char* conditions;
        const char* actions;
    };
    static const Rule rules[] = {
        {"Auto-approve high-confidence English", "subtitle.generation.completed",
         R"({"and":[{"eq":["track.language","en"]},{"gte":["track.avg_word_confidence",0.85]}]})",
         R"([{"type":"auto_approve"}])"},
        {"Auto-approve high-confidence CJK + RTL", "subtitle.generation.completed",
         R"({"and":[{"in":["track.language",["ja","zh","ko","ar","he","fa"]]},{"gte":["track.avg_word_confidence",0.9]}]})",
         R"([{"type":"auto_approve"}])"},
        {"Route low-confidence subtitles to review", "subtitle.confidence.below_threshold", "true",
         R"([{"type":"route_to_review"}])"},
    };
    std::function<void(db::WriteBatch&)> fill = [now](db::WriteBatch& batch) {
        for (const Rule& rule : rules) {
            db::WorkflowRulesCompanion c;
            c.name = QString::fromUtf8(rule.name);
            c.trigger = QString::fromUtf8(rule.trigger);
            c.conditionsJson = QString::fromUtf8(rule.conditions);
            c.actionsJson = QString::fromUtf8(rule.actions);
            c.scopeJson = QStringLiteral(R"({"type":"global"})");
            c.enabled = true;
            c.isBuiltIn = true;
            c.createdAt = now;
            c.updatedAt = now;
            batch.insert(c);
        }
    };
    co_await database.batch(std::move(fill));
}

QCoro::Task<std::optional<qint64>> dedupeCachedEpisodesOnce(db::AppDatabase& database, PreferencesAccess& preferences)
{
    constexpr BoolPreference flag{"pel_cached_episode_dedupe_v1"};
    if (flag.stored(preferences).value_or(false))
        co_return std::nullopt;
    const qint64 count = co_await db::dedupeCachedEpisodes(database);
    co_await flag.store(preferences, true);
    if (count > 0)
        logLine(QStringLiteral("SeriesMetadataCache"),
                QStringLiteral("removed %1 duplicate cached episode row(s)").arg(count));
    co_return count;
}

QCoro::Task<int> refreshStaleSeries(db::AppDatabase& database, PreferencesAccess& preferences, SeriesSeeder seed,
                                    std::function<QDateTime()> clock)
{
    try {
        co_await dedupeCachedEpisodesOnce(database, preferences);
    } catch (...) {
        logLine(QStringLiteral("SeriesMetadataCache"),
                QStringLiteral("duplicate cleanup failed: ") + errorText(std::current_exception()));
    }
    const QDateTime cutoff = nowFrom(clock).addDays(-7);
    const QList<db::CachedSeriesRow> rows = co_await database.allCachedSeries();
    int refreshed = 0;
    for (db::CachedSeriesRow row : rows) {
        if (row.lastRefreshed && *row.lastRefreshed >= cutoff)
            continue;
        if (co_await seed(row.tvdbId)) {
            ++refreshed;
        } else {
            row.lastRefreshed = nowFrom(clock);
            co_await database.upsertCachedSeries(row);
        }
    }
    co_return refreshed;
}

QCoro::Task<> sweepStaleSmartRenameItems(db::AppDatabase& database, const PreferencesAccess& preferences,
                                         bool writeTrackRecord, std::function<QDateTime()> clock)
{
    const qint64 days = SortbaySettings::queueRetentionDays.read(preferences);
    const QDateTime start = nowFrom(clock);
    const QDateTime cutoff = start.addSecs(-days * 24 * 3600);
    const qint64 cutoffSeconds = db::dateTimeToStoredSeconds(cutoff);
    const db::QueryResult stale = co_await db::queueItemsAwaitingSince(database, cutoffSeconds);
    if (stale.rows.empty())
        co_return;
    QList<SweptItem> swept;
    for (const db::Values& idRow : stale.rows) {
        const qint64 id = idRow.front().integer();
        const QDateTime now = nowFrom(clock);
        std::function<QCoro::Task<std::optional<SweptItem>>(db::AppDatabase&)> sweepOne =
            [id, now](db::AppDatabase& tx) -> QCoro::Task<std::optional<SweptItem>> {
            const std::optional<db::SmartRenameQueueItem> item = co_await db::smartRenameQueueItemById(tx, id);
            if (!item || item->state != QLatin1String("awaiting_user"))
                co_return std::nullopt;
            const qint64 stamp = db::dateTimeToStoredSeconds(now);
            std::optional<SweptItem> noted;
            if (item->pendingItemId) {
                const qint64 pendingId = *item->pendingItemId;
                const std::optional<db::PipelinePendingItem> pending =
                    co_await db::pipelinePendingItemById(tx, pendingId);
                if (pending && pending->status == QLatin1String("waiting")) {
                    const QString resolution =
                        QStringLiteral(R"({"decision":"reject","cancelReason":"retention_sweep"})");
                    co_await db::cancelPendingItem(tx, stamp, resolution, pending->id);
                    SweptItem s;
                    s.path = item->itemPath;
                    s.ageDays = item->lastActivityAt.secsTo(now) / (24 * 3600);
                    s.pendingItemId = pending->id;
                    s.pipelineRunId = pending->pipelineRunId;
                    noted = s;
                }
            }
            co_await db::cancelQueueItemForRetention(tx, stamp, id);
            co_return noted;
        };
        const std::optional<SweptItem> noted = co_await database.transaction(std::move(sweepOne));
        if (noted)
            swept.append(*noted);
    }
    if (!writeTrackRecord)
        co_return;
    for (const SweptItem& item : swept) {
        db::TrackRecordEntry entry;
        entry.id = 0;
        entry.sourcePath = item.path;
        entry.targetPath = item.path;
        entry.originalFileName = QFileInfo(item.path).fileName();
        entry.newFileName = entry.originalFileName;
        entry.sourceDirectory = QFileInfo(item.path).path();
        entry.changedAt = start;
        entry.source = QStringLiteral("Workflow");
        entry.changeType = QStringLiteral("workflow_hold_swept");
        Json details = Json::object();
        details["pendingItemId"] = item.pendingItemId;
        details["pipelineRunId"] = item.pipelineRunId;
        details["ageAtSweepDays"] = item.ageDays;
        details["schemaVersion"] = 1;
        entry.details = QString::fromStdString(details.dump());
        try {
            co_await database.upsertTrackRecordEntry(entry);
        } catch (...) {
            logLine(QStringLiteral("SmartRenameQueue"),
                    QStringLiteral("track record entry failed: ") + errorText(std::current_exception()));
        }
    }
}

}  // namespace pel::app
