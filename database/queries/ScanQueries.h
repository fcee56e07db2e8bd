// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of a root scan: the look-ups it reads before its walk and
// the repairs it writes afterwards. Each runs on the database worker and
// throws as `AppDatabase::select` does.

#include "database/schema/Records.h"
#include "database/schema/Value.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// What the library already holds for one indexed video file.
struct ExistingRowInfo {
    bool isEpisode = false;
    // The stored file name is the last segment of the stored path (false
    // when there is none); kept as a flag, the name is not held per row.
    bool namedAsPath = false;
    std::optional<qint64> fileSize;
    std::optional<QDateTime> modifiedAt;
    bool inBothTables = false;
};

// Every episode and film path with its stored name, size and date; a path in
// both tables is marked so.
QCoro::Task<QHash<QString, ExistingRowInfo>> knownVideoFiles(AppDatabase& database);
// The statement of that read for one of the two tables.
QString knownVideoFilesSql(const QString& table);
// Every home media item path.
QCoro::Task<QSet<QString>> knownMediaItemPaths(AppDatabase& database);

// Path, name, title, album, tags, artist and genre of the home videos the
// scan described itself, with paths in [prefix, upper).
QCoro::Task<QueryResult> scannedHomeVideoRows(AppDatabase& database, QString prefix, QString upper);

// How many rows of `table` with paths in [prefix, upper) have no display path.
QCoro::Task<qint64> countMissingDisplayPaths(AppDatabase& database, QString table, QString prefix, QString upper);
// Its statement, with the two bounds to bind.
QString missingDisplayPathsCountSql(const QString& table);

// Sets the display path of each (path, display path) pair in each of the
// tables where none is set, 400 paths a statement, in one transaction. The
// rows changed.
QCoro::Task<qint64> fillMissingDisplayPaths(AppDatabase& database, QList<std::pair<QString, QString>> entries,
                                            QStringList tables);

// Id and path of the rows of `table` whose path may lie in one of the
// program's own folders (originals, trash).
QCoro::Task<QueryResult> rowsNamingOwnFolders(AppDatabase& database, QString table);
// Deletes one row of a library table by id.
QCoro::Task<> deleteLibraryRowById(AppDatabase& database, QString table, qint64 id);
QCoro::Task<qint64> deleteEpisodeRowsByIds(AppDatabase& database, QList<qint64> ids);

// Sets is_missing on those rows of `table`, 500 ids a statement, clearing
// their removal date too when asked. The rows changed.
QCoro::Task<qint64> setLibraryRowsMissing(AppDatabase& database, QString table, QList<qint64> ids, bool missing,
                                          bool clearRemovalDue);

// Deletes the library_movies rows with these ids, 500 ids a statement; the
// number deleted. Joins the caller's transaction when `database` is inside one.
QCoro::Task<qint64> deleteMoviesByIdBatched(AppDatabase& database, QList<qint64> ids);
// Path and id of every row of `table`, in id order.
QCoro::Task<QueryResult> libraryPathsAndIds(AppDatabase& database, QString table);

// The episode rows with these ids, 500 ids a statement, each statement's rows
// in id order.
QCoro::Task<QList<LibraryEpisode>> episodesByIdsInChunks(AppDatabase& database, QList<qint64> ids);

}  // namespace pel::db
