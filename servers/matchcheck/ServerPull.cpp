// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ServerPull.h"

#include "database/access/AppDatabase.h"
#include "database/queries/ServerQueries.h"
#include "library/metadata/MetadataProxyClient.h"

namespace pel::matchcheck {

// Finds library rows whose ids differ from what the servers report, then writes those whose names
// still agree. The two comparison functions touch no database and return only row ids with new
// ids; applyServerMatchFacts turns these into full rows, checks names and saves them.
// pullServerMatchChanges feeds it from the servers, and the SeriesNameOf callback supplies the
// name behind a new series id. Episodes are looked up by full path first and by parentAndNameKey
// only when no server item has that path.
QList<EpisodeIdChange> episodeTvdbIdChanges(const QList<db::LibraryEpisode>& rows,
                                            const QList<ServerSeriesItem>& server)
{
    QHash<QString, qint64> byPath;
    // When two items share a path, the later one replaces the earlier.
    for (const ServerSeriesItem& item : server)
        byPath.insert(item.path, item.tvdbId);
    const QHash<QString, std::optional<qint64>> byKey = seriesIdsByKey(server);
    QList<EpisodeIdChange> out;
    for (const db::LibraryEpisode& row : rows) {
        // A row without a series id has nothing to correct and is left alone.
        if (!row.seriesTvdbId)
            continue;
        std::optional<qint64> id;
        // A hit on the full path settles the lookup even when its id is 0; such a row is skipped
        // below, not retried by key.
        const auto exact = byPath.constFind(row.filePath);
        if (exact != byPath.constEnd())
            id = *exact;
        else
            id = byKey.value(parentAndNameKey(row.filePath));
        // An unknown key yields an empty optional, so no id, id 0 and an unchanged id all mean no
        // change.
        if (!id || *id == 0 || *id == *row.seriesTvdbId)
            continue;
        out.append({row.id, *id});
    }
    return out;
}

// Films are matched by full path alone. Each id is compared on its own, and only those that differ
// are set in the change.
QList<FilmIdChange> movieIdChanges(const QList<db::LibraryMovie>& rows, const QList<ServerFilmItem>& server)
{
    QHash<QString, const ServerFilmItem*> byPath;
    // The map points into `server`, which must stay unmodified while the map is in use.
    for (const ServerFilmItem& item : server)
        byPath.insert(item.path, &item);
    QList<FilmIdChange> out;
    for (const db::LibraryMovie& row : rows) {
        // One id of either kind is enough for the row to count as identified.
        if (!row.tmdbId && !row.tvdbId)
            continue;
        const ServerFilmItem* item = byPath.value(row.filePath);
        if (!item)
            continue;
        FilmIdChange change{row.id, std::nullopt, std::nullopt};
        // An id the row lacks also counts as different: a row with TMDB 10 only, against a server
        // item with TMDB 10 and TVDB 77, gives a change holding just TVDB 77.
        if (item->tvdbId && *item->tvdbId != 0 && item->tvdbId != row.tvdbId)
            change.tvdbId = item->tvdbId;
        if (item->tmdbId && *item->tmdbId != 0 && item->tmdbId != row.tmdbId)
            change.tmdbId = item->tmdbId;
        if (change.tvdbId || change.tmdbId)
            out.append(change);
    }
    return out;
}

// An empty list skips its half without reading the library. The episode transaction is finished
// before films are handled, so a later film failure does not undo the episodes. The counts are of
// rows written, not of differences found.
QCoro::Task<PullCounts> applyServerMatchFacts(db::AppDatabase& database, QList<ServerSeriesItem> series,
                                              QList<ServerFilmItem> films, SeriesNameOf seriesName)
{
    PullCounts counts;
    if (!series.isEmpty()) {
        const QList<db::LibraryEpisode> rows = co_await database.allLibraryEpisodes();
        QHash<qint64, db::LibraryEpisode> byId;
        for (const db::LibraryEpisode& row : rows)
            byId.insert(row.id, row);
        // Remembers each answer, a missing name included, so twenty episodes moving to one series
        // cause a single lookup.
        QHash<qint64, std::optional<QString>> names;
        QList<db::LibraryEpisode> kept;
        for (const EpisodeIdChange& change : episodeTvdbIdChanges(rows, series)) {
            if (!names.contains(change.seriesTvdbId)) {
                std::optional<QString> name;
                if (seriesName)
                    name = co_await seriesName(change.seriesTvdbId);
                names.insert(change.seriesTvdbId, name);
            }
            const std::optional<QString> name = names.value(change.seriesTvdbId);
            const auto row = byId.constFind(change.rowId);
            // Without a name for the new series the change is dropped, since there is nothing to
            // compare the row's show name with.
            if (!name || row == byId.constEnd() || !namesOverlap(row->showName.value_or(QString()), *name))
                continue;
            // Starts from the full row as read, so the upsert gets its other fields back
            // unchanged.
            db::LibraryEpisode changed = *row;
            changed.seriesTvdbId = change.seriesTvdbId;
            changed.matchStatus = QStringLiteral("Matched");
            kept.append(changed);
        }
        if (!kept.isEmpty()) {
            // A coroutine lambda reads its captures from the closure object, so the function is
            // held in a local that lives across the co_await below.
            const std::function<QCoro::Task<>(db::AppDatabase&)> write = [kept](db::AppDatabase& tx) -> QCoro::Task<> {
                for (db::LibraryEpisode row : kept)
                    co_await tx.upsertLibraryEpisode(row);
            };
            co_await database.transaction<void>(write);
        }
        counts.episodes = int(kept.size());
    }
    if (!films.isEmpty()) {
        const QList<db::LibraryMovie> rows = co_await database.allLibraryMovies();
        QHash<qint64, db::LibraryMovie> byId;
        for (const db::LibraryMovie& row : rows)
            byId.insert(row.id, row);
        QHash<QString, QString> titles;
        // Items without a title are left out, which makes their films fail the check below.
        for (const ServerFilmItem& item : films)
            if (item.title)
                titles.insert(item.path, *item.title);
        QList<db::LibraryMovie> kept;
        for (const FilmIdChange& change : movieIdChanges(rows, films)) {
            const auto row = byId.constFind(change.rowId);
            // Unlike episodes, films need no lookup: the server item's own title is compared with
            // the row's.
            if (row == byId.constEnd() || !titles.contains(row->filePath) ||
                !namesOverlap(row->title.value_or(QString()), titles.value(row->filePath)))
                continue;
            db::LibraryMovie changed = *row;
            // Only ids present in the change are copied; the other one keeps its library value.
            if (change.tvdbId)
                changed.tvdbId = change.tvdbId;
            if (change.tmdbId)
                changed.tmdbId = change.tmdbId;
            changed.matchStatus = QStringLiteral("Matched");
            kept.append(changed);
        }
        if (!kept.isEmpty()) {
            const std::function<QCoro::Task<>(db::AppDatabase&)> write = [kept](db::AppDatabase& tx) -> QCoro::Task<> {
                for (db::LibraryMovie row : kept)
                    co_await tx.upsertLibraryMovie(row);
            };
            co_await database.transaction<void>(write);
        }
        counts.films = int(kept.size());
    }
    co_return counts;
}

// The returned function keeps pointers to both arguments, so they must outlive it. A null client
// limits it to the cache.
SeriesNameOf cachedThenOnlineSeriesName(db::AppDatabase& database, MetadataProxyClient* client)
{
    db::AppDatabase* d = &database;
    return [d, client](qint64 tvdbId) -> QCoro::Task<std::optional<QString>> {
        const QList<db::CachedSeriesRow> cached = co_await db::cachedSeriesByTvdbId(*d, tvdbId);
        // Only the first cached row is consulted; if its name is empty, the client is asked.
        if (!cached.isEmpty() && !cached.front().name.isEmpty())
            co_return cached.front().name;
        if (!client)
            co_return std::nullopt;
        const std::optional<Json> record = co_await client->getSeries(tvdbId, std::nullopt);
        if (!record || !record->is_object())
            co_return std::nullopt;
        const QString name = jsonText(*record, "name");
        if (name.isEmpty())
            co_return std::nullopt;
        co_return name;
    };
}

QCoro::Task<PullCounts> pullServerMatchChanges(db::AppDatabase& database, ServerIdentify& servers,
                                               SeriesNameOf seriesName, bool onlineMode)
{
    // Returns before any server is contacted.
    if (!onlineMode)
        co_return PullCounts{};
    auto gathered = co_await servers.enumerateServers();
    const PullCounts counts =
        co_await applyServerMatchFacts(database, std::move(gathered.first), std::move(gathered.second), seriesName);
    co_return counts;
}

QString pullNotice(const PullCounts& counts)
{
    // Episodes and films are added up: one episode and no film reads "Pulled 1 match change from
    // your servers".
    const int n = counts.episodes + counts.films;
    if (n == 0)
        return QStringLiteral("Your library already matches your servers");
    return QStringLiteral("Pulled %1 match %2 from your servers")
        .arg(n)
        .arg(n == 1 ? QStringLiteral("change") : QStringLiteral("changes"));
}

}  // namespace pel::matchcheck
