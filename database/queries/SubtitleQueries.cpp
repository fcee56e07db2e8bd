// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/SubtitleQueries.h"

#include "database/access/AppDatabase.h"
#include "database/access/SqlBuild.h"

namespace pel::db {

namespace {

Values subtitleIdArgs(qint64 id)
{
    Values args;
    args.push_back(Value(id));
    return args;
}

}  // namespace

QCoro::Task<std::optional<SubtitleGenJob>> subtitleGenJobById(AppDatabase& database, qint64 jobId)
{
    auto row = co_await database.selectSingle<SubtitleGenJob>(QStringLiteral("WHERE id = ?"), subtitleIdArgs(jobId));
    co_return row;
}

QCoro::Task<QList<SubtitleGenJob>> newestOpenSubtitleGenJob(AppDatabase& database, qint64 itemId, QString path)
{
    Values args;
    args.push_back(Value(itemId));
    args.push_back(Value(path));
    auto rows = co_await database.selectRecords<SubtitleGenJob>(
        QStringLiteral("WHERE media_item_id = ? AND audio_path = ? AND status IN ('pending', 'running', 'paused') "
                       "ORDER BY created_at DESC, id DESC LIMIT 1"),
        std::move(args));
    co_return rows;
}

QCoro::Task<QList<SubtitleGenJob>> openSubtitleGenJobs(AppDatabase& database)
{
    auto rows = co_await database.selectRecords<SubtitleGenJob>(
        QStringLiteral("WHERE status IN ('pending', 'running', 'paused') ORDER BY updated_at DESC, id DESC"));
    co_return rows;
}

QCoro::Task<QList<SubtitleGenJob>> newestSubtitleGenJobOf(AppDatabase& database, qint64 itemId)
{
    auto rows = co_await database.selectRecords<SubtitleGenJob>(
        QStringLiteral("WHERE media_item_id = ? ORDER BY created_at DESC, id DESC LIMIT 1"), subtitleIdArgs(itemId));
    co_return rows;
}

QCoro::Task<QueryResult> anySubtitleGenChunkOf(AppDatabase& database, qint64 jobId)
{
    auto result = co_await database.select(QStringLiteral("SELECT 1 FROM subtitle_gen_chunks WHERE job_id = ? LIMIT 1"),
                                           subtitleIdArgs(jobId));
    co_return result;
}

QCoro::Task<> updateSubtitleGenChunk(AppDatabase& database, qint64 jobId, qint64 index,
                                     SubtitleGenChunksCompanion values)
{
    const ColumnMap map = values.columnValues();
    QStringList sets;
    for (const QString& column : map.presentColumns())
        sets << quoteIdentifier(column) + QStringLiteral(" = ?");
    Values args = map.presentValues();
    args.push_back(Value(jobId));
    args.push_back(Value(index));
    const std::optional<TableUpdate> update = TableUpdate{QStringLiteral("subtitle_gen_chunks"), UpdateKind::Update};
    co_await database.execute(QStringLiteral("UPDATE subtitle_gen_chunks SET ") + sets.join(QStringLiteral(", ")) +
                                  QStringLiteral(" WHERE job_id = ? AND super_chunk_index = ?"),
                              std::move(args), update);
}

QCoro::Task<QList<SubtitleGenChunk>> subtitleGenChunkAt(AppDatabase& database, qint64 jobId, qint64 index)
{
    Values args;
    args.push_back(Value(jobId));
    args.push_back(Value(index));
    auto rows = co_await database.selectRecords<SubtitleGenChunk>(
        QStringLiteral("WHERE job_id = ? AND super_chunk_index = ? LIMIT 1"), std::move(args));
    co_return rows;
}

QCoro::Task<QueryResult> completedSubtitleGenChunkIndexes(AppDatabase& database, qint64 jobId)
{
    auto result = co_await database.select(
        QStringLiteral("SELECT super_chunk_index FROM subtitle_gen_chunks WHERE job_id = ? AND status = 'completed'"),
        subtitleIdArgs(jobId));
    co_return result;
}

QCoro::Task<QList<SubtitleGenChunk>> subtitleGenChunksOf(AppDatabase& database, qint64 jobId)
{
    auto rows = co_await database.selectRecords<SubtitleGenChunk>(
        QStringLiteral("WHERE job_id = ? ORDER BY super_chunk_index ASC, id ASC"), subtitleIdArgs(jobId));
    co_return rows;
}

QCoro::Task<QList<SubtitleReviewItem>> pendingSubtitleReviewItems(AppDatabase& database)
{
    auto rows = co_await database.selectRecords<SubtitleReviewItem>(QStringLiteral("WHERE status = 'Pending'"));
    co_return rows;
}

QCoro::Task<std::optional<SubtitleReviewItem>> subtitleReviewItemById(AppDatabase& database, qint64 id)
{
    auto row = co_await database.selectSingle<SubtitleReviewItem>(QStringLiteral("WHERE id = ?"), subtitleIdArgs(id));
    co_return row;
}

QCoro::Task<QList<TrackRecordEntry>> openSubtitleChangesAt(AppDatabase& database, QString subtitlePath)
{
    Values args;
    args.push_back(Value(subtitlePath));
    auto rows = co_await database.selectRecords<TrackRecordEntry>(
        QStringLiteral("WHERE change_type IN ('subtitle_offset', 'subtitle_replace') AND reverted_at IS NULL AND "
                       "target_path = ?"),
        std::move(args));
    co_return rows;
}

QCoro::Task<std::optional<AudioBalanceReport>> audioBalanceReportByPath(AppDatabase& database, QString path)
{
    Values args;
    args.push_back(Value(path));
    auto row =
        co_await database.selectSingle<AudioBalanceReport>(QStringLiteral("WHERE audio_path = ?"), std::move(args));
    co_return row;
}

QCoro::Task<QList<AudioBalanceReport>> audioBalanceReportsAt(AppDatabase& database, QStringList paths)
{
    QStringList marks;
    Values args;
    for (const QString& p : paths) {
        marks << QStringLiteral("?");
        args.push_back(Value(p));
    }
    auto rows = co_await database.selectRecords<AudioBalanceReport>(
        QStringLiteral("WHERE audio_path IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'), args);
    co_return rows;
}

}  // namespace pel::db
