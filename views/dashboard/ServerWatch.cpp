// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/ServerWatch.h"

#include "database/access/SqliteConnection.h"

namespace pel::dashboard {

QCoro::Task<QMap<QString, ServerWatchFigures>> serverWatchStats(db::AppDatabase& database, int days, QDateTime now)
{
    db::Values args;
    args.push_back(db::Value(now.toSecsSinceEpoch() - qint64(days) * 86400));
    const db::QueryResult r = co_await database.select(
        QStringLiteral("SELECT server_source, COUNT(*) AS plays, MAX(watched_at) AS last_play FROM watch_events "
                       "WHERE watched_at >= ? AND server_source IS NOT NULL AND server_source != '' "
                       "GROUP BY server_source"),
        std::move(args));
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
