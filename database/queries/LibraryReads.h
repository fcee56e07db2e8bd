// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named reads of the library tables for the screens that show them: each runs
// on the database worker and throws as `AppDatabase::select` does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// The removal dates of a library table's missing rows; none: not scheduled.
QCoro::Task<QList<std::optional<QDateTime>>> missingRemovalDues(AppDatabase& database, Table table);

// The paths of the library roots, in stored order; a root without one is left out.
QCoro::Task<QStringList> libraryRootPaths(AppDatabase& database);

// Those of `paths` that a row of the episodes, films or home media holds.
QCoro::Task<QSet<QString>> libraryPathsAmong(AppDatabase& database, QStringList paths);

// The path and name of the rows of `table` with the given ids (any order);
// `nameColumn` names the column that holds the name, empty for none. Either
// is empty where the row holds none.
struct PathAndName {
    QString path;
    QString name;
};
QCoro::Task<QList<PathAndName>> pathsAndNamesByIds(AppDatabase& database, Table table, QString nameColumn,
                                                   QList<qint64> ids);

// The row counts the About page shows.
enum class CountedRows {
    sortbayItems,
    libraryEpisodes,
    libraryMovies,
    trackRecordEntries,
    trackRecordReverted,
    transcodeQueueRows,
    auditLogRows,
};
// What is counted, for a log line.
QString countedRowsText(CountedRows which);
// Zero when the count comes back empty.
QCoro::Task<qint64> countRows(AppDatabase& database, CountedRows which);

// One library row by id, none when it is gone.
QCoro::Task<std::optional<LibraryEpisode>> libraryEpisodeById(AppDatabase& database, qint64 id);
QCoro::Task<std::optional<LibraryMovie>> libraryMovieById(AppDatabase& database, qint64 id);
// The one row stored at `path`, none when there is none; two rows at one path
// are a failure.
QCoro::Task<std::optional<LibraryEpisode>> libraryEpisodeAtPath(AppDatabase& database, QString path);
QCoro::Task<std::optional<LibraryMovie>> libraryMovieAtPath(AppDatabase& database, QString path);
// Every episode row stored at `path` (a path names at most one when the
// library is sound).
QCoro::Task<QList<LibraryEpisode>> libraryEpisodesAtPath(AppDatabase& database, QString path);
// The rows marked as having a subtitle.
QCoro::Task<QList<LibraryEpisode>> subtitledEpisodes(AppDatabase& database);
QCoro::Task<QList<LibraryMovie>> subtitledMovies(AppDatabase& database);

// The season, episode and file name of a series' present episodes.
QCoro::Task<QueryResult> presentEpisodesOfSeries(AppDatabase& database, qint64 seriesTvdbId);
// The id, path, show name, series, season, episode and file name of every
// present episode.
QCoro::Task<QueryResult> presentEpisodeFacts(AppDatabase& database);

// One playlist by id, in a list of one (none when it is gone).
QCoro::Task<QList<PlaylistRow>> playlistRowsById(AppDatabase& database, qint64 id);

}  // namespace pel::db
