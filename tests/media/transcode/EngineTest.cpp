// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/process/ChildProcesses.h"
#include "core/types/PelError.h"
#include "media/transcode/FfmpegEngine.h"
#include "tests/media/transcode/TranscodeTestSupport.h"
#include "tests/support/ChildProcessWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPromise>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::transcodetest;
using namespace std::chrono_literals;

namespace {

// A run paced at real time, long enough to be stopped on purpose.
QStringList slowRun(const QString& output, int seconds = 30)
{
    // The lavfi test source makes its own frames, so no input file is needed, and -re feeds them
    // at their playing speed. A run of 30 s of video therefore takes about 30 s of clock time,
    // well past the 15 s and 10 s bounds that the tests below check against.
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-y"),
            QStringLiteral("-re"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(seconds),
            QStringLiteral("-c:v"),
            QStringLiteral("libx264"),
            QStringLiteral("-preset"),
            QStringLiteral("ultrafast"),
            output};
}

}  // namespace

// Converts a real 3 s clip and watches the run from inside the progress callback, because the
// tracked count is back at 0 once the awaited call returns.
TEST(FfmpegEngine, TranscodeReportsProgressWhileTracked)
{
    ToolsFolder tools;
    test::TempDir dir;
    test::MediaSpec spec;
    spec.seconds = 3;
    const QString input = test::makeMedia(dir.filePath(QStringLiteral("in.mkv")), spec);
    ASSERT_FALSE(input.isEmpty());
    // Declared before the engine, which is given its address: locals are destroyed in reverse
    // order, so the tracker outlives the engine.
    ChildProcesses children;
    // Replaces the measuring of the volume with a check that knows no free space figure. The exit
    // code 0 below shows that an unknown amount does not stop a run.
    FfmpegEngine engine(&children, resolveBundledFfmpegPath, [](QString, qint64 bytes) -> QCoro::Task<FreeSpaceCheck> {
        co_return FreeSpaceCheck::forRequest(bytes, std::nullopt);
    });
    QList<FfmpegProgress> seen;
    QList<int> trackedDuring;
    const QString output = dir.filePath(QStringLiteral("out.mkv"));
    const int code = test::await(engine.transcode(
        builtInTranscodeProfile(-2)->withoutGpu(), input, output, std::nullopt, std::nullopt,
        softwareOnly({QStringLiteral("libx265")}), std::nullopt,
        [&](const FfmpegProgress& p) {
            seen << p;
            // Sampled in the callback, the only point in this test where the process is known to
            // be running.
            trackedDuring << children.trackedCount();
        },
        std::nullopt));
    EXPECT_EQ(code, 0);
    EXPECT_GT(QFileInfo(output).size(), 0);
    // An assertion that ends the test, since first() and last() below must not be called on an
    // empty list.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(trackedDuring.first(), 1) << "tracked while it runs";
    EXPECT_EQ(children.trackedCount(), 0);
    // The last report may fall a little short of the clip's full length, so the fraction is held
    // to a range instead of to exactly 1.
    EXPECT_GT(seen.last().fraction, 0.9);
    EXPECT_LE(seen.last().fraction, 1.0);
    EXPECT_EQ(FfmpegEngine::engineId(), QStringLiteral("ffmpeg_bundled"));
}

// Cancels from within the progress callback, so the signal comes when FFmpeg is certainly encoding
// and not while it is still starting.
TEST(FfmpegEngine, CancelEndsTheRunWithOneTerm)
{
    ToolsFolder tools;
    test::TempDir dir;
    ChildProcesses children;
    FfmpegEngine engine(&children);
    QPromise<void> cancel;
    cancel.start();
    int records = 0;
    QElapsedTimer clock;
    clock.start();
    const int code = test::await(engine.run(
        slowRun(dir.filePath(QStringLiteral("out.mkv"))),
        [&](const FfmpegProgress&) {
            // More records can arrive before the process ends. Only the first one finishes the
            // promise.
            if (++records == 1)
                cancel.finish();
        },
        cancel.future()));
    EXPECT_NE(code, 0);
    // Far below the 30 s that the paced run would need by itself, so passing means that the cancel
    // ended it.
    EXPECT_LT(clock.elapsed(), 15000) << "the 30 s run was stopped";
    EXPECT_EQ(children.trackedCount(), 0);
    // FFmpeg closes its output properly on SIGTERM.
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("out.mkv"))).size(), 0);
}

// Covers both ways a cancel promise can end after its run: finished and then destroyed, or
// destroyed unfinished, in which case QPromise cancels its future. Neither may reach back into a
// run that is already over.
TEST(FfmpegEngine, ACancelSignalDroppedAfterTheRunTouchesNothing)
{
    ToolsFolder tools;
    tools.fakeFfmpeg("exit 0");
    // No tracker is given here, and the runs must still end with 0.
    FfmpegEngine engine(nullptr);
    for (const bool finish : {true, false}) {
        // Held by pointer so that the promise can be destroyed at a chosen moment, while the
        // engine still exists.
        auto cancel = std::make_unique<QPromise<void>>();
        cancel->start();
        EXPECT_EQ(test::await(engine.run({QStringLiteral("-version")}, {}, cancel->future())), 0);
        // The queue finishes or drops a job's signal once its run is over.
        if (finish)
            cancel->finish();
        cancel.reset();
        // Delivers whatever the end of the promise has queued, so that a late reaction would
        // happen inside this test.
        QCoreApplication::processEvents();
    }
}

TEST(FfmpegEngine, RunLimitKillsAndAnswersMinusOne)
{
    ToolsFolder tools;
    test::TempDir dir;
    ChildProcesses children;
    LogCapture log;
    // Only the run limit differs from normal use: 1.5 s against a run that would last 30 s.
    FfmpegEngine engine(&children, resolveBundledFfmpegPath, {}, FfmpegEngineLimits{1500ms});
    QElapsedTimer clock;
    clock.start();
    test::LoopTurns turns;
    // Without an observer the run still ends as soon as the process does.
    const int code = test::await(engine.run(slowRun(dir.filePath(QStringLiteral("out.mkv")))));
    EXPECT_EQ(code, FfmpegEngine::kTimedOut);
    // The lower bound shows that the run was not ended before its limit, the upper one that it did
    // not play on to its end.
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(children.trackedCount(), 0);
    // Killed and reaped without holding the caller's thread.
    EXPECT_TRUE(test::childrenOfThisProcess().isEmpty());
    // Looks at the longest pause between turns of the event loop: a caller blocked for 2 s or more
    // during the kill would fail here.
    EXPECT_LT(turns.longestGapMs(), 2000);
    EXPECT_TRUE(log.contains(QStringLiteral("FfmpegEngine: transcode exceeded 8h — killing")));
}

// Checks which problem is reported when FFmpeg is missing, the volume is full, or both, and then
// which sources and df answers let a run through.
TEST(FfmpegEngine, MissingFfmpegAndFullVolume)
{
    test::TempDir dir;
    const QString input = dir.write(QStringLiteral("in.mkv"), QByteArray(4096, 'x'));
    // The folder "out" is never created, so the space check has to climb to the parent to find
    // something it can measure.
    const QString output = dir.filePath(QStringLiteral("out/out.mkv"));
    FakePrograms fake;
    const QString calls = dir.filePath(QStringLiteral("df-calls"));
    // Notes its arguments in a file and reports 1000 bytes available. The source has 4096, so it
    // does not fit.
    fake.add(QStringLiteral("df"),
             "echo \"$@\" >> '" + calls.toUtf8() + "'\nprintf 'Avail 1B-blocks\\n1000 500000\\n'");
    ChildProcesses children;
    LogCapture log;
    const TranscodeProfile profile = builtInTranscodeProfile(-8)->withoutGpu();
    const GpuCapabilities caps = softwareOnly({});
    {
        // Lives only in this block, so that the tools folder with FFmpeg in it can take its place
        // afterwards.
        ToolsFolder without(false);
        FfmpegEngine engine(&children);
        // Both problems: transcode looks for FFmpeg first, run for room first.
        EXPECT_EQ(test::await(engine.transcode(profile, input, output, std::nullopt, std::nullopt, caps, std::nullopt,
                                               {}, std::nullopt)),
                  FfmpegEngine::kFfmpegMissing);
        EXPECT_EQ(test::await(engine.run({QStringLiteral("-version")}, {}, std::nullopt, input, output)),
                  FfmpegEngine::kNoRoom);
        // Without a source and an output there is nothing to measure, so the missing program is
        // what gets reported.
        EXPECT_EQ(test::await(engine.run({QStringLiteral("-version")})), FfmpegEngine::kFfmpegMissing);
    }
    ToolsFolder tools;
    FfmpegEngine engine(&children);
    EXPECT_EQ(test::await(engine.transcode(profile, input, output, std::nullopt, std::nullopt, caps, std::nullopt, {},
                                           std::nullopt)),
              FfmpegEngine::kNoRoom);
    // The refusal comes before FFmpeg starts, so no partial output is left behind.
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(log.contains(QStringLiteral("FfmpegEngine: refusing to write ") + output +
                             QStringLiteral(" — the volume cannot hold another 4096 bytes")));
    // The nearest existing folder was measured.
    QFile recorded(calls);
    recorded.open(QIODevice::ReadOnly);
    EXPECT_TRUE(recorded.readAll().contains(dir.path().toUtf8()));

    // Empty and missing sources are never measured; unreadable df output fits.
    QFile::remove(calls);
    EXPECT_TRUE(test::await(engine.hasRoomFor(dir.write(QStringLiteral("empty.mkv")), output)));
    EXPECT_TRUE(test::await(engine.hasRoomFor(dir.filePath(QStringLiteral("none.mkv")), output)));
    // The call file was removed just before, so its absence proves that df was not run for either
    // source.
    EXPECT_FALSE(QFileInfo::exists(calls));
    fake.add(QStringLiteral("df"), "echo garbage");
    EXPECT_TRUE(test::await(engine.hasRoomFor(input, output)));
    // Now 99999999999 bytes are available for the 4096 needed, and the run below goes on to the
    // real FFmpeg.
    fake.add(QStringLiteral("df"), "printf 'Avail 1B-blocks\\n99999999999 99999999999\\n'");
    EXPECT_TRUE(test::await(engine.hasRoomFor(input, output)));
    EXPECT_EQ(test::await(engine.run({QStringLiteral("-hide_banner"), QStringLiteral("-version")}, {}, std::nullopt,
                                     input, output)),
              0);
}

// A program that cannot be started has no exit code to return, so the failure has to come out of
// the awaited call as a PelError.
TEST(FfmpegEngine, StartFailureReachesTheCaller)
{
    ChildProcesses children;
    FfmpegEngine engine(&children);
    QElapsedTimer clock;
    clock.start();
    try {
        test::await(engine.runProcess(QStringLiteral("/nonexistent/ffmpeg"), {}, std::nullopt, {}));
        // Reached only if nothing was thrown.
        ADD_FAILURE() << "a missing program started";
    } catch (const PelError& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("FFmpeg could not be started: execvp: No such file or directory"));
    }
    EXPECT_LT(clock.elapsed(), 4000) << "answered after the start's limit, not at once";
    // A failed start must not leave an entry behind in the tracker.
    EXPECT_EQ(children.trackedCount(), 0);
}
