// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The metadata page behind a match id chip, the hosts such a page may be
// opened on, and the file-name test of sidecars that follow a renamed video.

#include "core/types/MatchingEnums.h"

#include <QString>
#include <QUrl>

namespace pel {

struct MatchIdLink {
    MatchIdSite site = MatchIdSite::tvdb;
    qint64 id = 0;
    MatchIdKind page = MatchIdKind::show;
    QUrl address;
};

// "TVDB", "TMDB".
QString matchIdSiteLabel(MatchIdSite site);
// "TheTVDB", "TMDB".
QString matchIdSiteName(MatchIdSite site);
// Exact host names: the metadata sites and the program's own support hosts.
bool isAllowedLinkHost(const QString& host);

// True when `name` is `base` followed by a dot and more ("Film.en.srt" of "Film").
bool isSidecarNameOf(const QString& name, const QString& base);

}  // namespace pel
