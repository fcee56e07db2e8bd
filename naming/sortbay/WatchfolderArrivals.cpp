// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/WatchfolderArrivals.h"

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"

namespace pel {

QCoro::Task<std::optional<db::MediaItem>> queueItemByNormalizedPath(db::AppDatabase& database, QString path)
{
    const QString wanted = lexicalCanonicalPath(path);
    const QString sql = QString::fromLatin1("SELECT id, original_path FROM media_items ORDER BY id ASC");
    const db::QueryResult rows = co_await database.select(sql);
    for (const db::Values& row : rows.rows) {
        if (!row[1].isText() || lexicalCanonicalPath(row[1].text()) != wanted)
            continue;
        const QString where = QString::fromLatin1("WHERE id = ?");
        db::Values args;
        args.push_back(db::Value(row[0].integer()));
        const std::optional<db::MediaItem> item = co_await database.selectSingle<db::MediaItem>(where, args);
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
