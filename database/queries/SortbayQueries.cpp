// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/SortbayQueries.h"

#include "database/sqlite/SqliteConnection.h"

namespace pel::db {

namespace {

// Reads and changes the queue rows in `media_items`, and also works on `media_relations` and
// counts `track_record_entries`. Plain statements go through `select`, `selectRecords` or
// `execute`, with values bound in the order of the marks. `applyChosenNameChanges` and
// `takeFirstCopyMatches` may need several statements for one call, so they run a function on the
// database worker against the connection itself and afterwards announce the table change
// themselves. An empty optional text is stored and compared as SQL NULL.
Value sortbayTextOrNull(const std::optional<QString>& text)
{
    return text ? Value(*text) : Value();
}

// "?,?,?": the queue's id lists are written without spaces.
QString compactPlaceholders(qsizetype n)
{
    QString s;
    // Each mark after the first brings a comma, so n marks take 2n - 1 characters: three give
    // "?,?,?", five characters in a reserve of six.
    s.reserve(n * 2);
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

// Shared by the three functions that delete queue rows, so that they all announce the same kind of
// change.
const TableUpdate kQueueRowsDeleted{QStringLiteral("media_items"), UpdateKind::Delete};

}  // namespace

// Writes a change only if the row still has the name and status it had when it was read. A row
// altered in the meantime matches nothing and is passed over, so the result can be smaller than
// the number of changes given.
QCoro::Task<qint64> applyChosenNameChanges(AppDatabase& database, QList<ChosenNameChange> changes)
{
    std::function<qint64(SqliteConnection&)> run = [changes](SqliteConnection& c) {
        // `IS` treats two NULLs as equal, so a row read without a name can still be matched; with
        // `=` it never would be. Seven values are bound: four to set, then the id, then the name
        // and status as read.
        const QString update = QStringLiteral(
            "UPDATE media_items SET new_name = ?, destination_path = ?, name_parts_json = ?, status = ? "
            "WHERE id = ? AND new_name IS ? AND status = ?");
        qint64 changed = 0;
        c.transact([&] {
            for (const ChosenNameChange& change : changes) {
                Values args;
                args.push_back(sortbayTextOrNull(change.newName));
                args.push_back(sortbayTextOrNull(change.destinationPath));
                args.push_back(sortbayTextOrNull(change.namePartsJson));
                args.push_back(Value(change.status));
                args.push_back(Value(change.id));
                args.push_back(sortbayTextOrNull(change.readName));
                args.push_back(Value(change.readStatus));
                changed += c.execute(update, args).changes;
            }
        });
        return changed;
    };
    // The update is announced only after the worker has finished, and only when a row really
    // changed. If the work throws, the announcement is not reached.
    const qint64 changed = co_await database.onWorker(std::move(run));
    if (changed > 0)
        database.notifyTableUpdates({TableUpdate{QStringLiteral("media_items"), UpdateKind::Update}});
    co_return changed;
}

// A row qualifies when it has a proposed name, no custom name was applied, and at least one of the
// two online ids or the stored name parts is present. The result is raw rows, so a change to the
// column list also changes what callers receive.
QCoro::Task<QueryResult> proposalsForChosenNames(AppDatabase& database)
{
    QueryResult read = co_await database.select(QStringLiteral(
        "SELECT id, type, status, new_name, destination_path, name_parts_json, candidates_json, original_path, "
        "file_name, extension, tvdb_id, tmdb_id, season, episode, episode_end, part, episode_title "
        "FROM media_items WHERE new_name IS NOT NULL AND custom_name_applied = 0 "
        "AND (tvdb_id IS NOT NULL OR tmdb_id IS NOT NULL OR name_parts_json IS NOT NULL) ORDER BY id"));
    co_return read;
}

// The count comes back as a raw result of one row with one column; an empty queue gives a row
// holding 0, not an empty result.
QCoro::Task<QueryResult> pendingProposalCount(AppDatabase& database)
{
    auto awaitedValue =
        co_await database.select(QStringLiteral("SELECT count(*) FROM media_items WHERE status = 'Pending'"));
    co_return awaitedValue;
}

// Leaves the order of the rows open; `queueItemsWithStatusById` is the variant for callers that
// depend on it.
QCoro::Task<QList<MediaItem>> queueItemsWithStatus(AppDatabase& database, QString status)
{
    Values args;
    args.push_back(Value(status));
    auto rows = co_await database.selectRecords<MediaItem>(QStringLiteral("WHERE status = ?"), args);
    co_return rows;
}

QCoro::Task<QList<MediaItem>> queueItemsWithStatusById(AppDatabase& database, QString status)
{
    QString tail = QStringLiteral("WHERE status = ? ORDER BY id");
    Values args;
    args.push_back(Value(status));
    auto rows = co_await database.selectRecords<MediaItem>(std::move(tail), std::move(args));
    co_return rows;
}

// With no ORDER BY, SQLite is free to choose which five of the matching rows it returns.
QCoro::Task<QList<MediaItem>> firstFiveQueueItemsWithStatus(AppDatabase& database, QString status)
{
    Values args;
    args.push_back(Value(status));
    auto rows = co_await database.selectRecords<MediaItem>(QStringLiteral("WHERE status = ? LIMIT 5"), args);
    co_return rows;
}

// LIMIT 1 lets the search end at the first match, which is cheaper than counting them all.
QCoro::Task<bool> anyQueueItemWithStatus(AppDatabase& database, QString status)
{
    Values args;
    args.push_back(Value(status));
    const QueryResult r =
        co_await database.select(QStringLiteral("SELECT id FROM media_items WHERE status = ? LIMIT 1"), args);
    co_return !r.rows.empty();
}

// IN tests membership, so giving the same status twice still returns each row once.
QCoro::Task<QList<MediaItem>> queueItemsWithEitherStatus(AppDatabase& database, QString first, QString second)
{
    Values statuses;
    statuses.push_back(Value(first));
    statuses.push_back(Value(second));
    auto rows = co_await database.selectRecords<MediaItem>(QStringLiteral("WHERE status IN (?, ?) ORDER BY id"),
                                                           std::move(statuses));
    co_return rows;
}

QCoro::Task<QList<MediaItem>> queueItemsOfTypeWithEitherStatus(AppDatabase& database, QString first, QString second,
                                                               QString type)
{
    Values args;
    args.push_back(Value(first));
    args.push_back(Value(second));
    args.push_back(Value(type));
    auto rows = co_await database.selectRecords<MediaItem>(
        QStringLiteral("WHERE status IN (?, ?) AND type = ? ORDER BY id"), args);
    co_return rows;
}

// A row whose status is NULL would not be returned either, as `!=` with NULL gives NULL and the
// condition then fails.
QCoro::Task<QList<MediaItem>> queueItemsOtherThan(AppDatabase& database, QString status)
{
    Values args;
    args.push_back(Value(status));
    auto rows =
        co_await database.selectRecords<MediaItem>(QStringLiteral("WHERE status != ? ORDER BY rowid"), std::move(args));
    co_return rows;
}

// The result does not follow the order of `ids`: rows are sorted by rowid within each run of 500,
// and the runs are joined one after another. With 1,200 ids there are runs of 500, 500 and 200. An
// id without a row is simply absent, and an id repeated in two different runs brings its row
// twice.
QCoro::Task<QList<MediaItem>> queueItemsWithIds(AppDatabase& database, QList<qint64> ids)
{
    QList<MediaItem> out;
    for (qsizetype start = 0; start < ids.size(); start += 500) {
        const QList<qint64> chunk = ids.mid(start, 500);
        Values args;
        for (qint64 id : chunk)
            args.push_back(Value(id));
        auto more = co_await database.selectRecords<MediaItem>(
            QStringLiteral("WHERE id IN (") + compactPlaceholders(chunk.size()) + QStringLiteral(") ORDER BY rowid"),
            std::move(args));
        out += std::move(more);
    }
    co_return out;
}

QCoro::Task<QList<MediaItem>> queueItemsOfType(AppDatabase& database, QString type)
{
    Values args;
    args.push_back(Value(type));
    auto rows = co_await database.selectRecords<MediaItem>(QStringLiteral("WHERE type = ?"), args);
    co_return rows;
}

QCoro::Task<QList<MediaItem>> queueItemsOfTypeById(AppDatabase& database, QString type)
{
    Values args;
    args.push_back(Value(type));
    auto rows = co_await database.selectRecords<MediaItem>(QStringLiteral("WHERE type = ? ORDER BY id"), args);
    co_return rows;
}

QCoro::Task<QList<MediaItem>> queueItemsOfTypeExcept(AppDatabase& database, QString type, qint64 exceptId)
{
    Values args;
    args.emplace_back(type);
    args.emplace_back(exceptId);
    auto rows = co_await database.selectRecords<MediaItem>(QStringLiteral("WHERE type = ? AND id != ? ORDER BY rowid"),
                                                           std::move(args));
    co_return rows;
}

// Leaving out `exceptId` keeps an item from being found as its own copy. Among several copies the
// one with the lowest id wins, the same choice `takeFirstCopyMatches` makes.
QCoro::Task<std::optional<MediaItem>> firstQueueItemWithFingerprint(AppDatabase& database, QString fingerprint,
                                                                    qint64 exceptId)
{
    Values args;
    args.push_back(Value(fingerprint));
    args.push_back(Value(exceptId));
    const QList<MediaItem> rows = co_await database.selectRecords<MediaItem>(
        QStringLiteral("WHERE file_hash = ? AND id <> ? ORDER BY id ASC LIMIT 1"), args);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.front();
}

// Gives each row at one of these paths the match of the lowest-numbered other row with the same
// fingerprint. If rows 3, 7 and 9 share a fingerprint and the paths of 7 and 9 are passed, both
// take their values from row 3. The result is the number of rows updated.
QCoro::Task<qint64> takeFirstCopyMatches(AppDatabase& database, QStringList copyPaths)
{
    // A path left in twice could fall into two runs, and its row would then be updated and counted
    // twice. An empty list returns before any work is sent to the worker.
    copyPaths.removeDuplicates();
    if (copyPaths.isEmpty())
        co_return 0;
    std::function<qint64(SqliteConnection&)> run = [copyPaths](SqliteConnection& c) {
        // This text is used twice: to fetch the values and, inside EXISTS, to check that there is
        // a row to fetch them from. Without that check a row with no other copy would have its
        // match columns overwritten with NULL, which is what a subquery without rows yields.
        const QString first = QStringLiteral(
            "FROM media_items AS f WHERE f.file_hash = media_items.file_hash AND f.id <> media_items.id "
            "ORDER BY f.id ASC LIMIT 1");
        // Values reach their columns by position, so a column added to one list must be added at
        // the same place in the other. Rows with a NULL or empty fingerprint are left out, since
        // sharing no fingerprint does not make two files copies.
        const QString head = QStringLiteral(
                                 "UPDATE media_items SET (type, tmdb_id, tvdb_id, candidates_json, new_name, "
                                 "destination_path, season, episode, episode_end, part, episode_title, overview, "
                                 "manual_override) = (SELECT f.type, f.tmdb_id, f.tvdb_id, f.candidates_json, "
                                 "f.new_name, f.destination_path, f.season, f.episode, f.episode_end, f.part, "
                                 "f.episode_title, f.overview, f.manual_override ") +
                             first +
                             QStringLiteral(") WHERE file_hash IS NOT NULL AND file_hash <> '' AND EXISTS (SELECT 1 ") +
                             first + QStringLiteral(") AND original_path IN (");
        constexpr qsizetype kRun = 500;
        qint64 changed = 0;
        c.atomically(QStringLiteral("first_copy_matches"), [&] {
            // 1,200 paths go in runs of 500, 500 and 200; `mid` shortens the last one by itself,
            // and the marks are built from the real size of the run.
            for (qsizetype from = 0; from < copyPaths.size(); from += kRun) {
                const QStringList run = copyPaths.mid(from, kRun);
                Values args;
                args.reserve(size_t(run.size()));
                for (const QString& path : run)
                    args.push_back(Value(path));
                changed += c.execute(head + compactPlaceholders(run.size()) + QStringLiteral(")"), args).changes;
            }
        });
        return changed;
    };
    const qint64 changed = co_await database.onWorker(std::move(run));
    if (changed > 0)
        database.notifyTableUpdates({TableUpdate{QStringLiteral("media_items"), UpdateKind::Update}});
    co_return changed;
}

QCoro::Task<QueryResult> queuePathsAndFingerprints(AppDatabase& database)
{
    auto rows = co_await database.select(QStringLiteral("SELECT original_path, file_hash FROM media_items"));
    co_return rows;
}

QCoro::Task<QueryResult> queueIdsAndPaths(AppDatabase& database)
{
    const QString sql = QString::fromLatin1("SELECT id, original_path FROM media_items ORDER BY id ASC");
    auto rows = co_await database.select(sql);
    co_return rows;
}

QCoro::Task<qint64> queueItemCount(AppDatabase& database)
{
    const QueryResult counted = co_await database.select(QStringLiteral("SELECT count(*) FROM media_items"));
    co_return counted.rows.empty() ? 0 : counted.rows.front().front().integer();
}

// Has no condition, so it removes every row whatever its status.
QCoro::Task<> clearQueue(AppDatabase& database)
{
    const std::optional<TableUpdate> update(kQueueRowsDeleted);
    Values none;
    const QString sql = QStringLiteral("DELETE FROM media_items");
    co_await database.execute(sql, none, update);
}

// A result of 0 tells the caller that no row had this id.
QCoro::Task<qint64> deleteQueueItem(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    const std::optional<TableUpdate> update(kQueueRowsDeleted);
    const ExecResult removed =
        co_await database.execute(QStringLiteral("DELETE FROM media_items WHERE id = ?"), std::move(args), update);
    co_return removed.changes;
}

// Both id and path must fit, so a row whose path has changed since the caller read it stays in
// place and the result is 0.
QCoro::Task<qint64> deleteQueueItemAt(AppDatabase& database, qint64 id, QString originalPath)
{
    Values args;
    args.push_back(Value(id));
    args.push_back(Value(originalPath));
    const std::optional<TableUpdate> update(kQueueRowsDeleted);
    const ExecResult removed = co_await database.execute(
        QStringLiteral("DELETE FROM media_items WHERE id = ? AND original_path = ?"), std::move(args), update);
    co_return removed.changes;
}

// Relations flagged by `markMediaRelationDivergent` are left out. Sorting by kind and then by id
// gives the rest a stable order.
QCoro::Task<QList<MediaRelation>> followingMediaRelations(AppDatabase& database, qint64 parentItemId)
{
    Values args;
    args.push_back(Value(parentItemId));
    QList<MediaRelation> rows = co_await database.selectRecords<MediaRelation>(
        QStringLiteral("WHERE parent_item_id = ? AND divergent_name = 0 ORDER BY relation_kind, id"), std::move(args));
    co_return rows;
}

// From then on `followingMediaRelations` no longer returns this relation; the row itself is kept.
QCoro::Task<> markMediaRelationDivergent(AppDatabase& database, qint64 relationId)
{
    Values args;
    args.push_back(Value(relationId));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("media_relations"), UpdateKind::Update});
    co_await database.execute(QStringLiteral("UPDATE media_relations SET divergent_name = 1 WHERE id = ?"),
                              std::move(args), update);
}

// Only entries that agree in source, target and batch are counted, so the same move recorded under
// another batch does not add to the result.
QCoro::Task<qint64> trackRecordMoveCount(AppDatabase& database, QString source, QString target, QString batchId)
{
    Values args;
    args.push_back(Value(source));
    args.push_back(Value(target));
    args.push_back(Value(batchId));
    const QueryResult found = co_await database.select(
        QStringLiteral("SELECT count(*) FROM track_record_entries WHERE source_path = ? AND target_path = ? AND "
                       "batch_id = ?"),
        std::move(args));
    co_return found.rows.empty() ? 0 : found.rows[0][0].integer();
}

}  // namespace pel::db
