// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of adding, retyping and removing library roots and server
// connections. Each runs on the database worker and throws as
// `AppDatabase::execute` does.

#include "database/schema/Records.h"
#include "database/schema/TableUpdate.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace pel::db {

class AppDatabase;
class SqliteConnection;

// Deletes every library row with a path in [prefix, upper), each with a
// track record entry of `batchId` at `nowSeconds` that keeps the row, and the
// rows of the tables that hang on those paths; in one job on the worker. The
// library rows deleted. Send it inside a transaction.
QCoro::Task<int> deleteRowsUnderPrefix(AppDatabase& tx, QString prefix, QString upper, QString batchId,
                                       qint64 nowSeconds);
// On the worker's own connection: deletes the rows of the tables that hang on
// one file's path (the same ones a root's removal empties); the tables changed.
QList<TableUpdate> deleteRowsHangingOnFile(SqliteConnection& c, const QString& path);
// Empties the caches that describe every root at once (duplicate scans,
// server audits, identify attempts).
QCoro::Task<> clearWholeLibraryCaches(AppDatabase& tx);
// Sets a root's kind.
QCoro::Task<> setRootKind(AppDatabase& tx, qint64 rootId, QString kind);

// The home media items with these ids, in no particular order.
QCoro::Task<QList<LibraryMediaItem>> mediaItemsByIds(AppDatabase& database, QList<qint64> ids);

// The rows of `library_movies` or `library_episodes` whose files are missing
// and that have no removal date yet: what scheduling a removal picks.
QString unscheduledMissingCondition(const QString& table);
// Gives every such episode and film row the removal date `dueSeconds`; the
// rows changed.
QCoro::Task<int> scheduleUnscheduledRemovals(AppDatabase& tx, qint64 dueSeconds);

// Deletes one server connection.
QCoro::Task<> deleteServerConnectionRow(AppDatabase& tx, qint64 id);
// Whether any connection to a server of this type is left.
QCoro::Task<bool> serverTypeConnected(AppDatabase& tx, QString serverType);
// Deletes the open match issues of a server type.
QCoro::Task<> deleteOpenMatchIssues(AppDatabase& tx, QString serverType);

}  // namespace pel::db
