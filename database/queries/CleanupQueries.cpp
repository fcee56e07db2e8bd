// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/CleanupQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

// Reads rows by id or by missing state and deletes media items by id. The title reads share one
// column order, id, file_path, title, file_name, so results can be read by position alike. Table
// and column names are joined in as text because SQL placeholders stand only for values, so
// titleColumn must name a column of the given table.
QCoro::Task<QList<PreservedOriginal>> preservedOriginalsWithId(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    auto awaitedValue = co_await database.selectRecords<PreservedOriginal>(QStringLiteral("WHERE id = ?"), args);
    co_return awaitedValue;
}

QCoro::Task<QueryResult> missingRowsOf(AppDatabase& database, Table table, QString titleColumn)
{
    auto rows = co_await database.select(QStringLiteral("SELECT id, file_path, ") + titleColumn +
                                         QStringLiteral(", file_name FROM ") + table.name() +
                                         QStringLiteral(" WHERE is_missing = 1 ORDER BY id"));
    co_return rows;
}

QCoro::Task<QueryResult> unflaggedRowsOf(AppDatabase& database, Table table, QString titleColumn)
{
    // IS NOT 1 also keeps rows where is_missing is NULL, which <> 1 would drop. Values 0 and NULL
    // land here and 1 in missingRowsOf, so no row is in both.
    auto rows = co_await database.select(QStringLiteral("SELECT id, file_path, ") + titleColumn +
                                         QStringLiteral(", file_name FROM ") + table.name() +
                                         QStringLiteral(" WHERE is_missing IS NOT 1 ORDER BY id"));
    co_return rows;
}

QCoro::Task<QueryResult> mediaItemTitles(AppDatabase& database)
{
    auto rows = co_await database.select(
        QStringLiteral("SELECT id, file_path, title, file_name FROM library_media_items ORDER BY id"));
    co_return rows;
}

QCoro::Task<qint64> deleteMediaItemsByIds(AppDatabase& database, QList<qint64> ids)
{
    const TableUpdate update{QStringLiteral("library_media_items"), UpdateKind::Delete};
    // The statement stops at the open bracket, leaving executeInChunks to supply the ids and close
    // the list.
    auto removed = co_await database.executeInChunks(QStringLiteral("DELETE FROM library_media_items WHERE id IN ("),
                                                     {}, ids, update);
    co_return removed;
}

}  // namespace pel::db
