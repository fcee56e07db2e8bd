// SPDX-License-Identifier: GPL-3.0-or-later
// The pass's two series-wide steps: the season pre-fetch before the items are
// looked up, and the alignment of each folder's episodes on one series after,
// whose walk over the whole TV queue runs off the interface thread.

#include "naming/sortbay/SortbayQueue.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "database/queries/SortbayQueries.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "naming/sortbay/FolderAlignment.h"
#include "naming/sortbay/LetGoOnPool.h"
#include "naming/sortbay/QueueStatus.h"

#include <vector>

namespace pel {

// Named rather than anonymous: this file's coroutine frames hold its types.
namespace queue_series_lookups_detail {

const QString kSeriesLookupsLog = QStringLiteral("Sortbay");
const QString kPreFetch = QStringLiteral("_batchPreFetchPending: ");

QString seriesItemPath(const db::MediaItem& item)
{
    return item.originalPath.isEmpty() ? item.fileName : item.originalPath;
}

// "tvdb_id" of a search result, else its "id"; 0 when neither is a number.
qint64 resultSeriesId(const Json& result)
{
    if (!result.is_object())
        return 0;
    const auto tvdb = result.find("tvdb_id");
    const Json& value = tvdb != result.end() ? *tvdb : result.contains("id") ? result.at("id") : Json();
    return jsonIntegerOrDigits(value).value_or(0);
}

struct PreFetchShared {
    QStringList names;
    QHash<QString, qint64> seriesIds;
    int next = 0;
    int done = 0;
    // Shared by the workers: searches refused at once (the service paused,
    // or offline) never wait, so the workers let the event loop run between
    // slices themselves.
    QElapsedTimer slice;
};

// On a reader of the database's pool: the whole TV queue is read, walked
// and let go of there; only the moves come back.
QCoro::Task<QList<db::MediaItem>> readFolderSeriesMoves(db::AppDatabase& reader)
{
    const QList<db::MediaItem> rows = co_await db::queueItemsOfTypeById(reader, QStringLiteral("TV"));
    co_return folderSeriesMoves(rows);
}

}  // namespace queue_series_lookups_detail

using namespace queue_series_lookups_detail;

void SortbayQueue::setLookupProgress(std::optional<std::pair<int, int>> progress)
{
    m_lookupProgress = progress;
    emit lookupProgressChanged();
}

QCoro::Task<> SortbayQueue::batchPreFetchPending()
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        const QList<db::MediaItem> rows = co_await db::queueItemsWithStatus(m_database, QString(queue_status::pending));
        if (!*alive || rows.isEmpty())
            co_return;
        auto shared = std::make_shared<PreFetchShared>();
        QHash<QString, QList<qint64>> seasons;
        int seasonCount = 0;
        QElapsedTimer slice;
        slice.start();
        for (const db::MediaItem& row : rows) {
            co_await yieldWhenLong(slice);
            if (!*alive)
                co_return;
            const QString path = seriesItemPath(row);
            if (namingKindForFile(path, *m_services.kinds))
                continue;
            const ParsedContext parsed = parseMediaFileName(row.fileName, path, guessMediaKind(row.fileName, path));
            const QString name = parsed::showName(parsed).trimmed().toLower();
            if (name.isEmpty())
                continue;
            const qint64 season = parsed::s(parsed).value_or(1);
            if (!seasons.contains(name))
                shared->names.append(name);
            QList<qint64>& list = seasons[name];
            if (!list.contains(season)) {
                list.append(season);
                ++seasonCount;
            }
        }
        if (shared->names.isEmpty())
            co_return;
        logLine(kSeriesLookupsLog, kPreFetch + QString::number(shared->names.size()) +
                                       QStringLiteral(" unique show(s), ") + QString::number(seasonCount) +
                                       QStringLiteral(" season(s)"));

        const int total = int(shared->names.size());
        setLookupProgress(std::make_pair(0, total));
        QueueMetadataLookups* lookups = &m_lookups;
        // Held as a function so that no lambda type lives in this frame; the
        // workers run inside it, so it stays until they are done.
        const std::function<QCoro::Task<>()> worker = [this, alive, shared, total, lookups]() -> QCoro::Task<> {
            while (*alive && shared->next < total) {
                co_await yieldWhenLong(shared->slice);
                if (!*alive || shared->next >= total)
                    co_return;
                const QString name = shared->names.at(shared->next++);
                // Both searches are under way before either is awaited.
                QCoro::Task<JsonList> series = lookups->searchSeries(name);
                QCoro::Task<JsonList> films = lookups->searchMovies(name);
                std::exception_ptr failure;
                JsonList found;
                try {
                    found = co_await series;
                } catch (...) {
                    failure = std::current_exception();
                }
                try {
                    co_await films;
                } catch (...) {
                    if (!failure)
                        failure = std::current_exception();
                }
                if (!*alive)
                    co_return;
                if (failure) {
                    logLine(kSeriesLookupsLog, kPreFetch + QStringLiteral("search failed for \"") + name +
                                                   QStringLiteral("\": ") + errorText(failure));
                } else if (!found.isEmpty()) {
                    const qint64 id = resultSeriesId(found.front());
                    if (id > 0)
                        shared->seriesIds.insert(name, id);
                }
                ++shared->done;
                setLookupProgress(std::make_pair(shared->done, total));
            }
        };
        std::vector<QCoro::Task<>> workers;
        for (int i = 0; i < 4; ++i)
            workers.push_back(worker());
        for (QCoro::Task<>& w : workers)
            co_await w;
        if (!*alive)
            co_return;
        setLookupProgress(std::nullopt);
        emit lookupsClockRestarted();

        QList<QPair<qint64, qint64>> pairs;
        for (const QString& name : std::as_const(shared->names)) {
            if (!shared->seriesIds.contains(name))
                continue;
            for (qint64 season : seasons.value(name))
                pairs.append({season, shared->seriesIds.value(name)});
        }
        if (!pairs.isEmpty()) {
            co_await m_lookups.fetchSeasons(pairs);
            if (!*alive)
                co_return;
            logLine(kSeriesLookupsLog, kPreFetch + QStringLiteral("pre-fetched ") + QString::number(pairs.size()) +
                                           QStringLiteral(" season(s) in batch"));
        }
    } catch (...) {
        if (!*alive)
            co_return;
        if (m_lookupProgress)
            setLookupProgress(std::nullopt);
        logLine(kSeriesLookupsLog, kPreFetch +
                                       QStringLiteral("bulk pre-fetch failed (items will fetch individually): ") +
                                       errorText(std::current_exception()));
    }
}

QCoro::Task<> SortbayQueue::alignFolderSeries()
{
    const std::shared_ptr<bool> alive = m_alive;
    // A later alignment reads a later queue: one still reading gives way to it.
    const quint64 request = ++m_alignmentRequests;
    std::function<QCoro::Task<QList<db::MediaItem>>(db::AppDatabase&)> reading = [](db::AppDatabase& reader) {
        return readFolderSeriesMoves(reader);
    };
    QList<db::MediaItem> moves = co_await m_database.runOffMainIsolate(std::move(reading));
    // The moves of a large queue may be many rows: freed on the pool, however
    // the alignment ends.
    const sortbay_detail::LetGoOnPool letGo(moves);
    for (const db::MediaItem& item : std::as_const(moves)) {
        if (!*alive || request != m_alignmentRequests)
            co_return;
        // Looked up again in full: a run that trusts the stored name would
        // keep the other series' proposal and never save the new id.
        co_await enrichSingleItem(item, true);
    }
}

}  // namespace pel
