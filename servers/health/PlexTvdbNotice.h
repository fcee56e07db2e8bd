// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plex libraries and shows that still rely on TheTVDB, which Plex stops
// using as a metadata source: found on every saved Plex connection, changed
// nowhere.

#include "core/types/MatchingEnums.h"
#include "servers/health/HealthEnums.h"
#include "database/schema/Records.h"
#include "servers/clients/MediaServerConnection.h"

#include <QCoro/QCoroTask>
#include <QStringList>

namespace pel::servers {

class ServerConnectionService;

struct PlexShowOrdering {
    QString title;
    std::optional<QString> showOrdering;
};

struct PlexTvSection {
    QString key;
    QString title;
    std::optional<QString> agent;
    std::optional<QString> libraryOrdering;
    QList<PlexShowOrdering> shows;
};

struct PlexTvdbFinding {
    QString sectionTitle;
    PlexTvdbReason reason = PlexTvdbReason::legacyAgent;
    QStringList showTitles;
    bool operator==(const PlexTvdbFinding&) const = default;
};

struct PlexTvdbServerNotice {
    QString serverName;
    QList<PlexTvdbFinding> findings;
};

bool episodeOrderFromText(const std::optional<QString>& ordering);
QString plexTvdbReasonText(PlexTvdbReason reason);
// "<server>: <section> <reason> (<n> show|shows)".
QString plexTvdbEntryHeader(const QString& serverName, const PlexTvdbFinding& finding);

// Throws MediaServerError ("plex", "the TV libraries").
QCoro::Task<QList<PlexTvSection>> readPlexTvSections(PlexConnection& connection);
QList<PlexTvdbFinding> plexTvdbFindings(const QList<PlexTvSection>& sections);
// Saved Plex connections not on the local network, one after the other; a
// server that cannot be read is logged and left out.
QCoro::Task<QList<PlexTvdbServerNotice>> loadPlexTvdbNotices(ServerConnectionService& connections,
                                                             QList<db::ServerConnectionRow> savedConnections);

}  // namespace pel::servers
