// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of identifying the library's files and of routing what
// stays unmatched to home videos. Each runs on the database worker and throws
// as `AppDatabase::select` does; the callbacks run there too.

#include "database/schema/Records.h"
#include "database/sqlite/SqliteConnection.h"
#include "database/schema/Value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel::db {

class AppDatabase;
class WriteBatch;
struct QueryResult;

// The episode and film rows with these ids, in id order.
QCoro::Task<QList<LibraryEpisode>> episodesByIdsInOrder(AppDatabase& database, QList<qint64> ids);
QCoro::Task<QList<LibraryMovie>> filmsByIdsInOrder(AppDatabase& database, QList<qint64> ids);

// What routing reads before its first move, in one job on the worker so that
// every test sees the library as it was.
struct RoutingReadSteps {
    // Each unmatched episode of the show at `show` in the names, in id order:
    // id, file name, path.
    std::function<void(qsizetype show, const Values& row)> episode;
    // Each unmatched film of the ids, in id order: id, file name, path, title.
    std::function<void(const Values& row)> film;
    // Asked once the candidates are in: whether the file rows are wanted.
    std::function<bool()> wantFiles;
    // Before each pass over the file rows: the episodes', then the films'.
    std::function<void()> beginFiles;
    // Each file row of the pass: path, file name and the two match ids.
    std::function<void(const Values& row)> file;
};
QCoro::Task<> readRoutingRows(AppDatabase& database, QStringList showNames, QList<qint64> filmIds,
                              RoutingReadSteps steps);

// The TVDB ids of the series with episodes present in the library, once each.
QCoro::Task<QueryResult> presentSeriesTvdbIds(AppDatabase& database);

// Fills one film's overview, running time and genres where given, keeping
// what the row holds at the time of writing otherwise, as one statement of
// the batch.
void addFilmFactsUpdate(WriteBatch& batch, qint64 id, std::optional<QString> overview,
                        std::optional<qint64> runtimeMinutes, std::optional<QString> genresJson);

// --- confidence
// Every episode row of a show.
QCoro::Task<QList<LibraryEpisode>> episodesOfShow(AppDatabase& database, QString showName);
// Writes the automatic match confidence and note (either may be null) of a
// show's matched episodes the user did not match by hand.
QCoro::Task<> writeShowMatchConfidence(AppDatabase& database, Value confidence, Value note, QString showName);
QCoro::Task<> writeFilmMatchConfidence(AppDatabase& database, qint64 confidence, Value note, qint64 movieId);
QCoro::Task<> clearFilmMatchConfidence(AppDatabase& database, qint64 movieId);
// How many episodes are cached for a series, in one row.
QCoro::Task<QueryResult> cachedEpisodeCountOf(AppDatabase& database, qint64 seriesTvdbId);
// The matched shows the confidence pass scores (show name, series tvdb id and
// match notes, once each), only the unscored ones when `onlyUnscored`.
QCoro::Task<QueryResult> showsToScore(AppDatabase& database, bool onlyUnscored);
// The matched films the confidence pass scores, by id.
QCoro::Task<QList<LibraryMovie>> filmsToScore(AppDatabase& database, bool onlyUnscored);

// --- identify passes
QCoro::Task<QList<IdentifyAttempt>> identifyAttemptsOf(AppDatabase& database, QString kind);
// The id and path of every film.
QCoro::Task<QueryResult> filmIdsAndPaths(AppDatabase& database);
// A page of at most `pageSize` titled films without a match after `afterId`, by id.
QCoro::Task<QList<LibraryMovie>> unmatchedFilmsAfter(AppDatabase& database, qint64 afterId, int pageSize);
// Marks a show's unmatched episodes with `status` where their status allows.
QCoro::Task<> markShowMissed(AppDatabase& database, QString status, QString showName);
// Marks an unmatched film (or films) unidentified where their status allows.
QCoro::Task<> markFilmUnidentified(AppDatabase& database, qint64 id);
QCoro::Task<> markFilmsUnidentified(AppDatabase& database, QList<qint64> ids);
// Automatic matches that found a show but no season or episode go back to
// review; the rows changed.
QCoro::Task<qint64> markShowOnlyMatchesUnidentified(AppDatabase& database);
// The paths of the first `limit` home videos (or pictures Qt cannot draw
// itself), in id order.
QCoro::Task<QueryResult> homeVideoPathsUpTo(AppDatabase& database, int limit);
QCoro::Task<QueryResult> renderOnlyPicturePathsUpTo(AppDatabase& database, int limit);

// The unmatched episodes of a show, by path.
QCoro::Task<QList<LibraryEpisode>> unmatchedEpisodesOfShow(AppDatabase& database, QString showName);
// The file name of a show's first unmatched episode by path, in a row when there is one.
QCoro::Task<QueryResult> unmatchedShowFirstFileName(AppDatabase& database, QString showName);
// A page of at most `pageSize` unmatched show names after `after`, by name.
QCoro::Task<QueryResult> unmatchedShowNamesAfter(AppDatabase& database, QString after, int pageSize);
// The series of a show already matched under another folder, in a row when there is one.
QCoro::Task<QueryResult> matchedSeriesOfShow(AppDatabase& database, QString showName);

}  // namespace pel::db
