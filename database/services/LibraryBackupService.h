// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/BackupEnums.h"
#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace pel::db {

// Every row of library_movies / library_episodes, in no requested order.
QCoro::Task<QList<LibraryMovie>> selectAllLibraryMovies(AppDatabase& database);
QCoro::Task<QList<LibraryEpisode>> selectAllLibraryEpisodes(AppDatabase& database);

// Backups of the library database, as the restore needs them; the backup
// code implements it.
class LibraryBackupService {
public:
    virtual ~LibraryBackupService() = default;
    // Writes a backup and its manifest into `folder` and gives the backup's
    // path; failures reach the caller.
    virtual QCoro::Task<QString> backUp(QString folder, BackupTrigger trigger = BackupTrigger::manual) = 0;
    // The backup a restore makes before it changes anything; its failure
    // stops the restore.
    QCoro::Task<QString> backUpBeforeRestore(QString folder);
};

}  // namespace pel::db
