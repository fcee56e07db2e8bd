// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/InstanceLock.h"

#include "core/log/Log.h"
#include "database/access/DatabaseFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pel::app {

namespace {
const QString kSource = QStringLiteral("InstanceLock");

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The holder's process number from the file's first line; 0 when the holder
// has not written it yet or the file holds something else.
qint64 holderPid(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof(text) - 1, 0);
    if (n <= 0)
        return 0;
    bool ok = false;
    const qint64 pid = QByteArray(text, int(n)).split('\n').value(0).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}
}  // namespace

InstanceLock::~InstanceLock()
{
    release();
}

void InstanceLock::release()
{
    // Closing the file lets go of the lock. The file itself stays: removing it
    // would let a copy that opened it just before hold a lock on a file that no
    // longer has a name while the next copy locks a new one.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool InstanceLock::claim(const QString& dataFolder)
{
    m_refusal.clear();
    release();
    QDir().mkpath(dataFolder);
    const QByteArray path = QFile::encodeName(QDir(dataFolder).filePath(QString::fromLatin1(kFileName)));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        logLine(kSource, QStringLiteral("could not make the lock file in ") + dataFolder +
                             QStringLiteral(" (%1); starting without it").arg(errnoText(errno)));
        return true;
    }
    // The kernel holds the lock for as long as the file is open, and drops it
    // with the process however it ends: the lock of a copy that died never
    // counts, and nothing on disk needs syncing for the lock to hold.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Only the refusal text of a second copy reads this line. Written over
        // what was there, then cut to its length: a file cut to nothing first is
        // flushed to disk when it closes.
        const QByteArray line = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        if (::pwrite(fd, line.constData(), size_t(line.size()), 0) != line.size() || ::ftruncate(fd, line.size()) != 0)
            logLine(
                kSource,
                QStringLiteral("could not write this process's number into the lock file (%1)").arg(errnoText(errno)));
        m_fd = fd;
        return true;
    }
    const int error = errno;
    if (error != EWOULDBLOCK) {
        ::close(fd);
        logLine(kSource, QStringLiteral("could not lock the lock file in ") + dataFolder +
                             QStringLiteral(" (%1); starting without it").arg(errnoText(error)));
        return true;
    }
    const qint64 pid = holderPid(fd);
    ::close(fd);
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
