// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/InstanceLock.h"

#include "core/log/Log.h"
#include "database/access/DatabaseFiles.h"

#include <QDir>

#include <exception>

namespace pel::app {

namespace {
const QString kSource = QStringLiteral("InstanceLock");
}

bool InstanceLock::claim(const QString& dataFolder)
{
    m_refusal.clear();
    QDir().mkpath(dataFolder);
    auto lock = std::make_unique<QLockFile>(QDir(dataFolder).filePath(QString::fromLatin1(kFileName)));
    // Held for the whole run, so its age says nothing; only a dead holder frees it.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return true;
    }
    if (lock->error() != QLockFile::LockFailedError) {
        logLine(kSource, QStringLiteral("could not make the lock file in ") + dataFolder +
                             QStringLiteral(" (error %1); starting without it").arg(int(lock->error())));
        return true;
    }
    qint64 pid = 0;
    QString host, app;
    lock->getLockInfo(&pid, &host, &app);
    m_refusal = QStringLiteral(
                    "Pelorin is already running with the data folder %1 (process %2). Only one copy can "
                    "use it at a time, so this one closes; switch to the window that is open.")
                    .arg(QDir::toNativeSeparators(dataFolder), pid > 0 ? QString::number(pid) : QStringLiteral("?"));
    logLine(kSource, m_refusal);
    return false;
}

bool InstanceLock::claimPlatformDataFolder()
{
    QString folder;
    try {
        folder = db::appDataDirectory();
    } catch (const std::exception& e) {
        logLine(kSource, QString::fromUtf8(e.what()));
        return true;
    }
    return claim(folder);
}

}  // namespace pel::app
