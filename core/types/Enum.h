// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One small lookup layer shared by every enumeration of the program. Each
// enumeration is a plain `enum class` whose values are numbered 0..n-1 in
// declaration order, plus an `EnumInfo` specialisation holding a constant table
// of (name, stored key, display label) rows in that same order. All lookups go
// through the non-template helpers below, so the many enumerations cost almost
// nothing to compile.

#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <iterator>
#include <optional>

namespace pel {

struct EnumEntry {
    const char* name;             // value name, exactly as the vocabulary writes it
    const char* key = nullptr;    // stored key when it differs from the name
    const char* label = nullptr;  // display label where a screen gives one (UTF-8)
};

// Specialised next to each enumeration.
template <class E>
struct EnumInfo;

template <class E>
concept PelEnum = requires
{
    EnumInfo<E>::typeName;
    EnumInfo<E>::entries;
};

namespace enum_detail {
// -1 when nothing matches. byKey compares the stored key where a row has one.
int find(const EnumEntry* entries, int count, QStringView text, bool byKey);
QString text(const char* s);  // UTF-8 text; empty for nullptr
QString textForm(const char* typeName, const char* name);
}  // namespace enum_detail

template <PelEnum E>
constexpr int enumCount()
{
    return int(std::size(EnumInfo<E>::entries));
}

// Position in declaration order.
template <PelEnum E>
constexpr int enumIndex(E v)
{
    return int(v);
}

namespace enum_detail {
inline constexpr EnumEntry unknownEntry{"unknown"};
}

// A value cast from a number the enumeration does not hold reads as "unknown"
// rather than past the end of the table.
template <PelEnum E>
constexpr const EnumEntry& enumEntry(E v)
{
    const int i = int(v);
    if (i < 0 || i >= enumCount<E>())
        return enum_detail::unknownEntry;
    return EnumInfo<E>::entries[i];
}

template <PelEnum E>
QString enumName(E v)
{
    return QString::fromLatin1(enumEntry(v).name);
}

// The value's text form: type name, a full stop and the value name.
template <PelEnum E>
QString enumToString(E v)
{
    return enum_detail::textForm(EnumInfo<E>::typeName, enumEntry(v).name);
}

// What settings, JSON and columns store: the stored key where the value has one,
// else its name.
template <PelEnum E>
QString enumKey(E v)
{
    const EnumEntry& e = enumEntry(v);
    return QString::fromLatin1(e.key ? e.key : e.name);
}

template <PelEnum E>
bool enumHasLabel(E v)
{
    return enumEntry(v).label != nullptr;
}

// The display label; empty when no screen gives one.
template <PelEnum E>
QString enumLabel(E v)
{
    return enum_detail::text(enumEntry(v).label);
}

template <PelEnum E>
QList<E> enumValues()
{
    QList<E> out;
    out.reserve(enumCount<E>());
    for (int i = 0; i < enumCount<E>(); ++i)
        out.append(E(i));
    return out;
}

template <PelEnum E>
std::optional<E> enumFromIndex(qsizetype index)
{
    if (index < 0 || index >= enumCount<E>())
        return std::nullopt;
    return E(int(index));
}

// Looks a value up by its name only, first match in declaration order.
template <PelEnum E>
std::optional<E> enumFromName(QStringView text)
{
    const int i = enum_detail::find(EnumInfo<E>::entries, enumCount<E>(), text, false);
    if (i < 0)
        return std::nullopt;
    return E(i);
}

// Looks a stored text up: by stored key where the value has one, else by name.
// An unknown text yields nothing.
template <PelEnum E>
std::optional<E> enumFromKey(QStringView text)
{
    const int i = enum_detail::find(EnumInfo<E>::entries, enumCount<E>(), text, true);
    if (i < 0)
        return std::nullopt;
    return E(i);
}

template <PelEnum E>
E enumFromKeyOr(QStringView text, E fallback)
{
    return enumFromKey<E>(text).value_or(fallback);
}

// The value an unknown stored text reads as, for enumerations that fix one.
template <PelEnum E>
requires requires
{
    EnumInfo<E>::fallback;
}
constexpr E enumFallback()
{
    return EnumInfo<E>::fallback;
}

// Reads a stored text, falling back to the enumeration's own fixed value.
template <PelEnum E>
requires requires
{
    EnumInfo<E>::fallback;
}
E enumReadStored(QStringView text)
{
    return enumFromKey<E>(text).value_or(EnumInfo<E>::fallback);
}

}  // namespace pel
