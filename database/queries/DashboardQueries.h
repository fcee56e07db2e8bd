// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named reads and writes of the Dashboard: the library's figures, its watch
// history, the snapshots of its size and the file dates they count by. Each
// runs on the database worker and throws as `AppDatabase::select` does.

#include "database/schema/Tables.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// --- the summary
// cnt, total_bytes, sub_count and hdr_count of every row of `table`.
QCoro::Task<QueryResult> libraryTotalsOf(AppDatabase& database, Table table);
// cnt of the home videos.
QCoro::Task<QueryResult> homeVideoTotal(AppDatabase& database);
// (value, cnt) of `column` over `table`, one row per value.
QCoro::Task<QueryResult> countsByColumnOf(AppDatabase& database, QString column, Table table);
// (audio_channels, cnt) of the episodes.
QCoro::Task<QueryResult> episodeAudioChannelCounts(AppDatabase& database);
// (hdr_format, cnt) of the HDR rows of `table`.
QCoro::Task<QueryResult> hdrFormatCountsOf(AppDatabase& database, Table table);
// (resolution, total) bytes of `table` by resolution.
QCoro::Task<QueryResult> storageByResolutionOf(AppDatabase& database, Table table);
// (media_type, cnt) of the plays since `sinceSecs`.
QCoro::Task<QueryResult> playsByMediaTypeSince(AppDatabase& database, qint64 sinceSecs);
// total seconds played since `sinceSecs`.
QCoro::Task<QueryResult> watchTimeSince(AppDatabase& database, qint64 sinceSecs);
// (status, cnt) of the server match issues.
QCoro::Task<QueryResult> matchIssueCounts(AppDatabase& database);
// (resolution, avg_score) of the scored episodes and films together.
QCoro::Task<QueryResult> averageQualityByResolution(AppDatabase& database);
// cnt of the stored snapshots.
QCoro::Task<QueryResult> statsSnapshotTotal(AppDatabase& database);

// --- watch history by server
// (server_source, plays, last_play) of the plays since `sinceSecs` that name a server.
QCoro::Task<QueryResult> serverPlaysSince(AppDatabase& database, qint64 sinceSecs);

// --- history
// (y, cnt) of the films by their release year, where they have one.
QCoro::Task<QueryResult> filmsByReleaseYear(AppDatabase& database);
// (bucket, cnt) of the rows of `table` by the month they were made or added,
// from `sinceSecs` on.
QCoro::Task<QueryResult> filesByCreationMonthOf(AppDatabase& database, Table table, qint64 sinceSecs);
// tc, ts, mc, ms: the number and bytes of the episodes and of the films.
QCoro::Task<QueryResult> snapshotTotalsNow(AppDatabase& database);
QCoro::Task<> deleteStatsSnapshot(AppDatabase& database, qint64 id);
// (id, file_path, file_name) of the rows of `table` without a creation date.
QCoro::Task<QueryResult> rowsWithoutFileDates(AppDatabase& database, Table table);
// Stores a row's file dates (whole seconds).
QCoro::Task<> setFileDates(AppDatabase& database, Table table, qint64 id, qint64 createdSecs, qint64 modifiedSecs);

}  // namespace pel::db
