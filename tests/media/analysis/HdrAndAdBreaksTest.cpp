// SPDX-License-Identifier: GPL-3.0-or-later
// HDR facts and the standard-range preview of a generated HDR10 video, and
// the ad breaks of a generated recording with a black and silent gap: the
// detector lines, the pairing and merging, and what is stored.
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "library/probe/QualityAnalysis.h"
#include "media/analysis/HdrAndAdBreaks.h"
#include "tests/media/transcode/TranscodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Generates the test videos with FFmpeg and feeds them to the scanner and the HDR service, so
// those work on real files with known content. The detector parsing, the pairing rules and the
// texts are checked without any video. This runner reports success only when FFmpeg ended in time
// with exit code 0. A program that could not be started counts as a failure too, and callers
// assert on the result before they read the file.
bool runFfmpeg(const QStringList& args)
{
    QProcess p;
    p.start(test::ffmpegPath(), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                            QStringLiteral("error"), QStringLiteral("-y")} +
                                    args);
    return p.waitForFinished(180000) && p.exitCode() == 0;
}

// One generated input. The lists are joined with plus, and FFmpeg numbers the inputs in the order
// in which they are joined.
QStringList lavfi(const QString& source)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
}

// 4 s of picture and tone, 1.5 s black and silent, 4 s more.
QString recordingWithBreak(const QString& path)
{
    // Three pictures come first as inputs 0 to 2, then three sounds as inputs 3 to 5. The filter
    // below refers to these numbers, so a change of order here has to be made there too.
    QStringList args = lavfi(QStringLiteral("testsrc2=size=320x240:rate=25:duration=4")) +
                       lavfi(QStringLiteral("color=black:size=320x240:rate=25:duration=1.5")) +
                       lavfi(QStringLiteral("testsrc2=size=320x240:rate=25:duration=4")) +
                       lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=4")) +
                       lavfi(QStringLiteral("aevalsrc=0:s=44100:d=1.5")) +
                       lavfi(QStringLiteral("sine=frequency=660:sample_rate=44100:duration=4"));
    // The concat filter wants picture and sound of one segment side by side, hence 0 with 3, 1
    // with 4 and 2 with 5. The black and silent segment then runs from 4000 to 5500 ms.
    args << QStringLiteral("-filter_complex")
         << QStringLiteral("[0:v][3:a][1:v][4:a][2:v][5:a]concat=n=3:v=1:a=1[v][a]") << QStringLiteral("-map")
         << QStringLiteral("[v]") << QStringLiteral("-map") << QStringLiteral("[a]") << QStringLiteral("-c:v")
         << QStringLiteral("libx264") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
         << QStringLiteral("-c:a") << QStringLiteral("aac") << path;
    return runFfmpeg(args) ? path : QString();
}

TEST(AdBreakSignals, DetectorLinesBecomeIntervals)
{
    // Mixes both detectors and a progress line, as they arrive in one output. Black start and end
    // share a line, while silence spreads them over two with other text between.
    const QString log = QStringLiteral(
        "[blackdetect @ 0x1] black_start:12.3 black_end:15.6 black_duration:3.3\n"
        "[silencedetect @ 0x2] silence_start: 20.5\n"
        "frame=  10 fps=0.0\n"
        "[silencedetect @ 0x2] silence_end: 21.25 | silence_duration: 0.75\n"
        "[silencedetect @ 0x2] silence_start: 30\n");
    // The end key comes first in the call, then the start key. Seconds become milliseconds, so
    // 12.3 and 15.6 give 12300 and 15600.
    EXPECT_EQ(parseDetectorIntervals(QStringLiteral("black_end:"), QStringLiteral("black_start:"), log),
              (QList<DetectedInterval>{{12300, 15600}}));
    // The last silence never ends: no interval.
    EXPECT_EQ(parseDetectorIntervals(QStringLiteral("silence_end:"), QStringLiteral("silence_start:"), log),
              (QList<DetectedInterval>{{20500, 21250}}));
    // The index points just past the colon. The space is skipped, the sign is kept and reading
    // stops at the "s"; text without a number gives nothing.
    EXPECT_EQ(numberAfterKey(QStringLiteral("k: -1.5s"), 2), -1.5);
    EXPECT_FALSE(numberAfterKey(QStringLiteral("k: none"), 2));
}

// A break needs a black and a silent interval that overlap enough, and it covers both from the
// earlier start to the later end. Breaks that lie close together then become one.
TEST(AdBreakSignals, PairsAndMerges)
{
    struct Case {
        QList<DetectedInterval> black, silence;
        QList<std::pair<qint64, qint64>> breaks;
    };
    // The first case overlaps by 400 ms and spans 10000 to 10900, which is enough. The fourth and
    // fifth differ only in the gap between the breaks: 200 ms is joined, 300 ms stays apart. In
    // the last, both silences pair with the same black interval, and the two equal results must
    // not appear twice.
    const QList<Case> cases = {
        {{{10000, 10600}}, {{10200, 10900}}, {{10000, 10900}}},
        {{{10000, 10500}}, {{10200, 10700}}, {}},                                                // span 700 ms
        {{{10000, 12000}}, {{11900, 13000}}, {}},                                                // overlap 100 ms
        {{{10000, 10900}, {11100, 12000}}, {{10000, 10900}, {11100, 12000}}, {{10000, 12000}}},  // gap 200 ms
        {{{10000, 10900}, {11200, 12000}}, {{10000, 10900}, {11200, 12000}}, {{10000, 10900}, {11200, 12000}}},
        {{{10000, 13000}}, {{10000, 11000}, {11100, 12500}}, {{10000, 13000}}},  // one black, two silences
    };
    for (const Case& c : cases) {
        QList<std::pair<qint64, qint64>> got;
        for (const AdBreakCandidate& b : combineAdBreakSignals(c.black, c.silence)) {
            // Only the times differ between the cases. Confidence and signal names are the same
            // for each break, also for one that was merged from several.
            got.append({b.startMs, b.endMs});
            EXPECT_DOUBLE_EQ(b.confidence, 0.82);
            EXPECT_EQ(b.signalNames, (QStringList{QStringLiteral("black_frames"), QStringLiteral("silence")}));
        }
        EXPECT_EQ(got, c.breaks);
    }
}

// Runs detection on a real recording, then stores the result twice and reads the table directly.
TEST(AdBreakScan, FindsTheBlackSilentGapAndStoresIt)
{
    transcodetest::ToolsFolder tools;
    test::TempDir dir;
    const QString recording = recordingWithBreak(dir.filePath(QStringLiteral("rec.mkv")));
    ASSERT_FALSE(recording.isEmpty());
    test::InMemorySecureStore keys;
    syncWait(keys.write(QStringLiteral("app_db_key"), QString::fromLatin1(QByteArray(32, '\x2a').toBase64())));
    db::DatabaseOpenConfig config;
    config.locations = {dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                        dir.filePath(QStringLiteral("old"))};
    config.store = &keys;
    db::AppDatabase database(db::createLazyDatabaseConnection(config));

    AdBreakScanner scanner(database);
    const QList<AdBreakCandidate> breaks = syncWait(scanner.detect(recording));
    // Stops the test unless there is exactly one break, since the lines below index into the list.
    ASSERT_EQ(breaks.size(), 1);
    // The detectors work on whole frames and sound blocks, and the encode shifts times a little,
    // so the edges may be off by up to 250 ms: 3750 to 4250 for the start.
    EXPECT_NEAR(double(breaks[0].startMs), 4000, 250);
    EXPECT_NEAR(double(breaks[0].endMs), 5500, 250);
    EXPECT_EQ(syncWait(scanner.scanAndStore(recording)), 1);
    EXPECT_EQ(syncWait(scanner.scanAndStore(recording)), 1);  // replaces, never adds
    // Asks the database again at each call and without a filter, so rows left over from an earlier
    // scan, or stored for another file, would show in the count.
    const auto rows = [&] {
        const db::QueryResult r = syncWait(database.select(
            QStringLiteral("SELECT kind, detector_signals_json, review_status FROM media_item_segments")));
        return r.rows;
    };
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0][0].text(), QStringLiteral("ad_break"));
    EXPECT_EQ(rows()[0][1].text(), QStringLiteral(R"({"signals":["black_frames","silence"]})"));
    EXPECT_EQ(rows()[0][2].text(), QStringLiteral("pending"));

    // A file without a gap stores nothing and leaves the earlier rows alone.
    const QString plain = dir.filePath(QStringLiteral("plain.mkv"));
    ASSERT_TRUE(runFfmpeg(lavfi(QStringLiteral("testsrc2=size=160x120:duration=3")) +
                          QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), plain}));
    // The single row still there afterwards belongs to the first recording.
    EXPECT_EQ(syncWait(scanner.scanAndStore(plain)), 0);
    EXPECT_EQ(rows().size(), 1u);
}

// Checks the wording and the tables behind the HDR page at their borders, without any file.
TEST(HdrTexts, ExplanationsDeviceRowsAndTags)
{
    // The bitrate warning begins above 20000 kbps, not at it, so 20000 has none and 20001 does.
    EXPECT_FALSE(hdrFormatExplanation(HdrFormat::hdr10, std::nullopt, 20000).contains(QStringLiteral("High bitrate")));
    EXPECT_TRUE(hdrFormatExplanation(HdrFormat::hdr10, std::nullopt, 20001)
                    .endsWith(QStringLiteral(" High bitrate (20001 kbps) — server may struggle to transcode in "
                                             "real-time.")));
    // With no profile known, the text shows a question mark in its place.
    EXPECT_TRUE(hdrFormatExplanation(HdrFormat::dolbyVision, std::nullopt, std::nullopt)
                    .startsWith(QStringLiteral("This file is Dolby Vision Profile ? with")));
    // Looks a device up by name. An unlisted name is reported as a failure, because a plain false
    // would look like a device that can't play the file.
    const auto plays = [](std::optional<int> profile, const QString& device) {
        for (const HdrDeviceRow& r : hdrCompatibilityRows(HdrFormat::dolbyVision, profile))
            if (r.device == device)
                return r.plays;
        ADD_FAILURE() << device.toStdString();
        return false;
    };
    EXPECT_TRUE(plays(8, QStringLiteral("Roku Ultra")));
    EXPECT_TRUE(plays(8, QStringLiteral("Chromecast with Google TV")));
    // The same two devices that play profile 8 refuse profile 5, so the profile has to reach the
    // table and not just the format.
    EXPECT_FALSE(plays(5, QStringLiteral("Roku Ultra")));
    EXPECT_FALSE(plays(5, QStringLiteral("Chromecast with Google TV")));
    EXPECT_EQ(hdrCompatibilityRows(HdrFormat::none, std::nullopt).size(), 1);
    EXPECT_EQ(colorTagLabel(QStringLiteral("bt2020nc")), QStringLiteral("BT.2020 (non-constant luminance)"));
    // A tag without an entry of its own is shown in capitals instead of being left out.
    EXPECT_EQ(colorTagLabel(QStringLiteral("unknown")), QStringLiteral("UNKNOWN"));
    struct Window {
        double duration;
        int length, start;
    };
    // Lengths are whole seconds from 1 to 10: 0.5 is raised to 1 and 7.6 cut to 7. For 7200
    // seconds the preview runs from 3595 to 3605, around the middle at 3600.
    for (const Window& w : {Window{0.5, 1, 0}, Window{10, 10, 0}, Window{7.6, 7, 1}, Window{7200, 10, 3595}}) {
        EXPECT_EQ(sdrPreviewLength(w.duration), w.length) << w.duration;
        EXPECT_EQ(sdrPreviewStart(w.length, w.duration), w.start) << w.duration;
    }
    // No exit code stands for a run that was stopped for taking too long.
    EXPECT_EQ(sdrPreviewFailureText(std::nullopt, {}),
              QStringLiteral("The preview took longer than 5 minutes, so PEL stopped it."));
    // A message that is recognised in the output goes before the exit code. The code is only
    // named, as in the last check, when there is no such line.
    EXPECT_EQ(
        sdrPreviewFailureText(1, {QStringLiteral("x: No such file or directory")}),
        QStringLiteral("PEL could not open the file. It may have been moved, renamed or its drive disconnected."));
    EXPECT_EQ(sdrPreviewFailureText(3, {}),
              QStringLiteral("FFmpeg stopped before the preview was finished (exit code 3)."));
}

TEST(HdrTexts, OnlyAWholeProgressLineCountsAsSeconds)
{
    // Both accepted keys are divided by a million, so 4500000 is 4.5 seconds. Spaces around the
    // line are fine, but text before the key, anything after the digits or capitals make it no
    // progress line, and the clock form is not read.
    const struct {
        const char* line;
        std::optional<double> seconds;
    } cases[] = {
        {"out_time_ms=4500000", 4.5},  // FFmpeg writes microseconds under this key too
        {"out_time_us=1500000", 1.5},           {"  out_time_us=0  ", 0.0},
        {"out_time=00:00:04.50", std::nullopt}, {"out_time_us=4500000 frames", std::nullopt},
        {"out_time_us=45x", std::nullopt},      {"x out_time_us=4500000", std::nullopt},
        {"out_time_us=N/A", std::nullopt},      {"OUT_TIME_US=4500000", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseProgressSeconds(QString::fromLatin1(c.line)), c.seconds) << c.line;
}

TEST(HdrAnalysisRun, AnHdr10FileIsExplainedAndPreviewedInStandardRange)
{
    // Not each FFmpeg build has this encoder, and the HDR10 sample can't be made without it, so
    // the test is skipped instead of failing.
    if (!test::encoderAvailable(QStringLiteral("libx265")))
        GTEST_SKIP() << "no libx265";
    transcodetest::ToolsFolder tools;
    test::TempDir dir;
    const QString hdr = dir.filePath(QStringLiteral("hdr10.mkv"));
    // The colour tags and the x265 parameters mark the generated picture as HDR10. The picture
    // itself is an ordinary test pattern, since the analysis goes by the tags.
    ASSERT_TRUE(
        runFfmpeg(lavfi(QStringLiteral("testsrc2=size=320x240:rate=25:duration=4")) +
                  QStringList{QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-pix_fmt"),
                              QStringLiteral("yuv420p10le"), QStringLiteral("-color_primaries"),
                              QStringLiteral("bt2020"), QStringLiteral("-color_trc"), QStringLiteral("smpte2084"),
                              QStringLiteral("-colorspace"), QStringLiteral("bt2020nc"), QStringLiteral("-x265-params"),
                              QStringLiteral("log-level=error:hdr10=1:max-cll=1000,400"), hdr}));
    QualityAnalysisService quality;
    HdrSimulationService service(quality);
    const HdrAnalysis a = syncWait(service.analyze(hdr));
    EXPECT_EQ(a.formatName, QStringLiteral("hdr10"));
    EXPECT_EQ(a.colorPrimaries, QStringLiteral("bt2020"));
    EXPECT_EQ(a.colorTransfer, QStringLiteral("smpte2084"));
    EXPECT_TRUE(a.explanation.startsWith(QStringLiteral("This file uses HDR10")));
    // HDR10 gets a row for each of eight devices, whereas a file without HDR gets a single row.
    EXPECT_EQ(a.compatibility.size(), 8);

    std::vector<double> reported;
    const SdrPreviewResult r =
        syncWait(service.generateToneMapPreview(hdr, [&reported](double done, int) { reported.push_back(done); }));
    // Puts the message and the detail into the failure output, since a failed preview leaves no
    // value to look at and the lines below read from it.
    ASSERT_TRUE(r.preview) << r.message.toStdString() << " " << r.detail.value_or(QString()).toStdString();
    // The file is 4 seconds long, below the limit of 10, so the preview takes all of it and starts
    // at 0.
    EXPECT_EQ(r.preview->lengthSeconds, 4);
    EXPECT_EQ(r.preview->startSecond, 0);
    EXPECT_TRUE(QFileInfo(r.preview->path).fileName() == QStringLiteral("preview_sdr.mkv"));
    EXPECT_TRUE(QFileInfo(r.preview->path).absolutePath().contains(QStringLiteral("pel_hdr_preview_")));
    EXPECT_FALSE(reported.empty());
    // The frame comes back as the path of an image. Loading it and comparing its size shows that
    // it is a readable picture in the source's dimensions.
    const std::optional<QString> frame = syncWait(service.previewFrame(*r.preview));
    ASSERT_TRUE(frame);
    EXPECT_EQ(QImage(*frame).size(), QSize(320, 240));
    // The preview folder stays until it is removed explicitly, so this has to come after the last
    // use of the preview.
    HdrSimulationService::removePreviewFolder(QFileInfo(r.preview->path).absolutePath());
    EXPECT_FALSE(QFileInfo::exists(r.preview->path));

    // Without its FFmpeg the preview says so and leaves nothing behind.
    HdrSimulationService none(quality, appFfprobePath, [] { return std::optional<QString>(); });
    // The lookup passed to this service finds no FFmpeg, so it has to answer with a message
    // instead of a preview.
    EXPECT_TRUE(syncWait(none.generateToneMapPreview(hdr)).message.startsWith(QStringLiteral("PEL could not find")));
}

}  // namespace
}  // namespace pel
