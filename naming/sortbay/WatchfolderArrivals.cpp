// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/WatchfolderArrivals.h"

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "database/queries/NamingQueries.h"
#include "database/queries/SortbayQueries.h"

namespace pel {

// Queues a file from a watch folder and, with auto-rename on, puts its queue item's id into a set
// the caller owns. The file goes through the caller's processing function first; the item is then
// looked up by the exact path, and by its normalised path only when that finds nothing.
QCoro::Task<std::optional<db::MediaItem>> queueItemByNormalizedPath(db::AppDatabase& database, QString path)
{
    const QString wanted = lexicalCanonicalPath(path);
    const db::QueryResult rows = co_await db::queueIdsAndPaths(database);
    for (const db::Values& row : rows.rows) {
        // Rows without a text path are skipped before text() is called on them.
        if (!row[1].isText() || lexicalCanonicalPath(row[1].text()) != wanted)
            continue;
        const std::optional<db::MediaItem> item = co_await db::renameQueueItemById(database, row[0].integer());
        co_return item;
    }
    co_return std::nullopt;
}

QCoro::Task<int> takeWatchfolderArrival(db::AppDatabase& database,
                                        std::function<QCoro::Task<int>(QStringList)> processPaths,
                                        QSet<qint64>& arrivals, QString path, bool autoRename)
{
    logTagged(QStringLiteral("Watchfolder"),
              QStringLiteral("File ready: %1 (autoRename=%2)").arg(path, autoRename ? "true" : "false"));
    const QStringList paths{path};
    const int added = co_await processPaths(paths);
    // When nothing was added, an older row of the same path is not put among the arrivals.
    if (added <= 0 || !autoRename)
        co_return added;
    std::optional<db::MediaItem> item = co_await database.latestMediaItemForPath(path);
    if (!item)
        item = co_await queueItemByNormalizedPath(database, path);
    if (item)
        arrivals.insert(item->id);
    co_return added;
}

}  // namespace pel
