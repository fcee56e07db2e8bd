// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/backup/BackupOperationGate.h"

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
    static BackupOperationGate gate;
    return gate;
}

}  // namespace pel::backup
