// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/CaptureDate.h"

#include "library/parse/ParseRegex.h"

namespace pel {

std::optional<QDateTime> isValidCaptureDate(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 1970 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid() || date.year() != year || date.month() != month || date.day() != day)
        return std::nullopt;
    return QDateTime(date, QTime(hour, minute, second), Qt::LocalTime);
}

std::optional<FileNameDate> captureDateFromFileName(const QString& fileName)
{
    const EcmaMatch withTime =
        PEL_RE(R"((\d{4})[-_.]?(\d{2})[-_.]?(\d{2})[ tT_.-]*(\d{2})[-_.:]?(\d{2})[-_.:]?(\d{2}))", "").match(fileName);
    if (withTime.matched) {
        int n[6];
        for (int i = 0; i < 6; ++i)
            n[i] = withTime.captured(i + 1).toInt();
        if (const auto dt = isValidCaptureDate(n[0], n[1], n[2], n[3], n[4], n[5]))
            return FileNameDate{*dt, true};
    }
    const EcmaMatch dateOnly = PEL_RE(R"((\d{4})[-_.]?(\d{2})[-_.]?(\d{2}))", "").match(fileName);
    if (dateOnly.matched) {
        if (const auto dt = isValidCaptureDate(dateOnly.captured(1).toInt(), dateOnly.captured(2).toInt(),
                                               dateOnly.captured(3).toInt()))
            return FileNameDate{*dt, false};
    }
    return std::nullopt;
}

}  // namespace pel
