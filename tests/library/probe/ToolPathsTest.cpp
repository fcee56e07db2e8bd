// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/process/ChildProcesses.h"
#include "library/probe/ToolPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

using namespace pel;

namespace {

// Checks how the external media tools are found and run: the number of workers, path clean-up, the
// lookup in the tools folder, and child processes with their output, limits and failures. The
// process tests start real programs such as /bin/sh, so they need a Unix-like system.
// runProcessInWorker returns decoded text, runTool returns raw bytes, and successfulToolOutput
// returns output only for a run that ended well. One test sets an environment variable and another
// the tools folder; both are shared by the whole process and are put back before the test ends.
TEST(ToolPaths, WorkerConcurrency)
{
    // Without a forced value the result is half the processors, rounded down and held between 2
    // and 6: 1 gives 2, 7 gives 3 and 64 gives 6. A forced number above zero is taken as it is,
    // even outside that range, as 32 and 1 show. Zero, negative, empty or non-numeric text counts
    // as unset.
    struct {
        std::optional<QByteArray> forced;
        int processors;
        int expected;
    } cases[] = {
        {std::nullopt, 1, 2},   {std::nullopt, 3, 2},      {std::nullopt, 5, 2},     {std::nullopt, 6, 3},
        {std::nullopt, 7, 3},   {std::nullopt, 8, 4},      {std::nullopt, 11, 5},    {std::nullopt, 12, 6},
        {std::nullopt, 64, 6},  {QByteArray("0"), 8, 4},   {QByteArray("-3"), 8, 4}, {QByteArray("many"), 8, 4},
        {QByteArray(""), 8, 4}, {QByteArray("32"), 8, 32}, {QByteArray("1"), 16, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workerConcurrencyFor(c.forced, c.processors), c.expected)
            << c.forced.value_or("<unset>").constData() << " / " << c.processors;

    qputenv("PEL_FORCE_CONCURRENCY", "7");
    EXPECT_EQ(resolveWorkerConcurrency(), 7);
    // Unset before the next two checks, which are about the default, and for the tests that run
    // later in this process.
    qunsetenv("PEL_FORCE_CONCURRENCY");
    // The processor count of the machine is not known here, so only the two bounds can be checked.
    EXPECT_GE(resolveWorkerConcurrency(), 2);
    EXPECT_LE(resolveWorkerConcurrency(), 6);
}

TEST(ToolPaths, TrailingSeparator)
{
    // The path is cleaned as well: doubled slashes and dot parts go, and the root does not become
    // a double slash.
    EXPECT_EQ(withTrailingSeparator("/media/tv"), "/media/tv/");
    EXPECT_EQ(withTrailingSeparator("/media/tv/"), "/media/tv/");
    EXPECT_EQ(withTrailingSeparator("/media//tv/."), "/media/tv/");
    EXPECT_EQ(withTrailingSeparator("/media/tv/../films"), "/media/films/");
    EXPECT_EQ(withTrailingSeparator("/"), "/");
}

TEST(ToolPaths, PackagedToolsComeOnlyFromTheToolsFolder)
{
    test::TempDir dir;
    setToolsFolderForTesting(dir.path());
    // The folder is still empty, so both lookups must fail even on a machine where these tools are
    // installed elsewhere.
    EXPECT_EQ(appFfprobePath(), std::nullopt);
    EXPECT_EQ(resolveBundledFfmpegPath(), std::nullopt);
    dir.write("ffmpeg/ffprobe", "stub");
    EXPECT_EQ(appFfprobePath(), dir.path() + "/ffmpeg/ffprobe");
    EXPECT_EQ(resolveBundledFfmpegPath(), std::nullopt);  // looked up afresh on every call
    dir.write("ffmpeg/ffmpeg", "stub");
    EXPECT_EQ(resolveBundledFfmpegPath(), dir.path() + "/ffmpeg/ffmpeg");
    // An empty path brings back the default, the folder of the running program, for the tests that
    // follow.
    setToolsFolderForTesting({});
    EXPECT_EQ(toolsFolder(), QCoreApplication::applicationDirPath());
}

TEST(ToolPaths, RunProcessCollectsOutputAndExitCode)
{
    // The byte written as octal 377 is not valid UTF-8, so the text form shows it as the
    // replacement character U+FFFD.
    const ProcessResult r = test::await(runProcessInWorker(
        "/bin/sh", {"-c", "printf 'out\\377'; printf 'err' >&2; exit 3"}, std::chrono::milliseconds(5000)));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output, QString("out") + QChar(0xFFFD));
    EXPECT_EQ(r.errorText, "err");
    EXPECT_FALSE(r.timedOut());
}

TEST(ToolPaths, RunProcessKillsAToolThatNeverEnds)
{
    QElapsedTimer clock;
    clock.start();
    // With exec the shell itself becomes the sleep, so the kill reaches the one process there is.
    // A forked sleep could outlive the shell and hold the output pipe open.
    const ProcessResult r = test::await(
        runProcessInWorker("/bin/sh", {"-c", "echo partial; exec sleep 60"}, std::chrono::milliseconds(300)));
    // A run past its limit reports 124 and the text timeout, in place of a status from the tool.
    EXPECT_EQ(r.exitCode, 124);
    EXPECT_EQ(r.errorText, "timeout");
    EXPECT_TRUE(r.timedOut());
    EXPECT_LT(clock.elapsed(), 5000);
}

// The limit is a floor as well as a ceiling: the run is never cut short.
TEST(ToolPaths, RunProcessNeverTimesOutBeforeTheLimit)
{
    for (const auto limit : {std::chrono::milliseconds(40), std::chrono::milliseconds(120)}) {
        QElapsedTimer clock;
        clock.start();
        const ProcessResult r = test::await(runProcessInWorker("/bin/sh", {"-c", "exec sleep 60"}, limit));
        EXPECT_TRUE(r.timedOut());
        // The clock starts before the run does, so it can only show more time than the run took. A
        // value under the limit means a timeout that came too early.
        EXPECT_GE(clock.nsecsElapsed(), std::chrono::nanoseconds(limit).count());
    }
}

// A run is tracked while it lasts, so that stopping the program's children stops it.
TEST(ToolPaths, RunProcessRegistersWithTheChildTracker)
{
    ChildProcesses children;
    const int before = children.trackedCount();
    // Not awaited yet, because the child has to be killed while the run is still going on.
    QCoro::Task<ProcessResult> running =
        runProcessInWorker("/bin/sh", {"-c", "exec sleep 60"}, std::chrono::seconds(60), &children);
    // Tracked once the start has been seen, which the run awaits.
    QTRY_COMPARE(children.trackedCount(), before + 1);
    EXPECT_GE(children.killAll(), 1);
    const ProcessResult r = test::await(std::move(running));
    // A kill from outside must not look like a timeout, which would have given 124.
    EXPECT_FALSE(r.timedOut());
    EXPECT_EQ(r.exitCode, -1);  // killed, not ended by itself
    EXPECT_EQ(children.trackedCount(), 0);

    test::await(runProcessInWorker("/bin/true", {}, std::chrono::seconds(5), &children));
    EXPECT_EQ(children.trackedCount(), 0) << "a finished run leaves the tracker";
}

// Turns the exception of a failed start into its text, so that the test can compare it. The
// program name is taken by value, because a coroutine can outlive the temporary it was called
// with.
QCoro::Task<QString> startFailureText(QString program, ChildProcesses* children)
{
    try {
        co_await runProcessInWorker(program, {}, std::chrono::seconds(60), children);
        co_return QString("started");
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
}

// QProcess's own words, as its blocking wait gave them, and at once rather
// than after the start's limit.
TEST(ToolPaths, RunProcessFailsWhenTheProgramCannotStart)
{
    ChildProcesses children;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(test::await(startFailureText("/nonexistent/tool", &children)),
              QStringLiteral("execvp: No such file or directory"));
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_EQ(children.trackedCount(), 0);
}

}  // namespace

namespace {

// The byte form keeps output that is not text, and hands the error stream
// over as it arrives.
TEST(ToolPaths, RunToolKeepsBytesAndStreamsErrors)
{
    pel::ToolRun run;
    run.executable = "/bin/sh";
    // The short sleep parts the two error lines, so they can arrive in separate chunks. The
    // callback joins them, as the chunk borders are not fixed.
    run.arguments = {"-c", "printf 'a\\000\\377b'; printf 'one\\n' >&2; sleep 0.1; printf 'two\\n' >&2"};
    run.limit = std::chrono::milliseconds(5000);
    QByteArray streamed;
    run.onErrorOutput = [&streamed](const QByteArray& chunk) { streamed += chunk; };
    // With this off, the error text reaches the callback alone and errorOutput stays empty.
    run.keepErrorOutput = false;
    const pel::ToolRunResult r = pel::test::await(pel::runTool(std::move(run)));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.timedOut);
    // The literal is split so that b is not read as a further digit of the hex escape, and the
    // length is given because the second byte is zero.
    EXPECT_EQ(r.output, QByteArray("a\0\xFF"
                                   "b",
                                   4));
    EXPECT_EQ(streamed, "one\ntwo\n");
    EXPECT_TRUE(r.errorOutput.isEmpty());
}

}  // namespace

namespace {

// Only a run that ends by itself with 0 in time hands over its output.
TEST(ToolPaths, SuccessfulToolOutputOnlyForACleanEnd)
{
    struct Case {
        const char* name;
        QString program;
        QString script;
        // No value means that the run did not end well, while an empty array is a success that
        // printed nothing.
        std::optional<QByteArray> expected;
    };
    const Case cases[] = {
        {"exit 0", "/bin/sh", "printf '2.5\\n'", QByteArray("2.5\n")},
        {"exit 0, no output", "/bin/sh", "exit 0", QByteArray()},
        {"exit 1 with output", "/bin/sh", "printf '2.5\\n'; exit 1", std::nullopt},
        {"past the limit", "/bin/sh", "printf '2.5\\n'; exec sleep 60", std::nullopt},
        {"cannot start", "/nonexistent/tool", "", std::nullopt},
    };
    for (const Case& c : cases) {
        pel::ToolRun run;
        run.executable = c.program;
        run.arguments = {"-c", c.script};
        run.limit = std::chrono::milliseconds(1000);
        EXPECT_EQ(pel::test::await(pel::successfulToolOutput(std::move(run))), c.expected) << c.name;
    }
}

}  // namespace
