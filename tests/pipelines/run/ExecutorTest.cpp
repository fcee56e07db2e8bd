// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/stores/PipelineDb.h"

#include "pipelines/run/PipelineExecutor.h"

#include "database/schema/Records.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QElapsedTimer>

using namespace pel;
using pel::pipetest::PipelineDb;

namespace {

// Runs whole pipelines through PipelineExecutor on a test database and checks the stored run row,
// the step states and the failure records. World ties the parts together: a ScriptedAdapter stands
// in for the step kinds and answers by tag, PipelineLanes limits how many steps share a lane, and
// this fixed time serves as the clock. Tests that look at a run midway start it as a coroutine,
// turn the event loop with settleUntil and then finish the adapter's hold promise to let the step
// go on.
const QDateTime kRunNow = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

// Answers each step by a script keyed on the step's "tag" setting; a step
// with the "hold" setting waits for `release` first.
class ScriptedAdapter final : public StepAdapter {
public:
    std::function<PipelineStepResult(const StepContext&)> answer;
    bool lane = true;
    QList<QString> seenPaths;
    // Null means that no step is held. A test sets and starts the promise before the run, and
    // finishing it once releases the steps that wait on it.
    std::shared_ptr<QPromise<void>> hold;

    QCoro::Task<PipelineStepResult> run(StepContext context) override
    {
        // The path is noted before any holding, so a growing list tells a test that a step has
        // entered the adapter even while it is still held.
        seenPaths << context.path;
        if (hold && context.step.settings.value("hold", false)) {
            // The local copy keeps the promise alive across the suspension, whatever happens to
            // the member meanwhile.
            const std::shared_ptr<QPromise<void>> gate = hold;
            co_await gate->future();
        }
        co_return answer(context);
    }
    bool needsLane(const StepContext&) const override { return lane; }
};

// The tag chooses the scripted result. A step without inputs of its own depends on the one before
// it, which is why the dependency error below lists "step2<-[1]" for a step that declares nothing.
PipelineStep stepExecutor(const QString& kind, const QString& tag, const QString& runWhen = QStringLiteral("succeeded"))
{
    PipelineStep s;
    s.kind = kind;
    s.settings["tag"] = toJsonString(tag);
    s.runWhen = runWhen;
    return s;
}

// The sign of the id matters: a negative one stands for a built-in, whose run stores no template
// id.
PipelineTemplate pipelineOf(const QList<PipelineStep>& steps, qint64 id = 5)
{
    PipelineTemplate t;
    t.id = id;
    t.name = QStringLiteral("Tidy");
    t.setSteps(steps);
    return t;
}

// The executor is declared last so that it is destroyed first, as it holds a pointer to the lanes.
// The adapter's answer captures this, so a World must stay where it was built.
struct World {
    PipelineDb db;
    std::shared_ptr<ScriptedAdapter> adapter = std::make_shared<ScriptedAdapter>();
    QHash<QString, PipelineStepResult> results;  // by tag; absent: succeeded
    PipelineLanes lanes;
    std::unique_ptr<PipelineExecutor> executor;

    // absentKind: a kind left out of the registry.
    explicit World(const QString& absentKind = {})
    {
        // Results are looked up when a step runs, so a test may fill them in after building the
        // World. A tag without an entry succeeds.
        adapter->answer = [this](const StepContext& c) {
            const QString tag = jsonText(c.step.settings, "tag");
            if (tag == QLatin1String("throws"))
                throw std::runtime_error("boom");
            return results.value(tag, PipelineStepResult::succeeded());
        };
        StepAdapterRegistry all;
        // The kinds share one adapter, so seenPaths records the order of steps across kinds and
        // across runs.
        for (const QString& kind : pipelineStepKinds())
            if (kind != absentKind)
                all[kind] = adapter;
        executor = std::make_unique<PipelineExecutor>(db.database, all, &lanes, [] { return kRunNow; });
    }

    db::PipelineRun run(const PipelineTemplate& t, const QString& path = QStringLiteral("/in/a.mkv"))
    {
        return db.wait(executor->run(t, path, QStringLiteral("Manual run")));
    }
    QList<db::TrackRecordEntry> failures()
    {
        return db.wait(db.database->selectRecords<db::TrackRecordEntry>(
            QStringLiteral("WHERE change_type = 'pipeline_failure' ORDER BY id")));
    }
};

// Text that does not parse gives an empty list, so a bad column shows up as a failed comparison
// rather than a crash.
QStringList statuses(const db::PipelineRun& run)
{
    QStringList out;
    for (const Json& s : parseJson(run.stepStatusesJson).value_or(Json::array()))
        out << jsonText(s, "status");
    return out;
}

// Turns the event loop until the condition holds or 30 seconds have passed. Suspended runs move on
// while events are processed, so a plain blocking wait would stall them. The condition is asked
// once more at the end, so a change made in the last pass still counts.
template <typename F>
bool settleUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace

// The run row and failure records for the outcomes a run can end with.
TEST(PipelineExecutor, OutcomesAndRecords)
{
    const PipelineStepResult fail = PipelineStepResult::failed(QStringLiteral("no match"));
    struct Case {
        const char* name;
        QList<PipelineStep> steps;
        QHash<QString, PipelineStepResult> results;
        QString status;
        std::optional<qint64> failedIndex;
        QString error;  // start of error_message
        QStringList states;
        int failureEntries;
    };
    // Its failure stays visible in the step's state, but the run goes on, ends as succeeded and
    // writes no failure entry.
    PipelineStep carryOn = stepExecutor("rename", "b");
    carryOn.continueOnFailure = true;
    // Inputs count from zero, so this step waits on the second one and runs because that one
    // failed. When it succeeds it stands in for the failed step: the last step runs and the run
    // ends as "handled", still with the first failure's index, message and entry.
    PipelineStep fallback = stepExecutor("rename", "c", QStringLiteral("failed"));
    fallback.inputs = {1};
    // Input 2 is the step after this one, so it can never be satisfied. The first step still runs
    // before the executor reports the dependency error.
    PipelineStep forward = stepExecutor("rename", "b");
    forward.inputs = {2};
    // The index and message on the run belong to the first failure. When the fallback fails too,
    // they stay at 1 and "no match", while two failure entries are written. A review stops the run
    // without a failed index, a message or an entry, and steps not reached stay "pending".
    const QList<Case> cases{
        {"all succeed",
         {stepExecutor("lookup", "a"), stepExecutor("rename", "b")},
         {},
         "succeeded",
         {},
         {},
         {"succeeded", "succeeded"},
         0},
        {"failure ends the run",
         {stepExecutor("lookup", "a"), stepExecutor("rename", "b"), stepExecutor("move_to_library", "d")},
         {{"b", fail}},
         "failed",
         1,
         "no match",
         {"succeeded", "failed", "pending"},
         1},
        {"continue on failure",
         {stepExecutor("lookup", "a"), carryOn, stepExecutor("move_to_library", "d")},
         {{"b", fail}},
         "succeeded",
         {},
         {},
         {"succeeded", "failed", "succeeded"},
         0},
        {"fallback stands in",
         {stepExecutor("lookup", "a"), stepExecutor("rename", "b"), fallback, stepExecutor("move_to_library", "d")},
         {{"b", fail}},
         "handled",
         1,
         "no match",
         {"succeeded", "failed", "succeeded", "succeeded"},
         1},
        {"fallback fails too",
         {stepExecutor("lookup", "a"), stepExecutor("rename", "b"), fallback, stepExecutor("move_to_library", "d")},
         {{"b", fail}, {"c", PipelineStepResult::failed(QStringLiteral("still no"))}},
         "failed",
         1,
         "no match",
         {"succeeded", "failed", "failed", "pending"},
         2},
        {"review stops the run",
         {stepExecutor("lookup", "a"), stepExecutor("rename", "b"), stepExecutor("move_to_library", "d")},
         {{"b", PipelineStepResult::review(QStringLiteral("look"))}},
         "review",
         {},
         {},
         {"succeeded", "review", "pending"},
         0},
        {"adapter throws", {stepExecutor("lookup", "throws")}, {}, "failed", 0, "Adapter threw: boom", {"failed"}, 1},
        {"input names a later step",
         {stepExecutor("lookup", "a"), forward, stepExecutor("move_to_library", "d")},
         {},
         "failed",
         1,
         "pipeline has unsatisfiable dependencies (cycle or dangling input reference). Inputs declared: "
         "step0<-[], step1<-[2], step2<-[1]",
         {"succeeded", "failed", "pending"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh World for each case keeps rows, failure entries and scripted results from
        // leaking into the next one.
        World w;
        w.results = c.results;
        const db::PipelineRun run = w.run(pipelineOf(c.steps));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.failedStepIndex, c.failedIndex);
        // The expected text is a prefix, and an empty one means that no message may be stored at
        // all.
        if (c.error.isEmpty())
            EXPECT_FALSE(run.errorMessage);
        else
            EXPECT_TRUE(run.errorMessage && run.errorMessage->startsWith(c.error))
                << run.errorMessage.value_or("-").toStdString();
        EXPECT_EQ(statuses(run), c.states);
        EXPECT_EQ(run.startedBy, QStringLiteral("Manual run"));
        // The end time is also set on runs that failed or stopped for review, and the fixed clock
        // makes it exact.
        EXPECT_EQ(run.finishedAt, kRunNow);
        const QList<db::TrackRecordEntry> entries = w.failures();
        ASSERT_EQ(entries.size(), c.failureEntries);
        for (const db::TrackRecordEntry& e : entries) {
            EXPECT_EQ(e.source, QStringLiteral("pipeline"));
            const Json details = parseJson(e.details.value_or(QString())).value_or(Json());
            // The run id inside the details is what links a failure entry to its run.
            EXPECT_EQ(details.value("runId", 0), run.id);
        }
    }
}

// A kind the registry has no adapter for fails its step; nothing claims it was done.
TEST(PipelineExecutor, KindWithoutAnAdapterFailsTheRun)
{
    World w(QStringLiteral("rename"));
    const db::PipelineRun run = w.run(pipelineOf({stepExecutor("lookup", "a"), stepExecutor("rename", "b")}));
    EXPECT_EQ(run.status, QStringLiteral("failed"));
    EXPECT_EQ(run.failedStepIndex, 1);
    EXPECT_EQ(run.errorMessage, QStringLiteral("No adapter registered for step kind \"rename\""));
    // The missing adapter is noticed when its step is reached, not before the run, so the first
    // step has already succeeded.
    EXPECT_EQ(statuses(run), (QStringList{"succeeded", "failed"}));
    EXPECT_EQ(w.failures().size(), 1);
}

TEST(PipelineExecutor, FollowsThePathAndStampsEachState)
{
    World w;
    w.results.insert(QStringLiteral("a"), PipelineStepResult::succeeded(QStringLiteral("/in/b.mkv")));
    w.results.insert(QStringLiteral("b"), PipelineStepResult::skipped(QStringLiteral("same")));
    // This failed result also carries a new path, to tell a path that is recorded from one that is
    // followed.
    w.results.insert(QStringLiteral("c"), PipelineStepResult{QStringLiteral("failed"), QStringLiteral("/in/x.mkv"),
                                                             QStringLiteral("nope"), std::nullopt});
    PipelineStep off = stepExecutor("notify_servers", "off");
    off.enabled = false;
    PipelineStep carry = stepExecutor("move_to_library", "c");
    carry.continueOnFailure = true;
    const db::PipelineRun run =
        w.run(pipelineOf({stepExecutor("lookup", "a"), stepExecutor("rename", "b"), off, carry}, -2));

    EXPECT_EQ(run.templateId, std::nullopt);  // a built-in
    EXPECT_EQ(run.templateNameSnapshot, QStringLiteral("Tidy"));
    // Four steps give three paths because the switched-off one never reaches the adapter. The
    // first step sees a.mkv and answers with b.mkv. The second is skipped without a new path, so
    // the fourth still gets b.mkv.
    EXPECT_EQ(w.adapter->seenPaths, (QStringList{"/in/a.mkv", "/in/b.mkv", "/in/b.mkv"}));
    // A failed step's path is kept in its state but not followed.
    EXPECT_EQ(run.currentPath, QStringLiteral("/in/b.mkv"));
    const Json states = *parseJson(run.stepStatusesJson);
    QStringList keys;
    for (auto it = states[0].begin(); it != states[0].end(); ++it)
        keys << QString::fromStdString(it.key());
    // The comparison covers the order of the keys as well, and a step that ended without an error
    // has no "error" key.
    EXPECT_EQ(keys, (QStringList{"kind", "status", "startedAt", "finishedAt", "newPath"}));
    EXPECT_EQ(jsonText(states[0], "startedAt"), QStringLiteral("2026-03-01T10:00:00.000Z"));
    EXPECT_EQ(jsonText(states[2], "error"), QStringLiteral("Switched off in this pipeline, so it did not run."));
    EXPECT_EQ(jsonText(states[3], "newPath"), QStringLiteral("/in/x.mkv"));
}

// The run's row rewrites are sent without waiting: a refused rewrite of a
// running state still ends the run before its next step and reaches the
// caller, while a refused wait record is only logged.
TEST(PipelineExecutor, RefusedRowWritesEndTheRunOrAreLogged)
{
    for (const bool refuseRunning : {true, false}) {
        SCOPED_TRACE(refuseRunning ? "running" : "waiting");
        World w;
        // The trigger aborts an update whose step states contain the given word in quotes. Inserts
        // are not covered, so the run's row can still be created.
        w.db.sql(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON pipeline_runs WHEN "
                                "NEW.step_statuses_json LIKE '%\"%1\"%' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                     .arg(QLatin1String(refuseRunning ? "running" : "waiting")));
        w.adapter->hold = std::make_shared<QPromise<void>>();
        w.adapter->hold->start();
        // Waiting: a slot held here makes the first step wait for its lane.
        w.lanes.setLaneLimit(QStringLiteral("transcode"), 1);
        std::shared_ptr<LaneSlot> slot;
        // With a limit of one, taking the slot before the run starts forces the first step into
        // the queue. In the "running" pass slot stays null and the step gets its lane at once.
        if (!refuseRunning)
            slot = w.db.wait(w.lanes.acquire(QStringLiteral("transcode"), nullptr, QStringLiteral("x")));
        PipelineStep first = stepExecutor("transcode", "t");
        first.settings["hold"] = true;
        const PipelineTemplate t = pipelineOf({first, stepExecutor("rename", "r")});
        std::optional<db::PipelineRun> finished;
        std::exception_ptr failure;
        // The lambda needs a name that outlives the run, because the coroutine reaches its
        // captures through the lambda object. The exception is kept here so that the test can tell
        // a refused run from a finished one.
        const auto body = [&]() -> QCoro::Task<> {
            try {
                finished = co_await w.executor->run(t, QStringLiteral("/in/a.mkv"));
            } catch (...) {
                failure = std::current_exception();
            }
        };
        auto task = body();
        if (slot) {
            // The slot is released once the run is seen in the queue, otherwise the step might
            // never have been in the waiting state.
            ASSERT_TRUE(settleUntil([&] { return w.lanes.waitingLabels(QStringLiteral("transcode")).size() == 1; }));
            slot->release();
        }
        // One noted path means that the first step is now held inside the adapter, after its state
        // was sent to the database.
        ASSERT_TRUE(settleUntil([&] { return w.adapter->seenPaths.size() == 1; }));
        // A read sent now is answered after the refused write.
        w.db.wait(w.db.database->selectRecords<db::PipelineRun>());
        // The step is let go after the refusal is known, so the executor meets the failed write
        // before it would begin the rename.
        w.adapter->hold->finish();
        ASSERT_TRUE(settleUntil([&] { return finished.has_value() || failure; }));
        if (refuseRunning) {
            EXPECT_TRUE(failure);
            // A second path here would mean that the rename ran although the row could not be
            // written.
            EXPECT_EQ(w.adapter->seenPaths, QStringList{"/in/a.mkv"});
            const auto stored = w.db.wait(w.db.database->selectRecords<db::PipelineRun>());
            ASSERT_EQ(stored.size(), 1);
            // The exception leaves the row open as "running", the state that closeInterruptedRuns
            // deals with, yet the lane has been given back.
            EXPECT_EQ(stored[0].status, QStringLiteral("running"));
            EXPECT_TRUE(w.lanes.runningLabels(QStringLiteral("transcode")).isEmpty());
        } else {
            ASSERT_TRUE(finished.has_value());
            EXPECT_EQ(finished->status, QStringLiteral("succeeded"));
            // Losing the wait record costs nothing but the record: both steps still run.
            EXPECT_EQ(w.adapter->seenPaths.size(), 2);
        }
    }
}

TEST(PipelineExecutor, EmptyOrBrokenStepsSucceedAtOnce)
{
    // Empty text, an object and an empty list all yield no steps. The text is set directly on the
    // template because setSteps could not produce the broken forms.
    for (const QString& text : {QStringLiteral(""), QStringLiteral("{}"), QStringLiteral("[]")}) {
        World w;
        PipelineTemplate t = pipelineOf({});
        t.stepsJson = text;
        const db::PipelineRun run = w.run(t);
        EXPECT_EQ(run.status, QStringLiteral("succeeded"));
        EXPECT_EQ(run.stepStatusesJson, QStringLiteral("[]"));
    }
}

// A heavy step waits for its lane, reports its place and records the wait;
// cancelling it there ends the run without running the step.
TEST(PipelineExecutor, LaneWaitIsRecordedAndCancellable)
{
    World w;
    w.lanes.setLaneLimit(QStringLiteral("transcode"), 1);
    w.adapter->hold = std::make_shared<QPromise<void>>();
    w.adapter->hold->start();
    PipelineStep heavy = stepExecutor("transcode", "t");
    // The hold setting is on the first run's step alone. The second run's transcode step would
    // pass straight through the adapter if it ever got the lane.
    heavy.settings["hold"] = true;

    std::optional<db::PipelineRun> first;
    const PipelineTemplate heavyOnly = pipelineOf({heavy});
    const PipelineTemplate heavyThenNotify =
        pipelineOf({stepExecutor("transcode", "t"), stepExecutor("notify_servers", "n")});
    const auto firstBody = [&]() -> QCoro::Task<> {
        first = co_await w.executor->run(heavyOnly, QStringLiteral("/in/one.mkv"));
    };
    auto firstTask = firstBody();
    // The first run must own the lane before the second starts, so that the second is certain to
    // queue.
    ASSERT_TRUE(settleUntil([&] { return w.lanes.runningLabels(QStringLiteral("transcode")).size() == 1; }));

    RunCancelToken token;
    QList<PipelineProgress> heard;
    std::optional<db::PipelineRun> second;
    const auto secondBody = [&]() -> QCoro::Task<> {
        const PipelineExecutor::ProgressListener listen = [&](const PipelineProgress& p) { heard << p; };
        second = co_await w.executor->run(heavyThenNotify, QStringLiteral("/in/two.mkv"), std::nullopt, listen, &token);
    };
    auto secondTask = secondBody();
    ASSERT_TRUE(settleUntil([&] { return !heard.isEmpty(); }));
    // The first report already comes while step 0 of 2 is queued, not when the step begins.
    EXPECT_EQ(heard.first(), (PipelineProgress{0, 2, QStringLiteral("transcode"), QStringLiteral("transcode"), 0}));
    const auto stored = w.db.wait(w.db.database->selectRecords<db::PipelineRun>(QStringLiteral("ORDER BY id")));
    ASSERT_EQ(stored.size(), 2);
    // The wait is in the database while the run is still suspended. Ordering by id makes the
    // second row the second run.
    EXPECT_EQ(statuses(stored[1]), (QStringList{"waiting", "pending"}));

    // The lane is still taken by the held step, so the token itself has to wake the queued run.
    // Both its waiting step and the pending one after it end as cancelled.
    token.cancel();
    ASSERT_TRUE(settleUntil([&] { return second.has_value(); }));
    EXPECT_EQ(second->status, QStringLiteral("cancelled"));
    EXPECT_EQ(statuses(*second), (QStringList{"cancelled", "cancelled"}));
    // The cancelled run's path never reached the adapter.
    EXPECT_EQ(w.adapter->seenPaths, QStringList{"/in/one.mkv"});

    // Finishing the hold lets the first run end normally, which shows that cancelling the second
    // did not touch it, and the lane is empty afterwards.
    w.adapter->hold->finish();
    ASSERT_TRUE(settleUntil([&] { return first.has_value(); }));
    EXPECT_EQ(first->status, QStringLiteral("succeeded"));
    EXPECT_TRUE(w.lanes.runningLabels(QStringLiteral("transcode")).isEmpty());
}

TEST(PipelineExecutor, RunsLeftOpenAreClosedAtStart)
{
    World w;
    // The row is written by hand to look like a run cut off midway: one step done, one still
    // running and no end time.
    w.db.sql(
        QStringLiteral("INSERT INTO pipeline_runs (template_name_snapshot, source_path, current_path, status, "
                       "step_statuses_json, started_at) VALUES ('Tidy', '/in/a.mkv', '/in/b.mkv', 'running', "
                       "'[{\"kind\":\"lookup\",\"status\":\"succeeded\"},{\"kind\":\"rename\",\"status\":"
                       "\"running\"}]', 0)"));
    const QList<db::PipelineRun> closed = w.db.wait(w.executor->closeInterruptedRuns());
    ASSERT_EQ(closed.size(), 1);
    const auto stored = w.db.wait(w.db.database->selectRecords<db::PipelineRun>());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].status, QStringLiteral("failed"));
    EXPECT_EQ(stored[0].errorMessage, QString::fromLatin1(kInterruptedRunText));
    // The finished step keeps its state and the running one becomes "cancelled", although the run
    // as a whole is "failed".
    EXPECT_EQ(statuses(stored[0]), (QStringList{"succeeded", "cancelled"}));
    // Closing changed the stored status, so a second call finds nothing left to close.
    EXPECT_TRUE(w.db.wait(w.executor->closeInterruptedRuns()).isEmpty());
}
