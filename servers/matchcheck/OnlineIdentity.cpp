// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/OnlineIdentity.h"

#include "library/identify/ManualSearch.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/parse/MediaName.h"
#include "library/parse/TitleSimilarity.h"
#include "servers/matchcheck/MovieTmdbIdCache.h"

#include <QFileInfo>

namespace pel::matchcheck {

namespace {

// An integer, or a text that reads as one.
std::optional<qint64> idOf(const Json& record, const char* key)
{
    if (!record.is_object() || !record.contains(key))
        return std::nullopt;
    const Json& v = record[key];
    if (const std::optional<qint64> n = jsonInteger(v))
        return n;
    if (v.is_string()) {
        bool ok = false;
        // Outer spaces are allowed, but the rest must be a number as a whole: " 603 " gives 603,
        // "movie-603" gives none.
        const qint64 n = fromJsonString(v.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// A text "id" with a prefix, such as "series-123", does not read as a number, so "tvdb_id" is
// tried next.
std::optional<qint64> recordId(const Json& record)
{
    if (const std::optional<qint64> id = idOf(record, "id"))
        return id;
    return idOf(record, "tvdb_id");
}

std::optional<qint64> tmdbIdOfMovie(const Json& movie)
{
    if (!movie.is_object() || !movie.contains("remoteIds") || !movie["remoteIds"].is_array())
        return std::nullopt;
    // The first source whose name contains "moviedb" in any case decides. If its id cannot be read
    // the result is none, without trying later sources.
    for (const Json& remote : movie["remoteIds"])
        if (remote.is_object() && jsonText(remote, "sourceName").toLower().contains(QStringLiteral("moviedb")))
            return idOf(remote, "id");
    return std::nullopt;
}

}  // namespace

// `item` is taken by value so that it lives as long as the coroutine. `client` and `films` are
// only referred to and must outlive it.
QCoro::Task<std::optional<FileNameIdentity>> identifyFileNameOnline(MetadataProxyClient& client,
                                                                    servers::MediaServerItem item,
                                                                    MovieTmdbIdCache* films)
{
    if (!item.filePath || item.filePath->isEmpty())
        co_return std::nullopt;
    const ParsedContext parsed = parseMediaFileName(QFileInfo(*item.filePath).fileName(), *item.filePath);
    const QString title = parsed.value(ParsedKey::showName).toString().trimmed();
    if (title.isEmpty())
        co_return std::nullopt;
    const bool tv = parsed.value(ParsedKey::type).toString() == u"TV";
    JsonList results;
    if (tv)
        results = co_await client.searchSeries(title);
    else
        results = co_await client.searchMovies(title, std::nullopt);
    if (results.isEmpty())
        co_return std::nullopt;
    // Only the first search result is considered; the score below tells how well it fits.
    const Json record = results.front();
    const QString name = titleFor(client, record);
    if (name.isEmpty())
        co_return std::nullopt;
    FileNameIdentity identity;
    identity.name = name;
    identity.otherNames = collectCandidateNames(record);
    // Measured between the title parsed from the file name and the record's names.
    identity.score = bestNameScore(title, record).first;
    identity.kind = tv ? QStringLiteral("TV") : QStringLiteral("Movie");
    identity.tvdbId = recordId(record);
    // The further request for a film's details is made only from 90 up, the score
    // compareWithFileName requires before it trusts an identity.
    if (!tv && identity.score >= 90 && identity.tvdbId) {
        const qint64 film = *identity.tvdbId;
        MovieTmdbLookup cached;
        if (films)
            cached = co_await films->lookup(film);
        // A remembered "none" counts as found too and saves the request.
        if (cached.found) {
            identity.tmdbId = cached.tmdb;
        } else {
            const std::optional<Json> movie = co_await client.getMovie(film, std::nullopt);
            // Without a movie record nothing is remembered, so the film is asked about again next
            // time.
            if (movie) {
                identity.tmdbId = tmdbIdOfMovie(*movie);
                if (films)
                    co_await films->remember(film, identity.tmdbId);
            }
        }
    }
    co_return identity;
}

IdentityLookup onlineIdentityLookup(MetadataProxyClient& client, MovieTmdbIdCache* films)
{
    // The returned function holds plain pointers, so the client and the cache must outlive it and
    // every lookup it starts. A null `films` means working without a cache.
    MetadataProxyClient* c = &client;
    return [c, films](servers::MediaServerItem item) { return identifyFileNameOnline(*c, std::move(item), films); };
}

}  // namespace pel::matchcheck
