// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Episode and film rows never lie under a Home root: the boundary sweep turns
// them into home videos, keeping a full copy of each row first.

#include "database/access/AppDatabase.h"
#include "database/queries/HomeMoveQueries.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <string>
#include <vector>

namespace pel {

using db::columnKeys;
using db::plainRowJson;
using db::plainRowJsonText;

// Ids of the rows under the root that were not matched by hand.
QCoro::Task<std::pair<QList<qint64>, QList<qint64>>> rowsToMoveUnder(db::AppDatabase& db, QString rootPath);
QCoro::Task<QList<db::HomeMoveSnapshot>> snapshotRows(db::AppDatabase& db, HomeMoveTable kind, QList<qint64> ids,
                                                      QDateTime movedAt = {});
// In one transaction; gives (episodes moved, films moved). `audit` records
// the move (none: logged that no audit log is installed).
QCoro::Task<std::pair<int, int>> moveRootRowsToHome(
    db::AppDatabase& db, QString rootPath,
    std::function<void(const QString& action, const QString& target, const Json& details)> audit = {});

// The file in which earlier builds kept the row copies, in the data folder.
inline constexpr auto kEarlierHomeMoveFileName = "home_move_snapshots.json";
// Moves the copies of that file into the table and deletes the file; gives
// how many were stored (0 without a file). A file that cannot be read is set
// aside under a new name and nothing is imported; a database failure leaves
// the file where it is and is passed on.
QCoro::Task<int> importEarlierHomeMoveSnapshots(db::AppDatabase& db, QString folder);

}  // namespace pel
