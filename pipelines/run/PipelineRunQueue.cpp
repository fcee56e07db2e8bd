// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/run/PipelineRunQueue.h"

#include "pipelines/steps/StepKinds.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPromise>
#include <QSet>

#include <utility>

namespace pel {

namespace {

// Files move through a loop between pump and runOne: pump starts a coroutine for each pending
// entry that fits under the lane limit, and runOne pumps again when its file ends. Once nothing is
// in flight, pump finishes the promise that start awaits, and start then resets the run.
// Coroutines find their entry by key, because list positions shift while they are suspended, and
// check a copy of m_alive before touching members again. The static functions at the end turn a
// run row into the texts an entry shows; step states that don't parse to an array count as no
// steps.
Json stepStatesOf(const db::PipelineRun& run)
{
    const std::optional<Json> parsed = parseJson(run.stepStatusesJson);
    return parsed && parsed->is_array() ? *parsed : Json::array();
}

}  // namespace

// Purely textual: "/in/./a.pdf" and "/in//a.pdf" both give "/in/a.pdf". The disk is not consulted,
// so links are not resolved and letter case still counts.
QString runQueueKeyOf(const QString& path)
{
    return QDir::cleanPath(path);
}

// One run of the queue: its pipeline, executor and files in flight.
struct PipelineRunQueue::RunState {
    PipelineTemplate pipeline;
    // Not owned; it has to outlive the run.
    PipelineExecutor* executor = nullptr;
    QSet<QString> inFlight;  // normalised paths
    // Set while pump hands out files, so that a nested call returns at once.
    bool pumping = false;
    // Goes true once, together with done, so that a later pump cannot finish the promise twice.
    bool complete = false;
    QPromise<void> done;
};

PipelineRunQueue::PipelineRunQueue(QObject* parent) : QObject(parent) {}

// Suspended coroutines hold their own copy of the flag and the token: the flag keeps them off the
// dead members, the token asks the running steps to end.
PipelineRunQueue::~PipelineRunQueue()
{
    *m_alive = false;
    for (RunQueueEntry& e : m_entries)
        if (e.cancelToken)
            e.cancelToken->cancel();
}

void PipelineRunQueue::addPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // Compares paths as spelled, which only spares work: another spelling of a listed path gets
    // through here and is dropped by enqueue, which compares normalised keys.
    QSet<QString> known;
    for (const RunQueueEntry& e : m_entries)
        known.insert(e.path);
    QStringList fresh;
    // Counts what is listed plus what was found so far: with 4998 entries listed, two more files
    // are taken.
    const auto room = [&] { return fresh.size() + m_entries.size() < kRunQueueLimit; };
    for (const QString& path : paths) {
        if (!room())
            break;
        const QFileInfo info(path);
        if (info.isFile()) {
            if (!known.contains(path)) {
                known.insert(path);
                fresh << path;
            }
        } else if (info.isDir()) {
            QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                            QDirIterator::Subdirectories);
            // The limit is tested before hasNext, so a huge folder tree is not walked any further
            // once the list is full.
            while (room() && it.hasNext()) {
                const QString file = it.next();
                const QFileInfo found = it.fileInfo();
                if (!found.isFile() || found.isSymLink() || known.contains(file))
                    continue;
                known.insert(file);
                fresh << file;
            }
        }
    }
    if (!fresh.isEmpty())
        enqueue(fresh);
}

void PipelineRunQueue::enqueue(const QStringList& paths)
{
    // Normalised paths of entries in every state, so a failed or cancelled file must leave the
    // list before it can be queued again.
    QSet<QString> known;
    known.reserve(m_entries.size() + paths.size());
    for (const RunQueueEntry& e : m_entries)
        known.insert(runQueueKeyOf(e.path));
    bool added = false;
    for (const QString& path : paths) {
        if (m_entries.size() >= kRunQueueLimit)
            break;
        const QString key = runQueueKeyOf(path);
        if (known.contains(key))
            continue;
        known.insert(key);
        RunQueueEntry entry;
        entry.path = path;
        entry.key = m_nextKey++;
        // A file added during a run belongs to that run and shows up in entriesOfThisRun.
        if (m_running)
            m_runScope.insert(entry.key);
        m_entries << entry;
        added = true;
    }
    if (!added)
        return;
    notify();
    // Fills free slots at once. m_run is still null while start sends its first notification;
    // start's own pump picks up entries added then. After a stop request this pump marks the new
    // entries cancelled instead.
    if (m_running && m_run)
        pump();
}

// Does nothing when a run is under way, no file is pending or there is no executor. Otherwise it
// suspends until pump reports the run complete, then clears the run state.
QCoro::Task<> PipelineRunQueue::start(PipelineTemplate pipeline, PipelineExecutor* executor)
{
    if (m_running || pendingCount() == 0 || !executor)
        co_return;
    // Set before the first notification, so that a listener calling start again is turned away.
    m_running = true;
    m_stopRequested = false;
    // Kept after the run, so templateId goes on naming the last pipeline started.
    m_templateId = pipeline.id;
    m_doneCount = m_failedCount = m_handledCount = 0;
    m_reviewQueued = false;
    m_runScope.clear();
    // Rows left from earlier runs stay out of this run's scope.
    for (const RunQueueEntry& e : m_entries)
        if (e.state == QLatin1String("pending"))
            m_runScope.insert(e.key);
    notify();

    auto run = std::make_shared<RunState>();
    run->pipeline = pipeline;
    run->executor = executor;
    run->done.start();
    m_run = run;
    // A change in the lanes may allow more files at once, so free slots are filled without waiting
    // for a file to end.
    const QMetaObject::Connection lanes = connect(&executor->lanes(), &PipelineLanes::changed, this, [this] {
        if (m_run)
            pump();
    });
    const QFuture<void> finished = run->done.future();
    // This call may already complete the run, for example when every pending file is missing from
    // the disk.
    pump();
    const std::shared_ptr<bool> alive = m_alive;
    co_await finished;
    if (!*alive)
        co_return;
    // Without this each run would leave another connection behind.
    disconnect(lanes);
    m_run.reset();
    m_running = false;
    m_stopRequested = false;
    m_runningPaths.clear();
    notify();
    // Read and cleared before the call, so a callback that starts the next run does not have its
    // flag overwritten.
    const bool reviewQueued = std::exchange(m_reviewQueued, false);
    if (reviewQueued && m_onReviewQueued) {
        // The copy keeps the function alive should the callback replace itself through
        // setOnReviewQueued.
        const std::function<void()> callback = m_onReviewQueued;
        callback();
    }
}

// Fills the free slots, oldest entry first: with three files at once, one in flight and five
// pending, it starts two. It also turns pending entries into cancelled ones after a stop, and ends
// the run when nothing is in flight.
void PipelineRunQueue::pump()
{
    const std::shared_ptr<RunState> run = m_run;
    if (!run || run->complete || run->pumping)
        return;
    run->pumping = true;
    if (m_stopRequested)
        for (RunQueueEntry& e : m_entries)
            if (e.state == QLatin1String("pending")) {
                e.state = QStringLiteral("cancelled");
                e.runUnder = run->pipeline.id;
                e.message = QStringLiteral("Run stopped before this file started.");
            }
    QList<quint64> toStart;
    while (!m_stopRequested) {
        if (run->inFlight.size() >= run->executor->lanes().filesAtOnce())
            break;
        int next = -1;
        for (int i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].state == QLatin1String("pending") &&
                !run->inFlight.contains(runQueueKeyOf(m_entries[i].path))) {
                next = i;
                break;
            }
        if (next < 0)
            break;
        RunQueueEntry& entry = m_entries[next];
        entry.runUnder = run->pipeline.id;
        // A missing file fails without taking a slot, and the loop goes on to the next one.
        if (!QFileInfo::exists(entry.path)) {
            entry.state = QStringLiteral("failed");
            entry.message = QStringLiteral("File not found: ") + entry.path;
            ++m_failedCount;
            continue;
        }
        run->inFlight.insert(runQueueKeyOf(entry.path));
        m_runningPaths.insert(entry.path);
        entry.state = QStringLiteral("running");
        entry.message.reset();
        // A fresh token for each start, through which stop and the destructor reach this file.
        entry.cancelToken = std::make_shared<RunCancelToken>();
        // Keys rather than positions, because listeners and files that end at once may change the
        // list before the loop below reaches them.
        toStart << entry.key;
    }
    // Released before notify and runOne, since both can lead back into pump.
    run->pumping = false;
    // Files chosen above are already in flight here, so an empty set means that none is running
    // and none is left to start.
    if (run->inFlight.isEmpty()) {
        run->complete = true;
        run->done.finish();
    }
    notify();
    // Started after the bookkeeping, so that a file that ends at once finds it done.
    for (quint64 key : toStart)
        runOne(run, key);
}

// Keys count up from 1 and are not reused, so a stale key gives -1 and never another file's entry.
int PipelineRunQueue::indexOfKey(quint64 key) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].key == key)
            return i;
    return -1;
}

// Takes one file through the executor, writes the result to its entry, frees the slot and pumps.
// The path and token are copied because the entry may move in the list during the wait.
QCoro::Task<> PipelineRunQueue::runOne(std::shared_ptr<RunState> run, quint64 key)
{
    int index = indexOfKey(key);
    if (index < 0)
        co_return;
    const QString path = m_entries[index].path;
    // The executor gets a bare pointer, so this copy keeps the token alive for the length of the
    // run.
    const std::shared_ptr<RunCancelToken> token = m_entries[index].cancelToken;
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<PipelineRunQueue> self(this);
    // Looks the entry up anew on each report, and ignores reports that come after the queue or the
    // entry has gone.
    const PipelineExecutor::ProgressListener progress = [self, key](const PipelineProgress& p) {
        if (!self)
            return;
        const int i = self->indexOfKey(key);
        if (i < 0)
            return;
        RunQueueEntry& e = self->m_entries[i];
        e.stepIndex = p.stepIndex;
        e.stepCount = p.stepCount;
        e.stepKind = p.kind;
        e.waitingFor = p.waitingFor;
        e.queuePosition = p.queuePosition;
        self->notify();
    };

    std::optional<db::PipelineRun> row;
    QString failure;
    try {
        const std::optional<QString> startedBy = QString::fromLatin1(kManualRun);
        row = co_await run->executor->run(run->pipeline, path, startedBy, progress, token.get());
    } catch (...) {
        // The row stays empty after an exception, which is how the failed branch below recognises
        // it.
        failure = errorText(std::current_exception());
    }
    if (!*alive)
        co_return;
    index = indexOfKey(key);
    bool succeeded = false;
    if (index >= 0) {
        RunQueueEntry& e = m_entries[index];
        // Progress fields describe a running file only; a leftover waitingFor or token would
        // outlast the run.
        e.stepIndex.reset();
        e.stepCount.reset();
        e.stepKind.reset();
        e.waitingFor.reset();
        e.queuePosition = 0;
        e.cancelToken.reset();
        if (!row) {
            e.state = QStringLiteral("failed");
            e.message = failure;
            ++m_failedCount;
        } else if (row->status == QLatin1String("succeeded")) {
            succeeded = true;
            const QStringList notes = notesOf(*row);
            // A file the run renamed or moved stays listed with where it went: the user dropped it under its old
            // name and would not find it otherwise.
            const std::optional<QString> outcome = outcomeOf(*row);
            if (notes.isEmpty() && !outcome) {
                // Takes the entry out of the list, so the reference e must not be used after this.
                // m_doneCount counts only files that leave the list this way, not the rows kept as
                // "done".
                m_entries.removeAt(index);
                ++m_doneCount;
            } else {
                e.state = QStringLiteral("done");
                if (!notes.isEmpty())
                    e.note = notes.join(QLatin1Char(' '));
                e.outcome = outcome;
            }
        } else if (row->status == QLatin1String("handled")) {
            // Handled counts as success for the callback, though the row stays listed with its
            // fallbacks.
            succeeded = true;
            e.state = QStringLiteral("handled");
            e.outcome = outcomeOf(*row);
            e.message = row->errorMessage;
            e.fallbacks = fallbacksOf(*row);
            ++m_handledCount;
        } else if (row->status == QLatin1String("cancelled")) {
            e.state = QStringLiteral("cancelled");
            e.outcome = outcomeOf(*row);
        } else if (row->status == QLatin1String("review")) {
            e.state = QStringLiteral("review");
            // The run keeps no message for a review; the step that stopped it says why.
            e.message = row->errorMessage && !row->errorMessage->isEmpty() ? row->errorMessage : reviewReasonOf(*row);
            // Only remembered here; start calls back once the whole run is over.
            if (leftWaitingInSortbay(*row))
                m_reviewQueued = true;
            e.outcome = outcomeOf(*row);
        } else {
            e.state = QStringLiteral("failed");
            e.message = row->errorMessage;
            e.outcome = outcomeOf(*row);
            ++m_failedCount;
        }
    }
    // Frees the slot before the pump below looks for room.
    run->inFlight.remove(runQueueKeyOf(path));
    m_runningPaths.remove(path);
    notify();
    if (succeeded && row && m_onSucceeded) {
        // The path where the file is now, which differs from the queued one after a rename or
        // move.
        m_succeededPaths << row->currentPath;
        callSucceeded();
    }
    pump();
}

// Only one instance drains the list at a time. Others return at once, and the loop picks up their
// paths, which is what keeps the calls one after the other.
QCoro::Task<> PipelineRunQueue::callSucceeded()
{
    if (m_callingSucceeded)
        co_return;
    m_callingSucceeded = true;
    const std::shared_ptr<bool> alive = m_alive;
    while (!m_succeededPaths.isEmpty() && m_onSucceeded) {
        const QString path = m_succeededPaths.takeFirst();
        // The copy keeps the callback and its captures alive while its coroutine is suspended,
        // even if it is replaced meanwhile.
        const std::function<QCoro::Task<>(QString)> callback = m_onSucceeded;
        try {
            co_await callback(path);
        } catch (...) {
            logLine(QStringLiteral("PipelineRunQueue"),
                    QStringLiteral("onSucceeded threw: ") + errorText(std::current_exception()));
        }
        if (!*alive)
            co_return;
    }
    m_callingSucceeded = false;
}

// Asks running files to cancel and lets pump mark the pending ones. The run ends only when the
// last running file has returned through runOne.
void PipelineRunQueue::stop()
{
    if (!m_running || m_stopRequested)
        return;
    m_stopRequested = true;
    for (RunQueueEntry& e : m_entries)
        if (e.state == QLatin1String("running") && e.cancelToken)
            e.cancelToken->cancel();
    pump();
    notify();
}

// Running entries stay, since runOne still has to write their result. Pending ones go even during
// a run, which then never starts them.
void PipelineRunQueue::clear()
{
    m_entries.removeIf([](const RunQueueEntry& e) { return e.state != QLatin1String("running"); });
    notify();
}

void PipelineRunQueue::clearShownFor(qint64 templateId)
{
    m_entries.removeIf([templateId](const RunQueueEntry& e) {
        // An entry without runUnder has not been taken by a run and is listed on every pipeline's
        // card, so clearing one card removes it from all.
        return e.state != QLatin1String("running") && (!e.runUnder || *e.runUnder == templateId);
    });
    notify();
}

void PipelineRunQueue::forgetUndone(const QStringList& paths)
{
    QSet<QString> back;
    for (const QString& path : paths)
        back.insert(QDir::cleanPath(path));
    const qsizetype before = m_entries.size();
    m_entries.removeIf([&back](const RunQueueEntry& e) {
        // Matches the path the file was queued under, not where the run had put it. Failed,
        // cancelled and review rows stay.
        return (e.state == QLatin1String("done") || e.state == QLatin1String("handled")) &&
               back.contains(QDir::cleanPath(e.path));
    });
    if (m_entries.size() != before)
        notify();
}

void PipelineRunQueue::removeAt(int index)
{
    if (index < 0 || index >= m_entries.size() || m_entries[index].state == QLatin1String("running"))
        return;
    m_entries.removeAt(index);
    notify();
}

void PipelineRunQueue::toggleExpanded(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    m_entries[index].expanded = !m_entries[index].expanded;
    notify();
}

// Together with waitingCount this covers all running entries: one whose step waits for something
// counts there, not here.
int PipelineRunQueue::activeCount() const
{
    int n = 0;
    for (const RunQueueEntry& e : m_entries)
        if (e.state == QLatin1String("running") && !e.waitingFor)
            ++n;
    return n;
}

int PipelineRunQueue::waitingCount() const
{
    int n = 0;
    for (const RunQueueEntry& e : m_entries)
        if (e.state == QLatin1String("running") && e.waitingFor)
            ++n;
    return n;
}

int PipelineRunQueue::pendingCount() const
{
    int n = 0;
    for (const RunQueueEntry& e : m_entries)
        if (e.state == QLatin1String("pending"))
            ++n;
    return n;
}

// Files that succeeded without a note or outcome have left the list and are missing here.
QList<RunQueueEntry> PipelineRunQueue::entriesOfThisRun() const
{
    QList<RunQueueEntry> out;
    for (const RunQueueEntry& e : m_entries)
        if (m_runScope.contains(e.key))
            out << e;
    return out;
}

QList<int> PipelineRunQueue::indexesShownFor(qint64 templateId) const
{
    // Positions in entries(), valid only until the list changes.
    QList<int> out;
    for (int i = 0; i < m_entries.size(); ++i)
        if (!m_entries[i].runUnder || *m_entries[i].runUnder == templateId)
            out << i;
    return out;
}

QStringList PipelineRunQueue::notesOf(const db::PipelineRun& run)
{
    QStringList out;
    for (const Json& s : stepStatesOf(run)) {
        if (!s.is_object())
            continue;
        const auto note = s.find("note");
        if (note != s.end() && note->is_string() && !fromJson(*note).isEmpty())
            out << fromJson(*note);
    }
    return out;
}

bool PipelineRunQueue::leftWaitingInSortbay(const db::PipelineRun& run)
{
    if (run.status != QLatin1String("review"))
        return false;
    // Takes the reason in the same order as runOne: the run's own message first, then the step's.
    const std::optional<QString> reason =
        run.errorMessage && !run.errorMessage->isEmpty() ? run.errorMessage : reviewReasonOf(run);
    // A review without a reason also counts as waiting, because an empty optional differs from the
    // text.
    return reason != QString::fromUtf8(kManualTypeForReview);
}

std::optional<QString> PipelineRunQueue::reviewReasonOf(const db::PipelineRun& run)
{
    for (const Json& s : stepStatesOf(run)) {
        if (!s.is_object() || jsonText(s, "status") != QLatin1String("review"))
            continue;
        const QString reason = jsonText(s, "error");
        if (!reason.isEmpty())
            return reason;
    }
    return std::nullopt;
}

// For example "/in/a.pdf" ending as "/out/b.pdf" gives "Renamed to “b.pdf” and moved to /out.",
// and ending as "/in/b.pdf" gives "Renamed to “b.pdf”."
std::optional<QString> PipelineRunQueue::outcomeOf(const db::PipelineRun& run)
{
    if (run.currentPath.isEmpty() || runQueueKeyOf(run.currentPath) == runQueueKeyOf(run.sourcePath))
        return std::nullopt;
    const QFileInfo from(run.sourcePath);
    const QFileInfo to(run.currentPath);
    const bool renamed = from.fileName() != to.fileName();
    const bool moved = runQueueKeyOf(from.path()) != runQueueKeyOf(to.path());
    QString text;
    if (renamed)
        text = QStringLiteral("Renamed to “") + to.fileName() + QStringLiteral("”");
    if (moved)
        text += (renamed ? QStringLiteral(" and moved to ") : QStringLiteral("Moved to ")) +
                QDir::toNativeSeparators(to.path());
    return text + QLatin1Char('.');
}

// Pairs of step index and kind for the failed steps that carry a fallback list: if only the second
// step failed and has one, the result is a single pair with index 1.
QList<QPair<int, QString>> PipelineRunQueue::fallbacksOf(const db::PipelineRun& run)
{
    const Json states = stepStatesOf(run);
    QList<QPair<int, QString>> out;
    for (int i = 0; i < int(states.size()); ++i) {
        const Json& s = states[std::size_t(i)];
        if (!s.is_object() || jsonText(s, "status") != QLatin1String("failed"))
            continue;
        const auto list = s.find("fallbackSteps");
        if (list != s.end() && list->is_array())
            out << qMakePair(i, jsonText(s, "kind"));
    }
    // With no such step the run's failedStepIndex stands in; the kind stays empty when the index
    // lies outside the recorded states.
    if (out.isEmpty() && run.failedStepIndex) {
        const int i = int(*run.failedStepIndex);
        const bool has = i >= 0 && i < int(states.size()) && states[std::size_t(i)].is_object();
        out << qMakePair(i, has ? jsonText(states[std::size_t(i)], "kind") : QString());
    }
    return out;
}

}  // namespace pel
