// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named writes of the library tables made while indexing and identifying
// files. Each runs on the database worker and throws as
// `AppDatabase::execute` does.

#include "database/schema/Value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace pel::db {

class AppDatabase;

// Deletes the home media items with these paths, 500 paths a statement.
QCoro::Task<> deleteMediaItemsByPaths(AppDatabase& database, QStringList paths);

// Stamps another identify attempt on the attempt row of (kind, key); the rows
// changed (none when the item was never tried).
QCoro::Task<qint64> noteIdentifyAttempt(AppDatabase& database, QString kind, QString itemKey, Value fileName,
                                        qint64 attemptedAtSeconds, qint64 attemptCount, qint64 nextDueSeconds);

}  // namespace pel::db
