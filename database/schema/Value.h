// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <variant>

namespace pel::db {

// The five kinds of column; the kind fixes the SQL type, the stored form and
// the type of the field in records.
enum class ColumnKind : std::uint8_t { Integer, Text, Real, Boolean, DateTime };

const char* sqlTypeName(ColumnKind kind);

// One stored SQLite value, as bound to a statement or read from a result row.
class Value {
public:
    struct Null {
        bool operator==(const Null&) const = default;
    };
    using Storage = std::variant<Null, qint64, double, QString, QByteArray>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(qint64 v) : m_v(v) {}
    template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, qint64>) Value(I v) : m_v(qint64(v)) {}
    // Booleans are stored as 0 or 1 by the record layer; never implicitly.
    Value(bool) = delete;
    Value(double v) : m_v(v) {}
    Value(const QString& v) : m_v(v) {}
    Value(const char* v) : m_v(QString::fromUtf8(v)) {}
    Value(const QByteArray& v) : m_v(v) {}

    bool isNull() const { return std::holds_alternative<Null>(m_v); }
    bool isInteger() const { return std::holds_alternative<qint64>(m_v); }
    bool isReal() const { return std::holds_alternative<double>(m_v); }
    bool isText() const { return std::holds_alternative<QString>(m_v); }
    bool isBlob() const { return std::holds_alternative<QByteArray>(m_v); }

    qint64 integer() const { return std::get<qint64>(m_v); }
    double real() const { return std::get<double>(m_v); }
    const QString& text() const { return std::get<QString>(m_v); }
    const QByteArray& blob() const { return std::get<QByteArray>(m_v); }
    const Storage& storage() const { return m_v; }

    // Debug form: NULL, numbers in decimal, texts in single quotes.
    QString debugText() const;

    bool operator==(const Value& other) const { return m_v == other.m_v; }

private:
    Storage m_v;
};

size_t qHash(const Value& value, size_t seed = 0);

// A row or JSON document that does not fit its table: a NULL in a column that
// is not nullable, a value that cannot be read as the column's kind, a date
// outside the supported range, a JSON key of the wrong type.
class RecordError : public std::runtime_error {
public:
    explicit RecordError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Stored forms of date-times: whole seconds since the epoch, truncated toward
// zero; read back as local time.
constexpr qint64 kMaxStoredSeconds = 8'640'000'000'000LL;
qint64 dateTimeToStoredSeconds(const QDateTime& dt);
// toMSecsSinceEpoch() without a read of the zone file for each local time.
qint64 epochMSecs(const QDateTime& dt);
// An instant in the system's time zone. Qt's LocalTime spec asks the C library
// for the zone on every conversion, which costs microseconds per value when
// TZ is unset; a zone object converts the same instants far faster.
QDateTime localDateTimeFromMSecs(qint64 msecsSinceEpoch);
QDateTime dateTimeFromStoredSeconds(qint64 seconds);  // throws RecordError when out of range

}  // namespace pel::db
