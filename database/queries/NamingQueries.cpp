// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/NamingQueries.h"

#include "database/access/AppDatabase.h"
#include "database/access/SqlBuild.h"

namespace pel::db {

// Holds the SQL behind renaming: it looks up and closes track record entries, moves library paths,
// reads names and folder facts, and maintains the rename queue and profiles. Conditions are built
// as text with one question mark per value, and the values are pushed in the same order, so a
// change to one side needs the same change to the other. Callers get raw rows for chosen columns,
// or typed records where just the clauses after the table are given. The path prefix rewrite is
// the one place that spans several tables, and it does so in a transaction.
QCoro::Task<QueryResult> trackRecordEntryFor(AppDatabase& database, QString batchId, QString target)
{
    Values args;
    args.push_back(Value(batchId));
    args.push_back(Value(target));
    auto awaitedValue = co_await database.select(
        QStringLiteral("SELECT id FROM track_record_entries WHERE batch_id = ? AND target_path = ? LIMIT 1"), args);
    co_return awaitedValue;
}

// Entries already undone are skipped by the reverted_at test, so a repeated call leaves the first
// undo time in place.
QCoro::Task<> markTrackRecordEntriesUndone(AppDatabase& database, QList<qint64> ids, qint64 revertedAtSeconds)
{
    // The time goes in first because its mark stands in SET, ahead of the id list.
    Values args{Value(revertedAtSeconds)};
    for (qint64 id : ids)
        args.push_back(Value(id));
    const QString sql =
        QStringLiteral("UPDATE track_record_entries SET reverted_at = ? WHERE reverted_at IS NULL AND id IN (") +
        placeholders(ids.size()) + u')';
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("track_record_entries"), UpdateKind::Update});
    co_await database.execute(sql, std::move(args), update);
}

QCoro::Task<QueryResult> cachedSeriesGenres(AppDatabase& database, qint64 tvdbId)
{
    Values args;
    args.push_back(Value(tvdbId));
    auto awaitedValue = co_await database.select(
        QStringLiteral("SELECT genres_json FROM cached_series WHERE tvdb_id = ? LIMIT 1"), args);
    co_return awaitedValue;
}

// The prefix is compared as plain text, so % and _ have no special meaning and case counts. `n`
// must be the length of `oldPrefix` in code points, as SQLite's substr counts characters and not
// UTF-16 units: an emoji is one here but two in QString::size(). A wrong `n` makes the comparison
// fail and changes nothing.
QCoro::Task<int> replaceLibraryPathPrefix(AppDatabase& database, QString oldPrefix, qint64 n, QString newPrefix)
{
    // The three tables change together or not at all, so the library is never left with half its
    // paths moved.
    std::function<QCoro::Task<int>(AppDatabase&)> rewrite = [oldPrefix, newPrefix,
                                                             n](AppDatabase& tx) -> QCoro::Task<int> {
        // A braced list iterated across co_await loses its array under GCC 12.
        static const char* const tables[] = {"library_episodes", "library_movies", "library_media_items"};
        int changed = 0;
        for (const char* table : tables) {
            QString sql =
                QStringLiteral("UPDATE ") + QString::fromLatin1(table) +
                QStringLiteral(" SET file_path = ? || substr(file_path, ?) WHERE substr(file_path, 1, ?) = ?");
            // substr counts from 1, so the part to keep starts at n + 1. With "/a/tv/" (n = 6)
            // replaced by "/b/", "/a/tv/x.mkv" keeps "x.mkv" from position 7 and becomes
            // "/b/x.mkv".
            Values args;
            args.push_back(Value(newPrefix));
            args.push_back(Value(n + 1));
            args.push_back(Value(n));
            args.push_back(Value(oldPrefix));
            std::optional<TableUpdate> update = TableUpdate{QString::fromLatin1(table), UpdateKind::Update};
            const ExecResult r = co_await tx.execute(std::move(sql), std::move(args), std::move(update));
            // Adds up the rows of all three tables, and the sum is the function's result.
            changed += int(r.changes);
        }
        co_return changed;
    };
    const int changed = co_await database.transaction(std::move(rewrite));
    co_return changed;
}

// instr looks for the literal text with case respected, so `text` needs no escaping as it would
// with LIKE. Rows whose details are NULL do not match.
QCoro::Task<QueryResult> trackRecordEntriesMentioning(AppDatabase& database, QString changeType, QString text)
{
    Values args;
    args.push_back(Value(changeType));
    args.push_back(Value(text));
    auto awaitedValue = co_await database.select(
        QStringLiteral("SELECT id FROM track_record_entries WHERE change_type = ? AND instr(details, ?) > 0"), args);
    co_return awaitedValue;
}

// Entries with the same changed_at come in no fixed order.
QCoro::Task<QList<TrackRecordEntry>> trackRecordNewestFirst(AppDatabase& database)
{
    auto awaitedValue = co_await database.selectRecords<TrackRecordEntry>(QStringLiteral("ORDER BY changed_at DESC"));
    co_return awaitedValue;
}

QCoro::Task<QueryResult> chosenNameOverrideRows(AppDatabase& database)
{
    QString sql = QStringLiteral(
        "SELECT id, kind, tvdb_id, tmdb_id, name FROM title_overrides "
        "WHERE kind IN ('show', 'movie') ORDER BY id");
    auto rows = co_await database.select(std::move(sql));
    co_return rows;
}

// Gives one row per episode, so a show's name repeats. trim also leaves out names made of spaces
// alone.
QCoro::Task<QueryResult> libraryShowNameRows(AppDatabase& database)
{
    QString showSql = QStringLiteral(
        "SELECT show_name, series_tmdb_id, series_tvdb_id, file_path FROM library_episodes "
        "WHERE show_name IS NOT NULL AND trim(show_name) <> '' ORDER BY id");
    auto rows = co_await database.select(std::move(showSql));
    co_return rows;
}

// The subquery only tests membership, so a series with fifty episodes is not repeated fifty times.
// A series that has no cached row is absent from the result.
QCoro::Task<QueryResult> cachedNamesOfLibrarySeries(AppDatabase& database)
{
    QString seriesSql = QStringLiteral(
        "SELECT tvdb_id, name FROM cached_series WHERE tvdb_id IN "
        "(SELECT DISTINCT series_tvdb_id FROM library_episodes WHERE series_tvdb_id IS NOT NULL) ORDER BY tvdb_id");
    auto rows = co_await database.select(std::move(seriesSql));
    co_return rows;
}

// Grouping folds several copies of a film into one row. GROUP BY treats NULLs as equal, so copies
// without ids fold together as well, and min(id) places the group where its first copy stands.
QCoro::Task<QueryResult> libraryFilmNameRows(AppDatabase& database)
{
    QString filmSql = QStringLiteral(
        "SELECT title, tmdb_id, tvdb_id, year FROM library_movies WHERE title IS NOT NULL AND title <> '' "
        "GROUP BY title, year, tvdb_id, tmdb_id ORDER BY min(id)");
    auto rows = co_await database.select(std::move(filmSql));
    co_return rows;
}

// Both base statements already end in a WHERE condition, which is why the paging part can be added
// with AND. Keep that when changing either one.
QCoro::Task<QueryResult> complianceRows(AppDatabase& database, bool films, qint64 afterId, qint64 limit)
{
    QString sql = films ? QStringLiteral(
                              "SELECT id, file_path, file_name, extension, title, year, tmdb_id, tvdb_id "
                              "FROM library_movies WHERE title IS NOT NULL AND trim(title) <> ''")
                        : QStringLiteral(
                              "SELECT id, file_path, file_name, extension, show_name, season, episode, "
                              "episode_title, series_tmdb_id, series_tvdb_id FROM library_episodes WHERE "
                              "show_name IS NOT NULL AND trim(show_name) <> ''");
    Values args;
    // With a limit of 0 or less `afterId` is ignored and the whole table is read.
    if (limit > 0) {
        sql += QStringLiteral(" AND id > ? ORDER BY id LIMIT ?");
        args.push_back(Value(afterId));
        args.push_back(Value(limit));
    } else {
        sql += QStringLiteral(" ORDER BY id");
    }
    auto rows = co_await database.select(std::move(sql), std::move(args));
    co_return rows;
}

QCoro::Task<QList<MediaItem>> renameQueueInOrder(AppDatabase& database)
{
    QString tail = QStringLiteral("ORDER BY id");
    auto rows = co_await database.selectRecords<MediaItem>(std::move(tail));
    co_return rows;
}

QCoro::Task<std::optional<MediaItem>> renameQueueItemById(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    auto row = co_await database.selectSingle<MediaItem>(QStringLiteral("WHERE id = ?"), std::move(args));
    co_return row;
}

// Rows come back by id and not in the order of `ids`. An id that is gone is simply absent, and one
// given twice still yields one row.
QCoro::Task<QList<MediaItem>> renameQueueItemsByIds(AppDatabase& database, QList<qint64> ids)
{
    QStringList marks;
    Values args;
    for (qint64 id : ids) {
        marks << QStringLiteral("?");
        args.push_back(Value(id));
    }
    auto rows = co_await database.selectRecords<MediaItem>(
        QStringLiteral("WHERE id IN (") + marks.join(u',') + QStringLiteral(") ORDER BY id"), std::move(args));
    co_return rows;
}

QCoro::Task<> deleteRenameQueueItems(AppDatabase& database, QList<qint64> ids)
{
    // The statement text stops at the open bracket, since executeInChunks supplies the ids and the
    // rest. At 500 a statement, 1,200 ids take three: 500, 500 and 200.
    const TableUpdate update{QStringLiteral("media_items"), UpdateKind::Delete};
    co_await database.executeInChunks(QStringLiteral("DELETE FROM media_items WHERE id IN ("), {}, ids, update);
}

QCoro::Task<QList<MediaItem>> renameQueueItemsUnder(AppDatabase& database, QString prefix, std::optional<QString> type)
{
    Values args;
    args.push_back(Value(qint64(prefix.size())));
    args.push_back(Value(prefix));
    QString tail = QStringLiteral("WHERE substr(original_path, 1, ?) = ?");
    // The type condition and its value are added together, which keeps marks and values in step.
    // Without a type, rows of all types match.
    if (type) {
        tail += QStringLiteral(" AND type = ?");
        args.push_back(Value(*type));
    }
    tail += QStringLiteral(" ORDER BY id");
    auto rows = co_await database.selectRecords<MediaItem>(tail, args);
    co_return rows;
}

namespace {

// "WHERE match_source = 'user' AND file_path IN (?, ...)" over the paths.
std::pair<QString, Values> userMatchedRowsAt(const QStringList& paths)
{
    QStringList marks;
    Values args;
    // Bound first because match_source has the first mark. Two paths therefore give three values.
    args.push_back(Value(QStringLiteral("user")));
    for (const QString& p : paths) {
        marks << QStringLiteral("?");
        args.push_back(Value(p));
    }
    // The same tail serves films and episodes, as both tables have these two columns. An empty
    // path list yields "IN ()", which SQLite accepts and which matches no row.
    return {QStringLiteral("WHERE match_source = ? AND file_path IN (") + marks.join(u',') + u')', args};
}

}  // namespace

QCoro::Task<QList<LibraryMovie>> userMatchedFilmsAt(AppDatabase& database, QStringList paths)
{
    const std::pair<QString, Values> where = userMatchedRowsAt(paths);
    auto rows = co_await database.selectRecords<LibraryMovie>(where.first, where.second);
    co_return rows;
}

QCoro::Task<QList<LibraryEpisode>> userMatchedEpisodesAt(AppDatabase& database, QStringList paths)
{
    const std::pair<QString, Values> where = userMatchedRowsAt(paths);
    auto rows = co_await database.selectRecords<LibraryEpisode>(where.first, where.second);
    co_return rows;
}

// Nothing is filtered here, so show names and ids may be NULL or blank and the caller has to allow
// for that.
QCoro::Task<QueryResult> episodeFolderRows(AppDatabase& database)
{
    QString episodeSql =
        QStringLiteral("SELECT file_path, show_name, series_tmdb_id, series_tvdb_id FROM library_episodes ORDER BY id");
    auto rows = co_await database.select(std::move(episodeSql));
    co_return rows;
}

QCoro::Task<QueryResult> cachedSeriesFolderRows(AppDatabase& database)
{
    QString seriesSql = QStringLiteral("SELECT tvdb_id, tmdb_id, name, first_aired FROM cached_series ORDER BY id");
    auto rows = co_await database.select(std::move(seriesSql));
    co_return rows;
}

QCoro::Task<QueryResult> filmFolderRows(AppDatabase& database)
{
    QString sql = QStringLiteral("SELECT file_path, title, tmdb_id, year FROM library_movies ORDER BY id");
    auto rows = co_await database.select(std::move(sql));
    co_return rows;
}

QCoro::Task<std::optional<RenameProfile>> renameProfileById(AppDatabase& database, qint64 id)
{
    QString tail = QStringLiteral("WHERE id = ?");
    Values args{Value(id)};
    auto row = co_await database.selectSingle<RenameProfile>(std::move(tail), std::move(args));
    co_return row;
}

// Deleting an id that does not exist changes nothing, and the caller is not told.
QCoro::Task<> deleteRenameProfile(AppDatabase& database, qint64 id)
{
    QString sql = QStringLiteral("DELETE FROM rename_profiles WHERE id = ?");
    Values args{Value(id)};
    std::optional<TableUpdate> update = TableUpdate{QStringLiteral("rename_profiles"), UpdateKind::Delete};
    co_await database.execute(std::move(sql), std::move(args), std::move(update));
}

namespace {

// SQL text with its own quotes and brackets, spliced straight after IN. The folder counts and the
// file list share it, so both mean the same thing by damaged.
const QString kOrgDamagedStatuses = QStringLiteral("('HashMismatch','StructuralError','FileNotFound')");

}  // namespace

// SQLite has no function for the last separator, so the folder is found by trimming. The inner
// replaces leave the path's characters without separators, and rtrim cuts those from the right
// until it meets a separator: "/tv/Dark/e1.mkv" becomes "/tv/Dark/". A path without separators
// gives an empty folder. The two counts have no alias, so read them by position.
QCoro::Task<QueryResult> folderFileCountRows(AppDatabase& database, Table table)
{
    auto rows = co_await database.select(
        QStringLiteral("SELECT rtrim(file_path, replace(replace(file_path, '/', ''), '\\', '')) AS folder, "
                       "COUNT(*), SUM(CASE WHEN integrity_status IN ") +
            kOrgDamagedStatuses + QStringLiteral(" THEN 1 ELSE 0 END) FROM ") + table.name() +
            QStringLiteral(" GROUP BY folder"),
        {});
    co_return rows;
}

// The inner query stops at 500 rows whose status is neither OK nor Unknown, then the outer one
// keeps the damaged statuses. Rows with some other status use up part of the 500, so fewer may
// come back.
QCoro::Task<QueryResult> damagedFileRows(AppDatabase& database, Table table)
{
    auto rows = co_await database.select(
        QStringLiteral("SELECT file_path, file_name, integrity_status, integrity_detail FROM (SELECT * FROM ") +
            table.name() +
            QStringLiteral(" WHERE integrity_status NOT IN ('OK', 'Unknown') LIMIT 500) WHERE integrity_status IN ") +
            kOrgDamagedStatuses,
        {});
    co_return rows;
}

// The caller supplies the finished pattern, with %, _ and ! in real names escaped by '!':
// "/tv/50!%/%" finds files under "/tv/50%/". Using '!' leaves the backslashes of Windows paths as
// plain characters. With no ORDER BY, which rows survive the cap is not fixed.
QCoro::Task<QList<LibraryEpisode>> episodesWithPathLike(AppDatabase& database, QString like)
{
    const QString tail = QStringLiteral("WHERE file_path LIKE ? ESCAPE '!' LIMIT 5000");
    Values args;
    args.push_back(Value(like));
    auto rows = co_await database.selectRecords<LibraryEpisode>(tail, std::move(args));
    co_return rows;
}

// Takes the same ready-made pattern as episodesWithPathLike, with the same escape and cap.
QCoro::Task<QList<LibraryMovie>> filmsWithPathLike(AppDatabase& database, QString like)
{
    const QString tail = QStringLiteral("WHERE file_path LIKE ? ESCAPE '!' LIMIT 5000");
    Values args;
    args.push_back(Value(like));
    auto rows = co_await database.selectRecords<LibraryMovie>(tail, std::move(args));
    co_return rows;
}

}  // namespace pel::db
