// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ShowNames.h"

#include "database/access/AppDatabase.h"

namespace pel::matchcheck {

// Builds the id-to-name map in two passes, cached names first and chosen names second, because a
// later insert replaces the value under the same id; readShowNamesByTvdbId loads the cached rows
// for it.
QHash<qint64, QString> showNamesByTvdbId(const QList<db::CachedSeriesRow>& cached, const ChosenNames& chosen)
{
    QHash<qint64, QString> out;
    for (const db::CachedSeriesRow& row : cached) {
        const QString name = row.name.trimmed();
        if (!name.isEmpty())
            out.insert(row.tvdbId, name);
    }
    for (const ChosenNameRow& row : chosen.rows()) {
        if (row.kind != u"show" || !row.tvdbId || chosen.clashes().contains(row.id))
            continue;
        const QString name = row.name.trimmed();
        // A blank chosen name is skipped, so the cached name stays in place.
        if (!name.isEmpty())
            out.insert(*row.tvdbId, name);
    }
    return out;
}

QCoro::Task<QHash<qint64, QString>> readShowNamesByTvdbId(db::AppDatabase& database, ChosenNames chosen)
{
    const QList<db::CachedSeriesRow> cached = co_await database.allCachedSeries();
    co_return showNamesByTvdbId(cached, chosen);
}

}  // namespace pel::matchcheck
