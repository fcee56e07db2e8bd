// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of the Track Record and of the undoing of its changes:
// pruning entries, and putting library, home media and chosen-name rows back
// as a change found them. Each runs on the database worker (or in the
// transaction it is given) and throws as `AppDatabase::select` does.

#include "database/schema/Records.h"
#include "database/schema/Value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// --- entries
// The entry with this id.
QCoro::Task<std::optional<TrackRecordEntry>> trackRecordEntryById(AppDatabase& database, qint64 id);
// The entries with these ids (one statement; callers keep to about 500).
QCoro::Task<QList<TrackRecordEntry>> trackRecordEntriesWithIds(AppDatabase& database, QList<qint64> ids);
// The entries not undone whose source or target is one of `paths`.
QCoro::Task<QList<TrackRecordEntry>> activeTrackRecordEntriesAt(AppDatabase& database, QStringList paths);
// Deletes the entries changed before `cutoffSecs`.
QCoro::Task<> deleteTrackRecordEntriesBefore(AppDatabase& database, qint64 cutoffSecs);
// Deletes the entries with these ids, 500 a statement.
QCoro::Task<> deleteTrackRecordEntries(AppDatabase& database, QList<qint64> ids);
// Whether an entry of this kind records a change from `from` to `to`.
QCoro::Task<bool> trackRecordEntryExists(AppDatabase& database, QString changeType, QString from, QString to);
// The details of the newest trash entry whose target is `trashPath` (any
// case), when they are text.
QCoro::Task<std::optional<QString>> latestTrashEntryDetails(AppDatabase& database, QString trashPath);
// Marks undone, at `nowSecs`, the entry `entryId` and the later subtitle
// offset and replace entries of the same target not undone yet.
QCoro::Task<> markSubtitleRewritesUndone(AppDatabase& database, qint64 entryId, QString target, qint64 nowSecs);

// --- the queue
// Deletes the queue rows whose original path is either of these.
QCoro::Task<> deleteQueueRowsAtEitherPath(AppDatabase& database, QString path, QString canonicalPath);

// --- library rows put back from what a removal stored
// The names of the columns `table` has.
QCoro::Task<QStringList> tableColumnNames(AppDatabase& database, Table table);
// Every column of the first row of `table` at this path.
QCoro::Task<QueryResult> wholeRowAtPath(AppDatabase& database, Table table, QString path);
// Whether `table` has a row with this id.
QCoro::Task<bool> rowIdTaken(AppDatabase& database, Table table, qint64 id);
// Writes `values` into the quoted `columns` of the row `id`.
QCoro::Task<> setQuotedColumnsOfRow(AppDatabase& database, Table table, QStringList columns, std::vector<Value> values,
                                    Value id);
// Inserts a row of `values` into the quoted `columns`.
QCoro::Task<> insertQuotedColumns(AppDatabase& database, Table table, QStringList columns, std::vector<Value> values);
// Every column of the rows of `table` with these ids (at most 500), then
// deletes them.
QCoro::Task<QueryResult> wholeRowsWithIds(AppDatabase& database, Table table, QList<qint64> ids);
QCoro::Task<> deleteRowsWithIds(AppDatabase& database, Table table, QList<qint64> ids);
// Writes the `columns` of the episodes with the ids that end `values` (after
// one value per column and one per `checked` column), where each `checked`
// column still holds its value; the rows changed.
QCoro::Task<qint64> resetEpisodesStillHolding(AppDatabase& database, QStringList columns, QStringList checked,
                                              std::vector<Value> values);

// --- home media and converted files
// The id of the home media item at this path.
QCoro::Task<std::optional<qint64>> homeItemIdAtPath(AppDatabase& database, QString path);
// Whether the home media item with this id is still there.
QCoro::Task<bool> homeItemExists(AppDatabase& database, qint64 id);
// file_path, display_path and resolution of a home media item.
QCoro::Task<QueryResult> homeItemPathAndResolution(AppDatabase& database, qint64 id);
// Writes `values` into `columns` of the home media item `id`.
QCoro::Task<> setHomeItemColumns(AppDatabase& database, qint64 id, QStringList columns, std::vector<Value> values);
// Deletes the kept-original rows linked to an entry or kept at this path.
QCoro::Task<> deletePreservedOriginalsOf(AppDatabase& database, Value linkedEntryId, QString preservedPath);
// Deletes the rows of `table` at this path.
QCoro::Task<> deleteRowsAtPath(AppDatabase& database, Table table, QString path);
// id, display_path and file_path of the row of `table` at this path.
QCoro::Task<QueryResult> rowPathsAtPath(AppDatabase& database, Table table, QString path);
// The id of the row of `table` at this path.
QCoro::Task<QueryResult> rowIdAtPath(AppDatabase& database, Table table, QString path);
// A converted file's new place written into a video row (`table`), its file
// facts cleared for a fresh read; the size when known.
QCoro::Task<> pointVideoRowAtConvertedFile(AppDatabase& database, Table table, qint64 id, Value displayPath,
                                           QString path, QString name, QString extension, std::optional<qint64> size);
// The same for a home media item, whose file facts stay.
QCoro::Task<> pointHomeItemAtConvertedFile(AppDatabase& database, qint64 id, Value displayPath, QString path,
                                           QString name, QString extension, std::optional<qint64> size);

// --- chosen names
// The seven values are kind, tvdb_id, tmdb_id, name, origin, service_name and updated_at.
QCoro::Task<> rewriteChosenName(AppDatabase& database, qint64 id, std::vector<Value> values);
QCoro::Task<> insertChosenName(AppDatabase& database, std::vector<Value> values);

}  // namespace pel::db
