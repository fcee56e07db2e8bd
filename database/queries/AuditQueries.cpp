// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/AuditQueries.h"

#include "database/access/AppDatabase.h"

#include <QStringList>

namespace pel::db {

// Reads audit entries and pending offline reports by passing a filter and sort tail to
// selectRecords and awaiting the typed rows. Only the first query builds its tail at run time.
// Each sort ends in id, so rows with equal times keep a fixed order.
QCoro::Task<QList<AuditLogEntry>> auditLogEntries(AppDatabase& database, qint64 limit, std::optional<QString> operation,
                                                  std::optional<qint64> fromSeconds, std::optional<qint64> untilSeconds)
{
    QStringList where;
    Values args;
    // Each filter adds its condition and its argument together, since the plain ? marks bind by
    // position.
    if (operation) {
        where << QStringLiteral("operation = ?");
        args.push_back(Value(*operation));
    }
    if (fromSeconds) {
        where << QStringLiteral("timestamp >= ?");
        args.push_back(Value(*fromSeconds));
    }
    if (untilSeconds) {
        where << QStringLiteral("timestamp <= ?");
        args.push_back(Value(*untilSeconds));
    }
    QString tail;
    if (!where.isEmpty())
        tail = QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND ")) + QLatin1Char(' ');
    // The limit's mark comes last in the text, so its value must be appended after the filters.
    // With no filters it is the sole argument.
    tail += QStringLiteral("ORDER BY timestamp DESC, id DESC LIMIT ?");
    args.push_back(Value(limit));
    auto rows = co_await database.selectRecords<AuditLogEntry>(tail, args);
    co_return rows;
}

QCoro::Task<QList<AuditLogEntry>> auditLogOldestFirst(AppDatabase& database)
{
    auto rows = co_await database.selectRecords<AuditLogEntry>(QStringLiteral("ORDER BY timestamp ASC, id ASC"));
    co_return rows;
}

QCoro::Task<QList<OfflineReport>> offlineReportsPending(AppDatabase& database)
{
    auto rows = co_await database.selectRecords<OfflineReport>(
        QStringLiteral("WHERE status = 'pending' ORDER BY created_at ASC, id ASC"));
    co_return rows;
}

}  // namespace pel::db
