// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/MatchIdLinks.h"

#include <QSet>

namespace pel {

QString matchIdSiteLabel(MatchIdSite site)
{
    return site == MatchIdSite::tvdb ? QStringLiteral("TVDB") : QStringLiteral("TMDB");
}

QString matchIdSiteName(MatchIdSite site)
{
    return site == MatchIdSite::tvdb ? QStringLiteral("TheTVDB") : QStringLiteral("TMDB");
}

bool isAllowedLinkHost(const QString& host)
{
    static const QSet<QString> hosts{
        QStringLiteral("thetvdb.com"),       QStringLiteral("www.themoviedb.org"),
        QStringLiteral("themoviedb.org"),    QStringLiteral("pelorin.app"),
        QStringLiteral("www.pelorin.app"),   QStringLiteral("status.pelorin.app"),
        QStringLiteral("api.pelorin.app"),   QStringLiteral("github.com"),
        QStringLiteral("forum.pelorin.app"), QStringLiteral("www.forum.pelorin.app"),
    };
    return hosts.contains(host);
}

bool isSidecarNameOf(const QString& name, const QString& base)
{
    const qsizetype n = base.size();
    if (name.size() <= n || name.at(n) != QLatin1Char('.'))
        return false;
    return name.startsWith(base, Qt::CaseSensitive);
}

}  // namespace pel
