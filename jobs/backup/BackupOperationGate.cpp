// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/BackupOperationGate.h"

namespace pel {

namespace {
// Keeps the slot that lets a single backup, export or restore run: tryStart takes it when free,
// and a refused caller gets a BackupBusy whose sentence names the operation holding it, not the
// refused one.
QString backupBusyText(BackupActivity a)
{
    switch (a) {
        case BackupActivity::backup:
        case BackupActivity::scheduledBackup:
            return QStringLiteral("A backup is being made right now. Try again when it has finished.");
        case BackupActivity::export_:
            return QStringLiteral("The library is being exported right now. Try again when it has finished.");
        // Restore leaves the switch for the shared last return, so the function ends with a
        // sentence for a value outside the enum too.
        case BackupActivity::restore: break;
    }
    return QStringLiteral("A restore is running right now. Try again when it has finished.");
}
}  // namespace

BackupBusy::BackupBusy(BackupActivity running) : PelError(backupBusyText(running)), activity(running) {}

}  // namespace pel

namespace pel::backup {

bool BackupOperationGate::tryStart(BackupActivity activity)
{
    if (m_running)
        return false;
    m_running = activity;
    return true;
}

QString BackupOperationGate::busySentence(BackupActivity activity)
{
    return BackupBusy(activity).toString();
}

BackupOperationGate& programBackupGate()
{
    // Built on the first call and kept until the program ends, so callers share one m_running.
    static BackupOperationGate gate;
    return gate;
}

}  // namespace pel::backup
