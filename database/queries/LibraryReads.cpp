// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/LibraryReads.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

// Builds SELECT statements over the library and related tables, awaits them on the `AppDatabase`
// passed in, and hands back plain lists, sets, records or raw `QueryResult`s. Values travel as
// bound `?` arguments, while table and column names are joined into the SQL text because SQL
// cannot bind identifiers. Reads that take a list of paths or ids split it into chunks and gather
// the answers in one container. Strings and lists are taken by value so that the coroutine owns
// them across its suspensions, but the database is held by reference and must outlive the task.
QCoro::Task<QList<std::optional<QDateTime>>> missingRemovalDues(AppDatabase& database, Table table)
{
    const QueryResult result = co_await database.select(QStringLiteral("SELECT removal_due_at FROM ") + table.name() +
                                                        QStringLiteral(" WHERE is_missing = 1"));
    QList<std::optional<QDateTime>> dues;
    dues.reserve(qsizetype(result.rows.size()));
    // One entry is added per missing row, so the list's size is also the number of missing rows; a
    // NULL or non-integer date still counts, as `nullopt`.
    for (const Values& row : result.rows) {
        if (row.empty() || !row.front().isInteger())
            dues.append(std::nullopt);
        else
            dues.append(dateTimeFromStoredSeconds(row.front().integer()));
    }
    co_return dues;
}

QCoro::Task<QStringList> libraryRootPaths(AppDatabase& database)
{
    const QueryResult rows = co_await database.select(QStringLiteral("SELECT path FROM library_roots"), {});
    QStringList roots;
    for (const auto& row : rows.rows)
        if (!row[0].isNull())
            roots << row[0].text();
    co_return roots;
}

// Asks in chunks and merges the answers in a set, so a path listed twice or held by several tables
// comes back once. An empty list runs no query and gives an empty set. For 650 paths the chunks
// are 300, 300 and 50, binding 900, 900 and 150 values.
QCoro::Task<QSet<QString>> libraryPathsAmong(AppDatabase& database, QStringList paths)
{
    // Three tables take each value once: kept under the engine's limit of bound values.
    constexpr qsizetype kChunk = 300;
    QSet<QString> held;
    for (qsizetype start = 0; start < paths.size(); start += kChunk) {
        const QStringList part = paths.mid(start, kChunk);
        QStringList marks;
        for (qsizetype i = 0; i < part.size(); ++i)
            marks.append(QStringLiteral("?"));
        // The same clause is used in all three SELECTs, so each of them has its own run of
        // `part.size()` marks to fill.
        const QString in = QStringLiteral(" WHERE file_path IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        Values args;
        // Marks are filled from left to right across the whole UNION, so the full chunk is
        // appended once per SELECT. The 3 must match the number of SELECTs below, or the count of
        // bound values no longer fits the statement.
        for (int table = 0; table < 3; ++table)
            for (const QString& path : part)
                args.push_back(Value(path));
        const QueryResult rows =
            co_await database.select(QStringLiteral("SELECT file_path FROM library_episodes") + in +
                                         QStringLiteral(" UNION SELECT file_path FROM library_movies") + in +
                                         QStringLiteral(" UNION SELECT file_path FROM library_media_items") + in,
                                     std::move(args));
        for (const Values& row : rows.rows)
            if (!row.empty() && row[0].isText())
                held.insert(row[0].text());
    }
    co_return held;
}

// Rows come back in the database's order within a chunk, and ids without a row add nothing, so
// results cannot be matched to `ids` by position. An id repeated within one chunk of 500 yields
// one entry; repeated across two chunks it yields two.
QCoro::Task<QList<PathAndName>> pathsAndNamesByIds(AppDatabase& database, Table table, QString nameColumn,
                                                   QList<qint64> ids)
{
    // Selecting the literal NULL keeps the result two columns wide, so `r[1]` exists below and
    // turns into an empty name. A given name is joined in as SQL text and must be a column of
    // `table`.
    const QString name = nameColumn.isEmpty() ? QStringLiteral("NULL") : nameColumn;
    QList<PathAndName> out;
    // Kept under the engine's limit of bound values.
    for (qsizetype start = 0; start < ids.size(); start += 500) {
        const QList<qint64> chunk = ids.mid(start, 500);
        QStringList marks;
        Values args;
        for (qint64 id : chunk) {
            marks.push_back(QStringLiteral("?"));
            args.push_back(Value(id));
        }
        const QueryResult rows =
            co_await database.select(QStringLiteral("SELECT file_path, ") + name + QStringLiteral(" FROM ") +
                                         table.name() + QStringLiteral(" WHERE id IN (") + marks.join(u',') + u')',
                                     args);
        for (const auto& r : rows.rows)
            out.push_back(
                PathAndName{r[0].isNull() ? QString() : r[0].text(), r[1].isNull() ? QString() : r[1].text()});
    }
    co_return out;
}

namespace {

// Gives the text that follows FROM, which for reverted entries already includes a WHERE clause; a
// caller therefore cannot append a second WHERE to it.
QString countedFrom(CountedRows which)
{
    switch (which) {
        case CountedRows::sortbayItems: return QStringLiteral("media_items");
        case CountedRows::libraryEpisodes: return QStringLiteral("library_episodes");
        case CountedRows::libraryMovies: return QStringLiteral("library_movies");
        case CountedRows::trackRecordEntries: return QStringLiteral("track_record_entries");
        case CountedRows::trackRecordReverted:
            return QStringLiteral("track_record_entries WHERE reverted_at IS NOT NULL");
        case CountedRows::transcodeQueueRows: return QStringLiteral("transcode_queue_items");
        case CountedRows::auditLogRows: return QStringLiteral("audit_log_entries");
    }
    // Each enumerator returns above, so this is reached only by a value outside the enumeration.
    return QStringLiteral("media_items");
}

}  // namespace

// Shares `countedFrom` with `countRows`, so the logged text matches what the query really counts.
QString countedRowsText(CountedRows which)
{
    return countedFrom(which);
}

QCoro::Task<qint64> countRows(AppDatabase& database, CountedRows which)
{
    const QueryResult result =
        co_await database.select(QStringLiteral("SELECT COUNT(*) AS n FROM ") + countedFrom(which));
    // The column is looked up by its alias `n`; a negative index means the result has no such
    // column and is treated like an empty result, giving zero.
    const int n = result.columnIndex(QStringLiteral("n"));
    if (result.rows.empty() || n < 0 || !result.rows.front()[size_t(n)].isInteger())
        co_return qint64(0);
    co_return result.rows.front()[size_t(n)].integer();
}

// The text passed on is just the tail of a statement; the record type stands for the table and its
// columns.
QCoro::Task<QList<PlaylistRow>> playlistRowsById(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    auto awaitedValue = co_await database.selectRecords<PlaylistRow>(QStringLiteral("WHERE id = ?"), args);
    co_return awaitedValue;
}

QCoro::Task<std::optional<LibraryEpisode>> libraryEpisodeById(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    auto row = co_await database.selectSingle<LibraryEpisode>(QStringLiteral("WHERE id = ?"), std::move(args));
    co_return row;
}

QCoro::Task<std::optional<LibraryMovie>> libraryMovieById(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    auto row = co_await database.selectSingle<LibraryMovie>(QStringLiteral("WHERE id = ?"), std::move(args));
    co_return row;
}

// Returns a list so that several rows sharing one path all reach the caller, where
// `libraryEpisodeAtPath` accepts one at most.
QCoro::Task<QList<LibraryEpisode>> libraryEpisodesAtPath(AppDatabase& database, QString path)
{
    Values args;
    args.push_back(Value(path));
    auto rows = co_await database.selectRecords<LibraryEpisode>(QStringLiteral("WHERE file_path = ?"), std::move(args));
    co_return rows;
}

QCoro::Task<QList<LibraryEpisode>> subtitledEpisodes(AppDatabase& database)
{
    auto rows = co_await database.selectRecords<LibraryEpisode>(QStringLiteral("WHERE has_subtitle = 1"));
    co_return rows;
}

QCoro::Task<QList<LibraryMovie>> subtitledMovies(AppDatabase& database)
{
    auto rows = co_await database.selectRecords<LibraryMovie>(QStringLiteral("WHERE has_subtitle = 1"));
    co_return rows;
}

QCoro::Task<std::optional<LibraryEpisode>> libraryEpisodeAtPath(AppDatabase& database, QString path)
{
    const Values args{Value(path)};
    auto row = co_await database.selectSingle<LibraryEpisode>(QStringLiteral("WHERE file_path = ?"), args);
    co_return row;
}

QCoro::Task<std::optional<LibraryMovie>> libraryMovieAtPath(AppDatabase& database, QString path)
{
    const Values args{Value(path)};
    auto row = co_await database.selectSingle<LibraryMovie>(QStringLiteral("WHERE file_path = ?"), args);
    co_return row;
}

// Hands back the raw result, so callers depend on the column names and their order here: season,
// episode, file name. A series without present episodes gives no rows.
QCoro::Task<QueryResult> presentEpisodesOfSeries(AppDatabase& database, qint64 seriesTvdbId)
{
    Values args;
    args.push_back(Value(seriesTvdbId));
    auto rows = co_await database.select(QStringLiteral("SELECT season, episode, file_name FROM library_episodes "
                                                        "WHERE series_tvdb_id = ? AND is_missing = 0"),
                                         args);
    co_return rows;
}

// Reads the whole table apart from missing rows, with no limit. As above, the column list is part
// of what callers rely on.
QCoro::Task<QueryResult> presentEpisodeFacts(AppDatabase& database)
{
    auto rows = co_await database.select(
        QStringLiteral("SELECT id, file_path, show_name, series_tvdb_id, season, episode, file_name "
                       "FROM library_episodes WHERE is_missing = 0"));
    co_return rows;
}

}  // namespace pel::db
