// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/IdentifyQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

namespace {
// "1,2,3" for an IN list of row ids (integers only, so nothing to escape).
QString rowIdList(const QList<qint64>& ids)
{
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    // An empty list gives an empty text, and SQLite accepts IN () as a set that matches no row, so
    // callers need no special case.
    return parts.join(QLatin1Char(','));
}
}  // namespace

// The order is that of the ids in the table, not of the list passed in. An id without a row is
// left out, and one given twice comes back once.
QCoro::Task<QList<LibraryEpisode>> episodesByIdsInOrder(AppDatabase& database, QList<qint64> ids)
{
    auto awaitedValue = co_await database.selectRecords<LibraryEpisode>(
        QString::fromUtf8("WHERE id IN (%1) ORDER BY id").arg(rowIdList(ids)));
    co_return awaitedValue;
}

// The same rules as episodesByIdsInOrder, for films: sorted by id, unknown ids left out, repeats
// returned once.
QCoro::Task<QList<LibraryMovie>> filmsByIdsInOrder(AppDatabase& database, QList<qint64> ids)
{
    auto awaitedValue = co_await database.selectRecords<LibraryMovie>(
        QString::fromUtf8("WHERE id IN (%1) ORDER BY id").arg(rowIdList(ids)));
    co_return awaitedValue;
}

// Reads everything in one worker job and hands rows to the steps in a fixed order: episodes show
// by show, then films, then, if wanted, the files of both tables. The steps run on the worker.
QCoro::Task<> readRoutingRows(AppDatabase& database, QStringList showNames, QList<qint64> filmIds,
                              RoutingReadSteps steps)
{
    std::function<void(SqliteConnection&)> read = [showNames, filmIds, steps](SqliteConnection& c) {
        // The callback gets the show's index in showNames, not its name, so the caller must keep
        // that list in the same order. A show whose episodes all carry a series id gives no rows.
        for (qsizetype i = 0; i < showNames.size(); ++i)
            c.queryEach(
                QString::fromUtf8("SELECT id, file_name, file_path FROM library_episodes WHERE show_name = ? AND "
                                  "series_tvdb_id IS NULL AND series_tmdb_id IS NULL ORDER BY id"),
                Values{Value(showNames[i])}, [&](const QStringList&, const Values& row) { steps.episode(i, row); });
        if (!filmIds.isEmpty())
            c.queryEach(
                QString::fromUtf8("SELECT id, file_name, file_path, title FROM library_movies WHERE id IN (%1) AND "
                                  "tmdb_id IS NULL AND tvdb_id IS NULL ORDER BY id")
                    .arg(rowIdList(filmIds)),
                {}, [&](const QStringList&, const Values& row) { steps.film(row); });
        // Asked only after the episode and film steps have run, so the answer may depend on what
        // they found. On false neither full table is read.
        if (!steps.wantFiles())
            return;
        const auto pass = [&](const QString& sql) {
            // Called at the start of each pass, so twice in all: before the episode files and
            // again before the film files.
            steps.beginFiles();
            c.queryEach(sql, {}, [&](const QStringList&, const Values& row) { steps.file(row); });
        };
        pass(QString::fromUtf8("SELECT file_path, file_name, series_tvdb_id, series_tmdb_id FROM library_episodes"));
        // Here the tmdb id comes before the tvdb id, the other way round from the episode pass.
        // Code that reads these columns by position has to know which pass it is in.
        pass(QString::fromUtf8("SELECT file_path, file_name, tmdb_id, tvdb_id FROM library_movies"));
    };
    co_await database.onWorker(std::move(read));
}

// A series is listed while at least one of its episode rows is not marked missing, and only once
// however many episodes it has.
QCoro::Task<QueryResult> presentSeriesTvdbIds(AppDatabase& database)
{
    auto awaitedValue = co_await database.select(QStringLiteral(
        "SELECT DISTINCT series_tvdb_id FROM library_episodes WHERE series_tvdb_id IS NOT NULL AND is_missing = 0"));
    co_return awaitedValue;
}

// Only adds the statement to the batch; nothing is written until the batch runs.
void addFilmFactsUpdate(WriteBatch& batch, qint64 id, std::optional<QString> overview,
                        std::optional<qint64> runtimeMinutes, std::optional<QString> genresJson)
{
    // Only the three columns, and what is not given is kept as the row holds
    // it at the time of writing, not as it was read before the lookups.
    static const QString sql = QStringLiteral(
        "UPDATE library_movies SET overview = COALESCE(?, overview), runtime_minutes = COALESCE(?, "
        "runtime_minutes), genres_json = COALESCE(?, genres_json, '[]') WHERE id = ?");
    Values args;
    // A value that is not given is bound as NULL, and COALESCE then falls back to the column. With
    // only a runtime of 95 given, the overview stays and the runtime becomes 95; genres stay too,
    // or become '[]' if the row had none.
    args.push_back(overview ? Value(*overview) : Value());
    args.push_back(runtimeMinutes ? Value(*runtimeMinutes) : Value());
    args.push_back(genresJson ? Value(*genresJson) : Value());
    args.push_back(Value(id));
    batch.add(sql, std::move(args), TableUpdate{QStringLiteral("library_movies"), UpdateKind::Update});
}

namespace {

// The parentheses are needed because this text is joined to other conditions with AND; without
// them the OR would let rows past those conditions. The IS NULL part keeps rows without a source,
// which <> alone would drop.
const QString kNotUserSource = QString::fromUtf8("(match_source IS NULL OR match_source <> 'user')");

// One write that announces its table.
QCoro::Task<ExecResult> identifyChange(AppDatabase& database, QString sql, Values args, const QString& table)
{
    // This function is not a coroutine: table is a reference and is read here, before the task is
    // returned, so a temporary passed by the caller is enough.
    std::optional<TableUpdate> update = TableUpdate{table, UpdateKind::Update};
    return database.execute(std::move(sql), std::move(args), std::move(update));
}

Values oneArg(Value value)
{
    Values out;
    out.push_back(std::move(value));
    return out;
}

}  // namespace

// Takes the whole show, rows matched by hand included, and in no fixed order.
QCoro::Task<QList<LibraryEpisode>> episodesOfShow(AppDatabase& database, QString showName)
{
    auto rows = co_await database.selectRecords<LibraryEpisode>(QString::fromUtf8("WHERE show_name = ?"),
                                                                oneArg(Value(showName)));
    co_return rows;
}

// Scores a show as a whole: every row of that name with a series tvdb id gets the same confidence
// and note, except those matched by hand. Both are plain Values, so a null one empties its column.
QCoro::Task<> writeShowMatchConfidence(AppDatabase& database, Value confidence, Value note, QString showName)
{
    Values args;
    // Pushed in the order of the placeholders: confidence, note, then the show name.
    args.push_back(confidence);
    args.push_back(note);
    args.push_back(Value(showName));
    const QString sql = QString::fromUtf8(
                            "UPDATE library_episodes SET match_confidence = ?, match_notes = ?, "
                            "match_source = 'auto' WHERE show_name = ? AND series_tvdb_id IS NOT "
                            "NULL AND ") +
                        kNotUserSource;
    co_await identifyChange(database, sql, std::move(args), QString::fromUtf8("library_episodes"));
}

// Unlike the show form this does not test match_source, and it sets the source to 'auto'. The id
// should therefore come from a list that already leaves out films matched by hand, as filmsToScore
// does.
QCoro::Task<> writeFilmMatchConfidence(AppDatabase& database, qint64 confidence, Value note, qint64 movieId)
{
    Values args;
    args.push_back(Value(confidence));
    args.push_back(note);
    args.push_back(Value(movieId));
    co_await identifyChange(database,
                            QString::fromUtf8("UPDATE library_movies SET match_confidence = ?, match_notes = ?, "
                                              "match_source = 'auto' WHERE id = ?"),
                            std::move(args), QString::fromUtf8("library_movies"));
}

// Empties the score and its note but leaves match_source alone. With the confidence gone,
// filmsToScore can pick the film again when only unscored ones are asked for.
QCoro::Task<> clearFilmMatchConfidence(AppDatabase& database, qint64 movieId)
{
    co_await identifyChange(
        database,
        QString::fromUtf8("UPDATE library_movies SET match_confidence = NULL, match_notes = NULL WHERE id = ?"),
        oneArg(Value(movieId)), QString::fromUtf8("library_movies"));
}

// A count without grouping yields exactly one row, so an unknown series gives 0 and not an empty
// result.
QCoro::Task<QueryResult> cachedEpisodeCountOf(AppDatabase& database, qint64 seriesTvdbId)
{
    auto rows =
        co_await database.select(QString::fromUtf8("SELECT count(id) FROM cached_episodes WHERE series_tvdb_id = ?"),
                                 oneArg(Value(seriesTvdbId)));
    co_return rows;
}

// DISTINCT covers all three columns, so a show can come back more than once: the same name and
// series with two different notes makes two rows.
QCoro::Task<QueryResult> showsToScore(AppDatabase& database, bool onlyUnscored)
{
    QString sql = QString::fromUtf8(
                      "SELECT DISTINCT show_name, series_tvdb_id, match_notes FROM library_episodes WHERE "
                      "series_tvdb_id IS NOT NULL AND show_name IS NOT NULL AND ") +
                  kNotUserSource;
    // Tested on each episode row, so a show is still listed when only some of its episodes lack a
    // score.
    if (onlyUnscored)
        sql += QString::fromUtf8(" AND match_confidence IS NULL");
    auto rows = co_await database.select(sql);
    co_return rows;
}

// Takes films with either id that were not matched by hand. The parentheses around the two id
// tests keep the OR from undoing the source test before it.
QCoro::Task<QList<LibraryMovie>> filmsToScore(AppDatabase& database, bool onlyUnscored)
{
    QString filmSql = QString::fromUtf8("WHERE ") + kNotUserSource +
                      QString::fromUtf8(" AND (tvdb_id IS NOT NULL OR tmdb_id IS NOT NULL)");
    if (onlyUnscored)
        filmSql += QString::fromUtf8(" AND match_confidence IS NULL");
    // Has to be added last, since the optional condition above still belongs to the WHERE part.
    filmSql += QString::fromUtf8(" ORDER BY id");
    auto rows = co_await database.selectRecords<LibraryMovie>(filmSql);
    co_return rows;
}

QCoro::Task<QList<IdentifyAttempt>> identifyAttemptsOf(AppDatabase& database, QString kind)
{
    auto rows =
        co_await database.selectRecords<IdentifyAttempt>(QString::fromUtf8("WHERE kind = ?"), oneArg(Value(kind)));
    co_return rows;
}

QCoro::Task<QueryResult> filmIdsAndPaths(AppDatabase& database)
{
    auto rows = co_await database.select(QString::fromUtf8("SELECT id, file_path FROM library_movies"));
    co_return rows;
}

// Pages by id instead of by offset: pass the last id received to get the next page. With ids 3, 5
// and 9 and a page size of 2, after 0 gives 3 and 5, and after 5 gives 9. Films that gain a tvdb
// id between calls do not shift later pages. A film with only a tmdb id still counts as unmatched
// here.
QCoro::Task<QList<LibraryMovie>> unmatchedFilmsAfter(AppDatabase& database, qint64 afterId, int pageSize)
{
    auto rows = co_await database.selectRecords<LibraryMovie>(
        QString::fromUtf8("WHERE tvdb_id IS NULL AND title IS NOT NULL AND id > ? ORDER BY id LIMIT %1").arg(pageSize),
        oneArg(Value(afterId)));
    co_return rows;
}

// Touches only rows without either series id and with one of the three listed states, so an
// episode that was matched in the meantime keeps its status.
QCoro::Task<> markShowMissed(AppDatabase& database, QString status, QString showName)
{
    Values args;
    args.push_back(Value(status));
    args.push_back(Value(showName));
    co_await identifyChange(database,
                            QString::fromUtf8("UPDATE library_episodes SET match_status = ? WHERE show_name = ? AND "
                                              "series_tvdb_id IS NULL AND series_tmdb_id IS NULL AND match_status IN "
                                              "('Unknown','Unidentified','Suspect')"),
                            std::move(args), QString::fromUtf8("library_episodes"));
}

// The conditions are tested again at the time of writing, so a film that has gained a tmdb id
// since it was read is left alone.
QCoro::Task<> markFilmUnidentified(AppDatabase& database, qint64 id)
{
    co_await identifyChange(database,
                            QString::fromUtf8("UPDATE library_movies SET match_status = 'Unidentified' WHERE "
                                              "id = ? AND tmdb_id IS NULL AND match_status IN "
                                              "('Unknown','Unidentified')"),
                            oneArg(Value(id)), QString::fromUtf8("library_movies"));
}

// The same guarded change as markFilmUnidentified, done for a whole list in one statement. With an
// empty list the statement still runs but matches nothing.
QCoro::Task<> markFilmsUnidentified(AppDatabase& database, QList<qint64> ids)
{
    co_await identifyChange(database,
                            QString::fromUtf8("UPDATE library_movies SET match_status = 'Unidentified' WHERE id "
                                              "IN (%1) AND tmdb_id IS NULL AND match_status IN "
                                              "('Unknown','Unidentified')")
                                .arg(rowIdList(ids)),
                            {}, QString::fromUtf8("library_movies"));
}

// Takes back 'Matched' from automatic matches that found the series but lack a season or episode
// number, and returns how many rows changed. A second run finds none of them, as their status is
// no longer 'Matched'.
QCoro::Task<qint64> markShowOnlyMatchesUnidentified(AppDatabase& database)
{
    const ExecResult r = co_await identifyChange(
        database,
        QStringLiteral("UPDATE library_episodes SET match_status = 'Unidentified' WHERE match_status = 'Matched' AND "
                       "match_source = 'auto' AND series_tvdb_id IS NOT NULL AND (season IS NULL OR episode IS NULL)"),
        {}, QString::fromUtf8("library_episodes"));
    co_return r.changes;
}

// The lowest ids come first, so the same call gives the same paths while the table is unchanged.
// SQLite reads a negative limit as no limit.
QCoro::Task<QueryResult> homeVideoPathsUpTo(AppDatabase& database, int limit)
{
    auto rows = co_await database.select(
        QString::fromUtf8(
            "SELECT file_path FROM library_media_items WHERE media_type = 'HomeVideo' ORDER BY id LIMIT %1")
            .arg(limit));
    co_return rows;
}

// The extension is lowered before the test, so .TIF matches as well; it has to be stored with its
// leading dot to be found.
QCoro::Task<QueryResult> renderOnlyPicturePathsUpTo(AppDatabase& database, int limit)
{
    auto rows = co_await database.select(
        QString::fromUtf8(
            "SELECT file_path FROM library_media_items WHERE media_type = 'Image' AND lower(extension) IN "
            "('.tif','.tiff','.avif','.heic','.heif') ORDER BY id LIMIT %1")
            .arg(limit));
    co_return rows;
}

// Only the tvdb id decides, so episodes with just a tmdb series id are included. The order by path
// is the one unmatchedShowFirstFileName relies on too.
QCoro::Task<QList<LibraryEpisode>> unmatchedEpisodesOfShow(AppDatabase& database, QString showName)
{
    auto rows = co_await database.selectRecords<LibraryEpisode>(
        QString::fromUtf8("WHERE show_name = ? AND series_tvdb_id IS NULL ORDER BY file_path"),
        oneArg(Value(showName)));
    co_return rows;
}

// Uses the same condition and order as unmatchedEpisodesOfShow, so it names the first file of that
// list without loading it. The result is empty when no episode is unmatched.
QCoro::Task<QueryResult> unmatchedShowFirstFileName(AppDatabase& database, QString showName)
{
    auto rows = co_await database.select(
        QString::fromUtf8("SELECT file_name FROM library_episodes WHERE show_name = ? AND series_tvdb_id IS NULL ORDER "
                          "BY file_path LIMIT 1"),
        oneArg(Value(showName)));
    co_return rows;
}

// Pages by name: pass the last name received to get the next page. DISTINCT makes each show appear
// once, so a page is counted in shows and not in episodes.
QCoro::Task<QueryResult> unmatchedShowNamesAfter(AppDatabase& database, QString after, int pageSize)
{
    auto rows = co_await database.select(
        QString::fromUtf8("SELECT DISTINCT show_name FROM library_episodes WHERE series_tvdb_id IS NULL AND "
                          "show_name IS NOT NULL AND show_name > ? ORDER BY show_name LIMIT %1")
            .arg(pageSize),
        oneArg(Value(after)));
    co_return rows;
}

// Gives one series id at most. If the show's episodes carry different ids, nothing fixes which of
// them is returned, and no row means that none is matched.
QCoro::Task<QueryResult> matchedSeriesOfShow(AppDatabase& database, QString showName)
{
    auto rows = co_await database.select(
        QString::fromUtf8("SELECT series_tvdb_id FROM library_episodes WHERE show_name = ? AND series_tvdb_id IS "
                          "NOT NULL LIMIT 1"),
        oneArg(Value(showName)));
    co_return rows;
}

}  // namespace pel::db
