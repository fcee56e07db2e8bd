// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/postindex/SubtitleSyncCatchUp.h"

#include "database/access/AppDatabase.h"
#include "database/queries/MaintenanceQueries.h"

namespace pel {

// Finds the subtitles without a valid cached sync result and runs them through the batch service
// as one batch. The catch-up first asks whether a batch runs, then collects the candidates table
// by table, and last awaits the start function until the batch has ended. Database and batch
// service are held by reference across the suspensions, so both must outlive the returned tasks.
QCoro::Task<QList<SubtitleSyncItem>> collectSubtitleSyncItems(db::AppDatabase& database, SubtitleSyncBatches& batches)
{
    QList<SubtitleSyncItem> items;
    const QList<QPair<db::Table, QString>> tables = {{db::tables::libraryEpisodes, QStringLiteral("episode")},
                                                     {db::tables::libraryMovies, QStringLiteral("movie")}};
    for (const auto& [table, kind] : tables) {
        const db::QueryResult rows = co_await db::subtitledRowsOf(database, table);
        for (const db::Values& row : rows.rows) {
            // The columns are read by position: row id, video path, subtitle path. A change to the
            // query's column order has to be matched here.
            const QString video = row[1].text();
            const QString subtitle = row[2].text();
            const bool cached = co_await batches.hasValidCachedResult(video, subtitle);
            if (!cached)
                items.append(SubtitleSyncItem{kind, row[0].integer(), video});
        }
    }
    co_return items;
}

QCoro::Task<> startSubtitleSyncBatch(SubtitleSyncBatches& batches, GateRunner gate, QList<SubtitleSyncItem> items,
                                     bool force)
{
    // Asked again although the catch-up already did: collecting suspends, and another batch may
    // have begun meanwhile.
    if (batches.isRunning() || items.isEmpty())
        co_return;
    SubtitleSyncBatches* target = &batches;
    // The closure carries its own copy of the list, because the gate may hold the work back before
    // calling it.
    const std::function<QCoro::Task<>()> body = [target, items, force]() { return target->runBatch(items, force); };
    if (gate)
        co_await gate(body, QStringLiteral("Subtitle audio sync"));
    else
        co_await body();
}

QCoro::Task<int> queueSubtitleSyncCatchUp(db::AppDatabase& database, SubtitleSyncBatches& batches, GateRunner gate)
{
    if (batches.isRunning())
        co_return 0;
    const QList<SubtitleSyncItem> items = co_await collectSubtitleSyncItems(database, batches);
    if (items.isEmpty())
        co_return 0;
    co_await startSubtitleSyncBatch(batches, gate, items, false);
    co_return int(items.size());
}

}  // namespace pel
