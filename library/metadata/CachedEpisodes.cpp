// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/CachedEpisodes.h"

#include "library/parse/MatchConfidence.h"

#include <QMap>

namespace pel {

QCoro::Task<QList<db::CachedEpisode>> getCachedEpisodes(db::AppDatabase& database, qint64 seriesTvdbId)
{
    const QList<db::CachedEpisode> rows = co_await database.cachedEpisodesOfSeries(seriesTvdbId);
    QMap<EpisodePair, db::CachedEpisode> byPair;
    for (const db::CachedEpisode& row : rows) {
        const EpisodePair key{int(row.season), int(row.episode)};
        auto it = byPair.find(key);
        if (it == byPair.end() || it->id < row.id)
            byPair.insert(key, row);
    }
    QList<db::CachedEpisode> out = byPair.values();
    co_return out;
}

}  // namespace pel
