// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/ParsedFacts.h"

#include <QVariantList>
#include <QVariantMap>

namespace pel::parsed {

// Typed access to the QVariant values of a ParsedContext. The optional readers treat a missing key
// and a null value alike, as nothing, and the setters write nothing as an invalid QVariant, so the
// key itself is present.
std::optional<int> intOf(const ParsedContext& ctx, ParsedKey key)
{
    const QVariant v = ctx.value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const int n = v.toInt(&ok);
    // Text that is no number gives nothing instead of 0.
    return ok ? std::optional<int>(n) : std::nullopt;
}

QString textOf(const ParsedContext& ctx, ParsedKey key)
{
    const QVariant v = ctx.value(key);
    return (v.isValid() && !v.isNull()) ? v.toString() : QString();
}

std::optional<QString> optionalTextOf(const ParsedContext& ctx, ParsedKey key)
{
    const QVariant v = ctx.value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

bool boolOf(const ParsedContext& ctx, ParsedKey key)
{
    const QVariant v = ctx.value(key);
    return v.isValid() && !v.isNull() && v.toBool();
}

// Without a stored list the result is empty; an entry that does not convert becomes 0.
QList<int> allEpisodes(const ParsedContext& c)
{
    QList<int> out;
    for (const QVariant& v : c.value(ParsedKey::allEpisodes).toList())
        out << v.toInt();
    return out;
}

std::optional<std::pair<int, int>> altSE(const ParsedContext& c)
{
    const QVariant v = c.value(ParsedKey::altSE);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    const QVariantMap map = v.toMap();
    // A map that lacks "s" or "e" gives 0 for that half.
    return std::make_pair(map.value(QStringLiteral("s")).toInt(), map.value(QStringLiteral("e")).toInt());
}

void setOptionalInt(ParsedContext& c, ParsedKey key, std::optional<int> v)
{
    c.insert(key, v ? QVariant(*v) : QVariant());
}

void setOptionalText(ParsedContext& c, ParsedKey key, const std::optional<QString>& v)
{
    c.insert(key, v ? QVariant(*v) : QVariant());
}

}  // namespace pel::parsed
