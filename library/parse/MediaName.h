// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/regex/EcmaRegex.h"
#include "library/parse/ParsedFacts.h"

#include <QString>

#include <optional>

namespace pel {

// The kind of a media file as the parser sees it.
class MediaKind {
public:
    enum Value { TV, Movie, Photo, HomeVideo };
    constexpr MediaKind(Value v = TV) : m_value(v) {}
    Value value() const { return m_value; }
    // "TV", "Movie", "Photo"; anything else "HomeVideo".
    QString kindText() const;
    static MediaKind fromKindText(const QString& text);
    // The TV and Movie kinds parse; Photo and HomeVideo are never handed to the parser
    // (parsing them reads the name as a film).
    ParsedContext parse(const QString& fileName, const QString& path) const;
    bool operator==(const MediaKind&) const = default;

private:
    Value m_value;
};

// What a file name and its folders say. A full path as file name is tolerated.
// Without a kind text the kind is guessed; "TV" selects the episode parser, every
// other kind text the film parser.
ParsedContext parseMediaFileName(const QString& fileName, const QString& path,
                                 const std::optional<QString>& kindText = std::nullopt);

QString guessMediaKind(const QString& fileName, const QString& path);
MediaKind mediaNameParserFor(const QString& fileName, const QString& path);
QString guessKindFromNameAndPath(const QString& fileName, const QString& path);

// Season number written in the nearest path segment that names a season.
std::optional<int> seasonFromFolderNames(const QString& path);

// The stem without a leading site tag ("[site.com] ", "www.site.org - ").
QString stripSitePrefix(const QString& stem);

// Last segment without extension (a leading dot starts no extension).
QString nameWithoutExtension(const QString& fileName);

// The stem both parsers start from: last segment without extension, site tag
// removed, underscores as spaces.
QString mediaNameStem(const QString& fileName);

// A match anywhere says the name may hold more than one episode.
const EcmaRegex& multiEpisodeMarkerPattern();

}  // namespace pel
