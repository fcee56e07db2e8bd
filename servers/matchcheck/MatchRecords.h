// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Match Checker finds about one server file, before and after it
// becomes an issue, and the small rules its two checks share: the file-name
// verdict on a server's own match, the keys titles are compared by, the item
// fingerprint that lets a later audit skip unchanged items, and the sample a
// quick audit looks at.

#include "core/json/Json.h"
#include "database/schema/Records.h"
#include "servers/clients/MediaServerRecords.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace pel::matchcheck {

// What a file's name identifies: `score` is 0-100 (100 when read from the
// library), `kind` "TV" or "Movie".
struct FileNameIdentity {
    QString name;
    QStringList otherNames;
    std::optional<qint64> tvdbId;
    std::optional<qint64> tmdbId;
    int score = 0;
    QString kind;
    bool operator==(const FileNameIdentity&) const = default;
};

// One check of one server file; no `issueType` means checked and fine.
struct ServerMatchFinding {
    QString filePath;
    QString serverType;
    std::optional<QString> issueType;
    std::optional<QString> serverTitle;
    std::optional<qint64> serverSeason;
    std::optional<qint64> serverEpisode;
    std::optional<qint64> serverTmdbId;
    std::optional<qint64> serverTvdbId;
    std::optional<QString> serverGuid;
    std::optional<QString> localTitle;
    std::optional<qint64> localSeason;
    std::optional<qint64> localEpisode;
    std::optional<qint64> localTmdbId;
    std::optional<qint64> localTvdbId;
    std::optional<QString> suggestedName;
    std::optional<QString> notes;
    std::optional<QString> localFilePath;
    bool operator==(const ServerMatchFinding&) const = default;
};

struct AuditRunResult {
    int issues = 0;
    int cleared = 0;
    std::optional<QString> error;
    Json toJson() const;
};

// Items examined in one pass and items without a file path.
struct AuditPassCounts {
    int examined = 0;
    int skipped = 0;
};

using ServerMatchIssue = db::ServerMatchIssue;

// Every field of the finding into the issue (all but `id`, `status` and
// `localFilePath` handling as given), `serverName` and `detectedAt` set.
void copyFindingIntoIssue(ServerMatchIssue& issue, const ServerMatchFinding& finding, const QString& serverName,
                          const QDateTime& now);
// A new "open" issue of an audit finding (id 0, no local file path).
ServerMatchIssue issueFromAuditFinding(const ServerMatchFinding& finding, const QString& serverName,
                                       const QDateTime& now);

// The snapshot's form of an issue: its twenty keys in a fixed order, absent
// values as null, the time as ISO 8601.
Json issueToJson(const ServerMatchIssue& issue);
// The reverse, lenient: missing texts empty, a missing status "open".
ServerMatchIssue issueFromJson(const Json& object);

// Lower case, every character but Unicode letters and digits removed.
QString alphanumericKey(const QString& text);
// As alphanumericKey, with "&" read as "and" first.
QString looseTitleKey(const QString& title);
// "Plex", "Jellyfin", "Emby", else "the server".
QString serverLabel(const QString& serverKind);
QString userChoiceNote(const std::optional<QString>& libraryTitle, const std::optional<QString>& serverTitle,
                       const QString& serverKind, const QString& note);
std::optional<QString> suggestedNameIfDifferent(const std::optional<QString>& built, const QString& currentName);
// "S01E05": at least two digits each.
QString seasonEpisodeText(qint64 season, qint64 episode);
// The same, a missing number counting as 0.
QString seasonEpisodeText(std::optional<qint64> season, std::optional<qint64> episode);

// What the server believes of an item: "tvdb|tmdb|season|episode|show name".
QString itemFingerprint(const servers::MediaServerItem& item);
// The show name, else the title.
QString serverNameOf(const servers::MediaServerItem& item);

// The verdict on the server's own match against what the file name says.
std::optional<ServerMatchFinding> compareWithFileName(const servers::MediaServerItem& item,
                                                      const std::optional<FileNameIdentity>& identity);
// The file name's show or film title agrees with the server's name.
bool namesAgree(const servers::MediaServerItem& item);
// "tv|<title>" or "movie|<title>" of the parsed file name; none without a
// path or a title. Files of one show share it, so they share one lookup.
std::optional<QString> lookupKey(const servers::MediaServerItem& item);
// Films whole, episodes at most two per show and season.
QList<servers::MediaServerItem> sampleServerItems(const QList<servers::MediaServerItem>& items);

struct UnchangedFilter {
    QList<servers::MediaServerItem> toCheck;
    int skipped = 0;
};
// Skips items whose fingerprint is the one stored under their server id,
// unless the id is flagged; items without an id are always kept.
UnchangedFilter filterUnchanged(const QHash<QString, QString>& stored, const QList<servers::MediaServerItem>& items,
                                const QSet<QString>& flagged);

struct PreparedItems {
    QList<servers::MediaServerItem> toCheck;
    QHash<QString, QString> fingerprints;
    int unchanged = 0;
};
// One server's items for an audit: every item's fingerprint added to
// `fingerprints`, and, when incremental with stored fingerprints, the
// unchanged items left out by the rule above.
PreparedItems prepareAuditItems(QList<servers::MediaServerItem> items, QHash<QString, QString> fingerprints,
                                const QHash<QString, QString>& stored, const QSet<QString>& flagged, bool incremental);

}  // namespace pel::matchcheck
