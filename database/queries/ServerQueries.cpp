// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/ServerQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

// Runs fixed SQL for the media-server features. Each function turns its arguments into `Value`s in
// the order of the question marks, hands text and values to `AppDatabase` and suspends until the
// result is back. Reads of whole records pass only the tail of the statement, with the record type
// standing for the table; writes send a `TableUpdate` naming the table and the kind of change
// along with the SQL. The functions keep no state between calls and do not depend on each other.
QCoro::Task<QList<ServerConnectionRow>> serverConnectionsById(AppDatabase& database)
{
    QString tail = QStringLiteral("ORDER BY id");
    auto rows = co_await database.selectRecords<ServerConnectionRow>(std::move(tail));
    co_return rows;
}

// The test for a stored pin is part of the UPDATE, so check and write are one step. A connection
// that already has a pin matches no row, and the call then ends normally without telling the
// caller.
QCoro::Task<> pinCertificateWhenNone(AppDatabase& database, qint64 connectionId, QString fingerprint)
{
    // Only while none is stored: a later handshake of an object built
    // before the pin existed must not replace it.
    Values args{Value(fingerprint), Value(connectionId)};
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("server_connections"), UpdateKind::Update});
    co_await database.execute(
        QStringLiteral(
            "UPDATE server_connections SET pinned_cert_sha256 = ? WHERE id = ? AND pinned_cert_sha256 IS NULL"),
        std::move(args), update);
}

// Unlike `pinCertificateWhenNone`, this replaces whatever pin is stored. One statement changes
// both columns, so the new pin never stands beside the old pending value.
QCoro::Task<> pinPendingCertificate(AppDatabase& database, qint64 connectionId, QString fingerprint)
{
    Values args{Value(fingerprint), Value(connectionId)};
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("server_connections"), UpdateKind::Update});
    co_await database.execute(
        QStringLiteral("UPDATE server_connections SET pinned_cert_sha256 = ?, pending_cert_sha256 = NULL WHERE id = ?"),
        std::move(args), update);
}

QCoro::Task<QList<ServerAuditCache>> firstAuditCacheRow(AppDatabase& database)
{
    auto rows = co_await database.selectRecords<ServerAuditCache>(QStringLiteral("ORDER BY id LIMIT 1"));
    co_return rows;
}

// Only updates: when no row has this `serverKey`, nothing is written and no row is added.
QCoro::Task<> setAuditCacheResults(AppDatabase& database, QString serverKey, QString resultsJson)
{
    Values args;
    args.push_back(Value(resultsJson));
    args.push_back(Value(serverKey));
    const std::optional<TableUpdate> update = TableUpdate{QStringLiteral("server_audit_caches"), UpdateKind::Update};
    co_await database.execute(QStringLiteral("UPDATE server_audit_caches SET results_json = ? WHERE server_key = ?"),
                              args, update);
}

QCoro::Task<std::optional<ServerMatchIssue>> matchIssueById(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    auto row = co_await database.selectSingle<ServerMatchIssue>(QStringLiteral("WHERE id = ?"), args);
    co_return row;
}

// Has no ORDER BY, so callers must not rely on the order of the rows; `openMatchIssues` and
// `ignoredMatchIssues` do fix it.
QCoro::Task<QList<ServerMatchIssue>> matchIssuesWithStatus(AppDatabase& database, QString status)
{
    Values args;
    args.push_back(Value(status));
    auto rows = co_await database.selectRecords<ServerMatchIssue>(QStringLiteral("WHERE status = ?"), args);
    co_return rows;
}

QCoro::Task<QList<ServerMatchIssue>> openMatchIssues(AppDatabase& database)
{
    auto rows = co_await database.selectRecords<ServerMatchIssue>(QStringLiteral("WHERE status = 'open' ORDER BY id"));
    co_return rows;
}

QCoro::Task<QList<ServerMatchIssue>> ignoredMatchIssues(AppDatabase& database)
{
    auto rows =
        co_await database.selectRecords<ServerMatchIssue>(QStringLiteral("WHERE status = 'ignored' ORDER BY id"));
    co_return rows;
}

// The rows stay in the table and only their status changes. 900 ids make three statements of 400,
// 400 and 100, since SQLite limits the bound values of one statement; an empty list runs none.
// Each chunk is awaited on its own, so a later one starts only after the one before has finished.
QCoro::Task<> clearMatchIssues(AppDatabase& database, QList<qint64> ids)
{
    for (qsizetype start = 0; start < ids.size(); start += 400) {
        const QList<qint64> chunk = ids.mid(start, 400);
        QStringList marks;
        Values args;
        for (qint64 id : chunk) {
            // Mark and value are added together, which keeps the number of question marks equal to
            // the number of bound values.
            marks << QStringLiteral("?");
            args.push_back(Value(id));
        }
        const std::optional<TableUpdate> update =
            TableUpdate{QStringLiteral("server_match_issues"), UpdateKind::Update};
        co_await database.execute(QStringLiteral("UPDATE server_match_issues SET status = 'cleared' WHERE id IN (") +
                                      marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                  args, update);
    }
}

// Several rows may share a path; the order by id makes LIMIT 1 pick the same one each time.
QCoro::Task<QList<LibraryEpisode>> firstEpisodeAtPath(AppDatabase& database, QString path)
{
    Values args;
    args.push_back(Value(path));
    auto rows = co_await database.selectRecords<LibraryEpisode>(
        QStringLiteral("WHERE file_path = ? ORDER BY id LIMIT 1"), args);
    co_return rows;
}

QCoro::Task<QList<LibraryMovie>> firstMovieAtPath(AppDatabase& database, QString path)
{
    Values args;
    args.push_back(Value(path));
    auto rows =
        co_await database.selectRecords<LibraryMovie>(QStringLiteral("WHERE file_path = ? ORDER BY id LIMIT 1"), args);
    co_return rows;
}

QCoro::Task<QList<CachedSeriesRow>> cachedSeriesByTvdbId(AppDatabase& database, qint64 tvdbId)
{
    Values args;
    args.push_back(Value(tvdbId));
    auto rows = co_await database.selectRecords<CachedSeriesRow>(QStringLiteral("WHERE tvdb_id = ? LIMIT 1"), args);
    co_return rows;
}

// A table name cannot be bound as a parameter, so it is joined into the text from `Table`, while
// the id is bound.
QCoro::Task<std::optional<QString>> libraryFilePathById(AppDatabase& database, Table table, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    const QueryResult result = co_await database.select(
        QStringLiteral("SELECT file_path FROM ") + table.name() + QStringLiteral(" WHERE id = ?"), args);
    // The tests run from the outside in, so `front()` is never called on an empty list. No row and
    // a path that is not text, such as NULL, both give an empty result.
    if (result.rows.empty() || result.rows.front().empty() || !result.rows.front().front().isText())
        co_return std::nullopt;
    co_return result.rows.front().front().text();
}

QCoro::Task<> deletePlaylistById(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("playlists"), UpdateKind::Delete});
    co_await database.execute(QStringLiteral("DELETE FROM playlists WHERE id = ?"), args, update);
}

// Unlike `clearMatchIssues`, this does not split its list, so the caller has to keep it short. An
// empty list gives `IN ()`, which SQLite accepts and which matches nothing.
QCoro::Task<LibraryRowsAtPaths> libraryRowsAtPaths(AppDatabase& database, QStringList paths)
{
    QStringList marks;
    Values args;
    for (const QString& p : paths) {
        marks << QStringLiteral("?");
        args.push_back(Value(p));
    }
    const QString where = QStringLiteral("WHERE file_path IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    LibraryRowsAtPaths out;
    // The three reads share one condition and one set of values, so `args` must not be moved into
    // any but the last.
    out.episodes = co_await database.selectRecords<LibraryEpisode>(where, args);
    out.films = co_await database.selectRecords<LibraryMovie>(where, args);
    out.media = co_await database.selectRecords<LibraryMediaItem>(where, args);
    co_return out;
}

}  // namespace pel::db
