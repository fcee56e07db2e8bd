// SPDX-License-Identifier: GPL-3.0-or-later
// The timing analysis on real speech: lines spoken by espeak-ng, laid out at
// known times and muxed into a video with the real FFmpeg, against subtitles
// in time, shifted and timed for another frame rate; then the shift applied
// through the one offset writer and undone from the Track Record.

#include "core/guard/PathAccessGuard.h"
#include "core/process/ChildProcesses.h"
#include "core/settings/PreferencesAccess.h"
#include "naming/track_record/SubtitleUndo.h"
#include "subtitles/timing/SpeechOnsetDetection.h"
#include "subtitles/timing/AudioSync.h"
#include "subtitles/timing/SubtitleCues.h"
#include "subtitles/timing/SubtitleOffsetWriter.h"
#include "subtitles/timing/SubtitleSyncCheck.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace pel {
namespace {

// The position in this array ties everything together: line n is spoken into WAV n, recorded as
// lines[n] and printed as subtitle n + 1. A line added or moved here needs no other change.
const char* const kLines[] = {
    "Where were you last night?",
    "I told you already, I was at the harbour.",
    "Nobody saw you there.",
    "Then nobody was looking.",
    "The boat left at nine.",
    "Did you see who was on it?",
    "Two men and a dog.",
    "That is not an answer.",
    "It is the only one I have.",
    "Sit down, please.",
    "How long will this take?",
    "As long as it needs to.",
    "My sister is waiting outside.",
    "She can wait a little longer.",
    "You have no right to keep me here.",
    "Tell me about the letter.",
    "What letter?",
    "The one you burned on Tuesday.",
    "I never burned anything.",
    "The ashes say otherwise.",
    "Fine. It was from my father.",
    "What did he want?",
    "Money, as always.",
    "Did you give him any?",
    "Not a single coin.",
    "Then why did he come back?",
    "Ask him yourself.",
    "We will, in the morning.",
};

// Where one line sits in the video, in seconds. These are the true times, before srt() scales or
// shifts them.
struct Spoken {
    double start = 0;
    double seconds = 0;
};

// True only for a normal exit with code 0 within two minutes. A program that cannot be started,
// crashes or runs over the limit gives false, and the QProcess destructor kills one that is still
// running.
bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The length comes from the file size, not from the header's own length field, and takes the
// header to be 44 bytes. At 44100 bytes a second a file of 88244 bytes lasts 2 s. A file that
// cannot be opened, holds no sound or states a rate of zero gives 0.
double wavSeconds(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 44)
        return 0;
    const QByteArray header = f.read(44);
    // Each byte goes through quint8 first, because a signed char of 0x80 or more would otherwise
    // fill the higher bytes with ones. The bytes 44 AC 00 00 give 0x44 + 0xAC00 = 44100.
    const auto le32 = [&](int at) {
        return quint32(quint8(header[at])) | quint32(quint8(header[at + 1])) << 8 |
               quint32(quint8(header[at + 2])) << 16 | quint32(quint8(header[at + 3])) << 24;
    };
    const quint32 byteRate = le32(28);
    return byteRate ? double(f.size() - 44) / byteRate : 0;
}

// The lines, each spoken once, with irregular pauses as dialogue has, and a
// small picture so the file is a video like the library's.
class SpokenDialogue {
public:
    QList<Spoken> lines;
    // Empty unless every step of the constructor succeeded, so the tests check this first and
    // print the error when it is empty.
    QString video;
    QString error;

    explicit SpokenDialogue(const QString& folder)
    {
        const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
        if (espeak.isEmpty()) {
            error = QStringLiteral("espeak-ng is not installed (scripts/install-deps.sh installs it)");
            return;
        }
        QStringList inputs;
        QStringList chains;
        QStringList mixed;
        // Three seconds of silence come before the first line, which leaves room to move the
        // subtitles earlier without going below zero.
        double t = 3.0;
        int i = 0;
        for (const char* text : kLines) {
            const QString wav = folder + QStringLiteral("/line%1.wav").arg(i);
            if (!run(espeak, {"-v", "en", "-s", "165", "-w", wav, QString::fromUtf8(text)})) {
                error = QStringLiteral("espeak-ng failed on line %1").arg(i);
                return;
            }
            const double seconds = wavSeconds(wav);
            // Recorded before t moves on, so the start kept here is the same one the delay below
            // is made from.
            lines.append({t, seconds});
            inputs << "-i" << wav;
            const qint64 ms = qint64(std::llround(t * 1000));
            chains << QStringLiteral("[%1:a]adelay=%2|%2[d%1]").arg(i).arg(ms);
            mixed << QStringLiteral("[d%1]").arg(i);
            t += seconds + 1.1 + (i * 7 % 5) * 0.7 + (i % 2) * 0.4;
            ++i;
        }
        const double total = t + 3.0;
        video = folder + QStringLiteral("/Episode.mkv");
        // By now i is the number of lines. Without normalize=0 amix would turn each voice down for
        // the number of inputs. The sound is padded without end by apad, so the "-t" below is what
        // stops the output.
        const QString graph = chains.join(u';') + u';' + mixed.join(QString()) +
                              QStringLiteral("amix=inputs=%1:normalize=0:duration=longest,apad[a]").arg(i);
        QStringList args{"-hide_banner", "-loglevel", "error", "-y"};
        args << inputs << "-f"
             << "lavfi"
             << "-i" << QStringLiteral("color=c=black:s=160x120:r=5:d=%1").arg(total);
        // The WAV files are inputs 0 to i - 1, so the picture, added after them, is input i.
        args << "-filter_complex" << graph << "-map" << QStringLiteral("%1:v").arg(i) << "-map"
             << "[a]"
             << "-t" << QString::number(total) << "-c:v"
             << "mpeg4"
             << "-c:a"
             << "aac" << video;
        if (!run(test::ffmpegPath(), args)) {
            error = QStringLiteral("ffmpeg could not mux the speech");
            // The path was set before the muxing, so it has to be emptied again for the tests to
            // see the failure.
            video.clear();
        }
    }

    // Times are scaled from zero first and then shifted. The first line, at 3.0 s, starts at
    // 00:00:05,500 with a shift of 2.5 and at 00:00:03,128 with a scale of 25 / 23.976. A shift
    // below -3 would push its start under zero, where formatSrtTime stops.
    QByteArray srt(double shift, double scale = 1.0) const
    {
        QString out;
        for (int n = 0; n < lines.size(); ++n) {
            const qint64 start = qint64(std::llround((lines[n].start * scale + shift) * 1000));
            const qint64 end = qint64(std::llround(((lines[n].start + lines[n].seconds) * scale + shift) * 1000));
            out += QStringLiteral("%1\n%2 --> %3\n%4\n\n")
                       .arg(n + 1)
                       .arg(formatSrtTime(start), formatSrtTime(end), QString::fromUtf8(kLines[n]));
        }
        return out.toUtf8();
    }
};

class SpokenDialogueSync : public ::testing::Test {
protected:
    // Speaking and muxing is the slow part: once for the suite.
    static const SpokenDialogue& spoken()
    {
        // The folder is made before the video and so destroyed after it, at the end of the
        // program; the files stay there for all the tests of the suite.
        static test::TempDir media;
        static const SpokenDialogue made(media.path());
        return made;
    }
    test::TempDir dir;
    // Declared before the detector, which keeps a pointer to it, so that it is also destroyed
    // after the detector.
    ChildProcesses children;
    SpeechOnsetDetector detector{&children, [] { return std::optional<QString>(test::ffprobePath()); }};

    SyncCheckTools tools()
    {
        SyncCheckTools t;
        t.ffmpeg = [] { return std::optional<QString>(test::ffmpegPath()); };
        t.onsets = &detector;
        return t;
    }
    AudioSyncResult analyse(const QString& srt) { return test::await(analyzeSubtitleSync(tools(), srt, video())); }
    const QString& video() const { return spoken().video; }
    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(SpokenDialogueSync, FindsTheShiftOfSpokenLinesAndSaysWhichKindOfError)
{
    ASSERT_FALSE(video().isEmpty()) << spoken().error.toStdString();
    struct Case {
        const char* name;
        double shift;
        double expected;
    };
    // The expected offset is the correction, so it has the opposite sign of the error: subtitles
    // 2.5 s late need -2.5.
    const Case cases[] = {{"in time", 0, 0}, {"late by 2.5 s", 2.5, -2.5}, {"early by 1.7 s", -1.7, 1.7}};
    for (const Case& c : cases) {
        const QString srt = dir.write(QStringLiteral("Episode.%1.srt").arg(QString::fromUtf8(c.name).replace(' ', '_')),
                                      spoken().srt(c.shift));
        const AudioSyncResult r = analyse(srt);
        EXPECT_NEAR(r.suggestedOffset, c.expected, 0.1) << c.name << "\n" << r.debugLog.toStdString();
        EXPECT_EQ(r.needsShift(), c.shift != 0) << c.name << "\n" << r.debugLog.toStdString();
        ASSERT_TRUE(r.note) << c.name;
        // Only the plus sign has to be added by hand; for a negative offset the check stops before
        // the number.
        const QString start =
            c.shift == 0 ? QStringLiteral("In sync (") : QStringLiteral("Offset ") + (c.expected > 0 ? "+" : "");
        EXPECT_TRUE(r.note->startsWith(start)) << c.name << ": " << r.note->toStdString();
        if (c.shift != 0) {
            // A missing verdict passes as well; only a verdict other than "agreed" fails.
            EXPECT_EQ(r.multiSampleVerdict.value_or(QStringLiteral("agreed")), QStringLiteral("agreed"))
                << c.name << ": a constant shift is one error, not a drift";
        }
    }
}

TEST_F(SpokenDialogueSync, SubtitlesTimedForAnotherFrameRateAreSeenAsADrift)
{
    ASSERT_FALSE(video().isEmpty()) << spoken().error.toStdString();
    // Timed for 25 fps, played at 23.976: every line comes a growing share later.
    const QString srt = dir.write(QStringLiteral("Episode.drift.srt"), spoken().srt(0, 25.0 / 23.976));
    const AudioSyncResult r = analyse(srt);
    // Unlike for a constant shift, a verdict has to be present here.
    ASSERT_TRUE(r.multiSampleVerdict) << r.debugLog.toStdString();
    EXPECT_NE(*r.multiSampleVerdict, QStringLiteral("agreed")) << r.debugLog.toStdString();
}

TEST_F(SpokenDialogueSync, TheFoundShiftIsWrittenWithABackupAndUndoneToTheOriginalBytes)
{
    ASSERT_FALSE(video().isEmpty()) << spoken().error.toStdString();
    dbtest::StartupDatabase database;
    MemoryPreferences prefs;
    SubtitleAuditHook audit = [](QString, QString, Json) -> QCoro::Task<> { co_return; };
    // Kept in memory as the measure for both the backup and the undone file.
    const QByteArray late = spoken().srt(2.5);
    const QString srt = dir.write(QStringLiteral("Episode.en.srt"), late);

    SubtitleOffsetRequest request;
    request.result = analyse(srt);
    request.source = QStringLiteral("automatic");
    ASSERT_TRUE(request.result.needsShift()) << request.result.debugLog.toStdString();
    ASSERT_EQ(test::await(applySubtitleOffset(*database, &prefs, audit, request)), SubtitleOffsetOutcome::applied);
    EXPECT_EQ(bytesOf(srt + QStringLiteral(".bak")), late);
    const QList<db::TrackRecordEntry> rows =
        test::await(database->selectRecords<db::TrackRecordEntry>(QStringLiteral("ORDER BY id")));
    // The rows are indexed below, so the test must stop here if the count is wrong.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].changeType, QStringLiteral("subtitle_offset"));
    EXPECT_EQ(rows[0].targetPath, srt);

    // The shifted file now lines up with the speech.
    const AudioSyncResult again = analyse(srt);
    EXPECT_NEAR(again.suggestedOffset, 0, 0.1) << again.debugLog.toStdString();
    EXPECT_FALSE(again.needsShift());

    PathAccessGuard guard;
    // The undo is given this guard, so the test folder is set as a root and loaded before the
    // call.
    guard.setRootsSource(std::make_shared<test::FixedAllowedRoots>(QStringList{dir.path()}));
    syncWait(guard.loadAllowedRoots());
    EXPECT_TRUE(test::await(undoSubtitleRewrite(*database, &guard, rows[0].id)));
    EXPECT_EQ(bytesOf(srt), late);
}

}  // namespace
}  // namespace pel
