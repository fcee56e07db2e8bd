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

QCoro::Task<QList<PreservedOriginal>> preservedOriginalsNewestFirst(AppDatabase& database)
{
    auto awaitedValue = co_await database.selectRecords<PreservedOriginal>(QStringLiteral("ORDER BY created_at DESC"));
    co_return awaitedValue;
}

QCoro::Task<bool> anyPreservedOriginalFrom(AppDatabase& database, QString source)
{
    const QString sql = QStringLiteral("SELECT 1 FROM preserved_originals WHERE source_feature = ? LIMIT 1");
    const Values args{Value(source)};
    const QueryResult rows = co_await database.select(sql, args);
    co_return !rows.isEmpty();
}

QCoro::Task<std::optional<PreservedOriginal>> preservedOriginalById(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    const std::optional<PreservedOriginal> row =
        co_await database.selectSingle<PreservedOriginal>(QString::fromUtf8("WHERE id = ?"), args);
    co_return row;
}

}  // namespace pel::db
