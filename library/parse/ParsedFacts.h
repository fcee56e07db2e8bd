// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/ValueTypes.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

namespace pel {

// Typed reads and writes of the parsed facts of a media file name. An absent key
// and a key present with no value (a null QVariant) both read as no value.
namespace parsed {

std::optional<int> intOf(const ParsedContext& ctx, ParsedKey key);
QString textOf(const ParsedContext& ctx, ParsedKey key);
std::optional<QString> optionalTextOf(const ParsedContext& ctx, ParsedKey key);
bool boolOf(const ParsedContext& ctx, ParsedKey key);

inline QString type(const ParsedContext& c)
{
    return textOf(c, ParsedKey::type);
}
inline QString showName(const ParsedContext& c)
{
    return textOf(c, ParsedKey::showName);
}
inline std::optional<int> s(const ParsedContext& c)
{
    return intOf(c, ParsedKey::s);
}
inline std::optional<int> e(const ParsedContext& c)
{
    return intOf(c, ParsedKey::e);
}
inline std::optional<int> eEnd(const ParsedContext& c)
{
    return intOf(c, ParsedKey::eEnd);
}
inline std::optional<int> part(const ParsedContext& c)
{
    return intOf(c, ParsedKey::part);
}
inline QString candidateTitle(const ParsedContext& c)
{
    return textOf(c, ParsedKey::candidateTitle);
}
inline std::optional<QString> year(const ParsedContext& c)
{
    return optionalTextOf(c, ParsedKey::year);
}
inline std::optional<QString> edition(const ParsedContext& c)
{
    return optionalTextOf(c, ParsedKey::edition);
}
inline std::optional<QString> partLetter(const ParsedContext& c)
{
    return optionalTextOf(c, ParsedKey::partLetter);
}
inline bool seasonInferred(const ParsedContext& c)
{
    return boolOf(c, ParsedKey::seasonInferred);
}
inline bool bareNumericSE(const ParsedContext& c)
{
    return boolOf(c, ParsedKey::bareNumericSE);
}
inline bool showNameFromPath(const ParsedContext& c)
{
    return boolOf(c, ParsedKey::showNameFromPath);
}
QList<int> allEpisodes(const ParsedContext& c);
// (s, e) of the other reading of a dotted season.episode number.
std::optional<std::pair<int, int>> altSE(const ParsedContext& c);

void setOptionalInt(ParsedContext& c, ParsedKey key, std::optional<int> v);
void setOptionalText(ParsedContext& c, ParsedKey key, const std::optional<QString>& v);

}  // namespace parsed
}  // namespace pel
