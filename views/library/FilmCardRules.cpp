// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/FilmCardRules.h"

#include <QRegularExpression>

namespace pel::views {

// Tests a lower-cased name and path against lower-case patterns, any one match being enough, and
// turns prefixed match notes into a tooltip sentence.
bool looksLikeTvEpisode(const QString& fileName, const QString& filePath)
{
    static const QRegularExpression episode(QStringLiteral("\\bs\\d{1,2}[ ._-]?e\\d{1,3}[a-d]?\\b"));
    static const QRegularExpression cross(QStringLiteral("\\b\\d{1,2}x\\d{1,2}\\b"));
    static const QRegularExpression season(QStringLiteral("season\\s*\\d+"));
    QString name = fileName.toLower();
    // An underscore is a word character, so without this "show_s01e02" would have no word boundary
    // before the "s" and would not match.
    name.replace(u'.', u' ').replace(u'_', u' ');
    const QString path = filePath.toLower().replace(u'\\', u'/');
    return episode.match(name).hasMatch() || cross.match(name).hasMatch() || season.match(path).hasMatch();
}

std::optional<QString> matchBadgeTooltip(const std::optional<QString>& matchNotes)
{
    static const QString prefix = QStringLiteral("Unsure: ");
    if (!matchNotes || !matchNotes->startsWith(prefix))
        return std::nullopt;
    return matchNotes->mid(prefix.size()) + u'.';
}

}  // namespace pel::views
