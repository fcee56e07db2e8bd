// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/CleanupQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

QCoro::Task<QList<PreservedOriginal>> preservedOriginalsWithId(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    auto awaitedValue = co_await database.selectRecords<PreservedOriginal>(QStringLiteral("WHERE id = ?"), args);
    co_return awaitedValue;
}

}  // namespace pel::db
