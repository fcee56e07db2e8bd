// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace pel::procfs {

// The fields of /proc/<pid>/stat that the tracker and the reaper use.
struct ProcStat {
    std::optional<qint64> parentPid;   // field 4
    std::optional<quint64> startTime;  // field 22, clock ticks after boot
};

// Reads the fields after the last ')' (a command name may hold parentheses).
// Both fields are empty when the file cannot be read.
ProcStat readStat(const QString& procRoot, qint64 pid);
// Parses the text of one stat file.
ProcStat parseStat(const QByteArray& text);
// Target of /proc/<pid>/exe without a trailing " (deleted)"; empty when unreadable.
QString executable(const QString& procRoot, qint64 pid);
// Every entry of procRoot whose name is a whole decimal number, in listing order.
QList<qint64> listPids(const QString& procRoot);
// This boot's identity (/proc/sys/kernel/random/boot_id); empty when unknown.
QString bootId(const QString& procRoot = QStringLiteral("/proc"));

}  // namespace pel::procfs
