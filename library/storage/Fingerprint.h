// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A cheap SHA-256 fingerprint of a file: on files of 1 MiB and more only the
// size and the first and last 16 KiB are hashed, which still changes whenever
// a file is truncated, replaced or re-encoded.

#include <QCoro/QCoroTask>
#include <QString>

namespace pel {

inline constexpr qint64 kFingerprintWholeFileBelow = 1048576;
inline constexpr qint64 kFingerprintBlock = 16384;

// Lower-case hexadecimal digest; the empty text when no file exists there;
// "hash_error_<ms since the epoch>" when it could not be read.
QString fingerprintFileNow(const QString& path);

// The same, computed in a worker thread so a slow disk never blocks the caller.
QCoro::Task<QString> fileFingerprint(QString path);

}  // namespace pel
