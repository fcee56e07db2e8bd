// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace pel {

// Answer of the free-space rule for writing a number of bytes to a volume.
struct FreeSpaceCheck {
    static constexpr qint64 kReserveBytes = 2147483648LL;  // 2 GiB kept free on every volume

    bool fits = true;
    std::optional<qint64> availableBytes;  // unknown when the volume could not be read
    qint64 neededBytes = 0;

    // Needed = requested + the reserve; an unreadable volume fits.
    static FreeSpaceCheck forRequest(qint64 requestedBytes, std::optional<qint64> availableBytes);

    // "Needs <needed> free on <volume>, <available> available."
    QString describe(const QString& volume) const;

    // 1023 B, 1.5 KB, 12.3 MB, 1.0 GB.
    static QString formatSize(qint64 bytes);

    friend bool operator==(const FreeSpaceCheck&, const FreeSpaceCheck&) = default;
};

}  // namespace pel
