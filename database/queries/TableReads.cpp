// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-table reads and clears.
#include "database/access/AppDatabase.h"

namespace pel::db {

// Reads or empties whole tables. Each read hands off to selectRecords with no clause, so the
// record type alone decides which table is read, and no order is asked for. Each named clear
// passes its table constant to deleteAllRows, which runs one DELETE without a WHERE and hands back
// the number of rows removed.
QCoro::Task<QList<LibraryRoot>> AppDatabase::allLibraryRoots()
{
    co_return co_await selectRecords<LibraryRoot>();
}
QCoro::Task<QList<StatsSnapshotRow>> AppDatabase::allStatsSnapshots()
{
    co_return co_await selectRecords<StatsSnapshotRow>();
}
QCoro::Task<QList<ServerConnectionRow>> AppDatabase::allServerConnections()
{
    co_return co_await selectRecords<ServerConnectionRow>();
}
QCoro::Task<QList<StorageTier>> AppDatabase::allStorageTiers()
{
    co_return co_await selectRecords<StorageTier>();
}
QCoro::Task<QList<CachedSeriesRow>> AppDatabase::allCachedSeries()
{
    co_return co_await selectRecords<CachedSeriesRow>();
}
QCoro::Task<QList<StorageSourceConfig>> AppDatabase::allStorageSourceConfigs()
{
    co_return co_await selectRecords<StorageSourceConfig>();
}
QCoro::Task<QList<WatchfolderConfig>> AppDatabase::allWatchfolderConfigs()
{
    co_return co_await selectRecords<WatchfolderConfig>();
}
QCoro::Task<QList<LibraryEpisode>> AppDatabase::allLibraryEpisodes()
{
    co_return co_await selectRecords<LibraryEpisode>();
}
QCoro::Task<QList<LibraryMovie>> AppDatabase::allLibraryMovies()
{
    co_return co_await selectRecords<LibraryMovie>();
}

QCoro::Task<qint64> AppDatabase::deleteAllRows(Table table)
{
    // A table name cannot be bound as a value, so it is quoted and joined into the text, and the
    // statement runs with an empty list of values.
    const QString sql = QString::fromLatin1("DELETE FROM ") + quoteIdentifier(table.name());
    // Travels with the statement to tell execute which table changes and how; it must name the
    // same table as the SQL above.
    std::optional<TableUpdate> update = TableUpdate{table, UpdateKind::Delete};
    const ExecResult r = co_await execute(sql, Values(), update);
    // A table that was already empty gives 0 rather than an error.
    co_return r.changes;
}

QCoro::Task<qint64> AppDatabase::deleteAllLibraryEpisodes()
{
    // The count from deleteAllRows is passed on unchanged, as in the other named clears below.
    auto awaitedValue = co_await deleteAllRows(tables::libraryEpisodes);
    co_return awaitedValue;
}
QCoro::Task<qint64> AppDatabase::deleteAllLibraryMovies()
{
    auto awaitedValue = co_await deleteAllRows(tables::libraryMovies);
    co_return awaitedValue;
}
QCoro::Task<qint64> AppDatabase::deleteAllStatsSnapshots()
{
    auto awaitedValue = co_await deleteAllRows(tables::statsSnapshots);
    co_return awaitedValue;
}
QCoro::Task<qint64> AppDatabase::deleteAllWatchEvents()
{
    auto awaitedValue = co_await deleteAllRows(tables::watchEvents);
    co_return awaitedValue;
}
QCoro::Task<qint64> AppDatabase::deleteAllTrackRecordEntries()
{
    auto awaitedValue = co_await deleteAllRows(tables::trackRecordEntries);
    co_return awaitedValue;
}
QCoro::Task<qint64> AppDatabase::deleteAllIndexedFiles()
{
    auto awaitedValue = co_await deleteAllRows(tables::indexedFiles);
    co_return awaitedValue;
}
QCoro::Task<qint64> AppDatabase::deleteAllAuditLogEntries()
{
    auto awaitedValue = co_await deleteAllRows(tables::auditLogEntries);
    co_return awaitedValue;
}

}  // namespace pel::db
