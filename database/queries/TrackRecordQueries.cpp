// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/TrackRecordQueries.h"

#include "database/access/AppDatabase.h"
#include "database/access/SqlBuild.h"

namespace pel::db {

namespace {

// Builds and runs the statements that look up, undo and prune change records, and that put back
// the rows those changes touched. Values are bound by position, so each list must follow the order
// of the question marks in its SQL. Table and column names cannot be bound and are joined into the
// text instead. Writes also hand execute a TableUpdate naming the table and the kind of change.
// Some functions take ready-made value lists from the caller and append only the row id, so the
// caller's order has to match the columns.
Values recordArg(Value value)
{
    Values args;
    args.push_back(std::move(value));
    return args;
}

// The double quotes make SQL read the name as an identifier, so a column named like a keyword
// still parses.
QString quotedColumn(const QString& name)
{
    return u'"' + name + u'"';
}

// Writes one question mark per value: a count of 3 with a comma gives ?,?,?. A count of 0 gives
// empty text, and SQLite accepts the resulting IN () as a list that matches nothing.
QString recordMarks(qsizetype count, QStringView separator)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks.push_back(QStringLiteral("?"));
    return marks.join(separator);
}

}  // namespace

QCoro::Task<std::optional<TrackRecordEntry>> trackRecordEntryById(AppDatabase& database, qint64 id)
{
    auto entry = co_await database.selectSingle<TrackRecordEntry>(QStringLiteral("WHERE id = ?"), recordArg(Value(id)));
    co_return entry;
}

// Each id takes one bound value of the single statement. The rows come back in the engine's order,
// not that of ids; a repeated id still gives its row once, and an unknown id gives none.
QCoro::Task<QList<TrackRecordEntry>> trackRecordEntriesWithIds(AppDatabase& database, QList<qint64> ids)
{
    Values args;
    args.reserve(size_t(ids.size()));
    for (qint64 id : ids)
        args.push_back(Value(id));
    auto entries = co_await database.selectRecords<TrackRecordEntry>(
        QStringLiteral("WHERE id IN (") + placeholders(ids.size()) + u')', std::move(args));
    co_return entries;
}

QCoro::Task<QList<TrackRecordEntry>> activeTrackRecordEntriesAt(AppDatabase& database, QStringList paths)
{
    Values args;
    args.reserve(size_t(paths.size()) * 2);
    // The same list of marks stands in the SQL twice, once for the source and once for the target,
    // so the paths are bound twice over. Paths a and b give the values a, b, a, b for four marks.
    for (int twice = 0; twice < 2; ++twice)
        for (const QString& path : paths)
            args.push_back(Value(path));
    const QString list = placeholders(paths.size());
    // The parentheses around the OR matter: AND binds tighter, so without them an entry already
    // undone would still match through its target path.
    auto entries = co_await database.selectRecords<TrackRecordEntry>(
        QStringLiteral("WHERE reverted_at IS NULL AND (source_path IN (") + list +
            QStringLiteral(") OR target_path IN (") + list + QStringLiteral("))"),
        std::move(args));
    co_return entries;
}

QCoro::Task<> deleteTrackRecordEntriesBefore(AppDatabase& database, qint64 cutoffSecs)
{
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("track_record_entries"), UpdateKind::Delete});
    // The comparison is strict, so an entry changed exactly at the cutoff stays.
    co_await database.execute(QStringLiteral("DELETE FROM track_record_entries WHERE changed_at < ?"),
                              recordArg(Value(cutoffSecs)), update);
}

QCoro::Task<> deleteTrackRecordEntries(AppDatabase& database, QList<qint64> ids)
{
    const TableUpdate update{QStringLiteral("track_record_entries"), UpdateKind::Delete};
    // The text stops at the open parenthesis because executeInChunks supplies the ids in groups.
    // The empty braces mean that no other values come before them.
    co_await database.executeInChunks(QStringLiteral("DELETE FROM track_record_entries WHERE id IN ("), {}, ids,
                                      update);
}

QCoro::Task<bool> trackRecordEntryExists(AppDatabase& database, QString changeType, QString from, QString to)
{
    Values args;
    args.push_back(Value(changeType));
    args.push_back(Value(from));
    args.push_back(Value(to));
    // Only the presence of a row counts, so the query selects a constant and stops at the first
    // match. Entries already undone count too, since reverted_at is not tested.
    const QueryResult found = co_await database.select(
        QStringLiteral("SELECT 1 FROM track_record_entries WHERE change_type = ? AND source_path = ? AND "
                       "target_path = ? LIMIT 1"),
        std::move(args));
    co_return !found.rows.empty();
}

QCoro::Task<std::optional<QString>> latestTrashEntryDetails(AppDatabase& database, QString trashPath)
{
    // LOWER on both sides makes the match ignore case; SQLite's built-in version folds only ASCII
    // letters by default. The highest id is taken as the newest entry.
    const QString sql = QStringLiteral(
        "SELECT details FROM track_record_entries WHERE change_type = 'trash' AND "
        "LOWER(target_path) = LOWER(?) ORDER BY id DESC LIMIT 1");
    const Values args{Value(trashPath)};
    const QueryResult rows = co_await database.select(sql, args);
    std::optional<QString> details;
    // Details that are NULL give the same empty result as no entry at all. Older entries are not
    // tried in that case, because the query returns only the newest one.
    if (!rows.rows.empty() && rows.rows.front().front().isText())
        details = rows.rows.front().front().text();
    co_return details;
}

QCoro::Task<> markSubtitleRewritesUndone(AppDatabase& database, qint64 entryId, QString target, qint64 nowSecs)
{
    // Four values for four marks: the time, the id for the equality test, the same id again for
    // the later-than test, then the target.
    Values args;
    args.push_back(Value(nowSecs));
    args.push_back(Value(entryId));
    args.push_back(Value(entryId));
    args.push_back(Value(target));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("track_record_entries"), UpdateKind::Update});
    // With entry 10 and target T, row 10 is marked whatever its type, and row 12 is marked if it
    // is a subtitle offset or replace on T. Row 8 is too early, and row 14 on another target is
    // left alone. Rows already undone keep their first time, because the reverted_at test stands
    // outside the parentheses and covers both branches.
    co_await database.execute(
        QStringLiteral("UPDATE track_record_entries SET reverted_at = ? WHERE reverted_at IS NULL AND "
                       "(id = ? OR (id > ? AND change_type IN ('subtitle_offset', 'subtitle_replace') AND "
                       "target_path = ?))"),
        std::move(args), update);
}

QCoro::Task<> deleteQueueRowsAtEitherPath(AppDatabase& database, QString path, QString canonicalPath)
{
    const std::optional<TableUpdate> dropped(TableUpdate{QStringLiteral("media_items"), UpdateKind::Delete});
    Values paths;
    paths.push_back(Value(path));
    paths.push_back(Value(canonicalPath));
    // The two paths may be equal; the IN list then simply matches the same rows once.
    co_await database.execute(QStringLiteral("DELETE FROM media_items WHERE original_path IN (?, ?)"), std::move(paths),
                              dropped);
}

QCoro::Task<QStringList> tableColumnNames(AppDatabase& database, Table table)
{
    const QueryResult info = co_await database.select(QStringLiteral("SELECT name FROM pragma_table_info(?)"),
                                                      recordArg(Value(table.name())));
    QStringList names;
    for (const auto& row : info.rows)
        names.push_back(row[0].text());
    co_return names;
}

QCoro::Task<QueryResult> wholeRowAtPath(AppDatabase& database, Table table, QString path)
{
    // Without an ORDER BY, LIMIT 1 takes whichever matching row the engine reaches first. The
    // columns are those the table has now, so the result has to be read by its own column layout.
    auto rows = co_await database.select(
        QStringLiteral("SELECT * FROM ") + table.name() + QStringLiteral(" WHERE file_path = ? LIMIT 1"),
        recordArg(Value(path)));
    co_return rows;
}

QCoro::Task<bool> rowIdTaken(AppDatabase& database, Table table, qint64 id)
{
    const QueryResult taken = co_await database.select(
        QStringLiteral("SELECT 1 FROM ") + table.name() + QStringLiteral(" WHERE id = ?"), recordArg(Value(id)));
    co_return !taken.rows.empty();
}

// Needs at least one column, and one value per column in the same order. Columns a and b give SET
// "a" = ?,"b" = ? with the values x, y and then the id.
QCoro::Task<> setQuotedColumnsOfRow(AppDatabase& database, Table table, QStringList columns, std::vector<Value> values,
                                    Value id)
{
    QStringList sets;
    for (const QString& column : columns)
        sets.push_back(quotedColumn(column) + QStringLiteral(" = ?"));
    // The id goes last because its mark, in the WHERE, follows those of the SET list.
    values.push_back(std::move(id));
    const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Update});
    co_await database.execute(QStringLiteral("UPDATE ") + table.name() + QStringLiteral(" SET ") + sets.join(u',') +
                                  QStringLiteral(" WHERE id = ?"),
                              std::move(values), update);
}

// The marks are counted from the columns, not from the values, so both lists must have the same
// length and order. Columns left out get the table's defaults.
QCoro::Task<> insertQuotedColumns(AppDatabase& database, Table table, QStringList columns, std::vector<Value> values)
{
    QStringList names;
    for (const QString& column : columns)
        names.push_back(quotedColumn(column));
    const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Insert});
    co_await database.execute(QStringLiteral("INSERT INTO ") + table.name() + QStringLiteral(" (") + names.join(u',') +
                                  QStringLiteral(") VALUES (") + recordMarks(names.size(), u",") + u')',
                              std::move(values), update);
}

namespace {

// Binds one value per id, which keeps the count equal to the marks that recordMarks writes for the
// same list.
Values recordIdArgs(const QList<qint64>& ids)
{
    Values args;
    for (qint64 id : ids)
        args.push_back(Value(id));
    return args;
}

}  // namespace

// Ids with no row are silently absent, so the result can be shorter than the list.
QCoro::Task<QueryResult> wholeRowsWithIds(AppDatabase& database, Table table, QList<qint64> ids)
{
    auto rows = co_await database.select(QStringLiteral("SELECT * FROM ") + table.name() +
                                             QStringLiteral(" WHERE id IN (") + recordMarks(ids.size(), u",") + u')',
                                         recordIdArgs(ids));
    co_return rows;
}

// Nothing of the rows is returned, so a caller that wants to restore them later must read them
// with wholeRowsWithIds first.
QCoro::Task<> deleteRowsWithIds(AppDatabase& database, Table table, QList<qint64> ids)
{
    const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Delete});
    co_await database.execute(QStringLiteral("DELETE FROM ") + table.name() + QStringLiteral(" WHERE id IN (") +
                                  recordMarks(ids.size(), u",") + u')',
                              recordIdArgs(ids), update);
}

// The values come in three runs that follow the marks: new values for columns, expected values for
// checked, then the ids. At least one column and one checked column are needed, or the SET list or
// the AND chain would be left without a term.
QCoro::Task<qint64> resetEpisodesStillHolding(AppDatabase& database, QStringList columns, QStringList checked,
                                              std::vector<Value> values)
{
    QStringList sets, conditions;
    for (const QString& column : columns)
        sets.push_back(column + QStringLiteral(" = ?"));
    // IS instead of = lets an expected NULL match a NULL column; with = that comparison would not
    // be true and the row would be skipped.
    for (const QString& column : checked)
        conditions.push_back(column + QStringLiteral(" IS ?"));
    // What remains after the first two runs is the number of ids: 6 values with 2 columns and 1
    // checked column leave 3 ids.
    const qsizetype ids = qsizetype(values.size()) - columns.size() - checked.size();
    const QString sql = QStringLiteral("UPDATE library_episodes SET ") + sets.join(QStringLiteral(", ")) +
                        QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")) +
                        QStringLiteral(" AND id IN (") + recordMarks(ids, u", ") + u')';
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("library_episodes"), UpdateKind::Update});
    const ExecResult r = co_await database.execute(sql, std::move(values), update);
    // Lower than the number of ids when an episode is gone or one of its checked columns has
    // changed since.
    co_return r.changes;
}

QCoro::Task<std::optional<qint64>> homeItemIdAtPath(AppDatabase& database, QString path)
{
    const QueryResult r = co_await database.select(
        QStringLiteral("SELECT id FROM library_media_items WHERE file_path = ? LIMIT 1"), recordArg(Value(path)));
    // Stays empty when no item has this path, which keeps a missing row apart from a real id.
    std::optional<qint64> id;
    if (!r.rows.empty())
        id = r.rows[0][0].integer();
    co_return id;
}

QCoro::Task<bool> homeItemExists(AppDatabase& database, qint64 id)
{
    const QueryResult r = co_await database.select(QStringLiteral("SELECT id FROM library_media_items WHERE id = ?"),
                                                   recordArg(Value(id)));
    co_return !r.rows.empty();
}

QCoro::Task<QueryResult> homeItemPathAndResolution(AppDatabase& database, qint64 id)
{
    // An id with no item gives a result without rows, so the caller has to check before reading
    // the first one.
    auto rows = co_await database.select(
        QStringLiteral("SELECT file_path, display_path, resolution FROM library_media_items WHERE id = ?"),
        recordArg(Value(id)));
    co_return rows;
}

// Column names go into the SQL unquoted, unlike in setQuotedColumnsOfRow, so they must be plain
// identifiers. The values follow the order of columns, and there must be at least one.
QCoro::Task<> setHomeItemColumns(AppDatabase& database, qint64 id, QStringList columns, std::vector<Value> values)
{
    QStringList sets;
    for (const QString& column : columns)
        sets.push_back(column + QStringLiteral(" = ?"));
    // Appended after the column values to meet the mark in the WHERE.
    values.push_back(Value(id));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("library_media_items"), UpdateKind::Update});
    co_await database.execute(QStringLiteral("UPDATE library_media_items SET ") + sets.join(QStringLiteral(", ")) +
                                  QStringLiteral(" WHERE id = ?"),
                              std::move(values), update);
}

QCoro::Task<> deletePreservedOriginalsOf(AppDatabase& database, Value linkedEntryId, QString preservedPath)
{
    Values args;
    args.push_back(std::move(linkedEntryId));
    args.push_back(Value(preservedPath));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("preserved_originals"), UpdateKind::Delete});
    // Either match is enough. When the linked id is bound as NULL, its comparison is not true for
    // any row, so the path alone decides.
    co_await database.execute(
        QStringLiteral("DELETE FROM preserved_originals WHERE track_record_entry_id = ? OR preserved_path = ?"),
        std::move(args), update);
}

QCoro::Task<> deleteRowsAtPath(AppDatabase& database, Table table, QString path)
{
    const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Delete});
    co_await database.execute(QStringLiteral("DELETE FROM ") + table.name() + QStringLiteral(" WHERE file_path = ?"),
                              recordArg(Value(path)), update);
}

QCoro::Task<QueryResult> rowPathsAtPath(AppDatabase& database, Table table, QString path)
{
    // There is no LIMIT, so more than one row comes back if the table holds several at this path.
    auto rows = co_await database.select(QStringLiteral("SELECT id, display_path, file_path FROM ") + table.name() +
                                             QStringLiteral(" WHERE file_path = ?"),
                                         recordArg(Value(path)));
    co_return rows;
}

QCoro::Task<QueryResult> rowIdAtPath(AppDatabase& database, Table table, QString path)
{
    auto rows = co_await database.select(
        QStringLiteral("SELECT id FROM ") + table.name() + QStringLiteral(" WHERE file_path = ?"),
        recordArg(Value(path)));
    co_return rows;
}

QCoro::Task<> pointVideoRowAtConvertedFile(AppDatabase& database, Table table, qint64 id, Value displayPath,
                                           QString path, QString name, QString extension, std::optional<qint64> size)
{
    Values args;
    args.push_back(std::move(displayPath));
    args.push_back(Value(path));
    args.push_back(Value(name));
    args.push_back(Value(extension));
    // The codec, track, quality and integrity columns describe the file as it was before the
    // conversion. They are reset with the path in one statement, so the row does not pair the new
    // path with old facts. The missing flag and the planned removal are cleared as well.
    QString sql = QStringLiteral("UPDATE ") + table.name() +
                  QStringLiteral(
                      " SET display_path = ?, file_path = ?, file_name = ?, extension = ?, "
                      "is_missing = 0, removal_due_at = NULL, integrity_status = 'Unknown', "
                      "integrity_hash = NULL, integrity_detail = NULL, integrity_checked_at = NULL, "
                      "quality_verdict = 'unknown', quality_score = NULL, video_codec = NULL, "
                      "audio_codec = NULL, audio_channels = NULL, tracks_json = NULL, "
                      "frame_rate = NULL, bitrate_kbps = NULL, hdr_format = NULL, "
                      "file_data_checked_at = NULL");
    // Clause and value are added together to keep marks and values in step: with a size there are
    // six values, without one five. An unknown size leaves the stored one as it is.
    if (size) {
        sql += QStringLiteral(", file_size = ?");
        args.push_back(Value(*size));
    }
    // The WHERE and its id come last, after the optional size, since the values are matched by
    // position.
    sql += QStringLiteral(" WHERE id = ?");
    args.push_back(Value(id));
    const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Update});
    co_await database.execute(sql, args, update);
}

QCoro::Task<> pointHomeItemAtConvertedFile(AppDatabase& database, qint64 id, Value displayPath, QString path,
                                           QString name, QString extension, std::optional<qint64> size)
{
    Values args;
    args.push_back(std::move(displayPath));
    args.push_back(Value(path));
    args.push_back(Value(name));
    args.push_back(Value(extension));
    // Only the place, name and extension are set here, so columns such as the resolution keep what
    // they held.
    QString sql =
        QStringLiteral("UPDATE library_media_items SET display_path = ?, file_path = ?, file_name = ?, extension = ?");
    // As for video rows, the size joins the SET list only when it is known, before the id is
    // bound.
    if (size) {
        sql += QStringLiteral(", file_size = ?");
        args.push_back(Value(*size));
    }
    sql += QStringLiteral(" WHERE id = ?");
    args.push_back(Value(id));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("library_media_items"), UpdateKind::Update});
    co_await database.execute(sql, args, update);
}

QCoro::Task<> rewriteChosenName(AppDatabase& database, qint64 id, std::vector<Value> values)
{
    // The id becomes the eighth value, after the seven the caller supplies in the order of the SET
    // list.
    values.push_back(Value(id));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("title_overrides"), UpdateKind::Update});
    co_await database.execute(QStringLiteral("UPDATE title_overrides SET kind = ?, tvdb_id = ?, tmdb_id = ?, "
                                             "name = ?, origin = ?, service_name = ?, updated_at = ? "
                                             "WHERE id = ?"),
                              std::move(values), update);
}

QCoro::Task<> insertChosenName(AppDatabase& database, std::vector<Value> values)
{
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("title_overrides"), UpdateKind::Insert});
    // Takes exactly seven values in the order of the column list; no id is given, so the table
    // assigns it.
    co_await database.execute(QStringLiteral("INSERT INTO title_overrides (kind, tvdb_id, tmdb_id, name, "
                                             "origin, service_name, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                              std::move(values), update);
}

}  // namespace pel::db
