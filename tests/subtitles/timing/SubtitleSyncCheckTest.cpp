// SPDX-License-Identifier: GPL-3.0-or-later
// The timing analysis on audio made with the real FFmpeg (bursts where lines
// are spoken) against subtitles in time, shifted, or of nothing.

#include "core/process/ChildProcesses.h"
#include "subtitles/timing/SpeechOnsetDetection.h"
#include "subtitles/timing/AudioSync.h"
#include "subtitles/timing/SubtitleCues.h"
#include "subtitles/timing/SubtitleSyncCheck.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Irregular gaps, as dialogue has: a wrong offset cannot line many of them up.
QList<double> lineTimes()
{
    QList<double> times;
    double t = 3.0;
    for (int i = 0; i < 40; ++i) {
        times << t;
        // Gaps run from 2.2 s to 6.25 s; the first lines fall at 3.0, 5.2, 9.65 and 15.45 s.
        t += 2.2 + (i * 7 % 5) * 0.9 + (i % 2) * 0.45;
    }
    return times;
}

// Returns an empty path when FFmpeg does not finish within two minutes or exits with an error; the
// tests that need the audio assert on that first.
QString makeSpeech(const QString& path, const QList<double>& times, double seconds)
{
    QStringList gates;
    // Each gate is 1 for 0.9 s from its line's start and 0 elsewhere. Lines are at least 2.2 s
    // apart, so gates never overlap and their sum stays 0 or 1.
    for (const double t : times)
        gates << QStringLiteral("between(t,%1,%2)").arg(t).arg(t + 0.9);
    // The sum switches a 700 Hz tone on and off over a constant, very faint noise, so the
    // stretches between lines are quiet but not digital silence.
    const QString expression = QStringLiteral("0.002*(random(0)-0.5)+0.5*sin(2*PI*700*t)*(") + gates.join(u'+') + u')';
    QProcess p;
    // The quotes around the expression keep FFmpeg from taking the commas inside between() as
    // filter separators.
    p.start(test::ffmpegPath(),
            {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("aevalsrc=exprs='%1':s=44100:d=%2").arg(expression).arg(seconds), "-c:a", "aac", path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    return path;
}

// The scale is applied before the shift. A line at 3 s with a shift of 2.5 gets 00:00:05,500, and
// each cue lasts 800 ms whatever the scale.
QByteArray srtAt(const QList<double>& times, double shift, double scale = 1.0)
{
    QString text;
    int n = 1;
    for (const double t : times) {
        const qint64 start = qint64(std::llround((t * scale + shift) * 1000));
        // The first arg() fills both places marked %1, so the cue number also appears in its text.
        text += QStringLiteral("%1\n%2 --> %3\nLine %1\n\n")
                    .arg(n++)
                    .arg(formatSrtTime(start))
                    .arg(formatSrtTime(start + 800));
    }
    return text.toUtf8();
}

class SyncCheckTest : public ::testing::Test {
protected:
    test::TempDir dir;
    ChildProcesses children;
    // The detector holds a pointer to children, so children must stay declared above it, to be
    // built earlier and destroyed later.
    SpeechOnsetDetector detector{&children, [] { return std::optional<QString>(test::ffprobePath()); }};
    // The returned tools point at this fixture's detector and must not be used after the test
    // ends.
    SyncCheckTools tools()
    {
        SyncCheckTools t;
        t.ffmpeg = [] { return std::optional<QString>(test::ffmpegPath()); };
        t.onsets = &detector;
        return t;
    }
    // Made once for the suite: encoding 150 s of audio is the slow part.
    static QString sharedSpeech()
    {
        // The folder has to be initialised before the path that lies in it, and being static it
        // keeps the file for later tests. A failed encoding is remembered too, as an empty path.
        static test::TempDir media;
        static const QString path = makeSpeech(media.filePath(QStringLiteral("Film.m4a")), lineTimes(), 150);
        return path;
    }
    QString video = sharedSpeech();
};

TEST_F(SyncCheckTest, FindsTheOffsetOfAShiftedSubtitle)
{
    ASSERT_FALSE(video.isEmpty());
    struct Case {
        const char* name;
        double shift;
        double expected;
    };
    // The expected value is the correction to add to the cues, so its sign is opposite to the
    // shift: cues 2.5 s late need -2.5.
    const Case cases[] = {{"in time", 0, 0}, {"late by 2.5 s", 2.5, -2.5}, {"early by 1.8 s", -1.8, 1.8}};
    for (const Case& c : cases) {
        const QString srt = dir.write(QStringLiteral("Film.%1.srt").arg(QString::fromUtf8(c.name).replace(' ', '_')),
                                      srtAt(lineTimes(), c.shift));
        const AudioSyncResult r = test::await(analyzeSubtitleSync(tools(), srt, video));
        EXPECT_NEAR(r.suggestedOffset, c.expected, 0.1) << c.name << "\n" << r.debugLog.toStdString();
        EXPECT_GT(r.confidence, 0.6) << c.name;
        EXPECT_EQ(needsShift(r), c.shift != 0) << c.name;
        EXPECT_EQ(r.totalCues, 40);
        // The note is optional, so this has to stop the test before the checks below dereference
        // it.
        ASSERT_TRUE(r.note) << c.name;
        if (c.shift == 0) {
            EXPECT_TRUE(r.note->startsWith(QStringLiteral("In sync ("))) << r.note->toStdString();
        } else {
            // A positive offset must be written with its plus sign; for a negative one only the
            // word before the number is checked.
            EXPECT_TRUE(r.note->startsWith(QStringLiteral("Offset ") + (c.expected > 0 ? "+" : "")))
                << r.note->toStdString();
        }
        EXPECT_TRUE(r.debugLog.startsWith(QStringLiteral("[AudioSync] Video : ") + video + "\n"));
    }
}

TEST_F(SyncCheckTest, AFrameRateDriftIsSeenAsSegmentsThatDisagree)
{
    ASSERT_FALSE(video.isEmpty());
    // Timed for 25 fps, played at 23.976: every cue comes a growing share later.
    const QString srt = dir.write(QStringLiteral("Film.drift.srt"), srtAt(lineTimes(), 0, 25.0 / 23.976));
    const AudioSyncResult r = test::await(analyzeSubtitleSync(tools(), srt, video));
    // At 25/23.976, about 1.043, a cue due at 10 s comes 0.43 s late and one due at 100 s comes
    // 4.27 s late, so no single offset fits. Any verdict other than agreed passes.
    ASSERT_TRUE(r.multiSampleVerdict) << r.debugLog.toStdString();
    EXPECT_NE(*r.multiSampleVerdict, QStringLiteral("agreed")) << r.debugLog.toStdString();
}

TEST_F(SyncCheckTest, EarlyStopsGiveTheirNotes)
{
    SyncCheckTools none = tools();
    none.ffmpeg = [] { return std::optional<QString>(); };
    // /x.srt is not a subtitle the test made, yet the note must be about FFmpeg, so that check has
    // to come before the subtitle is looked up.
    EXPECT_EQ(test::await(analyzeSubtitleSync(none, "/x.srt", video)).note, syncnotes::noFfmpeg);
    EXPECT_EQ(test::await(analyzeSubtitleSync(tools(), dir.filePath("missing.srt"), video)).note,
              syncnotes::noSubtitle);
    // The cue is well-formed WebVTT, yet the expected note is noCues: the analysis takes no cues
    // from this format.
    const QString vtt = dir.write("Film.vtt", "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHi\n\n");
    EXPECT_EQ(test::await(analyzeSubtitleSync(tools(), vtt, video)).note, syncnotes::noCues);
}

TEST(SyncVerdictNote, SaysWhatTheSearchFound)
{
    // The expected texts show the argument order: the second number is the total quoted, the third
    // the aligned cues, then offset and confidence. The 50 appears in none of them.
    EXPECT_EQ(syncVerdictNote(50, 40, 35, -2.5, 0.9, std::nullopt, 0, 0, 0), "Offset -2.50 s (35 of 40 aligned)");
    EXPECT_EQ(syncVerdictNote(50, 40, 38, 0.0, 0.9, std::nullopt, 0, 0, 0), "In sync (38 of 40 cues start on speech)");
    // With nothing aligned, the overrun at the end becomes the hint: 4.0 s too long suggests -4.0
    // s.
    EXPECT_EQ(syncVerdictNote(50, 40, 0, 0, 0, std::nullopt, 0, 0, 4.0),
              "The subtitles run 4.0 s past the end of the video, so they are probably about that much late. The "
              "audio check could not confirm it — shift by -4.0 s and see.");
    // An offset of -4.2 s counts as agreeing with a 4.0 s overrun, so the two need not be equal.
    EXPECT_TRUE(syncVerdictNote(50, 40, 30, -4.2, 0.8, std::nullopt, 0, 0, 4.0)
                    .endsWith(" — the subtitles also run 4.0 s past the end of the video, which agrees"));
    // A candidate shift found on thin evidence is worded as a guess and comes with its counts, 6
    // cues on speech against 2 unshifted.
    EXPECT_EQ(syncVerdictNote(50, 8, 0, 0, 0, 1.5, 6, 2, 0),
              "The evidence here is thin, so this is a guess rather than a verdict: shifting by +1.5 s starts 6 cues "
              "on speech against 2 where they are now. Open manual alignment to try it — it starts there.");
    AudioSyncResult r;
    // Both limits are inclusive: 0.5 s at confidence 0.6 is enough, while 0.49 s fails even at
    // full confidence.
    r.suggestedOffset = 0.5;
    r.confidence = 0.6;
    EXPECT_TRUE(needsShift(r));
    r.suggestedOffset = 0.49;
    r.confidence = 1;
    EXPECT_FALSE(needsShift(r));
}

TEST(StoredSyncResult, HoldsWhileTheVideoIsUnchanged)
{
    test::TempDir dir;
    // The video has to exist because its modification time decides whether the stored result still
    // holds; its content is never decoded here.
    const QString video = dir.write("Film.mkv", "video");
    MemoryPreferences prefs;
    AudioSyncResult r;
    r.videoPath = video;
    r.subtitlePath = dir.filePath("Film.srt");
    r.suggestedOffset = -2.5;
    r.confidence = 0.9;
    r.matchedPairs = 30;
    r.note = QStringLiteral("Offset -2.50 s (30 of 40 aligned)");
    test::await(storeSyncResult(prefs, r));
    const std::optional<AudioSyncResult> back = loadStoredSyncResult(prefs, r.subtitlePath, video);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->suggestedOffset, -2.5);
    EXPECT_EQ(back->note, r.note);
    QFile f(video);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Only the timestamp moves, by two seconds. Path and content stay the same, and the stored
    // result must still be dropped.
    f.setFileTime(f.fileTime(QFileDevice::FileModificationTime).addSecs(2), QFileDevice::FileModificationTime);
    f.close();
    EXPECT_FALSE(loadStoredSyncResult(prefs, r.subtitlePath, video));
}

}  // namespace
}  // namespace pel
