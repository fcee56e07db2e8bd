// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/LibraryRootQueries.h"

#include "database/access/AppDatabase.h"
#include "database/access/SqlBuild.h"
#include "database/queries/HomeMoveQueries.h"

#include <stdexcept>

namespace pel::db {

// Named: a unity batch joins every file's anonymous namespace into one.
namespace root_removal {

// Removes library rows along with the rows that depend on their paths, and makes smaller changes
// to roots, caches, removal dates and server connections. Removal by path prefix runs as one piece
// of work on the database worker, which records each library row before deleting it, and table
// notices go out once that work is done. Removal for a single file works directly on a connection
// and returns its notices for the caller to send. The other writes go through `announcedWrite`,
// which passes the notice along with the statement. The two table lists below drive both the
// deletes and the notices, so a table added there is covered by both.
struct RemovalTable {
    const char* table;
    const char* name;
};
// Rows of these tables are recorded and counted when removed. `name` is placed in the recorded
// JSON without escaping, so it must hold no quotes or backslashes.
constexpr RemovalTable kCountedTables[] = {
    {"library_episodes", "episode"},
    {"library_movies", "movie"},
    {"library_media_items", "home"},
};
// Pairs of a table and the column holding its path. Their rows are deleted without a record and
// are left out of the returned count.
constexpr const char* kOtherTables[][2] = {
    {"media_item_segments", "file_path"},    {"ignored_files", "file_path"},          {"indexed_files", "file_path"},
    {"subtitle_review_items", "video_path"}, {"audio_balance_reports", "audio_path"},
};

// The ten marks are filled by position from the `entry` array in `deleteRowsUnderPrefix`, so
// columns and array must change together.
const QString kTrackInsert = QStringLiteral(
    "INSERT INTO track_record_entries (source_path, target_path, original_file_name, new_file_name, "
    "source_directory, changed_at, source, change_type, details, batch_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// One write that announces a change of `table`. The notice is built here as a
// named optional: converting it on the way into an awaited call is destroyed
// twice by GCC 12.
QCoro::Task<ExecResult> announcedWrite(AppDatabase& db, QString sql, Values args, QString table, UpdateKind kind)
{
    const std::optional<TableUpdate> update(TableUpdate{table, kind});
    const ExecResult result = co_await db.execute(sql, args, update);
    co_return result;
}

}  // namespace root_removal

using namespace root_removal;

// Deletes rows whose path lies in the half-open range from `r` up to but excluding `upper`. With
// "/media/tv/" and "/media/tv0" ('0' directly follows '/' in ASCII), "/media/tv/a.mkv" is inside
// and "/media/tv2/a.mkv" is outside. The result counts library rows only: three episodes, one
// movie and two ignored files give 4.
QCoro::Task<int> deleteRowsUnderPrefix(AppDatabase& tx, QString r, QString upper, QString batchId, qint64 now)
{
    // Captures copies and works only on the connection it is handed, not through `tx`; its return
    // value becomes `count` below.
    std::function<int(SqliteConnection&)> work = [r, upper, batchId, now](SqliteConnection& c) {
        int counted = 0;
        const Values range{Value(r), Value(upper)};
        for (const RemovalTable& t : kCountedTables) {
            const QString table = QString::fromLatin1(t.table);
            std::vector<std::string> keys;
            const std::string detailsHead = std::string("{\"schemaVersion\":1,\"table\":\"") + t.name + "\",\"row\":";
            // Prepared once per table and run again for each row found.
            sqlite3_stmt* const insert = c.prepared(kTrackInsert);
            // Must come before the DELETE below, since the records are built from the rows
            // themselves. `SELECT *` puts the whole row into the details.
            c.queryEach(
                QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE file_path >= ? AND file_path < ?"),
                range, [&](const QStringList& labels, const Values& values) {
                    columnKeys(labels, keys);
                    QString path;
                    QString fileName;
                    for (qsizetype i = 0; i < labels.size(); ++i) {
                        // Columns are found by label because `SELECT *` follows the table's own
                        // order. A missing or non-text file name leaves `fileName` empty, and the
                        // name is then taken from the path.
                        if (labels[i] == QLatin1String("file_path") && values[size_t(i)].isText())
                            path = values[size_t(i)].text();
                        else if (labels[i] == QLatin1String("file_name") && values[size_t(i)].isText())
                            fileName = values[size_t(i)].text();
                    }
                    // The entry's details as the library would write
                    // {"schemaVersion", "table", "row", "ignore"}.
                    std::string details = detailsHead;
                    details += plainRowJsonText(keys, values);
                    details += ",\"ignore\":{\"kind\":\"none\"}}";
                    // For "/tv/a.mkv" the slash is at 3, giving the name "a.mkv" and the directory
                    // "/tv". For "/a.mkv" it is at 0, and the directory becomes "/" instead of an
                    // empty string.
                    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
                    const Value entry[] = {Value(path),
                                           Value(path),
                                           Value(fileName.isEmpty() ? path.mid(slash + 1) : fileName),
                                           Value(QStringLiteral("Removed from library")),
                                           Value(slash > 0 ? path.left(slash) : QStringLiteral("/")),
                                           Value(now),
                                           Value(QStringLiteral("Vestibra")),
                                           Value(QStringLiteral("library_remove")),
                                           Value(QString::fromStdString(details)),
                                           Value(batchId)};
                    // Written while the read steps on: SQLite reads a
                    // table it is not writing to without trouble.
                    c.run(insert, entry);
                });
            // Uses the same range as the SELECT, so the rows deleted are the ones just recorded.
            counted += int(c.execute(QStringLiteral("DELETE FROM ") + table +
                                         QStringLiteral(" WHERE file_path >= ? AND file_path < ?"),
                                     range)
                               .changes);
        }
        // An issue goes when either of its two paths is in the range, which is why the bounds are
        // bound twice.
        c.execute(QStringLiteral("DELETE FROM server_match_issues WHERE (file_path >= ? AND file_path < ?) OR "
                                 "(local_file_path >= ? AND local_file_path < ?)"),
                  Values{Value(r), Value(upper), Value(r), Value(upper)});
        for (const auto& other : kOtherTables)
            c.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(other[0]) + QStringLiteral(" WHERE ") +
                          QString::fromLatin1(other[1]) + QStringLiteral(" >= ? AND ") + QString::fromLatin1(other[1]) +
                          QStringLiteral(" < ?"),
                      range);
        return counted;
    };
    const int count = co_await tx.onWorker(std::move(work));
    // Reached only when the work has finished without throwing. The notices name every table the
    // work may touch, even where no row changed.
    QList<TableUpdate> updates;
    for (const RemovalTable& t : kCountedTables)
        updates << TableUpdate{QString::fromLatin1(t.table), UpdateKind::Delete};
    updates << TableUpdate{QStringLiteral("track_record_entries"), UpdateKind::Insert};
    updates << TableUpdate{QStringLiteral("server_match_issues"), UpdateKind::Delete};
    for (const auto& other : kOtherTables)
        updates << TableUpdate{QString::fromLatin1(other[0]), UpdateKind::Delete};
    tx.notifyTableUpdates(updates);
    co_return count;
}

// Handles one exact path and leaves the library row itself alone. It runs synchronously on the
// caller's connection and announces nothing: the caller has to pass on the returned list, which
// names only tables that really lost rows.
QList<TableUpdate> deleteRowsHangingOnFile(SqliteConnection& c, const QString& path)
{
    QList<TableUpdate> touched;
    if (c.execute(QStringLiteral("DELETE FROM server_match_issues WHERE file_path = ? OR local_file_path = ?"),
                  Values{Value(path), Value(path)})
            .changes > 0)
        touched << TableUpdate{QStringLiteral("server_match_issues"), UpdateKind::Delete};
    for (const auto& other : kOtherTables)
        if (c.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(other[0]) + QStringLiteral(" WHERE ") +
                          QString::fromLatin1(other[1]) + QStringLiteral(" = ?"),
                      Values{Value(path)})
                .changes > 0)
            touched << TableUpdate{QString::fromLatin1(other[0]), UpdateKind::Delete};
    return touched;
}

// Empties each table completely, one after another; if one delete throws, the tables after it are
// not cleared.
QCoro::Task<> clearWholeLibraryCaches(AppDatabase& tx)
{
    const Values none;
    for (const char* table : {"duplicate_scan_snapshots", "server_audit_caches", "identify_attempts"})
        co_await announcedWrite(tx, QStringLiteral("DELETE FROM ") + QString::fromLatin1(table), none,
                                QString::fromLatin1(table), UpdateKind::Delete);
}

QCoro::Task<> setRootKind(AppDatabase& tx, qint64 rootId, QString kind)
{
    Values args;
    // Arguments follow the order of the marks: first the new type, then the id.
    args.push_back(Value(kind));
    args.push_back(Value(rootId));
    co_await announcedWrite(tx, QStringLiteral("UPDATE library_roots SET type = ? WHERE id = ?"), args,
                            QStringLiteral("library_roots"), UpdateKind::Update);
}

// Queries in chunks of 500, so 1200 ids take three queries of 500, 500 and 200. Ids without a row
// are left out, an empty list runs no query, and the result does not follow the order of `ids`.
QCoro::Task<QList<LibraryMediaItem>> mediaItemsByIds(AppDatabase& database, QList<qint64> ids)
{
    QList<LibraryMediaItem> found;
    for (qsizetype i = 0; i < ids.size(); i += 500) {
        const QList<qint64> chunk = ids.mid(i, 500);
        Values args;
        for (qint64 id : chunk)
            args.push_back(Value(id));
        auto more = co_await database.selectRecords<LibraryMediaItem>(
            QStringLiteral("WHERE id IN (") + placeholders(chunk.size()) + QLatin1Char(')'), std::move(args));
        found += std::move(more);
    }
    co_return found;
}

// Gives a bare condition without WHERE. It throws for any table but movies and episodes, so a
// wrong name fails before any SQL is run with it.
QString unscheduledMissingCondition(const QString& table)
{
    if (table != QLatin1String("library_movies") && table != QLatin1String("library_episodes"))
        throw std::invalid_argument("no missing entries in " + table.toStdString());
    return QStringLiteral("is_missing = 1 AND removal_due_at IS NULL");
}

// Sets one date, in the stored form `missingRemovalDues` reads back, on missing rows that have
// none. Rows already dated no longer match, so running it again keeps their earlier dates. Four
// episodes and one movie give 5.
QCoro::Task<int> scheduleUnscheduledRemovals(AppDatabase& tx, qint64 stored)
{
    int total = 0;
    for (const char* table : {"library_episodes", "library_movies"}) {
        Values args;
        args.push_back(Value(stored));
        const ExecResult r = co_await announcedWrite(tx,
                                                     QStringLiteral("UPDATE ") + QString::fromLatin1(table) +
                                                         QStringLiteral(" SET removal_due_at = ? WHERE ") +
                                                         unscheduledMissingCondition(QString::fromLatin1(table)),
                                                     args, QString::fromLatin1(table), UpdateKind::Update);
        total += int(r.changes);
    }
    co_return total;
}

// Removes just the connection; match issues of its server type stay until `deleteOpenMatchIssues`
// is called.
QCoro::Task<> deleteServerConnectionRow(AppDatabase& tx, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    co_await announcedWrite(tx, QStringLiteral("DELETE FROM server_connections WHERE id = ?"), args,
                            QStringLiteral("server_connections"), UpdateKind::Delete);
}

// Tests for existence only, so one row is enough. Asked after a connection has been deleted, it
// tells whether another of the same type remains.
QCoro::Task<bool> serverTypeConnected(AppDatabase& tx, QString serverType)
{
    Values args;
    args.push_back(Value(serverType));
    const QueryResult others =
        co_await tx.select(QStringLiteral("SELECT 1 FROM server_connections WHERE server_type = ? LIMIT 1"), args);
    co_return !others.rows.empty();
}

// Issues with a status other than 'open' are kept. The match is by server type, so it covers the
// open issues of every connection of that type.
QCoro::Task<> deleteOpenMatchIssues(AppDatabase& tx, QString serverType)
{
    Values args;
    args.push_back(Value(serverType));
    co_await announcedWrite(tx,
                            QStringLiteral("DELETE FROM server_match_issues WHERE server_type = ? AND status = 'open'"),
                            args, QStringLiteral("server_match_issues"), UpdateKind::Delete);
}

}  // namespace pel::db
