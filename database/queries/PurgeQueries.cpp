// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/PurgeQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

// Reads the library rows that a walk over the files on disk needs and writes back what the walk
// found. readPurgeRows streams both tables in one worker job, so the two callbacks run on the
// worker and whatever they capture must stay valid until the task has been awaited. Single rows
// are changed through updateRowById, while addRepointRow puts the same kind of change into a
// caller's batch and scheduleRowRemovals marks many rows at once. Each write names its table in a
// TableUpdate.
QCoro::Task<> readPurgeRows(AppDatabase& database, std::function<void(bool episodes, qint64 rows)> reserve,
                            std::function<void(bool episodes, const Values& row)> take)
{
    // Only the columns the purge reads: a library's worth of whole records
    // would cost more than the walk itself.
    std::function<void(SqliteConnection&)> reading = [reserve, take](SqliteConnection& c) {
        for (const bool episodes : {true, false}) {
            const QString table = episodes ? QStringLiteral("library_episodes") : QStringLiteral("library_movies");
            // The count goes out before the first row so that the receiver can size its storage.
            // When the count cannot be read as an integer, reserve is skipped but the rows still
            // come, so take must not depend on it.
            const QueryResult counted = c.query(QStringLiteral("SELECT count(*) FROM ") + table);
            if (!counted.rows.empty() && counted.rows.front().front().isInteger())
                reserve(episodes, counted.rows.front().front().integer());
            // The column order is a contract with take, which gets the values by position: id is
            // 0, file_path 1, is_missing 6 and subtitle_path 8. A new column belongs at the end,
            // or the readers must change with it.
            c.queryEach(QStringLiteral("SELECT id, file_path, display_path, file_name, file_size, file_hash, "
                                       "is_missing, removal_due_at, subtitle_path FROM ") +
                            table,
                        {}, [&take, episodes](const QStringList&, const Values& v) { take(episodes, v); });
        }
    };
    co_await database.onWorker(std::move(reading));
}

QCoro::Task<QueryResult> homeMediaPresence(AppDatabase& database)
{
    auto awaitedValue =
        co_await database.select(QStringLiteral("SELECT id, file_path, is_missing FROM library_media_items"));
    co_return awaitedValue;
}

namespace {
// The set clause is joined into the SQL as it stands, so values go in as question marks. Their
// arguments come in the order of the clause and the id comes last, because WHERE holds the final
// mark.
QCoro::Task<> updateRowById(AppDatabase& database, Table table, QString setClause, Values args)
{
    co_await database.execute(QStringLiteral("UPDATE ") + table.name() + QStringLiteral(" SET ") + setClause +
                                  QStringLiteral(" WHERE id = ?"),
                              std::move(args), TableUpdate{table, UpdateKind::Update});
}
}  // namespace

QCoro::Task<> markRowPresent(AppDatabase& database, Table table, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    co_await updateRowById(database, table, QStringLiteral("is_missing = 0, removal_due_at = NULL"), std::move(args));
}

QCoro::Task<QueryResult> rowPathAndDisplay(AppDatabase& database, Table table, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    auto awaitedValue = co_await database.select(
        QStringLiteral("SELECT file_path, display_path FROM ") + table.name() + QStringLiteral(" WHERE id = ?"), args);
    co_return awaitedValue;
}

QCoro::Task<> repointRow(AppDatabase& database, Table table, qint64 id, std::optional<QString> display, QString path,
                         QString name)
{
    // An unset display path is written as null over the stored one; it does not mean that the old
    // value is kept.
    const Values args{display ? Value(*display) : Value(), Value(path), Value(name), Value(id)};
    co_await updateRowById(database, table,
                           QStringLiteral("display_path = ?, file_path = ?, file_name = ?, is_missing = 0, "
                                          "removal_due_at = NULL"),
                           args);
}

void addRepointRow(WriteBatch& batch, Table table, qint64 id, std::optional<QString> display, QString path,
                   QString name, std::optional<RepointedSubtitle> subtitle)
{
    Values args{display ? Value(*display) : Value(), Value(path), Value(name)};
    QString set = QStringLiteral(
        "display_path = ?, file_path = ?, file_name = ?, is_missing = 0, "
        "removal_due_at = NULL");
    // Without subtitle fields the three columns keep what they hold. With them, an unset language
    // or path clears the stored value. Clause and arguments grow together: three values and the id
    // make four, or seven with the subtitle.
    if (subtitle) {
        set += QStringLiteral(", has_subtitle = ?, subtitle_language = ?, subtitle_path = ?");
        args.push_back(Value(qint64(subtitle->has ? 1 : 0)));
        args.push_back(subtitle->language ? Value(*subtitle->language) : Value());
        args.push_back(subtitle->path ? Value(*subtitle->path) : Value());
    }
    args.push_back(Value(id));
    batch.add(
        QStringLiteral("UPDATE ") + table.name() + QStringLiteral(" SET ") + set + QStringLiteral(" WHERE id = ?"),
        std::move(args), TableUpdate{table, UpdateKind::Update});
}

QCoro::Task<qint64> scheduleRowRemovals(AppDatabase& database, Table table, QList<qint64> ids, qint64 due)
{
    // The due time is bound ahead of the ids because its mark comes before the IN list. Each chunk
    // repeats it, so 1,200 ids at 500 a statement take three updates, all with the same date.
    Values leading;
    leading.push_back(Value(due));
    auto awaitedValue =
        co_await database.executeInChunks(QStringLiteral("UPDATE ") + table.name() +
                                              QStringLiteral(" SET is_missing = 1, removal_due_at = ? WHERE id IN ("),
                                          leading, ids, TableUpdate{table, UpdateKind::Update});
    co_return awaitedValue;
}

}  // namespace pel::db
