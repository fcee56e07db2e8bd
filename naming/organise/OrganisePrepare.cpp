// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/organise/OrganisePrepare.h"

#include "core/fs/FileOperations.h"
#include "database/access/AppDatabase.h"
#include "database/queries/NamingQueries.h"
#include "naming/organise/FolderMap.h"
#include "naming/track_record/FileMoves.h"

#include <QSet>

namespace pel {

namespace {

// The appended slash makes the match stop at a folder boundary, so "/media/TV" holds
// "/media/TV/a.mkv" but not "/media/TV2/a.mkv". "/" gets no second slash, as "//" would match no
// ordinary path. An empty folder holds nothing, and a folder does not hold itself.
bool orgHolds(const QString& folder, const QString& path)
{
    const QString f = lexicalCanonicalPath(folder);
    const QString p = lexicalCanonicalPath(path);
    return !f.isEmpty() && p.startsWith(f == QStringLiteral("/") ? f : f + u'/');
}

}  // namespace

QString organiseKindText(const QList<OrganiseCandidate>& candidates)
{
    // first() must not be called on an empty list.
    if (candidates.isEmpty())
        return QStringLiteral("Media");
    switch (candidates.first().kind) {
        case OrganiseKind::episode: return QStringLiteral("TV");
        case OrganiseKind::movie: return QStringLiteral("Movie");
        default: return QStringLiteral("Media");
    }
}

QString organiseKindNoun(const QString& kindText)
{
    if (kindText == QStringLiteral("TV"))
        return QStringLiteral("TV shows");
    if (kindText == QStringLiteral("Movie"))
        return QStringLiteral("movies");
    return QStringLiteral("home media");
}

// Folders of the selection's own type come first. "Media" folders join them only if they already
// hold a candidate, or stand in when no typed folder exists. With /tv (TV) and /mix (Media), an
// episode at /mix/a.mkv gives /tv, /mix; one at /tv/a.mkv gives only /tv.
QStringList rootsTakingKind(const QList<QPair<QString, QString>>& roots, const QString& kindText,
                            const QStringList& candidatePaths)
{
    QStringList ofKind;
    QStringList media;
    for (const auto& [path, type] : roots) {
        if (path.isEmpty())
            continue;
        if (type == kindText)
            ofKind << path;
        if (type == QStringLiteral("Media"))
            media << path;
    }
    // For this kind both lists hold the same folders, so going on could add duplicates.
    if (kindText == QStringLiteral("Media"))
        return ofKind;
    if (ofKind.isEmpty())
        return media;
    for (const QString& m : media)
        if (std::any_of(candidatePaths.begin(), candidatePaths.end(),
                        [&m](const QString& p) { return orgHolds(m, p); }))
            ofKind << m;
    return ofKind;
}

// List order decides between nested folders, not the closest match. With no folders the result is
// an empty string.
QString defaultLibraryFolder(const QStringList& folders, const QString& firstPath)
{
    for (const QString& f : folders)
        if (orgHolds(f, firstPath))
            return f;
    return folders.value(0);
}

// The database is held by reference across each co_await, so it must outlive the task; the ids are
// copied.
QCoro::Task<QHash<qint64, QString>> loadSeriesPrimaryGenres(db::AppDatabase& database, QList<qint64> tvdbIds)
{
    QHash<qint64, QString> out;
    // One query per series, however many of its episodes are selected.
    const QSet<qint64> distinct(tvdbIds.begin(), tvdbIds.end());
    for (const qint64 id : distinct) {
        const db::QueryResult rows = co_await db::cachedSeriesGenres(database, id);
        // A series without genres gets no entry, which lets nameOrganiseItems keep the episode's
        // own genre.
        if (rows.rows.empty() || rows.rows.front()[0].isNull())
            continue;
        const QStringList genres = parseGenreList(rows.rows.front()[0].text());
        if (!genres.isEmpty())
            out.insert(id, genres.first());
    }
    co_return out;
}

QList<NamedOrganiseItem> nameOrganiseItems(const QList<OrganiseCandidate>& candidates, const ChosenNames& names,
                                           const QHash<qint64, QString>& seriesGenres)
{
    QList<NamedOrganiseItem> items;
    items.reserve(candidates.size());
    for (const auto& c : candidates) {
        NamedOrganiseItem item = c;
        if (c.kind == OrganiseKind::episode) {
            if (const auto chosen = names.showName(c.tvdbId, c.tmdbId))
                item.showName = *chosen;
            // Without the contains check, value() would overwrite the genre with an empty string.
            if (c.tvdbId && seriesGenres.contains(*c.tvdbId))
                item.genre = seriesGenres.value(*c.tvdbId);
        } else if (c.kind == OrganiseKind::movie) {
            if (const auto chosen = names.movieTitle(c.tvdbId, c.tmdbId))
                item.title = *chosen;
        }
        items.append(item);
    }
    return items;
}

}  // namespace pel
