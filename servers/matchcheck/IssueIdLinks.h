// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The metadata-site pages of the ids a server and the library hold for one
// issue's file.

#include "core/types/MatchingEnums.h"
#include "servers/matchcheck/MatchRecords.h"

#include <QList>
#include <QString>

namespace pel::matchcheck {

struct IssueIdLink {
    MatchIdSite site = MatchIdSite::tvdb;
    qint64 id = 0;
    MatchIdKind kind = MatchIdKind::movie;
    QString address;
    bool operator==(const IssueIdLink&) const = default;
};

enum class MatchIdSide { server, library };

// "TVDB" / "TMDB".
QString matchIdShortLabel(MatchIdSite site);
// "TheTVDB" / "TMDB".
QString matchIdDisplayName(MatchIdSite site);
// "episode", "show", "movie".
QString matchIdKindName(MatchIdKind kind);

// Zero to two links, TheTVDB first; ids of 0 or below give none.
QList<IssueIdLink> matchIdLinksFor(const ServerMatchIssue& issue, MatchIdSide side);

}  // namespace pel::matchcheck
