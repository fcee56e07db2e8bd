// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/process/ProcessStart.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace pel {
namespace {

using namespace std::chrono_literals;

// What QProcess's own blocking wait leaves for the same start.
QString blockingStartError(const QString& program)
{
    QProcess process;
    process.setProgram(program);
    process.start();
    // Empty means the program started; the caller asserts that the text is not empty before it
    // compares.
    return process.waitForStarted(10000) ? QString() : process.errorString();
}

TEST(ProcessStart, AFailedStartIsAnsweredAtOnceWithTheBlockingWaitsText)
{
    test::TempDir dir;
    const QString plain = dir.write(QStringLiteral("not-a-program"), "text\n");
    const struct {
        const char* what;
        QString program;
    } cases[] = {
        {"missing path", QStringLiteral("/nonexistent/tool")},
        {"missing name", QStringLiteral("no-such-tool-anywhere")},
        {"not executable", plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString expected = blockingStartError(c.program);
        ASSERT_FALSE(expected.isEmpty());
        QProcess process;
        process.setProgram(c.program);
        process.start();
        QElapsedTimer clock;
        clock.start();
        // The 60 s limit is far above the 10 s checked below, so an answer that only came when the
        // limit ran out could not pass.
        const std::optional<QString> failure = test::await(processStartFailure(process, 60s));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, expected);
        EXPECT_LT(clock.elapsed(), 10000) << "waited for the limit instead of the failure";
        EXPECT_EQ(process.state(), QProcess::NotRunning);
    }
}

TEST(ProcessStart, AStartedProgramAnswersEmptyEvenWhenItHasAlreadyEnded)
{
    QProcess quick;
    quick.start(QStringLiteral("/bin/true"), {});
    EXPECT_EQ(test::await(processStartFailure(quick, 10s)), std::nullopt);
    // The loop that answered may already have seen it end.
    ASSERT_TRUE(quick.state() == QProcess::NotRunning || quick.waitForFinished(10000));
    // Exit code 0 shows the program really ran, so NotRunning alone must not be read as a failed
    // start.
    EXPECT_EQ(quick.exitCode(), 0);

    QProcess running;
    running.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    EXPECT_EQ(test::await(processStartFailure(running, 10s)), std::nullopt);
    EXPECT_EQ(running.state(), QProcess::Running);
    // Asked again once it runs: answered without a wait.
    EXPECT_EQ(test::await(processStartFailure(running, 0ms)), std::nullopt);
    running.kill();
    running.waitForFinished(10000);

    QProcess never;  // start() was never called
    EXPECT_TRUE(test::await(processStartFailure(never, 10s)).has_value());
}

// The task holds only a pointer, so the QProcess must outlive it. A QCoro task runs at once up to
// its first suspension, which makes the call itself enter startProcess.
QCoro::Task<bool> startedSleep(QProcess* process)
{
    process->setProgram(QStringLiteral("/bin/sleep"));
    process->setArguments({QStringLiteral("30")});
    const std::optional<QString> failure = co_await startProcess(*process, QIODevice::ReadOnly, 10s);
    co_return !failure;
}

// A start holds the thread until the program is loaded: starts asked for
// together go one per pass of the event loop, never all in one.
TEST(ProcessStart, StartsAskedForTogetherGoOnePerTurn)
{
    constexpr int kStarts = 4;
    // Declared before runs and therefore destroyed after it, so no task outlives the process it
    // points to.
    std::vector<std::unique_ptr<QProcess>> processes;
    std::vector<QCoro::Task<bool>> runs;
    for (int i = 0; i < kStarts; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        runs.push_back(startedSleep(processes.back().get()));
    }
    // Counts Starting as well as Running, so a start shows up in the very pass that made it.
    const auto startedCount = [&processes] {
        return int(std::count_if(processes.begin(), processes.end(),
                                 [](const auto& p) { return p->state() != QProcess::NotRunning; }));
    };
    // All four tasks have already run up to their first suspension, so a count of 0 shows that
    // startProcess yields before it starts anything.
    EXPECT_EQ(startedCount(), 0) << "started before the caller gave the loop a turn";
    int before = 0;
    // A pass with nothing pending returns at once and may start nothing. The cap of 1000 ends the
    // loop when a start never comes.
    for (int pass = 0; pass < 1000 && before < kStarts; ++pass) {
        QCoreApplication::processEvents();
        const int now = startedCount();
        // The difference to the count before the pass is what matters: going from 1 to 2 is fine,
        // from 1 to 3 is two starts in one pass.
        EXPECT_LE(now - before, 1) << "more than one start in one pass";
        before = now;
    }
    EXPECT_EQ(before, kStarts);
    // Collects each task's result while its process still exists; true means startProcess reported
    // no failure.
    for (QCoro::Task<bool>& run : runs)
        EXPECT_TRUE(test::await(std::move(run)));
    for (const auto& p : processes) {
        p->kill();
        // Collects the killed child here, so that the QProcess is destroyed with nothing left
        // running.
        p->waitForFinished(10000);
    }
}

}  // namespace
}  // namespace pel
