// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a media server holds and runs, in one form for every server kind, and
// the pure readers that turn one element of each kind's JSON into it. Readers
// never touch the network and never log; an element of the wrong shape fails
// with ServerFormatError and the calling operation decides what that means.

#include "core/json/Json.h"
#include "core/types/PelError.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel::servers {

// An answer (or one of its elements) of a shape the client does not read.
class ServerFormatError : public PelError {
public:
    using PelError::PelError;
};

struct MediaServerItem {
    std::optional<QString> filePath;
    QString title;
    std::optional<QString> year;
    QString type;  // "TV" or "Movie"
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
    std::optional<QString> imdbId;
    std::optional<qint64> showTmdbId;
    std::optional<qint64> showTvdbId;
    std::optional<QString> posterUrl;
    std::optional<QString> backdropUrl;
    std::optional<qint64> season;
    std::optional<qint64> episode;
    std::optional<QString> episodeTitle;
    std::optional<QString> showName;
    std::optional<QString> resolution;
    std::optional<qint64> fileSize;
    std::optional<QString> serverGuid;
    QString serverType;
    std::optional<QString> overview;

    // All twenty keys, absent values as null (imdbId after the show ids).
    Json toJson() const;
    bool operator==(const MediaServerItem&) const = default;
};
// A show as Jellyfin and Emby list it: its path is its folder, not a file.
bool isServerShowContainer(const MediaServerItem& item);

struct MediaServerLibrary {
    QString id;
    QString name;
    QString type;  // "show" or "movie"
    bool operator==(const MediaServerLibrary&) const = default;
};

struct MediaServerActivity {
    QString id;
    QString title;
    double progress = 0;  // the server's percentage / 100, not clamped
    QString kind;         // "library_scan", "metadata_refresh", "optimize", "other"
    bool operator==(const MediaServerActivity&) const = default;
};

struct MediaServerInfo {
    QString serverName;
    std::optional<QString> version;
    std::optional<QString> platform;
    bool isAdmin = false;
    std::optional<QString> userName;
};

// Value conventions of the readers.
namespace jsonread {
// Absent for a missing key or null; else the value's text form (2010 -> "2010").
std::optional<QString> textOf(const Json& object, const char* key);
// The text of the key read as a whole decimal integer (sign allowed).
std::optional<qint64> integerOf(const Json& object, const char* key);
// The value itself: an integer or null, anything else fails.
std::optional<qint64> integerValueOf(const Json& object, const char* key);
// A number (integer or real) or null, anything else fails.
std::optional<double> numberValueOf(const Json& object, const char* key);
// A number, or text that reads as a finite number (Tautulli sends most
// numbers as text); nothing for a missing key, null or empty text; anything
// else fails.
std::optional<double> numberOrNumericTextOf(const Json& object, const char* key);
// The list under the key; null or missing gives an empty list, anything else
// fails. The reference is into `object` (or to a shared empty list).
const Json& listOf(const Json& object, const char* key);
void requireObject(const Json& value, const char* what);
std::optional<qint64> parseWholeInteger(const QString& text);
}  // namespace jsonread

// Readers (one element each).
MediaServerItem embyItemFromJson(const Json& item, const QString& serverAddress);
MediaServerItem jellyfinItemFromJson(const Json& item, const QString& serverAddress);
MediaServerItem plexItemFromJson(const Json& metadata, const QString& serverAddress);
MediaServerItem tautulliSearchResultFromJson(const Json& result);
MediaServerItem tautulliEpisodeFromJson(const Json& child);
MediaServerItem tautulliItemFromJson(const Json& row);
MediaServerLibrary libraryFromVirtualFolder(const Json& folder);
MediaServerLibrary plexLibraryFromDirectory(const Json& directory);
MediaServerLibrary tautulliLibraryFromJson(const Json& row);
MediaServerActivity plexActivityFromJson(const Json& activity);
MediaServerActivity tautulliSessionFromJson(const Json& session);

// The file of the first part of the first media entry of a Plex item.
std::optional<QString> plexMediaFilePath(const Json& metadata);
// The file of the first part of the first media entry of a Tautulli child.
std::optional<QString> tautulliEpisodeFilePath(const Json& child);
std::optional<QString> normaliseTautulliResolution(const std::optional<QString>& value);

// Helpers of the match fixes.
bool isPlexShowOrSeason(const Json& element);
QString userItemPath(const QString& userId, const QString& itemId);
// The first administrator of a /Users answer, else its first user; nothing for an empty list.
std::optional<Json> pickActingUser(const Json& users);
// The Id (as text) of the first administrator, else of the first user with an Id.
std::optional<QString> pickServerUserId(const Json& users);
bool sameMatchName(const Json& result, const QString& wantedTitle);
// The kind of a running Emby/Jellyfin task from its title.
QString scheduledTaskKind(const QString& title);

}  // namespace pel::servers
