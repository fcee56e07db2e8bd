// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/ShowPoster.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "library/metadata/PosterArtService.h"

#include <QSet>

namespace pel {

namespace {

// Appends the rows not seen before.
void collectNew(const QList<db::IndexedSeriesRow>& rows, QList<db::IndexedSeriesRow>& found, QSet<qint64>& seen)
{
    // `seen` is shared by all lookups of one request, so a series matching by id and by name is
    // listed once, at the place of its first match.
    for (const db::IndexedSeriesRow& row : rows)
        if (!seen.contains(row.id)) {
            seen.insert(row.id);
            found.append(row);
        }
}

constexpr qint64 kIndexAgeSeconds = 60;

QCoro::Task<> refreshSeriesIndex(PosterArtService& art)
{
    SeriesPosterIndex& index = art.seriesIndex();
    const QDateTime now = art.currentTime();
    // An index under 60 seconds old is reused, so a screen asking for many posters reads the table
    // once rather than per series.
    if (index.readAt && index.readAt->secsTo(now) < kIndexAgeSeconds)
        co_return;
    QList<db::IndexedSeriesRow> rows;
    if (db::AppDatabase* database = art.database()) {
        try {
            rows = co_await database->selectRecords<db::IndexedSeriesRow>();
        } catch (...) {
            logLine(QStringLiteral("showPoster"),
                    QStringLiteral("series index not read: ") + errorText(std::current_exception()));
            // A failed read, like a missing database, still produces an empty index stamped with
            // the time. The table is then not tried again until that index is 60 seconds old.
            rows.clear();
        }
    }
    SeriesPosterIndex fresh;
    fresh.readAt = now;
    for (const db::IndexedSeriesRow& row : std::as_const(rows)) {
        // An id of 0 means none. Indexing it would put all series without an id in one bucket and
        // make them match each other.
        if (row.tvdbId && *row.tvdbId != 0)
            fresh.byTvdbId[*row.tvdbId].append(row);
        if (row.tmdbId != 0)
            fresh.byTmdbId[row.tmdbId].append(row);
        // The lookup in `showPosterAddresses` must trim and lower-case the same way, or name
        // matches are lost. A key can hold several rows, for example two series of the same name.
        fresh.byName[row.name.trimmed().toLower()].append(row);
    }
    // The finished index replaces the old one in a single step, so calls running during the
    // database read still see a complete index.
    art.seriesIndex() = std::move(fresh);
}

void addAddress(QStringList& list, const std::optional<QString>& address)
{
    if (!address)
        return;
    const QString url = address->trimmed();
    // Anything but an http or https address is ignored, such as a bare path. A repeated address
    // keeps its first, better place.
    if ((url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"))) && !list.contains(url))
        list.append(url);
}

}  // namespace

QString showPosterKey(const QString& name, std::optional<qint64> tvdbId, std::optional<qint64> tmdbId)
{
    // The name goes last, so a "|" inside it cannot be mistaken for a separator before the ids.
    // "Lost" with TVDB id 42 and no TMDB id gives "tv|42|0|lost".
    return QStringLiteral("tv|") + QString::number(tvdbId.value_or(0)) + u'|' + QString::number(tmdbId.value_or(0)) +
           u'|' + name.toLower();
}

QCoro::Task<QStringList> showPosterAddresses(PosterArtService& art, QString name, std::optional<qint64> tvdbId,
                                             std::optional<qint64> tmdbId)
{
    co_await refreshSeriesIndex(art);
    // This refers to the index inside the service, which another call may replace during an await.
    // The three lookups therefore copy their rows into `found` before anything is awaited again.
    const SeriesPosterIndex& index = art.seriesIndex();
    QList<db::IndexedSeriesRow> found;
    QSet<qint64> seen;
    // Id matches come before name matches, so the addresses of a series that merely shares the
    // name are tried later within each group below.
    if (tvdbId && *tvdbId != 0)
        collectNew(index.byTvdbId.value(*tvdbId), found, seen);
    if (tmdbId && *tmdbId != 0)
        collectNew(index.byTmdbId.value(*tmdbId), found, seen);
    collectNew(index.byName.value(name.trimmed().toLower()), found, seen);

    QStringList addresses;
    // A media server's picture first: it is the one the user sees there.
    for (const db::IndexedSeriesRow& row : std::as_const(found))
        if (row.serverSource && !row.serverSource->isEmpty())
            addAddress(addresses, row.posterUrl);
    for (const db::IndexedSeriesRow& row : std::as_const(found))
        if (!row.serverSource || row.serverSource->isEmpty())
            addAddress(addresses, row.posterUrl);
    // The cached record comes last, after all addresses from the indexed rows, and an error
    // reading it leaves those usable.
    if (tvdbId) {
        if (db::AppDatabase* database = art.database()) {
            try {
                const std::optional<db::CachedSeriesRow> cached = co_await database->cachedSeriesByTvdbId(*tvdbId);
                if (cached)
                    addAddress(addresses, cached->posterUrl);
            } catch (...) {
                // The cached record only adds one more address to try.
            }
        }
    }
    co_return addresses;
}

QCoro::Task<std::optional<QString>> showPoster(PosterArtService& art, QString name, std::optional<qint64> tvdbId,
                                               std::optional<qint64> tmdbId)
{
    PosterArtService* service = &art;
    // A coroutine lambda reads its captures from the lambda object, so that object must stay alive
    // until the lookup ends; it is moved into the service for this. Name and ids are captured by
    // value, but the service only by pointer, so `art` must outlive the lookup.
    std::function<QCoro::Task<std::optional<QString>>()> lookup = [service, name, tvdbId,
                                                                   tmdbId]() -> QCoro::Task<std::optional<QString>> {
        const QStringList addresses = co_await showPosterAddresses(*service, name, tvdbId, tmdbId);
        auto awaitedValue = co_await service->resolvePosterFile(addresses);
        co_return awaitedValue;
    };
    auto awaitedValue = co_await art.fetchOncePerKey(showPosterKey(name, tvdbId, tmdbId), std::move(lookup));
    co_return awaitedValue;
}

}  // namespace pel
