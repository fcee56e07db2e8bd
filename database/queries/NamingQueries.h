// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of renaming and organising files and of the track record
// that keeps what was done. Each runs on the database worker and throws as
// `AppDatabase::select` does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// The id of the track record entry of a batch that moved a file to `target`.
QCoro::Task<QueryResult> trackRecordEntryFor(AppDatabase& database, QString batchId, QString target);
// Marks the entries not undone yet as undone at `revertedAtSeconds`.
QCoro::Task<> markTrackRecordEntriesUndone(AppDatabase& database, QList<qint64> ids, qint64 revertedAtSeconds);

// The genres kept for one cached series.
QCoro::Task<QueryResult> cachedSeriesGenres(AppDatabase& database, qint64 tvdbId);

// Points every library path that starts with `oldPrefix` (`oldPrefixLength`
// code points) at `newPrefix` instead, in one transaction; the rows changed.
QCoro::Task<int> replaceLibraryPathPrefix(AppDatabase& database, QString oldPrefix, qint64 oldPrefixLength,
                                          QString newPrefix);

// The ids of the track record entries of a change type whose details hold
// `text`.
QCoro::Task<QueryResult> trackRecordEntriesMentioning(AppDatabase& database, QString changeType, QString text);

// Every track record entry, newest change first.
QCoro::Task<QList<TrackRecordEntry>> trackRecordNewestFirst(AppDatabase& database);

// The chosen show and film names: id, kind, tvdb_id, tmdb_id and name, by id.
QCoro::Task<QueryResult> chosenNameOverrideRows(AppDatabase& database);
// The library's named episodes: show name, series tmdb and tvdb ids and path, by id.
QCoro::Task<QueryResult> libraryShowNameRows(AppDatabase& database);
// The tvdb id and cached name of every series the library's episodes point at.
QCoro::Task<QueryResult> cachedNamesOfLibrarySeries(AppDatabase& database);
// Each titled film once per title, year and ids: title, tmdb_id, tvdb_id and
// year, in the order the library first holds them.
QCoro::Task<QueryResult> libraryFilmNameRows(AppDatabase& database);

// The named episode rows (or titled film rows) a naming check reads, by id:
// at most `limit` after `afterId`, or all of them when `limit` is 0. Episodes:
// id, file_path, file_name, extension, show_name, season, episode,
// episode_title, series_tmdb_id and series_tvdb_id; films: id, file_path,
// file_name, extension, title, year, tmdb_id and tvdb_id.
QCoro::Task<QueryResult> complianceRows(AppDatabase& database, bool films, qint64 afterId, qint64 limit);

// Every rename queue row, by id.
QCoro::Task<QList<MediaItem>> renameQueueInOrder(AppDatabase& database);
// One rename queue row by id, none when it is gone.
QCoro::Task<std::optional<MediaItem>> renameQueueItemById(AppDatabase& database, qint64 id);
// The rename queue rows with these ids (one statement, so at most 500), by id.
QCoro::Task<QList<MediaItem>> renameQueueItemsByIds(AppDatabase& database, QList<qint64> ids);
// Deletes the rename queue rows with these ids, 500 a statement.
QCoro::Task<> deleteRenameQueueItems(AppDatabase& database, QList<qint64> ids);
// The rename queue rows whose original path starts with `prefix` (of `type`
// when given), by id.
QCoro::Task<QList<MediaItem>> renameQueueItemsUnder(AppDatabase& database, QString prefix, std::optional<QString> type);

// The films (or episodes) the user matched by hand among these paths (one
// statement, so at most 500).
QCoro::Task<QList<LibraryMovie>> userMatchedFilmsAt(AppDatabase& database, QStringList paths);
QCoro::Task<QList<LibraryEpisode>> userMatchedEpisodesAt(AppDatabase& database, QStringList paths);

// Episode and film folder facts: path, show name and the series tmdb and tvdb
// ids of every episode; tvdb id, tmdb id, name and first airing of every
// cached series; path, title, tmdb id and year of every film; each by id.
QCoro::Task<QueryResult> episodeFolderRows(AppDatabase& database);
QCoro::Task<QueryResult> cachedSeriesFolderRows(AppDatabase& database);
QCoro::Task<QueryResult> filmFolderRows(AppDatabase& database);

// One saved rename profile by id, none when it is gone.
QCoro::Task<std::optional<RenameProfile>> renameProfileById(AppDatabase& database, qint64 id);
QCoro::Task<> deleteRenameProfile(AppDatabase& database, qint64 id);

// Per folder of `table`: the folder (with its closing separator), its file
// count and how many of them are damaged.
QCoro::Task<QueryResult> folderFileCountRows(AppDatabase& database, Table table);
// Path, name, integrity status and detail of up to 500 damaged files of `table`.
QCoro::Task<QueryResult> damagedFileRows(AppDatabase& database, Table table);
// Up to 5,000 episodes (or films) whose path matches `like` (with '!' as the
// escape character).
QCoro::Task<QList<LibraryEpisode>> episodesWithPathLike(AppDatabase& database, QString like);
QCoro::Task<QList<LibraryMovie>> filmsWithPathLike(AppDatabase& database, QString like);

}  // namespace pel::db
