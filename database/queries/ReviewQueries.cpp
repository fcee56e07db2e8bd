// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/ReviewQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

namespace {

// "?, ?, ?" for an IN list of `n` values.
QString reviewPlaceholders(qsizetype n)
{
    // Three values give "?, ?, ?" and none gives an empty text, which leaves "IN ()" in the
    // statement. SQLite accepts that and matches no row.
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

Values reviewTextValues(const QStringList& texts)
{
    Values out;
    for (const QString& t : texts)
        out.push_back(Value(t));
    return out;
}

}  // namespace

// The kind is bound first and the keys after it, in the order of the marks. All keys go into one
// statement, so their number plus one has to stay within SQLite's limit of bound values.
QCoro::Task<> forgetIdentifyAttempts(AppDatabase& database, QString kind, QStringList keys)
{
    if (keys.isEmpty())
        co_return;
    Values args;
    args.push_back(Value(kind));
    for (const QString& k : std::as_const(keys))
        args.push_back(Value(k));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("identify_attempts"), UpdateKind::Delete});
    co_await database.execute(QStringLiteral("DELETE FROM identify_attempts WHERE kind = ? AND item_key IN (") +
                                  reviewPlaceholders(keys.size()) + u')',
                              args, update);
}

// Call this after the episode rows have their new series ids, since a row that still carries the
// old id counts as a use. With ids 10, 20 and 30, keep set to 20 and an episode still on 10, only
// 30 is deleted.
QCoro::Task<> dropUnusedCachedSeries(AppDatabase& database, QList<qint64> tvdbIds, std::optional<qint64> keep)
{
    for (const qint64 id : std::as_const(tvdbIds)) {
        if (keep && *keep == id)
            continue;
        Values args;
        args.push_back(Value(id));
        // One matching row is enough to spare the series, so the probe stops at the first instead
        // of counting them.
        const QueryResult probe = co_await database.select(
            QStringLiteral("SELECT 1 FROM library_episodes WHERE series_tvdb_id = ? LIMIT 1"), args);
        if (!probe.isEmpty())
            continue;
        const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("cached_series"), UpdateKind::Delete});
        co_await database.execute(QStringLiteral("DELETE FROM cached_series WHERE tvdb_id = ?"), args, update);
    }
}

QCoro::Task<QList<LibraryEpisode>> episodesOfShowsInOrder(AppDatabase& database, QStringList shows)
{
    // Names are compared as stored, without trimming, unlike the grouping in
    // firstEpisodeOfEachShow. The result follows the row ids, not the order of the names passed
    // in.
    const Values names = reviewTextValues(shows);
    auto rows = co_await database.selectRecords<LibraryEpisode>(QStringLiteral("WHERE show_name IN (") +
                                                                    reviewPlaceholders(qsizetype(names.size())) +
                                                                    QStringLiteral(") ORDER BY id"),
                                                                names);
    co_return rows;
}

QCoro::Task<QList<IndexedSeriesRow>> indexedSeriesByTmdbId(AppDatabase& database, qint64 tmdbId)
{
    Values id;
    id.push_back(Value(tmdbId));
    auto rows = co_await database.selectRecords<IndexedSeriesRow>(QStringLiteral("WHERE tmdb_id = ?"), id);
    co_return rows;
}

QCoro::Task<> confirmUserMatches(AppDatabase& database, QStringList names, std::optional<qint64> episodeId,
                                 std::optional<qint64> movieId)
{
    // Both tables take the same marking, so it is written once. The spaces at its ends separate it
    // from the table name before and the WHERE after. Old notes are cleared because they described
    // the earlier match.
    const QString mark = QStringLiteral(
        " SET match_status = 'Matched', match_notes = NULL, match_confidence = 100, match_source = 'user' ");
    const QString byName = QStringLiteral("UPDATE library_episodes") + mark + QStringLiteral("WHERE show_name IN (") +
                           reviewPlaceholders(names.size()) + u')';
    const QString episodeById = QStringLiteral("UPDATE library_episodes") + mark + QStringLiteral("WHERE id = ?");
    const QString movieById = QStringLiteral("UPDATE library_movies") + mark + QStringLiteral("WHERE id = ?");
    const std::optional<TableUpdate> episodes(TableUpdate{QStringLiteral("library_episodes"), UpdateKind::Update});
    const std::optional<TableUpdate> movies(TableUpdate{QStringLiteral("library_movies"), UpdateKind::Update});
    const Values nameArgs = reviewTextValues(names);
    Values episodeArgs, movieArgs;
    if (episodeId)
        episodeArgs.push_back(Value(*episodeId));
    if (movieId)
        movieArgs.push_back(Value(*movieId));
    // The lambda is a coroutine that reads its captures from the closure, so the closure is kept
    // in a named local, which lives until the transaction has been awaited. Passing a temporary
    // that ends sooner would leave those captures dangling.
    const std::function<QCoro::Task<>(AppDatabase&)> action = [byName, episodeById, movieById, episodes, movies,
                                                               nameArgs, episodeArgs,
                                                               movieArgs](AppDatabase& tx) -> QCoro::Task<> {
        // Each statement runs only when it has something to bind, so confirming just a film sends
        // the last one alone. An episode that is also covered by a show name is updated twice with
        // the same values, which does no harm.
        if (!nameArgs.empty())
            co_await tx.execute(byName, nameArgs, episodes);
        if (!episodeArgs.empty())
            co_await tx.execute(episodeById, episodeArgs, episodes);
        if (!movieArgs.empty())
            co_await tx.execute(movieById, movieArgs, movies);
    };
    co_await database.transaction<void>(action);
}

QCoro::Task<QList<LibraryEpisode>> firstEpisodeOfEachShow(AppDatabase& database)
{
    // CASE gives the id of a matched row and null for others, and MIN skips nulls, so COALESCE
    // falls back to the lowest id only when no row is matched. A show with ids 4 (no series id), 7
    // (series id 0) and 9 (a real one) yields 9; without the last it yields 4. Names are grouped
    // trimmed, so stray spaces do not split a show, and blank names are left out.
    auto rows = co_await database.selectRecords<LibraryEpisode>(QStringLiteral(
        "WHERE id IN (SELECT COALESCE(MIN(CASE WHEN series_tvdb_id IS NOT NULL AND series_tvdb_id <> 0 THEN id END), "
        "MIN(id)) FROM library_episodes WHERE TRIM(COALESCE(show_name, '')) <> '' GROUP BY TRIM(show_name)) "
        "ORDER BY id"));
    co_return rows;
}

QCoro::Task<QList<LibraryMediaItem>> homeMediaItemsInOrder(AppDatabase& database, QList<qint64> ids)
{
    Values args;
    for (qint64 id : std::as_const(ids))
        args.push_back(Value(id));
    // Ids without a row are simply absent and the order is by id, so the result cannot be paired
    // with the input list by position.
    auto rows = co_await database.selectRecords<LibraryMediaItem>(
        QStringLiteral("WHERE id IN (") + reviewPlaceholders(ids.size()) + QStringLiteral(") ORDER BY id"), args);
    co_return rows;
}

QCoro::Task<QueryResult> queuedOriginalPaths(AppDatabase& database, QStringList paths)
{
    // A path held by several queue rows comes back once for each of them, and paths not in the
    // queue are left out.
    const QString sql = QStringLiteral("SELECT original_path FROM media_items WHERE original_path IN (") +
                        reviewPlaceholders(paths.size()) + u')';
    auto rows = co_await database.select(sql, reviewTextValues(paths));
    co_return rows;
}

}  // namespace pel::db
