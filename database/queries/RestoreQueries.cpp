// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/RestoreQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

// Gives a restore its reads and writes on one connection, inside one transaction.
// runRestoreTransaction makes the RestoreWrites on the worker and passes it to the callback, which
// empties tables, asks what is left and builds a RestoreTable for each shape of row. A
// RestoreTable prepares its INSERT text once and reuses it for each row, so inserting costs no new
// string building.
void RestoreWrites::emptyTables(const QList<Table>& tables)
{
    for (const Table table : tables) {
        // Built-in profiles keep their ids, so those ids are still taken when the backup's
        // profiles are inserted; presentIds shows which.
        if (table == tables::transcodeProfiles)
            m_connection.execute(QStringLiteral("DELETE FROM transcode_profiles WHERE is_built_in = 0"));
        else
            m_connection.execute(QStringLiteral("DELETE FROM ") + table.name());
    }
}

QueryResult RestoreWrites::serverConnections()
{
    return m_connection.query(
        QStringLiteral("SELECT server_type, url, token_key, allow_self_signed_cert, pinned_cert_sha256 "
                       "FROM server_connections ORDER BY id"));
}

QSet<qint64> RestoreWrites::presentIds(Table table)
{
    QSet<qint64> out;
    const QueryResult result = m_connection.query(QStringLiteral("SELECT id FROM ") + table.name());
    for (const Values& row : result.rows)
        if (!row.empty() && row[0].isInteger())
            out.insert(row[0].integer());
    return out;
}

RestoreTable::RestoreTable(RestoreWrites& writes, Table table, RestoreConflict conflict, QStringList columns)
    : m_connection(writes.m_connection), m_columns(std::move(columns))
{
    const char* verb = conflict == RestoreConflict::ignore    ? "INSERT OR IGNORE INTO "
                       : conflict == RestoreConflict::replace ? "INSERT OR REPLACE INTO "
                                                              : "INSERT INTO ";
    // One mark is made per column: columns a, b and c end in "(a, b, c) VALUES (?, ?, ?)". The
    // values given to insert must match these columns in number and order.
    QStringList marks;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        marks << QStringLiteral("?");
    m_sql = QLatin1String(verb) + table.name() + QStringLiteral(" (") + m_columns.join(QStringLiteral(", ")) +
            QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

qint64 RestoreTable::insert(const Values& values)
{
    return m_connection.execute(m_sql, values).lastInsertRowId;
}

QCoro::Task<> runRestoreTransaction(AppDatabase& database, std::function<void(RestoreWrites&)> restore)
{
    std::function<void(SqliteConnection&)> work = [restore](SqliteConnection& c) {
        c.transact([&] {
            // The object lives only for this call, so the callback must do all its work before it
            // returns and keep no reference to it.
            RestoreWrites writes(c);
            restore(writes);
        });
    };
    co_await database.onWorker(std::move(work));
}

QCoro::Task<QueryResult> countTableRows(AppDatabase& database, Table table)
{
    auto awaitedValue = co_await database.select(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table.name());
    co_return awaitedValue;
}

}  // namespace pel::db
