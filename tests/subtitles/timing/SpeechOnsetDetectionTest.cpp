// SPDX-License-Identifier: GPL-3.0-or-later
// Speech onsets found by the real FFmpeg on audio made with lavfi: bursts at
// known times over a quiet bed, and the sidecar that keeps them.

#include "core/guard/AllowedRootsSource.h"
#include "core/guard/PathAccessGuard.h"
#include "core/json/Json.h"
#include "core/process/ChildProcesses.h"
#include "subtitles/timing/SpeechOnsetDetection.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pel {
namespace {

// Bursts of an 800 Hz tone, 0.6 s each, at the given times over a bed.
QString makeBursts(const QString& path, const QList<double>& times, double seconds, const QString& bed)
{
    // Each gate is 1 during its burst and 0 elsewhere, so their sum switches the tone on and off.
    // A time of 1 gives between(t,1,1.6). The times must not overlap, or the gates would add up
    // and the tone would get louder.
    QStringList gates;
    for (const double t : times)
        gates << QStringLiteral("between(t,%1,%2)").arg(t).arg(t + 0.6);
    const QString expression = bed + QStringLiteral("+0.5*sin(2*PI*800*t)*(") + gates.join(u'+') + u')';
    QProcess p;
    // The single quotes around the expression keep FFmpeg's filter parser from taking the commas
    // inside between() as separators between filters.
    p.start(test::ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 QStringLiteral("aevalsrc=exprs='%1':s=44100:d=%2").arg(expression).arg(seconds),
                                 "-c:a", "pcm_s16le", path});
    // An empty path reports the failure, so callers have to check it before they use the file.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return path;
}

// Each burst has an onset within 0.1 s; a silence pass adds one at the end of
// the file, where the trailing silence ends.
void expectOnBursts(const QList<double>& onsets, const QList<double>& bursts, std::optional<double> fileEnd)
{
    // The sizes have to agree before the loop indexes both lists. A failure here leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(onsets.size(), bursts.size() + (fileEnd ? 1 : 0));
    for (qsizetype i = 0; i < bursts.size(); ++i)
        EXPECT_NEAR(onsets[i], bursts[i], 0.1) << i;
    if (fileEnd) {
        EXPECT_NEAR(onsets.last(), *fileEnd, 0.1);
    }
}

// The extra 0, 0.37 or 0.74 s breaks the even rhythm. With a first time of 2 and a spacing of 3,
// the bursts start at 2, 5.37, 8.74 and 11. The shortest gap is the spacing less 0.74 s, and after
// the 0.6 s burst it must still leave enough silence for the strict pass, which wants 0.4 s.
QList<double> burstTimes(int count, double first, double spacing)
{
    QList<double> times;
    for (int i = 0; i < count; ++i)
        times.append(first + spacing * i + (i % 3) * 0.37);
    return times;
}

// Noise with a peak of 0.001, about -60 dB, which is well below the thresholds of both silence
// passes.
const QString kQuietBed = QStringLiteral("0.002*(random(0)-0.5)");
// A steady tone at about -31 dB: loud for the strict silence pass, quiet for the permissive one.
const QString kHummingBed = QStringLiteral("0.04*sin(2*PI*1000*t)");

class SpeechOnsetDetectionTest : public ::testing::Test {
protected:
    test::TempDir dir;
    ChildProcesses children;
    // The detector keeps a pointer to children, so it is declared after it and destroyed before
    // it.
    SpeechOnsetDetector detector{&children, [] { return std::optional<QString>(test::ffprobePath()); }};

    OnsetDetection find(const QString& video)
    {
        return test::await(detector.findSpeechOnsets(video, test::ffmpegPath(), kOnsetPassLimit));
    }
};

TEST_F(SpeechOnsetDetectionTest, EnergyOnsetsLieOnTheBursts)
{
    // 25 bursts are above the 20 that the energy method needs, so no silence pass should run. The
    // last burst ends at 60.2 s, inside the 64 s file.
    const QList<double> bursts = burstTimes(25, 2.0, 2.4);
    const QString wav = makeBursts(dir.filePath("talk.wav"), bursts, 64, kQuietBed);
    ASSERT_FALSE(wav.isEmpty());
    QList<double> progress;
    const OnsetDetection found = test::await(detector.findSpeechOnsets(wav, test::ffmpegPath(), kOnsetPassLimit,
                                                                       [&progress](double f) { progress.append(f); }));
    // There is no extra onset at the end of the file here; that one comes from the silence passes
    // only.
    ASSERT_EQ(found.onsets.size(), bursts.size()) << found.log.join('\n').toStdString();
    for (qsizetype i = 0; i < bursts.size(); ++i)
        EXPECT_NEAR(found.onsets[i], bursts[i], 0.1) << i;
    // Exactly two lines mean that the fallback was not entered, as it would have logged more.
    ASSERT_EQ(found.log.size(), 2);
    EXPECT_EQ(found.log[1], "[AudioSync] Using energy-VAD onsets (25).");
    // 64 s in frames of 0.10 s make about 640 samples. Only the leading digits are compared, so a
    // frame more at the end does no harm.
    EXPECT_TRUE(found.log[0].startsWith("[AudioSync] energy-VAD: 64"));
    EXPECT_TRUE(found.log[0].endsWith(
        QString::fromUtf8("envelope samples → 25 onsets (band 250-3400 Hz @ 8000Hz, frame 0.10s).")));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
    // The decoder process has to be off the list once the result is there.
    EXPECT_EQ(children.trackedCount(), 0);

    // The second entry point decodes the file again and must agree with the first, with the log
    // lines joined into one text.
    const auto [onsets, logText] = test::await(detector.detectSpeechOnsets(wav, test::ffmpegPath(), kOnsetPassLimit));
    EXPECT_EQ(onsets, found.onsets);
    EXPECT_EQ(logText, found.log.join('\n'));
}

TEST_F(SpeechOnsetDetectionTest, TooFewEnergyOnsetsFallBackToTheStrictSilencePass)
{
    // Eight bursts are fewer than 20, which forces the fallback. The last one ends at 23.97 s, so
    // silence runs on to 28 s and its end becomes the ninth onset.
    const QList<double> bursts = burstTimes(8, 2.0, 3.0);
    const QString wav = makeBursts(dir.filePath("sparse.wav"), bursts, 28, kQuietBed);
    ASSERT_FALSE(wav.isEmpty());
    const OnsetDetection found = find(wav);
    expectOnBursts(found.onsets, bursts, 28.0);
    ASSERT_EQ(found.log.size(), 3) << found.log.join('\n').toStdString();
    EXPECT_EQ(found.log[1],
              QString::fromUtf8("[AudioSync] Energy-VAD produced 8 onsets (< 20) — falling back to silencedetect."));
    EXPECT_EQ(found.log[2], "[AudioSync] strict pass: 9 speech onsets (threshold -35.0dB / 0.4 s).");
}

TEST_F(SpeechOnsetDetectionTest, StrictPassFindingNothingRetriesPermissively)
{
    // The hum is above -35 dB, so the strict pass hears no silence and finds nothing. At -25 dB
    // the same hum counts as silence and the bursts stand out again.
    const QList<double> bursts = burstTimes(5, 2.0, 3.0);
    const QString wav = makeBursts(dir.filePath("hum.wav"), bursts, 20, kHummingBed);
    ASSERT_FALSE(wav.isEmpty());
    const OnsetDetection found = find(wav);
    // The five lines are the energy result, the fallback, the strict pass, the retry and the
    // permissive pass. The indexes below depend on that order.
    ASSERT_EQ(found.log.size(), 5) << found.log.join('\n').toStdString();
    EXPECT_EQ(found.log[2], "[AudioSync] strict pass: 0 speech onsets (threshold -35.0dB / 0.4 s).");
    EXPECT_EQ(found.log[3], QString::fromUtf8("[AudioSync] Strict pass found 0 onsets — retrying with permissive "
                                              "thresholds (-25 dB / 0.2 s)."));
    EXPECT_EQ(found.log[4], QStringLiteral("[AudioSync] permissive pass: %1 speech onsets (threshold -25.0dB / 0.2 s).")
                                .arg(found.onsets.size()));
    expectOnBursts(found.onsets, bursts, 20.0);
}

TEST_F(SpeechOnsetDetectionTest, VideoWithoutAudioFindsNothing)
{
    test::MediaSpec spec;
    spec.audioTracks = 0;
    spec.seconds = 1;
    const QString video = test::makeMedia(dir.filePath("silent.mkv"), spec);
    ASSERT_FALSE(video.isEmpty());
    const OnsetDetection found = find(video);
    EXPECT_TRUE(found.onsets.isEmpty());
    // Without an audio stream each FFmpeg run exits with 1, yet the detector goes through all its
    // passes and ends with an empty list. The exit lines appear because of the failure; a
    // successful pass logs only its count.
    EXPECT_EQ(found.log,
              QStringList({QString::fromUtf8("[AudioSync] energy-VAD: only 0 envelope samples parsed (exit 1) — "
                                             "astats/ametadata unavailable?"),
                           QString::fromUtf8("[AudioSync] Energy-VAD produced 0 onsets (< 20) — falling back to "
                                             "silencedetect."),
                           "[AudioSync] silencedetect (strict) exit 1.",
                           "[AudioSync] strict pass: 0 speech onsets (threshold -35.0dB / 0.4 s).",
                           QString::fromUtf8("[AudioSync] Strict pass found 0 onsets — retrying with permissive "
                                             "thresholds (-25 dB / 0.2 s)."),
                           "[AudioSync] silencedetect (permissive) exit 1.",
                           "[AudioSync] permissive pass: 0 speech onsets (threshold -25.0dB / 0.2 s)."}));
    // The duration does not depend on an audio track, so the same file can still be probed.
    EXPECT_EQ(test::await(detector.probeDuration(video)).has_value(), true);
}

TEST_F(SpeechOnsetDetectionTest, HungDecoderIsKilledAtItsTimeOut)
{
    // Nobody ever opens this pipe for writing, so FFmpeg blocks when it opens it for reading. That
    // gives a decoder that hangs every time, without a huge file.
    const QString fifo = dir.filePath("never.wav");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const OnsetDetection found =
        test::await(detector.findSpeechOnsets(fifo, test::ffmpegPath(), std::chrono::milliseconds(250)));
    EXPECT_TRUE(found.onsets.isEmpty());
    EXPECT_TRUE(found.log.contains("[AudioSync] energy-VAD decode timed out."));
    // The killed silence pass logs both the time-out and an exit code, and the energy pass that
    // timed out before it did not stop the fallback from being tried.
    EXPECT_TRUE(found.log.contains("[AudioSync] silencedetect (strict) timed out."));
    EXPECT_TRUE(found.log.contains("[AudioSync] silencedetect (strict) exit 1."));
    EXPECT_EQ(children.trackedCount(), 0);
    // The tracked count could be zero while a process lives on, so the system's own list is
    // searched for a command line that names the pipe. A process that ends during the walk cannot
    // be opened and is skipped.
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(cmdline.readAll().contains(fifo.toUtf8())) << "process " << pid.toStdString() << " left";
        }
    }
}

TEST_F(SpeechOnsetDetectionTest, Durations)
{
    const QString wav = makeBursts(dir.filePath("d.wav"), {1.0}, 3, kQuietBed);
    ASSERT_FALSE(wav.isEmpty());
    const std::optional<double> seconds = test::await(detector.probeDuration(wav));
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, 3.0, 0.01);
    // A file that is not media gives no value instead of zero.
    EXPECT_EQ(test::await(detector.probeDuration(dir.write("junk.mkv", "junk"))), std::nullopt);
}

// Only the guard's roots are writable.
TEST(SubtitleSpeechCache, SavesBesideTheVideoWhileItIsUnchanged)
{
    test::TempDir dir;
    PathAccessGuard guard;
    // The source has to be set before the roots are loaded, and the loading has to finish before
    // the first save. Only the library folder is allowed, not the whole temporary folder.
    guard.setRootsSource(std::make_shared<test::FixedAllowedRoots>(QStringList{dir.filePath("library")}));
    test::await(guard.loadAllowedRoots());
    const SubtitleSpeechCache cache(&guard);
    const QString video = dir.write("library/film.mkv", "video bytes");
    QStringList log;

    EXPECT_EQ(cache.load(video, &log), std::nullopt) << "no sidecar yet";
    ASSERT_TRUE(cache.save(video, {1.25, 3.5, 10}, &log)) << log.join('\n').toStdString();
    const QString sidecar = video + ".pel-speech.json";
    EXPECT_EQ(SubtitleSpeechCache::sidecarPath(video), sidecar);
    // No temporary file may be left beside the video after a successful save.
    EXPECT_FALSE(QFileInfo::exists(sidecar + ".tmp"));
    QFile file(sidecar);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json stored = *parseJson(file.readAll());
    file.close();
    QStringList keys;
    for (auto it = stored.begin(); it != stored.end(); ++it)
        keys << QString::fromStdString(it.key());
    // The order of the keys is compared too. It is not alphabetical, so the JSON type has to keep
    // the order of insertion.
    EXPECT_EQ(keys,
              (QStringList{"schema", "version", "computedAt", "videoMtimeMs", "videoSizeBytes", "onsetsSeconds"}));
    EXPECT_EQ(stored["version"], 2);
    EXPECT_TRUE(QString::fromStdString(stored["computedAt"].get<std::string>()).endsWith('Z'));
    EXPECT_EQ(cache.load(video, &log), (QList<double>{1.25, 3.5, 10}));

    // Other versions, another schema and a changed video are not used.
    const auto rewrite = [&](const std::function<void(Json&)>& change) {
        // Each rewrite starts from the sidecar as first saved, so every case below differs from a
        // valid one in a single field.
        Json j = stored;
        change(j);
        // The file is closed when the lambda returns, so the content is on disk before load()
        // reads it.
        QFile out(sidecar);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(dumpJson(j));
    };
    rewrite([](Json& j) { j["version"] = 1; });
    EXPECT_EQ(cache.load(video, &log), std::nullopt);
    rewrite([](Json& j) { j["schema"] = "other"; });
    EXPECT_EQ(cache.load(video, &log), std::nullopt);
    // An entry that is not a number is dropped and the rest of the list is still used.
    rewrite([](Json& j) { j["onsetsSeconds"] = Json::array({1, "x", 2.5}); });
    EXPECT_EQ(cache.load(video, &log), (QList<double>{1, 2.5}));
    rewrite([](Json& j) { j["onsetsSeconds"] = Json::array(); });
    // An empty list is a valid answer, meaning that the video was examined and no onsets were
    // found. It must stay distinct from no value, which means there is nothing usable in the
    // cache.
    EXPECT_EQ(cache.load(video, &log), QList<double>{});
    // The file grows from 11 to 22 bytes, so the stored size no longer fits even if the
    // modification time happens to be the same.
    dir.write("library/film.mkv", "re-encoded video bytes");
    EXPECT_EQ(cache.load(video, &log), std::nullopt);
    // A missing, outdated or foreign sidecar is an ordinary miss and leaves no message. Only the
    // broken file below is logged.
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();

    QFile broken(sidecar);
    broken.open(QIODevice::WriteOnly | QIODevice::Truncate);
    broken.write("{not json");
    // The object is still in scope, so it has to be closed by hand; otherwise the text could still
    // sit in its buffer when load() runs.
    broken.close();
    EXPECT_EQ(cache.load(video, &log), std::nullopt);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("SubtitleSpeechCache.load failed for " + video + ": "));

    // Outside the guard's roots nothing is written.
    const QString outside = dir.write("elsewhere/film.mkv", "video");
    // The message from the broken sidecar is removed so that the count below covers the refused
    // save alone.
    log.clear();
    EXPECT_FALSE(cache.save(outside, {1.0}, &log));
    EXPECT_FALSE(QFileInfo::exists(outside + ".pel-speech.json"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("SubtitleSpeechCache.save failed for " + outside + ": "));
}

}  // namespace
}  // namespace pel
