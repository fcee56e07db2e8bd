// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/MaintenanceQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

QCoro::Task<QueryResult> tableRowsForExport(AppDatabase& database, Table table, QString where)
{
    QString sql = QStringLiteral("SELECT * FROM ") + table.name();
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    auto rows = co_await database.select(sql);
    co_return rows;
}

QCoro::Task<QueryResult> filmsWithoutPosterAfter(AppDatabase& database, qint64 afterId, qint64 limit)
{
    Values args;
    args.push_back(Value(afterId));
    args.push_back(Value(limit));
    auto rows = co_await database.select(
        QStringLiteral("SELECT id, file_path FROM library_movies WHERE (poster_url IS NULL OR poster_url = '')"
                       " AND is_missing = 0 AND id > ? ORDER BY id ASC LIMIT ?"),
        std::move(args));
    co_return rows;
}

QCoro::Task<> setFilmPosters(AppDatabase& database, QList<QPair<qint64, QString>> posters)
{
    // A std::function, not a lambda type, sits in the frame across the wait.
    const std::function<void(WriteBatch&)> fill = [&posters](WriteBatch& batch) {
        for (const auto& [id, url] : posters) {
            Values values;
            values.push_back(Value(url));
            values.push_back(Value(id));
            batch.add(QStringLiteral("UPDATE library_movies SET poster_url = ? WHERE id = ?"), std::move(values),
                      TableUpdate{QStringLiteral("library_movies"), UpdateKind::Update});
        }
    };
    co_await database.batch(fill);
}

QCoro::Task<QueryResult> rowsWithoutSubtitleAfter(AppDatabase& database, Table table, qint64 afterId, qint64 limit)
{
    Values args;
    args.push_back(Value(afterId));
    args.push_back(Value(limit));
    auto rows =
        co_await database.select(QStringLiteral("SELECT id, file_path FROM ") + table.name() +
                                     QStringLiteral(" WHERE subtitle_path IS NULL AND id > ? ORDER BY id ASC LIMIT ?"),
                                 std::move(args));
    co_return rows;
}

QCoro::Task<> setFoundSubtitles(AppDatabase& database, Table table, QList<FoundSubtitle> found)
{
    const QString sql = QStringLiteral("UPDATE ") + table.name() +
                        QStringLiteral(" SET has_subtitle = 1, subtitle_language = ?, subtitle_path = ? WHERE id = ?");
    // A std::function, not a lambda type, sits in the frame across the wait.
    const std::function<void(WriteBatch&)> fill = [&](WriteBatch& batch) {
        for (const FoundSubtitle& match : found) {
            Values args;
            args.push_back(match.language ? Value(*match.language) : Value());
            args.push_back(Value(match.path));
            args.push_back(Value(match.id));
            batch.add(sql, std::move(args), TableUpdate{table, UpdateKind::Update});
        }
    };
    co_await database.batch(fill);
}

QCoro::Task<QueryResult> subtitledRowsOf(AppDatabase& database, Table table)
{
    const QString sql = QStringLiteral("SELECT id, file_path, subtitle_path FROM ") + table.name() +
                        QStringLiteral(
                            " WHERE is_missing = 0 AND subtitle_path IS NOT NULL AND subtitle_path <> ''"
                            " ORDER BY id");
    const Values none;
    auto rows = co_await database.select(sql, none);
    co_return rows;
}

}  // namespace pel::db
