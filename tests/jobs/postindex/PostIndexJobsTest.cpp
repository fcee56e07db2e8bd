// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/types/PelError.h"
#include "jobs/postindex/PostIndexJobs.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>

#include <memory>

using namespace pel;

namespace postindex_test {

// Drives PostIndexJobs through whole passes in which each step body is replaced by a lambda that
// records its call. The fixture's fullWork builds those bodies, make joins them to a shared
// ProcessingCenter and this sink, and the tests then compare the call order, the entry states and
// the notifications. The bodies read the fixture's flags when they run, so a test can steer a pass
// by setting members first. A Hold parks the compliance step, which keeps a pass open while the
// test looks at it or sends more requests.
class RecordingSink final : public NotificationSink {
public:
    QCoro::Task<> notify(QString event, QVariantMap details) override
    {
        events << event;
        sent << details;
        co_return;
    }
    QStringList events;
    QList<QVariantMap> sent;
};

// A step body the test lets go when it wants.
struct Hold {
    // Copies of a Hold share one promise, so a copy can release a wait that was begun through
    // another.
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    // Marks the computation as begun, which QFuture relies on for its state.
    Hold() { promise->start(); }
    QCoro::Task<> wait() const
    {
        // The future lives in the coroutine's own frame, so after suspending the wait no longer
        // touches the Hold, which a test may have destroyed by then.
        QFuture<void> f = promise->future();
        co_await f;
    }
    void release() const { promise->finish(); }
};

class PostIndexJobsTest : public ::testing::Test {
protected:
    // Every body present and succeeding, each noting its call.
    PostIndexWork fullWork()
    {
        // The audio balance members are left unset here, and a plain pass ends that step with "not
        // in this release".
        PostIndexWork w;
        // Makes a body that only records its name. A coroutine lambda reads its captures through
        // the closure object, so the closure stored in the work has to stay alive until the step
        // has finished.
        auto note = [this](const QString& name) {
            return [this, name]() -> QCoro::Task<> {
                calls << name;
                co_return;
            };
        };
        // The call is noted before the hold and the error, so a parked or failing run still counts
        // as started.
        w.compliance = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("compliance");
            // Looked up anew for each pass: once a test has reset the hold, a following pass runs
            // straight through.
            if (complianceHold)
                co_await complianceHold->wait();
            if (!complianceError.isEmpty())
                throw std::runtime_error(complianceError.toStdString());
        };
        w.runJobNow = [this](QString id) -> QCoro::Task<> {
            // The prefix keeps jobs started by id apart from steps with a body of their own, as in
            // "job:server_audit" against "find_posters".
            calls << QStringLiteral("job:") + id;
            co_return;
        };
        w.photoDates = note(QStringLiteral("photo_dates"));
        // This is a question asked between steps, not a step. An exception here therefore aborts
        // the pass instead of failing a single entry.
        w.folderSuggestionsHeld = [this]() -> QCoro::Task<bool> {
            if (!foldersError.isEmpty())
                throw std::runtime_error(foldersError.toStdString());
            co_return suggestionsHeld;
        };
        w.folderNames = note(QStringLiteral("folder_names"));
        w.fileData = [this](std::optional<QStringList> roots) -> QCoro::Task<> {
            calls << QStringLiteral("file_data");
            // An empty optional stands for the whole library, a list for just those folders.
            fileDataRoots << roots;
            co_return;
        };
        w.savingsAnalysis = note(QStringLiteral("transcode_analysis"));
        // Runs the body at once and lets its exception through, so a failing analysis still fails
        // its own step. The body is taken by value and so lives as long as this coroutine.
        w.underGate = [this](std::function<QCoro::Task<>()> body, QString label) -> QCoro::Task<> {
            gateLabels << label;
            co_await body();
        };
        w.subtitleSyncCatchUp = [this]() -> QCoro::Task<int> {
            calls << QStringLiteral("subtitle_sync");
            // The number started decides the step's detail: 0 ends it with "nothing to analyze".
            co_return syncStarted;
        };
        w.findPosters = note(QStringLiteral("find_posters"));
        w.onlineMode = [this] { return online; };
        w.setupFinished = [this] { return setupDone; };
        return w;
    }

    std::unique_ptr<PostIndexJobs> make(PostIndexWork w)
    {
        // All jobs made in one test share the processing centre and the sink, so entries of an
        // earlier case stay until a later pass writes over them.
        return std::make_unique<PostIndexJobs>(std::move(w), processing, &sink);
    }

    BackgroundJobEntry entry(const QString& id) const
    {
        // EXPECT does not leave the function, so a missing entry is reported and the caller goes
        // on with a default one instead of reading an empty optional.
        const std::optional<BackgroundJobEntry> e = processing.findById(id);
        EXPECT_TRUE(e.has_value()) << id.toStdString();
        return e.value_or(BackgroundJobEntry());
    }

    ProcessingCenter processing;
    RecordingSink sink;
    QStringList calls;
    QStringList gateLabels;
    QList<std::optional<QStringList>> fileDataRoots;
    std::optional<Hold> complianceHold;
    // Empty means no failure; any other text is thrown as the step's error. The same holds for
    // foldersError.
    QString complianceError;
    QString foldersError;
    // The defaults from here on put nothing in the way of a step, so a test changes only what it
    // is about.
    bool suggestionsHeld = true;
    bool online = true;
    bool setupDone = true;
    int syncStarted = 3;
};

TEST_F(PostIndexJobsTest, APassWithNewItemsRunsEveryStepInOrderAndSumsItUp)
{
    auto jobs = make(fullWork());
    test::await(jobs->run(2, QStringLiteral("/lib/tv")));

    // Chains run side by side: only the order within each chain is fixed.
    const QStringList head = calls.mid(0, 3);
    // These three run one after another before the chains start, so their positions are fixed.
    EXPECT_EQ(head, (QStringList{"compliance", "job:duplicate_scan", "job:move_detection"}));
    const QStringList chainA{"photo_dates", "folder_names", "file_data", "transcode_analysis", "subtitle_sync"};
    const QStringList chainB{"job:missing_episode_scan", "find_posters", "job:server_audit"};
    for (const QStringList& chain : {chainA, chainB}) {
        // indexOf gives -1 for a name that was never called, and -1 is not greater than the
        // starting -1, so this check catches a missing step as well as a wrong order.
        qsizetype last = -1;
        for (const QString& c : chain) {
            const qsizetype at = calls.indexOf(c);
            ASSERT_GT(at, last) << c.toStdString();
            last = at;
        }
    }
    // The backfill waits for both chains, whichever ends later.
    EXPECT_EQ(calls.last(), QStringLiteral("job:match_confidence_backfill"));
    // Of all the steps only the savings analysis goes through the gate.
    EXPECT_EQ(gateLabels, QStringList{QStringLiteral("Shrink & Convert analysis")});
    ASSERT_EQ(fileDataRoots.size(), 1);
    EXPECT_EQ(fileDataRoots[0], QStringList{QStringLiteral("/lib/tv")});

    // This includes audio_balance: a step that is held back still ends as done, with its reason as
    // the detail.
    for (const PostIndexStep& s : postIndexSteps()) {
        const BackgroundJobEntry e = entry(QString::fromUtf8(s.id));
        EXPECT_EQ(e.state, ProcessingState::done) << s.id;
        EXPECT_EQ(e.title, QString::fromUtf8(s.title));
    }
    EXPECT_EQ(entry(QStringLiteral("audio_balance")).step, QStringLiteral("not in this release"));
    EXPECT_EQ(entry(QStringLiteral("photo_dates")).title, QStringLiteral("Photograph dates"));
    ASSERT_EQ(sink.sent.size(), 1);
    EXPECT_EQ(sink.events[0], QStringLiteral("backgroundJobFinished"));
    EXPECT_EQ(sink.sent[0].value("title"), QStringLiteral("Library pass finished"));
    // The number is not the length of calls, which holds twelve names here (3 + 5 + 3 + 1).
    EXPECT_EQ(sink.sent[0].value("summary"), QStringLiteral("11 steps ran after the scan"));
    EXPECT_FALSE(sink.sent[0].contains("error"));
    EXPECT_FALSE(jobs->isRunning());
}

// The loudness step is held back in this release; released, it reads the
// "Auto-scan audio balance after library scan" switch after the new-files test
// and before the setup test, and measures under the scanned folders.
TEST_F(PostIndexJobsTest, TheAudioBalanceStepFollowsTheReleaseNewFilesAutoScanAndSetup)
{
    // Each row leaves the later conditions unmet too, where that shows which one wins. "nothing
    // new" also has the switch and setup off, yet reports the missing files; "switched off" also
    // lacks setup, yet reports the switch.
    struct Case {
        const char* name;
        bool released;
        int newItems;
        bool autoScan;
        bool setup;
        const char* detail;  // "": measured
    } cases[] = {
        {"held back", false, 3, true, true, "not in this release"},
        {"nothing new", true, 0, false, false, "nothing new"},
        {"switched off", true, 3, false, false, "off in Settings → Library"},
        {"before setup", true, 3, true, false, "waits for setup to finish"},
        {"measured", true, 3, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setupDone = c.setup;
        PostIndexWork w = fullWork();
        w.audioBalanceReleased = c.released;
        w.audioBalanceAutoScan = [&c] { return c.autoScan; };
        // Declared before the jobs, so that it outlives the body that writes to it.
        QList<std::optional<QStringList>> measured;
        w.audioBalance = [&measured](std::optional<QStringList> roots) -> QCoro::Task<> {
            measured << roots;
            co_return;
        };
        auto jobs = make(std::move(w));
        test::await(jobs->run(c.newItems, QStringLiteral("/lib/tv")));
        const BackgroundJobEntry e = entry(QStringLiteral("audio_balance"));
        EXPECT_EQ(e.state, ProcessingState::done);
        // For the measured row this also checks that a step which really ran leaves no detail
        // behind.
        EXPECT_EQ(e.step, QString::fromUtf8(c.detail));
        if (QByteArray(c.detail).isEmpty()) {
            ASSERT_EQ(measured.size(), 1);
            EXPECT_EQ(measured[0], QStringList{QStringLiteral("/lib/tv")});
        } else {
            EXPECT_TRUE(measured.isEmpty());
        }
    }
}

TEST_F(PostIndexJobsTest, ReasonsForEndingAtOnce)
{
    struct Case {
        const char* name;
        int newItems;
        bool online;
        bool setup;
        int syncStarted;
        QMap<QString, QString> details;  // step id -> detail ("" : ran without one)
        QStringList notRun;
    };
    // The rows also fix which reason wins. With nothing new while offline, find_posters reports
    // "nothing new", so the new-files test comes first there. missing_episode_scan does not depend
    // on new files: it runs with 0 new items and is stopped only by offline mode.
    const QList<Case> cases = {
        {"nothing new, online",
         0,
         true,
         true,
         3,
         {{"file_data", "nothing new"},
          {"transcode_analysis", "nothing new"},
          {"folder_names", "nothing new"},
          {"find_posters", "nothing new"},
          {"server_audit", "nothing new"},
          {"missing_episode_scan", ""}},
         {"file_data", "transcode_analysis", "folder_names", "find_posters", "job:server_audit"}},
        {"offline with new items",
         4,
         false,
         true,
         3,
         {{"missing_episode_scan", "offline mode"}, {"find_posters", "offline mode"}, {"server_audit", "offline mode"}},
         {"job:missing_episode_scan", "find_posters", "job:server_audit"}},
        {"nothing new while offline",
         0,
         false,
         true,
         3,
         {{"missing_episode_scan", "offline mode"}, {"find_posters", "nothing new"}, {"server_audit", "nothing new"}},
         {}},
        {"before setup",
         4,
         true,
         false,
         3,
         {{"subtitle_sync", "waits for setup to finish"}, {"find_posters", "waits for setup to finish"}},
         {"subtitle_sync", "find_posters"}},
        {"sync started nothing", 4, true, true, 0, {{"subtitle_sync", "nothing to analyze"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all rows, so what the last one recorded has to go before the
        // next pass is judged.
        calls.clear();
        sink.sent.clear();
        online = c.online;
        setupDone = c.setup;
        syncStarted = c.syncStarted;
        auto jobs = make(fullWork());
        // No root is named, so the pass covers the whole library.
        test::await(jobs->run(c.newItems));
        for (auto it = c.details.begin(); it != c.details.end(); ++it) {
            const BackgroundJobEntry e = entry(it.key());
            EXPECT_EQ(e.state, ProcessingState::done) << it.key().toStdString();
            EXPECT_EQ(e.step, it.value()) << it.key().toStdString();
        }
        for (const QString& absent : c.notRun)
            EXPECT_FALSE(calls.contains(absent)) << absent.toStdString();
        EXPECT_EQ(sink.sent.size(), c.newItems > 0 ? 1 : 0) << "no notification without new items or failures";
    }
}

TEST_F(PostIndexJobsTest, AFailedStepIsContainedAndNamedInTheSummary)
{
    complianceError = QStringLiteral("naming settings unreadable");
    // Has to exist before the pass runs, or the failure message would not be captured.
    LogCapture log;
    auto jobs = make(fullWork());
    // With 0 new items a clean pass would stay silent, so the notification below can only come
    // from the failure.
    test::await(jobs->run(0));
    const BackgroundJobEntry e = entry(QStringLiteral("compliance"));
    EXPECT_EQ(e.state, ProcessingState::failed);
    EXPECT_EQ(e.error, QStringLiteral("naming settings unreadable"));
    EXPECT_TRUE(log.contains(QStringLiteral("PostIndexJobs: compliance failed: naming settings unreadable")));
    EXPECT_TRUE(calls.contains(QStringLiteral("job:match_confidence_backfill"))) << "the pass goes on";
    ASSERT_EQ(sink.sent.size(), 1) << "a failure notifies even without new items";
    // 10 ran and 1 failed, the same 11 as in a full pass: steps that end at once with "nothing
    // new" are counted as run.
    EXPECT_EQ(sink.sent[0].value("summary"), QStringLiteral("10 steps ran; failed: Naming compliance"));
    EXPECT_EQ(sink.sent[0].value("error"), QStringLiteral("Failed: Naming compliance"));
}

// A step that fails inside a chain ends failed; its chain and the other one
// go on, and the summary names the failed steps in list order.
TEST_F(PostIndexJobsTest, AFailedStepInAChainLeavesBothChainsRunning)
{
    PostIndexWork w = fullWork();
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is then stored in the task and appears where the step is awaited, not at the call
    // itself.
    w.savingsAnalysis = []() -> QCoro::Task<> {
        throw PelError(QStringLiteral("ffprobe could not be started"));
        co_return;
    };
    // This one sits in the other chain, so each chain has one failure to get past.
    w.findPosters = []() -> QCoro::Task<> {
        throw PelError(QStringLiteral("The metadata service did not answer"));
        co_return;
    };
    LogCapture log;
    auto jobs = make(std::move(w));
    test::await(jobs->run(1));
    const BackgroundJobEntry analysis = entry(QStringLiteral("transcode_analysis"));
    EXPECT_EQ(analysis.state, ProcessingState::failed);
    EXPECT_EQ(analysis.error, QStringLiteral("ffprobe could not be started"));
    EXPECT_EQ(entry(QStringLiteral("find_posters")).state, ProcessingState::failed);
    EXPECT_TRUE(log.contains(QStringLiteral("PostIndexJobs: transcode_analysis failed: ffprobe could not be started")));
    EXPECT_TRUE(calls.contains(QStringLiteral("subtitle_sync"))) << "the library chain goes on";
    EXPECT_TRUE(calls.contains(QStringLiteral("job:server_audit"))) << "the network chain goes on";
    EXPECT_EQ(entry(QStringLiteral("server_audit")).state, ProcessingState::done);
    ASSERT_EQ(sink.sent.size(), 1);
    // 9 + 2 is again 11. The analysis comes first because the list order counts, not the moment of
    // failure.
    EXPECT_EQ(sink.sent[0].value("summary"),
              QStringLiteral("9 steps ran; failed: Shrink & Convert analysis, Find posters"));
    EXPECT_EQ(sink.sent[0].value("error"), QStringLiteral("Failed: Shrink & Convert analysis, Find posters"));
}

TEST_F(PostIndexJobsTest, RequestsDuringAPassMergeIntoExactlyOneMore)
{
    struct Case {
        const char* name;
        QList<std::optional<QString>> during;
        std::optional<QStringList> roots;
    };
    // The first row drops the repeated "/b" and keeps the order of arrival. "/a" stays although a
    // pass over it is under way, because the request came after that pass began. In the second row
    // a single request without a root widens the whole follow-up pass to the library.
    const QList<Case> cases = {
        {"named roots", {QString("/b"), QString("/a"), QString("/b")}, QStringList{"/b", "/a"}},
        {"one whole-library scan", {QString("/b"), std::nullopt, QString("/c")}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        fileDataRoots.clear();
        sink.sent.clear();
        complianceHold.emplace();
        auto jobs = make(fullWork());
        // A QCoro task starts at the call, so the pass has already reached the held compliance
        // step when run hands it back.
        QCoro::Task<> first = jobs->run(1, QStringLiteral("/a"));
        ASSERT_TRUE(jobs->isRunning());
        // These calls must finish while the first pass is still parked: they only file their root.
        // Would they wait for the pass, the test would hang here, since the hold is released
        // further down.
        for (const std::optional<QString>& root : c.during)
            test::await(jobs->run(2, root));
        // Requests are kept as they came, repeats and empty roots included; the merging shows only
        // in what the next pass is given.
        EXPECT_EQ(jobs->pendingRoots(), c.during);
        // The copy keeps the promise alive while the fixture's hold is removed, so the release
        // wakes the first pass and the second one finds no hold.
        const Hold held = *complianceHold;
        complianceHold.reset();
        held.release();
        // Awaiting the first call covers the follow-up pass too, as that runs inside it.
        test::await(std::move(first));
        EXPECT_EQ(calls.count(QStringLiteral("compliance")), 2) << "one pass more, not three";
        ASSERT_EQ(fileDataRoots.size(), 2);
        EXPECT_EQ(fileDataRoots[0], QStringList{QStringLiteral("/a")});
        EXPECT_EQ(fileDataRoots[1], c.roots) << "the later pass sees only what came in meanwhile";
        EXPECT_TRUE(jobs->pendingRoots().isEmpty());
        EXPECT_FALSE(jobs->isRunning());
        // Each pass reports for itself, and both had new items.
        EXPECT_EQ(sink.sent.size(), 2);
    }
}

TEST_F(PostIndexJobsTest, AnActiveEntryIsNotQueuedAgain)
{
    // Stands for a run that something other than this pass has started, which the pass must not
    // reset to queued.
    BackgroundJobEntry running;
    running.id = QStringLiteral("duplicate_scan");
    running.title = QStringLiteral("Duplicate scan");
    running.step = QStringLiteral("scheduled run");
    running.state = ProcessingState::running;
    processing.upsert(running);
    // The copy has the same step text but is finished, so the pass may queue it afresh.
    BackgroundJobEntry oldDone = running;
    oldDone.id = QStringLiteral("file_data");
    oldDone.state = ProcessingState::done;
    processing.upsert(oldDone);

    // The hold stops the pass right after queuing, the only moment at which the queued states can
    // be seen.
    complianceHold.emplace();
    auto jobs = make(fullWork());
    QCoro::Task<> pass = jobs->run(1);
    EXPECT_EQ(entry(QStringLiteral("duplicate_scan")).state, ProcessingState::running);
    EXPECT_EQ(entry(QStringLiteral("duplicate_scan")).step, QStringLiteral("scheduled run"));
    // Steps are queued up front when the pass starts, not when their turn comes.
    EXPECT_EQ(entry(QStringLiteral("file_data")).state, ProcessingState::queued);
    EXPECT_EQ(entry(QStringLiteral("audio_balance")).state, ProcessingState::queued);
    EXPECT_EQ(entry(QStringLiteral("compliance")).state, ProcessingState::running);
    complianceHold->release();
    // The bodies use the fixture and the jobs, so the pass has to end before the test does.
    test::await(std::move(pass));
}

TEST_F(PostIndexJobsTest, AnAbortedPassMarksWhatDidNotFinishAndStillSumsUp)
{
    // Thrown from the question about held suggestions, which is asked after the first three steps
    // are done.
    foldersError = QStringLiteral("suggestion store broken");
    suggestionsHeld = false;
    LogCapture log;
    auto jobs = make(fullWork());
    test::await(jobs->run(0));
    const QString stopped = QStringLiteral("The pass stopped before this ran: suggestion store broken");
    // What was finished before the abort keeps its state.
    for (const char* id : {"compliance", "duplicate_scan", "move_detection"})
        EXPECT_EQ(entry(QString::fromUtf8(id)).state, ProcessingState::done) << id;
    // These had not ended when the pass broke off, and each carries the reason as its error.
    for (const char* id :
         {"file_data", "transcode_analysis", "subtitle_sync", "match_confidence_backfill", "audio_balance"}) {
        const BackgroundJobEntry e = entry(QString::fromUtf8(id));
        EXPECT_EQ(e.state, ProcessingState::failed) << id;
        EXPECT_EQ(e.error, stopped) << id;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("PostIndexJobs: pass aborted — suggestion store broken")));
    ASSERT_EQ(sink.sent.size(), 1);
    // The 6 that ran and the five ids checked above again make 11. Only the start is compared, as
    // more names follow "File data".
    EXPECT_TRUE(sink.sent[0].value("summary").toString().startsWith(QStringLiteral("6 steps ran; failed: File data")))
        << sink.sent[0].value("summary").toString().toStdString();
}

TEST_F(PostIndexJobsTest, MarkAbortedLeavesDoneAndAbsentEntriesAlone)
{
    auto jobs = make(fullWork());
    BackgroundJobEntry done;
    done.id = QStringLiteral("compliance");
    done.state = ProcessingState::done;
    processing.upsert(done);
    BackgroundJobEntry cancelled = done;
    cancelled.id = QStringLiteral("server_audit");
    cancelled.state = ProcessingState::cancelled;
    processing.upsert(cancelled);
    // Called directly, without a pass, to show the rule for each kind of entry: done is kept,
    // cancelled counts as not finished and turns to failed, and an id without an entry gets none.
    jobs->markAborted(QStringLiteral("disk gone"));
    EXPECT_EQ(entry(QStringLiteral("compliance")).state, ProcessingState::done);
    EXPECT_EQ(entry(QStringLiteral("server_audit")).state, ProcessingState::failed);
    EXPECT_EQ(entry(QStringLiteral("server_audit")).error,
              QStringLiteral("The pass stopped before this ran: disk gone"));
    // Asked of the centre itself, since entry() would report the missing id as a failure.
    EXPECT_FALSE(processing.findById(QStringLiteral("file_data")).has_value());
}

}  // namespace postindex_test
