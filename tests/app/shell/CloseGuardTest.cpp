// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/CloseGuard.h"
#include "app/work/StartedWork.h"
#include "core/log/Log.h"
#include "tests/support/TestSupport.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

// Drives the closing of the program window, and the texts of its "still running" dialog, with
// scripted actions in place of a real window, database or process. `work` builds running entries
// for the text tests, while Recorder gives CloseGuard callbacks that append a word to `steps`, so
// a test can compare the order in which things happened. Those callbacks hold a pointer to the
// Recorder, so it has to outlive the guard and a close that is still running. fastTimings cuts the
// guard's waits to milliseconds, which lets the timer that follows an exit request fire inside a
// test.
RunningWork work(QString id, QString title, QString detail = {}, qint64 done = 0,
                 std::optional<qint64> total = std::nullopt, bool percent = false)
{
    // The values go in by position, so the order here has to follow the order in which RunningWork
    // takes them.
    return {std::move(id), std::move(title), std::move(detail), done, total, percent};
}

TEST(RunningWorkDialog, TitleLinesAndSentencesFollowTheRunningEntries)
{
    const RunningWorkDialogText one = runningWorkDialogText({work("index:7", "Scanning Films", "Reading files")});
    EXPECT_EQ(one.title, QStringLiteral("Something is still running"));
    EXPECT_EQ(one.lines, QStringList{QStringLiteral("Scanning Films — Reading files")});
    EXPECT_EQ(one.paragraph,
              QStringLiteral("Closing now stops them. A library scan picks up where it left off next time."));
    EXPECT_EQ(one.keepButton, QStringLiteral("Keep working"));
    EXPECT_EQ(one.closeButton, QStringLiteral("Close anyway"));

    QList<RunningWork> eight;
    // Entry i stands at i * 10 of 100, so the sixth reads 60%. Six entries get a line of their own
    // and the other 8 - 6 = 2 are summed up in a seventh.
    for (int i = 1; i <= 8; ++i)
        eight << work(QStringLiteral("transcode:%1").arg(i), QStringLiteral("Convert %1").arg(i), {}, i * 10, 100,
                      true);
    const RunningWorkDialogText many = runningWorkDialogText(eight);
    EXPECT_EQ(many.title, QStringLiteral("8 things are still running"));
    ASSERT_EQ(many.lines.size(), 7);
    EXPECT_EQ(many.lines[0], QStringLiteral("Convert 1 — 10%"));
    EXPECT_EQ(many.lines[5], QStringLiteral("Convert 6 — 60%"));
    EXPECT_EQ(many.lines[6], QStringLiteral("and 2 more"));
    EXPECT_EQ(many.paragraph, QStringLiteral("Closing now stops them. A transcode starts again from the beginning the "
                                             "next time PEL opens, and its unfinished file is removed."));

    // The scan entry and the transcode entry each bring their own sentence. The closing sentence
    // about finished work appears here, with a backup among them, but not in the two single-kind
    // cases above.
    const RunningWorkDialogText mixed =
        runningWorkDialogText({work("index:1", "Scan"), work("backup", "Backup"), work("transcode:2", "Convert")});
    EXPECT_EQ(mixed.title, QStringLiteral("3 things are still running"));
    EXPECT_EQ(mixed.paragraph,
              QStringLiteral("Closing now stops them. A library scan picks up where it left off next time. A transcode "
                             "starts again from the beginning the next time PEL opens, and its unfinished file is "
                             "removed. Anything already finished is kept."));
}

TEST(RunningWorkDialog, ProgressTextOfOneEntry)
{
    struct Case {
        RunningWork w;
        QString text;
    };
    // A known total replaces the detail text: "Reading" with 3 of 10 reads "3 of 10". A total of 0
    // gives nothing to count towards, so 4 of 0 shows the bare 4, and 0 of 0 shows nothing.
    const Case cases[] = {
        {work("a", "t", "Reading", 3), QStringLiteral("Reading")},
        {work("a", "t", "Reading", 3, 10), QStringLiteral("3 of 10")},
        {work("a", "t", {}, 40, 100, true), QStringLiteral("40%")},
        {work("a", "t", {}, 4, 0), QStringLiteral("4")},
        {work("a", "t", {}, 0, 0), QString()},
        {work("a", "t", {}, 0, 1), QStringLiteral("0 of 1")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runningWorkProgressText(c.w), c.text);
}

TEST(RunningWorkDialog, OnlyRunningEntriesOfTheProcessingListCount)
{
    BackgroundJobEntry running;
    running.id = QStringLiteral("index:1");
    running.title = QStringLiteral("Scan");
    running.step = QStringLiteral("step");
    running.state = ProcessingState::running;
    // withState returns a changed copy, so `running` keeps its state and id while the two others
    // are made from it.
    BackgroundJobEntry queued = running.withState(ProcessingState::queued);
    queued.id = QStringLiteral("q");
    BackgroundJobEntry done = running.withState(ProcessingState::done);
    done.id = QStringLiteral("d");
    const QList<RunningWork> got = runningWorkOf({queued, running, done});
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].id, QStringLiteral("index:1"));
    EXPECT_EQ(got[0].detail, QStringLiteral("step"));
}

// A close sequence whose every step is recorded.
struct Recorder {
    QList<RunningWork> running;
    QStringList steps;
    int asks = 0;
    std::function<bool(const RunningWorkDialogText&)> answer = [](const RunningWorkDialogText&) { return false; };
    // Stays empty until exitProcess is called, which keeps "not ended yet" apart from an exit with
    // code 0.
    std::optional<int> exitCode;
    // When held, the database close completes only once `releaseClose` finishes.
    bool holdClose = false;
    std::shared_ptr<QPromise<void>> releaseClose = std::make_shared<QPromise<void>>();

    // A QPromise has to be started before it can be finished. From here its future counts as
    // running, so a close that awaits it is suspended until finish().
    Recorder() { releaseClose->start(); }

    // `holdClose` is copied here, so it must be set before this call. `running` and `answer` are
    // read through the Recorder when the guard asks, so a test may change them between two closes.
    CloseActions actions()
    {
        CloseActions a;
        a.runningWork = [this] { return running; };
        a.canAsk = [] { return true; };
        a.ask = [this](RunningWorkDialogText t) -> QCoro::Task<bool> {
            ++asks;
            steps << QStringLiteral("ask");
            const bool yes = answer(t);
            co_return yes;
        };
        a.saveGeometry = [this] { steps << QStringLiteral("geometry"); };
        a.pauseBackgroundWork = [this](bool p) { steps << (p ? QStringLiteral("pause") : QStringLiteral("resume")); };
        a.killChildProcesses = [this] {
            steps << QStringLiteral("kill");
            return 2;
        };
        a.hideWindow = [this] { steps << QStringLiteral("hide"); };
        a.closeDatabase = [this, hold = holdClose, released = releaseClose->future()]() -> QCoro::Task<> {
            if (hold)
                co_await released;
            steps << QStringLiteral("db");
        };
        a.requestExit = [this](int code) {
            steps << QStringLiteral("exit%1").arg(code);
            return true;
        };
        a.destroyWindow = [this] { steps << QStringLiteral("destroy"); };
        // Records the code instead of ending the process, which would take the test program with
        // it.
        a.exitProcess = [this](int code) { exitCode = code; };
        return a;
    }
};

// The short waits fit well inside the five seconds that QTRY_VERIFY allows by default.
ShellTimings fastTimings()
{
    ShellTimings t;
    t.databaseCloseLimit = std::chrono::milliseconds(100);
    t.exitAfterQuit = std::chrono::milliseconds(50);
    return t;
}

TEST(CloseGuardFlow, NothingRunningQuitsWithoutAsking)
{
    Recorder r;
    CloseGuard guard(r.actions(), fastTimings());
    LogCapture log;
    test::await(guard.onWindowClose());
    EXPECT_EQ(r.asks, 0);
    EXPECT_TRUE(guard.quitConfirmed());
    // Comparing the whole list fixes the order: work is paused and child processes killed before
    // the database closes, and the exit request comes last.
    EXPECT_EQ(r.steps, (QStringList{"geometry", "pause", "kill", "hide", "db", "exit0"}));
    EXPECT_TRUE(log.contains(QStringLiteral("onWindowClose: stopped 2 running FFmpeg process(es)")));
    EXPECT_TRUE(log.contains(QStringLiteral("onWindowClose: exitApplication answered exit")));
    // The process still alive 8 s (here 50 ms) after the request ends itself with 0.
    QTRY_VERIFY(r.exitCode.has_value());
    EXPECT_EQ(*r.exitCode, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("onWindowClose: still alive 8s after asking to quit")));
}

TEST(CloseGuardFlow, KeepWorkingLeavesTheWindowAndTheNextCloseAsksAgain)
{
    Recorder r;
    r.running = {work("index:1", "Scan")};
    CloseGuard guard(r.actions(), fastTimings());
    test::await(guard.onWindowClose());
    EXPECT_EQ(r.asks, 1);
    EXPECT_FALSE(guard.quitConfirmed());
    EXPECT_FALSE(r.steps.contains(QStringLiteral("kill")));
    EXPECT_FALSE(guard.isClosing());

    // Replaced after the guard was built, yet used by the next close, because `ask` looks up
    // `answer` at call time.
    r.answer = [](const RunningWorkDialogText& t) { return t.title == QStringLiteral("Something is still running"); };
    test::await(guard.onWindowClose());
    EXPECT_EQ(r.asks, 2);
    EXPECT_TRUE(guard.quitConfirmed());
    EXPECT_TRUE(r.steps.contains(QStringLiteral("exit0")));
}

TEST(CloseGuardFlow, ASecondRequestWhileTheDialogIsOpenIsIgnored)
{
    Recorder r;
    r.running = {work("x", "Backup")};
    CloseGuard* guardPtr = nullptr;
    // Runs inside the outer close while its question is still open, so the nested await has to
    // return by itself and must not wait for that answer.
    r.answer = [&](const RunningWorkDialogText&) {
        // The user presses the close button again while asked.
        test::await(guardPtr->onWindowClose());
        return false;
    };
    CloseGuard guard(r.actions(), fastTimings());
    guardPtr = &guard;
    test::await(guard.onWindowClose());
    EXPECT_EQ(r.asks, 1);
    // Both requests save the geometry although one question was asked: the second is turned away
    // after that step.
    EXPECT_EQ(r.steps.count(QStringLiteral("geometry")), 2);
}

// The guard quits only after the close has completed, however long it takes.
TEST(CloseGuardFlow, AFailingDialogQuitsAfterTheDatabaseHasClosed)
{
    Recorder r;
    r.running = {work("x", "Backup")};
    // A question that cannot be shown counts as consent to close; otherwise the window could not
    // be closed while work runs.
    r.answer = [](const RunningWorkDialogText&) -> bool { throw std::runtime_error("no screen"); };
    r.holdClose = true;
    CloseGuard guard(r.actions(), fastTimings());
    LogCapture log;
    // A QCoro task starts at once, so the sequence runs on to the held database close while the
    // test keeps the task to await later.
    QCoro::Task<> closing = guard.onWindowClose();
    QTRY_VERIFY(r.steps.contains(QStringLiteral("hide")));
    EXPECT_TRUE(log.contains(QStringLiteral("onWindowClose: could not ask about running work — no screen")));
    EXPECT_FALSE(r.steps.contains(QStringLiteral("exit0")));
    r.releaseClose->finish();
    test::await(std::move(closing));
    EXPECT_EQ(r.steps.mid(r.steps.indexOf(QStringLiteral("db"))), (QStringList{"db", "exit0"}));
}

TEST(CloseGuardFlow, AFailedCloseIsLoggedAndTheProgramStillQuits)
{
    Recorder r;
    CloseActions a = r.actions();
    // The co_return makes this lambda a coroutine, so the exception is kept in the task and
    // surfaces where the guard awaits it, not at the call.
    a.closeDatabase = []() -> QCoro::Task<> {
        throw std::runtime_error("disk gone");
        co_return;
    };
    CloseGuard guard(std::move(a), fastTimings());
    LogCapture log;
    test::await(guard.onWindowClose());
    EXPECT_TRUE(log.contains(QStringLiteral("onWindowClose: db close did not finish cleanly — disk gone")));
    EXPECT_TRUE(r.steps.contains(QStringLiteral("exit0")));
}

// The shell may destroy the guard while its quit sequence waits for the close.
TEST(CloseGuardFlow, AGuardDestroyedDuringTheCloseIsNotTouchedAfterwards)
{
    Recorder r;
    r.holdClose = true;
    auto guard = std::make_unique<CloseGuard>(r.actions(), fastTimings());
    QCoro::Task<> closing = guard->onWindowClose();
    QTRY_VERIFY(r.steps.contains(QStringLiteral("hide")));
    guard.reset();
    r.releaseClose->finish();
    test::await(std::move(closing));
    // The database close still runs to its end, but the sequence stops there and requests no exit
    // from a guard that is gone.
    EXPECT_TRUE(r.steps.contains(QStringLiteral("db")));
    EXPECT_FALSE(r.steps.contains(QStringLiteral("exit0")));
}

TEST(CloseGuardFlow, ARefusedExitDestroysTheWindowAndAFailedDestroyExitsDirectly)
{
    Recorder r;
    CloseActions a = r.actions();
    a.requestExit = [](int) { return false; };
    a.destroyWindow = [] { throw std::runtime_error("gone"); };
    CloseGuard guard(std::move(a), fastTimings());
    LogCapture log;
    test::await(guard.onWindowClose());
    EXPECT_TRUE(log.contains(QStringLiteral("onWindowClose: exitApplication answered cancel")));
    EXPECT_TRUE(log.contains(QStringLiteral("onWindowClose: destroy() failed (gone) — exiting directly.")));
    // Checked without waiting: after a refused exit and a failed destroy, the direct exit comes
    // before the awaited task ends.
    EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
}  // namespace pel::app
