// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/ServerWatch.h"

#include "database/access/AppDatabase.h"
#include "database/queries/DashboardQueries.h"

namespace pel::dashboard {

// Loads play figures per server from the database and pairs them with the saved connections by
// exact name. The window is counted in seconds back from `now`, not in calendar days: 7 days are
// 604800 seconds.
QCoro::Task<QMap<QString, ServerWatchFigures>> serverWatchStats(db::AppDatabase& database, int days, QDateTime now)
{
    const qint64 since = now.toSecsSinceEpoch() - qint64(days) * 86400;
    const db::QueryResult r = co_await db::serverPlaysSince(database, since);
    QMap<QString, ServerWatchFigures> out;
    for (const db::Values& row : r.rows) {
        if (!row[0].isText())
            continue;
        ServerWatchFigures f;
        f.plays = row[1].isInteger() ? row[1].integer() : 0;
        if (row[2].isInteger())
            f.lastPlay = QDateTime::fromSecsSinceEpoch(row[2].integer());
        out.insert(row[0].text(), f);
    }
    co_return out;
}

// A connection without figures gets a default entry, with 0 plays and no last play. Figures whose
// name matches no connection are left out.
QList<ServerWatchEntry> serverWatchOverview(const QList<db::ServerConnectionRow>& connections,
                                            const QMap<QString, ServerWatchFigures>& figures)
{
    QList<ServerWatchEntry> out;
    out.reserve(connections.size());
    for (const db::ServerConnectionRow& c : connections)
        out.append({c, figures.value(c.name)});
    return out;
}

}  // namespace pel::dashboard
