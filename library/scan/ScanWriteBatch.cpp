// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/ScanWriteBatch.h"

#include "database/access/SqlBuild.h"
#include "database/queries/LibraryWrites.h"

namespace pel {

using db::Value;
using db::Values;

void ScanWriteBatch::clear()
{
    episodes.clear();
    movies.clear();
    mediaItems.clear();
    mediaItemPathsToDrop.clear();
}

QCoro::Task<> flushScanBatch(db::AppDatabase& database, ScanWriteBatch& batch, bool force)
{
    if (batch.closed) {
        batch.clear();
        co_return;
    }
    const int pending = batch.pending();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool due = pending >= 1 && batch.lastFlushAt.msecsTo(now) >= 1500;
    if (!(force || due || pending >= 200))
        co_return;
    batch.lastFlushAt = now;
    QList<db::LibraryEpisode> episodes = std::exchange(batch.episodes, {});
    QList<db::LibraryMovie> movies = std::exchange(batch.movies, {});
    QList<db::LibraryMediaItem> items = std::exchange(batch.mediaItems, {});
    QStringList drop = std::exchange(batch.mediaItemPathsToDrop, {});
    if (!drop.isEmpty()) {
        std::function<QCoro::Task<>(db::AppDatabase&)> action = [episodes, movies, items,
                                                                 drop](db::AppDatabase& tx) -> QCoro::Task<> {
            co_await tx.saveLibraryEpisodes(episodes);
            co_await tx.saveLibraryMovies(movies);
            if (!items.isEmpty())
                co_await tx.saveLibraryMediaItems(items);
            co_await db::deleteMediaItemsByPaths(tx, drop);
        };
        co_await database.transaction(std::move(action));
        co_return;
    }
    co_await database.saveLibraryEpisodes(std::move(episodes));
    co_await database.saveLibraryMovies(std::move(movies));
    if (!items.isEmpty())
        co_await database.saveLibraryMediaItems(std::move(items));
}

}  // namespace pel
