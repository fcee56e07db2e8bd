// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named reads of the clean-up jobs. Each runs on the database worker and
// throws as `AppDatabase::select` does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// The preserved original with this id, in a list of one (none when it is gone).
QCoro::Task<QList<PreservedOriginal>> preservedOriginalsWithId(AppDatabase& database, qint64 id);

// The id, path, `titleColumn` and file name of the rows of `table` marked
// missing, in id order.
QCoro::Task<QueryResult> missingRowsOf(AppDatabase& database, Table table, QString titleColumn);
// The same of the rows not marked missing.
QCoro::Task<QueryResult> unflaggedRowsOf(AppDatabase& database, Table table, QString titleColumn);
// The id, path, title and file name of every home media item, in id order.
QCoro::Task<QueryResult> mediaItemTitles(AppDatabase& database);
// Deletes the home media items with these ids, 500 a statement; the rows deleted.
QCoro::Task<qint64> deleteMediaItemsByIds(AppDatabase& database, QList<qint64> ids);

}  // namespace pel::db
