// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/parse/ParsedFacts.h"

#include <QList>
#include <QString>

#include <optional>

namespace pel {

// The TV kind's parse. Never fails; season and episode may stay unknown.
ParsedContext parseEpisodeFileName(const QString& fileName, const QString& path);

// Token reading of a stem; nothing when the tokens hold no episode.
std::optional<ParsedContext> parseEpisodeTokens(const QString& stem, bool inTvFolder);

struct EpisodeRange {
    QList<int> episodes;  // the further episodes after the marker
    qsizetype end = 0;    // position right after the range
};
std::optional<EpisodeRange> episodeRangeAfterMarker(const QString& text, int season, int episode);

std::optional<int> lastRepeatedEpisodeMarker(const QString& text, std::optional<int> season,
                                             std::optional<int> episode);

std::optional<int> seasonFromPath(const QString& path);
QString showNameFromFolders(const QString& path);
QString cleanFolderTitle(const QString& folderName);
bool isGenericName(const QString& title);
QString cleanEpisodeTitle(const QString& text);
std::optional<QString> firstYearIn(const QString& text);

// The path holds "/tv shows", "tv series", "/series" or "/season".
bool isInTvFolder(const QString& path);

}  // namespace pel
