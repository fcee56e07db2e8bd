// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/DuplicateQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

// Reads the rows that a duplicate search compares, keeps the result of one scan and fills in
// missing file identities. The video rows are streamed to a callback inside one worker job instead
// of being gathered in a result. Identities are filled in page by page: rowsWithoutFileIdentity
// gives a page, setFileIdentities stores what was found for it, and the page's last id serves as
// the next afterId.
QCoro::Task<> readPresentVideoRows(AppDatabase& database, std::function<void(bool episodes, const Values& row)> take,
                                   std::function<void()> done)
{
    std::function<void(SqliteConnection&)> work = [take, done](SqliteConnection& c) {
        for (const bool episodes : {true, false}) {
            // Shared columns come first, so positions 0 to 14 mean the same for both kinds of row.
            // From 15 on they differ: 15 is show_name for an episode and title for a film.
            // Reordering this list shifts what the callback reads.
            const QString common = QStringLiteral(
                "id, file_path, file_name, file_size, resolution, file_hash, file_identity, link_count, "
                "quality_verdict, quality_score, video_codec, bitrate_kbps, integrity_status, tracks_json, "
                "match_status");
            const QString sql =
                episodes
                    ? QStringLiteral("SELECT ") + common +
                          QStringLiteral(
                              ", show_name, season, episode, series_tvdb_id, series_tmdb_id FROM "
                              "library_episodes WHERE is_missing = 0")
                    : QStringLiteral("SELECT ") + common +
                          QStringLiteral(", title, year, tvdb_id, tmdb_id FROM library_movies WHERE is_missing = 0");
            c.queryEach(sql, {}, [&take, episodes](const QStringList&, const Values& v) { take(episodes, v); });
        }
        // Reached only after both tables were read; an exception in the loop skips it.
        done();
    };
    co_await database.onWorker(std::move(work));
}

QCoro::Task<> replaceDuplicateScanSnapshot(AppDatabase& database, QString payload, qint64 count, QDateTime at)
{
    std::function<QCoro::Task<>(AppDatabase&)> body = [payload, count, at](AppDatabase& tx) -> QCoro::Task<> {
        // Delete and insert share the transaction, so a failed insert leaves the earlier scan in
        // place.
        co_await tx.execute(QStringLiteral("DELETE FROM duplicate_scan_snapshots"));
        DuplicateScanSnapshotsCompanion row;
        row.payloadJson = payload;
        row.groupCount = count;
        row.scannedAt = at;
        co_await tx.insertCompanion(row, InsertMode::Plain);
    };
    co_await database.transaction(std::move(body));
}

QCoro::Task<QueryResult> libraryRowById(AppDatabase& database, Table table, qint64 id)
{
    const QString sql = QStringLiteral("SELECT * FROM ") + table.name() + QStringLiteral(" WHERE id = ?");
    const Values args{Value(id)};
    auto awaitedValue = co_await database.select(sql, args);
    co_return awaitedValue;
}

QCoro::Task<QueryResult> rowsWithoutFileIdentity(AppDatabase& database, Table table, qint64 afterId)
{
    // Rows whose identity stays NULL would fill the same page again, so the id bound is what moves
    // the paging on: after a page ending at id 812, the next starts above 812.
    const QString sql = QStringLiteral("SELECT id, file_path FROM ") + table.name() +
                        QStringLiteral(" WHERE file_identity IS NULL AND id > ? ORDER BY id LIMIT 500");
    const Values args{Value(afterId)};
    auto awaitedValue = co_await database.select(sql, args);
    co_return awaitedValue;
}

QCoro::Task<> setFileIdentities(AppDatabase& database, Table table, QList<FileIdentityChange> changes)
{
    const QString update = QStringLiteral("UPDATE ") + table.name() +
                           QStringLiteral(" SET file_identity = ?, link_count = ? WHERE id = ?");
    // The lambda holds its own copies, as it runs after being handed over. An empty list adds no
    // statement.
    std::function<void(WriteBatch&)> fill = [changes, update, table](WriteBatch& writes) {
        for (const FileIdentityChange& change : changes)
            writes.add(update, {Value(change.identity), Value(change.linkCount), Value(change.id)},
                       TableUpdate{table, UpdateKind::Update});
    };
    co_await database.batch(std::move(fill));
}

}  // namespace pel::db
