// SPDX-License-Identifier: GPL-3.0-or-later
// Queries on the episode and film tables.
#include "database/migrate/SchemaIndexes.h"
#include "database/access/AppDatabase.h"

#include "core/text/PathRange.h"

#include <QSet>

namespace pel::db {

namespace {

// The outer parentheses let callers append " AND is_missing = 0": AND binds tighter than OR, so
// without them the check would apply to the frame_rate test alone. An empty video_codec counts as
// missing, but for tracks_json and frame_rate only NULL does.
const char* const kMissingFileData =
    "(video_codec IS NULL OR video_codec = '' OR tracks_json IS NULL OR frame_rate IS NULL)";
// Starts with " AND" because refreshTail appends it to a finished WHERE clause. A row with
// file_data_checked_at set is left out even when its columns are still empty, so a file that
// yields no more data is not picked again and again.
const char* const kIncomplete =
    " AND file_data_checked_at IS NULL AND (video_codec IS NULL OR video_codec = '' OR bitrate_kbps IS NULL OR "
    "frame_rate IS NULL OR tracks_json IS NULL OR hdr_format IS NULL OR hdr_format = '')";

// The rows of either video table a readability check is owed, and those
// with a subtitle beside them.
const char* const kDueForReadabilityCheck =
    "WHERE (integrity_checked_at IS NULL OR file_modified_at > integrity_checked_at) AND is_missing = 0 LIMIT ?";
// Has no LIMIT, unlike the readability condition: callers get every matching row at once.
const char* const kWithSubtitlePath = "WHERE is_missing = 0 AND subtitle_path IS NOT NULL AND subtitle_path != ''";

QString tail(const char* text)
{
    return QString::fromLatin1(text);
}

// Builds one page of a walk through a table by id. The caller passes the last id it received as
// `afterId`: 0 gives the first rows, and if that page ends at id 512, the next call passes 512.
// Rows changed between pages therefore neither shift nor repeat the ones still to come. `args`
// receives the values in the order of the question marks.
QString refreshTail(bool onlyIncomplete, const std::optional<QStringList>& roots, qint64 afterId, Values& args)
{
    // Must be pushed before pathUnderAnyRootSql adds its values, since "id > ?" is the first mark
    // in the text.
    args.push_back(Value(afterId));
    // The root tests come back joined by OR with nothing around them, so they are wrapped here to
    // stay under the is_missing and id conditions.
    QString where = QStringLiteral("WHERE is_missing = 0 AND id > ? AND (") +
                    pathUnderAnyRootSql(QStringLiteral("file_path"), roots, args) + QLatin1Char(')');
    if (onlyIncomplete)
        where += QString::fromLatin1(kIncomplete);
    return where + QStringLiteral(" ORDER BY id ASC LIMIT 200");
}

// Times are stored as whole seconds, the milliseconds cut off: 1700000000999 becomes 1700000000.
// An absent or invalid time is stored as NULL.
Value storedTime(const std::optional<QDateTime>& t)
{
    return t && t->isValid() ? Value(qint64(epochMSecs(*t) / 1000)) : Value();
}

// Only an absent text becomes NULL; an empty one is stored as an empty text.
Value optionalText(const std::optional<QString>& t)
{
    return t ? Value(*t) : Value();
}

// The two statements of a save of whole rows: an insert of every column but
// the id (a taken path leaves the row out) and an update of every column by id.
struct RowWrites {
    QString table;
    QString insert;
    QString update;
};

// Builds the statements once per record type, on first use. Initialisation of a function's static
// is thread-safe in C++, which matters because saveWholeRows calls this both before it hands over
// its job and inside the job on the worker.
template <class Rec>
const RowWrites& rowWritesOf()
{
    static const RowWrites writes = [] {
        const TableDescriptor& t = Rec::table();
        QStringList all;
        for (const ColumnDescriptor& c : t.columns)
            all << QString::fromUtf8(c.name);
        QStringList withoutId = all;
        // Without the id column the engine assigns the id of a new row. The order of the remaining
        // columns is kept, as the values are bound by position.
        withoutId.removeAll(QStringLiteral("id"));
        const QString table = QString::fromLatin1(t.name);
        return RowWrites{table, insertSql(table, withoutId, InsertMode::OrIgnore), updateByIdSql(table, all)};
    }();
    return writes;
}

// Whether any record of the table could fail write validation: only a length
// rule or a required date-time (an invalid one stores NULL) can refuse the
// values of a whole record.
bool recordsNeedValidation(const TableDescriptor& t)
{
    for (const ColumnDescriptor& c : t.columns)
        if (c.hasLengthCheck() || (c.kind == ColumnKind::DateTime && !c.nullable))
            return true;
    return false;
}

// Saves whole rows as one job on the worker: rows without an id yet are
// inserted, the rest updated by id. Each row's stored values are bound
// straight to one prepared statement per kind of write, in one transaction
// (or the caller's), so no per-row column maps or statement texts are built.
template <class Rec>
QCoro::Task<> saveWholeRows(AppDatabase& db, QList<Rec> rows)
{
    // Worked out once per record type. Tables without such a rule skip building a companion for
    // each row.
    static const bool validate = recordsNeedValidation(Rec::table());
    if (validate) {
        // Checks all rows before the job is queued, so one invalid row throws before anything is
        // written.
        for (const Rec& r : std::as_const(rows))
            WriteBatch::throwIfInvalid(r.toCompanion(), r.id < 1);
    }
    const QString table = rowWritesOf<Rec>().table;
    QList<TableUpdate> updates;
    // Collects what listeners are told: at most one insert and one update entry, however many rows
    // there are. The loop stops at two because no third kind can occur.
    for (const Rec& r : std::as_const(rows)) {
        const TableUpdate u{table, r.id < 1 ? UpdateKind::Insert : UpdateKind::Update};
        if (!updates.contains(u))
            updates << u;
        if (updates.size() == 2)
            break;
    }
    // SQLite does not nest BEGIN. Inside a caller's transaction the rows simply join it, and that
    // caller's commit or rollback decides about them.
    const bool ownTransaction = !db.inTransaction();
    std::function<void(SqliteConnection&)> fn = [rows, ownTransaction](SqliteConnection& c) {
        const RowWrites& writes = rowWritesOf<Rec>();
        const auto saveAll = [&c, &rows, &writes] {
            // Each statement is prepared when the first row needs it, so a save of updates alone
            // never prepares the insert.
            sqlite3_stmt* insert = nullptr;
            sqlite3_stmt* update = nullptr;
            for (const Rec& r : rows) {
                Values values = r.toValues();
                if (r.id < 1) {
                    if (!insert)
                        insert = c.prepared(writes.insert);
                    // Skips the first value, the id, to match the insert's column list. This
                    // relies on id being the first value that toValues gives; the other values
                    // must follow in the order of the table's columns.
                    c.run(insert, std::span<const Value>(values).subspan(1));
                } else {
                    if (!update)
                        update = c.prepared(writes.update);
                    // The id is bound twice: once among the columns being set and once more at the
                    // end for the statement's WHERE.
                    values.push_back(Value(r.id));
                    c.run(update, values);
                }
            }
        };
        if (ownTransaction)
            c.transact(saveAll);
        else
            saveAll();
    };
    co_await db.onWorker(std::move(fn));
    // Reached only when the job did not throw. The kinds come from the rows handed in, so an
    // insert is announced even if its row was left out for a taken path.
    db.notifyTableUpdates(updates);
}

}  // namespace

// Builds a test for paths below any of the roots. No list at all means no restriction, while an
// empty list matches nothing. Each root adds two values to `args`, lower bound first. The tests
// are joined by OR without outer parentheses, so a caller combining them with AND must wrap the
// result. A range comparison needs no escaping of % or _ in folder names, as LIKE would.
QString pathUnderAnyRootSql(const QString& column, const std::optional<QStringList>& roots, Values& args)
{
    if (!roots)
        return QStringLiteral("1 = 1");
    if (roots->isEmpty())
        return QStringLiteral("1 = 0");
    QStringList tests;
    for (QString root : *roots) {
        // Reduces any number of trailing slashes to one: "/media//" becomes "/media" and then
        // "/media/". The size check keeps the root "/" from being emptied.
        while (root.endsWith(QLatin1Char('/')) && root.size() > 1)
            root.chop(1);
        // The closing slash keeps "/media/tv" from also matching "/media/tv2/a.mkv".
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        // One arg call fills both places of %1. The lower bound is included, the upper one is not.
        tests << QStringLiteral("(%1 >= ? AND %1 < ?)").arg(quoteIdentifier(column));
        args.push_back(Value(root));
        args.push_back(Value(prefixRangeUpperBound(root)));
    }
    return tests.join(QStringLiteral(" OR "));
}

// There is no ORDER BY, so which rows fill the limit is up to the engine. A film leaves the
// selection once its missing columns are filled.
QCoro::Task<QList<LibraryMovie>> AppDatabase::moviesMissingFileData(int limit)
{
    Values args;
    args.push_back(Value(limit));
    auto awaitedValue = co_await selectRecords<LibraryMovie>(
        QString::fromLatin1("WHERE ") + tail(kMissingFileData) + QString::fromLatin1(" AND is_missing = 0 LIMIT ?"),
        std::move(args));
    co_return awaitedValue;
}

QCoro::Task<QList<LibraryEpisode>> AppDatabase::episodesMissingFileData(int limit)
{
    Values args;
    args.push_back(Value(limit));
    auto awaitedValue = co_await selectRecords<LibraryEpisode>(
        QString::fromLatin1("WHERE ") + tail(kMissingFileData) + QString::fromLatin1(" AND is_missing = 0 LIMIT ?"),
        std::move(args));
    co_return awaitedValue;
}

QCoro::Task<QList<LibraryMovie>> AppDatabase::moviesForFileDataRefresh(qint64 afterId, bool onlyIncomplete,
                                                                       std::optional<QStringList> roots)
{
    Values args;
    // Kept as a statement of its own: `args` must be filled before it is moved, and the order in
    // which call arguments are evaluated is not fixed.
    const QString where = refreshTail(onlyIncomplete, roots, afterId, args);
    auto awaitedValue = co_await selectRecords<LibraryMovie>(where, std::move(args));
    co_return awaitedValue;
}

QCoro::Task<QList<LibraryEpisode>> AppDatabase::episodesForFileDataRefresh(qint64 afterId, bool onlyIncomplete,
                                                                           std::optional<QStringList> roots)
{
    Values args;
    const QString where = refreshTail(onlyIncomplete, roots, afterId, args);
    auto awaitedValue = co_await selectRecords<LibraryEpisode>(where, std::move(args));
    co_return awaitedValue;
}

// A film is due when it was never checked or when its file changed after the check. With a NULL
// file_modified_at the comparison is not true, so such a film is due only until its first check.
QCoro::Task<QList<LibraryMovie>> AppDatabase::moviesDueForReadabilityCheck(int limit)
{
    Values args;
    args.push_back(Value(limit));
    auto awaitedValue = co_await selectRecords<LibraryMovie>(tail(kDueForReadabilityCheck), std::move(args));
    co_return awaitedValue;
}

QCoro::Task<QList<LibraryEpisode>> AppDatabase::episodesDueForReadabilityCheck(int limit)
{
    Values args;
    args.push_back(Value(limit));
    auto awaitedValue = co_await selectRecords<LibraryEpisode>(tail(kDueForReadabilityCheck), std::move(args));
    co_return awaitedValue;
}

QCoro::Task<QList<LibraryMovie>> AppDatabase::moviesWithSubtitlePath()
{
    auto awaitedValue = co_await selectRecords<LibraryMovie>(tail(kWithSubtitlePath));
    co_return awaitedValue;
}

QCoro::Task<QList<LibraryEpisode>> AppDatabase::episodesWithSubtitlePath()
{
    auto awaitedValue = co_await selectRecords<LibraryEpisode>(tail(kWithSubtitlePath));
    co_return awaitedValue;
}

// Does not look at is_missing, so a film marked missing is found too.
QCoro::Task<std::optional<LibraryMovie>> AppDatabase::movieByPath(QString path)
{
    Values args;
    args.push_back(Value(path));
    auto awaitedValue =
        co_await selectSingle<LibraryMovie>(QString::fromLatin1("WHERE file_path = ? LIMIT 1"), std::move(args));
    co_return awaitedValue;
}

QCoro::Task<std::optional<LibraryEpisode>> AppDatabase::episodeByPath(QString path)
{
    Values args;
    args.push_back(Value(path));
    auto awaitedValue =
        co_await selectSingle<LibraryEpisode>(QString::fromLatin1("WHERE file_path = ? LIMIT 1"), std::move(args));
    co_return awaitedValue;
}

// Pages by id like the file data refresh. `afterId` has to advance, because a film whose details
// stay empty still matches and would otherwise come back in each page.
QCoro::Task<QList<LibraryMovie>> AppDatabase::moviesLackingDetails(qint64 afterId)
{
    Values args;
    args.push_back(Value(afterId));
    auto awaitedValue = co_await selectRecords<LibraryMovie>(
        QString::fromLatin1("WHERE (overview IS NULL OR overview = '' OR runtime_minutes IS NULL OR genres_json IS "
                            "NULL) AND tvdb_id IS NOT NULL AND tvdb_id > 0 AND is_missing = 0 AND id > ? ORDER BY id "
                            "ASC LIMIT 150"),
        std::move(args));
    co_return awaitedValue;
}

// Needs no provider id, unlike moviesLackingDetails; the paging by `afterId` works the same way.
QCoro::Task<QList<LibraryMovie>> AppDatabase::moviesWithoutPoster(qint64 afterId)
{
    Values args;
    args.push_back(Value(afterId));
    auto awaitedValue = co_await selectRecords<LibraryMovie>(
        QString::fromLatin1("WHERE (poster_url IS NULL OR poster_url = '') AND is_missing = 0 AND id > ? ORDER BY id "
                            "ASC LIMIT 250"),
        std::move(args));
    co_return awaitedValue;
}

QCoro::Task<> AppDatabase::saveLibraryMovies(QList<LibraryMovie> rows)
{
    if (rows.isEmpty())
        co_return;
    co_await saveWholeRows(*this, std::move(rows));
}

QCoro::Task<> AppDatabase::saveLibraryEpisodes(QList<LibraryEpisode> rows)
{
    if (rows.isEmpty())
        co_return;
    co_await saveWholeRows(*this, std::move(rows));
}

// Overwrites all four integrity columns, so an absent hash or detail clears the stored one. A
// result without a check time stores NULL, which leaves the row due for another readability check.
QCoro::Task<> AppDatabase::saveIntegrityResults(QList<IntegrityResult> episodes, QList<IntegrityResult> movies)
{
    if (episodes.isEmpty() && movies.isEmpty())
        co_return;
    // Capturing by reference works because the parameters live in the coroutine's frame until the
    // awaited batch has finished.
    std::function<void(WriteBatch&)> fill = [&episodes, &movies](WriteBatch& b) {
        auto add = [&b](const QString& table, const QList<IntegrityResult>& results) {
            const QString sql = QStringLiteral("UPDATE ") + table +
                                QStringLiteral(
                                    " SET integrity_hash = ?, integrity_status = ?, integrity_detail = ?, "
                                    "integrity_checked_at = ? WHERE id = ?");
            for (const IntegrityResult& r : results)
                b.add(sql,
                      {optionalText(r.hash), Value(r.status), optionalText(r.detail), storedTime(r.checkedAt),
                       Value(r.id)},
                      {table, UpdateKind::Update});
        };
        add(QStringLiteral("library_episodes"), episodes);
        add(QStringLiteral("library_movies"), movies);
    };
    co_await batch(std::move(fill));
}

// Clearing integrity_checked_at makes these rows due for the readability check again. Only rows
// with status 'OK' are touched. With a minimum of 500, a row at 499 is reset and one at 500 is
// kept unless its file is below the size bound. A NULL bitrate is not below the minimum, so then
// the size alone decides. Returns the rows changed in both tables.
QCoro::Task<qint64> AppDatabase::resetWeakReadableStamps(int minBitrateKbps)
{
    std::function<QCoro::Task<qint64>(AppDatabase&)> action = [minBitrateKbps](AppDatabase& tx) -> QCoro::Task<qint64> {
        qint64 total = 0;
        for (const char* table : {"library_episodes", "library_movies"}) {
            Values args;
            args.push_back(Value(minBitrateKbps));
            std::optional<TableUpdate> update = TableUpdate{QString::fromLatin1(table), UpdateKind::Update};
            // Runs on `tx` so that both updates belong to the one transaction.
            const ExecResult r = co_await tx.execute(
                QString::fromLatin1("UPDATE ") + QString::fromLatin1(table) +
                    QString::fromLatin1(" SET integrity_status = 'Unknown', integrity_checked_at = NULL WHERE "
                                        "integrity_status = 'OK' AND (bitrate_kbps < ? OR file_size < 16777216)"),
                std::move(args), update);
            total += r.changes;
        }
        co_return total;
    };
    auto awaitedValue = co_await transaction(std::move(action));
    co_return awaitedValue;
}

// Returns 0 when no episode has this id.
QCoro::Task<qint64> AppDatabase::deleteLibraryEpisode(qint64 id)
{
    Values args;
    args.push_back(Value(id));
    std::optional<TableUpdate> update = TableUpdate{QString::fromLatin1("library_episodes"), UpdateKind::Delete};
    const ExecResult r =
        co_await execute(QString::fromLatin1("DELETE FROM library_episodes WHERE id = ?"), std::move(args), update);
    co_return r.changes;
}

// Applies one condition to three tables, so each of them must have the columns it reads. The
// deletes share a transaction: a failure in one undoes the others.
QCoro::Task<qint64> AppDatabase::purgeJunkFileRows()
{
    std::function<QCoro::Task<qint64>(AppDatabase&)> action = [](AppDatabase& tx) -> QCoro::Task<qint64> {
        qint64 total = 0;
        for (const char* table : {"library_media_items", "library_episodes", "library_movies"}) {
            std::optional<TableUpdate> update = TableUpdate{QString::fromLatin1(table), UpdateKind::Delete};
            const ExecResult r =
                co_await tx.execute(QString::fromLatin1("DELETE FROM ") + QString::fromLatin1(table) +
                                        QString::fromLatin1(" WHERE ") + QString::fromLatin1(kJunkFileNameCondition),
                                    Values(), update);
            total += r.changes;
        }
        co_return total;
    };
    auto awaitedValue = co_await transaction(std::move(action));
    co_return awaitedValue;
}

// Finds rows by path, so a path the table does not hold changes nothing. An absent size or time is
// written as NULL rather than keeping the old value. A modification time later than the last check
// makes the row due for a readability check.
QCoro::Task<> AppDatabase::updateFileStats(QList<QPair<QString, FileStatChange>> changes)
{
    if (changes.isEmpty())
        co_return;
    std::function<void(WriteBatch&)> fill = [&changes](WriteBatch& b) {
        for (const auto& [path, change] : changes) {
            const QString table =
                change.isEpisode ? QStringLiteral("library_episodes") : QStringLiteral("library_movies");
            b.add(QStringLiteral("UPDATE ") + table +
                      QStringLiteral(" SET file_size = ?, file_modified_at = ? WHERE "
                                     "file_path = ?"),
                  {change.size ? Value(*change.size) : Value(), storedTime(change.modifiedAt), Value(path)},
                  {table, UpdateKind::Update});
        }
    };
    co_await batch(std::move(fill));
}

// `sqlBeforeList` must end inside an open "IN (", and its own marks take `leadingArgs`, which are
// repeated for each chunk. 1200 ids run as 500, 500 and 200; no ids run nothing and return 0. The
// chunks are separate statements, so unless the caller holds a transaction, earlier ones stay
// applied when a later one fails.
QCoro::Task<qint64> AppDatabase::executeInChunks(QString sqlBeforeList, Values leadingArgs, QList<qint64> ids,
                                                 TableUpdate update)
{
    qint64 total = 0;
    for (qsizetype start = 0; start < ids.size(); start += 500) {
        const QList<qint64> chunk = ids.mid(start, 500);
        Values args = leadingArgs;
        for (qint64 id : chunk)
            args.push_back(Value(id));
        std::optional<TableUpdate> announce = update;
        QString sql = sqlBeforeList + placeholders(chunk.size()) + QString::fromLatin1(")");
        const ExecResult r = co_await execute(std::move(sql), std::move(args), std::move(announce));
        total += r.changes;
    }
    co_return total;
}

// Only the status 'Unknown' turns into 'Matched'; any other status is kept while the series id is
// replaced.
QCoro::Task<qint64> AppDatabase::assignSeriesToEpisodes(QList<qint64> episodeIds, qint64 seriesTvdbId)
{
    QList<qint64> ids;
    QSet<qint64> seen;
    // Drops ids below 1 and repeats, keeping the first order: 5, 0, 5, 7 becomes 5, 7. A repeat
    // landing in another chunk would be updated and counted twice.
    for (qint64 id : episodeIds)
        if (id > 0 && !seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    Values lead;
    lead.push_back(Value(seriesTvdbId));
    QString sql = QString::fromLatin1(
        "UPDATE library_episodes SET series_tvdb_id = ?, match_status = CASE WHEN "
        "match_status = 'Unknown' THEN 'Matched' ELSE match_status END WHERE id IN (");
    TableUpdate update{QString::fromLatin1("library_episodes"), UpdateKind::Update};
    auto awaitedValue = co_await executeInChunks(std::move(sql), std::move(lead), std::move(ids), std::move(update));
    co_return awaitedValue;
}

}  // namespace pel::db
