// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/schema/Value.h"

#include <QHashFunctions>
#include <QTimeZone>

namespace pel::db {

const char* sqlTypeName(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Text: return "TEXT";
    case ColumnKind::Real: return "REAL";
    case ColumnKind::Integer:
    case ColumnKind::Boolean:
    case ColumnKind::DateTime: return "INTEGER";
    }
    return "INTEGER";
}

QString Value::debugText() const
{
    if (isNull())
        return QStringLiteral("NULL");
    if (isInteger())
        return QString::number(integer());
    if (isReal())
        return QString::number(real(), 'g', QLocale::FloatingPointShortest);
    if (isText())
        return QLatin1Char('\'') + text() + QLatin1Char('\'');
    return QStringLiteral("X'") + QString::fromLatin1(blob().toHex()) + QLatin1Char('\'');
}

size_t qHash(const Value& value, size_t seed)
{
    const auto& s = value.storage();
    switch (s.index()) {
    case 0: return ::qHash(0, seed);
    case 1: return ::qHash(std::get<qint64>(s), seed);
    case 2: return ::qHash(std::get<double>(s), seed);
    case 3: return ::qHash(std::get<QString>(s), seed);
    default: return ::qHash(std::get<QByteArray>(s), seed ^ 0x5bd1e995u);
    }
}

qint64 dateTimeToStoredSeconds(const QDateTime& dt)
{
    // Integer division truncates toward zero, as the stored form requires:
    // 1.9 s after the epoch is 1, 1.9 s before it is -1.
    return dt.toMSecsSinceEpoch() / 1000;
}

QDateTime dateTimeFromStoredSeconds(qint64 seconds)
{
    if (seconds > kMaxStoredSeconds || seconds < -kMaxStoredSeconds)
        throw RecordError(QStringLiteral("Stored date-time %1 is out of range").arg(seconds));
    return localDateTimeFromMSecs(seconds * 1000);
}

QDateTime localDateTimeFromMSecs(qint64 msecsSinceEpoch)
{
    thread_local const QTimeZone zone = QTimeZone::systemTimeZone();
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, zone);
}

}  // namespace pel::db
