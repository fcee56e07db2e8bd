// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/json/Json.h"

#include <optional>

#include "naming/engine/ChosenNames.h"
#include "naming/engine/NamingSettings.h"

namespace pel {

// The film-name facts a queued film keeps in its namePartsJson.
struct MovieNameFacts {
    std::optional<QString> title;
    std::optional<QString> year;
    std::optional<QString> edition;
    std::optional<QString> language = QStringLiteral("en");
    std::optional<QString> chosen;
    std::optional<QString> genre;
    std::optional<QString> releaseYear;

    // Nothing for absent, empty, invalid or non-object JSON; a key counts only
    // when it holds a non-blank string.
    static std::optional<MovieNameFacts> fromJson(const QString& text);
};

// An array when the text is a JSON array, else an empty list. Never fails.
Json decodeJsonList(const std::optional<QString>& text);

struct NameFormatOptions {
    QString format;
    QString platform;
    QString layoutsKey;
    QString wordCapitalization;
    QString multiEpTitleMode;
};

// The fields of a rename-queue item that regenerating its name reads and writes.
struct QueueNamingItem {
    qint64 id = 0;
    QString originalPath;
    QString fileName;
    QString extension;
    QString type;
    QString status;
    std::optional<QString> newName;
    std::optional<QString> destinationPath;
    std::optional<int> season;
    std::optional<int> episode;
    std::optional<int> episodeEnd;
    std::optional<int> part;
    std::optional<QString> episodeTitle;
    QString candidatesJson;
    bool customNameApplied = false;
    QString namePartsJson;
    // The matched show or film, for the chosen-name overlay; never written back.
    std::optional<qint64> tmdbId;
    std::optional<qint64> tvdbId;
};

struct ParsedEpisodeName {
    std::optional<int> season;
    std::optional<int> episode;
    std::optional<int> episodeEnd;
    std::optional<int> part;
    QString showName;
};

// Season, episode, last episode, part and show name of a file name as the
// library's parsers read it: the TV parser for a known episode or when the name
// and path look like one, else the general one.
ParsedEpisodeName parseEpisodeNameForNaming(const QString& fileName, const QString& path, bool knownEpisode = false);

// What regenerating names needs of the organise step: its folder layouts, its
// overlay of chosen names and its target check.
class OrganiseNamingPlanner {
public:
    virtual ~OrganiseNamingPlanner() = default;
    virtual bool hasEpisodeMarker(const QString& episodeTitle, const QString& showName) const = 0;
    virtual QString tvDestinationFolder(const QString& showName, const QString& format, const QString& layoutsKey,
                                        std::optional<int> season) const = 0;
    virtual QString movieDestinationFolder(const QString& title, const QString& format, const QString& layoutsKey,
                                           const std::optional<QString>& folderYear,
                                           const std::optional<QString>& filmYear,
                                           const std::optional<QString>& genre) const = 0;
    virtual bool regenerateName(QueueNamingItem& item, const ChosenNames& chosen, const NameFormatOptions& options,
                                bool force) const = 0;
    virtual bool isInTargetFolder(const QueueNamingItem& item, const QString& layoutsKey) const = 0;
};

// What regenerating names needs besides the organise step: the queue, the
// chosen names and the parser; each owner provides its part.
class RegenerateNamesServices : public OrganiseNamingPlanner {
public:
    virtual QCoro::Task<QList<QueueNamingItem>> loadQueueItems() = 0;
    // Nothing when the chosen names could not be read (already logged).
    virtual QCoro::Task<std::optional<ChosenNames>> readChosenNames(QString label) = 0;
    virtual ParsedEpisodeName parseEpisodeName(const QString& fileName, const QString& originalPath) const = 0;
    virtual QCoro::Task<qint64> putMediaItem(QueueNamingItem item) = 0;
};

// Recomputes every queue item's proposed name and folder with the snapshot's
// settings and the user's chosen names. Database failures reach the caller.
QCoro::Task<void> regenerateNames(RegenerateNamesServices& services, NamingSettings snapshot);

}  // namespace pel
