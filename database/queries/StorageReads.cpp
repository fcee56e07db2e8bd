// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/StorageReads.h"

#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"

namespace pel::db {

QCoro::Task<PreservedTally> preservedOriginalsTally(AppDatabase& database)
{
    const QueryResult r = co_await database.select(
        QStringLiteral("SELECT COUNT(*), COALESCE(SUM(size_bytes), 0) FROM preserved_originals"));
    PreservedTally tally;
    tally.count = r.rows.empty() ? 0 : r.rows.front()[0].integer();
    tally.bytes = r.rows.empty() ? 0 : r.rows.front()[1].integer();
    co_return tally;
}

QCoro::Task<QList<PreservedOriginal>> preservedOriginalsNewestFirst(AppDatabase& database)
{
    auto awaitedValue = co_await database.selectRecords<PreservedOriginal>(QStringLiteral("ORDER BY created_at DESC"));
    co_return awaitedValue;
}

QCoro::Task<bool> anyPreservedOriginalFrom(AppDatabase& database, QString source)
{
    const QString sql = QStringLiteral("SELECT 1 FROM preserved_originals WHERE source_feature = ? LIMIT 1");
    const Values args{Value(source)};
    const QueryResult rows = co_await database.select(sql, args);
    co_return !rows.isEmpty();
}

QCoro::Task<std::optional<PreservedOriginal>> preservedOriginalById(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    const std::optional<PreservedOriginal> row =
        co_await database.selectSingle<PreservedOriginal>(QString::fromUtf8("WHERE id = ?"), args);
    co_return row;
}

namespace {

QCoro::Task<qint64> pathRangeCount(AppDatabase& database, QString sql, QString prefix, QString upperBound)
{
    Values args;
    args.push_back(Value(prefix));
    args.push_back(Value(upperBound));
    const QueryResult result = co_await database.select(sql, std::move(args));
    const int column = result.columnIndex(QStringLiteral("n"));
    if (result.rows.empty() || column < 0)
        throw PelError(QStringLiteral("count gave no row"));
    const Value& v = result.rows.front()[size_t(column)];
    co_return v.isInteger() ? v.integer() : 0;
}

}  // namespace

QCoro::Task<qint64> indexedFilesInPathRange(AppDatabase& database, QString prefix, QString upperBound)
{
    qint64 n = co_await pathRangeCount(
        database,
        QStringLiteral("SELECT COUNT(*) AS n FROM library_episodes WHERE is_missing = 0 AND file_path >= ? AND "
                       "file_path < ?"),
        prefix, upperBound);
    const auto movies = co_await pathRangeCount(
        database,
        QStringLiteral("SELECT COUNT(*) AS n FROM library_movies WHERE is_missing = 0 AND file_path >= ? AND "
                       "file_path < ?"),
        prefix, upperBound);
    n += movies;
    const auto homeItems = co_await pathRangeCount(
        database,
        QStringLiteral("SELECT COUNT(*) AS n FROM library_media_items WHERE file_path >= ? AND file_path < ?"), prefix,
        upperBound);
    n += homeItems;
    co_return n;
}

}  // namespace pel::db
