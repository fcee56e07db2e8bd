// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/NamingQueries.h"

#include "database/access/AppDatabase.h"
#include "database/access/SqlBuild.h"

namespace pel::db {

QCoro::Task<QueryResult> trackRecordEntryFor(AppDatabase& database, QString batchId, QString target)
{
    Values args;
    args.push_back(Value(batchId));
    args.push_back(Value(target));
    auto awaitedValue = co_await database.select(
        QStringLiteral("SELECT id FROM track_record_entries WHERE batch_id = ? AND target_path = ? LIMIT 1"), args);
    co_return awaitedValue;
}

QCoro::Task<> markTrackRecordEntriesUndone(AppDatabase& database, QList<qint64> ids, qint64 revertedAtSeconds)
{
    Values args{Value(revertedAtSeconds)};
    for (qint64 id : ids)
        args.push_back(Value(id));
    const QString sql =
        QStringLiteral("UPDATE track_record_entries SET reverted_at = ? WHERE reverted_at IS NULL AND id IN (") +
        placeholders(ids.size()) + u')';
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("track_record_entries"), UpdateKind::Update});
    co_await database.execute(sql, std::move(args), update);
}

QCoro::Task<QueryResult> cachedSeriesGenres(AppDatabase& database, qint64 tvdbId)
{
    Values args;
    args.push_back(Value(tvdbId));
    auto awaitedValue = co_await database.select(
        QStringLiteral("SELECT genres_json FROM cached_series WHERE tvdb_id = ? LIMIT 1"), args);
    co_return awaitedValue;
}

QCoro::Task<int> replaceLibraryPathPrefix(AppDatabase& database, QString oldPrefix, qint64 n, QString newPrefix)
{
    std::function<QCoro::Task<int>(AppDatabase&)> rewrite = [oldPrefix, newPrefix,
                                                             n](AppDatabase& tx) -> QCoro::Task<int> {
        // A braced list iterated across co_await loses its array under GCC 12.
        static const char* const tables[] = {"library_episodes", "library_movies", "library_media_items"};
        int changed = 0;
        for (const char* table : tables) {
            QString sql =
                QStringLiteral("UPDATE ") + QString::fromLatin1(table) +
                QStringLiteral(" SET file_path = ? || substr(file_path, ?) WHERE substr(file_path, 1, ?) = ?");
            Values args;
            args.push_back(Value(newPrefix));
            args.push_back(Value(n + 1));
            args.push_back(Value(n));
            args.push_back(Value(oldPrefix));
            std::optional<TableUpdate> update = TableUpdate{QString::fromLatin1(table), UpdateKind::Update};
            const ExecResult r = co_await tx.execute(std::move(sql), std::move(args), std::move(update));
            changed += int(r.changes);
        }
        co_return changed;
    };
    const int changed = co_await database.transaction(std::move(rewrite));
    co_return changed;
}

QCoro::Task<QueryResult> trackRecordEntriesMentioning(AppDatabase& database, QString changeType, QString text)
{
    Values args;
    args.push_back(Value(changeType));
    args.push_back(Value(text));
    auto awaitedValue = co_await database.select(
        QStringLiteral("SELECT id FROM track_record_entries WHERE change_type = ? AND instr(details, ?) > 0"), args);
    co_return awaitedValue;
}

QCoro::Task<QList<TrackRecordEntry>> trackRecordNewestFirst(AppDatabase& database)
{
    auto awaitedValue = co_await database.selectRecords<TrackRecordEntry>(QStringLiteral("ORDER BY changed_at DESC"));
    co_return awaitedValue;
}

}  // namespace pel::db
