// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogue balance: the measurement against FFmpeg's own EBU R128 figure, the
// grading table, the report document and its row.

#include "core/process/ChildProcesses.h"
#include "subtitles/balance/AudioBalance.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Follows a dialogue measurement from audio to database row. The first test makes a file with the
// real FFmpeg, measures it with AudioBalanceMeter and compares the loudness with a separate FFmpeg
// run, so it needs a working FFmpeg. The others feed fixed text and numbers to the single steps:
// parsing FFmpeg's output into a measurement, grading it by sensitivity, writing it as JSON and
// reading it back, and storing it by path. Input that can't be used gives an empty result in these
// steps, not an exception.
QString makeMix(const QString& path, double seconds)
{
    QProcess p;
    // The sound is a 300 Hz tone that swells between 0 and 0.3 about every 6.3 seconds, plus a
    // steady 2500 Hz tone at 0.05. Most of the energy thus lies in the low tone, and the swelling
    // makes the loudness vary.
    p.start(test::ffmpegPath(),
            {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("aevalsrc=exprs='0.3*sin(2*PI*300*t)*(0.5+0.5*sin(t))+0.05*sin(2*PI*2500*t)':s=48000:d=%1")
                 .arg(seconds),
             "-c:a", "aac", path});
    // A timeout after one minute or a failing exit gives an empty path, which the caller must
    // check before measuring.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return path;
}

// FFmpeg's own integrated loudness of the whole file.
std::optional<double> ffmpegIntegrated(const QString& path)
{
    QProcess p;
    p.start(test::ffmpegPath(), {"-nostats", "-i", path, "-af", "ebur128", "-f", "null", "-"});
    if (!p.waitForFinished(60000))
        return std::nullopt;
    // FFmpeg writes its log to standard error, and the filter's figures are part of that log.
    const QString text = QString::fromUtf8(p.readAllStandardError());
    const QRegularExpression integrated(QStringLiteral("I:\\s*(-?\\d+(?:\\.\\d+)?)\\s*LUFS"));
    std::optional<double> last;
    // The filter logs running values while it works and its summary at the end, so the last match
    // is the figure for the whole file.
    for (auto it = integrated.globalMatch(text); it.hasNext();)
        last = it.next().captured(1).toDouble();
    return last;
}

TEST(AudioBalanceMeter, LoudnessMatchesFfmpegsOwnFigure)
{
    test::TempDir dir;
    const QString mix = makeMix(dir.filePath("mix.m4a"), 60);
    ASSERT_FALSE(mix.isEmpty());
    ChildProcesses children;
    // The meter gets FFmpeg's path from a function that may return nothing; that case is tried at
    // the end of this test.
    AudioBalanceMeter meter(&children, [] { return std::optional<QString>(test::ffmpegPath()); });
    const std::optional<AudioBalanceMeasurement> m =
        test::await(meter.measureFile(mix, AudioBalanceThresholds::forSensitivity(AudioBalanceSensitivity::standard)));
    ASSERT_TRUE(m);
    const std::optional<double> reference = ffmpegIntegrated(mix);
    ASSERT_TRUE(reference);
    // The two figures are comparable because the 180 s window from 0 s covers the whole 60 s file.
    // A longer file would be measured only in part.
    EXPECT_NEAR(m->integratedLufs, *reference, 0.5);
    // A 60 s file has nothing at 120 s: the window at 0 s was measured.
    EXPECT_EQ(m->sampleOffsetSeconds, 0);
    // This is the length of the window asked for, not of the sound found: the file has only 60 s.
    EXPECT_EQ(m->sampleSeconds, 180);
    EXPECT_EQ(m->sourceSize, QFileInfo(mix).size());
    // The speech band of a mix mostly below it sits well under the whole mix.
    EXPECT_LT(m->speechBandVolumeDb, m->overallVolumeDb - 5);

    // A text file under a video name: the measurement comes back empty and does not throw.
    const QString silent = dir.write("not-media.mkv", "not a video");
    EXPECT_FALSE(test::await(meter.measureFile(silent, {})));
    AudioBalanceMeter none(&children, [] { return std::optional<QString>(); });
    EXPECT_FALSE(test::await(none.measureFile(mix, {})));
}

TEST(AudioBalanceThresholdsTest, GradesByRangeAndBuriedDialogue)
{
    using S = AudioBalanceSeverity;
    using Sens = AudioBalanceSensitivity;
    struct Case {
        Sens sensitivity;
        double range;
        // Signed the other way round from the dialogue gap: negative means that speech lies under
        // the whole mix.
        double speechMinusOverall;
        S expected;
    };
    // The first three cases hold the numbers still and change only the sensitivity, which moves
    // the grade from strong to none. With speech above the mix, a range of 13 alone is enough for
    // mild where 8 is not. The pair at range 23 straddles a limit: -13 is severe, -12 still
    // strong.
    const Case cases[] = {
        {Sens::strict, 8, -5.5, S::strong},   {Sens::standard, 8, -5.5, S::mild}, {Sens::lenient, 8, -5.5, S::none},
        {Sens::standard, 8, 3.0, S::none},    {Sens::standard, 13, 3.0, S::mild}, {Sens::standard, 23, -13, S::severe},
        {Sens::standard, 23, -12, S::strong},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AudioBalanceThresholds::forSensitivity(c.sensitivity).grade(c.range, c.speechMinusOverall),
                  c.expected)
            << c.range << " " << c.speechMinusOverall;
}

TEST(AudioBalanceOutput, ReadsTheSummariesAndRefusesSilence)
{
    const QString summary = QStringLiteral(
        "[Parsed_volumedetect_3] mean_volume: -21.4 dB\n[Parsed_volumedetect_5] mean_volume: -28.0 dB\n"
        "[Parsed_ebur128_1] Summary:\n  Integrated loudness:\n    I:         -23.1 LUFS\n  Loudness range:\n"
        "    LRA:        14.2 LU\n  Sample peak:\n    Peak:       -3.5 dBFS\n");
    const std::optional<AudioBalanceMeasurement> m = parseAudioBalanceOutput(summary, {});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->integratedLufs, -23.1);
    EXPECT_EQ(m->loudnessRange, 14.2);
    EXPECT_EQ(m->truePeakDb, -3.5);
    EXPECT_EQ(m->overallVolumeDb, -21.4);
    EXPECT_EQ(m->speechBandVolumeDb, -28.0);
    // Whole minus band: -21.4 - (-28.0) = 6.6. The subtraction can round, so this is not compared
    // exactly as the parsed values are.
    EXPECT_DOUBLE_EQ(m->dialogueGap(), 6.6);
    EXPECT_EQ(m->severity, AudioBalanceSeverity::mild);
    // QString::replace changes the string in place, so the copy is renewed before the second
    // replacement; otherwise -23.1 would no longer be found.
    QString silent = summary;
    // An integrated loudness of -70.0 counts as silence and is refused, while -69.9 just below is
    // accepted.
    EXPECT_FALSE(parseAudioBalanceOutput(silent.replace("-23.1 LUFS", "-70.0 LUFS"), {}));
    silent = summary;
    EXPECT_TRUE(parseAudioBalanceOutput(silent.replace("-23.1 LUFS", "-69.9 LUFS"), {}));
    // One level without the loudness figures is not a measurement.
    EXPECT_FALSE(parseAudioBalanceOutput(QStringLiteral("mean_volume: -21.4 dB"), {}));
    EXPECT_EQ(audioBalanceArguments("/v/a.mkv", 120).size(), 15);

    // FFmpeg 5 prints the band's detector (made later in the graph) first.
    const QString reversed = QStringLiteral(
        "[Parsed_volumedetect_6 @ 0x1] mean_volume: -27.6 dB\n[Parsed_volumedetect_3 @ 0x2] mean_volume: -13.3 dB\n"
        "    I:         -14.0 LUFS\n    LRA:        1.0 LU\n    Peak:       -9.2 dBFS\n");
    const std::optional<AudioBalanceMeasurement> r = parseAudioBalanceOutput(reversed, {});
    ASSERT_TRUE(r);
    // The levels are told apart by filter number and not by line order: 3 is lower than 6, so
    // -13.3 is the whole mix although it is printed second.
    EXPECT_EQ(r->overallVolumeDb, -13.3);
    EXPECT_EQ(r->speechBandVolumeDb, -27.6);
}

TEST(AudioBalanceReport, DocumentAndErrors)
{
    AudioBalanceMeasurement m;
    m.integratedLufs = -23;
    m.severity = AudioBalanceSeverity::strong;
    m.measuredAt = QDateTime::currentDateTimeUtc();
    m.sampleOffsetSeconds = 120;
    const std::optional<AudioBalanceMeasurement> back = readAudioBalanceReport(m.toJsonText());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->severity, AudioBalanceSeverity::strong);
    EXPECT_EQ(back->sampleOffsetSeconds, 120);
    EXPECT_FALSE(back->sourceSize);
    Json j = m.toJson();
    // The document keeps the order in which it was written. Sorted keys would put measured_at
    // before schema.
    EXPECT_EQ(j.begin().key(), "schema");
    j["source_size"] = 1.5;
    // A size that is not a whole number is dropped by itself, and the rest of the document stays
    // readable.
    EXPECT_FALSE(AudioBalanceMeasurement::fromJson(j)->sourceSize);
    // Unlike the size, each of these faults makes the whole document unreadable. Every round
    // starts from a fresh copy, so only one thing is wrong at a time.
    for (const char* bad : {"version", "severity", "measured_at"}) {
        Json broken = m.toJson();
        if (std::string(bad) == "version")
            broken["version"] = 4;
        else if (std::string(bad) == "severity")
            broken["severity"] = "high";
        else
            broken.erase("measured_at");
        EXPECT_FALSE(AudioBalanceMeasurement::fromJson(broken)) << bad;
    }
    EXPECT_EQ(classifyAnalyzerError("Operation timed out"), "analyzer timed out");
    EXPECT_EQ(classifyAnalyzerError("No such file or directory"), "file missing");
    EXPECT_EQ(classifyAnalyzerError("ffmpeg exited 1"), "ffmpeg/ffprobe error");
    EXPECT_EQ(classifyAnalyzerError(QString(80, 'x')), QString(80, 'x'));
    // Up to 80 characters pass unchanged. At 81 the text is cut to 77 and an ellipsis is added, 78
    // in all.
    EXPECT_EQ(classifyAnalyzerError(QString(81, 'x')), QString(77, 'x') + QStringLiteral("…"));
}

TEST(AudioBalanceReportStoreTest, AnIgnoredFileStaysIgnoredWhenMeasuredAgain)
{
    dbtest::StartupDatabase database;
    AudioBalanceReportRows store(*database);
    AudioBalanceMeasurement m;
    m.severity = AudioBalanceSeverity::mild;
    m.measuredAt = QDateTime::currentDateTimeUtc();
    test::await(store.upsert("/v/a.mkv", m));
    // No condition is needed, since the table holds just the row written above.
    test::await(database->execute(QStringLiteral("UPDATE audio_balance_reports SET suppressed = 1")));
    m.severity = AudioBalanceSeverity::severe;
    // The second write to the same path updates the grade but must leave the ignored mark alone,
    // or a new scan would bring the file back.
    test::await(store.upsert("/v/a.mkv", m));
    const std::optional<db::AudioBalanceReport> row = test::await(store.findByPath("/v/a.mkv"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->severity, QStringLiteral("severe"));
    EXPECT_TRUE(row->suppressed);
    // A path without a report is left out of the result.
    EXPECT_EQ(test::await(store.reportsByPath({"/v/a.mkv", "/v/b.mkv"})).size(), 1);
}

}  // namespace
}  // namespace pel
