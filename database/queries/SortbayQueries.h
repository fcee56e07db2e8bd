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

}  // namespace pel::db
