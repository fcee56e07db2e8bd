// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of restoring a library backup: the restore reads the
// backup's records into rows and hands them to these, on the database worker
// inside its one transaction.

#include "database/sqlite/SqliteConnection.h"
#include "database/schema/Tables.h"
#include "database/schema/Value.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace pel::db {

class AppDatabase;
class SqliteConnection;
struct QueryResult;

// What a row does when its key is taken.
enum class RestoreConflict { plain, ignore, replace };

// The reads and writes a restore may make, valid inside its transaction only.
class RestoreWrites {
public:
    explicit RestoreWrites(SqliteConnection& connection) : m_connection(connection) {}
    RestoreWrites(const RestoreWrites&) = delete;
    RestoreWrites& operator=(const RestoreWrites&) = delete;

    // Empties each table, in order; the built-in conversion profiles stay.
    void emptyTables(const QList<Table>& tables);
    // Type, address, token key, self-signed choice and pin of every server
    // connection, in id order.
    QueryResult serverConnections();
    // The ids `table` holds now.
    QSet<qint64> presentIds(Table table);

private:
    friend class RestoreTable;
    SqliteConnection& m_connection;
};

// Inserts rows of one shape into a table.
class RestoreTable {
public:
    RestoreTable(RestoreWrites& writes, Table table, RestoreConflict conflict, QStringList columns);
    // The new row's id.
    qint64 insert(const Values& values);

private:
    SqliteConnection& m_connection;
    QStringList m_columns;
    QString m_sql;
};

// Runs `restore` on the worker in one transaction: a throw undoes all of it.
QCoro::Task<> runRestoreTransaction(AppDatabase& database, std::function<void(RestoreWrites&)> restore);

// How many rows `table` holds, in the column "n".
QCoro::Task<QueryResult> countTableRows(AppDatabase& database, Table table);

}  // namespace pel::db
