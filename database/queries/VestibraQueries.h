// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of the library's background upkeep: fingerprint and
// episode-title backfills, duplicate rows, and the watch folders. Each runs on
// the database worker and throws as `AppDatabase::select` does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// The id, path and whether the size is missing of the rows of `table`
// without a usable fingerprint, by id.
QCoro::Task<QueryResult> rowsWithoutFingerprint(AppDatabase& database, Table table);
// Stamps a row's fingerprint (and its size, where the row has none and
// `length` is given); the rows changed. A row whose path a scan changed
// meanwhile is left alone: the digest belongs to the file that was there
// before. A size a scan stored meanwhile stays.
QCoro::Task<qint64> stampFingerprint(AppDatabase& database, Table table, qint64 id, QString path, QString fingerprint,
                                     std::optional<qint64> length);

// The id, path, name, series, season and episode of the episodes without a
// title, by id.
QCoro::Task<QueryResult> episodesWithoutTitle(AppDatabase& database);
// Writes each (episode id, title) in one batch where the row still has no title.
QCoro::Task<> fillEpisodeTitles(AppDatabase& database, QHash<qint64, QString> titles);

// The paths held by more than one row of `table`.
QCoro::Task<QueryResult> duplicatedPaths(AppDatabase& database, Table table);
// The added time, id and path of the rows of `table` at these paths (one
// statement, so at most 500), by id.
QCoro::Task<QueryResult> rowsAtPaths(AppDatabase& database, Table table, QStringList paths);

// The id of the watch-folder move entry from `from` to `to`, in a row when there is one.
QCoro::Task<QueryResult> watchfolderMoveEntry(AppDatabase& database, QString from, QString to);
QCoro::Task<std::optional<WatchfolderConfig>> watchfolderConfigById(AppDatabase& database, qint64 id);
QCoro::Task<> setWatchfolderEnabled(AppDatabase& database, qint64 id, bool enabled);

}  // namespace pel::db
