// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/CachedEpisodes.h"

#include "library/parse/MatchConfidence.h"

#include <QMap>

namespace pel {

// Overlays the titles of library episode rows with names from the cached episode list of their
// series. withCachedEpisodeTitles loads that list, getCachedEpisodes cuts it to one row per season
// and episode, episodeNamesOf turns it into a lookup, and takeEpisodeTitles writes the hits into
// its rows. A row without a season, an episode number or a cached name passes through untouched.
QCoro::Task<QList<db::CachedEpisode>> getCachedEpisodes(db::AppDatabase& database, qint64 seriesTvdbId)
{
    const QList<db::CachedEpisode> rows = co_await database.cachedEpisodesOfSeries(seriesTvdbId);
    QMap<EpisodePair, db::CachedEpisode> byPair;
    for (const db::CachedEpisode& row : rows) {
        const EpisodePair key{int(row.season), int(row.episode)};
        auto it = byPair.find(key);
        // With ids 4 and 9 for one pair, 9 stays whichever is read first.
        if (it == byPair.end() || it->id < row.id)
            byPair.insert(key, row);
    }
    QList<db::CachedEpisode> out = byPair.values();
    co_return out;
}

EpisodeNames episodeNamesOf(const QList<db::CachedEpisode>& episodes)
{
    EpisodeNames names;
    for (const db::CachedEpisode& e : episodes) {
        const QString name = e.name.value_or(QString()).trimmed();
        if (!name.isEmpty())
            names.insert({int(e.season), int(e.episode)}, name);
    }
    return names;
}

int takeEpisodeTitles(QList<db::LibraryEpisode>& rows, const EpisodeNames& names)
{
    int changed = 0;
    for (db::LibraryEpisode& row : rows) {
        if (!row.season || !row.episode)
            continue;
        const auto found = names.constFind({int(*row.season), int(*row.episode)});
        // An equal title is skipped so that the count covers real changes only.
        if (found == names.constEnd() || row.episodeTitle == *found)
            continue;
        row.episodeTitle = *found;
        ++changed;
    }
    return changed;
}

QCoro::Task<QList<db::LibraryEpisode>> withCachedEpisodeTitles(db::AppDatabase& database, qint64 seriesTvdbId,
                                                               QList<db::LibraryEpisode> rows)
{
    // With no rows to name, the database is not read.
    if (rows.isEmpty())
        co_return rows;
    const QList<db::CachedEpisode> cached = co_await getCachedEpisodes(database, seriesTvdbId);
    takeEpisodeTitles(rows, episodeNamesOf(cached));
    co_return rows;
}

}  // namespace pel
