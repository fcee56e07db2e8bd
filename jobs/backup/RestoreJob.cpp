// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/RestoreJob.h"

#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "database/services/LibraryBackupService.h"
#include "jobs/backup/BackupFolders.h"
#include "security/audit/AuditLog.h"

#include <QDir>

namespace pel::backup {

// Each step waits for the one before it, so the undo backup captures the library before
// restoreLibrary replaces its rows. An exception from the backup, the restore or the root reload
// leaves the coroutine and skips what follows; only a failed audit entry is logged and passed
// over. The caller gets the undo backup's location.
QCoro::Task<QString> runRestoreJob(RestoreJobLinks links, LibraryExportDocument envelope, BackupFileRef reference)
{
    const QString folder = backupFolder(*links.preferences, links.appDataFolder);
    const QString undo =
        co_await links.backups->backUp(QDir(folder).filePath(kBeforeRestoreFolder), BackupTrigger::beforeRestore);
    co_await restoreLibrary(*links.database, std::move(envelope), links.restore);
    // Reloaded only now, so that the guard works from the restored rows.
    if (links.guard)
        co_await links.guard->loadAllowedRoots();
    Json details = Json::object();
    details["beforeRestore"] = toJsonString(undo);
    try {
        co_await security::AuditLog(*links.database).record(QStringLiteral("backup_restore"), reference.path, details);
    } catch (const std::exception& e) {
        // The library is restored; a missing audit line must not say otherwise.
        logLine(QStringLiteral("backup"), QStringLiteral("restore: audit entry not written: ") + errorText(e));
    }
    if (links.afterRestore)
        links.afterRestore();
    co_return undo;
}

}  // namespace pel::backup
