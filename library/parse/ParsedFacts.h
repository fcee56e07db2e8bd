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

std::optional<int> intOf(const ParsedContext& ctx, const QString& key);
QString textOf(const ParsedContext& ctx, const QString& key);
std::optional<QString> optionalTextOf(const ParsedContext& ctx, const QString& key);
bool boolOf(const ParsedContext& ctx, const QString& key);

inline QString type(const ParsedContext& c)
{
    return textOf(c, QStringLiteral("type"));
}
inline QString showName(const ParsedContext& c)
{
    return textOf(c, QStringLiteral("showName"));
}
inline std::optional<int> s(const ParsedContext& c)
{
    return intOf(c, QStringLiteral("s"));
}
inline std::optional<int> e(const ParsedContext& c)
{
    return intOf(c, QStringLiteral("e"));
}
inline std::optional<int> eEnd(const ParsedContext& c)
{
    return intOf(c, QStringLiteral("eEnd"));
}
inline std::optional<int> part(const ParsedContext& c)
{
    return intOf(c, QStringLiteral("part"));
}
inline QString candidateTitle(const ParsedContext& c)
{
    return textOf(c, QStringLiteral("candidateTitle"));
}
inline std::optional<QString> year(const ParsedContext& c)
{
    return optionalTextOf(c, QStringLiteral("year"));
}
inline std::optional<QString> edition(const ParsedContext& c)
{
    return optionalTextOf(c, QStringLiteral("edition"));
}
inline std::optional<QString> partLetter(const ParsedContext& c)
{
    return optionalTextOf(c, QStringLiteral("partLetter"));
}
inline bool seasonInferred(const ParsedContext& c)
{
    return boolOf(c, QStringLiteral("seasonInferred"));
}
inline bool bareNumericSE(const ParsedContext& c)
{
    return boolOf(c, QStringLiteral("bareNumericSE"));
}
inline bool showNameFromPath(const ParsedContext& c)
{
    return boolOf(c, QStringLiteral("showNameFromPath"));
}
QList<int> allEpisodes(const ParsedContext& c);
// (s, e) of the other reading of a dotted season.episode number.
std::optional<std::pair<int, int>> altSE(const ParsedContext& c);

void setOptionalInt(ParsedContext& c, const QString& key, std::optional<int> v);
void setOptionalText(ParsedContext& c, const QString& key, const std::optional<QString>& v);

}  // namespace parsed
}  // namespace pel
