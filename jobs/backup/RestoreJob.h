// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The restore itself, once the user confirmed: a complete backup of the
// library as it is now (the way back), then the restore, then what depends
// on the restored rows.

#include "jobs/backup/BackupLocation.h"
#include "jobs/backup/LibraryRestore.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace pel {
class PathAccessGuard;
class PreferencesAccess;
}  // namespace pel
namespace pel::db {
class AppDatabase;
class LibraryBackupService;
}  // namespace pel::db

namespace pel::backup {

inline const QString kBeforeRestoreFolder = QStringLiteral("Before restore");

struct RestoreJobLinks {
    db::AppDatabase* database = nullptr;
    db::LibraryBackupService* backups = nullptr;
    PreferencesAccess* preferences = nullptr;
    QString appDataFolder;
    PathAccessGuard* guard = nullptr;  // none: no allowed roots to reload
    // Started after the restore and not awaited (statistics, probe backlog).
    std::function<void()> afterRestore;
    RestoreOptions restore;
};

// The undo backup's folder. A failure of the undo backup stops the job
// before anything is replaced.
QCoro::Task<QString> runRestoreJob(RestoreJobLinks links, LibraryExportDocument envelope, BackupFileRef reference);

}  // namespace pel::backup
