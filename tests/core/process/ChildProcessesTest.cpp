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
#include <memory>
#include <optional>

namespace pel {
namespace {

std::unique_ptr<QProcess> startSleep(const QString& seconds = QStringLiteral("60"))
{
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral("/bin/sleep"), {seconds});
    p->waitForStarted();
    return p;
}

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
    void TearDown() override { tracker.killAll(); }
    ChildProcesses tracker;
};

TEST_F(ChildProcessesTest, KillAllStopsRunningChildrenAndCountsEndedOnes)
{
    auto a = startSleep();
    auto b = startSleep();
    auto ended = startSleep(QStringLiteral("0"));
    ended->waitForFinished();
    // Tracked while still unaware that `ended` has finished, so it counts.
    tracker.track(a.get());
    tracker.track(ended.get());
    tracker.track(b.get());
    EXPECT_EQ(tracker.killAll(), 3);
    EXPECT_EQ(tracker.trackedCount(), 0);
    for (QProcess* p : {a.get(), b.get()}) {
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
    EXPECT_EQ(tracker.trackedCount(), 2);
    EXPECT_TRUE(waitUntil([&] { return tracker.trackedCount() == 1; }));
    slow.reset();  // the QProcess kills its child on destruction
    EXPECT_EQ(tracker.trackedCount(), 0);
}

TEST_F(ChildProcessesTest, EachWatchedSignalStopsChildrenAndExitsWith128PlusItsNumber)
{
    std::optional<int> exitCode;
    tracker.setExitFunction([&](int code) { exitCode = code; });
    tracker.installSignalWatchers();
    tracker.installSignalWatchers();  // a second call changes nothing

    const struct {
        int signalNumber;
        const char* name;
        int code;
    } cases[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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
    ASSERT_EQ(records->current().size(), 1);
    const ChildProcessRecord recorded = records->current().first();
    EXPECT_EQ(recorded.pid, child->processId());
    EXPECT_EQ(recorded.startTime, procfs::readStat(QStringLiteral("/proc"), child->processId()).startTime);
    EXPECT_EQ(recorded.executable, QStringLiteral("/usr/bin/sleep"));
    records->waitForWrites();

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
    EXPECT_TRUE(waitUntil([&] { return records->current().isEmpty(); }));
    records->waitForWrites();
    EXPECT_TRUE(ChildProcessRecords(path).readPrevious().isEmpty());
}

}  // namespace
}  // namespace pel
