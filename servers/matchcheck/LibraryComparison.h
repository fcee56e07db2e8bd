// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The comparison of each server file with the library row of the same file:
// ids, titles and episode numbers. Its findings are the stored issues of
// `server_match_issues`: a scan rewrites only open rows, leaves ignored ones
// ignored while the disagreement stays the same, and clears what it no
// longer finds.

#include "servers/clients/MediaServerConnection.h"
#include "servers/matchcheck/MatchRecords.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace pel::db {
class AppDatabase;
}

namespace pel::matchcheck {

// How suggested file names are written.
struct NamingChoice {
    QString format = QStringLiteral("Scene");
    QString platform = QStringLiteral("Plex");
    QString capitalization = QStringLiteral("as_matched");
};

// What the server says of one episode file.
struct ServerEpisodeFacts {
    QString path;
    std::optional<qint64> episode;
    QSet<QPair<qint64, qint64>> pairsOfPath;  // every (season, episode) the server has for the file
    std::optional<QString> itemId;
    std::optional<qint64> season;
    std::optional<qint64> showTmdbId;
    std::optional<qint64> showTvdbId;
    QString showName;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
    QString serverKind;
};

struct ServerFilmFacts {
    QString path;
    std::optional<QString> itemId;
    QString title;
    std::optional<qint64> tmdbId;
    QString serverKind;
};

std::optional<ServerMatchFinding> checkEpisode(const ServerEpisodeFacts& server, const db::LibraryEpisode& row,
                                               const NamingChoice& naming);
std::optional<ServerMatchFinding> checkMovie(const ServerFilmFacts& server, const db::LibraryMovie& row,
                                             const NamingChoice& naming);

// "<server type>\0<file path>".
QString comparisonIssueKey(const QString& serverType, const QString& filePath);

// The lower-cased parent folder and file name → row id, keys shared by two
// or more rows left out.
QHash<QString, qint64> uniqueParentAndNameIndex(const QList<QPair<QString, qint64>>& rows);

struct ComparisonResult {
    QList<ServerMatchFinding> findings;
    int serverItems = 0;
    int matched = 0;
    QStringList unmatchedSamples;  // at most 10
    std::optional<QString> error;
};

QCoro::Task<ComparisonResult> compareServerWithLibrary(db::AppDatabase& database,
                                                       servers::MediaServerConnection& connection, NamingChoice naming,
                                                       std::function<void(int done, int total)> progress);

struct AppliedFindings {
    int cleared = 0;
    int added = 0;
    int updated = 0;
};

// `soleKind`: the server's kind when its scan had no error and no other
// saved server has that kind; only then are unseen open issues cleared.
QCoro::Task<AppliedFindings> applyComparisonFindings(db::AppDatabase& database, QList<ServerMatchFinding> findings,
                                                     QString serverName, std::optional<QString> soleKind,
                                                     QDateTime now);

}  // namespace pel::matchcheck
