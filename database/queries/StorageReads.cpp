// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/StorageReads.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

QCoro::Task<PreservedTally> preservedOriginalsTally(AppDatabase& database)
{
    const QueryResult r = co_await database.select(
        QStringLiteral("SELECT COUNT(*), COALESCE(SUM(size_bytes), 0) FROM preserved_originals"));
    PreservedTally tally;
    tally.count = r.rows.empty() ? 0 : r.rows.front()[0].integer();
    tally.bytes = r.rows.empty() ? 0 : r.rows.front()[1].integer();
    co_return tally;
}

}  // namespace pel::db
