// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/FileMoveQueries.h"

#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryRootQueries.h"

#include <algorithm>

namespace pel::db {

// Named: a unity batch joins every file's anonymous namespace into one.
namespace file_move_rows {

// Whether the move takes the file out of every library root. Without roots
// nothing is known of the library's bounds, so nothing leaves it.
bool leavesLibrary(SqliteConnection& c, const FollowedMove& move)
{
    if (!move.landsUnder)
        return false;
    QStringList roots;
    for (const auto& row : c.query(QStringLiteral("SELECT path FROM library_roots")).rows)
        if (row[0].isText())
            roots << row[0].text();
    return !roots.isEmpty() && std::none_of(roots.begin(), roots.end(), move.landsUnder);
}

// The statements of a follow on the worker's own connection, with the tables
// they changed.
void followOn(SqliteConnection& c, const FollowedMove& move, QList<TableUpdate>& touched)
{
    const QString& oldPath = move.oldPath;
    const QString& canonical = move.newPath;
    const QStringList fileTables = {QStringLiteral("library_episodes"), QStringLiteral("library_movies"),
                                    QStringLiteral("library_media_items")};
    // A row pointed at a place outside the library would be a film nobody can find there, counted all the same.
    const bool gone = oldPath != canonical && leavesLibrary(c, move);
    if (gone) {
        bool dropped = false;
        for (const QString& name : fileTables) {
            if (c.execute(QStringLiteral("DELETE FROM ") + name + QStringLiteral(" WHERE file_path = ?"),
                          {Value(oldPath)})
                    .changes > 0) {
                touched.push_back(TableUpdate{name, UpdateKind::Delete});
                dropped = true;
            }
        }
        if (dropped)
            touched += deleteRowsHangingOnFile(c, oldPath);
    }
    for (const QString& name : gone ? QStringList() : fileTables) {
        const QueryResult rows =
            c.query(QStringLiteral("SELECT id, display_path FROM ") + name + QStringLiteral(" WHERE file_path = ?"),
                    {Value(oldPath)});
        // A row already at the new path is the file's own (a scan found it there, or it was never moved away):
        // the row of the old path would be a second one for the same file, so it goes instead of following.
        const bool held = !rows.rows.empty() && !c.query(QStringLiteral("SELECT id FROM ") + name +
                                                             QStringLiteral(" WHERE file_path = ? LIMIT 1"),
                                                         {Value(canonical)})
                                                     .rows.empty();
        if (held && oldPath != canonical) {
            if (c.execute(QStringLiteral("DELETE FROM ") + name + QStringLiteral(" WHERE file_path = ?"),
                          {Value(oldPath)})
                    .changes > 0)
                touched.push_back(TableUpdate{name, UpdateKind::Delete});
            // The file is there again.
            if (c.execute(QStringLiteral("UPDATE ") + name +
                              QStringLiteral(" SET is_missing = 0 WHERE file_path = ? AND is_missing <> 0"),
                          {Value(canonical)})
                    .changes > 0)
                touched.push_back(TableUpdate{name, UpdateKind::Update});
            continue;
        }
        for (const auto& row : rows.rows) {
            const std::optional<QString> display =
                row[1].isNull() ? std::nullopt : std::optional<QString>(row[1].text());
            const std::optional<QString> followed = move.followDisplay(display);
            QString sql = QStringLiteral("UPDATE ") + name +
                          QStringLiteral(" SET file_path = ?, display_path = ?, file_name = ?");
            Values args = {Value(canonical), followed ? Value(*followed) : Value(nullptr), Value(move.newName)};
            if (move.newExtension) {
                sql += QStringLiteral(", extension = ?");
                args.push_back(Value(*move.newExtension));
            }
            sql += QStringLiteral(" WHERE id = ?");
            args.push_back(Value(row[0].integer()));
            if (c.execute(sql, args).changes > 0)
                touched.push_back(TableUpdate{name, UpdateKind::Update});
        }
    }
    for (const QString& name : {QStringLiteral("library_episodes"), QStringLiteral("library_movies")}) {
        const ExecResult r = c.execute(
            QStringLiteral("UPDATE ") + name + QStringLiteral(" SET subtitle_path = ? WHERE subtitle_path = ?"),
            {Value(canonical), Value(oldPath)});
        if (r.changes > 0)
            touched.push_back(TableUpdate{name, UpdateKind::Update});
    }
}

}  // namespace file_move_rows

QCoro::Task<QList<TableUpdate>> followMovedFile(AppDatabase& database, FollowedMove move)
{
    // One job on the worker: a transaction of awaited statements would hold
    // every other caller back for a hand-off per statement.
    std::function<QList<TableUpdate>(SqliteConnection&)> job = [move](SqliteConnection& c) {
        QList<TableUpdate> touched;
        // A failed commit too is undone here, so that the connection is never
        // left inside a transaction nobody ends.
        c.atomically(QStringLiteral("follow_paths"), [&] { file_move_rows::followOn(c, move, touched); });
        return touched;
    };
    auto awaitedValue = co_await database.onWorker(std::move(job));
    co_return awaitedValue;
}

QCoro::Task<QList<TableUpdate>> followMovedFileAndMarkUndone(AppDatabase& database, FollowedMove move, qint64 entryId,
                                                             qint64 revertedAtSeconds)
{
    std::function<QList<TableUpdate>(SqliteConnection&)> job = [move, entryId, revertedAtSeconds](SqliteConnection& c) {
        QList<TableUpdate> touched;
        c.transact([&] {
            try {
                c.atomically(QStringLiteral("follow"), [&] { file_move_rows::followOn(c, move, touched); });
            } catch (const std::exception& error) {
                // The file is back whatever its rows did: the entry must say so.
                touched.clear();
                logLine(QStringLiteral("followSubtitlePaths"), QStringLiteral("Library row did not follow ") +
                                                                   move.oldPath + QStringLiteral(": ") +
                                                                   QString::fromUtf8(error.what()));
            }
            c.execute(QStringLiteral("UPDATE track_record_entries SET reverted_at = ? WHERE id = ?"),
                      {Value(revertedAtSeconds), Value(entryId)});
            touched.push_back(TableUpdate{QStringLiteral("track_record_entries"), UpdateKind::Update});
        });
        return touched;
    };
    auto awaitedValue = co_await database.onWorker(std::move(job));
    co_return awaitedValue;
}

QCoro::Task<QueryResult> movedRowPaths(AppDatabase& database, Table table, bool withSubtitle, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    auto awaitedValue = co_await database.select(
        QStringLiteral("SELECT display_path") + (withSubtitle ? QStringLiteral(", subtitle_path") : QString()) +
            QStringLiteral(" FROM ") + table.name() + QStringLiteral(" WHERE id = ?"),
        args);
    co_return awaitedValue;
}

QCoro::Task<> setMovedRowPaths(AppDatabase& database, Table table, qint64 id, QString path,
                               std::optional<QString> display, QString name, std::optional<QString> subtitle)
{
    QString sql = QStringLiteral("UPDATE ") + table.name() +
                  QStringLiteral(" SET file_path = ?, display_path = ?, file_name = ?");
    Values args = {Value(path), display ? Value(*display) : Value(nullptr), Value(name)};
    if (subtitle) {
        sql += QStringLiteral(", subtitle_path = ?");
        args.push_back(Value(*subtitle));
    }
    sql += QStringLiteral(" WHERE id = ?");
    args.push_back(Value(id));
    const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Update});
    co_await database.execute(sql, args, update);
}

}  // namespace pel::db
