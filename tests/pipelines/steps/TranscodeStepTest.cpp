// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/pipelines/stores/PipelineDb.h"

#include "pipelines/steps/TranscodeStep.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace pel;
using pel::pipetest::PipelineDb;

namespace {

// A conversion queue whose jobs end when the test says so.
class FakeTranscodes final : public PipelineTranscodeQueue {
public:
    // Public and changeable on purpose: a test ends a job by editing its entry here, and the step
    // finds the change through snapshot().
    QList<TranscodeJob> jobs;
    QList<EnqueueOptions> options;
    QList<int> cancelled;
    bool refuse = false;

    QCoro::Task<TranscodeJob> enqueue(QString path, TranscodeOutputMode mode, TranscodeProfile profile,
                                      std::optional<QString> versionTag, EnqueueOptions o) override
    {
        // Thrown before anything is stored, so a refused request leaves no job behind.
        if (refuse)
            throw PelError(QStringLiteral("already converting"));
        TranscodeJob j;
        // Numbers follow the length of the list, so the first job is number 1 with id 101, and
        // clearing the list starts again at 1. As the two differ, cancelling by id instead of
        // number would show up as 101 in cancelled.
        j.jobNumber = int(jobs.size()) + 1;
        j.id = 100 + j.jobNumber;
        j.inputPath = path;
        j.outputMode = mode;
        j.profileId = profile.id;
        j.versionTag = versionTag;
        jobs << j;
        options << o;
        co_return j;
    }
    // Returns the list as it stands at the time of the call. This fake sends no notices, so the
    // step has to ask again to learn that a job has ended.
    QList<TranscodeJob> snapshot() const override { return jobs; }
    bool cancel(int jobNumber) override
    {
        // The number is noted and the job's status is left alone, so a step that ends as cancelled
        // after this call did not learn it from the job.
        cancelled << jobNumber;
        return true;
    }
};

// Runs the Qt event loop on the test's own thread until done() holds, which lets the step's timers
// and coroutine go on. After 30 seconds it gives up; the last call to done() then returns false,
// so callers must check the result.
template <typename F>
bool settleTranscodeStep(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

}  // namespace

TEST(TranscodeStep, RefusesBadSettings)
{
    PipelineDb db;
    const QString video = db.dir.write(QStringLiteral("a.mkv"), "v");
    FakeTranscodes fake;
    PipelineStepServices services;
    services.database = db.database;
    TranscodeStepAdapter adapter(services, [&fake]() -> PipelineTranscodeQueue* { return &fake; });
    // Taken from the list rather than written as a number, so the cases go on working if the
    // built-in ids change.
    const qint64 builtIn = builtInTranscodeProfiles().first().id;
    struct Case {
        const char* name;
        Json settings;
        QString path;
        PipelineStepResult result;
    };
    // Each case has one thing wrong. "move" with "tier" says what kind of place is meant but not
    // which tier. The last two show the two lookups: -999 is sought among the built-in profiles
    // and 42 in the database, each with its own message.
    const QList<Case> cases{
        {"no profile", Json::object(), video,
         PipelineStepResult::failed(QStringLiteral(
             "Transcode step is missing its compute profile. Open Settings → Pipelines, edit this step, and pick a "
             "transcode profile from the dropdown. Save the pipeline and run again."))},
        {"not a video", Json{{"profileId", builtIn}}, QStringLiteral("/in/a.jpg"),
         PipelineStepResult::skipped(QStringLiteral("Not a video file — transcode skipped per §9.2"))},
        {"unknown choice", Json{{"profileId", builtIn}, {"originalAfter", "archive"}}, video,
         PipelineStepResult::failed(QStringLiteral(
             "This transcode step has an unknown \"After transcoding\" choice (\"archive\"). Open Settings → "
             "Pipelines, edit this step, and pick what happens to the original file."))},
        {"version without tag", Json{{"profileId", builtIn}, {"outputMode", "spawnVersion"}}, video,
         PipelineStepResult::failed(QStringLiteral(
             "This transcode step keeps the original as a second version but has no version tag (e.g. \"1080p\", "
             "\"Direct Play\"). Open Settings → Pipelines, edit this step, and fill in the Version tag, or pick "
             "another \"After transcoding\" choice."))},
        {"move nowhere", Json{{"profileId", builtIn}, {"originalAfter", "move"}, {"moveTo", "tier"}}, video,
         PipelineStepResult::failed(QStringLiteral(
             "This transcode step is set to move the original but names no place to move it. Open Settings → "
             "Pipelines, edit this step, and pick a storage tier, a remote storage or a folder."))},
        {"unknown built-in", Json{{"profileId", -999}}, video,
         PipelineStepResult::failed(
             QStringLiteral("Could not enqueue transcode: Unknown built-in transcode profile id -999"))},
        {"missing custom", Json{{"profileId", 42}}, video,
         PipelineStepResult::failed(
             QStringLiteral("Could not enqueue transcode: Custom transcode profile 42 was not found in the database"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineStep step;
        step.kind = QStringLiteral("transcode");
        step.settings = c.settings;
        EXPECT_EQ(db.wait(adapter.run(StepContext{c.path, step, nullptr})), c.result);
    }
    // Checked after all the cases: every refusal must come before the queue is asked for anything.
    EXPECT_TRUE(fake.jobs.isEmpty());
    PipelineStep jpg;
    jpg.kind = QStringLiteral("transcode");
    jpg.settings = Json{{"profileId", builtIn}};
    // The same step is asked twice with different paths, so the answer depends on the file.
    // /in/a.jpg is not created by the test, so it is turned down without its content being read.
    EXPECT_FALSE(adapter.needsLane(StepContext{QStringLiteral("/in/a.jpg"), jpg, nullptr}));
    EXPECT_TRUE(adapter.needsLane(StepContext{video, jpg, nullptr}));
}

// The step waits for its job: its output, its failure, its removal and the
// run's cancellation each end it.
TEST(TranscodeStep, FollowsTheJobToItsEnd)
{
    PipelineDb db;
    const QString video = db.dir.write(QStringLiteral("a.mkv"), "v");
    FakeTranscodes fake;
    PipelineStepServices services;
    services.database = db.database;
    TranscodeStepAdapter adapter(
        services, [&fake]() -> PipelineTranscodeQueue* { return &fake; }, std::chrono::milliseconds(5));
    PipelineStep step;
    step.kind = QStringLiteral("transcode");
    // "version" together with a tag must reach the queue as spawnVersion with "1080p", which the
    // loop below checks on the queued job.
    step.settings = Json{
        {"profileId", builtInTranscodeProfiles().first().id}, {"originalAfter", "version"}, {"versionTag", "1080p"}};

    struct Case {
        const char* name;
        std::function<void(TranscodeJob&)> end;
        PipelineStepResult result;
    };
    // A completed job hands its output path on in the result, a failed one without a message gets
    // the text "Transcode failed", and one cancelled in the queue ends the step as cancelled, not
    // as failed.
    const QList<Case> cases{
        {"completed",
         [](TranscodeJob& j) {
             j.status = TranscodeStatus::completed;
             j.outputPath = QStringLiteral("/out/a - 1080p.mkv");
         },
         PipelineStepResult::succeeded(QStringLiteral("/out/a - 1080p.mkv"))},
        {"failed without a message", [](TranscodeJob& j) { j.status = TranscodeStatus::failed; },
         PipelineStepResult::failed(QStringLiteral("Transcode failed"))},
        {"cancelled in the queue", [](TranscodeJob& j) { j.status = TranscodeStatus::cancelled; },
         PipelineStepResult::cancelled()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty for as long as the step is still waiting, which is how the checks below tell
        // waiting from finished.
        std::optional<PipelineStepResult> result;
        const StepContext context{video, step, nullptr};
        // The captures live in the lambda object and not in the coroutine, so body, result and
        // context must all outlast the task. Calling adapter.run() within a temporary lambda would
        // leave the coroutine with dangling references.
        const auto body = [&]() -> QCoro::Task<> { result = co_await adapter.run(context); };
        // A QCoro task starts running when it is called, so the step is already under way here;
        // the event loop then carries it on.
        auto task = body();
        ASSERT_TRUE(settleTranscodeStep([&] { return !fake.jobs.isEmpty() && fake.jobs.last().inputPath == video; }));
        EXPECT_EQ(fake.jobs.last().outputMode, TranscodeOutputMode::spawnVersion);
        EXPECT_EQ(fake.jobs.last().versionTag, QStringLiteral("1080p"));
        // The job is queued but not ended, so a result at this point would mean that the step did
        // not wait.
        EXPECT_FALSE(result.has_value());
        // Changes the entry inside the fake queue itself, so the step sees the new status the next
        // time it takes a snapshot.
        c.end(fake.jobs.last());
        ASSERT_TRUE(settleTranscodeStep([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.result);
        // Without this the next case would find the old job at once and go on before its own was
        // queued.
        fake.jobs.clear();
    }

    RunCancelToken token;
    std::optional<PipelineStepResult> stopped;
    // The context holds a plain pointer to the token, so the token is declared first and outlives
    // the step.
    const StepContext cancellable{video, step, &token};
    const auto body = [&]() -> QCoro::Task<> { stopped = co_await adapter.run(cancellable); };
    auto task = body();
    ASSERT_TRUE(settleTranscodeStep([&] { return !fake.jobs.isEmpty(); }));
    token.cancel();
    ASSERT_TRUE(settleTranscodeStep([&] { return stopped.has_value(); }));
    EXPECT_EQ(*stopped, PipelineStepResult::cancelled());
    // The list was never cleared, so it covers the whole test: the three endings above caused no
    // cancel call, and this run caused one. The number is 1 because the jobs were cleared before
    // it.
    EXPECT_EQ(fake.cancelled, QList<int>{1});

    fake.jobs.clear();
    fake.refuse = true;
    // The step turns the queue's exception into a failed result, with the exception's text after
    // its own. It ends without outside help, so a plain wait is enough here.
    EXPECT_EQ(db.wait(adapter.run(StepContext{video, step, nullptr})),
              PipelineStepResult::failed(QStringLiteral("Could not enqueue transcode: already converting")));
}

// Only a finished, failed or cancelled job ends the wait; every other queue status reads as still waiting.
TEST(TranscodeStep, QueueStatusesReadAsPhases)
{
    using S = TranscodeStatus;
    using P = TranscodeRunPhase;
    // Pending, analyzing and paused have no phase of their own and read as queued; a paused job
    // therefore keeps the step waiting.
    const QList<std::pair<S, P>> phases{{S::queued, P::queued},    {S::pending, P::queued},
                                        {S::analyzing, P::queued}, {S::paused, P::queued},
                                        {S::running, P::running},  {S::completed, P::completed},
                                        {S::failed, P::failed},    {S::cancelled, P::cancelled}};
    for (const auto& [status, phase] : phases) {
        // Nothing but the status is set, so the phase must follow from it alone, even for a
        // completed job with no output path.
        TranscodeJob job;
        job.status = status;
        EXPECT_EQ(transcodeJobUpdateOf(job).phase, phase) << enumName(status).toStdString();
    }
    TranscodeJob done;
    done.status = S::completed;
    done.outputPath = QStringLiteral("/out/a.mkv");
    // The update's fields are phase, error and output path, in that order; the path must arrive in
    // the third and leave the error empty.
    EXPECT_EQ(transcodeJobUpdateOf(done), (TranscodeJobUpdate{P::completed, {}, QStringLiteral("/out/a.mkv")}));
    TranscodeJob broken;
    broken.status = S::failed;
    broken.errorMessage = QStringLiteral("encoder crashed");
    EXPECT_EQ(transcodeJobUpdateOf(broken), (TranscodeJobUpdate{P::failed, QStringLiteral("encoder crashed"), {}}));
}

// "Trash the original" reaches the queue as the trash retention, which the
// queue carries out once the copy is in place.
TEST(TranscodeStep, TheTrashChoiceAsksTheQueueToTrashTheOriginal)
{
    const std::optional<OriginalsPolicy> trash = originalsPolicyFromStep(Json{{"originalAfter", "trash"}});
    // Stops the test here if the choice was not understood, before the value is read.
    ASSERT_TRUE(trash.has_value());
    EXPECT_EQ(trash->retention, OriginalRetention::trash);
    EXPECT_EQ(originalsPolicyFromStep(Json{{"originalAfter", "keep"}})->retention, OriginalRetention::keepLocal);
    PipelineStep step;
    step.kind = QStringLiteral("transcode");
    step.enabled = true;
    // No profile is set, so the answer below has to come from the "originalAfter" choice and not
    // from whether the step could run.
    step.settings = Json{{"originalAfter", "trash"}};
    EXPECT_TRUE(sendsOriginalsToTrash({step}));
}
