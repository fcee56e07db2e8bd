// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/run/PipelineExecutor.h"

#include "pipelines/model/RunRules.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "database/queries/PipelineQueries.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>

#include <exception>

namespace pel {

namespace {

// Drives a file through the steps of a pipeline while keeping its database row up to date. run()
// inserts the row, asks the run book what to do with each step, hands the ones to be run to
// runStep(), and gives the result back to the book, which says whether to go on. runStep() finds
// the adapter, takes a lane slot if needed and turns adapter exceptions into failed results. All
// of them share one Run object, whose live state covers the book's record while a step waits or
// runs. Row updates are sent without waiting, and their errors surface between steps or when the
// writes are settled.
QString compactJson(const Json& value)
{
    return QString::fromUtf8(dumpJson(value, -1));
}

// Sets no id: run() takes it from the insert and uses it for all later updates.
db::PipelineRunsCompanion runStartCompanion(const db::PipelineRun& r)
{
    db::PipelineRunsCompanion c;
    c.templateId = r.templateId;
    c.templateNameSnapshot = r.templateNameSnapshot;
    c.sourcePath = r.sourcePath;
    c.currentPath = r.currentPath;
    c.status = r.status;
    c.stepStatusesJson = r.stepStatusesJson;
    c.startedAt = r.startedAt;
    c.startedBy = r.startedBy;
    return c;
}

}  // namespace

namespace executor_detail {

// The destructor runs on each way out of the coroutine. A null slot means the step needed no lane.
// Copying this would call release once per copy.
struct SlotRelease {
    std::shared_ptr<LaneSlot> slot;
    ~SlotRelease()
    {
        if (slot)
            slot->release();
    }
};

}  // namespace executor_detail

// Converted to UTC first, so 12:30 at UTC+2 is stored as 10:30 with a Z.
QString stepStateTime(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// One run's working state; the coroutines of the run share it.
struct PipelineExecutor::Run {
    Run(QList<PipelineStep> steps, QString source) : book(std::move(steps), std::move(source)) {}

    PipelineRunBook book;
    qint64 id = 0;
    QPointer<RunCancelToken> token;
    std::unique_ptr<RunCancelToken> ownToken;
    ProgressListener onProgress;
    // Time stamps the book does not keep, by step.
    QHash<int, QString> startedAt;
    QHash<int, QString> finishedAt;
    // The state of the step now waiting or running, shown over the book's.
    int liveIndex = -1;
    Json liveState;
    // Row writes sent and not answered yet; the first required one that failed.
    int writesInFlight = 0;
    std::exception_ptr writeError;
    // Set only while settleRowWrites() waits; the last write to be answered finishes it.
    std::shared_ptr<QPromise<void>> writesSettled;

    // May be null: when the caller's token is destroyed during the run, the pointer clears itself
    // and no own token was made to take its place.
    RunCancelToken* cancelToken() const { return token ? token.data() : ownToken.get(); }

    // The book's states with the times laid in, keys in their fixed order.
    Json states() const
    {
        const Json& records = book.records();
        Json out = Json::array();
        for (int i = 0; i < int(records.size()); ++i) {
            // The book knows nothing of waiting or running, so the live state replaces its record
            // until run() resets the index.
            if (i == liveIndex) {
                out.push_back(liveState);
                continue;
            }
            const Json& r = records[std::size_t(i)];
            if (!finishedAt.contains(i)) {
                out.push_back(r);
                continue;
            }
            Json s = Json::object();
            s["kind"] = r.value("kind", Json());
            s["status"] = r.value("status", Json());
            // Null for a step that ended without starting: no adapter was found, or it was
            // cancelled in the waiting line.
            s["startedAt"] = startedAt.contains(i) ? Json(toJsonString(startedAt.value(i))) : Json(nullptr);
            s["finishedAt"] = toJsonString(finishedAt.value(i));
            for (auto it = r.begin(); it != r.end(); ++it)
                if (it.key() != "kind" && it.key() != "status")
                    s[it.key()] = it.value();
            out.push_back(s);
        }
        return out;
    }

    void report(int index, std::optional<QString> waitingFor, int position) const
    {
        if (!onProgress)
            return;
        const PipelineStep& step = book.steps()[index];
        const PipelineProgress p{index, int(book.steps().size()), step.kind, std::move(waitingFor), position};
        // A listener only watches, so an exception from it is logged and does not change the
        // course of the run.
        try {
            onProgress(p);
        } catch (...) {
            logLine(QStringLiteral("PipelineExecutor"),
                    QStringLiteral("a progress listener threw: ") + errorText(std::current_exception()));
        }
    }
};

PipelineExecutor::PipelineExecutor(std::shared_ptr<db::AppDatabase> database, StepAdapterRegistry adapters,
                                   PipelineLanes* lanes, std::function<QDateTime()> clock)
    : m_database(std::move(database)), m_adapters(std::move(adapters)), m_lanes(lanes), m_clock(std::move(clock))
{
    // Lanes passed in are not owned and must outlive the executor. Sharing one object between
    // executors makes their limits count together.
    if (!m_lanes) {
        m_ownLanes = std::make_unique<PipelineLanes>();
        m_lanes = m_ownLanes.get();
    }
}

PipelineExecutor::~PipelineExecutor() = default;

QDateTime PipelineExecutor::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// The loop can end early in three ways: cancellation, a forwardInput decision, or finish()
// returning false. Each of them still reaches the code below it, which writes the final state. The
// executor must outlive the returned task, as the members are used after every wait.
QCoro::Task<db::PipelineRun> PipelineExecutor::run(PipelineTemplate pipeline, QString sourcePath,
                                                   std::optional<QString> startedBy, ProgressListener onProgress,
                                                   QPointer<RunCancelToken> token)
{
    auto run = std::make_shared<Run>(pipeline.steps(), sourcePath);
    run->onProgress = std::move(onProgress);
    run->token = token;
    if (!token)
        run->ownToken = std::make_unique<RunCancelToken>();

    const db::PipelineRun start =
        pipelineRunStartRecord(pipeline, sourcePath, startedBy, compactJson(run->states()), now());
    const db::PipelineRunsCompanion startRow = runStartCompanion(start);
    run->id = co_await m_database->insertCompanion(startRow, db::InsertMode::Plain);

    const int count = int(run->book.steps().size());
    for (int i = 0; i < count; ++i) {
        // An update that failed while the previous step ran ends the run here, before another step
        // touches the file.
        throwIfRowWriteFailed(*run);
        RunCancelToken* cancel = run->cancelToken();
        // Cancellation is looked at between steps; during a step it is up to the adapter, which
        // gets the same token.
        if (cancel && cancel->isCancelled()) {
            run->book.cancel();
            break;
        }
        const PipelineRunBook::Decision decision = run->book.decide(i);
        if (decision == PipelineRunBook::Decision::forwardInput) {
            // This step did not run, so it gets a finish time only and shows a null start.
            run->finishedAt.insert(i, stepStateTime(now()));
            break;
        }
        if (decision != PipelineRunBook::Decision::run)
            continue;
        const PipelineStepResult result = co_await runStep(run, i);
        // Without this reset the final write would still show the last step as running.
        run->liveIndex = -1;
        run->finishedAt.insert(i, stepStateTime(now()));
        if (!run->book.finish(i, result))
            break;
    }

    const PipelineRunBook::Outcome outcome = run->book.outcome();
    const QDateTime finished = now();
    db::PipelineRunsCompanion end;
    end.currentPath = run->book.currentPath();
    end.status = outcome.status;
    end.stepStatusesJson = compactJson(run->states());
    end.failedStepIndex = outcome.failedStepIndex ? std::optional<qint64>(*outcome.failedStepIndex) : std::nullopt;
    end.errorMessage = outcome.errorMessage;
    end.finishedAt = finished;
    // Required, so a failure is kept in the run and thrown by one of the settleRowWrites() calls
    // below.
    writeBehind(run, end, true);

    const QList<PipelineRunBook::FailureRecord> failures =
        run->book.failureRecords(run->id, pipeline.id, pipeline.name);
    // A run whose row could not be finished leaves no failure records.
    if (!failures.isEmpty())
        co_await settleRowWrites(run);
    for (const PipelineRunBook::FailureRecord& f : failures) {
        db::TrackRecordEntry entry =
            pipelineFailureEntry(finished, compactJson(f.details), sourcePath, f.pathAtFailure);
        co_await m_database->upsertTrackRecordEntry(entry);
    }

    const std::optional<db::PipelineRun> row = co_await db::pipelineRunById(*m_database, run->id);
    // Checked after the read, because a run without failure records has not waited for its final
    // write yet. If that write failed, the row just read is out of date and must not be returned
    // as the result.
    co_await settleRowWrites(run);
    if (!row)
        throw std::runtime_error("the pipeline run row vanished");
    co_return *row;
}

// The step's kind is asked first, so an adapter can waive the slot for a particular file but
// cannot demand one for a kind that has no lane.
bool PipelineExecutor::needsLaneSlot(StepAdapter& adapter, const StepContext& context) const
{
    if (!pel::needsLane(context.step.kind))
        return false;
    try {
        return adapter.needsLane(context);
    } catch (...) {
        logLine(QStringLiteral("PipelineExecutor"),
                QStringLiteral("needsLane threw, taking a slot: ") + errorText(std::current_exception()));
        // When in doubt a slot is taken: that costs some waiting, whereas going without could
        // exceed the lane's limit.
        return true;
    }
}

void PipelineExecutor::saveStepStates(std::shared_ptr<Run> run, bool required)
{
    db::PipelineRunsCompanion c;
    c.currentPath = run->book.currentPath();
    // The states are turned into text now, so changes made to the run while the write is under way
    // do not leak into it.
    c.stepStatusesJson = compactJson(run->states());
    writeBehind(std::move(run), std::move(c), required);
}

void PipelineExecutor::writeBehind(std::shared_ptr<Run> run, db::PipelineRunsCompanion row, bool required)
{
    // Started, not awaited: the statement is queued before this returns.
    ++run->writesInFlight;
    // The count goes up before the call, since the write could be answered, and the count lowered,
    // before this returns.
    sendRowWrite(m_database, std::move(run), std::move(row), required);
}

// Nobody keeps the returned task, so the shared pointers in its own frame keep the database and
// the run alive until the answer. Exceptions must be caught here, as there is no one awaiting to
// receive them.
QCoro::Task<> PipelineExecutor::sendRowWrite(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<Run> run,
                                             db::PipelineRunsCompanion row, bool required)
{
    std::exception_ptr failure;
    try {
        co_await database->updateCompanionById(row, run->id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !required)
        logLine(QStringLiteral("PipelineExecutor"), QStringLiteral("could not record a wait: ") + errorText(failure));
    else if (failure && !run->writeError)
        run->writeError = failure;
    if (--run->writesInFlight == 0 && run->writesSettled) {
        // Moved out before finishing, because finish() may resume the waiting coroutine, which
        // should find no old promise in the run.
        const std::shared_ptr<QPromise<void>> settled = std::move(run->writesSettled);
        settled->finish();
    }
}

// With three writes in flight, the promise finishes when the third is answered; with none, the
// check follows at once. There is room for one waiter at a time, which holds because run() awaits
// these calls one after another.
QCoro::Task<> PipelineExecutor::settleRowWrites(std::shared_ptr<Run> run)
{
    if (run->writesInFlight > 0) {
        auto settled = std::make_shared<QPromise<void>>();
        settled->start();
        run->writesSettled = settled;
        const QFuture<void> done = settled->future();
        co_await done;
    }
    throwIfRowWriteFailed(*run);
}

void PipelineExecutor::throwIfRowWriteFailed(const Run& run)
{
    if (run.writeError)
        std::rethrow_exception(run.writeError);
}

// Returns a result for a missing adapter, a cancelled wait and an adapter that throws, so the book
// can still judge the step. Other errors from acquiring a lane propagate and end the run.
QCoro::Task<PipelineStepResult> PipelineExecutor::runStep(std::shared_ptr<Run> run, int index)
{
    const PipelineStep step = run->book.steps()[index];
    const auto found = m_adapters.find(step.kind);
    if (found == m_adapters.end() || !found->second)
        co_return PipelineStepResult::failed(noAdapterError(step.kind));
    const std::shared_ptr<StepAdapter> adapter = found->second;
    StepContext context{run->book.currentPath(), step, run->cancelToken()};

    std::shared_ptr<LaneSlot> slot;
    if (needsLaneSlot(*adapter, context)) {
        auto waited = std::make_shared<bool>(false);
        // Held weakly, so a callback kept by the lanes does not keep a finished run alive.
        std::weak_ptr<Run> weak = run;
        const QString kind = step.kind;
        std::function<void(int)> onWaiting = [waited, weak, index, kind](int place) {
            *waited = true;
            if (const auto r = weak.lock())
                r->report(index, kind, place);
        };
        // The request joins the line at once; a wait is recorded before it is awaited.
        QCoro::Task<std::shared_ptr<LaneSlot>> request =
            m_lanes->acquire(step.kind, run->cancelToken(), QFileInfo(context.path).fileName(), onWaiting);
        // True only if the lanes reported a place in line before acquire() returned. A slot that
        // was free at once leaves no "waiting" state in the row.
        if (*waited) {
            Json waiting = Json::object();
            waiting["kind"] = toJsonString(step.kind);
            waiting["status"] = "waiting";
            waiting["waitingFor"] = toJsonString(step.kind);
            run->liveIndex = index;
            run->liveState = waiting;
            // Not required: a lost note about waiting is no reason to end the run.
            saveStepStates(run, false);
        }
        try {
            slot = co_await std::move(request);
        } catch (const LaneWaitCancelled&) {
            // No slot was obtained and no start time was set, so there is nothing to give back.
            co_return PipelineStepResult::cancelled();
        }
    }

    // The slot goes back on every way out, a failed write included.
    const executor_detail::SlotRelease guard{slot};

    // Taken after the slot is held, so time spent in line does not count as running time.
    const QString started = stepStateTime(now());
    run->startedAt.insert(index, started);
    Json running = Json::object();
    running["kind"] = toJsonString(step.kind);
    running["status"] = "running";
    running["startedAt"] = toJsonString(started);
    run->liveIndex = index;
    run->liveState = running;
    saveStepStates(run);
    run->report(index, std::nullopt, 0);

    PipelineStepResult result;
    try {
        result = co_await adapter->run(context);
    } catch (...) {
        result = PipelineStepResult::failed(QStringLiteral("Adapter threw: ") + errorText(std::current_exception()));
    }
    // The slot is released as this scope ends, before run() resumes, so another run can use the
    // lane while this one records its result.
    co_return result;
}

// Every row marked as running is treated as abandoned, including one that a run of this session
// has open. An update that fails stops the loop, with the earlier rows already closed.
QCoro::Task<QList<db::PipelineRun>> PipelineExecutor::closeInterruptedRuns()
{
    const QList<db::PipelineRun> open = co_await db::runningPipelineRuns(*m_database);
    QList<db::PipelineRun> closed;
    const QDateTime at = now();
    for (db::PipelineRun r : open) {
        // Steps caught waiting or running did not finish.
        Json states = parseJson(r.stepStatusesJson).value_or(Json::array());
        if (states.is_array())
            for (Json& s : states)
                if (s.is_object() && (s.value("status", "") == "running" || s.value("status", "") == "waiting")) {
                    s["status"] = "cancelled";
                    s.erase("waitingFor");
                }
        db::PipelineRunsCompanion c;
        c.status = QStringLiteral("failed");
        c.errorMessage = QString::fromLatin1(kInterruptedRunText);
        c.finishedAt = at;
        c.stepStatusesJson = compactJson(states);
        co_await m_database->updateCompanionById(c, r.id);
        // The copy gets the same values as the row, which saves reading it again for the caller.
        r.status = QStringLiteral("failed");
        r.errorMessage = QString::fromLatin1(kInterruptedRunText);
        r.finishedAt = at;
        r.stepStatusesJson = compactJson(states);
        closed << r;
    }
    co_return closed;
}

}  // namespace pel
