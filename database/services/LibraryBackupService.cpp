// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/services/LibraryBackupService.h"

namespace pel::db {

// Reads whole library tables through the database's typed select and makes the backup that
// precedes a restore. That backup goes through the virtual backUp, whose exception passes through
// the co_await to the caller.
QCoro::Task<QList<LibraryMovie>> selectAllLibraryMovies(AppDatabase& database)
{
    QList<LibraryMovie> rows = co_await database.selectRecords<LibraryMovie>();
    co_return rows;
}

QCoro::Task<QList<LibraryEpisode>> selectAllLibraryEpisodes(AppDatabase& database)
{
    QList<LibraryEpisode> rows = co_await database.selectRecords<LibraryEpisode>();
    co_return rows;
}

QCoro::Task<QString> LibraryBackupService::backUpBeforeRestore(QString folder)
{
    const BackupTrigger trigger = BackupTrigger::beforeRestore;
    QString path = co_await backUp(folder, trigger);
    co_return path;
}

}  // namespace pel::db
