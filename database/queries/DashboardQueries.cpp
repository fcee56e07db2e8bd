// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/DashboardQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

namespace {

// Builds the SQL behind the dashboard's figures and hands it to the database, returning the raw
// rows for the caller to read by the column names and aliases set here. Table and column names are
// put into the text, because SQLite can't bind identifiers, while times and ids travel as bound
// values. The two writes also pass a TableUpdate that names the table they change. The functions
// share no state and need no order among themselves.
const char* const kTotals =
    "SELECT COUNT(*) AS cnt, COALESCE(SUM(file_size), 0) AS total_bytes, "
    "COALESCE(SUM(CASE WHEN has_subtitle = 1 THEN 1 ELSE 0 END), 0) AS sub_count, "
    "COALESCE(SUM(CASE WHEN is_hdr = 1 THEN 1 ELSE 0 END), 0) AS hdr_count FROM %1";

// Wraps one value as the argument list of a statement with a single placeholder.
Values dashboardArg(Value value)
{
    Values args;
    args.push_back(std::move(value));
    return args;
}

}  // namespace

// An aggregate without GROUP BY gives one row even for an empty table. SUM over no rows is NULL
// there, so COALESCE makes it 0. Rows without a size still count: sizes 100, NULL and 50 give cnt
// 3 and total_bytes 150.
QCoro::Task<QueryResult> libraryTotalsOf(AppDatabase& database, Table table)
{
    auto rows = co_await database.select(QString::fromLatin1(kTotals).arg(table.name()));
    co_return rows;
}

QCoro::Task<QueryResult> homeVideoTotal(AppDatabase& database)
{
    auto rows = co_await database.select(
        QStringLiteral("SELECT COUNT(*) AS cnt FROM library_media_items WHERE media_type = 'HomeVideo'"));
    co_return rows;
}

QCoro::Task<QueryResult> countsByColumnOf(AppDatabase& database, QString column, Table table)
{
    // The column name is spliced in, not bound, so it must be a real column of the table. The
    // two-argument arg fills both uses of %1 in one pass. Rows where the column is NULL form a
    // group of their own.
    const QString sql = QStringLiteral("SELECT %1, COUNT(*) AS cnt FROM %2 GROUP BY %1");
    auto rows = co_await database.select(sql.arg(column, table.name()));
    co_return rows;
}

QCoro::Task<QueryResult> episodeAudioChannelCounts(AppDatabase& database)
{
    auto rows = co_await database.select(
        QStringLiteral("SELECT audio_channels, COUNT(*) AS cnt FROM library_episodes GROUP BY audio_channels"));
    co_return rows;
}

QCoro::Task<QueryResult> hdrFormatCountsOf(AppDatabase& database, Table table)
{
    const QString sql =
        QStringLiteral("SELECT hdr_format, COUNT(*) AS cnt FROM %1 WHERE is_hdr = 1 GROUP BY hdr_format");
    auto rows = co_await database.select(sql.arg(table.name()));
    co_return rows;
}

QCoro::Task<QueryResult> storageByResolutionOf(AppDatabase& database, Table table)
{
    // A resolution whose rows all lack a size still appears, with a total of 0.
    const QString sql =
        QStringLiteral("SELECT resolution, COALESCE(SUM(file_size), 0) AS total FROM %1 GROUP BY resolution");
    auto rows = co_await database.select(sql.arg(table.name()));
    co_return rows;
}

QCoro::Task<QueryResult> playsByMediaTypeSince(AppDatabase& database, qint64 sinceSecs)
{
    auto rows = co_await database.select(
        QStringLiteral(
            "SELECT media_type, COUNT(*) AS cnt FROM watch_events WHERE watched_at >= ? GROUP BY media_type"),
        dashboardArg(Value(sinceSecs)));
    co_return rows;
}

QCoro::Task<QueryResult> watchTimeSince(AppDatabase& database, qint64 sinceSecs)
{
    // Without plays in the range the answer is one row with 0, not an empty result.
    auto rows = co_await database.select(
        QStringLiteral(
            "SELECT COALESCE(SUM(play_duration_seconds), 0) AS total FROM watch_events WHERE watched_at >= ?"),
        dashboardArg(Value(sinceSecs)));
    co_return rows;
}

QCoro::Task<QueryResult> matchIssueCounts(AppDatabase& database)
{
    auto rows = co_await database.select(
        QStringLiteral("SELECT status, COUNT(*) AS cnt FROM server_match_issues GROUP BY status"));
    co_return rows;
}

QCoro::Task<QueryResult> averageQualityByResolution(AppDatabase& database)
{
    // UNION ALL keeps equal pairs, which UNION would merge and so skew the average. Two 1080p
    // episodes scored 80 and a 1080p film scored 50 give 210 / 3 = 70; merged, they would give 65.
    // Each file weighs the same, whichever table it is in.
    auto rows = co_await database.select(QStringLiteral(
        "SELECT resolution, AVG(quality_score) AS avg_score FROM (SELECT resolution, quality_score FROM "
        "library_episodes WHERE quality_score IS NOT NULL UNION ALL SELECT resolution, quality_score FROM "
        "library_movies WHERE quality_score IS NOT NULL) GROUP BY resolution"));
    co_return rows;
}

QCoro::Task<QueryResult> statsSnapshotTotal(AppDatabase& database)
{
    auto rows = co_await database.select(QStringLiteral("SELECT COUNT(*) AS cnt FROM stats_snapshots"));
    co_return rows;
}

QCoro::Task<QueryResult> serverPlaysSince(AppDatabase& database, qint64 sinceSecs)
{
    auto rows = co_await database.select(
        QStringLiteral("SELECT server_source, COUNT(*) AS plays, MAX(watched_at) AS last_play FROM watch_events "
                       "WHERE watched_at >= ? AND server_source IS NOT NULL AND server_source != '' "
                       "GROUP BY server_source"),
        dashboardArg(Value(sinceSecs)));
    co_return rows;
}

QCoro::Task<QueryResult> filmsByReleaseYear(AppDatabase& database)
{
    auto rows = co_await database.select(
        QStringLiteral("SELECT year AS y, COUNT(*) AS cnt FROM library_movies WHERE year IS NOT NULL AND year != '' "
                       "GROUP BY year"));
    co_return rows;
}

QCoro::Task<QueryResult> filesByCreationMonthOf(AppDatabase& database, Table table, qint64 sinceSecs)
{
    // The creation date wins and the added date stands in when it is NULL, both for the bucket and
    // for the lower bound. Months are cut in UTC: 1700000000 falls into 2023-11. A bound in the
    // middle of a month leaves the first bucket partial.
    QString sql = QStringLiteral(
        "SELECT strftime('%Y-%m', COALESCE(file_created_at, added_at), 'unixepoch') AS bucket, COUNT(*) AS cnt "
        "FROM %TABLE% WHERE COALESCE(file_created_at, added_at) IS NOT NULL AND COALESCE(file_created_at, added_at) "
        ">= ? GROUP BY bucket");
    // A marker of its own keeps the table name apart from strftime's %Y and %m, which must reach
    // SQLite unchanged.
    sql.replace(QStringLiteral("%TABLE%"), table.name());
    auto rows = co_await database.select(sql, dashboardArg(Value(sinceSecs)));
    co_return rows;
}

QCoro::Task<QueryResult> snapshotTotalsNow(AppDatabase& database)
{
    // Four scalar subqueries in one statement, so that the counts and sizes all come from the same
    // state of the database, in one row.
    auto rows = co_await database.select(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM library_episodes) AS tc, (SELECT COALESCE(SUM(file_size), 0) FROM "
        "library_episodes) AS ts, (SELECT COUNT(*) FROM library_movies) AS mc, (SELECT COALESCE(SUM(file_size), 0) "
        "FROM library_movies) AS ms"));
    co_return rows;
}

QCoro::Task<> deleteStatsSnapshot(AppDatabase& database, qint64 id)
{
    // Passed along whether or not a row has this id; deleting an unknown id is no error.
    const std::optional<TableUpdate> update(TableUpdate{QStringLiteral("stats_snapshots"), UpdateKind::Delete});
    co_await database.execute(QStringLiteral("DELETE FROM stats_snapshots WHERE id = ?"), dashboardArg(Value(id)),
                              update);
}

QCoro::Task<QueryResult> rowsWithoutFileDates(AppDatabase& database, Table table)
{
    // There is no LIMIT, so all matching rows come back in one result.
    auto rows = co_await database.select(
        QStringLiteral("SELECT id, file_path, file_name FROM %1 WHERE file_created_at IS NULL").arg(table.name()));
    co_return rows;
}

QCoro::Task<> setFileDates(AppDatabase& database, Table table, qint64 id, qint64 createdSecs, qint64 modifiedSecs)
{
    const QString sql =
        QStringLiteral("UPDATE %1 SET file_created_at = ?, file_modified_at = ? WHERE id = ?").arg(table.name());
    const std::optional<TableUpdate> update(TableUpdate{table, UpdateKind::Update});
    // The order must match the placeholders: all three are integers, so a swap would store wrong
    // dates without an error. Once stored, the row no longer matches rowsWithoutFileDates.
    Values args;
    args.push_back(Value(createdSecs));
    args.push_back(Value(modifiedSecs));
    args.push_back(Value(id));
    co_await database.execute(sql, std::move(args), update);
}

}  // namespace pel::db
