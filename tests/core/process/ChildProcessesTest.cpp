// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/process/ChildProcesses.h"
#include "core/process/ProcFs.h"

#include "core/log/Log.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <memory>
#include <optional>
#include <vector>

namespace pel {
namespace {

// Runs ChildProcesses and ChildProcessRecords against real sleep processes, plus one fake /proc
// tree in a temporary directory. Most tests start children here, pass raw pointers to track, then
// end them through killAll, a raised signal, a kill or deletion of the QProcess. The unique_ptr
// keeps ownership, so a child can vanish while it is tracked. Records reach their file some time
// after the change that caused them, so the tests call waitForWrites before they read current or
// open the same path a second time.
std::unique_ptr<QProcess> startSleep(const QString& seconds = QStringLiteral("60"))
{
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral("/bin/sleep"), {seconds});
    p->waitForStarted();
    return p;
}

// QProcess learns of a child's end through events, so waiting has to turn the loop. The condition
// is tried before the first pass, and once more at the end so that a change made by the last pass
// still counts.
bool waitUntil(const std::function<bool()>& condition, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

class ChildProcessesTest : public ::testing::Test {
protected:
    // Runs after the test body's own QProcess objects are gone, and also after a failed ASSERT, so
    // nothing stays tracked between tests.
    void TearDown() override { tracker.killAll(); }
    ChildProcesses tracker;
};

TEST_F(ChildProcessesTest, KillAllStopsRunningChildrenAndCountsEndedOnes)
{
    auto a = startSleep();
    auto b = startSleep();
    auto ended = startSleep(QStringLiteral("0"));
    // The process has already reported its end when track sees it. No later signal takes it off
    // the list, so killAll counts 2 running + 1 ended = 3.
    ended->waitForFinished();
    // Tracked while still unaware that `ended` has finished, so it counts.
    tracker.track(a.get());
    tracker.track(ended.get());
    tracker.track(b.get());
    EXPECT_EQ(tracker.killAll(), 3);
    EXPECT_EQ(tracker.trackedCount(), 0);
    for (QProcess* p : {a.get(), b.get()}) {
        // waitForFinished returns false for a process already known to have ended, so true here
        // means that killAll left noticing the end to the QProcess.
        ASSERT_TRUE(p->waitForFinished(5000));
        EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);
    }
}

TEST_F(ChildProcessesTest, AFinishedOrDestroyedChildLeavesTheList)
{
    auto quick = startSleep(QStringLiteral("0.05"));
    EXPECT_EQ(tracker.track(quick.get()), quick.get());
    auto slow = startSleep();
    tracker.track(slow.get());
    // The loop has not turned since quick was tracked, so it still counts even if its 50 ms are
    // over.
    EXPECT_EQ(tracker.trackedCount(), 2);
    EXPECT_TRUE(waitUntil([&] { return tracker.trackedCount() == 1; }));
    slow.reset();  // the QProcess kills its child on destruction
    // No loop turn lies between the deletion and this check: the entry must go during destruction,
    // or the list would hold a dangling pointer.
    EXPECT_EQ(tracker.trackedCount(), 0);
}

TEST_F(ChildProcessesTest, EachWatchedSignalStopsChildrenAndExitsWith128PlusItsNumber)
{
    std::optional<int> exitCode;
    // Stands in for the real exit, which would end the test program at the first signal.
    tracker.setExitFunction([&](int code) { exitCode = code; });
    tracker.installSignalWatchers();
    tracker.installSignalWatchers();  // a second call changes nothing

    // The codes are 128 plus the signal number: SIGINT 2 gives 130, SIGTERM 15 gives 143, SIGHUP 1
    // gives 129.
    const struct {
        int signalNumber;
        const char* name;
        int code;
    } cases[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the wait below would be satisfied by the code of the round before.
        exitCode.reset();
        auto a = startSleep();
        auto b = startSleep();
        tracker.track(a.get());
        tracker.track(b.get());
        LogCapture log;
        ::raise(c.signalNumber);
        ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
        EXPECT_EQ(*exitCode, c.code);
        EXPECT_TRUE(log.contains(QStringLiteral("ChildProcesses: %1, stopped 2 process(es)").arg(c.name)));
        for (QProcess* p : {a.get(), b.get()}) {
            // waitForFinished would not do here, as the wait above may already have seen the child
            // end.
            EXPECT_TRUE(waitUntil([p] { return p->state() == QProcess::NotRunning; }));
            EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);
        }
    }
}

TEST_F(ChildProcessesTest, TrackedChildrenAreRecordedWithStartTimesUntilTheyEnd)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("child_processes.json"));
    auto records = std::make_shared<ChildProcessRecords>(path);
    tracker.setRecords(records);
    auto child = startSleep();
    tracker.track(child.get());
    records->waitForWrites();
    ASSERT_EQ(records->current().size(), 1);
    const ChildProcessRecord recorded = records->current().first();
    EXPECT_EQ(recorded.pid, child->processId());
    // A pid can be given out again, so the start time is what ties the record to this one process.
    EXPECT_EQ(recorded.startTime, procfs::readStat(QStringLiteral("/proc"), child->processId()).startTime);
    // Started as /bin/sleep but recorded by its resolved path, which assumes a system where /bin
    // links to /usr/bin.
    EXPECT_EQ(recorded.executable, QStringLiteral("/usr/bin/sleep"));

    // What the next run of this boot reads.
    EXPECT_EQ(ChildProcessRecords(path).readPrevious(), QList<ChildProcessRecord>{recorded});
    // Another boot's records mean nothing.
    {
        test::TempDir fakeProc;
        fakeProc.write(QStringLiteral("sys/kernel/random/boot_id"), "another-boot\n");
        EXPECT_TRUE(ChildProcessRecords(path, fakeProc.path()).readPrevious().isEmpty());
    }

    child->kill();
    child->waitForFinished();
    records->waitForWrites();
    EXPECT_TRUE(records->current().isEmpty());
    EXPECT_TRUE(ChildProcessRecords(path).readPrevious().isEmpty());
}

// Starts that come together (a batch of probes, a queue of conversions) are
// written together; the file ends up listing exactly the children still running.
TEST_F(ChildProcessesTest, ManyStartsAtOnceLeaveAFileOfExactlyTheRunningChildren)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("child_processes.json"));
    auto records = std::make_shared<ChildProcessRecords>(path);
    tracker.setRecords(records);
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 20; ++i) {
        children.push_back(startSleep());
        tracker.track(children.back().get());
    }
    // Every other one ends before the writes have caught up.
    for (size_t i = 0; i < children.size(); i += 2) {
        children[i]->kill();
        // Makes the QProcess notice the end now, without an event loop turn; indices 0, 2 to 18
        // end and the ten odd ones stay.
        ASSERT_TRUE(children[i]->waitForFinished(5000));
    }
    records->waitForWrites();

    QList<ChildProcessRecord> expected;
    for (size_t i = 1; i < children.size(); i += 2) {
        const qint64 pid = children[i]->processId();
        expected.append(
            {pid, *procfs::readStat(QStringLiteral("/proc"), pid).startTime, QStringLiteral("/usr/bin/sleep")});
    }
    // List equality includes the order, so the records must keep the order in which the children
    // were tracked.
    EXPECT_EQ(records->current(), expected);
    EXPECT_EQ(ChildProcessRecords(path).readPrevious(), expected);
}

// The /proc entry is read after the start: an id that no longer belongs to a
// child of this process (it ended and the id was given out again) is not
// recorded, so the reaper of the next run never stops a stranger.
TEST(ChildProcessRecords, OnlyChildrenOfThisProcessAreRecorded)
{
    test::TempDir proc;
    proc.write(QStringLiteral("sys/kernel/random/boot_id"), "this-boot\n");
    // Builds a stat line in which the fourth field is the parent's pid and the 22nd, here 777, the
    // start time.
    const auto stat = [](qint64 parent) {
        return QByteArrayLiteral("4242 (ffmpeg) S ") + QByteArray::number(parent) +
               " 1 1 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 777 0 0";
    };
    proc.write(QStringLiteral("4242/stat"), stat(qint64(::getpid())));
    proc.write(QStringLiteral("4343/stat"), stat(1));
    // A symbolic link needs no existing target, so ffmpeg does not have to be installed.
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/ffmpeg"), proc.filePath(QStringLiteral("4242/exe"))));
    test::TempDir data;
    const QString path = data.filePath(QStringLiteral("child_processes.json"));
    ChildProcessRecords records(path, proc.path());
    records.add(4343);
    records.add(4242);
    records.add(4444);  // gone already
    records.waitForWrites();
    const QList<ChildProcessRecord> expected{{4242, 777, QStringLiteral("/usr/bin/ffmpeg")}};
    EXPECT_EQ(records.current(), expected);
    EXPECT_EQ(ChildProcessRecords(path, proc.path()).readPrevious(), expected);
}

}  // namespace
}  // namespace pel
