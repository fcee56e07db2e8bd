// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <utility>

namespace pel {

// The episodes of a series, one row per (season, episode): of several rows for
// a pair the one with the highest id.
QCoro::Task<QList<db::CachedEpisode>> getCachedEpisodes(db::AppDatabase& database, qint64 seriesTvdbId);

// Episode names by (season, episode), blank ones left out.
using EpisodeNames = QHash<std::pair<int, int>, QString>;
EpisodeNames episodeNamesOf(const QList<db::CachedEpisode>& episodes);
// A matched row shows its episode's own title: each row whose season and episode have a name takes it in place of
// the one read from its file name; the others keep theirs. Yields how many changed.
int takeEpisodeTitles(QList<db::LibraryEpisode>& rows, const EpisodeNames& names);
// The rows with the titles the cached episode list of the series gives them.
QCoro::Task<QList<db::LibraryEpisode>> withCachedEpisodeTitles(db::AppDatabase& database, qint64 seriesTvdbId,
                                                               QList<db::LibraryEpisode> rows);

}  // namespace pel
