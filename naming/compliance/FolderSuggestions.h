// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/types/NamingEnums.h"
#include "naming/compliance/ComplianceEnums.h"

namespace pel {

// One proposed folder name. For "same_show" the suggested name is the other
// folder's, not a rename target; a name holding "(YEAR)" is a placeholder.
struct FolderSuggestion {
    QString currentName;
    QString suggestedName;
    QString reason;
    FolderSuggestionPriority priority = FolderSuggestionPriority::high;
    QString category;
    QString folderPath;

    bool operator==(const FolderSuggestion&) const = default;
};

// One episode file as the folder check sees it.
struct EpisodeFolderFact {
    QString filePath;
    std::optional<QString> cachedName;
    std::optional<int> cachedYear;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
    std::optional<QString> showName;
};

// One film file as the folder check sees it; the year as the column holds it.
struct MovieFolderFact {
    QString filePath;
    std::optional<QString> title;
    std::optional<qint64> tmdbId;
    std::optional<QString> year;
};

// A folder that holds one title.
struct TitleFolder {
    QString folderPath;
    QString kind;  // "TV" or "Movie"
    std::optional<QString> name;
    bool identified = false;
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
    std::optional<int> year;
};

struct FolderIdentity {
    QString key;  // "tvdb:<id>", "tmdb:<id>" or "tmdb-movie:<id>"
    std::optional<int> year;
};

// What the folder rules get: built on the interface thread, handed to the
// worker as a copy.
struct FolderCheckInput {
    QList<TitleFolder> titleFolders;
    QStringList parentFolders;
    QStringList libraryRoots;
    QHash<QString, FolderIdentity> identities;  // by folderIdentityKey of the folder
    bool plexConnected = false;
};

// How folder paths are compared: normalised, lower case.
QString folderIdentityKey(const QString& path);
// Lower case, only Unicode letters and digits.
QString alphanumericKey(const QString& text);

FolderCheckInput buildFolderCheckInput(const QList<EpisodeFolderFact>& episodes, const QList<MovieFolderFact>& films,
                                       const QStringList& libraryRoots, bool plexConnected);

// The per-folder rules of one title folder (every priority).
QList<FolderSuggestion> yearDisambiguationSuggestions(const QString& folderPath, const std::optional<QString>& name,
                                                      std::optional<int> year, const QString& kind, bool identified,
                                                      std::optional<qint64> tmdbId, std::optional<qint64> tvdbId);

// One suggestion per folder, "tmdb_hint" ones last to win, sorted by current name.
QList<FolderSuggestion> keepOnePerFolder(const QList<FolderSuggestion>& suggestions);

// Whether a video lies in the folder or up to three levels below (links not followed).
bool folderHoldsVideo(const QString& folder);
// Lower-case names of the folder's sibling folders.
QSet<QString> siblingFolderNames(const QString& folder);
// Subfolders of one folder that a media server could take for one another.
QList<FolderSuggestion> sameNameSiblingSuggestions(const QString& parentFolder,
                                                   const QHash<QString, FolderIdentity>& identities);

// Every rule over the input; reads folders on disk, nothing else.
QList<FolderSuggestion> combineFolderSuggestions(const FolderCheckInput& input);

}  // namespace pel
