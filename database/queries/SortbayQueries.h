// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named reads and writes of the rename queue (media_items), on the database
// worker; each throws as `AppDatabase::select` does.

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace pel::db {

// One proposal recomputed with the chosen names, and what was read before.
struct ChosenNameChange {
    qint64 id = 0;
    std::optional<QString> newName;
    std::optional<QString> destinationPath;
    std::optional<QString> namePartsJson;
    QString status;
    std::optional<QString> readName;
    QString readStatus;
};

// One transaction of guarded updates: a row whose name or status changed
// since it was read is left alone. The number of rows changed; watchers of
// media_items hear of a change.
QCoro::Task<qint64> applyChosenNameChanges(AppDatabase& database, QList<ChosenNameChange> changes);

// The settled proposals a chosen name may change, by id, with the columns id,
// type, status, new_name, destination_path, name_parts_json, candidates_json,
// original_path, file_name, extension, tvdb_id, tmdb_id, season, episode,
// episode_end, part and episode_title, in that order.
QCoro::Task<QueryResult> proposalsForChosenNames(AppDatabase& database);

// How many proposals wait for a decision.
QCoro::Task<QueryResult> pendingProposalCount(AppDatabase& database);

// Queue rows (media_items) by what they hold. A status or type is passed as
// the text stored in its column.
QCoro::Task<QList<MediaItem>> queueItemsWithStatus(AppDatabase& database, QString status);
QCoro::Task<QList<MediaItem>> queueItemsWithStatusById(AppDatabase& database, QString status);
// At most five rows with `status`, in the table's order.
QCoro::Task<QList<MediaItem>> firstFiveQueueItemsWithStatus(AppDatabase& database, QString status);
// Whether any row has `status`.
QCoro::Task<bool> anyQueueItemWithStatus(AppDatabase& database, QString status);
// The rows with either status (and of `type`), by id.
QCoro::Task<QList<MediaItem>> queueItemsWithEitherStatus(AppDatabase& database, QString first, QString second);
QCoro::Task<QList<MediaItem>> queueItemsOfTypeWithEitherStatus(AppDatabase& database, QString first, QString second,
                                                               QString type);
// Every row but those with `status`, in insertion order.
QCoro::Task<QList<MediaItem>> queueItemsOtherThan(AppDatabase& database, QString status);
// The rows with these ids in insertion order, 500 ids a statement.
QCoro::Task<QList<MediaItem>> queueItemsWithIds(AppDatabase& database, QList<qint64> ids);
// The rows of `type`: in the table's order, by id, or in insertion order
// leaving out `exceptId`.
QCoro::Task<QList<MediaItem>> queueItemsOfType(AppDatabase& database, QString type);
QCoro::Task<QList<MediaItem>> queueItemsOfTypeById(AppDatabase& database, QString type);
QCoro::Task<QList<MediaItem>> queueItemsOfTypeExcept(AppDatabase& database, QString type, qint64 exceptId);
// The first row by id, other than `exceptId`, whose fingerprint is `fingerprint`.
QCoro::Task<std::optional<MediaItem>> firstQueueItemWithFingerprint(AppDatabase& database, QString fingerprint,
                                                                    qint64 exceptId);
// Each row at these paths that has a fingerprint takes over the match of the
// first other row by id with that fingerprint: type, ids, candidates,
// proposed name and folder, episode facts, title, overview and the manual
// flag. All on the worker, 500 paths a statement; the rows changed.
QCoro::Task<qint64> takeFirstCopyMatches(AppDatabase& database, QStringList copyPaths);
// Every row's original_path and file_hash, in that order.
QCoro::Task<QueryResult> queuePathsAndFingerprints(AppDatabase& database);
// Every row's id and original_path, in that order, by id.
QCoro::Task<QueryResult> queueIdsAndPaths(AppDatabase& database);
// How many rows the queue holds.
QCoro::Task<qint64> queueItemCount(AppDatabase& database);
// Removes every row.
QCoro::Task<> clearQueue(AppDatabase& database);
// Removes one row, or (deleteQueueItemAt) only while the row still points at
// `originalPath`. The rows removed.
QCoro::Task<qint64> deleteQueueItem(AppDatabase& database, qint64 id);
QCoro::Task<qint64> deleteQueueItemAt(AppDatabase& database, qint64 id, QString originalPath);

// The relations of a parent row whose files still follow its name, by kind
// and id.
QCoro::Task<QList<MediaRelation>> followingMediaRelations(AppDatabase& database, qint64 parentItemId);
// Marks a relation as named apart from its parent.
QCoro::Task<> markMediaRelationDivergent(AppDatabase& database, qint64 relationId);

// How many track record entries moved `source` to `target` in `batchId`.
QCoro::Task<qint64> trackRecordMoveCount(AppDatabase& database, QString source, QString target, QString batchId);

}  // namespace pel::db
