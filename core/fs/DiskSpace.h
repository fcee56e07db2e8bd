// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/FreeSpaceCheck.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace pel {

// Free and total bytes of the volume holding a path, as `df -B1
// --output=avail,size` reports them.
struct DiskSpace {
    qint64 availableBytes = 0;
    qint64 totalBytes = 0;
    friend bool operator==(const DiskSpace&, const DiskSpace&) = default;
};

// Reads df's output: a header line, then "<avail> <size>".
std::optional<DiskSpace> parseDfOutput(const QByteArray& output);

// The nearest existing folder at or above `path`, since df needs one and a
// large write often goes to a folder that does not exist yet. Nothing when
// none exists within 24 levels up (a runaway path is not worth a df call).
std::optional<QString> nearestExistingFolder(const QString& path);

// Runs df (killed after the time-out); nothing when it fails.
QCoro::Task<std::optional<DiskSpace>> queryDiskSpaceAsync(QString path,
                                                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Whether `bytesNeeded` plus the reserve fit on the volume that will hold
// `path` (its nearest existing folder is measured). A volume that cannot be
// measured fits: the check never blocks work because it could not read.
QCoro::Task<FreeSpaceCheck> checkFreeSpace(QString path, qint64 bytesNeeded,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(10));
QCoro::Task<bool> hasFreeSpaceFor(QString path, qint64 bytesNeeded);
// Bytes available to the user on the volume that will hold `path`.
QCoro::Task<std::optional<qint64>> freeBytesAt(QString path);

}  // namespace pel
