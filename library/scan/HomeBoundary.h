// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Episode and film rows never lie under a Home root: the boundary sweep turns
// them into home videos, keeping a full copy of each row first.

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace pel {

// Ids of the rows under the root that were not matched by hand.
QCoro::Task<std::pair<QList<qint64>, QList<qint64>>> rowsToMoveUnder(db::AppDatabase& db, QString rootPath);
QCoro::Task<QList<db::HomeMoveSnapshot>> snapshotRows(db::AppDatabase& db, db::HomeMoveSnapshot::Table kind,
                                                      QList<qint64> ids, QDateTime movedAt = {});
// In one transaction; gives (episodes moved, films moved). `audit` records
// the move (none: logged that no audit log is installed).
QCoro::Task<std::pair<int, int>> moveRootRowsToHome(
    db::AppDatabase& db, QString rootPath,
    std::function<void(const QString& action, const QString& target, const Json& details)> audit = {});

}  // namespace pel
