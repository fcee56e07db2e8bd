// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/MissingEntries.h"

#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "database/queries/CleanupQueries.h"
#include "library/scan/ScanLibraryRows.h"
#include "library/storage/StorageHealth.h"
#include "library/vestibra/VtbDaily.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <functional>

namespace pel {

namespace {

// Lists the library entries whose file is gone and deletes their rows on request. Collecting takes
// the flagged rows as they are, then tests unflagged rows and home media on disk, in chunks of
// this size on a pool worker. Reachability is refreshed before anything else, because a file on an
// absent drive would otherwise look deleted. removeMissingEntries takes such entries, parts them
// by kind and deletes them in one transaction.
constexpr qsizetype kExistenceChunk = 1000;

// The file name stands in when the title is null, not a text or empty.
QString titleOr(const db::Value& title, const db::Value& fileName)
{
    return title.isText() && !title.text().isEmpty() ? title.text() : fileName.text();
}

// A true answer also adds to the tally, so ask once per entry or it is counted twice. Without a
// health service the answer is false.
bool underUnreachableRoot(const QString& path, StorageHealth* health, SkippedRootsTally& tally)
{
    if (!health)
        return false;
    const std::optional<StorageHealthEntry> root = health->unreachableRootFor(path);
    if (!root)
        return false;
    tally.add(*root);
    return true;
}

QCoro::Task<QList<MissingEntry>> flaggedRows(db::AppDatabase& database, db::Table table, QString titleColumn,
                                             OrganiseKind kind)
{
    const db::QueryResult r = co_await db::missingRowsOf(database, table, titleColumn);
    QList<MissingEntry> out;
    // Columns are read by position: id, path, title, file name. The same order holds for the
    // unflagged rows and the home-media items.
    for (const db::Values& row : r.rows)
        out.append({kind, row[0].integer(), row[1].text(), titleOr(row[2], row[3])});
    co_return out;
}

// One boolean per path, a chunk at a time on a worker, one chunk after another.
QCoro::Task<QList<bool>> existInChunks(QStringList paths)
{
    QList<bool> out;
    out.reserve(paths.size());
    // 2500 paths make chunks of 1000, 1000 and 500. They are awaited in order, so answer i belongs
    // to path i.
    for (qsizetype from = 0; from < paths.size(); from += kExistenceChunk) {
        const QStringList chunk = paths.mid(from, kExistenceChunk);
        std::function<QList<bool>()> test = [chunk] {
            QList<bool> found;
            found.reserve(chunk.size());
            for (const QString& p : chunk)
                found.append(QFileInfo::exists(p));
            return found;
        };
        const QList<bool> found = co_await runInPool(std::move(test));
        out.append(found);
    }
    co_return out;
}

// Rows not marked missing, under reachable roots, whose file is gone: it may
// have gone since the last scan (a conversion's output that never finished,
// a file removed outside the program). Those under an unplugged drive are
// not judged and, being unflagged, not counted either.
QCoro::Task<QList<MissingEntry>> goneUnflaggedRows(db::AppDatabase& database, db::Table table, QString titleColumn,
                                                   OrganiseKind kind, StorageHealth* health)
{
    db::QueryResult r = co_await db::unflaggedRowsOf(database, table, titleColumn);
    QList<MissingEntry> rows;
    QStringList paths;
    // Every row of a large library: read in slices so the window keeps
    // answering, and let go of on the pool.
    QElapsedTimer slice;
    slice.start();
    for (const db::Values& row : std::as_const(r.rows)) {
        // After 4 ms of work the loop lets pending events run and then starts a new slice.
        if (slice.elapsed() >= 4) {
            co_await yieldToEventLoop();
            slice.restart();
        }
        const QString path = row[1].text();
        if (health && health->unreachableRootFor(path))
            continue;
        rows.append({kind, row[0].integer(), path, titleOr(row[2], row[3])});
        paths << path;
    }
    db::releaseOffInterfaceThread(std::move(r));
    const QList<bool> there = co_await existInChunks(paths);
    QList<MissingEntry> out;
    // A path without an answer counts as present, so only a definite "not there" lists an entry.
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!there.value(i, true))
            out.append(rows[i]);
    db::releaseOffInterfaceThread(std::make_pair(std::move(rows), std::move(paths)));
    co_return out;
}

}  // namespace

// Returns episodes, then movies, then home media. The tally receives the flagged rows and
// home-media items left out because their root cannot be reached.
QCoro::Task<QList<MissingEntry>> collectMissingEntries(db::AppDatabase& database, StorageHealth* health,
                                                       StorageHealthSources* sources, SkippedRootsTally& tally)
{
    if (health && sources)
        co_await health->refreshIfStale(*sources);
    QList<MissingEntry> episodes =
        co_await flaggedRows(database, db::tables::libraryEpisodes, QStringLiteral("show_name"), OrganiseKind::episode);
    QList<MissingEntry> movies =
        co_await flaggedRows(database, db::tables::libraryMovies, QStringLiteral("title"), OrganiseKind::movie);
    // Each group's flagged rows first, then its rows whose file is gone.
    const QList<MissingEntry> goneEpisodes = co_await goneUnflaggedRows(
        database, db::tables::libraryEpisodes, QStringLiteral("show_name"), OrganiseKind::episode, health);
    episodes.append(goneEpisodes);
    const QList<MissingEntry> goneMovies = co_await goneUnflaggedRows(
        database, db::tables::libraryMovies, QStringLiteral("title"), OrganiseKind::movie, health);
    movies.append(goneMovies);
    const db::QueryResult items = co_await db::mediaItemTitles(database);
    QList<MissingEntry> media;
    QStringList mediaPaths;
    for (const db::Values& row : items.rows) {
        const QString path = row[1].text();
        // Asked before the disk test, which would report each file on an unplugged drive as gone.
        if (underUnreachableRoot(path, health, tally))
            continue;
        media.append({OrganiseKind::media, row[0].integer(), path, titleOr(row[2], row[3])});
        mediaPaths << path;
    }
    const QList<bool> present = co_await existInChunks(mediaPaths);

    QList<MissingEntry> out;
    // Here the flagged rows meet the reachability test for the first time; flaggedRows returned
    // them unfiltered.
    for (const QList<MissingEntry>* group : {&episodes, &movies})
        for (const MissingEntry& e : *group)
            if (!underUnreachableRoot(e.path, health, tally))
                out.append(e);
    for (qsizetype i = 0; i < media.size(); ++i)
        if (!present.value(i, true))
            out.append(media[i]);
    co_return out;
}

// Deletes the rows of the given entries without testing the disk again, and returns how many were
// deleted. An empty list opens no transaction.
QCoro::Task<qint64> removeMissingEntries(db::AppDatabase& database, QList<MissingEntry> entries)
{
    QList<qint64> episodes;
    QList<qint64> media;
    QList<qint64> movies;
    for (const MissingEntry& e : entries) {
        switch (e.kind) {
            case OrganiseKind::episode: episodes << e.id; break;
            case OrganiseKind::movie: movies << e.id; break;
            case OrganiseKind::media: media << e.id; break;
        }
    }
    if (episodes.isEmpty() && media.isEmpty() && movies.isEmpty())
        co_return 0;
    // The deletions go through `tx`, so they succeed or fail together. A coroutine lambda reads
    // its captures from the lambda object, which must therefore last until the transaction has
    // been awaited; the named local sees to that.
    std::function<QCoro::Task<qint64>(db::AppDatabase&)> removing =
        [episodes, media, movies](db::AppDatabase& tx) -> QCoro::Task<qint64> {
        qint64 removed = 0;
        if (!episodes.isEmpty()) {
            const auto more = co_await deleteEpisodeRowsByIds(tx, episodes);
            removed += more;
        }
        if (!movies.isEmpty()) {
            const auto more = co_await deleteMoviesByIdBatched(tx, movies);
            removed += more;
        }
        if (!media.isEmpty()) {
            const auto more = co_await db::deleteMediaItemsByIds(tx, media);
            removed += more;
        }
        co_return removed;
    };
    const qint64 removed = co_await database.transaction(removing);
    co_return removed;
}

}  // namespace pel
