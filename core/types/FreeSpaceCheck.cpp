// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/FreeSpaceCheck.h"

namespace pel {

// Decides whether a write leaves the reserve untouched and words the answer for display.
// forRequest fills the result, and describe formats its two byte counts through formatSize.
FreeSpaceCheck FreeSpaceCheck::forRequest(qint64 requestedBytes, std::optional<qint64> availableBytes)
{
    FreeSpaceCheck c;
    // A request of 1073741824 bytes needs 3221225472, shown as "3.0 GB".
    c.neededBytes = requestedBytes + kReserveBytes;
    c.availableBytes = availableBytes;
    // The empty case is tested first, so the optional is never dereferenced without a value; an
    // exact match fits.
    c.fits = !availableBytes || *availableBytes >= c.neededBytes;
    return c;
}

QString FreeSpaceCheck::formatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QLatin1String(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QLatin1String(" KB");
    if (bytes >= 1073741824LL)
        return QString::number(double(bytes) / 1073741824.0, 'f', 1) + QLatin1String(" GB");
    // Only sizes from 1048576 to 1073741823 get here.
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QLatin1String(" MB");
}

QString FreeSpaceCheck::describe(const QString& volume) const
{
    const QString available = availableBytes ? formatSize(*availableBytes) : QStringLiteral("unknown");
    return QLatin1String("Needs ") + formatSize(neededBytes) + QLatin1String(" free on ") + volume +
           QLatin1String(", ") + available + QLatin1String(" available.");
}

}  // namespace pel
