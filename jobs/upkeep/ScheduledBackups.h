// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The automatic backup job: the user's schedule decides whether a backup is
// due, failures back off, and the last problem is kept for the backup
// settings to show.

#include "core/types/BackupEnums.h"
#include "jobs/upkeep/UpkeepEnums.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {

namespace db {
class LibraryBackupService;
}
namespace backup {
class BackupOperationGate;
}
class PreferencesAccess;

bool backupScheduleEnabled(const PreferencesAccess& prefs);
// Below 1 or absent: 168.
int backupScheduleIntervalHours(const PreferencesAccess& prefs);
// Absent or unreadable: none.
std::optional<QDateTime> backupScheduleLastRun(const PreferencesAccess& prefs);
std::optional<int> backupScheduleIntervalIfEnabled(const PreferencesAccess& prefs);
// The user saved `folder` as the backup folder: when it is the folder offered
// by default (inside the support folder) it is made now, so that no storage
// check finds it missing. Any other folder is the user's and is left as it
// is: it may be on a drive that is not mounted. The system's reason when the
// folder could not be made.
std::optional<QString> makeDefaultBackupFolder(const QString& folder, const QString& supportFolder);

BackupDue decideBackupSchedule(bool enabled, const QString& folder, int intervalHours,
                               const std::optional<QDateTime>& lastRun, const QDateTime& now);
// 1 hour for up to one failure in a row, 3 hours for two, 6 hours from three on.
std::chrono::hours backupRetryDelay(int failures);
// {"at", "message", "detail" when given} as JSON text under `backup_schedule_last_problem`.
QCoro::Task<> recordBackupProblem(PreferencesAccess& prefs, QString message, QDateTime at,
                                  std::optional<QString> detail = std::nullopt);

struct ScheduledBackupRun {
    // The schedule's settings, and the service a due backup goes to.
    ScheduledBackupRun(PreferencesAccess& settings, db::LibraryBackupService& service)
        : preferences(settings), backups(service)
    {}

    PreferencesAccess& preferences;
    db::LibraryBackupService& backups;
    QString supportFolder;             // holds the default backup folder
    std::function<QDateTime()> clock;  // none: now
    // True when the folder exists, or its parent does and is not the folder itself.
    std::function<bool(QString folder)> reachable;  // none: that test on the file system
    // True when the folder's drive is evidently not mounted.
    std::function<bool(QString folder)> driveDisconnected;  // none: isBackupDriveDisconnected
    backup::BackupOperationGate* gate = nullptr;            // none: the program's gate
};

// The device number of each path, in order; none when any cannot be read.
std::optional<QList<quint64>> readDeviceNumbers(const QStringList& paths);
// An empty folder that lies on its parent's file system: the mount point of a
// drive that is not mounted. False whenever that cannot be told.
bool isBackupDriveDisconnected(const QString& folder);
// The job's body: nothing unless the schedule says a backup is due and the
// back-off after failures has passed; only then the backup service is asked.
// A failed backup is recorded and raised, so the job's run is recorded failed.
QCoro::Task<> runScheduledBackupIfDue(ScheduledBackupRun run);

}  // namespace pel

namespace pel::jobs {
class BackgroundMaintenanceScheduler;
}

namespace pel {
// Registers `scheduled_backups` with the run above as its work.
void registerScheduledBackupsJob(jobs::BackgroundMaintenanceScheduler& scheduler, ScheduledBackupRun run);
}  // namespace pel
