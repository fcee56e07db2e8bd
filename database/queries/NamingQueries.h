// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of renaming and organising files and of the track record
// that keeps what was done. Each runs on the database worker and throws as
// `AppDatabase::select` does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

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

}  // namespace pel::db
