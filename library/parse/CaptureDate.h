// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace pel {

// The moment of capture written into a file name; midnight when it holds no time.
struct FileNameDate {
    QDateTime dateTime;  // local time
    bool hasTime = false;
    bool operator==(const FileNameDate&) const = default;
};

std::optional<FileNameDate> captureDateFromFileName(const QString& fileName);

// Local date-time of the numbers, or nothing when they name no real moment
// (years 1970-2100; 30 February is refused, not carried over).
std::optional<QDateTime> isValidCaptureDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace pel
