// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ServerItemLinks.h"

#include "servers/clients/MediaServerRecords.h"

#include <QUrl>

namespace pel::matchcheck {

namespace {

// Assembles web page and stream addresses as text from a server base, a fixed path and ids or
// tokens that component() percent-encodes for their place in the address. The two page links give
// no value when a part they need is empty, while jellyfinStreamUrl always returns text. Only
// plexStreamUrl talks to a server, because the path of a Plex file has to be read from the item's
// metadata first.
QString component(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString withoutOneSlash(const QString& base)
{
    return base.endsWith(u'/') ? base.chopped(1) : base;
}

}  // namespace

std::optional<QString> plexWebLink(const QString& machineIdentifier, const QString& itemId)
{
    if (machineIdentifier.isEmpty() || itemId.isEmpty())
        return std::nullopt;
    // The key is encoded as one value, slashes included, so item 42 ends in
    // "key=%2Flibrary%2Fmetadata%2F42".
    return QString::fromLatin1(kPlexWebApp) + QStringLiteral("/desktop/#!/server/") + machineIdentifier +
           QStringLiteral("/details?key=") + component(QStringLiteral("/library/metadata/") + itemId);
}

std::optional<QString> jellyfinWebLink(const QString& baseAddress, const QString& itemId)
{
    QString base = baseAddress.trimmed();
    if (base.isEmpty() || itemId.isEmpty())
        return std::nullopt;
    // Drops every trailing slash, so the path appended below starts with exactly one.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/web/#/details?id=") + component(itemId);
}

QString jellyfinStreamUrl(const QString& baseAddress, const QString& token, const QString& itemId)
{
    const QString key = component(token);
    // The same encoded token is sent under both parameter names.
    return withoutOneSlash(baseAddress) + QStringLiteral("/Videos/") + component(itemId) +
           QStringLiteral("/stream?static=true&ApiKey=") + key + QStringLiteral("&api_key=") + key;
}

QCoro::Task<std::optional<QString>> plexStreamUrl(servers::PlexConnection& connection, QString token, QString itemId)
{
    // Any exception, from the request or from reading the answer, becomes "no address" for the
    // caller.
    try {
        const Json answer = co_await connection.getPlexJson(QStringLiteral("/library/metadata/") + itemId);
        const Json& container = servers::unwrapPlexMediaContainer(answer);
        using servers::jsonread::listOf;
        const Json& metadata = listOf(container, "Metadata");
        // Emptiness is tested first because [0] needs an element; the same guard repeats at each
        // level down to the first part.
        if (metadata.empty() || !metadata[0].is_object())
            co_return std::nullopt;
        const Json& media = listOf(metadata[0], "Media");
        if (media.empty() || !media[0].is_object())
            co_return std::nullopt;
        const Json& parts = listOf(media[0], "Part");
        if (parts.empty() || !parts[0].is_object())
            co_return std::nullopt;
        QString key = servers::jsonread::textOf(parts[0], "key").value_or(QString());
        if (key.isEmpty())
            co_return std::nullopt;
        // The base has lost its trailing slash, so the key must bring the separator.
        if (!key.startsWith(u'/'))
            key.prepend(u'/');
        // A key that already has a query gets the token after "&": "/a?x=1" becomes
        // "/a?x=1&X-Plex-Token=…", while "/a" gets "?".
        co_return withoutOneSlash(connection.baseUrl()) + key +
            (key.contains(u'?') ? QStringLiteral("&") : QStringLiteral("?")) + QStringLiteral("X-Plex-Token=") +
            component(token);
    } catch (...) {
        co_return std::nullopt;
    }
}

QString openOnServerLabel(const QString& serverType)
{
    // The comparison is exact; any type other than these two gets the Jellyfin label.
    if (serverType == u"plex")
        return QStringLiteral("Watch in Plex");
    if (serverType == u"emby")
        return QStringLiteral("View in Emby");
    return QStringLiteral("View in Jellyfin");
}

}  // namespace pel::matchcheck
