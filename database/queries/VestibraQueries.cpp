// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/VestibraQueries.h"

#include "database/access/AppDatabase.h"
#include "database/access/SqlBuild.h"

namespace pel::db {

namespace {

// One write that announces a change of `table`.
QCoro::Task<ExecResult> upkeepWrite(AppDatabase& database, QString sql, Values args, Table table)
{
    const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Update});
    const ExecResult result = co_await database.execute(sql, args, update);
    co_return result;
}

}  // namespace

QCoro::Task<QueryResult> rowsWithoutFingerprint(AppDatabase& database, Table table)
{
    auto rows = co_await database.select(
        QStringLiteral("SELECT id, file_path, file_size IS NULL FROM ") + table.name() +
        QStringLiteral(" WHERE file_hash IS NULL OR file_hash = '' OR substr(file_hash, 1, 11) = 'hash_error_' "
                       "ORDER BY id"));
    co_return rows;
}

QCoro::Task<qint64> stampFingerprint(AppDatabase& database, Table table, qint64 id, QString path, QString fingerprint,
                                     std::optional<qint64> length)
{
    Values args;
    args.push_back(Value(fingerprint));
    QString sql = QStringLiteral("UPDATE ") + table.name() + QStringLiteral(" SET file_hash = ?");
    if (length) {
        sql += QStringLiteral(", file_size = COALESCE(file_size, ?)");
        args.push_back(Value(*length));
    }
    sql += QStringLiteral(" WHERE id = ? AND file_path = ?");
    args.push_back(Value(id));
    args.push_back(Value(path));
    const ExecResult written = co_await upkeepWrite(database, sql, args, table);
    co_return written.changes;
}

QCoro::Task<QueryResult> episodesWithoutTitle(AppDatabase& database)
{
    auto rows = co_await database.select(
        QStringLiteral("SELECT id, file_path, file_name, series_tvdb_id, season, episode FROM library_episodes "
                       "WHERE episode_title IS NULL OR episode_title = '' ORDER BY id"));
    co_return rows;
}

QCoro::Task<> fillEpisodeTitles(AppDatabase& database, QHash<qint64, QString> titles)
{
    std::function<void(WriteBatch&)> fill = [titles](WriteBatch& b) {
        const TableUpdate notice{QStringLiteral("library_episodes"), UpdateKind::Update};
        for (auto it = titles.constBegin(); it != titles.constEnd(); ++it) {
            Values args;
            args.push_back(Value(it.value()));
            args.push_back(Value(it.key()));
            b.add(QStringLiteral("UPDATE library_episodes SET episode_title = ? WHERE id = ? "
                                 "AND (episode_title IS NULL OR episode_title = '')"),
                  std::move(args), notice);
        }
    };
    co_await database.batch(std::move(fill));
}

QCoro::Task<QueryResult> duplicatedPaths(AppDatabase& database, Table table)
{
    auto rows = co_await database.select(QStringLiteral("SELECT file_path FROM ") + table.name() +
                                         QStringLiteral(" GROUP BY file_path HAVING count(*) > 1"));
    co_return rows;
}

QCoro::Task<QueryResult> rowsAtPaths(AppDatabase& database, Table table, QStringList paths)
{
    Values args;
    for (const QString& p : paths)
        args.push_back(Value(p));
    auto rows = co_await database.select(QStringLiteral("SELECT added_at, id, file_path FROM ") + table.name() +
                                             QStringLiteral(" WHERE file_path IN (") + placeholders(paths.size()) +
                                             QStringLiteral(") ORDER BY id"),
                                         std::move(args));
    co_return rows;
}

QCoro::Task<QueryResult> watchfolderMoveEntry(AppDatabase& database, QString from, QString to)
{
    Values args;
    args.push_back(Value(from));
    args.push_back(Value(to));
    auto rows = co_await database.select(
        QStringLiteral("SELECT id FROM track_record_entries WHERE change_type = 'watchfolder_move' AND "
                       "source_path = ? AND target_path = ? LIMIT 1"),
        std::move(args));
    co_return rows;
}

QCoro::Task<std::optional<WatchfolderConfig>> watchfolderConfigById(AppDatabase& database, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    auto row = co_await database.selectSingle<WatchfolderConfig>(QStringLiteral("WHERE id = ?"), std::move(args));
    co_return row;
}

QCoro::Task<> setWatchfolderEnabled(AppDatabase& database, qint64 id, bool enabled)
{
    Values args;
    args.push_back(Value(qint64(enabled ? 1 : 0)));
    args.push_back(Value(id));
    co_await upkeepWrite(database, QStringLiteral("UPDATE watchfolder_configs SET enabled = ? WHERE id = ?"),
                         std::move(args), tables::watchfolderConfigs);
}

}  // namespace pel::db
