// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of the repairs, seeds and sweeps the program runs as it
// starts. Each runs on the database worker and throws as
// `AppDatabase::select` does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// Puts every failed series proposal back to Pending with its match cleared,
// one statement a row; the number of rows found.
QCoro::Task<qint64> resetFailedSeriesProposals(AppDatabase& database);

// The id and new name of the proposals left with `status` (the "Processing..."
// of a run that was killed).
QCoro::Task<QueryResult> proposalsWithStatus(AppDatabase& database, QString status);
// Puts one proposal back to Pending, with its placeholder name cleared when
// `clearName` holds.
QCoro::Task<> resetProposalToPending(AppDatabase& database, qint64 id, bool clearName);

// The id, path and show name of every episode row.
QCoro::Task<QueryResult> episodeShowNames(AppDatabase& database);
struct ShowNameCorrection {
    qint64 id = 0;
    QString newName;
};
// Writes the corrected show names in one batch.
QCoro::Task<> correctEpisodeShowNames(AppDatabase& database, QList<ShowNameCorrection> corrections);

// How many workflow rules are stored, in one row.
QCoro::Task<QueryResult> workflowRuleCount(AppDatabase& database);

// Deletes every cached episode but the newest of each series, season and
// episode; the rows deleted.
QCoro::Task<qint64> dedupeCachedEpisodes(AppDatabase& database);

// The ids of the queue items waiting on the user since before `cutoffSeconds`.
QCoro::Task<QueryResult> queueItemsAwaitingSince(AppDatabase& database, qint64 cutoffSeconds);
QCoro::Task<std::optional<SmartRenameQueueItem>> smartRenameQueueItemById(AppDatabase& database, qint64 id);
QCoro::Task<std::optional<PipelinePendingItem>> pipelinePendingItemById(AppDatabase& database, qint64 id);
// Cancels a held pipeline item at `stampSeconds` with `resolutionJson`.
QCoro::Task<> cancelPendingItem(AppDatabase& database, qint64 stampSeconds, QString resolutionJson, qint64 id);
// Cancels a queue item the retention sweep took away at `stampSeconds`.
QCoro::Task<> cancelQueueItemForRetention(AppDatabase& database, qint64 stampSeconds, qint64 id);

}  // namespace pel::db
