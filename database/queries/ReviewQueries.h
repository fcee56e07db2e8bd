// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of fixing a match by hand: the rows of the shows and home
// media items fixed, the look-ups and cached series they make stale, and the
// user's confirmation of a match. Each runs on the database worker and throws
// as `AppDatabase::select` does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// Forgets the automatic look-ups of these keys of a kind, so they run again.
QCoro::Task<> forgetIdentifyAttempts(AppDatabase& database, QString kind, QStringList keys);
// Drops the cached series of the ids (but `keep`) no episode row carries any more.
QCoro::Task<> dropUnusedCachedSeries(AppDatabase& database, QList<qint64> tvdbIds, std::optional<qint64> keep);
// The episodes of these shows (one statement), by id.
QCoro::Task<QList<LibraryEpisode>> episodesOfShowsInOrder(AppDatabase& database, QStringList shows);
// The indexed series with this TMDB id, in a list of at most one.
QCoro::Task<QList<IndexedSeriesRow>> indexedSeriesByTmdbId(AppDatabase& database, qint64 tmdbId);
// Marks the episodes of these shows, one episode and one film (each where
// given) matched by the user, in one transaction.
QCoro::Task<> confirmUserMatches(AppDatabase& database, QStringList shows, std::optional<qint64> episodeId,
                                 std::optional<qint64> movieId);
// The first episode of each named show, the first matched one where there is
// one, by id.
QCoro::Task<QList<LibraryEpisode>> firstEpisodeOfEachShow(AppDatabase& database);
// The home media items with these ids (one statement), by id.
QCoro::Task<QList<LibraryMediaItem>> homeMediaItemsInOrder(AppDatabase& database, QList<qint64> ids);
// The ones of these paths (one statement) the rename queue already holds.
QCoro::Task<QueryResult> queuedOriginalPaths(AppDatabase& database, QStringList paths);

}  // namespace pel::db
