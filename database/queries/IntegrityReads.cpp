// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/IntegrityReads.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

// Reads and writes the integrity columns that library_episodes and library_movies share. The list
// and the backlog each cover both tables with one UNION ALL, while the path lookup and the write
// work on the table the caller passes. The list selects a literal 1 or 0 beside the id, which
// becomes `isEpisode`; the two tables number their rows separately, so an id needs that flag to
// name a row. Reads await the database directly, but `addIntegrityWrite` just adds an UPDATE to
// the caller's batch.
QCoro::Task<QList<UnreadableRow>> unreadableLibraryFiles(AppDatabase& database)
{
    // A NULL status fails NOT IN too, so such rows stay out. ORDER BY 3 sorts the joined result by
    // file_name.
    const QString list = QStringLiteral(
        "SELECT id, 1, file_name, file_path, integrity_status, integrity_detail FROM library_episodes "
        "WHERE integrity_status NOT IN ('OK', 'Unknown') UNION ALL "
        "SELECT id, 0, file_name, file_path, integrity_status, integrity_detail FROM library_movies "
        "WHERE integrity_status NOT IN ('OK', 'Unknown') ORDER BY 3 COLLATE NOCASE");
    const QueryResult rows = co_await database.select(list);
    QList<UnreadableRow> entries;
    for (const auto& r : rows.rows) {
        UnreadableRow f;
        f.id = r[0].integer();
        f.isEpisode = r[1].integer() != 0;
        f.fileName = r[2].text();
        f.filePath = r[3].text();
        f.status = r[4].text();
        // A NULL detail stays nullopt, distinct from stored empty text.
        if (!r[5].isNull())
            f.detail = r[5].text();
        entries << f;
    }
    co_return entries;
}

QCoro::Task<int> integrityBacklog(AppDatabase& database, int cap)
{
    // LIMIT sits inside the counted subquery and applies to both halves together: with a cap of
    // 100 and 250 files due, the count is 100.
    const QString due = QStringLiteral(
                            "SELECT COUNT(*) FROM (SELECT id FROM library_episodes WHERE is_missing = 0 AND "
                            "(integrity_checked_at IS NULL OR integrity_checked_at < file_modified_at) UNION ALL "
                            "SELECT id FROM library_movies WHERE is_missing = 0 AND (integrity_checked_at IS NULL OR "
                            "integrity_checked_at < file_modified_at) LIMIT %1)")
                            .arg(cap);
    const QueryResult count = co_await database.select(due);
    co_return count.rows.empty() ? 0 : int(count.rows.front()[0].integer());
}

QCoro::Task<QueryResult> integrityHashByPath(AppDatabase& database, Table table, QString path)
{
    Values args;
    args.push_back(Value(path));
    auto awaitedValue = co_await database.select(QStringLiteral("SELECT id, integrity_hash FROM ") + table.name() +
                                                     QStringLiteral(" WHERE file_path = ? LIMIT 1"),
                                                 args);
    co_return awaitedValue;
}

void addIntegrityWrite(WriteBatch& batch, Table table, qint64 id, std::optional<QString> hash, QString status,
                       std::optional<QString> detail, qint64 checkedAtSeconds)
{
    Values args;
    // A missing hash or detail still takes its place in the list, since the UPDATE sets both
    // columns and keeps no earlier value.
    args.push_back(hash ? Value(*hash) : Value());
    args.push_back(Value(status));
    args.push_back(detail ? Value(*detail) : Value());
    args.push_back(Value(checkedAtSeconds));
    args.push_back(Value(id));
    batch.add(QStringLiteral("UPDATE ") + table.name() +
                  QStringLiteral(" SET integrity_hash = ?, integrity_status = ?, integrity_detail = ?, "
                                 "integrity_checked_at = ? WHERE id = ?"),
              args, TableUpdate{table, UpdateKind::Update});
}

}  // namespace pel::db
