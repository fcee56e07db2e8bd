// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/migrate/OpeningPlan.h"
#include "database/schema/Schema.h"

namespace pel::db {

// Creates every declared table when user_version reads 0, then writes kSchemaVersion unless the
// file already has it. The version goes last, so a creation that throws is run again at the next
// opening.
void runOpeningPlan(SqliteConnection& connection, TableChangeHub&)
{
    const QueryResult v = connection.query(QStringLiteral("PRAGMA user_version;"));
    const qint64 stored = v.rows.empty() ? 0 : v.rows[0][0].integer();
    if (stored == 0) {
        for (const TableDescriptor* t : allTables())
            connection.execute(t->createSql());
    }
    if (stored != kSchemaVersion)
        connection.execute(QStringLiteral("PRAGMA user_version = %1;").arg(kSchemaVersion));
}

}  // namespace pel::db
