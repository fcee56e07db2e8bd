// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The comparison of one server's files with the library: the matching
// rules (prefix translation, same-named episode choice, mismatch sentences),
// the rows it produces with the texts the Servers page shows for them, and
// the key under which a dismissed row stays hidden. All pure functions.

#include "database/schema/Records.h"
#include "servers/clients/MediaServerRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel::servers {

// Lower-cased, with every character that is neither a letter nor a digit removed.
QString normaliseMatchTitle(const QString& text);
// The decimal text padded with "0" to at least two characters.
QString twoDigits(qint64 n);
// Equal normalised forms, or one containing the other (an empty form agrees with all).
bool titlesAgree(const QString& a, const QString& b);
bool serverItemHasFilePath(const MediaServerItem& item);

// The library path a server path stands for through the connection's media
// path prefix; `libraryPaths` are every episode path, then every film path.
std::optional<QString> mapServerPathToLocal(const QString& serverPath, const QString& prefix,
                                            const QStringList& libraryPaths);
// Among episodes named like the server's file, the one the item most likely
// is (`candidates` not empty); the index into the list.
int bestEpisodeCandidate(const QList<const db::LibraryEpisode*>& candidates, const MediaServerItem& item);
std::optional<QString> describeMovieMismatch(const db::LibraryMovie& film, const MediaServerItem& item);
std::optional<QString> describeEpisodeMismatch(const db::LibraryEpisode& episode, const MediaServerItem& item);

// A show library's listing split into its files, in order, and the shows
// whose episodes are asked one by one. Jellyfin and Emby list a show library
// recursively: the shows come with their folders' paths and their episodes
// come too, so a show is not a file and its episodes are not asked again.
// Plex's sections list shows without a path.
struct ShowLibraryListing {
    QList<MediaServerItem> files;
    QStringList shows;  // server ids
};
ShowLibraryListing splitShowLibrary(QList<MediaServerItem> listed);

// One row of a comparison of the library with one server.
struct ReconciliationItem {
    std::optional<QString> localPath;
    std::optional<QString> localTitle;
    std::optional<qint64> localSeason;
    std::optional<qint64> localEpisode;
    std::optional<qint64> localTmdbId;
    std::optional<qint64> localTvdbId;
    std::optional<QString> serverPath;
    std::optional<QString> serverTitle;
    std::optional<qint64> serverSeason;
    std::optional<qint64> serverEpisode;
    std::optional<qint64> serverTmdbId;
    std::optional<qint64> serverTvdbId;
    std::optional<QString> serverItemKey;
    std::optional<QString> serverType;
    QString kind;  // "server_only", "local_only", "mismatch", "matched_by_name"
    QString detail;

    QString titleLine() const;
    QString describe() const;
    QString fileName() const;
    QString kindBadge() const;
    bool operator==(const ReconciliationItem&) const = default;
};

// Server type and local (else server) path, trimmed and lower-cased, joined by "|".
QString reconciliationDismissalKey(const ReconciliationItem& row);

// The result for one server.
struct ServerReconciliationResult {
    QString serverName;
    QString serverType;
    std::optional<MediaServerInfo> info;
    QList<MediaServerActivity> activities;
    int matched = 0;
    int matchedByName = 0;
    int mismatches = 0;
    int localOnly = 0;
    int serverOnly = 0;
    QList<ReconciliationItem> rows;  // server files in server order, then local-only rows
    // reconciliationDismissalKey of each row, in the same order, made with
    // the rows off the interface thread (a large result has tens of thousands).
    QStringList rowKeys;
};
// The dismissal key of every row, in order.
QStringList reconciliationDismissalKeys(const QList<ReconciliationItem>& rows);

// The comparison itself ("disk-first"): every item with a path looked up by
// exact path, then through the prefix, then by file name. Pure and
// thread-free; `progress` (done, total) is called after every item.
struct ReconciliationCounts {
    int matched = 0;
    int matchedByName = 0;
    int mismatches = 0;
    int localOnly = 0;
    int serverOnly = 0;
    QList<ReconciliationItem> rows;
};
ReconciliationCounts compareServerWithLibrary(const QList<MediaServerItem>& items,
                                              const QList<db::LibraryEpisode>& episodes,
                                              const QList<db::LibraryMovie>& movies,
                                              const std::optional<QString>& mediaPathPrefix,
                                              const std::function<void(int done, int total)>& progress = {});

}  // namespace pel::servers
