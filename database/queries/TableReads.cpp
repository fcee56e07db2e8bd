// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-table reads and clears.
#include "database/access/AppDatabase.h"

namespace pel::db {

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

QCoro::Task<qint64> AppDatabase::deleteAllRows(QString table)
{
    const QString sql = QString::fromLatin1("DELETE FROM ") + quoteIdentifier(table);
    std::optional<TableUpdate> update = TableUpdate{table, UpdateKind::Delete};
    const ExecResult r = co_await execute(sql, Values(), update);
    co_return r.changes;
}

QCoro::Task<qint64> AppDatabase::deleteAllLibraryEpisodes()
{
    co_return co_await deleteAllRows(QString::fromLatin1("library_episodes"));
}
QCoro::Task<qint64> AppDatabase::deleteAllLibraryMovies()
{
    co_return co_await deleteAllRows(QString::fromLatin1("library_movies"));
}
QCoro::Task<qint64> AppDatabase::deleteAllStatsSnapshots()
{
    co_return co_await deleteAllRows(QString::fromLatin1("stats_snapshots"));
}
QCoro::Task<qint64> AppDatabase::deleteAllWatchEvents()
{
    co_return co_await deleteAllRows(QString::fromLatin1("watch_events"));
}
QCoro::Task<qint64> AppDatabase::deleteAllTrackRecordEntries()
{
    co_return co_await deleteAllRows(QString::fromLatin1("track_record_entries"));
}
QCoro::Task<qint64> AppDatabase::deleteAllIndexedFiles()
{
    co_return co_await deleteAllRows(QString::fromLatin1("indexed_files"));
}
QCoro::Task<qint64> AppDatabase::deleteAllAuditLogEntries()
{
    co_return co_await deleteAllRows(QString::fromLatin1("audit_log_entries"));
}

}  // namespace pel::db
