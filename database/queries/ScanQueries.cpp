// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/ScanQueries.h"

#include "database/access/AppDatabase.h"

#include <algorithm>

namespace pel::db {

namespace {
std::optional<qint64> scanRowWhole(const Value& v)
{
    if (v.isInteger())
        return v.integer();
    if (v.isReal())
        return qint64(v.real());
    return std::nullopt;
}
std::optional<QDateTime> scanRowTime(const Value& v)
{
    const auto s = scanRowWhole(v);
    if (!s)
        return std::nullopt;
    try {
        return dateTimeFromStoredSeconds(*s);
    } catch (...) {
        return std::nullopt;
    }
}
}  // namespace

QString knownVideoFilesSql(const QString& table)
{
    // The four columns are what idx_*_file_stamp holds: the read stays in that
    // index and never decrypts a page of the wide table.
    return QStringLiteral("SELECT file_path, file_name, file_size, file_modified_at FROM ") + table +
           QStringLiteral(" WHERE file_path IS NOT NULL");
}

QCoro::Task<QHash<QString, ExistingRowInfo>> knownVideoFiles(AppDatabase& database)
{
    std::function<QHash<QString, ExistingRowInfo>(SqliteConnection&)> fn = [](SqliteConnection& c) {
        QHash<QString, ExistingRowInfo> map;
        // The highest ids bound the row count and cost two steps down each
        // table's key, not a pass: the hash is sized once instead of
        // rehashing a library's worth of paths as it grows.
        const QueryResult bound =
            c.query(QStringLiteral("SELECT (SELECT IFNULL(MAX(id), 0) FROM library_episodes) + "
                                   "(SELECT IFNULL(MAX(id), 0) FROM library_movies)"));
        if (!bound.rows.empty() && bound.rows[0][0].isInteger())
            map.reserve(qsizetype(std::clamp<qint64>(bound.rows[0][0].integer(), 0, 4'000'000)));
        for (const bool episodes : {true, false}) {
            // Row by row: a library's worth of rows is never held twice.
            c.queryEach(
                knownVideoFilesSql(episodes ? QStringLiteral("library_episodes") : QStringLiteral("library_movies")),
                {}, [&map, episodes](const QStringList&, const Values& row) {
                    if (!row[0].isText())
                        return;
                    const QString& path = row[0].text();
                    if (!episodes) {
                        const auto found = map.find(path);
                        if (found != map.end()) {
                            *found = ExistingRowInfo{};
                            found->inBothTables = true;
                            return;
                        }
                    }
                    ExistingRowInfo info;
                    info.isEpisode = episodes;
                    if (row[1].isText()) {
                        const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
                        info.namedAsPath = QStringView(path).mid(cut + 1) == row[1].text();
                    }
                    info.fileSize = scanRowWhole(row[2]);
                    info.modifiedAt = scanRowTime(row[3]);
                    map.insert(path, std::move(info));
                });
        }
        return map;
    };
    auto awaitedValue = co_await database.onWorker(std::move(fn));
    co_return awaitedValue;
}

QCoro::Task<QSet<QString>> knownMediaItemPaths(AppDatabase& database)
{
    std::function<QSet<QString>(SqliteConnection&)> fn = [](SqliteConnection& c) {
        QSet<QString> paths;
        const QueryResult r = c.query(QStringLiteral("SELECT file_path FROM library_media_items"));
        paths.reserve(qsizetype(r.rows.size()));
        for (const Values& row : r.rows)
            if (row[0].isText())
                paths.insert(row[0].text());
        return paths;
    };
    auto awaitedValue = co_await database.onWorker(std::move(fn));
    co_return awaitedValue;
}

QCoro::Task<QueryResult> scannedHomeVideoRows(AppDatabase& database, QString prefix, QString upper)
{
    Values args;
    args.push_back(Value(prefix));
    args.push_back(Value(upper));
    auto awaitedValue = co_await database.select(
        QStringLiteral("SELECT file_path, file_name, title, album, tags_json, artist, genre FROM library_media_items "
                       "WHERE media_type = 'HomeVideo' AND description = 'In a Home media folder.' "
                       "AND file_path >= ? AND file_path < ?"),
        args);
    co_return awaitedValue;
}

QString missingDisplayPathsCountSql(const QString& table)
{
    // Served by the partial idx_*_no_display_path index, which holds only such rows.
    return QStringLiteral("SELECT COUNT(*) AS n FROM ") + table +
           QStringLiteral(" WHERE display_path IS NULL AND file_path >= ? AND file_path < ?");
}

QCoro::Task<qint64> countMissingDisplayPaths(AppDatabase& database, QString table, QString prefix, QString upper)
{
    Values args;
    args.push_back(Value(prefix));
    args.push_back(Value(upper));
    const QueryResult r = co_await database.select(missingDisplayPathsCountSql(table), args);
    co_return r.rows.empty() ? 0 : r.rows[0][0].integer();
}

QCoro::Task<qint64> fillMissingDisplayPaths(AppDatabase& database, QList<std::pair<QString, QString>> entries,
                                            QStringList tables)
{
    std::function<QCoro::Task<qint64>(AppDatabase&)> action = [entries,
                                                               tables](AppDatabase& tx) -> QCoro::Task<qint64> {
        qint64 changed = 0;
        for (qsizetype i = 0; i < entries.size(); i += 400) {
            const auto chunk = entries.mid(i, 400);
            QString whens;
            QStringList marks;
            Values args;
            for (const auto& [path, display] : chunk) {
                whens += QStringLiteral(" WHEN ? THEN ?");
                args.push_back(Value(path));
                args.push_back(Value(display));
                marks << QStringLiteral("?");
            }
            for (const auto& entry : chunk)
                args.push_back(Value(entry.first));
            for (const QString& table : tables) {
                const ExecResult r = co_await tx.execute(
                    QStringLiteral("UPDATE ") + table + QStringLiteral(" SET display_path = CASE file_path") + whens +
                        QStringLiteral(" END WHERE display_path IS NULL AND file_path IN (") +
                        marks.join(QLatin1Char(',')) + QStringLiteral(")"),
                    args, TableUpdate{table, UpdateKind::Update});
                changed += r.changes;
            }
        }
        co_return changed;
    };
    auto awaitedValue = co_await database.transaction(std::move(action));
    co_return awaitedValue;
}

QCoro::Task<QueryResult> rowsNamingOwnFolders(AppDatabase& database, QString table)
{
    auto awaitedValue =
        co_await database.select(QStringLiteral("SELECT id, file_path FROM ") + table +
                                 QStringLiteral(" WHERE file_path LIKE '%originals%' OR file_path LIKE '%pel_trash%'"));
    co_return awaitedValue;
}

QCoro::Task<> deleteLibraryRowById(AppDatabase& database, QString table, qint64 id)
{
    Values args;
    args.push_back(Value(id));
    const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Delete});
    co_await database.execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"), args, update);
}

QCoro::Task<qint64> deleteEpisodeRowsByIds(AppDatabase& database, QList<qint64> ids)
{
    if (ids.isEmpty())
        co_return 0;
    auto awaitedValue =
        co_await database.executeInChunks(QStringLiteral("DELETE FROM library_episodes WHERE id IN ("), {}, ids,
                                          TableUpdate{QStringLiteral("library_episodes"), UpdateKind::Delete});
    co_return awaitedValue;
}

QCoro::Task<qint64> setLibraryRowsMissing(AppDatabase& database, QString table, QList<qint64> ids, bool missing,
                                          bool clearRemovalDue)
{
    if (ids.isEmpty())
        co_return 0;
    QString set = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET is_missing = ?");
    if (clearRemovalDue)
        set += QStringLiteral(", removal_due_at = NULL");
    Values leading;
    leading.push_back(Value(qint64(missing ? 1 : 0)));
    auto awaitedValue = co_await database.executeInChunks(set + QStringLiteral(" WHERE id IN ("), leading, ids,
                                                          TableUpdate{table, UpdateKind::Update});
    co_return awaitedValue;
}

QCoro::Task<qint64> deleteMoviesByIdBatched(AppDatabase& database, QList<qint64> ids)
{
    if (ids.isEmpty())
        co_return 0;
    auto awaitedValue =
        co_await database.executeInChunks(QStringLiteral("DELETE FROM library_movies WHERE id IN ("), {}, ids,
                                          TableUpdate{QStringLiteral("library_movies"), UpdateKind::Delete});
    co_return awaitedValue;
}

QCoro::Task<QueryResult> libraryPathsAndIds(AppDatabase& database, QString table)
{
    auto awaitedValue =
        co_await database.select(QStringLiteral("SELECT file_path, id FROM ") + table + QStringLiteral(" ORDER BY id"));
    co_return awaitedValue;
}

QCoro::Task<QList<LibraryEpisode>> episodesByIdsInChunks(AppDatabase& database, QList<qint64> ids)
{
    QList<LibraryEpisode> rows;
    constexpr qsizetype kChunk = 500;
    for (qsizetype from = 0; from < ids.size(); from += kChunk) {
        const QList<qint64> chunk = ids.mid(from, kChunk);
        Values args;
        QStringList marks;
        for (const qint64 id : chunk) {
            args.push_back(Value(id));
            marks << QStringLiteral("?");
        }
        const QString where = QStringLiteral("WHERE id IN (") + marks.join(u',') + QStringLiteral(") ORDER BY id");
        rows += co_await database.selectRecords<LibraryEpisode>(where, args);
    }
    co_return rows;
}

}  // namespace pel::db
