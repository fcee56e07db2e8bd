// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/SeriesMetadataCache.h"

#include "library/metadata/MetadataProxyClient.h"

#include "core/log/Log.h"

namespace pel {

// Asks the metadata client for a series, maps the JSON to a row, stores it, then replaces the
// stored episodes with those of its official seasons. `ensureFresh` is the reading side: it
// returns a fresh row at once, otherwise runs `seedSeries` and reads the row again. `seedSeries`
// wraps `seed` and turns exceptions into a logged false, so after a failed refresh `ensureFresh`
// can still hand out the older row. Database and client are held by reference and must outlive
// this object and its running coroutines.
SeriesMetadataCache::SeriesMetadataCache(db::AppDatabase& database, MetadataProxyClient& client)
    : m_database(database), m_client(client)
{}

QDateTime SeriesMetadataCache::now() const
{
    return m_client.now();
}

bool SeriesMetadataCache::isStale(const db::CachedSeriesRow& row, const QDateTime& now)
{
    // A row without a refresh time counts as stale. The limit is inclusive: a row refreshed on 1
    // May at 12:00 is stale from 8 May at 12:00.
    return !row.lastRefreshed || row.lastRefreshed->secsTo(now) >= 7 * 24 * 3600;
}

QCoro::Task<bool> SeriesMetadataCache::seedSeries(qint64 tvdbId)
{
    try {
        const bool seeded = co_await seed(tvdbId);
        co_return seeded;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("SeriesMetadataCache"),
                QStringLiteral("seedSeries(%1) failed: ").arg(tvdbId) + errorText(e));
    } catch (...) {
        logLine(QStringLiteral("SeriesMetadataCache"),
                QStringLiteral("seedSeries(%1) failed: unknown error").arg(tvdbId));
    }
    co_return false;
}

// A missing key and a JSON null both give nullopt, so callers can chain fallbacks without telling
// the two apart.
static std::optional<QString> memberText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return jsonScalarText(*it);
}

QCoro::Task<bool> SeriesMetadataCache::seed(qint64 tvdbId)
{
    const std::optional<Json> found = co_await m_client.getSeries(tvdbId, m_client.language());
    if (!found)
        co_return false;
    const Json series = *found;
    const QList<qint64> seasons = officialSeasonNumbers(series);
    // This is the last season number, not a count: seasons 1, 2 and 5 give 5. It relies on the
    // list being in ascending order.
    const qint64 lastSeason = seasons.isEmpty() ? 0 : seasons.last();
    const QDateTime now = m_client.now();

    db::CachedSeriesRow row;
    row.tvdbId = tvdbId;
    // The name is left empty only when a stored row exists to supply it. A new series takes the
    // display name even if the client would rather keep an existing one.
    if (m_client.shouldKeepExistingName(series) && (co_await m_database.cachedSeriesByTvdbId(tvdbId)))
        row.name = QString();  // the stored name stays
    else
        row.name = m_client.displayNameOf(series);
    row.slug = memberText(series, "slug");
    row.overview = memberText(series, "localized_overview");
    // The localized text wins, then the general one, then an empty string, so the overview is
    // never left unset.
    if (!row.overview)
        row.overview = memberText(series, "overview");
    if (!row.overview)
        row.overview = QString();
    row.network = networkNameOf(series);
    row.status = seriesStatusText(series);
    row.firstAired = memberText(series, "firstAired").value_or(QString());
    row.posterUrl = memberText(series, "image").value_or(QString());
    row.totalSeasons = lastSeason;
    row.genresJson = genresJsonOf(series);
    row.lastRefreshed = now;
    // Without a `remoteIds` array the ids and their check time keep their defaults. An empty array
    // still counts as checked and gets the time stamp.
    if (const auto remote = series.find("remoteIds"); remote != series.end() && remote->is_array()) {
        row.tmdbId = tmdbIdFromRemoteIds(*remote);
        row.imdbId = imdbIdFromRemoteIds(*remote);
        row.remoteIdsCheckedAt = now;
    }
    co_await m_database.upsertCachedSeries(row);

    if (!seasons.isEmpty()) {
        QList<QPair<qint64, qint64>> pairs;
        for (qint64 s : seasons)
            pairs.append({s, tvdbId});
        const QHash<QString, JsonList> bySeason = co_await m_client.getSeasonsBatch(pairs);
        QList<db::CachedEpisode> episodes;
        for (auto it = bySeason.cbegin(); it != bySeason.cend(); ++it) {
            bool ok = false;
            // The season is the part of the key after the last colon, so "42:3" gives 3. A part
            // that is not a number puts the episodes in season 0.
            const qint64 season = it.key().section(u':', -1).toLongLong(&ok);
            for (const Json& e : it.value()) {
                db::CachedEpisode ep;
                ep.seriesTvdbId = tvdbId;
                ep.season = ok ? season : 0;
                ep.episode = e.contains("episode_number") ? jsonIntegerOrDigits(e["episode_number"]).value_or(0) : 0;
                if (e.contains("name") && !e["name"].is_null())
                    ep.name = jsonScalarText(e["name"]);
                if (e.contains("air_date") && !e["air_date"].is_null())
                    ep.firstAired = jsonScalarText(e["air_date"]);
                if (e.contains("runtime") && !e["runtime"].is_null())
                    ep.runtime = jsonIntegerOrDigits(e["runtime"]);
                ep.lastRefreshed = now;
                episodes.append(ep);
            }
        }
        // The list is complete before the one replacing call, so an exception while fetching the
        // seasons leaves the stored episodes as they were.
        co_await m_database.replaceCachedEpisodes(tvdbId, episodes);
    }
    co_return true;
}

QCoro::Task<std::optional<db::CachedSeriesRow>> SeriesMetadataCache::ensureFresh(qint64 tvdbId)
{
    const std::optional<db::CachedSeriesRow> row = co_await m_database.cachedSeriesByTvdbId(tvdbId);
    if (row && !isStale(*row, m_client.now()))
        co_return row;
    co_await seedSeries(tvdbId);
    const std::optional<db::CachedSeriesRow> after = co_await m_database.cachedSeriesByTvdbId(tvdbId);
    co_return after;
}

}  // namespace pel
