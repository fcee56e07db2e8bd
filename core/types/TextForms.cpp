// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/TextForms.h"

#include <QTimeZone>

#include <charconv>
#include <cmath>

namespace pel {

QString realText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    QString s = QString::fromLatin1(buf, end - buf);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QLatin1String(".0");
    return s;
}

QString optionalText(const std::optional<qint64>& v)
{
    return v ? QString::number(*v) : QStringLiteral("null");
}

QString isoLocalText(const QDateTime& t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseIsoTime(const QString& text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) {
        // Microsecond fractions: keep the milliseconds, which is all QDateTime holds.
        static const QLatin1Char dot('.');
        const qsizetype d = text.indexOf(dot);
        if (d > 0) {
            qsizetype e = d + 1;
            while (e < text.size() && text.at(e).isDigit())
                ++e;
            if (e - d - 1 > 3)
                t = QDateTime::fromString(text.left(d + 4) + text.mid(e), Qt::ISODateWithMs);
        }
    }
    if (!t.isValid())
        return std::nullopt;
    return t.toLocalTime();
}

}  // namespace pel
