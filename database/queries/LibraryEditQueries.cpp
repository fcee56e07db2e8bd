// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/LibraryEditQueries.h"

#include "database/access/AppDatabase.h"
#include "database/access/SqlBuild.h"

namespace pel::db {

namespace {

// Holds the statements for looking up, deleting, renaming and overriding library entries. Each
// function builds its SQL, binds values in the order of the question marks and awaits the
// database. Table names are joined into the text because SQL cannot bind them, and writes also
// pass a `TableUpdate` naming the table and the kind of change. For folding shows together,
// `commonMatchOfShow` yields an id pair of the sort `renameShows` can store. `providerIdClause`
// supplies the condition that `isProviderIdStillUsed` runs.
Values oneEditArg(Value value)
{
    Values out;
    out.push_back(std::move(value));
    return out;
}

// "?, ?, ?" for an IN list of `n` values.
QString spacedPlaceholders(qsizetype n)
{
    // Zero values give an empty string, and SQLite accepts the resulting `IN ()` as matching no
    // row.
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// Absent, zero and negative ids all count as no id.
bool positiveId(const std::optional<qint64>& id)
{
    return id && *id > 0;
}

}  // namespace

QCoro::Task<> repointSubtitlePaths(AppDatabase& database, QList<QPair<QString, QString>> moved)
{
    // The lambda copies the list, so the work does not depend on this function's parameter.
    // Captures live in the closure and not in the coroutine's frame, so the closure must outlive
    // the run.
    std::function<QCoro::Task<>(AppDatabase&)> work = [moved](AppDatabase& tx) -> QCoro::Task<> {
        // A braced list iterated across co_await loses its array under GCC 12.
        static const char* const tables[] = {"library_episodes", "library_movies"};
        // Pairs apply in list order and later ones see earlier results: A to B followed by B to C
        // takes a row from A to C.
        for (const auto& [from, to] : moved)
            for (const char* name : tables) {
                const QString table = QString::fromLatin1(name);
                const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Update});
                Values args;
                args.push_back(Value(to));
                args.push_back(Value(from));
                // Runs on `tx`, so that every update belongs to the one transaction.
                co_await tx.execute(QStringLiteral("UPDATE ") + table +
                                        QStringLiteral(" SET subtitle_path = ? WHERE subtitle_path = ?"),
                                    std::move(args), update);
            }
    };
    co_await database.transaction(std::move(work));
}

// Selects a constant because the answer is whether a row came back; an empty result means the path
// is not in the table.
QCoro::Task<QueryResult> rowAtPath(AppDatabase& database, Table table, QString path)
{
    Values args;
    args.push_back(Value(path));
    auto found = co_await database.select(
        QStringLiteral("SELECT 1 FROM ") + table.name() + QStringLiteral(" WHERE file_path = ? LIMIT 1"), args);
    co_return found;
}

QCoro::Task<> deleteEpisodeRow(AppDatabase& database, qint64 id)
{
    const std::optional<TableUpdate> gone(TableUpdate{QStringLiteral("library_episodes"), UpdateKind::Delete});
    const Values args = oneEditArg(Value(id));
    co_await database.execute(QStringLiteral("DELETE FROM library_episodes WHERE id = ?"), args, gone);
}

QCoro::Task<> deleteFilmRows(AppDatabase& database, QList<qint64> ids)
{
    const std::optional<TableUpdate> gone(TableUpdate{QStringLiteral("library_movies"), UpdateKind::Delete});
    // Batches of 500 bound the number of parameters in one statement: 1200 ids run as 500, 500 and
    // 200, and an empty list runs nothing. Each batch is its own statement, so all-or-nothing
    // deletion needs a transaction around the call.
    for (qsizetype i = 0; i < ids.size(); i += 500) {
        const QList<qint64> chunk = ids.mid(i, 500);
        Values args;
        for (qint64 id : chunk)
            args.push_back(Value(id));
        co_await database.execute(
            QStringLiteral("DELETE FROM library_movies WHERE id IN (") + placeholders(chunk.size()) + u')', args, gone);
    }
}

// The pattern is bound as given, so the caller adds the wildcards. Any `%` or `_` that belongs to
// the path itself also acts as one.
QCoro::Task<QList<LibraryMovie>> filmsWithPathLikeAny(AppDatabase& database, QString like)
{
    const Values args = oneEditArg(Value(like));
    auto rows = co_await database.selectRecords<LibraryMovie>(QStringLiteral("WHERE file_path LIKE ?"), args);
    co_return rows;
}

QCoro::Task<QueryResult> wholeRowById(AppDatabase& database, Table table, qint64 id)
{
    const Values args = oneEditArg(Value(id));
    auto rows = co_await database.select(
        QStringLiteral("SELECT * FROM ") + table.name() + QStringLiteral(" WHERE id = ?"), args);
    co_return rows;
}

QCoro::Task<> deleteRowById(AppDatabase& database, Table table, qint64 id)
{
    const Values args = oneEditArg(Value(id));
    const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Delete});
    co_await database.execute(QStringLiteral("DELETE FROM ") + table.name() + QStringLiteral(" WHERE id = ?"), args,
                              update);
}

// A film with an overview still counts when its running time is NULL. Films without a positive
// tvdb_id are left out.
QCoro::Task<QueryResult> filmsWithoutDescriptionCount(AppDatabase& database)
{
    auto rows = co_await database.select(
        QStringLiteral("SELECT COUNT(id) AS n FROM library_movies WHERE (overview IS NULL OR overview = '' "
                       "OR runtime_minutes IS NULL) AND tvdb_id IS NOT NULL AND tvdb_id > 0 AND "
                       "is_missing = 0"));
    co_return rows;
}

QCoro::Task<QueryResult> unmatchedFilmCount(AppDatabase& database, bool tried)
{
    // Attempts for films are keyed by file path, so a film whose path changes counts as untried
    // until an attempt is stored under the new one.
    const QString films = QStringLiteral(
        "SELECT COUNT(*) AS n FROM library_movies WHERE tvdb_id IS NULL AND title IS NOT NULL AND TRIM(title) != '' "
        "AND %1 file_path IN (SELECT item_key FROM identify_attempts WHERE kind = 'movie')");
    // NOT binds more loosely than IN, so placed before the column it negates the whole membership
    // test.
    const QString negation = tried ? QString() : QStringLiteral("NOT");
    auto rows = co_await database.select(films.arg(negation));
    co_return rows;
}

QCoro::Task<QueryResult> unmatchedShowCount(AppDatabase& database, bool tried)
{
    // Attempts for shows are keyed by show name. DISTINCT makes a show with ten unmatched episodes
    // count once, and one unmatched episode is enough to include it.
    const QString shows = QStringLiteral(
        "SELECT COUNT(DISTINCT show_name) AS n FROM library_episodes WHERE series_tvdb_id IS NULL AND show_name IS NOT "
        "NULL AND TRIM(show_name) != '' AND %1 show_name IN (SELECT item_key FROM identify_attempts WHERE kind = "
        "'show')");
    const QString negation = tried ? QString() : QStringLiteral("NOT");
    auto rows = co_await database.select(shows.arg(negation));
    co_return rows;
}

QCoro::Task<QueryResult> episodesOfShows(AppDatabase& database, QStringList shows)
{
    Values names;
    for (const QString& n : std::as_const(shows))
        names.push_back(n);
    const QString readSql =
        QStringLiteral(
            "SELECT id, file_path, show_name, series_tvdb_id, series_tmdb_id, match_status, match_source, "
            "match_confidence, match_notes FROM library_episodes WHERE show_name IN (") +
        spacedPlaceholders(qsizetype(names.size())) + u')';
    auto rows = co_await database.select(readSql, names);
    co_return rows;
}

QCoro::Task<QueryResult> commonMatchOfShow(AppDatabase& database, QString show)
{
    // Groups by the pair of ids, so 5 episodes with tvdb 10 and no tmdb outrank 2 with tvdb 10 and
    // tmdb 20, and the first pair is returned with n = 5. No row comes back when no matched
    // episode has an id.
    const QString matchSql = QStringLiteral(
        "SELECT series_tvdb_id AS tvdb, series_tmdb_id AS tmdb, COUNT(*) AS n FROM library_episodes "
        "WHERE show_name = ? AND match_status = 'Matched' AND (series_tvdb_id IS NOT NULL OR "
        "series_tmdb_id IS NOT NULL) GROUP BY series_tvdb_id, series_tmdb_id ORDER BY n DESC LIMIT 1");
    Values intoArg;
    intoArg.push_back(Value(show));
    auto rows = co_await database.select(matchSql, intoArg);
    co_return rows;
}

QCoro::Task<qint64> renameShows(AppDatabase& database, QString into, std::optional<QPair<Value, Value>> kept,
                                QStringList shows)
{
    Values names;
    for (const QString& n : std::as_const(shows))
        names.push_back(n);
    QString sql = QStringLiteral("UPDATE library_episodes SET show_name = ?");
    Values args;
    args.push_back(Value(into));
    // With a kept match, every renamed episode becomes a user match at confidence 100; without
    // one, the match columns stay as they are.
    if (kept) {
        sql += QStringLiteral(
            ", series_tmdb_id = ?, series_tvdb_id = ?, match_status = 'Matched', match_notes = "
            "NULL, match_confidence = 100, match_source = 'user'");
        // `kept` holds the tvdb id first and the tmdb id second, while the SQL sets tmdb first,
        // hence the swapped order.
        args.push_back(kept->second);
        args.push_back(kept->first);
    }
    sql += QStringLiteral(" WHERE show_name IN (") + spacedPlaceholders(qsizetype(names.size())) + u')';
    // The names go last because WHERE follows SET: two shows with a kept match bind five values,
    // namely the new name, tmdb, tvdb and the two old names.
    args.insert(args.end(), names.begin(), names.end());
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("library_episodes"), UpdateKind::Update});
    const ExecResult done = co_await database.execute(sql, args, update);
    co_return done.changes;
}

QCoro::Task<QueryResult> titleOverridesOfKind(AppDatabase& database, QString kind)
{
    const Values args = oneEditArg(Value(kind));
    auto rows = co_await database.select(
        QStringLiteral("SELECT id, tvdb_id, tmdb_id, name, origin, service_name FROM title_overrides WHERE kind = ? "
                       "ORDER BY id"),
        args);
    co_return rows;
}

QCoro::Task<> updateTitleOverride(AppDatabase& database, TitleOverrideWrite values, qint64 id)
{
    // Follows the SET list, with the row id last for WHERE. All seven columns are overwritten, so
    // the caller must pass the complete override and not just what changed.
    Values args;
    args.push_back(Value(values.kind));
    args.push_back(values.tvdbId);
    args.push_back(values.tmdbId);
    args.push_back(Value(values.name));
    args.push_back(Value(values.origin));
    args.push_back(Value(values.serviceName));
    args.push_back(values.updatedAt);
    args.push_back(Value(id));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("title_overrides"), UpdateKind::Update});
    co_await database.execute(
        QStringLiteral("UPDATE title_overrides SET kind = ?, tvdb_id = ?, tmdb_id = ?, name = ?, origin = ?, "
                       "service_name = ?, updated_at = ? WHERE id = ?"),
        std::move(args), update);
}

QCoro::Task<> insertTitleOverride(AppDatabase& database, TitleOverrideWrite values)
{
    // Same order as in the update, without the id. A plain INSERT does not replace an existing
    // override, so changing one goes through `updateTitleOverride`.
    Values args;
    args.push_back(Value(values.kind));
    args.push_back(values.tvdbId);
    args.push_back(values.tmdbId);
    args.push_back(Value(values.name));
    args.push_back(Value(values.origin));
    args.push_back(Value(values.serviceName));
    args.push_back(values.updatedAt);
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("title_overrides"), UpdateKind::Insert});
    co_await database.execute(QStringLiteral("INSERT INTO title_overrides (kind, tvdb_id, tmdb_id, name, origin, "
                                             "service_name, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                              std::move(args), update);
}

QCoro::Task<> deleteTitleOverride(AppDatabase& database, qint64 id)
{
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("title_overrides"), UpdateKind::Delete});
    const Values args = oneEditArg(Value(id));
    co_await database.execute(QStringLiteral("DELETE FROM title_overrides WHERE id = ?"), args, update);
}

std::optional<ProviderIdClause> providerIdClause(const QString& kind, std::optional<qint64> tvdbId,
                                                 std::optional<qint64> tmdbId)
{
    // Any kind other than "show" gets the film columns.
    const bool show = kind == QLatin1String("show");
    ProviderIdClause clause;
    QStringList conditions;
    // Each condition is added together with its value, tvdb before tmdb, so the question marks and
    // `values` stay in step. For "show" with tvdb 81 and tmdb 0 the clause is `(series_tvdb_id =
    // ?)` with the single value 81.
    if (positiveId(tvdbId)) {
        conditions << (show ? QStringLiteral("series_tvdb_id = ?") : QStringLiteral("tvdb_id = ?"));
        clause.values << *tvdbId;
    }
    if (positiveId(tmdbId)) {
        conditions << (show ? QStringLiteral("series_tmdb_id = ?") : QStringLiteral("tmdb_id = ?"));
        clause.values << *tmdbId;
    }
    // Without a usable id there is no condition, and nullopt spares callers an empty pair of
    // brackets.
    if (conditions.isEmpty())
        return std::nullopt;
    // The brackets keep the OR together when a caller joins the clause to further conditions with
    // AND.
    clause.sql = u'(' + conditions.join(QStringLiteral(" OR ")) + u')';
    return clause;
}

QCoro::Task<bool> isProviderIdStillUsed(AppDatabase& database, QString kind, std::optional<qint64> tvdbId,
                                        std::optional<qint64> tmdbId)
{
    const std::optional<ProviderIdClause> clause = providerIdClause(kind, tvdbId, tmdbId);
    // With no usable id nothing can refer to it, so the answer is false without a query.
    if (!clause)
        co_return false;
    // Must choose the table by the same test as `providerIdClause`, since the series_ columns it
    // names for shows are those of library_episodes.
    const QString table =
        kind == QLatin1String("show") ? QStringLiteral("library_episodes") : QStringLiteral("library_movies");
    Values args;
    for (const qint64 id : clause->values)
        args.push_back(Value(id));
    // One row sharing either id is enough to count as used.
    const QString sql = QStringLiteral("SELECT 1 AS x FROM ") + table + QStringLiteral(" WHERE ") + clause->sql +
                        QStringLiteral(" LIMIT 1");
    const QueryResult found = co_await database.select(sql, args);
    co_return !found.isEmpty();
}

// The result is empty when the series is not cached, so check for a row before reading the name.
QCoro::Task<QueryResult> cachedSeriesName(AppDatabase& database, qint64 tvdbId)
{
    const Values args = oneEditArg(Value(tvdbId));
    auto rows =
        co_await database.select(QStringLiteral("SELECT name FROM cached_series WHERE tvdb_id = ? LIMIT 1"), args);
    co_return rows;
}

}  // namespace pel::db
