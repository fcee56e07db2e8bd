// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/StartupQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

QCoro::Task<qint64> resetFailedSeriesProposals(AppDatabase& database)
{
    const QueryResult failed =
        co_await database.select(QStringLiteral("SELECT id FROM media_items WHERE type = 'TV' AND status = 'Error'"));
    if (failed.rows.empty())
        co_return 0;
    const QString sql = QStringLiteral(
        "UPDATE media_items SET status = 'Pending', error_log = NULL, new_name = NULL, tvdb_id = NULL, "
        "tmdb_id = NULL, candidates_json = NULL WHERE id = ?");
    const TableUpdate update{QStringLiteral("media_items"), UpdateKind::Update};
    for (const Values& row : failed.rows) {
        const Values ids{row.front()};
        co_await database.execute(sql, ids, update);
    }
    co_return qint64(failed.rows.size());
}

QCoro::Task<QueryResult> proposalsWithStatus(AppDatabase& database, QString status)
{
    const Values args{Value(status)};
    auto rows = co_await database.select(QStringLiteral("SELECT id, new_name FROM media_items WHERE status = ?"), args);
    co_return rows;
}

QCoro::Task<> resetProposalToPending(AppDatabase& database, qint64 id, bool clearName)
{
    const QString sql = clearName
                            ? QStringLiteral("UPDATE media_items SET status = 'Pending', new_name = NULL WHERE id = ?")
                            : QStringLiteral("UPDATE media_items SET status = 'Pending' WHERE id = ?");
    const Values ids{Value(id)};
    const TableUpdate update{QStringLiteral("media_items"), UpdateKind::Update};
    co_await database.execute(sql, ids, update);
}

QCoro::Task<QueryResult> episodeShowNames(AppDatabase& database)
{
    auto rows = co_await database.select(QStringLiteral("SELECT id, file_path, show_name FROM library_episodes"));
    co_return rows;
}

QCoro::Task<> correctEpisodeShowNames(AppDatabase& database, QList<ShowNameCorrection> corrections)
{
    std::function<void(WriteBatch&)> fill = [&corrections](WriteBatch& batch) {
        const QString sql = QStringLiteral("UPDATE library_episodes SET show_name = ? WHERE id = ?");
        for (const ShowNameCorrection& c : corrections)
            batch.add(sql, {Value(c.newName), Value(c.id)},
                      TableUpdate{QStringLiteral("library_episodes"), UpdateKind::Update});
    };
    co_await database.batch(std::move(fill));
}

QCoro::Task<QueryResult> workflowRuleCount(AppDatabase& database)
{
    auto rows = co_await database.select(QStringLiteral("SELECT COUNT(*) FROM workflow_rules"));
    co_return rows;
}

QCoro::Task<qint64> dedupeCachedEpisodes(AppDatabase& database)
{
    const QString sql = QStringLiteral(
        "DELETE FROM cached_episodes WHERE id NOT IN (SELECT MAX(id) FROM cached_episodes "
        "GROUP BY series_tvdb_id, season, episode)");
    const TableUpdate update{QStringLiteral("cached_episodes"), UpdateKind::Delete};
    const ExecResult removed = co_await database.execute(sql, Values(), update);
    co_return removed.changes;
}

QCoro::Task<QueryResult> queueItemsAwaitingSince(AppDatabase& database, qint64 cutoffSeconds)
{
    const Values cutoffArgs{Value(cutoffSeconds)};
    auto rows = co_await database.select(
        QStringLiteral(
            "SELECT id FROM smart_rename_queue_items WHERE state = 'awaiting_user' AND last_activity_at < ?"),
        cutoffArgs);
    co_return rows;
}

QCoro::Task<std::optional<SmartRenameQueueItem>> smartRenameQueueItemById(AppDatabase& database, qint64 id)
{
    const Values itemArgs{Value(id)};
    auto row = co_await database.selectSingle<SmartRenameQueueItem>(QStringLiteral("WHERE id = ?"), itemArgs);
    co_return row;
}

QCoro::Task<std::optional<PipelinePendingItem>> pipelinePendingItemById(AppDatabase& database, qint64 id)
{
    const Values pendingArgs{Value(id)};
    auto row = co_await database.selectSingle<PipelinePendingItem>(QStringLiteral("WHERE id = ?"), pendingArgs);
    co_return row;
}

QCoro::Task<> cancelPendingItem(AppDatabase& database, qint64 stampSeconds, QString resolutionJson, qint64 id)
{
    const Value stamp(stampSeconds);
    const Values rejectArgs{stamp, stamp, Value(resolutionJson), Value(id)};
    const TableUpdate rejectUpdate{QStringLiteral("pipeline_pending_items"), UpdateKind::Update};
    co_await database.execute(
        QStringLiteral("UPDATE pipeline_pending_items SET status = 'cancelled', last_activity_at = ?, "
                       "resolved_at = ?, resolution_json = ? WHERE id = ?"),
        rejectArgs, rejectUpdate);
}

QCoro::Task<> cancelQueueItemForRetention(AppDatabase& database, qint64 stampSeconds, qint64 id)
{
    const Values cancelArgs{Value(stampSeconds), Value(id)};
    const TableUpdate cancelUpdate{QStringLiteral("smart_rename_queue_items"), UpdateKind::Update};
    co_await database.execute(QStringLiteral("UPDATE smart_rename_queue_items SET state = 'cancelled', "
                                             "cancel_reason = 'retention_sweep', last_activity_at = ? WHERE id = ?"),
                              cancelArgs, cancelUpdate);
}

}  // namespace pel::db
