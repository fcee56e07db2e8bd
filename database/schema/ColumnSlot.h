// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

namespace pel::db {

// One slot of an insert/update record: absent (the write leaves the column
// alone), present with a value, or present with null. A present null and an
// absent slot are different writes: the first stores NULL, the second takes
// the column's default on insert and keeps the stored value on update.
template <class T>
class ColumnSlot {
public:
    using value_type = T;

    ColumnSlot() = default;
    ColumnSlot(const T& value) : m_state(State::Value), m_value(value) {}
    ColumnSlot(T&& value) : m_state(State::Value), m_value(std::move(value)) {}
    ColumnSlot(std::nullptr_t) : m_state(State::Null) {}
    // Present either way: an empty optional gives a present null.
    ColumnSlot(const std::optional<T>& value)
        : m_state(value ? State::Value : State::Null), m_value(value ? *value : T{})
    {}
    template <class U = T>
    requires std::is_same_v<U, QString> ColumnSlot(const char* utf8)
        : m_state(State::Value), m_value(QString::fromUtf8(utf8))
    {}
    template <class U = T>
    requires std::is_same_v<U, qint64> ColumnSlot(int value) : m_state(State::Value), m_value(value) {}

    static ColumnSlot absent() { return {}; }
    static ColumnSlot null() { return ColumnSlot(nullptr); }

    bool isPresent() const { return m_state != State::Absent; }
    bool isAbsent() const { return m_state == State::Absent; }
    // Present and holding null.
    bool isNull() const { return m_state == State::Null; }
    bool hasValue() const { return m_state == State::Value; }
    // The held value; only meaningful when hasValue().
    const T& value() const { return m_value; }
    std::optional<T> toOptional() const { return hasValue() ? std::optional<T>(m_value) : std::nullopt; }

    bool operator==(const ColumnSlot& other) const
    {
        if (m_state != other.m_state)
            return false;
        return m_state != State::Value || m_value == other.m_value;
    }

private:
    enum class State : unsigned char { Absent, Null, Value };
    State m_state = State::Absent;
    T m_value{};
};

}  // namespace pel::db
