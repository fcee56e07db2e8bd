// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/IssueIdLinks.h"

namespace pel::matchcheck {

namespace {

// Turns the ids that one side of an issue holds into web page links. matchIdLinksFor settles the
// kind of page first, then picks that side's two ids and builds one link for each positive id. The
// naming functions are separate and only supply words to show for a site or a kind.
constexpr char kTvdbSite[] = "https://thetvdb.com";
constexpr char kTmdbSite[] = "https://www.themoviedb.org";

}  // namespace

QString matchIdShortLabel(MatchIdSite site)
{
    return site == MatchIdSite::tvdb ? QStringLiteral("TVDB") : QStringLiteral("TMDB");
}

QString matchIdDisplayName(MatchIdSite site)
{
    return site == MatchIdSite::tvdb ? QStringLiteral("TheTVDB") : QStringLiteral("TMDB");
}

QString matchIdKindName(MatchIdKind kind)
{
    switch (kind) {
        case MatchIdKind::episode: return QStringLiteral("episode");
        case MatchIdKind::show: return QStringLiteral("show");
        // Shares the return after the switch, so the function gives a value on every path.
        case MatchIdKind::movie: break;
    }
    return QStringLiteral("movie");
}

QList<IssueIdLink> matchIdLinksFor(const ServerMatchIssue& issue, MatchIdSide side)
{
    const bool server = side == MatchIdSide::server;
    MatchIdKind kind = MatchIdKind::movie;
    // A season on either side marks television. The server's ids then stand for the episode and
    // the library's for the series, as checkEpisode fills them, so one issue can link to different
    // pages per side.
    if (issue.serverSeason || issue.localSeason)
        kind = server ? MatchIdKind::episode : MatchIdKind::show;
    const std::optional<qint64> tvdb = server ? issue.serverTvdbId : issue.localTvdbId;
    const std::optional<qint64> tmdb = server ? issue.serverTmdbId : issue.localTmdbId;
    QList<IssueIdLink> links;
    if (tvdb && *tvdb > 0) {
        // The sites use their own path words: a library TVDB id of 81 on a TV issue ends in
        // "series/81", the same id at TMDB in "tv/81".
        const char* word = kind == MatchIdKind::episode ? "episode" : kind == MatchIdKind::show ? "series" : "movie";
        links.append(
            {MatchIdSite::tvdb, *tvdb, kind,
             QStringLiteral("%1/dereferrer/%2/%3").arg(QLatin1String(kTvdbSite), QLatin1String(word)).arg(*tvdb)});
    }
    if (tmdb && *tmdb > 0) {
        const char* word = kind == MatchIdKind::episode ? "tv/episode" : kind == MatchIdKind::show ? "tv" : "movie";
        links.append({MatchIdSite::tmdb, *tmdb, kind,
                      QStringLiteral("%1/%2/%3").arg(QLatin1String(kTmdbSite), QLatin1String(word)).arg(*tmdb)});
    }
    return links;
}

}  // namespace pel::matchcheck
