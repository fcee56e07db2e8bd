// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/balance/AudioBalanceBatch.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "library/probe/ToolPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <vector>

namespace pel {

namespace {

// Measures many library files in the background and reports progress to the interface. The
// controller's start collects the paths that need work and queues a job at the gate; the service
// runs that job with worker coroutines that publish a new state around each file. AudioBalanceRun
// joins the two sides: it holds the latest state, the stop flag shared with the controller, and
// the callback back to it. The controller shows a change of status at once and thins out the
// progress in between. As it can be destroyed while a run is suspended, its alive flag is checked
// before its members are used again.
const QString kServiceLog = QStringLiteral("AudioBalanceBatchService");
constexpr int kListedFailures = 20;
// Calibration uses up 3 x 12 = 36 files, so from 48 on at least 12 remain to gain from the result.
constexpr int kCalibrateFrom = 48;
constexpr int kCalibrationSlice = 12;

// 120 s or 0 s into the file, 180 s long: what the measurement takes now.
bool windowIsCurrent(const AudioBalanceMeasurement& m)
{
    // These numbers must match the window length and the two offsets that the meter uses. If they
    // drift apart, fresh reports count as unmeasured and their files are measured again on each
    // run.
    if (!m.sampleOffsetSeconds || !m.sampleSeconds || *m.sampleSeconds != 180)
        return false;
    return *m.sampleOffsetSeconds == 120 || *m.sampleOffsetSeconds == 0;
}

// No row, unreadable JSON and an outdated window all look like no report, which puts the file back
// in line for measuring.
std::optional<AudioBalanceMeasurement> currentReport(const QHash<QString, db::AudioBalanceReport>& reports,
                                                     const QString& path)
{
    const auto it = reports.constFind(path);
    if (it == reports.constEnd())
        return std::nullopt;
    std::optional<AudioBalanceMeasurement> m = readAudioBalanceReport(it->reportJson);
    if (!m || !windowIsCurrent(*m))
        return std::nullopt;
    return m;
}

// A folder /media/TV does not take in /media/TV2: each prefix ends in a separator.
QStringList pathsUnder(const QStringList& paths, const QStringList& prefixes)
{
    QStringList kept;
    for (const QString& p : paths)
        if (std::any_of(prefixes.cbegin(), prefixes.cend(),
                        [&p](const QString& prefix) { return p.startsWith(prefix); }))
            kept << p;
    return kept;
}

}  // namespace

void AudioBalanceRun::publish(AudioBalanceBatchState state)
{
    // Stored even without a listener, because the workers build their next state from it.
    latest = std::move(state);
    if (update)
        update(latest);
}

void AudioBalanceRun::finish()
{
    // Keeps the counts reached so far. The flag is read only here, so a stop that arrives during
    // the last file still ends the run as cancelled.
    AudioBalanceBatchState next = latest;
    next.status = *stop ? AudioBalanceBatchStatus::cancelled : AudioBalanceBatchStatus::completed;
    next.finishedAt = QDateTime::currentDateTime();
    next.currentPath.reset();
    publish(std::move(next));
}

AudioBalanceBatchService::AudioBalanceBatchService(db::AppDatabase& database, AudioBalanceMeasure measure,
                                                   BackgroundJobGate* gate, std::function<qint64()> clockMs)
    : m_db(database), m_measure(std::move(measure)), m_gate(gate), m_clockMs(std::move(clockMs))
{
    // Without a clock from the caller, a monotonic timer is used, so a change of the system time
    // cannot distort the trials. Only differences between readings matter.
    if (!m_clockMs) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clockMs = [timer] { return timer->nsecsElapsed() / 1000 / 1000; };
    }
}

QCoro::Task<QStringList> AudioBalanceBatchService::candidatePaths()
{
    const QList<db::LibraryEpisode> episodes = co_await m_db.allLibraryEpisodes();
    const QList<db::LibraryMovie> movies = co_await m_db.allLibraryMovies();
    QList<std::pair<bool, QString>> rows;
    for (const db::LibraryEpisode& e : episodes)
        rows.append({e.isMissing, e.filePath});
    for (const db::LibraryMovie& m : movies)
        rows.append({m.isMissing, m.filePath});
    QStringList paths;
    QSet<QString> taken;
    for (const auto& [missing, path] : rows) {
        // Several rows can name the same file, such as a double episode; the first one wins and
        // the file is measured once. Episodes come before movies.
        if (missing || path.isEmpty() || taken.contains(path))
            continue;
        taken.insert(path);
        paths << path;
    }
    co_return paths;
}

// Looks at the stored reports only and does not touch the disk, so a file replaced since its
// measurement is not listed.
QStringList AudioBalanceBatchService::unmeasuredPaths(const QStringList& paths,
                                                      const QHash<QString, db::AudioBalanceReport>& reports)
{
    QStringList out;
    for (const QString& p : paths)
        if (!currentReport(reports, p))
            out << p;
    return out;
}

// Compares each report with the file itself. That costs disk access per path, which is why the
// controller runs it in the pool.
QStringList AudioBalanceBatchService::stalePaths(const QStringList& paths,
                                                 const QHash<QString, db::AudioBalanceReport>& reports)
{
    QStringList out;
    for (const QString& p : paths) {
        const std::optional<AudioBalanceMeasurement> m = currentReport(reports, p);
        // Without a recorded size there is nothing to compare with, so the file counts as stale.
        if (!m || !m->sourceSize) {
            out << p;
            continue;
        }
        const QFileInfo info(p);
        // Size and time must both match. A missing recorded time is read as -1, and a file that is
        // gone is listed too.
        if (!info.exists() || info.size() != *m->sourceSize ||
            info.lastModified().toMSecsSinceEpoch() != m->sourceMtimeMs.value_or(-1))
            out << p;
    }
    return out;
}

QCoro::Task<> AudioBalanceBatchService::run(QStringList paths, std::shared_ptr<AudioBalanceRun> run)
{
    const int n = int(paths.size());
    AudioBalanceBatchState start;
    start.status = AudioBalanceBatchStatus::running;
    start.total = n;
    start.startedAt = QDateTime::currentDateTime();
    run->publish(start);

    if (n >= kCalibrateFrom) {
        int best = 1;
        // Negative means no trial yet, so the first one is taken even at 0 ms per file.
        qint64 bestPerFile = -1;
        const int trials[] = {1, 2, 4};
        for (int i = 0; i < 3; ++i) {
            // Each trial gets its own files: 0 to 11 with one worker, 12 to 23 with two, 24 to 35
            // with four. No file is measured twice.
            const QStringList slice = paths.mid(qsizetype(i) * kCalibrationSlice, kCalibrationSlice);
            const qint64 began = m_clockMs();
            co_await runWorkers(slice, trials[i], run);
            // Whole milliseconds: 30000 ms for 12 files gives 2500. The remainder is dropped, so
            // trials closer than 1 ms can tie.
            const qint64 perFile = (m_clockMs() - began) / kCalibrationSlice;
            logLine(kServiceLog, QString::number(trials[i]) + QStringLiteral(" worker(s) -> ") +
                                     QString::number(perFile) + QStringLiteral(" ms per file"));
            // Only a strictly faster trial moves on: a tie keeps fewer FFmpeg runs.
            if (bestPerFile < 0 || perFile < bestPerFile) {
                bestPerFile = perFile;
                best = trials[i];
            }
            // A stop cuts the slice short, so its timing says nothing about speed; the run ends
            // before another trial starts.
            if (*run->stop) {
                run->finish();
                co_return;
            }
        }
        // Of 100 files, 64 are left here.
        const QStringList rest = paths.mid(3 * kCalibrationSlice);
        logLine(kServiceLog, QStringLiteral("measuring with ") + QString::number(best) +
                                 QStringLiteral(" worker(s) for the remaining ") + QString::number(rest.size()) +
                                 QStringLiteral(" files"));
        co_await runWorkers(rest, best, run);
    } else {
        co_await runWorkers(paths, 1, run);
    }
    run->finish();
}

QCoro::Task<> AudioBalanceBatchService::runWorkers(QStringList slice, int workers, std::shared_ptr<AudioBalanceRun> run)
{
    if (slice.isEmpty())
        co_return;
    // The workers share one list and one index, so each takes the next free file and a slow file
    // holds up only its own worker.
    auto shared = std::make_shared<QStringList>(std::move(slice));
    auto next = std::make_shared<int>(0);
    std::vector<QCoro::Task<>> loops;
    // At least one worker, and no more than there are files.
    const int count = std::min(std::max(workers, 1), int(shared->size()));
    for (int i = 0; i < count; ++i)
        loops.push_back(workerLoop(shared, next, run));
    // A QCoro task starts when it is created, so the loops are already under way; this only waits
    // for each to end.
    for (auto& loop : loops)
        co_await loop;
}

QCoro::Task<> AudioBalanceBatchService::workerLoop(std::shared_ptr<QStringList> slice, std::shared_ptr<int> next,
                                                   std::shared_ptr<AudioBalanceRun> run)
{
    while (true) {
        if (*run->stop)
            co_return;
        if (m_gate) {
            co_await m_gate->waitWhilePaused();
            co_await m_gate->yieldToWaiters();
        }
        // A stop may arrive during the waits above, so it is checked again before a file is taken.
        // A file already being measured is allowed to finish.
        if (*run->stop)
            co_return;
        // No co_await lies between reading and raising the index, so interleaved workers get
        // different files. The index may run past the end, once for each worker that finds nothing
        // left.
        const int index = (*next)++;
        if (index >= slice->size())
            co_return;
        co_await processFile(slice->at(index), run);
    }
}

QCoro::Task<> AudioBalanceBatchService::processFile(QString path, std::shared_ptr<AudioBalanceRun> run)
{
    // With several workers, the path shown is that of the file started last.
    AudioBalanceBatchState at = run->latest;
    at.currentPath = path;
    run->publish(at);

    std::optional<AudioBalanceMeasurement> measured;
    // Stands when the measurement returns nothing without throwing; an exception replaces it with
    // its classified text.
    QString reason = QStringLiteral("no readable audio stream");
    try {
        measured = co_await m_measure(path, run->thresholds);
    } catch (const std::exception& error) {
        logLine(kServiceLog, QStringLiteral("analyze threw for ") + path + QStringLiteral(": ") + errorText(error));
        reason = classifyAnalyzerError(errorText(error));
    }
    if (!measured) {
        // Taken from latest again, since other workers may have published during the await.
        // Reusing the copy made above would undo their counts.
        AudioBalanceBatchState next = run->latest;
        ++next.done;
        ++next.failed;
        // The list ends at 20 entries while the failed count goes on.
        if (next.failures.size() < kListedFailures)
            next.failures << AudioBalanceFailure{path, reason};
        run->publish(next);
        co_return;
    }
    try {
        co_await run->store->upsert(path, *measured);
    } catch (const std::exception& error) {
        // The file still counts as done, and as flagged if its severity says so; one failed write
        // does not end the batch.
        logLine(kServiceLog, QStringLiteral("upsert failed for ") + path + QStringLiteral(": ") + errorText(error));
    }
    AudioBalanceBatchState next = run->latest;
    ++next.done;
    if (measured->severity != AudioBalanceSeverity::none)
        ++next.flagged;
    run->publish(next);
}

AudioBalanceBatchController::AudioBalanceBatchController(AudioBalanceBatchService& service, BackgroundJobGate& gate,
                                                         std::function<AudioBalanceSensitivity()> sensitivity,
                                                         std::function<void()> smartPurge, QObject* parent)
    : QObject(parent),
      m_service(service),
      m_gate(gate),
      m_sensitivity(std::move(sensitivity)),
      m_smartPurge(std::move(smartPurge))
{
    // The first progress update starts the timer, later ones replace the pending state, and the
    // timeout shows the newest. Ten updates within 300 ms give one signal.
    m_publishTimer.setSingleShot(true);
    m_publishTimer.setInterval(300);
    connect(&m_publishTimer, &QTimer::timeout, this, [this] {
        if (!m_pending)
            return;
        AudioBalanceBatchState pending = std::move(*m_pending);
        // Emptied before publishing, so an update that arrives while stateChanged is handled is
        // not wiped.
        m_pending.reset();
        publishNow(std::move(pending));
    });
}

// A suspended start and the run's callback share m_alive, and read it before they use this object.
AudioBalanceBatchController::~AudioBalanceBatchController()
{
    *m_alive = false;
    // The run holds the same flag, so its workers end after their current file.
    if (m_stop)
        *m_stop = true;
}

void AudioBalanceBatchController::publishNow(AudioBalanceBatchState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

void AudioBalanceBatchController::receive(const AudioBalanceBatchState& update)
{
    if (update.status != m_state.status) {
        // The start and the end of a run are shown at once.
        m_publishTimer.stop();
        // A held update is older than this one; if the timer fired later, it would put progress
        // back over the final state.
        m_pending.reset();
        publishNow(update);
        return;
    }
    m_pending = update;
    // A running timer is not restarted, so a steady flow of updates cannot keep postponing the
    // display.
    if (!m_publishTimer.isActive())
        m_publishTimer.start();
}

void AudioBalanceBatchController::resetToIdle()
{
    m_publishTimer.stop();
    m_pending.reset();
    publishNow(AudioBalanceBatchState{});
}

// Only raises the flag. m_stop stays set until start has wound down, and a new start is refused
// until then.
void AudioBalanceBatchController::stop()
{
    if (m_stop && !*m_stop)
        *m_stop = true;
}

QCoro::Task<> AudioBalanceBatchController::start(bool onlyUnmeasured, std::optional<QStringList> underFolders)
{
    if (m_stop || m_state.status == AudioBalanceBatchStatus::running)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Taken at once, so a second start while this one reads the library does nothing.
    const std::shared_ptr<bool> stopRequest = std::make_shared<bool>(false);
    m_stop = stopRequest;
    QStringList paths;
    try {
        paths = co_await m_service.candidatePaths();
        if (!*alive)
            co_return;
        // No value means the whole library. An empty list has no prefix to match, so it keeps
        // nothing and ends as a completed run of 0 files.
        if (underFolders) {
            QStringList prefixes;
            for (const QString& folder : *underFolders)
                prefixes << withTrailingSeparator(QDir::cleanPath(folder));
            paths = pathsUnder(paths, prefixes);
        }
        AudioBalanceReportRows rows(m_service.database());
        const QHash<QString, db::AudioBalanceReport> reports = co_await rows.reportsByPath(paths);
        if (!*alive)
            co_return;
        if (onlyUnmeasured) {
            paths = AudioBalanceBatchService::unmeasuredPaths(paths, reports);
        } else {
            // Captures copies, because it runs on a pool thread while this coroutine is suspended.
            std::function<QStringList()> stale = [paths, reports] {
                return AudioBalanceBatchService::stalePaths(paths, reports);
            };
            paths = co_await runInPool(std::move(stale));
            if (!*alive)
                co_return;
        }
    } catch (...) {
        // Gives the slot back; otherwise each later start would return at once.
        if (*alive)
            m_stop.reset();
        throw;
    }
    if (paths.isEmpty()) {
        m_stop.reset();
        AudioBalanceBatchState done = m_state;
        done.status = AudioBalanceBatchStatus::completed;
        done.done = done.total = done.flagged = done.failed = 0;
        done.currentPath.reset();
        done.startedAt = done.finishedAt = QDateTime::currentDateTime();
        m_publishTimer.stop();
        m_pending.reset();
        publishNow(std::move(done));
        co_return;
    }

    auto run = std::make_shared<AudioBalanceRun>();
    auto store = std::make_shared<AudioBalanceReportRows>(m_service.database());
    // The run has only a raw pointer, so the job captures the shared one to keep the rows object
    // alive.
    run->store = store.get();
    run->stop = stopRequest;
    run->thresholds =
        AudioBalanceThresholds::forSensitivity(m_sensitivity ? m_sensitivity() : AudioBalanceSensitivity::standard);
    AudioBalanceBatchController* self = this;
    run->update = [self, alive](const AudioBalanceBatchState& s) {
        if (*alive)
            self->receive(s);
    };
    AudioBalanceBatchService* service = &m_service;
    // A coroutine lambda reads its captures from the lambda object, not from its own frame. That
    // object must live until the task ends, so it is kept in a local across the await.
    std::function<QCoro::Task<>()> job = [service, run, store, paths]() -> QCoro::Task<> {
        if (*run->stop) {
            // Stopped while waiting for the slot: nothing is measured.
            AudioBalanceBatchState begin;
            begin.status = AudioBalanceBatchStatus::running;
            begin.total = int(paths.size());
            begin.startedAt = QDateTime::currentDateTime();
            // Running goes out first, so a listener sees a start and an end here too; both change
            // the status and are shown at once.
            run->publish(begin);
            run->finish();
            co_return;
        }
        co_await service->run(paths, run);
    };
    std::exception_ptr failure;
    try {
        co_await m_gate.run(job, QStringLiteral("Audio balance analysis"));
    } catch (...) {
        // Held back until the alive check and the release of the slot are done, then passed on to
        // the caller.
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    m_stop.reset();
    if (failure)
        std::rethrow_exception(failure);
    // Calls the purge when at least 20 files are done and half or more failed: 10 failures of 20
    // qualify, 9 do not. Doubling the failures avoids the rounding of a division. A cancelled run
    // is judged by the same rule.
    const AudioBalanceBatchState& last = run->latest;
    if (last.done >= 20 && 2 * last.failed >= last.done && m_smartPurge)
        m_smartPurge();
}

}  // namespace pel
