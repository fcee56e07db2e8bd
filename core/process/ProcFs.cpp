// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/process/ProcFs.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>
#include <unistd.h>

namespace pel::procfs {

// Reads process facts from a procfs tree whose root the caller names, so another directory can
// stand in for /proc. Each reader opens its entry anew and keeps no state; a process that has gone
// gives empty results, not an error. readStat hands the file text to parseStat, which sets each
// field only when it is present and a valid number.
ProcStat parseStat(const QByteArray& text)
{
    ProcStat stat;
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return stat;
    // Skips ") ", so index 0 is field 3 of the file: field 4 is at index 1 and field 22 at index
    // 19.
    const QList<QByteArray> fields = text.mid(close + 2).trimmed().split(' ');
    bool ok = false;
    if (fields.size() > 1) {
        const qint64 ppid = fields[1].toLongLong(&ok, 10);
        if (ok)
            stat.parentPid = ppid;
    }
    if (fields.size() > 19) {
        const quint64 start = fields[19].toULongLong(&ok, 10);
        if (ok)
            stat.startTime = start;
    }
    return stat;
}

ProcStat readStat(const QString& procRoot, qint64 pid)
{
    QFile file(procRoot + u'/' + QString::number(pid) + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseStat(file.readAll());
}

QString executable(const QString& procRoot, qint64 pid)
{
    const QByteArray link = QFile::encodeName(procRoot + u'/' + QString::number(pid) + QStringLiteral("/exe"));
    char buffer[4096];
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    // readlink does not report truncation, so a completely filled buffer counts as unreadable.
    if (n <= 0 || n == ssize_t(sizeof buffer))
        return {};
    QString target = QFile::decodeName(QByteArray(buffer, n));
    static const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

QList<qint64> listPids(const QString& procRoot)
{
    QList<qint64> pids;
    DIR* dir = ::opendir(QFile::encodeName(procRoot).constData());
    if (!dir)
        return pids;
    while (const dirent* entry = ::readdir(dir)) {
        bool ok = false;
        const QByteArray name(entry->d_name);
        const qint64 pid = name.toLongLong(&ok, 10);
        // toLongLong would also take a sign or leading space; the first character must be a digit.
        if (ok && !name.isEmpty() && name.front() >= '0' && name.front() <= '9')
            pids.append(pid);
    }
    ::closedir(dir);
    return pids;
}

QString bootId(const QString& procRoot)
{
    QFile file(procRoot + QStringLiteral("/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll().trimmed());
}

}  // namespace pel::procfs
