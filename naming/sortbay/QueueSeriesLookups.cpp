// SPDX-License-Identifier: GPL-3.0-or-later
// The pass's two series-wide steps: the season pre-fetch before the items are
// looked up, and the alignment of one folder's episodes on one series after.

#include "naming/sortbay/SortbayQueue.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "database/queries/SortbayQueries.h"
#include "library/parse/MediaName.h"
#include "library/parse/ParsedFacts.h"
#include "library/parse/TitleCleanup.h"
#include "library/parse/TitleSimilarity.h"
#include "naming/sortbay/LetGoOnPool.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/ShowSeasonFolders.h"

#include <QFileInfo>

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

// The show name as the parser of the item's guessed kind reads it.
QString alignedShowName(const db::MediaItem& item)
{
    const QString path = seriesItemPath(item);
    const QString kind = guessMediaKind(item.fileName, path);
    return parsed::showName(parseMediaFileName(item.fileName, path, kind)).trimmed();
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

QString firstCandidateName(const std::optional<QString>& candidatesJson)
{
    if (!candidatesJson)
        return {};
    const std::optional<Json> list = parseJson(*candidatesJson);
    if (!list || !list->is_array() || list->empty())
        return {};
    return jsonNameOrTitle(list->front());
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
        const TitleSearch searchSeries = m_services.searchSeries;
        const TitleSearch searchMovies = m_services.searchMovies;
        // Held as a function so that no lambda type lives in this frame; the
        // workers run inside it, so it stays until they are done.
        const std::function<QCoro::Task<>()> worker = [this, alive, shared, total, searchSeries,
                                                       searchMovies]() -> QCoro::Task<> {
            while (*alive && shared->next < total) {
                co_await yieldWhenLong(shared->slice);
                if (!*alive || shared->next >= total)
                    co_return;
                const QString name = shared->names.at(shared->next++);
                // Both searches are under way before either is awaited.
                QCoro::Task<JsonList> series = searchSeries(name);
                QCoro::Task<JsonList> films = searchMovies(name);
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
            const SeasonsBatch batch = m_services.seasonsBatch;
            co_await batch(pairs);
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
    QList<db::MediaItem> rows = co_await db::queueItemsOfTypeById(m_database, QStringLiteral("TV"));
    QStringList folders;
    QHash<QString, QList<db::MediaItem>> byFolder;
    // Every TV row of the queue, twice over: freed on a pool thread rather
    // than here, however the alignment ends.
    const sortbay_detail::LetGoOnPool letGo(rows, byFolder);
    if (!*alive)
        co_return;
    QElapsedTimer slice;
    slice.start();
    for (const db::MediaItem& row : rows) {
        const QString folder = QFileInfo(row.originalPath).path();
        if (!byFolder.contains(folder))
            folders.append(folder);
        byFolder[folder].append(row);
    }

    for (const QString& folder : std::as_const(folders)) {
        co_await yieldWhenLong(slice);
        if (!*alive)
            co_return;
        QList<db::MediaItem> items = byFolder.value(folder);
        if (const std::optional<FolderHint> hint = showAndSeasonFromFolderName(folder)) {
            QList<db::MediaItem> kept;
            for (const db::MediaItem& item : std::as_const(items))
                if (matchesShowSeasonFolder(item.fileName, seriesItemPath(item), hint->showName, hint->season))
                    kept.append(item);
            items = kept;
            if (items.isEmpty())
                continue;
        }
        QStringList names;
        for (const db::MediaItem& item : std::as_const(items)) {
            const QString name = parsed::showName(parseMediaFileName(item.fileName, seriesItemPath(item)));
            if (!name.isEmpty())
                names.append(name);
        }

        std::optional<qint64> confirmed;
        QList<qint64> votedIds;  // in the order first counted
        QHash<qint64, int> votes;
        std::optional<QString> reference;
        for (const db::MediaItem& item : std::as_const(items)) {
            if (!item.tvdbId || item.status == queue_status::error)
                continue;
            if (!reference)
                reference = firstCandidateName(item.candidatesJson);
            if (!confirmed && (item.status == queue_status::ready || item.status == queue_status::localReady))
                confirmed = *item.tvdbId;
            if (item.status != queue_status::ambiguous) {
                if (!votes.contains(*item.tvdbId))
                    votedIds.append(*item.tvdbId);
                ++votes[*item.tvdbId];
            }
        }
        if (votes.isEmpty() && !confirmed)
            continue;
        const QString referenceName = reference.value_or(QString());
        if (!folderNameMatchesCandidates(folder, names, referenceName))
            continue;

        std::optional<qint64> chosen = confirmed;
        if (!chosen) {
            for (qint64 id : std::as_const(votedIds))
                if (!chosen || votes.value(id) > votes.value(*chosen))
                    chosen = id;
        }
        bool manual = false;
        for (const db::MediaItem& item : std::as_const(items)) {
            if (item.manualOverride && item.tvdbId) {
                chosen = *item.tvdbId;
                manual = true;
                break;
            }
        }
        if (!chosen)
            continue;
        const int needed = (int(items.size()) + 1) / 2;
        if (votes.value(*chosen) < needed && !confirmed && !manual)
            continue;

        for (db::MediaItem item : std::as_const(items)) {
            if (item.tvdbId == chosen || item.manualOverride)
                continue;
            const QString name = alignedShowName(item);
            if (name.isEmpty() || (!referenceName.isEmpty() && titleMatchScore(name, referenceName) < 60))
                continue;
            item.tvdbId = *chosen;
            item.tmdbId = std::nullopt;
            // Looked up again in full: a run that trusts the stored name would
            // keep the other series' proposal and never save the new id.
            co_await enrichSingleItem(item, true);
            if (!*alive)
                co_return;
        }
    }
}

}  // namespace pel
