// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/FileEnrichment.h"

#include "core/log/Log.h"
#include "library/probe/ToolPaths.h"
#include "library/scan/ScanLibraryRows.h"
#include "library/scan/ScanSupport.h"
#include "library/storage/StorageHealth.h"

#include <QFileInfo>
#include <QPointer>

#include <type_traits>

namespace pel {

using db::Value;
using db::Values;

// Turns a tool's raw error into the text stored as the row's integrity detail. The known message
// is looked for first, in any letter case, so it is recognised even inside a long error that would
// otherwise be cut.
QString describeProbeFailure(const QString& error)
{
    const QString text = error.trimmed();
    if (text.toLower().contains(QLatin1String("moov atom not found")))
        return QStringLiteral(
            "The file is incomplete - its index is missing, which usually means the download or copy stopped early.");
    // A text of exactly 200 characters stays whole; one of 201 becomes its first 200 plus three
    // dots.
    if (text.size() > 200)
        return text.left(200) + QStringLiteral("...");
    if (text.isEmpty())
        return QStringLiteral("The file could not be read.");
    return text;
}

// Builds the card's texts from the counts and the run state alone. The order of the cases matters:
// a failed load hides counts that may still be there, and missing counts mean "still counting",
// not "zero files".
FileDataCardText fileDataCardText(const std::optional<FileDataCounts>& counts, bool loadFailed,
                                  const FileDataRefreshState& state)
{
    FileDataCardText t;
    const FileDataCounts c = counts.value_or(FileDataCounts{});
    if (loadFailed) {
        t.summary = QStringLiteral("Could not count the library rows.");
    } else if (!counts) {
        t.summary = QStringLiteral("Counting…");
    } else if (c.present == 0) {
        t.summary = QStringLiteral("No library files yet.");
    } else if (c.pending == 0) {
        t.summary = QStringLiteral("All %1 files have complete data.").arg(c.present);
    } else {
        QStringList parts;
        // Only counts above 0 are listed. With 10 files present, 3 pending, 2 without codec and 1
        // without HDR data, the summary reads "3 of 10 files are missing something: codec 2, HDR
        // 1." One file may add to several counts, so these need not sum to the pending number.
        const std::pair<const char*, qint64> named[] = {{"codec ", c.noCodec},
                                                        {"bitrate ", c.noBitrate},
                                                        {"frame rate ", c.noFrameRate},
                                                        {"HDR ", c.noHdr},
                                                        {"track list ", c.noTracks}};
        for (const auto& [label, n] : named)
            if (n > 0)
                parts << QString::fromUtf8(label) + QString::number(n);
        t.summary = QStringLiteral("%1 of %2 files are missing something: %3.")
                        .arg(c.pending)
                        .arg(c.present)
                        .arg(parts.join(QStringLiteral(", ")));
        if (c.gone >= 1)
            t.summary += QStringLiteral(" %1 listed files are not on disk and are skipped.").arg(c.gone);
        // Reached only while something is pending; with complete data neither this note nor the
        // sentence about files not on disk appears.
        if (c.unreadable > 0) {
            const bool one = c.unreadable == 1;
            const QString pronoun = one ? QStringLiteral("it") : QStringLiteral("them");
            t.unreadableNote =
                QString::number(c.unreadable) + (one ? QStringLiteral(" file") : QStringLiteral(" files")) +
                QStringLiteral(" could not be read at all. ") +
                (one ? QStringLiteral("It is") : QStringLiteral("They are")) +
                QStringLiteral(" on disk but damaged or incomplete, so nothing can be read from ") + pronoun +
                QStringLiteral(" — not by PEL and not by a player. Replacing ") + pronoun +
                QStringLiteral(" is the only fix; PEL will stop re-checking ") + pronoun + QStringLiteral(".");
        }
    }
    // Counts left over from before a failed load are treated as 0 here, which disables both
    // buttons instead of offering numbers the summary says are unknown.
    const qint64 pending = counts && !loadFailed ? c.pending : 0;
    const qint64 present = counts && !loadFailed ? c.present : 0;
    t.updateMissingEnabled = pending >= 1;
    t.updateMissingLabel =
        pending >= 1 ? QStringLiteral("Update missing (%1)").arg(pending) : QStringLiteral("Nothing missing");
    t.updateAllEnabled = present >= 1;
    t.updateAllLabel = QStringLiteral("Update all (%1)").arg(present);
    // `done` counts finished rows, so with 4 of 10 done the line says "Updating 5 of 10". The file
    // name is filled in last, so a "%1" inside it is not taken for a placeholder.
    if (state.running)
        t.progressLine =
            QStringLiteral("Updating %1 of %2: %3").arg(state.done + 1).arg(state.total).arg(state.current);
    if (state.lastRunAt) {
        if (state.stopped) {
            t.lastRunLine = QStringLiteral("Stopped after %1 of %2: %3 updated, %4 failed.")
                                .arg(state.done)
                                .arg(state.total)
                                .arg(state.updated)
                                .arg(state.failed);
        } else {
            t.lastRunLine = QStringLiteral("Last run: %1 updated, %2 failed").arg(state.updated).arg(state.failed);
            if (state.notOnDisk >= 1)
                t.lastRunLine += QStringLiteral(", %1 not on disk").arg(state.notOnDisk);
            t.lastRunLine += QLatin1Char('.');
        }
        t.lastRunWarning = state.failed > 0;
    }
    return t;
}

// ---------------------------------------------------------------------------
FileEnrichment::FileEnrichment(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    // Fills in the real services where the caller gave none, so the rest of the class can use both
    // without checking them.
    if (!m_options.quality)
        m_options.quality = std::make_shared<QualityAnalysisService>();
    if (!m_options.fileExists)
        m_options.fileExists = [](const QString& p) { return QFileInfo::exists(p); };
}

void FileEnrichment::publish(FileDataRefreshState next)
{
    // The state is replaced before the signal goes out, so a directly connected slot already reads
    // the new values.
    m_state = std::move(next);
    emit stateChanged();
}

// Saves the collected rows in batches. Unless forced, it waits until 50 rows are pending or 1500
// ms have passed since the last write: 12 rows after 900 ms stay in memory, 12 rows after 1500 ms
// are written.
QCoro::Task<> FileEnrichment::writePending(bool force)
{
    const int pending = int(m_episodes.size() + m_movies.size());
    if (!force && pending < 50 && m_lastWrite.msecsTo(QDateTime::currentDateTimeUtc()) < 1500)
        co_return;
    if (pending == 0)
        co_return;
    // Set before the first wait, so rows finishing during the save measure their time from this
    // write and do not each start another.
    m_lastWrite = QDateTime::currentDateTimeUtc();
    // The lists are emptied before the waits; rows that other workers add meanwhile go into the
    // fresh lists and are saved by a later call.
    QList<db::LibraryEpisode> episodes = std::exchange(m_episodes, {});
    QList<db::LibraryMovie> movies = std::exchange(m_movies, {});
    // Copied to a local because the object may be gone when the first save returns, and the second
    // one still needs the database.
    db::AppDatabase* database = m_options.database;
    if (!episodes.isEmpty())
        co_await database->saveLibraryEpisodes(std::move(episodes));
    if (!movies.isEmpty())
        co_await database->saveLibraryMovies(std::move(movies));
}

// Handles one row from check to counters. Several of these run interleaved, so each gathers its
// own outcome in `next` and adds it to the shared state in one step at the end.
template <class Row>
QCoro::Task<> FileEnrichment::refreshRow(Row row)
{
    // The object may go while a row waits; nothing of it is touched then.
    const QPointer<FileEnrichment> self(this);
    if (m_stopRequested)
        co_return;
    if (m_options.waitWhilePaused)
        co_await m_options.waitWhilePaused();
    // The stop flag is tested again because a stop may be requested while the row waits out a
    // pause. A row left here is not counted as done.
    if (!self || m_stopRequested)
        co_return;
    // Other rows move the counters while this one waits: count this row apart.
    FileDataRefreshState next;
    const QString path = row.filePath;
    if (m_options.fileExists(path)) {
        // Taken before the probe, so the stored time is never later than the moment the file began
        // to be read.
        const QDateTime noted = QDateTime::currentDateTimeUtc();
        try {
            const QualityAnalysisResult r = co_await m_options.quality->scoreFile(path);
            if (!self)
                co_return;
            if (r.probeFailed()) {
                // Stored data stays: a tool that is missing, slow or silent says
                // nothing about the file.
                ++next.failed;
                // Only an exit code the tool gave itself speaks about the file. Exit code 1 marks
                // the row as damaged; 124, the code runProcessInWorker gives a timeout, or no code
                // at all only counts as failed and leaves the stored row alone.
                const bool readError = r.probeExitCode && *r.probeExitCode != 0 && *r.probeExitCode != 124;
                const QString error = r.ffprobeMissing ? QStringLiteral("ffprobe is not installed")
                                                       : r.probeErrorText.value_or(QStringLiteral("no usable answer"));
                if (readError) {
                    // The damaged row is saved with its check time and status, but its codec,
                    // bitrate and track fields keep their stored values because applyQualityResult
                    // is not called.
                    row.fileDataCheckedAt = noted;
                    row.integrityCheckedAt = noted;
                    row.integrityStatus = QStringLiteral("StructuralError");
                    row.integrityDetail = describeProbeFailure(error);
                    if constexpr (std::is_same_v<Row, db::LibraryEpisode>)
                        m_episodes.append(row);
                    else
                        m_movies.append(row);
                }
                logLine(QStringLiteral("FileEnrichment"),
                        row.fileName + QStringLiteral(" failed — ") + r.probeFailureLine());
            } else {
                applyQualityResult(row, r);
                row.fileDataCheckedAt = noted;
                if constexpr (std::is_same_v<Row, db::LibraryEpisode>)
                    m_episodes.append(row);
                else
                    m_movies.append(row);
                ++next.updated;
            }
            co_await writePending(false);
        } catch (const std::exception& e) {
            ++next.failed;
            logLine(QStringLiteral("FileEnrichment"),
                    row.fileName + QStringLiteral(" failed — ") + QString::fromUtf8(e.what()));
        }
    } else {
        ++next.notOnDisk;
    }
    if (!self)
        co_return;
    // Read only now, after the last wait. Nothing suspends between this copy and publish, so the
    // additions of other rows are not overwritten.
    FileDataRefreshState now = m_state;
    now.updated += next.updated;
    now.failed += next.failed;
    now.notOnDisk += next.notOnDisk;
    now.done += 1;
    now.current = row.fileName;
    publish(now);
}

// Runs the page in groups of `workers` rows. With 4 workers and 10 rows the groups are 0–3, 4–7
// and 8–9, and the next group starts only when the slowest row of the current one is finished.
template <class Row>
QCoro::Task<> FileEnrichment::refreshPage(QList<Row> page, int workers)
{
    const QPointer<FileEnrichment> self(this);
    for (qsizetype i = 0; i < page.size(); i += workers) {
        std::vector<QCoro::Task<>> running;
        // A QCoro task begins running when it is called, so this loop starts the whole group and
        // the loop after it merely waits for the results.
        for (qsizetype j = i; j < std::min(page.size(), i + workers); ++j)
            running.push_back(refreshRow(page[j]));
        for (auto& t : running)
            co_await std::move(t);
        if (!self)
            co_return;
    }
}

namespace {

// One page of the run's rows of the table of `Row` after `lastId`.
template <class Row>
QCoro::Task<QList<Row>> rowsNeedingFileData(db::AppDatabase& database, qint64 lastId, bool onlyMissing,
                                            std::optional<QStringList> roots)
{
    if constexpr (std::is_same_v<Row, db::LibraryEpisode>)
        return getLibraryEpisodesNeedingFileData(database, lastId, onlyMissing, std::move(roots));
    else
        return getLibraryMoviesNeedingFileData(database, lastId, onlyMissing, std::move(roots));
}

}  // namespace

// Walks one table page by page, asking each time for rows after the last id seen. Rows that failed
// still lack data but lie behind that id, so the same run does not fetch them again and the loop
// ends.
template <class Row>
QCoro::Task<> FileEnrichment::refreshTable(bool onlyMissing, std::optional<QStringList> roots, int workers)
{
    const QPointer<FileEnrichment> self(this);
    qint64 lastId = 0;
    while (!m_stopRequested) {
        const QList<Row> page = co_await rowsNeedingFileData<Row>(*m_options.database, lastId, onlyMissing, roots);
        if (!self)
            co_return;
        if (page.isEmpty())
            break;
        // This relies on each page being sorted by ascending id; otherwise rows could be skipped
        // or repeated.
        lastId = page.back().id;
        co_await refreshPage(page, workers);
        if (!self)
            co_return;
    }
}

QCoro::Task<> FileEnrichment::run(bool onlyMissing, std::optional<QStringList> roots)
{
    // A second call during a run returns at once and leaves the running one as it is, with its own
    // `onlyMissing` and `roots`.
    if (m_state.running)
        co_return;
    // Checked after every wait: the object may go while it runs.
    const QPointer<FileEnrichment> self(this);
    m_stopRequested = false;
    std::exception_ptr failure;
    m_episodes.clear();
    m_movies.clear();
    // Starts the write interval now, so the first batch also waits for 50 rows or 1500 ms.
    m_lastWrite = QDateTime::currentDateTimeUtc();
    {
        // A fresh state resets the counters. It is published before the candidates are counted, so
        // listeners see the run as started while the total is still 0.
        FileDataRefreshState s;
        s.running = true;
        s.onlyMissing = onlyMissing;
        publish(s);
    }
    try {
        const auto [episodes, movies] = co_await countFileDataCandidates(*m_options.database, onlyMissing, roots);
        if (!self)
            co_return;
        FileDataRefreshState s = m_state;
        s.total = int(episodes + movies);
        publish(s);
        const int workers = m_options.workers > 0 ? m_options.workers : resolveWorkerConcurrency();
        for (const bool doingEpisodes : kEpisodesThenFilms) {
            if (doingEpisodes)
                co_await refreshTable<db::LibraryEpisode>(onlyMissing, roots, workers);
            else
                co_await refreshTable<db::LibraryMovie>(onlyMissing, roots, workers);
            if (!self)
                co_return;
            // A stop during the episodes also leaves out the films; rows already collected are
            // still saved below.
            if (m_stopRequested)
                break;
        }
    } catch (...) {
        // Kept instead of thrown on, so that the final save and the closing state still happen; it
        // is thrown again as the last step.
        failure = std::current_exception();
    }
    try {
        // Forced, since the remaining rows are often too few or too recent for a normal write. A
        // failure here is only logged, so it cannot keep the state at "running".
        co_await writePending(true);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("FileEnrichment"),
                QStringLiteral("final flush failed — ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // Starts from the current state to keep the run's counters for the last-run line. Clearing
    // `running` is what allows the next run to begin.
    FileDataRefreshState end = m_state;
    end.running = false;
    end.current.clear();
    end.lastRunAt = QDateTime::currentDateTimeUtc();
    end.stopped = m_stopRequested;
    publish(end);
    emit countsNeedReload();
    if (m_state.updated > 0 && m_options.refreshStatsCache) {
        try {
            m_options.refreshStatsCache();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("FileEnrichment"),
                    QStringLiteral("stats refresh failed — ") + QString::fromUtf8(e.what()));
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------
ProbeBacklog::ProbeBacklog(Options options) : m_options(std::move(options))
{
    if (!m_options.quality)
        m_options.quality = std::make_shared<QualityAnalysisService>();
}

// Coroutines of this class hold their own copy of the shared flag, so after a wait they can still
// read it and learn that the object is gone.
ProbeBacklog::~ProbeBacklog()
{
    *m_alive = false;
}

QCoro::Task<int> ProbeBacklog::countProbeBacklog()
{
    auto awaitedValue = co_await db::probeBacklogCount(*m_options.database);
    co_return awaitedValue;
}

// Saves both lists in a single transaction, so episodes and films of one batch are stored together
// or not at all. Empty lists open no transaction.
QCoro::Task<> ProbeBacklog::writePending(QList<db::LibraryEpisode>& episodes, QList<db::LibraryMovie>& movies)
{
    if (episodes.isEmpty() && movies.isEmpty())
        co_return;
    QList<db::LibraryEpisode> e = std::exchange(episodes, {});
    QList<db::LibraryMovie> m = std::exchange(movies, {});
    db::AppDatabase* database = m_options.database;
    std::function<QCoro::Task<>(db::AppDatabase&)> action = [e, m](db::AppDatabase& tx) -> QCoro::Task<> {
        if (!e.isEmpty())
            co_await tx.saveLibraryEpisodes(e);
        if (!m.isEmpty())
            co_await tx.saveLibraryMovies(m);
    };
    co_await database->transaction(std::move(action));
}

// Fills in one table's backlog. The pointers lead to variables of backfillCodecData, which waits
// for this call, so the count and both pending lists carry over from the episodes to the films.
template <class Rec>
QCoro::Task<> ProbeBacklog::backfillTable(QString kind, int* updated, QList<db::LibraryEpisode>* episodes,
                                          QList<db::LibraryMovie>* movies)
{
    QList<Rec>* pending = nullptr;
    if constexpr (std::is_same_v<Rec, db::LibraryEpisode>)
        pending = episodes;
    else
        pending = movies;
    const std::shared_ptr<bool> alive = m_alive;
    QList<Rec> rows;
    if constexpr (std::is_same_v<Rec, db::LibraryEpisode>)
        rows = co_await db::episodesInProbeBacklog(*m_options.database);
    else
        rows = co_await db::moviesInProbeBacklog(*m_options.database);
    for (Rec row : rows) {
        if (!*alive)
            co_return;
        // The limit covers both tables: if the episodes use up 300 updates, no film is probed in
        // this call; after 280 episodes, 20 films can follow.
        if (*updated >= 300)
            break;
        if (row.videoCodec && !row.videoCodec->isEmpty() && row.tracksJson && row.frameRate)
            continue;
        // A file that is not on disk leaves its row in the backlog, as does a failed probe below.
        // Neither counts as updated, which lets drainProbeBacklog notice that nothing moves any
        // more.
        if (!QFileInfo::exists(row.filePath))
            continue;
        const QualityAnalysisResult r = co_await m_options.quality->scoreFile(row.filePath);
        if (!*alive)
            co_return;
        if (r.probeFailed()) {
            logLine(QStringLiteral("backfillCodecData"),
                    QStringLiteral("%1 %2 failed — %3").arg(kind, row.fileName, r.probeFailureLine()));
            continue;
        }
        applyQualityResult(row, r);
        pending->append(row);
        ++*updated;
        if (pending->size() >= 25)
            co_await writePending(*episodes, *movies);
    }
}

// Performs one bounded pass and answers how many rows it updated. The busy mark is taken back
// before an error is thrown on, so a failed pass does not leave it set.
QCoro::Task<int> ProbeBacklog::backfillCodecData()
{
    if (m_options.setBusy)
        m_options.setBusy(true);
    const std::shared_ptr<bool> alive = m_alive;
    int updated = 0;
    QList<db::LibraryEpisode> episodes;
    QList<db::LibraryMovie> movies;
    std::exception_ptr failure;
    try {
        const QString episodeKind = QStringLiteral("episode");
        const QString movieKind = QStringLiteral("movie");
        co_await backfillTable<db::LibraryEpisode>(episodeKind, &updated, &episodes, &movies);
        if (*alive)
            co_await backfillTable<db::LibraryMovie>(movieKind, &updated, &episodes, &movies);
    } catch (...) {
        failure = std::current_exception();
    }
    // A separate step, so that rows collected before a failure are still written.
    try {
        if (*alive)
            co_await writePending(episodes, movies);
    } catch (...) {
        // The first failure is the one reported; a later one from the final write does not replace
        // it.
        if (!failure)
            failure = std::current_exception();
    }
    // The options belong to the object, so once it is gone neither the busy callback nor the
    // statistics refresh is touched, and a caught failure is not passed on.
    if (!*alive)
        co_return updated;
    if (m_options.setBusy)
        m_options.setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
    logLine(QStringLiteral("backfillCodecData"), QStringLiteral("updated %1 items").arg(updated));
    if (updated > 0 && m_options.refreshStatsCache)
        m_options.refreshStatsCache();
    co_return updated;
}

QCoro::Task<> ProbeBacklog::drainProbeBacklog()
{
    // One drain at a time: a further call returns at once without waiting for the one in progress.
    if (m_draining)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_draining = true;
    // The mark is stored before the work and removed only when the loop ends without an error
    // while the object still exists. After an interruption it stays behind as the sign of an
    // unfinished drain.
    if (m_options.preferences)
        kProbeDrainPending.storeLater(*m_options.preferences, true);
    try {
        int n = co_await countProbeBacklog();
        // Repeats passes of up to 300 rows, at most 500 times, which bounds one drain at 150,000
        // updates.
        for (int calls = 0; calls < 500 && *alive; ++calls) {
            const int updated = co_await backfillCodecData();
            if (updated == 0 || !*alive)
                break;
            const int m = co_await countProbeBacklog();
            // Goes on only while the backlog shrinks. From 900 to 600 it continues; if the next
            // count is 600 again it stops, even though rows were updated, because their updates
            // did not take them out of the backlog.
            if (m >= n || !*alive)
                break;
            n = m;
        }
        if (!*alive)
            co_return;
        if (m_options.preferences)
            kProbeDrainPending.removeLater(*m_options.preferences);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("drainProbeBacklog stopped"), QString::fromUtf8(e.what()));
    }
    if (*alive)
        m_draining = false;
}

// Answers whether the daily job under `key` is due. A forced call says yes and leaves the stored
// time alone, so it does not shift the regular rhythm.
bool ProbeBacklog::runOncePerDay(const IntPreference& key, bool force)
{
    if (force)
        return true;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A time never stored counts as 0, which makes the job due at once; without preferences that
    // is the answer on each call.
    const qint64 last = m_options.preferences ? key.stored(*m_options.preferences).value_or(0) : 0;
    if (now - last < 86400000)
        return false;
    // The time is noted when permission is given, not when the job is done, so a job that fails
    // afterwards still waits a full day (86,400,000 ms).
    if (m_options.preferences)
        key.storeLater(*m_options.preferences, now);
    return true;
}

}  // namespace pel
