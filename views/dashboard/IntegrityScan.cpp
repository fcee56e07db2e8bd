// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/IntegrityScan.h"

#include "core/log/Log.h"
#include "core/types/Enum.h"
#include "core/types/ProcessingSteps.h"
#include "database/queries/IntegrityReads.h"
#include "library/scan/IntegritySweep.h"
#include "library/scan/ScanLibraryRows.h"
#include "library/vestibra/VtbDaily.h"

#include <QPointer>

#include <vector>

namespace pel::dashboard {

// Checks the library's files against their stored fingerprints and brings the rows up to date.
// runDashboardIntegrityScan opens a processing entry, runs integrityPass and closes the entry with
// or without an error. The pass first sorts each row into unreachable, skipped or candidate, then
// hashes the candidates, stores the results and deletes rows whose files are gone. The order
// matters: results are written before any row is deleted, and the statistics are refreshed after
// both.
bool needsIntegrityCheck(const std::optional<QDateTime>& checkedAt, const std::optional<QDateTime>& modifiedAt,
                         const QString& status)
{
    // The null tests come first, so the dates are only dereferenced when both are set. Equal times
    // count as unchanged.
    return !checkedAt || !modifiedAt || status != QLatin1String("OK") || *modifiedAt > *checkedAt;
}

namespace {

const QString kIntegrityEntry = QStringLiteral("integrity");

struct IntegrityCandidate {
    QString path;
    std::optional<QString> expected;
    bool episode = true;
    qint64 id = 0;
};

struct IntegrityWrite {
    bool episode = true;
    qint64 id = 0;
    IntegrityCheckResult result;
};

// Puts all the given results into one database batch. An empty list returns before a batch is
// started.
QCoro::Task<> writeIntegrity(db::AppDatabase* database, QList<IntegrityWrite> writes)
{
    if (writes.isEmpty())
        co_return;
    std::function<void(db::WriteBatch&)> fill = [writes](db::WriteBatch& b) {
        for (const IntegrityWrite& w : writes) {
            const db::Table table = libraryTableName(w.episode ? LibraryTable::episodes : LibraryTable::movies);
            // A result without a valid check time is stamped with the current time, so the row
            // still gets a usable date for needsIntegrityCheck.
            const QDateTime at = w.result.checkedAt.isValid() ? w.result.checkedAt : QDateTime::currentDateTimeUtc();
            db::addIntegrityWrite(b, table, w.id, w.result.fingerprint, enumKey(w.result.status), w.result.detail,
                                  db::dateTimeToStoredSeconds(at));
        }
    };
    co_await database->batch(std::move(fill));
}

// The links and the callback are taken by value so they live in the coroutine frame across every
// suspension. The tally is a bare pointer, so the caller must keep it alive until the task has
// finished.
QCoro::Task<int> integrityPass(IntegrityScanLinks links, std::function<void(int, int)> progress,
                               SkippedRootsTally* tally)
{
    // Reachability up to a minute old is good enough for sorting the rows; the deletion step below
    // asks for a fresh one.
    if (links.health && links.sources)
        co_await links.health->refreshIfStale(*links.sources, std::chrono::seconds(60));
    const QList<db::LibraryEpisode> episodes = co_await links.database->allLibraryEpisodes();
    const QList<db::LibraryMovie> movies = co_await links.database->allLibraryMovies();
    const int total = int(episodes.size() + movies.size());
    const QString extra = links.excludeDirs ? links.excludeDirs() : QString();
    int done = 0, skipped = 0, unreachable = 0, flagged = 0;
    // Called once per row, either when it is set aside or when its hash is in, so done reaches
    // total at the end of an undisturbed pass.
    const auto tick = [&] {
        ++done;
        if (progress)
            progress(done, total);
    };
    QList<IntegrityCandidate> candidates;
    const auto classify = [&](const QString& path, const std::optional<QString>& hash,
                              const std::optional<QDateTime>& checkedAt, const std::optional<QDateTime>& modifiedAt,
                              const QString& status, bool episode, qint64 id) {
        // Reachability is tested before everything else, so a row on a drive that does not answer
        // is neither hashed nor marked as missing and keeps its stored result.
        if (links.health) {
            if (const std::optional<StorageHealthEntry> root = links.health->unreachableRootFor(path)) {
                if (tally)
                    tally->add(*root);
                ++unreachable;
                tick();
                return;
            }
        }
        if (isIntegrityExcludedPath(path, extra) || !needsIntegrityCheck(checkedAt, modifiedAt, status)) {
            // Counts excluded paths as well as unchanged rows.
            ++skipped;
            tick();
            return;
        }
        candidates << IntegrityCandidate{path, hash, episode, id};
    };
    for (const db::LibraryEpisode& e : episodes)
        classify(e.filePath, e.integrityHash, e.integrityCheckedAt, e.fileModifiedAt, e.integrityStatus, true, e.id);
    for (const db::LibraryMovie& m : movies)
        classify(m.filePath, m.integrityHash, m.integrityCheckedAt, m.fileModifiedAt, m.integrityStatus, false, m.id);

    // Four files at a time; their results are written in batches of about 100.
    QList<IntegrityWrite> pending;
    // Keeps every result for the deletion step, since pending is emptied with each write.
    QList<IntegrityWrite> results;
    std::exception_ptr failure;
    try {
        // Works in groups: 10 candidates run as 0 to 3, 4 to 7 and 8 to 9. A new group starts only
        // when the whole previous one has been awaited, so one slow file holds up the next group.
        for (qsizetype start = 0; start < candidates.size(); start += 4) {
            std::vector<QCoro::Task<IntegrityCheckResult>> running;
            const qsizetype end = std::min<qsizetype>(start + 4, candidates.size());
            for (qsizetype i = start; i < end; ++i)
                running.push_back(links.integrity->hashFile(candidates[i].path, candidates[i].expected));
            for (qsizetype i = start; i < end; ++i) {
                IntegrityCheckResult result = co_await std::move(running[i - start]);
                // An unknown status is not flagged. A missing file is, even if its row is deleted
                // further down.
                if (result.status != IntegrityStatus::ok && result.status != IntegrityStatus::unknown)
                    ++flagged;
                const IntegrityWrite write{candidates[i].episode, candidates[i].id, result};
                pending << write;
                results << write;
                tick();
            }
            // Full groups add four results each, so this is reached at exactly 100, after 25
            // groups.
            if (pending.size() >= 100) {
                // Emptied before the write, so a batch whose write throws is not sent again by the
                // final write below.
                const QList<IntegrityWrite> batch = std::exchange(pending, {});
                co_await writeIntegrity(links.database, batch);
            }
        }
    } catch (...) {
        // The exception is held back because co_await is not allowed inside a catch block, and the
        // results gathered so far must still be written before it is rethrown.
        failure = std::current_exception();
    }
    const QList<IntegrityWrite> rest = std::exchange(pending, {});
    co_await writeIntegrity(links.database, rest);
    if (failure)
        std::rethrow_exception(failure);

    // Rows whose files are gone, from drives that answer, go.
    const bool anyGone = std::any_of(results.begin(), results.end(), [](const IntegrityWrite& w) {
        return w.result.status == IntegrityStatus::fileNotFound;
    });
    // A drive that dropped out during the scan makes its files look missing. A maximum age of zero
    // asks for its current state before rows are deleted on that evidence.
    if (anyGone && links.health && links.sources)
        co_await links.health->refreshIfStale(*links.sources, std::chrono::milliseconds(0));
    QList<qint64> goneEpisodes, goneMovies;
    for (const IntegrityWrite& w : results) {
        if (w.result.status != IntegrityStatus::fileNotFound)
            continue;
        // Rows on a root that does not answer are kept. Without a health object this test is
        // passed over and every row with a missing file is deleted.
        if (links.health && links.health->unreachableRootFor(w.result.path))
            continue;
        (w.episode ? goneEpisodes : goneMovies) << w.id;
    }
    int purged = 0;
    if (!goneEpisodes.isEmpty()) {
        const auto deleted = co_await deleteEpisodeRowsByIds(*links.database, goneEpisodes);
        purged += int(deleted);
    }
    if (!goneMovies.isEmpty()) {
        const auto deleted = co_await deleteMoviesByIdBatched(*links.database, goneMovies);
        purged += int(deleted);
    }

    const QString source = QStringLiteral("IntegrityScan");
    if (tally)
        if (const std::optional<QString> sentence = tally->summary())
            logLine(source, QStringLiteral("IntegrityScan: ") + *sentence);
    if (purged > 0)
        logLine(source, QStringLiteral("IntegrityScan: purged %1 stale records (files not found on disk)").arg(purged));
    // With 1000 rows, 900 skipped and 20 unreachable, 80 were checked; deleted rows are among
    // them.
    const int checked = total - skipped - unreachable;
    logLine(source, QStringLiteral("IntegrityScan: checked %1, skipped %2 (unchanged), %3 not reachable, %4 flagged, "
                                   "%5 purged")
                        .arg(checked)
                        .arg(skipped)
                        .arg(unreachable)
                        .arg(flagged)
                        .arg(purged));
    if (links.refreshStatsCache)
        co_await links.refreshStatsCache();
    if (flagged > 0 && links.notifyFlagged)
        links.notifyFlagged(flagged, checked, purged);
    co_return flagged;
}

}  // namespace

QCoro::Task<int> runDashboardIntegrityScan(IntegrityScanLinks links, std::function<void(int, int)> progress,
                                           SkippedRootsTally* tally)
{
    // The processing center may be destroyed while the scan is suspended. QPointer then turns
    // null, so each use tests it again.
    QPointer<ProcessingCenter> processing(links.processing);
    if (processing)
        startProcessing(*processing, kIntegrityEntry, QStringLiteral("Integrity scan"));
    const std::function<void(int, int)> report = [processing, progress](int done, int total) {
        if (processing)
            updateProcessing(*processing, kIntegrityEntry, QStringLiteral("file %1 of %2").arg(done).arg(total), done,
                             total);
        if (progress)
            progress(done, total);
    };
    int flagged = 0;
    try {
        flagged = co_await integrityPass(links, report, tally);
    } catch (const std::exception& e) {
        if (processing)
            finishProcessing(*processing, kIntegrityEntry, QString(), QString::fromUtf8(e.what()));
        // Rethrown after the entry is closed, so the caller still learns of the failure.
        throw;
    }
    if (processing)
        finishProcessing(*processing, kIntegrityEntry);
    co_return flagged;
}

}  // namespace pel::dashboard
