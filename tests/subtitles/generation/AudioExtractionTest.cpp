// SPDX-License-Identifier: GPL-3.0-or-later
// The generation's FFmpeg and ffprobe runs, on audio made with lavfi at test time.

#include "core/process/ChildProcesses.h"
#include "subtitles/generation/AudioExtraction.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pel {
namespace {

// Drives real FFmpeg and ffprobe processes and checks the durations, silences and samples read
// from them, and that no process outlives a time-out or a cancel. makeAudio writes a WAV file and
// returns its path, or an empty string when FFmpeg fails, which the tests assert on before they
// continue. The fixture lends one ChildProcesses tracker to the AudioExtraction objects made by
// tools(), and test::await runs their tasks to a result. Pipes without a writer act as stuck
// input, and a search of /proc confirms that the decoder is gone.
QString makeAudio(const QString& path, const QString& expression, double seconds)
{
    QProcess p;
    // The single quotes around the expression keep the commas in between(t,5,7) from being read as
    // separators between filters.
    p.start(test::ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 QStringLiteral("aevalsrc=exprs='%1':s=44100:d=%2").arg(expression).arg(seconds),
                                 "-c:a", "pcm_s16le", path});
    // waitForFinished returns false both when the program could not start and when 60 s pass, so
    // the exit code is looked at only after a process has ended.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return path;
}

ToolResolver fixedTool(const QString& path)
{
    // The path is captured by value, so the resolver stays valid after the caller's string is
    // gone.
    return [path]() -> std::optional<QString> { return path; };
}

// Whether any process still running has `needle` on its command line.
bool processWithArgument(const QString& needle)
{
    // The arguments in cmdline are separated by zero bytes, so a path that is one argument is
    // found whole by a plain byte search. A process that ends between the listing and the open
    // just fails to open and is passed over. The needle must be unique to the test, which a path
    // inside its temporary folder is.
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle.toUtf8()))
            return true;
    }
    return false;
}

// GoogleTest builds a new fixture for each test, so folders and tracked processes do not carry
// over. AudioExtraction is given a pointer to children and must not outlive the fixture; the tests
// keep it as a local variable. Members are destroyed in reverse order, so children goes before the
// folder its processes read from.
class AudioExtractionTest : public ::testing::Test {
protected:
    test::TempDir dir;
    ChildProcesses children;
    // 20 s of tone, silent from 5 to 7 s and from 12 to 12.5 s.
    QString tone()
    {
        // between gives 1 inside its range, so each not(...) factor turns the tone to zero there
        // and leaves it unchanged elsewhere. The factor 0.5 is the peak that the sample test looks
        // for.
        return makeAudio(dir.filePath("tone.wav"), "0.5*sin(2*PI*440*t)*not(between(t,5,7))*not(between(t,12,12.5))",
                         20);
    }
    AudioExtraction tools(AudioExtractionLimits limits = {})
    {
        return AudioExtraction(&children, fixedTool(test::ffprobePath()), fixedTool(test::ffmpegPath()), limits);
    }
};

TEST_F(AudioExtractionTest, DurationSilencesAndPlan)
{
    const QString wav = tone();
    ASSERT_FALSE(wav.isEmpty());
    AudioExtraction t = tools();
    EXPECT_EQ(test::await(t.probeAudioDurationMs(wav)), 20000);
    EXPECT_EQ(t.lastFfprobeError(), std::nullopt);

    const QList<Silence> silences = test::await(t.detectSilences(wav));
    ASSERT_EQ(silences.size(), 2);
    EXPECT_NEAR(silences[0].startMs, 5000, 30);
    EXPECT_NEAR(silences[0].endMs, 7000, 30);
    EXPECT_NEAR(silences[1].startMs, 12000, 30);
    EXPECT_NEAR(silences[1].endMs, 12500, 30);
    EXPECT_EQ(children.trackedCount(), 0);

    // With a target of 5000 and a slack of 2000, the first cut may move to a nearby silence. The
    // one from about 5000 to 7000 has its middle at 6000, 1000 from the target, so the cut lands
    // there.
    SuperChunkPlanOptions o;
    o.targetSuperChunkMs = 5000;
    o.slackMs = 2000;
    o.minSuperChunkMs = 3000;
    o.subChunkMs = 2000;
    o.overlapMs = 500;
    const ChunkPlan plan = planSuperChunks(o, silences, 20000);
    // This stops the test before the indexing below could run on an empty plan.
    ASSERT_GE(plan.superChunks.size(), 3);
    EXPECT_NEAR(plan.superChunks[0].endMs, 6000, 30) << "the first cut falls in the middle of the first silence";
    EXPECT_EQ(plan.superChunks.last().endMs, 20000);
}

TEST_F(AudioExtractionTest, SamplesAreSixteenThousandASecond)
{
    const QString wav = tone();
    ASSERT_FALSE(wav.isEmpty());
    AudioExtraction t = tools();
    // Being the first four arguments, -ss and -t stand before the input and apply to it, so FFmpeg
    // seeks there first and reads no more than the wanted length.
    EXPECT_EQ(AudioExtraction::sampleArguments(wav, SubChunk{0, 30000}).mid(0, 4),
              (QStringList{"-ss", "0.000", "-t", "30.000"}));
    // The second number of a SubChunk is its end, not its length: 1000 to 3000 is 2 s, which makes
    // 32000 samples.
    EXPECT_EQ(test::await(t.extractAudioSamples(wav, SubChunk{1000, 3000})).size(), 32000);
    const QList<float> second = test::await(t.extractAudioSamples(wav, SubChunk{0, 1000}));
    ASSERT_EQ(second.size(), 16000);
    const float peak = *std::max_element(second.begin(), second.end());
    EXPECT_NEAR(peak, 0.5, 0.02);
    EXPECT_EQ(t.lastExtractionError(), std::nullopt);
    EXPECT_TRUE(test::await(t.extractAudioSamples(dir.filePath("missing.wav"), SubChunk{0, 1000})).isEmpty());
    ASSERT_TRUE(t.lastExtractionError());
    EXPECT_TRUE(t.lastExtractionError()->contains(QStringLiteral("No such file or directory")))
        << t.lastExtractionError()->toStdString();
    // The stored error is a single line even where FFmpeg prints several.
    EXPECT_FALSE(t.lastExtractionError()->contains(u'\n'));
    EXPECT_EQ(test::await(t.extractAudioSamples(wav, SubChunk{0, 1000})).size(), 16000);
    EXPECT_EQ(t.lastExtractionError(), std::nullopt) << "a success clears the failure";
    EXPECT_EQ(children.trackedCount(), 0);
}

TEST_F(AudioExtractionTest, MissingToolsAndUnreadableFiles)
{
    // Neither tool can be found here, so nothing is started and the results are empty. The
    // duration probe then leaves no error, while extraction leaves one that is present but empty.
    // That tells a missing FFmpeg apart from a failed run, which has text, and from a success,
    // which has no value.
    AudioExtraction none(
        &children, [] { return std::optional<QString>(); }, [] { return std::optional<QString>(); });
    EXPECT_EQ(test::await(none.probeAudioDurationMs("/x.mkv")), 0);
    EXPECT_EQ(none.lastFfprobeError(), std::nullopt);
    EXPECT_TRUE(test::await(none.detectSilences("/x.mkv")).isEmpty());
    EXPECT_TRUE(test::await(none.extractAudioSamples("/x.mkv", SubChunk{0, 1000})).isEmpty());
    EXPECT_EQ(none.lastExtractionError(), QString()) << "FFmpeg missing";

    AudioExtraction t = tools();
    const QString junk = dir.write("junk.mp4", QByteArray(4096, 'j'));
    EXPECT_EQ(test::await(t.probeAudioDurationMs(junk)), 0);
    ASSERT_TRUE(t.lastFfprobeError());
    EXPECT_FALSE(t.lastFfprobeError()->isEmpty());
    EXPECT_EQ(*t.lastFfprobeError(), t.lastFfprobeError()->trimmed());
    EXPECT_TRUE(test::await(t.detectSilences(junk)).isEmpty());
    EXPECT_TRUE(test::await(t.extractAudioSamples(junk, SubChunk{0, 1000})).isEmpty());
    ASSERT_TRUE(t.lastExtractionError());
    EXPECT_TRUE(t.lastExtractionError()->contains(QStringLiteral("Invalid data found")))
        << t.lastExtractionError()->toStdString();
}

// A decoder that never gets its input: killed when its time-out passes,
// leaving no process behind.
TEST_F(AudioExtractionTest, HungDecoderIsKilledAtItsTimeOut)
{
    // Opening a named pipe for reading blocks until some process opens it for writing. None does,
    // so the tools hang on their input and nothing but the time-out ends them.
    const QString fifo = dir.filePath("never-written.wav");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    AudioExtractionLimits limits;
    limits.durationProbe = std::chrono::milliseconds(300);
    limits.sampleExtraction = std::chrono::milliseconds(300);
    AudioExtraction t = tools(limits);
    QElapsedTimer clock;
    clock.start();
    // Silence detection takes its time-out as an argument, while the other two runs read theirs
    // from the limits set above.
    EXPECT_TRUE(test::await(t.detectSilences(fifo, nullptr, std::chrono::milliseconds(300))).isEmpty());
    EXPECT_TRUE(test::await(t.extractAudioSamples(fifo, SubChunk{0, 1000})).isEmpty());
    EXPECT_EQ(test::await(t.probeAudioDurationMs(fifo)), 0);
    EXPECT_EQ(t.lastFfprobeError(), QString()) << "a probe that timed out leaves an empty text";
    // Three runs of 300 ms need about a second; the wide bound leaves room for a slow machine.
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(children.trackedCount(), 0);
    EXPECT_FALSE(processWithArgument(fifo));
}

TEST_F(AudioExtractionTest, CancelStopsSilenceDetection)
{
    const QString fifo = dir.filePath("cancelled.wav");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    AudioExtraction t = tools();
    CancelSignal cancel;
    // The timer fires from the event loop, which runs while the task below is awaited, so the
    // cancel arrives with the decoder already stuck on the pipe.
    QTimer::singleShot(200, &cancel, &CancelSignal::cancel);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(test::await(t.detectSilences(fifo, &cancel)).isEmpty());
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(processWithArgument(fifo));
    EXPECT_TRUE(test::await(t.detectSilences(fifo, &cancel)).isEmpty()) << "an already cancelled job starts nothing";

    // Cancelled while its start is still awaited.
    CancelSignal early;
    clock.restart();
    // A QCoro task starts running when it is called and returns at its first suspension, so the
    // cancel on the next line meets a job already under way. The signal is declared before the
    // task and so outlives it.
    QCoro::Task<QList<Silence>> pending = t.detectSilences(fifo, &early);
    early.cancel();
    EXPECT_TRUE(test::await(std::move(pending)).isEmpty());
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(processWithArgument(fifo));
}

}  // namespace
}  // namespace pel
