// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of subtitle generation, review, timing and the audio
// balance reports. Each runs on the database worker and throws as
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

// --- generation jobs and their chunks
QCoro::Task<std::optional<SubtitleGenJob>> subtitleGenJobById(AppDatabase& database, qint64 jobId);
// The newest open job of an item and audio file, in a list of at most one.
QCoro::Task<QList<SubtitleGenJob>> newestOpenSubtitleGenJob(AppDatabase& database, qint64 itemId, QString path);
// Every open job, most recently updated first.
QCoro::Task<QList<SubtitleGenJob>> openSubtitleGenJobs(AppDatabase& database);
// The newest job of an item, in a list of at most one.
QCoro::Task<QList<SubtitleGenJob>> newestSubtitleGenJobOf(AppDatabase& database, qint64 itemId);
// A row when the job has any chunk row, none when it has none.
QCoro::Task<QueryResult> anySubtitleGenChunkOf(AppDatabase& database, qint64 jobId);
// Writes the present columns of `values` to one chunk row of a job.
QCoro::Task<> updateSubtitleGenChunk(AppDatabase& database, qint64 jobId, qint64 index,
                                     SubtitleGenChunksCompanion values);
// One chunk row of a job, in a list of at most one.
QCoro::Task<QList<SubtitleGenChunk>> subtitleGenChunkAt(AppDatabase& database, qint64 jobId, qint64 index);
// The indexes of the job's completed chunks, one a row.
QCoro::Task<QueryResult> completedSubtitleGenChunkIndexes(AppDatabase& database, qint64 jobId);
// The job's chunk rows in chunk order.
QCoro::Task<QList<SubtitleGenChunk>> subtitleGenChunksOf(AppDatabase& database, qint64 jobId);

// --- review
QCoro::Task<QList<SubtitleReviewItem>> pendingSubtitleReviewItems(AppDatabase& database);
QCoro::Task<std::optional<SubtitleReviewItem>> subtitleReviewItemById(AppDatabase& database, qint64 id);

// --- timing
// The subtitle offset and replace entries not undone yet whose target is `subtitlePath`.
QCoro::Task<QList<TrackRecordEntry>> openSubtitleChangesAt(AppDatabase& database, QString subtitlePath);

// --- audio balance
QCoro::Task<std::optional<AudioBalanceReport>> audioBalanceReportByPath(AppDatabase& database, QString path);
// The reports of the given paths in one statement; the caller keeps the list
// under the engine's limit of bound values.
QCoro::Task<QList<AudioBalanceReport>> audioBalanceReportsAt(AppDatabase& database, QStringList paths);

}  // namespace pel::db
