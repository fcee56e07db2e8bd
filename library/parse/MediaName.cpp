// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/MediaName.h"

#include "library/parse/EpisodeNameParser.h"
#include "library/parse/MovieNameParser.h"
#include "library/parse/ParseRegex.h"

namespace pel {

// Decides whether a file name is read as a TV episode or as a film, and prepares names for
// parsing. A kind text handed to parseMediaFileName is taken as it is; without one,
// guessKindFromNameAndPath tests folder and name clues in a fixed order and the first hit decides,
// giving only TV or Movie. The remaining functions reduce a file name to its stem and find season
// numbers in folder names.
QString MediaKind::kindText() const
{
    switch (m_value) {
        case TV: return QStringLiteral("TV");
        case Movie: return QStringLiteral("Movie");
        case Photo: return QStringLiteral("Photo");
        default: return QStringLiteral("HomeVideo");
    }
}

// The comparison is case-sensitive, so "tv" becomes HomeVideo.
MediaKind MediaKind::fromKindText(const QString& text)
{
    if (text == QLatin1String("TV"))
        return TV;
    if (text == QLatin1String("Movie"))
        return Movie;
    if (text == QLatin1String("Photo"))
        return Photo;
    return HomeVideo;
}

ParsedContext MediaKind::parse(const QString& fileName, const QString& path) const
{
    return m_value == TV ? parseEpisodeFileName(fileName, path) : parseMovieFileName(fileName);
}

ParsedContext parseMediaFileName(const QString& fileName, const QString& path, const std::optional<QString>& kindText)
{
    const QString kind = kindText ? *kindText : guessMediaKind(fileName, path);
    return kind == QLatin1String("TV") ? parseEpisodeFileName(fileName, path) : parseMovieFileName(fileName);
}

QString guessMediaKind(const QString& fileName, const QString& path)
{
    return mediaNameParserFor(fileName, path).kindText();
}

MediaKind mediaNameParserFor(const QString& fileName, const QString& path)
{
    return guessKindFromNameAndPath(fileName, path) == QLatin1String("TV") ? MediaKind::TV : MediaKind::Movie;
}

// The order of the tests is the rule. Season folders and marks such as s01e02 come before the film
// folders, weaker marks after them: in "/movies", "Show.S01E02.mkv" is TV but "Season 2.mkv" is a
// film.
QString guessKindFromNameAndPath(const QString& fileName, const QString& path)
{
    const QString tv = QStringLiteral("TV");
    const QString movie = QStringLiteral("Movie");
    // A full path as file name is tolerated: only its last segment is the name.
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    QString name = (slash >= 0 ? fileName.mid(slash + 1) : fileName).toLower();
    // An underscore is a word character, so without this the \b in the patterns below would not
    // see the start of "s01e02" in "show_s01e02".
    name.replace(u'.', u' ');
    name.replace(u'_', u' ');
    QString folder = path.toLower();
    folder.replace(u'\\', u'/');

    if (folder.contains(QLatin1String("/tv shows")) || folder.contains(QLatin1String("tv series")) ||
        folder.contains(QLatin1String("/series")) || folder.contains(QLatin1String("/season")))
        return tv;
    if (seasonFromFolderNames(path))
        return tv;
    if (PEL_RE(R"(\bs\d{1,2}[. -]?e\d{1,2}\b)", "").test(name))
        return tv;
    if (PEL_RE(R"(\b\d{1,2}x\d{1,2}\b)", "").test(name))
        return tv;
    if (folder.contains(QLatin1String("/movies")) || folder.contains(QLatin1String("/films")))
        return movie;
    if (PEL_RE(R"(\bseason\s*\d+\b)", "").test(name))
        return tv;
    if (PEL_RE(R"([\s\-]e\d{1,3}\b)", "").test(name))
        return tv;
    if (folder.contains(QLatin1String("/tv/")) || folder.contains(QLatin1String("/shows/")) ||
        folder.contains(QLatin1String("/anime/")))
        return tv;
    if (PEL_RE(R"(\bepisode\s*\d{1,4}\b)", "").test(name) || PEL_RE(R"(\bep\s*\d{1,4}\b)", "").test(name))
        return tv;
    // A leading number of three or four digits is taken as an episode number, unless it reads as a
    // year: "0512 title" is TV, "2012 title" a film.
    const EcmaMatch lead = PEL_RE(R"(^(\d{3,4})[. _+\-])", "").match(name);
    if (!lead.matched)
        return movie;
    if (PEL_RE(R"(^(19|20)\d{2}$)", "").test(lead.captured(1)))
        return movie;
    return tv;
}

std::optional<int> seasonFromFolderNames(const QString& path)
{
    const QStringList segments = PEL_RE(R"([\\/]+)", "").split(path);
    // Goes from the deepest folder upwards, so "Show/Season 1/Season 2" gives 2.
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
        const QString seg = segments.at(i).trimmed();
        if (seg.isEmpty())
            continue;
        // The season word must follow a separator or, in the second pattern, start the segment.
        // "Show S02" gives 2, while the s ending "News 24" is not taken for a season.
        EcmaMatch m = PEL_RE(R"([\s._-]+(?:seasons?|series|s)[\s._-]*(\d{1,3})$)", "i").match(seg);
        if (!m.matched)
            m = PEL_RE(R"(^(?:seasons?|series|s)[\s._-]*(\d{1,3})$)", "i").match(seg);
        if (m.matched)
            return m.captured(1).toInt();
    }
    return std::nullopt;
}

QString stripSitePrefix(const QString& stem)
{
    const EcmaMatch m =
        PEL_RE(R"(^[\s.\-]*(?:[\[(][^\]).]*\.[A-Za-z]{2,6}[\])]|www\.[\w-]+(?:\.[\w-]+)+)[\s.\-]*)", "i").match(stem);
    if (!m.matched)
        return stem;
    const QString rest = stem.mid(m.end);
    // A tag that makes up the whole name would leave nothing to parse, so the stem is then
    // returned unchanged.
    return rest.trimmed().isEmpty() ? stem : rest;
}

QString nameWithoutExtension(const QString& fileName)
{
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const QString segment = slash >= 0 ? fileName.mid(slash + 1) : fileName;
    const qsizetype dot = segment.lastIndexOf(u'.');
    return dot > 0 ? segment.left(dot) : segment;
}

QString mediaNameStem(const QString& fileName)
{
    // Underscores are replaced last because the site pattern accepts them inside a host name but
    // would stop at a blank.
    QString stem = stripSitePrefix(nameWithoutExtension(fileName));
    stem.replace(u'_', u' ');
    return stem;
}

const EcmaRegex& multiEpisodeMarkerPattern()
{
    // Matches "e01-e02", "e01e02" and "1x01x02", but also "e01-720p", so a match is a hint and no
    // proof of several episodes.
    return PEL_RE(R"((?:e|\dx)\d{1,4}(?:[ ._]?[-–&+][ ._]?(?:e|\dx)?|[ ._]?e|x)\d)", "i");
}

}  // namespace pel
