// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/process/ProcessEnd.h"

#include "core/process/ChildProcesses.h"
#include "core/process/ProcessStart.h"
#include "tests/support/ChildProcessWatch.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace pel {
namespace {

using namespace std::chrono_literals;

// Checks the two ways to give up a QProcess whose child may still run. killAndReap takes ownership
// and hands the object back once the child has ended, while leaveToFinish keeps it and the object
// deletes itself later. Both need a turning event loop, which test::await and the QTRY waits
// provide. The children sleep for 600 seconds, so they end within a test only when killed.
std::unique_ptr<QProcess> startHungChild()
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral("sleep"));
    process->setArguments({QStringLiteral("600")});
    const std::optional<QString> failure =
        test::await(startProcess(*process, QIODevice::ReadOnly, std::chrono::milliseconds(10000)));
    EXPECT_FALSE(failure) << failure->toStdString();
    return process;
}

// A dead child keeps its /proc entry as a zombie until its parent collects it, so a missing entry
// shows more than that it died.
bool reaped(qint64 pid)
{
    return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

TEST(ProcessEnd, AHungChildIsKilledAndReapedWhileTheLoopTurns)
{
    ChildProcesses children;
    std::unique_ptr<QProcess> process = startHungChild();
    ASSERT_EQ(process->state(), QProcess::Running);
    children.track(process.get());
    // Read before the move, since processId is 0 once the process has ended.
    const qint64 pid = process->processId();
    test::LoopTurns turns;
    const std::unique_ptr<QProcess> ended = test::await(killAndReap(std::move(process), 5000ms));
    ASSERT_TRUE(ended) << "a killed sleep ends at once";
    EXPECT_EQ(ended->state(), QProcess::NotRunning);
    EXPECT_EQ(ended->exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(reaped(pid));
    EXPECT_EQ(children.trackedCount(), 0);
    // A blocking wait inside killAndReap would show up as a long gap between loop turns.
    EXPECT_LT(turns.longestGapMs(), 2000);
}

TEST(ProcessEnd, AChildLeftToFinishDeletesItselfOnceReaped)
{
    ChildProcesses children;
    for (const bool parented : {false, true}) {
        SCOPED_TRACE(parented ? "with a parent" : "without a parent");
        // A QObject deletes its children with itself, so in the parented round the process must be
        // detached before the owner goes.
        auto owner = std::make_unique<QObject>();
        std::unique_ptr<QProcess> process = startHungChild();
        ASSERT_EQ(process->state(), QProcess::Running);
        if (parented)
            process->setParent(owner.get());
        children.track(process.get());
        const qint64 pid = process->processId();
        const QPointer<QProcess> watched(process.get());
        process->kill();
        leaveToFinish(std::move(process));
        // The owner going first neither destroys it nor waits for the child.
        owner.reset();
        ASSERT_TRUE(watched) << "still there until its child has finished";
        QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), 10000);
        EXPECT_TRUE(reaped(pid));
        EXPECT_EQ(children.trackedCount(), 0);
        EXPECT_FALSE(test::childrenOfThisProcess().contains(pid));
    }
}

TEST(ProcessEnd, AProcessThatAlreadyEndedIsGivenBack)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(QStringLiteral("true"));
    ASSERT_FALSE(test::await(startProcess(*process, QIODevice::ReadOnly, std::chrono::milliseconds(10000))));
    // Lets the end be noticed first, so killAndReap receives a process with nothing left to kill
    // and must keep its normal exit status.
    QTRY_VERIFY_WITH_TIMEOUT(process->state() == QProcess::NotRunning, 10000);
    const std::unique_ptr<QProcess> back = test::await(killAndReap(std::move(process), 5000ms));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(back->exitCode(), 0);
}

}  // namespace
}  // namespace pel
