// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/schema/RecordSupport.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <string>

namespace pel::db::detail {

namespace {

// A kind outside the listed enumerators falls through to "value", so an error message can still be
// built for it.
const char* recordKindName(ColumnKind kind)
{
    switch (kind) {
        case ColumnKind::Integer: return "integer";
        case ColumnKind::Text: return "text";
        case ColumnKind::Real: return "real";
        case ColumnKind::Boolean: return "boolean";
        case ColumnKind::DateTime: return "date-time";
    }
    return "value";
}

[[noreturn]] void failRecordConversion(const Value& v, const ColumnDescriptor& c)
{
    // The three-argument arg() fills all placeholders in one pass, so a "%3" inside the stored
    // text shown by debugText() is not replaced in turn.
    throw RecordError(QStringLiteral("Column %1 cannot read %2 as %3")
                          .arg(QString::fromUtf8(c.name), v.debugText(), QLatin1String(recordKindName(c.kind))));
}

// Shared by the integer and date-time readers. Text must be a whole integer: the real 12.5 reads
// as 12, but the text "12.5" throws. Null and blob values match no branch and throw too.
qint64 storedRecordInteger(const Value& v, const ColumnDescriptor& c)
{
    if (v.isInteger())
        return v.integer();
    if (v.isReal()) {
        // The limit is 2^63, which a double holds exactly although the largest qint64 is one less.
        // Hence the upper test uses >= while -2^63 itself passes. Converting a value outside this
        // range would be undefined behaviour, so the check must stay ahead of the cast.
        const double d = v.real();
        // A real is truncated; one that no 64-bit integer can hold is unreadable.
        if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
            failRecordConversion(v, c);
        return qint64(d);
    }
    if (v.isText()) {
        bool ok = false;
        const qint64 n = v.text().toLongLong(&ok);
        if (ok)
            return n;
    }
    failRecordConversion(v, c);
}

// Wall-clock time in the system zone, with milliseconds and without a zone.
QString localIsoText(const QDateTime& v)
{
    // Going through epoch milliseconds drops whatever zone or offset the value carried; the same
    // instant gives the same text.
    return localDateTimeFromMSecs(epochMSecs(v)).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

[[noreturn]] void failRecordJsonType(const char* key, const char* expected)
{
    throw RecordError(QStringLiteral("JSON key \"%1\" must hold %2").arg(QLatin1String(key), QLatin1String(expected)));
}

}  // namespace

Value store(qint64 v)
{
    return Value(v);
}
Value store(const QString& v)
{
    return Value(v);
}
Value store(double v)
{
    return Value(v);
}
Value store(bool v)
{
    // Booleans are stored as the integers 1 and 0, the form the bool reader expects first.
    return Value(qint64(v ? 1 : 0));
}
Value store(const QDateTime& v)
{
    return v.isValid() ? Value(dateTimeToStoredSeconds(v)) : Value();
}

void readStored(const Value& v, const ColumnDescriptor& c, qint64& out)
{
    out = storedRecordInteger(v, c);
}

void readStored(const Value& v, const ColumnDescriptor& c, QString& out)
{
    // Numbers are accepted for a text column and written out as digits. The shortest
    // floating-point form still reads back to the same double, so 0.1 becomes "0.1".
    if (v.isText())
        out = v.text();
    else if (v.isInteger())
        out = QString::number(v.integer());
    else if (v.isReal())
        out = QString::number(v.real(), 'g', QLocale::FloatingPointShortest);
    else if (v.isBlob())
        out = QString::fromUtf8(v.blob());
    else
        failRecordConversion(v, c);
}

void readStored(const Value& v, const ColumnDescriptor& c, double& out)
{
    if (v.isReal()) {
        out = v.real();
        return;
    }
    if (v.isInteger()) {
        // Integers beyond 2^53 may be rounded here, as a double cannot hold each of them.
        out = double(v.integer());
        return;
    }
    if (v.isText()) {
        bool ok = false;
        const double d = v.text().toDouble(&ok);
        if (ok) {
            out = d;
            return;
        }
    }
    failRecordConversion(v, c);
}

// The column is unnamed because this reader never throws. Callers going through readValue have
// already dealt with NULL, which would otherwise read as true here.
void readStored(const Value& v, const ColumnDescriptor&, bool& out)
{
    // 0 is false; any other stored value is true.
    if (v.isInteger()) {
        out = v.integer() != 0;
    } else if (v.isReal()) {
        out = v.real() != 0.0;
    } else if (v.isText()) {
        bool ok = false;
        const qint64 n = v.text().toLongLong(&ok);
        // Text that is not an integer counts as true: "0" gives false, "2" and "abc" give true.
        out = !ok || n != 0;
    } else {
        out = true;
    }
}

void readStored(const Value& v, const ColumnDescriptor& c, QDateTime& out)
{
    out = dateTimeFromStoredSeconds(storedRecordInteger(v, c));
}

// Called by readValue before any conversion, when a field that is not optional meets NULL.
void failNotNullable(const TableDescriptor& t, const ColumnDescriptor& c)
{
    throw RecordError(QStringLiteral("Column %1.%2 is not nullable but holds NULL")
                          .arg(QString::fromUtf8(t.name), QString::fromUtf8(c.name)));
}

void failColumnCount(const TableDescriptor& t, size_t given)
{
    throw RecordError(QStringLiteral("Table %1 has %2 columns, %3 values given")
                          .arg(QString::fromUtf8(t.name))
                          .arg(t.columns.size())
                          .arg(given));
}

// Entries and table columns are matched by index, so both must be in the same column order. The 0
// given to an absent auto-increment key mirrors keySlotFrom, which turns ids below 1 into absent
// slots.
std::vector<Value> valuesFromColumnMap(const ColumnMap& map)
{
    std::vector<Value> values;
    values.reserve(map.entries.size());
    for (size_t i = 0; i < map.entries.size(); ++i) {
        if (map.entries[i])
            values.push_back(*map.entries[i]);
        else if (map.table->columns[i].isAutoIncrement())
            values.push_back(Value(qint64(0)));
        else
            values.push_back(Value());
    }
    return values;
}

// As a non-template overload this is preferred to the empty finishCompanion template for exactly
// this pair of types.
void finishCompanion(const SubtitleReviewItem&, SubtitleReviewItemsCompanion& companion)
{
    // The per-segment confidences are written only by the review itself; a
    // save of the whole record never changes them.
    companion.segmentConfidenceJson = {};
}

Json jsonOf(qint64 v, DateStyle)
{
    return Json(std::int64_t(v));
}
Json jsonOf(const QString& v, DateStyle)
{
    return Json(v.toStdString());
}
Json jsonOf(double v, DateStyle)
{
    return Json(v);
}
Json jsonOf(bool v, DateStyle)
{
    return Json(v);
}
Json jsonOf(const QDateTime& v, DateStyle style)
{
    // JSON null is what readJsonField treats as missing: an optional field reads it back as empty,
    // any other field throws.
    if (!v.isValid())
        return Json(nullptr);
    if (style == DateStyle::IsoLocal)
        return Json(localIsoText(v).toStdString());
    return Json(std::int64_t(epochMSecs(v)));
}

void readJson(const Json& j, const char* key, DateStyle, qint64& out)
{
    // The JSON number's type decides, not its value: 3.0 is a floating-point number and is
    // rejected, while the double reader accepts both 3 and 3.0.
    if (j.is_number_integer())
        out = j.get<std::int64_t>();
    else
        failRecordJsonType(key, "an integer");
}

void readJson(const Json& j, const char* key, DateStyle, QString& out)
{
    if (!j.is_string())
        failRecordJsonType(key, "a text");
    out = QString::fromStdString(j.get<std::string>());
}

void readJson(const Json& j, const char* key, DateStyle, double& out)
{
    if (!j.is_number())
        failRecordJsonType(key, "a number");
    out = j.get<double>();
}

void readJson(const Json& j, const char* key, DateStyle, bool& out)
{
    if (!j.is_boolean())
        failRecordJsonType(key, "true or false");
    out = j.get<bool>();
}

// The style must be the one used by jsonOf when writing, since each style rejects the other's JSON
// type.
void readJson(const Json& j, const char* key, DateStyle style, QDateTime& out)
{
    if (style == DateStyle::IsoLocal) {
        if (!j.is_string())
            failRecordJsonType(key, "an ISO 8601 date-time text");
        const auto dt = parseIsoDateTime(QString::fromStdString(j.get<std::string>()));
        if (!dt)
            failRecordJsonType(key, "an ISO 8601 date-time text");
        out = *dt;
        return;
    }
    if (!j.is_number_integer())
        failRecordJsonType(key, "milliseconds since the epoch");
    out = localDateTimeFromMSecs(j.get<std::int64_t>());
}

void failJsonMissing(const char* key)
{
    throw RecordError(QStringLiteral("JSON key \"%1\" is missing or null").arg(QLatin1String(key)));
}

void requireJsonObject(const Json& j, const char* recordName)
{
    if (!j.is_object())
        throw RecordError(QStringLiteral("%1 must be read from a JSON object").arg(QLatin1String(recordName)));
}

// The pattern only splits the text; QDate and QTime then reject impossible values such as month
// 13. Whatever zone the text names, the result is the same instant in local time.
std::optional<QDateTime> parseIsoDateTime(const QString& text)
{
    // Groups 1 to 3 are the date, 4 to 7 the time and fraction, 8 the zone. The zone sits inside
    // the time part, so a date alone cannot carry one. Colons may be left out, as in "T1030".
    // Being static, the expression is built once.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // Padding then cutting gives exactly three digits: "5" becomes "500", and "1239" becomes
    // "123", truncated rather than rounded.
    const int ms = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    // 24:00 is the end of the day, as ISO 8601 allows.
    const bool endOfDay = hour == 24 && minute == 0 && second == 0 && ms == 0;
    // QTime does not accept hour 24, so the end of day is built as midnight and moved on a day
    // below. 24:01 keeps its hour and is rejected.
    const QTime time(endOfDay ? 0 : hour, minute, second, ms);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    QDateTime dt;
    if (zone.isEmpty()) {
        dt = QDateTime(date, time, Qt::LocalTime);
    } else if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
        dt = QDateTime(date, time, Qt::UTC);
    } else {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        // "-05:30" leaves the digits "0530" and gives -(18000 + 1800) = -19800 seconds. For "+02"
        // the minutes part is empty and converts to 0, giving 7200.
        const int offset = sign * (digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60);
        dt = QDateTime(date, time, Qt::OffsetFromUTC, offset);
    }
    // The day is added in the text's own zone, before the change to local time: 2024-02-29T24:00
    // becomes 2024-03-01T00:00.
    if (endOfDay)
        dt = dt.addDays(1);
    if (!dt.isValid())
        return std::nullopt;
    return localDateTimeFromMSecs(epochMSecs(dt));
}

QString textOf(qint64 v)
{
    return QString::number(v);
}
QString textOf(const QString& v)
{
    return v;
}
QString textOf(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}
QString textOf(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString textOf(const QDateTime& v)
{
    // An invalid date-time prints like an empty optional.
    return v.isValid() ? localIsoText(v) : QStringLiteral("null");
}

// The opening bracket is written here and the closing one by finish(), with add() called per field
// between: Name(a: 1, b: 2).
TextForm::TextForm(const char* name) : m_text(QString::fromUtf8(name) + QLatin1Char('(')) {}

void TextForm::add(const char* field, const QString& valueText)
{
    if (!m_first)
        m_text += QStringLiteral(", ");
    m_first = false;
    m_text += QLatin1String(field) + QStringLiteral(": ") + valueText;
}

QString TextForm::finish()
{
    // The closing bracket goes into the returned copy only; m_text stays open.
    return m_text + QLatin1Char(')');
}

size_t hashOf(qint64 v, size_t seed)
{
    // The seed is mixed with the value's hash, so a result can serve as the seed for the next
    // field, and the order of fields affects the outcome.
    return QtPrivate::QHashCombine()(seed, v);
}
size_t hashOf(const QString& v, size_t seed)
{
    return QtPrivate::QHashCombine()(seed, v);
}
size_t hashOf(double v, size_t seed)
{
    return QtPrivate::QHashCombine()(seed, v);
}
size_t hashOf(bool v, size_t seed)
{
    return QtPrivate::QHashCombine()(seed, v);
}
size_t hashOf(const QDateTime& v, size_t seed)
{
    // Hashing the instant makes equal moments in different zones hash alike. Invalid date-times
    // share one fixed value instead of being converted.
    return QtPrivate::QHashCombine()(seed, v.isValid() ? epochMSecs(v) : std::numeric_limits<qint64>::min());
}

}  // namespace pel::db::detail
