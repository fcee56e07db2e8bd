// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/rules/LdmlDateFormat.h"

namespace pel {
namespace ldml_detail {

const char* const kMonthsLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kDaysLong[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

QString padded(qint64 value, int width)
{
    const bool negative = value < 0;
    QString digits = QString::number(negative ? -value : value);
    if (digits.size() < width)
        digits = QString(width - digits.size(), QLatin1Char('0')) + digits;
    return negative ? QLatin1Char('-') + digits : digits;
}

std::optional<QString> field(QChar letter, int n, const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    switch (letter.unicode()) {
        case 'G':
            if (n <= 3)
                return d.year() > 0 ? QStringLiteral("AD") : QStringLiteral("BC");
            if (n == 4)
                return d.year() > 0 ? QStringLiteral("Anno Domini") : QStringLiteral("Before Christ");
            return d.year() > 0 ? QStringLiteral("A") : QStringLiteral("B");
        case 'y':
            if (n == 2)
                return padded(std::abs(d.year()) % 100, 2);
            return padded(d.year(), n);
        case 'M':
        case 'L':
            if (n <= 2)
                return padded(d.month(), n);
            if (n == 3)
                return QString::fromLatin1(kMonthsLong[d.month() - 1]).left(3);
            if (n == 4)
                return QString::fromLatin1(kMonthsLong[d.month() - 1]);
            return QString::fromLatin1(kMonthsLong[d.month() - 1]).left(1);
        case 'd':
            if (n > 2)
                return std::nullopt;
            return padded(d.day(), n);
        case 'D':
            if (n > 3)
                return std::nullopt;
            return padded(d.dayOfYear(), n);
        case 'E': {
            const QString day = QString::fromLatin1(kDaysLong[d.dayOfWeek() - 1]);
            if (n <= 3)
                return day.left(3);
            if (n == 4)
                return day;
            if (n == 5)
                return day.left(1);
            return day.left(2);
        }
        case 'a': return t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
        case 'h': {
            if (n > 2)
                return std::nullopt;
            const int h = t.hour() % 12;
            return padded(h == 0 ? 12 : h, n);
        }
        case 'H':
            if (n > 2)
                return std::nullopt;
            return padded(t.hour(), n);
        case 'k':
            if (n > 2)
                return std::nullopt;
            return padded(t.hour() == 0 ? 24 : t.hour(), n);
        case 'K':
            if (n > 2)
                return std::nullopt;
            return padded(t.hour() % 12, n);
        case 'm':
            if (n > 2)
                return std::nullopt;
            return padded(t.minute(), n);
        case 's':
            if (n > 2)
                return std::nullopt;
            return padded(t.second(), n);
        case 'S': {
            // Fractional seconds: milliseconds, cut or padded with zeros to n digits.
            QString ms = padded(t.msec(), 3);
            if (n <= 3)
                return ms.left(n);
            return ms + QString(n - 3, QLatin1Char('0'));
        }
        default: return std::nullopt;
    }
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

}  // namespace ldml_detail

std::optional<QString> formatLdmlDate(const QDateTime& when, const QString& pattern)
{
    using namespace ldml_detail;
    if (pattern.isEmpty() || !when.isValid())
        return std::nullopt;
    QString out;
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            if (i + 1 < n && pattern.at(i + 1) == QLatin1Char('\'')) {
                out.append(QLatin1Char('\''));
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (pattern.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && pattern.at(j + 1) == QLatin1Char('\'')) {
                        out.append(QLatin1Char('\''));
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                out.append(pattern.at(j));
                ++j;
            }
            if (!closed)
                return std::nullopt;
            i = j + 1;
            continue;
        }
        if (isAsciiLetter(c)) {
            qsizetype j = i;
            while (j < n && pattern.at(j) == c)
                ++j;
            const auto text = field(c, int(std::min<qsizetype>(j - i, 64)), when);
            if (!text)
                return std::nullopt;
            out += *text;
            i = j;
            continue;
        }
        out.append(c);
        ++i;
    }
    return out;
}

}  // namespace pel
