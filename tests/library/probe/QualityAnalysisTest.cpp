// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "database/schema/Records.h"
#include "library/probe/ProbeOutput.h"
#include "library/probe/QualityAnalysis.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace pel;

namespace {

// These tests follow a file from the ffprobe run to the quality result and on to the database row.
// The service gets the tool's path from a resolver function, so a test can hand it the real
// ffprobe, no tool at all, or a shell script that fixes the output, exit code or delay. Tests with
// the real tool generate small media files first. Failures come back inside the result and not as
// exceptions, so the tests read the exit code, the error text and the log to tell one kind from
// another.
ToolResolver realFfprobe()
{
    return [] { return std::optional<QString>(test::ffprobePath()); };
}

// A stand-in ffprobe: a shell script with the given body.
ToolResolver scriptedFfprobe(const test::TempDir& dir, const QString& body)
{
    // The script's name is fixed, so within one folder a new script takes the place of the last.
    // Run each one before writing the next.
    const QString path = dir.write("fake-ffprobe", ("#!/bin/sh\n" + body + "\n").toUtf8());
    // Without the execute permission the script could not be started as a program.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The path is captured by value because the resolver is called after this function has
    // returned.
    return [path] { return std::optional<QString>(path); };
}

// Callers often pass a temporary service. It lives until the full expression ends, and the wait
// happens inside this call, so the service outlasts its work.
QualityAnalysisResult score(const QualityAnalysisService& service, const QString& path)
{
    return test::await(service.scoreFile(path));
}

TEST(QualityScore, Examples)
{
    // The expected figures fit a sum: height / 100, a codec share, and shares for HDR and the
    // verdict. 1080 with vp9 gives just 10.8, 2160 with av1 gives 21.6 + 30 = 51.6, and an
    // over-compressed 720 h264 gives 7.2 + 10 - 15 = 2.2. "AVC1" scores as h264 does.
    struct {
        std::optional<int> height;
        std::optional<QString> codec;
        HdrFormat hdr;
        QualityVerdict verdict;
        double expected;
    } cases[] = {
        {1080, "hevc", HdrFormat::hdr10, QualityVerdict::good, 35.8},
        {2160, "av1", HdrFormat::none, QualityVerdict::unknown, 51.6},
        {720, "h264", HdrFormat::none, QualityVerdict::overCompressed, 2.2},
        {std::nullopt, std::nullopt, HdrFormat::none, QualityVerdict::unknown, 0},
        {480, "AVC1", HdrFormat::hlg, QualityVerdict::largerThanNeeded, 14.8},
        {1080, "vp9", HdrFormat::none, QualityVerdict::unknown, 10.8},
    };
    for (const auto& c : cases) {
        QualityAnalysisResult r = QualityAnalysisResult::bare("/x.mkv");
        r.height = c.height;
        r.videoCodec = c.codec;
        r.hdrFormat = c.hdr;
        r.verdict = c.verdict;
        EXPECT_NEAR(r.qualityScore(), c.expected, 1e-9);
    }
}

TEST(QualityScore, ApplyToRowKeepsWhatTheResultLacks)
{
    db::LibraryEpisode row;
    row.tracksJson = QString("old tracks");
    row.frameRate = 23.976;
    row.resolution = QString("1080p");
    row.audioCodec = QString("dts");
    QualityAnalysisResult r = QualityAnalysisResult::bare("/v.mkv");
    r.videoCodec = QString("h264");
    // An empty resolution is present but says nothing, so it must not overwrite the row's "1080p".
    r.resolution = QString("");
    applyQualityResult(row, r);
    EXPECT_EQ(row.videoCodec, "h264");
    EXPECT_EQ(row.audioCodec, std::nullopt);  // always written, absent included
    // The result has no tracks and no frame rate, so the row keeps its old ones. The audio codec
    // above gets no such protection.
    EXPECT_EQ(row.tracksJson, "old tracks");
    EXPECT_EQ(row.frameRate, 23.976);
    EXPECT_EQ(row.resolution, "1080p");
    EXPECT_FALSE(row.isHdr);
    EXPECT_EQ(row.hdrFormat, "none");
    EXPECT_EQ(row.qualityVerdict, "unknown");
    // The result has no height, so the whole score of 10 comes from the h264 codec. The row's own
    // "1080p" does not enter into it.
    EXPECT_NEAR(*row.qualityScore, 10.0, 1e-9);

    r.hdrFormat = HdrFormat::hdr10Plus;
    r.verdict = QualityVerdict::largerThanNeeded;
    r.tracksJson = QString("new");
    // The same call serves film rows. The HDR flag is derived from the format, and both names are
    // written in the spelling that the stored-text readers accept.
    db::LibraryMovie film;
    applyQualityResult(film, r);
    EXPECT_TRUE(film.isHdr);
    EXPECT_EQ(film.hdrFormat, "hdr10Plus");
    EXPECT_EQ(film.qualityVerdict, "largerThanNeeded");
    EXPECT_EQ(film.tracksJson, "new");
}

TEST(QualityScore, FromStoredColumns)
{
    const auto r = QualityAnalysisResult::fromStoredColumns("/a.mkv", QString("hevc"), QString("4K"), 8000, 123, 24.0,
                                                            std::nullopt, QString("dolby_vision"), true,
                                                            QString("over_compressed"));
    // The format text wins over the HDR flag passed beside it, which alone would only give hdr10.
    EXPECT_EQ(r.hdrFormat, HdrFormat::dolbyVision);
    EXPECT_EQ(r.verdict, QualityVerdict::overCompressed);
    EXPECT_EQ(r.bitrateKbps, 8000);
    // The width is not among the stored columns, so a result rebuilt from a row lacks it.
    EXPECT_EQ(r.width, std::nullopt);
}

TEST(QualityAnalysis, BlockedExtensionIsRefusedWithoutProbing)
{
    test::TempDir dir;
    bool asked = false;
    QualityAnalysisService service([&] {
        asked = true;
        return std::optional<QString>(test::ffprobePath());
    });
    LogCapture log;
    const auto r = score(service, dir.write("tool.EXE", "MZ"));
    // The refusal comes before the resolver is even asked for the tool, not merely before the tool
    // is run.
    EXPECT_FALSE(asked);
    EXPECT_EQ(r.videoCodec, std::nullopt);
    EXPECT_TRUE(log.contains("QualityAnalysisService refused blocked extension: .exe"));
}

TEST(QualityAnalysis, MissingFfprobeGivesABareResultAndSaysSo)
{
    test::TempDir dir;
    QualityAnalysisService service([] { return std::optional<QString>(); });
    LogCapture log;
    const auto r = score(service, dir.write("a.mkv", "x"));
    EXPECT_TRUE(r.ffprobeMissing);
    EXPECT_TRUE(r.probeFailed());
    EXPECT_EQ(r.verdict, QualityVerdict::unknown);
    // The missing tool is reported through the result alone; nothing is logged for it.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(QualityAnalysis, RealH264FileWithTaggedAudioTracks)
{
    test::TempDir dir;
    test::MediaSpec spec;
    spec.size = "640x360";
    spec.audioTracks = 2;
    spec.audioLanguages = {"eng", "fre"};
    QString err;
    const QString file = test::makeMedia(dir.filePath("clip.mkv"), spec, &err);
    // Stop here if the file could not be made, since the checks below would then only report
    // follow-on failures.
    ASSERT_FALSE(file.isEmpty()) << err.toStdString();
    const auto r = score(QualityAnalysisService(realFfprobe()), file);
    EXPECT_EQ(r.probeExitCode, 0);
    EXPECT_FALSE(r.probeFailed());
    EXPECT_EQ(r.videoCodec, "h264");
    EXPECT_EQ(r.audioCodec, "aac");
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 360);
    EXPECT_EQ(r.resolution, "360p");
    ASSERT_TRUE(r.frameRate);
    EXPECT_NEAR(*r.frameRate, 25.0, 0.01);
    EXPECT_EQ(r.hdrFormat, HdrFormat::none);
    EXPECT_EQ(r.formatName, "matroska,webm");
    ASSERT_TRUE(r.durationSeconds);
    EXPECT_NEAR(*r.durationSeconds, 2.0, 0.2);
    ASSERT_TRUE(r.tracksJson);
    const auto inv = TrackInventory::decode(r.tracksJson);
    ASSERT_TRUE(inv);
    ASSERT_EQ(inv->tracks.size(), 2);
    // The video stream takes index 0, so the first audio track is 1. Track indexes are the file's
    // stream numbers, not positions in this list.
    EXPECT_EQ(inv->tracks[0].index, 1);
    EXPECT_EQ(inv->tracks[0].language, "eng");
    EXPECT_EQ(inv->tracks[1].language, "fre");
    EXPECT_EQ(inv->tracks[0].channels, 1);
    // The exact verdict depends on how tightly the encoder packed the clip, so only the fact that
    // one was reached is checked. That already needs a known codec and a bits-per-pixel figure.
    EXPECT_NE(r.verdict, QualityVerdict::unknown);
}

TEST(QualityAnalysis, OtherCodecsWhereTheEncodersExist)
{
    struct {
        const char* encoder;
        const char* codec;
    } cases[] = {{"libx265", "hevc"}, {"libaom-av1", "av1"}, {"libsvtav1", "av1"}};
    for (const auto& c : cases) {
        // An encoder that is not installed is passed over silently, so on a machine with none of
        // them this test succeeds without checking a codec.
        if (!test::encoderAvailable(c.encoder))
            continue;
        test::TempDir dir;
        test::MediaSpec spec;
        spec.videoCodec = c.encoder;
        spec.seconds = 1;
        spec.audioTracks = 0;
        // libaom is very slow at its default setting; this picks a fast one to keep the test
        // short.
        if (QString(c.encoder) == "libaom-av1")
            spec.extraArgs = {"-cpu-used", "8"};
        const QString file = test::makeMedia(dir.filePath("clip.mp4"), spec);
        ASSERT_FALSE(file.isEmpty()) << c.encoder;
        const auto r = score(QualityAnalysisService(realFfprobe()), file);
        EXPECT_EQ(r.videoCodec, c.codec);
        // With no audio or subtitle track the text is absent, not an inventory with an empty list.
        EXPECT_EQ(r.tracksJson, std::nullopt);  // video only
        EXPECT_EQ(r.audioCodec, std::nullopt);
        EXPECT_EQ(r.height, 240);
    }
}

TEST(QualityAnalysis, AudioOnlyFileHasTracksButNoVideo)
{
    test::TempDir dir;
    test::MediaSpec spec;
    // An empty video codec asks for a file without a video stream.
    spec.videoCodec.clear();
    spec.audioLanguages = {"ger"};
    const QString file = test::makeMedia(dir.filePath("song.mka"), spec);
    ASSERT_FALSE(file.isEmpty());
    const auto r = score(QualityAnalysisService(realFfprobe()), file);
    EXPECT_EQ(r.videoCodec, std::nullopt);
    EXPECT_EQ(r.frameRate, std::nullopt);
    EXPECT_EQ(r.audioCodec, "aac");
    ASSERT_TRUE(r.tracksJson);
    EXPECT_TRUE(r.tracksJson->contains(R"("l":"ger")"));
}

TEST(QualityAnalysis, UnreadableFileKeepsExitCodeAndError)
{
    test::TempDir dir;
    const QString file = dir.write("garbage.mkv", QByteArray(4096, 'z'));
    const auto r = score(QualityAnalysisService(realFfprobe()), file);
    // The code must be present before it is read: a missing value would mean that the tool never
    // gave one, which is a different failure.
    ASSERT_TRUE(r.probeExitCode);
    EXPECT_NE(*r.probeExitCode, 0);
    EXPECT_FALSE(r.probeErrorText.value_or("").isEmpty());
    // After a failed probe the verdict and HDR format still hold their neutral values, so callers
    // can read them without checking for failure first.
    EXPECT_EQ(r.verdict, QualityVerdict::unknown);
    EXPECT_EQ(r.hdrFormat, HdrFormat::none);
    EXPECT_TRUE(r.probeFailed());
}

// The tool's error output runs over several lines; the failure is told on one,
// with every line's text kept.
TEST(QualityAnalysis, FailureIsToldOnOneLine)
{
    test::TempDir dir;
    struct EmptyFile {
        const char* name;
        QStringList said;
    };
    // The expected parts are ffprobe's own messages, which differ by container: mkv and mp4 give a
    // cause and then a general line, avi only the general one. They are matched as parts because
    // the tool puts other text around them.
    const EmptyFile empties[] = {
        {"empty.mkv", {"EBML header parsing failed", "empty.mkv: Invalid data found when processing input"}},
        {"empty.mp4", {"moov atom not found", "empty.mp4: Invalid data found when processing input"}},
        {"empty.avi", {"empty.avi: Invalid data found when processing input"}},
    };
    for (const EmptyFile& e : empties) {
        SCOPED_TRACE(e.name);
        const auto r = score(QualityAnalysisService(realFfprobe()), dir.write(e.name, QByteArray()));
        ASSERT_TRUE(r.probeFailed());
        const QString line = r.probeFailureLine();
        EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();
        for (const QString& part : e.said)
            EXPECT_TRUE(line.contains(part)) << line.toStdString();
    }

    const QString file = dir.write("a.mkv", "x");
    struct Scripted {
        const char* body;
        const char* line;
    };
    // Lines are trimmed, blank ones dropped and the rest joined with "; ", so three lines become
    // "first; second". The last row exits with 0 but describes no stream, which also counts as a
    // failure.
    const Scripted scripted[] = {
        {"printf 'first\\n\\n  second  \\n' >&2; exit 1", "first; second"},
        {"exit 1", "no usable answer"},
        {"echo '{}'", "no usable answer"},
    };
    for (const Scripted& c : scripted) {
        SCOPED_TRACE(c.body);
        const auto r = score(QualityAnalysisService(scriptedFfprobe(dir, QString::fromLatin1(c.body))), file);
        ASSERT_TRUE(r.probeFailed());
        EXPECT_EQ(r.probeFailureLine(), QString::fromLatin1(c.line));
    }

    // A missing tool has its own wording, so it cannot be mistaken for a file that could not be
    // read.
    const auto missing = score(QualityAnalysisService([] { return std::optional<QString>(); }), file);
    EXPECT_EQ(missing.probeFailureLine(), "ffprobe is not installed");
}

TEST(QualityAnalysis, ScriptedProbeOutputs)
{
    test::TempDir dir;
    const QString file = dir.write("a.mkv", "x");
    // Declared rates of 0/0 send the reader to the frame-time probe (second call).
    const QString json = R"({"streams":[{"index":0,"codec_type":"video","codec_name":"h264","width":1920,)"
                         R"("height":1080,"avg_frame_rate":"0/0","r_frame_rate":"0/0"}],)"
                         R"("format":{"bit_rate":"4999999","size":"100","format_name":"matroska,webm"}})";
    // The script tells the two calls apart by their arguments: the one asking for the format gets
    // the JSON, and the other gets eight frame times. The quoted JSON marker stops the shell from
    // expanding anything in the text.
    const QString body = QString(R"(case "$*" in *show_format*) cat <<'JSON'
%1
JSON
;; *) for t in 0 0.04 0.08 0.12 0.16 0.2 0.24 0.28; do echo "$t,"; done;; esac)")
                             .arg(json);
    const auto r = score(QualityAnalysisService(scriptedFfprobe(dir, body)), file);
    // 4999999 bits per second are cut to 4999 kbps, not rounded to 5000.
    EXPECT_EQ(r.bitrateKbps, 4999);
    ASSERT_TRUE(r.frameRate);
    // The times run from 0 to 0.28 over seven gaps, and 7 / 0.28 = 25.
    EXPECT_NEAR(*r.frameRate, 25.0, 1e-9);
    ASSERT_TRUE(r.bitsPerPixel);
    // The full bit rate is used here and not the cut kbps figure; the tight tolerance would show
    // the difference. The value is about 0.096, inside the h264 range of 0.04 to 0.12, hence the
    // good verdict below.
    EXPECT_NEAR(*r.bitsPerPixel, 4999999.0 / (1920.0 * 1080.0 * 25.0), 1e-12);
    EXPECT_EQ(r.verdict, QualityVerdict::good);
    EXPECT_EQ(r.resolution, "1080p");
    EXPECT_EQ(r.sizeBytes, 100);

    LogCapture log;
    const auto bad = score(QualityAnalysisService(scriptedFfprobe(dir, "echo '{not json'")), file);
    // The tool itself succeeded, so the code stays 0 and only the log line tells that its output
    // could not be read.
    EXPECT_EQ(bad.probeExitCode, 0);
    EXPECT_EQ(bad.videoCodec, std::nullopt);
    EXPECT_TRUE(log.contains("QualityAnalysisService: probe output unreadable for " + file));

    const auto failing = score(QualityAnalysisService(scriptedFfprobe(dir, "echo 'boom' >&2; exit 1")), file);
    EXPECT_EQ(failing.probeExitCode, 1);
    // The error text is kept raw, line break included; trimming and joining are left to the
    // one-line form.
    EXPECT_EQ(failing.probeErrorText, "boom\n");
    EXPECT_EQ(failing.path, file);
}

// Numbers out of range read as no reading, never as a wrapped or infinite value.
TEST(QualityAnalysis, OutOfRangeProbeNumbersAreNoReading)
{
    const auto read = [](const QString& video, const QString& format) {
        const QString text = R"({"streams":[{"codec_type":"video","codec_name":"h264",%1}],"format":{%2}})";
        // Both parts go in with a single arg call, so a percent sign inside the first could not be
        // taken for a placeholder. The probe is read directly, without running a tool.
        return resultFromProbe("/m/a.mkv", *parseJson(text.arg(video, format).toUtf8()));
    };
    // Each value breaks in its own way: the width is 2^32 + 1 and would wrap to 1, the rate
    // divides to infinity, and the bit rate lies below the 64-bit minimum. The resolution label
    // goes missing along with the height.
    const auto huge = read(R"("width":"4294967297","height":"1e300","avg_frame_rate":"1e308/1e-308")",
                           R"("size":"1e300","bit_rate":"-1e19")");
    EXPECT_EQ(huge.width, std::nullopt);
    EXPECT_EQ(huge.height, std::nullopt);
    EXPECT_EQ(huge.sizeBytes, std::nullopt);
    EXPECT_EQ(huge.bitrateKbps, std::nullopt);
    EXPECT_EQ(huge.frameRate, std::nullopt);
    EXPECT_EQ(huge.resolution, std::nullopt);

    // 25/-1 is a negative rate and is refused. Bits per pixel then goes missing too, although size
    // and bit rate are fine, because it is worked out per frame.
    const auto negative = read(R"("width":"1920","height":"1080","r_frame_rate":"25/-1")", R"("bit_rate":"5000000")");
    EXPECT_EQ(negative.frameRate, std::nullopt);
    EXPECT_EQ(negative.bitsPerPixel, std::nullopt);

    // A whole number written as "1080.0" is accepted. The size is checked only against the 64-bit
    // range, so -2e18 passes even though it is negative.
    const auto fine = read(R"("width":"1920","height":"1080.0","r_frame_rate":"25/1")", R"("size":"-2e18")");
    EXPECT_EQ(fine.height, 1080);
    EXPECT_EQ(fine.sizeBytes, qint64(-2000000000000000000));
    EXPECT_EQ(fine.frameRate, 25.0);
}

TEST(QualityAnalysis, HungProbeTimesOut)
{
    test::TempDir dir;
    const QString file = dir.write("a.mkv", "x");
    LogCapture log;
    // With exec the shell turns into the sleep process instead of starting a child, so stopping
    // the tool stops the sleep too. The limit of 200 ms keeps the test far shorter than the 30
    // seconds asked for.
    QualityAnalysisService service(scriptedFfprobe(dir, "exec sleep 30"), std::chrono::milliseconds(200));
    const auto r = score(service, file);
    // The script never exits by itself, so both the code 124 and the text "timeout" are set on the
    // service's side. The shell's timeout command uses the same code.
    EXPECT_EQ(r.probeExitCode, 124);
    EXPECT_EQ(r.probeErrorText, "timeout");
    EXPECT_TRUE(r.probeFailed());
    EXPECT_TRUE(log.contains("QualityAnalysisService: FFprobe timed out on " + file));
}

}  // namespace
