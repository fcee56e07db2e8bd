// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/ui/ServerTypeTexts.h"

namespace pel::servers {

// Matches a server type key exactly, case included, to its display name or to a sample address; a
// key such as "Plex" therefore misses each comparison and comes back unchanged as the name.
QString productName(const QString& type)
{
    if (type == QLatin1String("plex"))
        return QStringLiteral("Plex");
    if (type == QLatin1String("jellyfin"))
        return QStringLiteral("Jellyfin");
    if (type == QLatin1String("emby"))
        return QStringLiteral("Emby");
    if (type == QLatin1String("tautulli"))
        return QStringLiteral("Tautulli");
    return type;
}

QString urlHint(const QString& type)
{
    if (type == QLatin1String("plex"))
        return QStringLiteral("https://plex.example.com:32400");
    // Both types share one sample.
    if (type == QLatin1String("jellyfin") || type == QLatin1String("emby"))
        return QStringLiteral("http://jellyfin.example.com:8096");
    if (type == QLatin1String("tautulli"))
        return QStringLiteral("http://tautulli.example.com:8181");
    // An unknown type still gets a complete address, so the field is not left without a hint.
    return QStringLiteral("https://server.example.com:8096");
}

}  // namespace pel::servers
