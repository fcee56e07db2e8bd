// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Conversions shared by the expanded record functions (Record*.cpp only).

#include "database/schema/Records.h"

#include <QHashFunctions>

#include <optional>
#include <vector>

namespace pel::db::detail {

template <class T>
struct Unwrap {
    using type = T;
    static constexpr bool optional = false;
};
template <class T>
struct Unwrap<std::optional<T>> {
    using type = T;
    static constexpr bool optional = true;
};

// --- stored forms ---------------------------------------------------------
Value store(qint64 v);
Value store(const QString& v);
Value store(double v);
Value store(bool v);
Value store(const QDateTime& v);  // invalid date-time -> NULL

template <class T>
Value storeField(const T& v)
{
    return store(v);
}
template <class T>
Value storeField(const std::optional<T>& v)
{
    return v ? store(*v) : Value();
}

// Column map entry of an insert/update slot: absent -> nullopt.
template <class T>
std::optional<Value> storeSlot(const ColumnSlot<T>& slot)
{
    if (slot.isAbsent())
        return std::nullopt;
    return slot.isNull() ? Value() : store(slot.value());
}

// Column map entry of a value row record: a null nullable field is left out.
template <class T>
std::optional<Value> rowEntry(const T& v)
{
    return store(v);
}
template <class T>
std::optional<Value> rowEntry(const std::optional<T>& v)
{
    return v ? std::optional<Value>(store(*v)) : std::nullopt;
}

// --- reading stored values --------------------------------------------------
void readStored(const Value& v, const ColumnDescriptor& c, qint64& out);
void readStored(const Value& v, const ColumnDescriptor& c, QString& out);
void readStored(const Value& v, const ColumnDescriptor& c, double& out);
void readStored(const Value& v, const ColumnDescriptor& c, bool& out);
void readStored(const Value& v, const ColumnDescriptor& c, QDateTime& out);
[[noreturn]] void failNotNullable(const TableDescriptor& t, const ColumnDescriptor& c);
[[noreturn]] void failColumnCount(const TableDescriptor& t, size_t given);

template <class F>
void readValue(const Value& v, const TableDescriptor& t, const ColumnDescriptor& c, F& out)
{
    if constexpr (Unwrap<F>::optional) {
        if (v.isNull()) {
            out.reset();
            return;
        }
        typename Unwrap<F>::type inner{};
        readStored(v, c, inner);
        out = std::move(inner);
    } else {
        if (v.isNull())
            failNotNullable(t, c);
        readStored(v, c, out);
    }
}

template <class F>
void readField(const std::vector<Value>& values, size_t i, const TableDescriptor& t, F& out)
{
    readValue(values[i], t, t.columns[i], out);
}

// The value at a result position; NULL for a column the result lacks.
inline const Value& valueAt(const std::vector<Value>& values, int position)
{
    static const Value null;
    return position >= 0 && size_t(position) < values.size() ? values[size_t(position)] : null;
}

// Values for a record from an insert/update record: an absent key counts as an
// unsaved record's id 0, any other absent slot as NULL.
std::vector<Value> valuesFromColumnMap(const ColumnMap& map);

// --- insert/update entries from record fields ---------------------------------
template <class T>
ColumnSlot<T> slotFrom(const T& v)
{
    return ColumnSlot<T>(v);
}
template <class T>
ColumnSlot<T> slotFrom(const std::optional<T>& v)
{
    return ColumnSlot<T>(v);
}
inline ColumnSlot<qint64> keySlotFrom(qint64 id)
{
    return id < 1 ? ColumnSlot<qint64>() : ColumnSlot<qint64>(id);
}
#define PEL_DB_TO_SLOT_AutoKey(v) ::pel::db::detail::keySlotFrom(v)
#define PEL_DB_TO_SLOT_TableKey(v) ::pel::db::detail::slotFrom(v)
#define PEL_DB_TO_SLOT_Plain(v) ::pel::db::detail::slotFrom(v)

// A conversion whose table keeps one column out of saves of a whole record.
template <class R, class C>
void finishCompanion(const R&, C&)
{}
void finishCompanion(const SubtitleReviewItem& record, SubtitleReviewItemsCompanion& companion);

// --- JSON -------------------------------------------------------------------
enum class DateStyle { EpochMillis, IsoLocal };

// How a record's JSON form writes date-times and whether reading takes its id.
template <class R>
struct JsonTraits {
    static constexpr DateStyle dates = DateStyle::EpochMillis;
    static constexpr bool readsId = true;
};
template <>
struct JsonTraits<AuditLogEntry> {
    static constexpr DateStyle dates = DateStyle::IsoLocal;
    static constexpr bool readsId = false;
};

Json jsonOf(qint64 v, DateStyle);
Json jsonOf(const QString& v, DateStyle);
Json jsonOf(double v, DateStyle);
Json jsonOf(bool v, DateStyle);
Json jsonOf(const QDateTime& v, DateStyle style);
template <class T>
Json jsonOf(const std::optional<T>& v, DateStyle style)
{
    return v ? jsonOf(*v, style) : Json(nullptr);
}

void readJson(const Json& j, const char* key, DateStyle style, qint64& out);
void readJson(const Json& j, const char* key, DateStyle style, QString& out);
void readJson(const Json& j, const char* key, DateStyle style, double& out);
void readJson(const Json& j, const char* key, DateStyle style, bool& out);
void readJson(const Json& j, const char* key, DateStyle style, QDateTime& out);
[[noreturn]] void failJsonMissing(const char* key);

// A missing key or JSON null reads as null for an optional field, and is an
// error for any other field.
template <class F>
void readJsonField(const Json& object, const char* key, DateStyle style, F& out)
{
    const auto it = object.find(key);
    const bool missing = it == object.end() || it->is_null();
    if constexpr (Unwrap<F>::optional) {
        if (missing) {
            out.reset();
            return;
        }
        typename Unwrap<F>::type inner{};
        readJson(*it, key, style, inner);
        out = std::move(inner);
    } else {
        if (missing)
            failJsonMissing(key);
        readJson(*it, key, style, out);
    }
}
void requireJsonObject(const Json& j, const char* recordName);

// Parses an ISO 8601 date-time: a date, then optionally T or a blank and a time
// with optional fraction and zone (Z or an offset); no zone means local time.
std::optional<QDateTime> parseIsoDateTime(const QString& text);

// --- text forms, hashing ------------------------------------------------------
QString textOf(qint64 v);
QString textOf(const QString& v);
QString textOf(double v);
QString textOf(bool v);
QString textOf(const QDateTime& v);
template <class T>
QString textOf(const std::optional<T>& v)
{
    return v ? textOf(*v) : QStringLiteral("null");
}
template <class T>
QString slotText(const ColumnSlot<T>& slot)
{
    if (slot.isAbsent())
        return QStringLiteral("Value.absent()");
    return QStringLiteral("Value(") + (slot.isNull() ? QStringLiteral("null") : textOf(slot.value())) +
           QLatin1Char(')');
}

class TextForm {
public:
    explicit TextForm(const char* name);
    void add(const char* field, const QString& valueText);
    QString finish();

private:
    QString m_text;
    bool m_first = true;
};

size_t hashOf(qint64 v, size_t seed);
size_t hashOf(const QString& v, size_t seed);
size_t hashOf(double v, size_t seed);
size_t hashOf(bool v, size_t seed);
size_t hashOf(const QDateTime& v, size_t seed);
template <class T>
size_t hashOf(const std::optional<T>& v, size_t seed)
{
    return v ? hashOf(*v, seed) : QtPrivate::QHashCombine()(seed, 0x6e756c6cu);
}

}  // namespace pel::db::detail
