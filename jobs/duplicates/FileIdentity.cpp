// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/duplicates/FileIdentity.h"

#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/DuplicateQueries.h"

#include <QSet>

#include <sys/stat.h>

namespace pel::dup {

// Reads the device and inode numbers of files and stores them on library rows that have none yet.
// The job body passes over the episode table, then over the film table with what is left of the
// budget. A pass pages through the rows by id, drops unreachable paths, stats the rest on pool
// workers and writes the changes page by page. Stat answers are matched to rows by position alone,
// so both lists must keep the same order and length.
std::optional<FileStatIdentity> statFileIdentity(const QString& path)
{
    struct stat record {};
    const QByteArray bytes = path.toUtf8();
    if (::stat(bytes.constData(), &record) != 0)
        return std::nullopt;
    FileStatIdentity out;
    // Device 2049 and inode 255 give "801:ff". The device is part of the key because inode numbers
    // are unique only within one file system.
    out.identity = QString::number(quint64(record.st_dev), 16) + u':' + QString::number(quint64(record.st_ino), 16);
    out.linkCount = qint64(record.st_nlink);
    return out;
}

QCoro::Task<QList<std::optional<FileStatIdentity>>> statPathsInChunks(QStringList paths)
{
    QList<std::optional<FileStatIdentity>> out;
    out.reserve(paths.size());
    for (qsizetype at = 0; at < paths.size(); at += 1000) {
        const QStringList chunk = paths.mid(at, 1000);
        // The closure holds its own copy of the chunk for the worker. Awaiting one chunk before
        // the next starts keeps path order: 2500 paths run as 1000, 1000 and 500.
        std::function<QList<std::optional<FileStatIdentity>>()> stating = [chunk] {
            QList<std::optional<FileStatIdentity>> part;
            for (const QString& p : chunk)
                part << statFileIdentity(p);
            return part;
        };
        const QList<std::optional<FileStatIdentity>> part = co_await runInPool(std::move(stating));
        out += part;
    }
    co_return out;
}

namespace identity_detail {

struct IdentityRow {
    qint64 id = 0;
    QString path;
};

// One table's pass; gives the rows updated.
QCoro::Task<int> backfillTable(FileIdentityBackfill backfill, db::Table table, int budget)
{
    int updated = 0;
    qint64 lastId = 0;
    db::AppDatabase& database = *backfill.database;
    while (updated < budget) {
        const db::QueryResult rows = co_await db::rowsWithoutFileIdentity(database, table, lastId);
        if (rows.rows.empty())
            break;
        QList<IdentityRow> batch;
        for (const db::Values& v : rows.rows)
            if (v[0].isInteger() && v[1].isText())
                batch << IdentityRow{v[0].integer(), v[1].text()};
        // Moves past skipped rows too, so a file that cannot be read is not fetched again in this
        // pass.
        lastId = rows.rows.back()[0].isInteger() ? rows.rows.back()[0].integer() : lastId;
        QStringList paths;
        for (const IdentityRow& r : batch)
            paths << r.path;
        const QStringList reachable = backfill.keepReachable ? backfill.keepReachable(paths) : paths;
        // Filtering the batch through a set keeps ids and paths paired, whatever order
        // keepReachable answers in.
        const QSet<QString> keep(reachable.begin(), reachable.end());
        QList<IdentityRow> kept;
        QStringList keptPaths;
        for (const IdentityRow& r : batch)
            if (keep.contains(r.path)) {
                kept << r;
                keptPaths << r.path;
            }
        const QList<std::optional<FileStatIdentity>> stats = co_await statPathsInChunks(keptPaths);
        int changes = 0;
        QList<db::FileIdentityChange> identities;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            // A file that cannot be read keeps its row unchanged and does not use up budget.
            if (!stats[i])
                continue;
            identities << db::FileIdentityChange{kept[i].id, stats[i]->identity, stats[i]->linkCount};
            ++changes;
        }
        co_await db::setFileIdentities(database, table, std::move(identities));
        updated += changes;
        if (rows.rows.size() < 500)
            break;
    }
    co_return updated;
}

}  // namespace identity_detail

jobs::JobBody fileIdentityBackfillJobBody(FileIdentityBackfill backfill)
{
    // The coroutine reads backfill from the closure, so the job body must outlive the task it
    // returns.
    return [backfill]() -> QCoro::Task<std::optional<qint64>> {
        const int episodes =
            co_await identity_detail::backfillTable(backfill, db::tables::libraryEpisodes, backfill.budget);
        int movies = 0;
        // With a budget of 20000, 19600 updated episodes leave 400 for films, and 20000 leave
        // none, so the film pass is skipped.
        if (backfill.budget - episodes >= 1)
            movies = co_await identity_detail::backfillTable(backfill, db::tables::libraryMovies,
                                                             backfill.budget - episodes);
        if (episodes + movies > 0 && backfill.afterChanges)
            backfill.afterChanges();
        co_return qint64(episodes + movies);
    };
}

}  // namespace pel::dup
