// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/DisplayPaths.h"

#include "database/access/AppDatabase.h"

#include <QSet>

namespace pel::db {

namespace {

// Looks up lists of file paths chunk by chunk and gathers the matches of all chunks in memory.
// Both functions write one ? per path into an IN list and bind the paths as values, so quotes in a
// file name do no harm. The chunk size keeps a statement below SQLite's limit on bound parameters;
// displayPathsFor binds each chunk three times, so a full chunk there means 1500 of them.
constexpr qsizetype kChunk = 500;

}  // namespace

QCoro::Task<QHash<QString, QString>> displayPathsFor(AppDatabase& database, QStringList paths)
{
    // Repeated paths are dropped, keeping first-seen order, so that none takes up placeholders
    // twice.
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& path : std::as_const(paths))
        if (!seen.contains(path)) {
            seen.insert(path);
            distinct.append(path);
        }
    QHash<QString, QString> out;
    // 1200 distinct paths run as chunks of 500, 500 and 200, since mid stops at the end of the
    // list. An empty list runs no statement.
    for (qsizetype start = 0; start < distinct.size(); start += kChunk) {
        const QStringList chunk = distinct.mid(start, kChunk);
        QStringList marks;
        for (qsizetype i = 0; i < chunk.size(); ++i)
            marks.append(QStringLiteral("?"));
        const QString in = marks.join(QLatin1Char(','));
        const QString sql = QStringLiteral(
                                "SELECT file_path, display_path FROM library_episodes WHERE display_path IS "
                                "NOT NULL AND file_path IN (") +
                            in +
                            QStringLiteral(
                                ") UNION ALL SELECT file_path, display_path FROM library_movies WHERE "
                                "display_path IS NOT NULL AND file_path IN (") +
                            in +
                            QStringLiteral(
                                ") UNION ALL SELECT file_path, display_path FROM library_media_items WHERE "
                                "display_path IS NOT NULL AND file_path IN (") +
                            in + QStringLiteral(")");
        Values args;
        // The same IN list stands in each of the three SELECTs, so the whole chunk is bound once
        // per table.
        for (int table = 0; table < 3; ++table)
            for (const QString& path : chunk)
                args.push_back(Value(path));
        const QueryResult result = co_await database.select(sql, std::move(args));
        for (const Values& row : result.rows) {
            if (row.size() < 2 || !row[0].isText() || !row[1].isText() || row[1].text().isEmpty())
                continue;
            // A path found in more than one row keeps the display path inserted last.
            out.insert(row[0].text(), row[1].text());
        }
    }
    co_return out;
}

QCoro::Task<QSet<QString>> queuedOriginalPathsAmong(AppDatabase& database, QStringList paths)
{
    QSet<QString> queued;
    // Repeats are not removed first: they only cost placeholders, as the set holds each path once.
    for (qsizetype start = 0; start < paths.size(); start += kChunk) {
        const QStringList part = paths.mid(start, kChunk);
        QStringList marks;
        Values args;
        for (const QString& path : part) {
            marks.append(QStringLiteral("?"));
            args.push_back(Value(path));
        }
        const QueryResult rows =
            co_await database.select(QStringLiteral("SELECT original_path FROM media_items WHERE original_path IN (") +
                                         marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                     std::move(args));
        for (const Values& row : rows.rows)
            if (!row.empty() && row[0].isText())
                queued.insert(row[0].text());
    }
    co_return queued;
}

}  // namespace pel::db
