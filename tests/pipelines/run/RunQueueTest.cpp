// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/stores/PipelineDb.h"

#include "pipelines/run/PipelineRunQueue.h"
#include "pipelines/run/RunTexts.h"
#include "pipelines/run/SortbayPassAfterRuns.h"
#include "pipelines/steps/StepKinds.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSignalSpy>

using namespace pel;
using pel::pipetest::PipelineDb;

namespace {

// Holds every run until released; answers by the file's name: "note*" files
// succeed with a note, "bad*" files fail, others succeed.
class GateAdapter final : public StepAdapter {
public:
    std::shared_ptr<QPromise<void>> gate;
    QHash<QString, std::shared_ptr<QPromise<void>>> gateOf;  // by file name, after the common gate
    QStringList started;

    QCoro::Task<PipelineStepResult> run(StepContext context) override
    {
        started << QFileInfo(context.path).fileName();
        if (gate) {
            const std::shared_ptr<QPromise<void>> g = gate;
            co_await g->future();
        }
        if (const std::shared_ptr<QPromise<void>> own = gateOf.value(QFileInfo(context.path).fileName()))
            co_await own->future();
        if (context.token && context.token->isCancelled())
            co_return PipelineStepResult::cancelled();
        const QString name = QFileInfo(context.path).fileName();
        if (name.startsWith(QLatin1String("note")))
            co_return PipelineStepResult::succeeded(std::nullopt, QStringLiteral("kept"));
        if (name.startsWith(QLatin1String("bad")))
            co_return PipelineStepResult::failed(QStringLiteral("no match"));
        if (name.startsWith(QLatin1String("unsure")))
            co_return PipelineStepResult::review(QString::fromUtf8(kManualTypeForReview));
        if (name.startsWith(QLatin1String("review")))
            co_return PipelineStepResult::review(QStringLiteral("No match found"));
        // "rename*" files take a new name in their folder, "move*" files a new name in another folder.
        if (name.startsWith(QLatin1String("rename")) || name.startsWith(QLatin1String("move"))) {
            const QString folder = QFileInfo(context.path).path() +
                                   (name.startsWith(QLatin1String("move")) ? QStringLiteral("/Films") : QString());
            QDir().mkpath(folder);
            const QString target = folder + QStringLiteral("/Named ") + name;
            if (!QFile::rename(context.path, target))
                co_return PipelineStepResult::failed(QStringLiteral("rename failed"));
            co_return PipelineStepResult::succeeded(target);
        }
        co_return PipelineStepResult::succeeded();
    }
};

template <typename F>
bool settleQueueUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

struct QueueWorld {
    PipelineDb db;
    std::shared_ptr<GateAdapter> adapter = std::make_shared<GateAdapter>();
    PipelineLanes lanes;
    std::unique_ptr<PipelineExecutor> executor;
    PipelineRunQueue queue;
    PipelineTemplate pipeline;

    QueueWorld()
    {
        StepAdapterRegistry all;
        for (const QString& kind : pipelineStepKinds())
            all[kind] = adapter;
        executor = std::make_unique<PipelineExecutor>(db.database, all, &lanes);
        pipeline.id = 3;
        pipeline.name = QStringLiteral("Tidy");
        PipelineStep step;
        step.kind = QStringLiteral("lookup");
        pipeline.setSteps({step});
    }
    QString file(const QString& name) { return db.dir.write(QStringLiteral("in/") + name, "x"); }
    QStringList states() const
    {
        QStringList out;
        for (const RunQueueEntry& e : queue.entries())
            out << QFileInfo(e.path).fileName() + QLatin1Char(':') + e.state;
        return out;
    }
};

}  // namespace

TEST(PipelineRunQueue, AddsEachFileOnce)
{
    QueueWorld w;
    const QString a = w.file(QStringLiteral("a.mkv"));
    QSignalSpy changed(&w.queue, &PipelineRunQueue::changed);
    w.queue.addPaths(
        {a, a, w.db.dir.filePath(QStringLiteral("in/./a.mkv")), w.db.dir.filePath(QStringLiteral("none"))});
    EXPECT_EQ(w.states(), QStringList{"a.mkv:pending"});
    EXPECT_EQ(changed.count(), 1);
    w.queue.addPaths({});
    EXPECT_EQ(changed.count(), 1);

    // A folder adds its files, hidden ones and those of subfolders too.
    w.file(QStringLiteral("sub/b.mkv"));
    w.file(QStringLiteral(".hidden.mkv"));
    w.queue.addPaths({w.db.dir.filePath(QStringLiteral("in"))});
    EXPECT_EQ(w.queue.entries().size(), 3);

    w.queue.removeAt(7);
    w.queue.removeAt(0);
    EXPECT_EQ(w.queue.entries().size(), 2);
}

TEST(PipelineRunQueue, StopsAtItsLimit)
{
    QueueWorld w;
    QDir().mkpath(w.db.dir.filePath(QStringLiteral("many")));
    for (int i = 0; i < kRunQueueLimit + 1000; ++i) {
        QFile f(w.db.dir.filePath(QStringLiteral("many/f%1.mkv").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    w.queue.addPaths({w.db.dir.filePath(QStringLiteral("many"))});
    EXPECT_EQ(w.queue.entries().size(), kRunQueueLimit);
}

// Three at once out of five; a run's outcome decides the row; Stop cancels
// what waits and what runs.
TEST(PipelineRunQueue, RunsUpToTheLimitAndReportsOutcomes)
{
    QueueWorld w;
    w.lanes.setFilesAtOnce(3);
    w.adapter->gate = std::make_shared<QPromise<void>>();
    w.adapter->gate->start();
    const QStringList names{"a.mkv", "note.mkv", "bad.mkv", "d.mkv", "e.mkv"};
    QStringList paths;
    for (const QString& n : names)
        paths << w.file(n);
    paths << w.db.dir.filePath(QStringLiteral("in/missing.mkv"));
    w.queue.enqueue(paths);

    QStringList succeeded;
    w.queue.setOnSucceeded([&](QString path) -> QCoro::Task<> {
        succeeded << QFileInfo(path).fileName();
        co_return;
    });
    bool over = false;
    const auto body = [&]() -> QCoro::Task<> {
        co_await w.queue.start(w.pipeline, w.executor.get());
        over = true;
    };
    auto task = body();
    ASSERT_TRUE(settleQueueUntil([&] { return w.adapter->started.size() == 3; }));
    EXPECT_EQ(w.queue.activeCount(), 3);
    EXPECT_EQ(w.queue.pendingCount(), 3);
    EXPECT_EQ(w.queue.runningPathsSnapshot().size(), 3);

    w.adapter->gate->finish();
    ASSERT_TRUE(settleQueueUntil([&] { return over; }));
    EXPECT_EQ(w.states(), (QStringList{"note.mkv:done", "bad.mkv:failed", "missing.mkv:failed"}));
    EXPECT_EQ(w.queue.entries()[0].note, QStringLiteral("kept"));
    EXPECT_EQ(w.queue.entries()[1].message, QStringLiteral("no match"));
    EXPECT_EQ(w.queue.entries()[2].message, QStringLiteral("File not found: ") + paths.last());
    EXPECT_EQ(w.queue.doneCount(), 3);
    EXPECT_EQ(w.queue.failedCount(), 2);
    EXPECT_FALSE(w.queue.isRunning());
    succeeded.sort();
    EXPECT_EQ(succeeded, (QStringList{"a.mkv", "d.mkv", "e.mkv", "note.mkv"}));

    // Nothing pending: a start does nothing, not even a notification.
    QSignalSpy changed(&w.queue, &PipelineRunQueue::changed);
    w.queue.enqueue({paths[2]});  // a failed row blocks the same file
    syncWait(w.queue.start(w.pipeline, w.executor.get()));
    EXPECT_EQ(changed.count(), 0);

    w.queue.clear();
    w.lanes.setFilesAtOnce(2);
    w.adapter->gate = std::make_shared<QPromise<void>>();
    w.adapter->gate->start();
    w.adapter->started.clear();
    for (const char* n : {"f.mkv", "g.mkv", "h.mkv", "i.mkv", "j.mkv"})
        w.queue.enqueue({w.file(QString::fromLatin1(n))});
    over = false;
    auto second = body();
    ASSERT_TRUE(settleQueueUntil([&] { return w.adapter->started.size() == 2; }));
    w.queue.stop();
    w.adapter->gate->finish();
    ASSERT_TRUE(settleQueueUntil([&] { return over; }));
    EXPECT_EQ(w.states(), (QStringList{"f.mkv:cancelled", "g.mkv:cancelled", "h.mkv:cancelled", "i.mkv:cancelled",
                                       "j.mkv:cancelled"}));
    EXPECT_EQ(w.queue.entries()[4].message, QStringLiteral("Run stopped before this file started."));
    EXPECT_EQ(w.adapter->started.size(), 2);
}

// A run that left files waiting in the Sortbay says so once, after its last file is done, so that the Sortbay's
// lookups never take up a row a file of the run is still being looked up for. A run that left none, or only files
// whose kind a person must choose, says nothing; each run says it anew.
TEST(PipelineRunQueue, SaysOnceWhenItIsOverThatItLeftFilesWaitingInTheSortbay)
{
    QueueWorld w;
    w.lanes.setFilesAtOnce(1);
    const auto last = std::make_shared<QPromise<void>>();
    last->start();
    w.adapter->gateOf.insert(QStringLiteral("z.mkv"), last);
    int calls = 0;
    bool runningAtCall = true;
    QStringList statesAtCall;
    w.queue.setOnReviewQueued([&] {
        ++calls;
        runningAtCall = w.queue.isRunning() || !w.queue.runningPathsSnapshot().isEmpty();
        statesAtCall = w.states();
    });
    w.queue.enqueue(
        {w.file(QStringLiteral("review.mkv")), w.file(QStringLiteral("review2.mkv")), w.file(QStringLiteral("z.mkv"))});
    bool over = false;
    const auto body = [&]() -> QCoro::Task<> {
        co_await w.queue.start(w.pipeline, w.executor.get());
        over = true;
    };
    auto task = body();
    ASSERT_TRUE(settleQueueUntil([&] { return w.adapter->started.contains(QStringLiteral("z.mkv")); }));
    ASSERT_EQ(w.states(), (QStringList{"review.mkv:review", "review2.mkv:review", "z.mkv:running"}));
    EXPECT_EQ(calls, 0) << "files left for review while the run's last file still runs";
    last->finish();
    ASSERT_TRUE(settleQueueUntil([&] { return over; }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(runningAtCall);
    EXPECT_EQ(statesAtCall, (QStringList{"review.mkv:review", "review2.mkv:review"}));

    struct Case {
        const char* what;
        QStringList names;
        int calls;
    };
    const QList<Case> cases{
        {"a kind to choose", {"unsure.mkv", "b.mkv"}, 0},
        {"no review", {"c.mkv", "bad.mkv"}, 0},
        {"a new run", {"unsure2.mkv", "review3.mkv"}, 1},
    };
    for (const Case& c : cases) {
        w.queue.clear();
        calls = 0;
        QStringList paths;
        for (const QString& n : c.names)
            paths << w.file(n);
        w.queue.enqueue(paths);
        syncWait(w.queue.start(w.pipeline, w.executor.get()));
        EXPECT_FALSE(w.queue.isRunning()) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

// The Sortbay's lookups of the files pipeline runs left waiting start once no run is open: a triggered batch holds
// them over all its files, a hand-started run to its end; a file whose kind a person must choose asks for none.
TEST(SortbayPassAfterRuns, StartsOnceNoRunIsOpenAndOneLeftAFileWaiting)
{
    QueueWorld w;
    SortbayPassAfterRuns pass(w.queue);
    int calls = 0;
    bool openAtCall = false;
    pass.setStartPass([&] {
        ++calls;
        openAtCall = w.queue.isRunning() || pass.openHolds() > 0;
    });
    const auto runFile = [&](const QString& name) {
        const std::shared_ptr<void> one = pass.hold();
        pass.noteRun(syncWait(w.executor->run(w.pipeline, w.file(name))));
    };

    // A batch: the first file is left for review, the pass waits for the last.
    std::shared_ptr<void> batch = pass.hold();
    runFile(QStringLiteral("review.mkv"));
    runFile(QStringLiteral("a.mkv"));
    EXPECT_EQ(calls, 0) << "started between two files of a batch";
    batch.reset();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(openAtCall);
    batch = pass.hold();
    runFile(QStringLiteral("b.mkv"));
    runFile(QStringLiteral("unsure.mkv"));
    batch.reset();
    EXPECT_EQ(calls, 1) << "a batch that left nothing waiting";

    // A triggered file left for review while a hand-started run goes on: the pass waits for the run's end, though
    // the run itself leaves nothing waiting.
    const auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    w.adapter->gateOf.insert(QStringLiteral("slow.mkv"), gate);
    w.queue.enqueue({w.file(QStringLiteral("slow.mkv"))});
    bool over = false;
    const auto body = [&]() -> QCoro::Task<> {
        co_await w.queue.start(w.pipeline, w.executor.get());
        over = true;
    };
    auto task = body();
    ASSERT_TRUE(settleQueueUntil([&] { return w.adapter->started.contains(QStringLiteral("slow.mkv")); }));
    runFile(QStringLiteral("review2.mkv"));
    EXPECT_EQ(calls, 1) << "started while a hand-started run was open";
    gate->finish();
    ASSERT_TRUE(settleQueueUntil([&] { return over; }));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(openAtCall);

    // A hand-started run that left a file waiting while a triggered batch is open waits for the batch.
    w.queue.clear();
    batch = pass.hold();
    w.queue.enqueue({w.file(QStringLiteral("review3.mkv"))});
    syncWait(w.queue.start(w.pipeline, w.executor.get()));
    EXPECT_EQ(calls, 2) << "started while a triggered batch was open";
    batch.reset();
    EXPECT_EQ(calls, 3);
}

// Each file's outcome stays on the card: a file the run renamed or moved is listed with where it went, beside the
// one left for review; a file the run left as it was, without a note, leaves the list and is counted.
TEST(PipelineRunQueue, AFileTheRunRenamedOrMovedStaysWithWhereItWent)
{
    QueueWorld w;
    const QString in = w.db.dir.filePath(QStringLiteral("in"));
    QStringList paths;
    for (const char* n : {"a.mkv", "rename.mkv", "move.mkv", "review.mkv"})
        paths << w.file(QString::fromLatin1(n));
    w.queue.enqueue(paths);
    syncWait(w.queue.start(w.pipeline, w.executor.get()));
    EXPECT_EQ(w.states(), (QStringList{"rename.mkv:done", "move.mkv:done", "review.mkv:review"}));
    ASSERT_EQ(w.queue.entries().size(), 3);
    EXPECT_EQ(w.queue.entries()[0].outcome, QStringLiteral("Renamed to “Named rename.mkv”."));
    EXPECT_FALSE(w.queue.entries()[0].note);
    EXPECT_EQ(w.queue.entries()[1].outcome,
              QStringLiteral("Renamed to “Named move.mkv” and moved to ") + in + QStringLiteral("/Films."));
    EXPECT_FALSE(w.queue.entries()[2].outcome);
    EXPECT_EQ(w.queue.entries()[2].message, QStringLiteral("No match found")) << "the step's reason for the review";
    EXPECT_EQ(w.queue.doneCount(), 1);
    EXPECT_EQ(runCountsText(w.queue), QStringLiteral("4 files · 3 done · 1 need review"));

    struct Case {
        const char* from;
        const char* to;
        std::optional<QString> outcome;
    };
    const QList<Case> cases{
        {"/in/A.mkv", "/in/A.mkv", std::nullopt},
        {"/in/A.mkv", "/in/./A.mkv", std::nullopt},
        {"/in/A.mkv", "", std::nullopt},
        {"/in/A.mkv", "/in/B.mkv", QStringLiteral("Renamed to “B.mkv”.")},
        {"/in/A.mkv", "/lib/Films/A.mkv", QStringLiteral("Moved to /lib/Films.")},
        {"/in/A.mkv", "/lib/Films/B.mkv", QStringLiteral("Renamed to “B.mkv” and moved to /lib/Films.")},
    };
    for (const Case& c : cases) {
        db::PipelineRun run;
        run.sourcePath = QString::fromUtf8(c.from);
        run.currentPath = QString::fromUtf8(c.to);
        EXPECT_EQ(PipelineRunQueue::outcomeOf(run), c.outcome) << c.from << " -> " << c.to;
    }
}

// Undoing a run's rename or move takes that file's finished row off the card:
// "Renamed to …" no longer holds. A row left for review, or of another file, stays.
TEST(PipelineRunQueue, AnUndoneFileLeavesTheCard)
{
    QueueWorld w;
    QStringList paths;
    for (const char* n : {"rename.mkv", "move.mkv", "review.mkv"})
        paths << w.file(QString::fromLatin1(n));
    w.queue.enqueue(paths);
    syncWait(w.queue.start(w.pipeline, w.executor.get()));
    ASSERT_EQ(w.states(), (QStringList{"rename.mkv:done", "move.mkv:done", "review.mkv:review"}));
    QSignalSpy changed(&w.queue, &PipelineRunQueue::changed);
    w.queue.forgetUndone({QStringLiteral("/elsewhere/rename.mkv")});
    EXPECT_EQ(changed.count(), 0) << "nothing of the card's went back";
    const QString dotted = QFileInfo(paths[1]).path() + QStringLiteral("/./move.mkv");
    w.queue.forgetUndone({dotted, paths[2]});
    EXPECT_EQ(w.states(), (QStringList{"rename.mkv:done", "review.mkv:review"}));
    EXPECT_EQ(changed.count(), 1);
}

TEST(PipelineRunQueue, ReadsNotesAndFallbacksOfARun)
{
    db::PipelineRun run;
    run.stepStatusesJson = QStringLiteral(
        R"([{"kind":"lookup","status":"succeeded","note":"one"},{"kind":"rename","status":"failed","fallbackSteps":[2]},)"
        R"({"kind":"regex_rename","status":"succeeded","note":""}])");
    EXPECT_EQ(PipelineRunQueue::notesOf(run), QStringList{"one"});
    EXPECT_EQ(PipelineRunQueue::fallbacksOf(run), (QList<QPair<int, QString>>{{1, "rename"}}));
    run.stepStatusesJson = QStringLiteral("not json");
    run.failedStepIndex = 4;
    EXPECT_TRUE(PipelineRunQueue::notesOf(run).isEmpty());
    EXPECT_EQ(PipelineRunQueue::fallbacksOf(run), (QList<QPair<int, QString>>{{4, ""}}));
}
