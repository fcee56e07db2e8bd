// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "library/storage/Fingerprint.h"
#include "library/storage/IntegrityService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace pel;

namespace {

// Checks how a media file is judged, from the wording of single probe errors up to whole runs with
// a real ffprobe. `judgeReadability` and its helpers are fed values directly, so their rules are
// tested without files. The `IntegrityService` tests then follow a file through the extension
// block, the existence check, the fingerprint comparison and the probe. The service gets ffprobe
// through a resolver callback, which lets a test supply the real tool, none at all, or a script
// that hangs, and notice whether it was asked for.
ToolResolver realFfprobeIntegrityService()
{
    return [] { return std::optional<QString>(test::ffprobePath()); };
}

// An empty optional stands for "no ffprobe available", which is different from a probe that runs
// and fails.
ToolResolver noFfprobe()
{
    return [] { return std::optional<QString>(); };
}

// Several rows break more than one rule, and the expected detail shows which one wins. The
// `film.MP4` row has no video stream but is reported as a bare audio stream, so the bare-stream
// rule comes before the missing-video rule. Its format `EAC3` and its extension also show that
// both are compared without regard to case.
TEST(Readability, JudgementRulesInOrder)
{
    // Sizes are shown in units of 1024 bytes: 5000 / 1024 is 4.88, shown as 4.9 KB, while 20000 /
    // 1024 is 19.5 and comes out as 20 KB in a later row.
    const QString cutShort = "The file is cut short: it claims 1200.0 seconds of video but holds only 4.9 KB.";
    const QString bareVideo =
        "Damaged file: its header is empty, so it reads as a bare video stream and players show a wrong length or "
        "refuse it. It cannot be repaired.";
    struct {
        bool failed;
        // An empty duration switches the cut-short rule off, since there is no claimed length to
        // hold against the size: 5000 bytes pass without a duration but fail with 1200 seconds.
        std::optional<double> duration;
        std::optional<qint64> size;
        std::optional<QString> format;
        bool hasVideo;
        QString path;
        // Error text alone does not condemn a file that the probe could open: "File ended
        // prematurely" does, "some harmless warning" does not and leaves no detail either.
        std::optional<QString> error;
        std::optional<QString> detail;
        IntegrityStatus status;
    } cases[] = {
        {true,
         {},
         {},
         {},
         true,
         "/a.mkv",
         "[mov,mp4 @ 0x1] moov atom not found\n/a.mkv: Invalid data found",
         QString("moov atom not found; Invalid data found"),
         IntegrityStatus::structuralError},
        {true,
         {},
         {},
         {},
         true,
         "/a.mkv",
         std::nullopt,
         QString("The media probe could not open the file and said nothing about why."),
         IntegrityStatus::structuralError},
        {false, 10, 1000000, QString("h264"), true, "/m/film.mkv", {}, bareVideo, IntegrityStatus::structuralError},
        {false, 10, 1000000, QString("h264"), true, "/m/film.h264", {}, std::nullopt, IntegrityStatus::ok},
        {false,
         10,
         1000000,
         QString("EAC3"),
         false,
         "/m/film.MP4",
         {},
         QString(bareVideo).replace("bare video", "bare audio"),
         IntegrityStatus::structuralError},
        {false, 10, 1000000, QString("matroska,webm"), true, "/m/a.mkv", QString("  [x] File ended prematurely "),
         QString("File ended prematurely"), IntegrityStatus::structuralError},
        {false, 10, 1000000, QString("matroska,webm"), true, "/m/a.mkv", QString("some harmless warning"), std::nullopt,
         IntegrityStatus::ok},
        {false,
         10,
         1000000,
         QString("matroska,webm"),
         false,
         "/m/a.mkv",
         {},
         QString("The file has no video stream the media probe can read."),
         IntegrityStatus::structuralError},
        {false, 1200, 5000, QString("matroska,webm"), true, "/m/a.mkv", {}, cutShort, IntegrityStatus::structuralError},
        {false,
         100,
         20000,
         QString("mov"),
         true,
         "/m/a.mp4",
         {},
         QString("The file is cut short: it claims 100.0 seconds of video but holds only 20 KB."),
         IntegrityStatus::structuralError},
        {false, std::nullopt, 5000, QString("mov"), true, "/m/a.mp4", {}, std::nullopt, IntegrityStatus::ok},
        {false, 1, 2000, QString("mov"), true, "/m/a.mp4", {}, std::nullopt, IntegrityStatus::ok},
    };
    for (const auto& c : cases) {
        const ReadabilityVerdict v =
            judgeReadability(c.failed, c.duration, c.size, c.format, c.hasVideo, c.path, c.error);
        EXPECT_EQ(v.detail, c.detail) << c.path.toStdString() << " " << c.format.value_or("-").toStdString();
        EXPECT_EQ(v.status, c.status) << c.path.toStdString();
    }
}

// Covers the path from raw ffprobe output to one short line: each line loses its bracketed tag or
// its prefix up to the colon, then the useful lines are joined and the result is capped in length.
TEST(Readability, ErrorSummaries)
{
    EXPECT_EQ(cleanProbeErrorLine("[matroska,webm @ 0x55d] EBML header parsing failed"), "EBML header parsing failed");
    EXPECT_EQ(cleanProbeErrorLine("/m/a.mp4: Invalid data found when processing input"),
              "Invalid data found when processing input");
    EXPECT_EQ(cleanProbeErrorLine("Error: x"), "x");
    // With nothing after the colon there is no message to keep, so the prefix stays and just the
    // trailing space goes.
    EXPECT_EQ(cleanProbeErrorLine("ends with: "), "ends with:");
    // Without a closing bracket the tag has no end, so the line is left as it is.
    EXPECT_EQ(cleanProbeErrorLine("[unclosed tag"), "[unclosed tag");
    // Carriage returns and the blank line are dropped, and the fourth message, `d`, falls outside
    // the limit of three.
    EXPECT_EQ(summariseProbeErrors(QString("a\r\n\r\nb\nc\nd")), "a; b; c");
    // Both lines are nothing but tags and would clean away to an empty text, so the raw output is
    // returned instead.
    EXPECT_EQ(summariseProbeErrors(QString("[x]\n[y]")), "[x]\n[y]");
    const QString longLine(400, 'e');
    // The cap is 300 characters with the dots included: 297 + 3. A text of exactly 300 is still
    // returned whole, as the next check shows.
    EXPECT_EQ(summariseProbeErrors(longLine), longLine.left(297) + "...");
    EXPECT_EQ(summariseProbeErrors(QString(300, 'e')), QString(300, 'e'));
    // A bare stream counts as damage when the extension promises a container. An unknown format,
    // an extension left empty by a final dot, and a name without an extension give no such
    // contradiction.
    EXPECT_EQ(bareStreamDamage(std::nullopt, "/a.mkv"), std::nullopt);
    EXPECT_EQ(bareStreamDamage(QString("h264"), "/a.mkv."), std::nullopt);
    EXPECT_EQ(bareStreamDamage(QString("h264"), "/noext"), std::nullopt);
}

// The file is not created, yet the status is ok and not `fileNotFound`, so the extension is
// checked before the disk is touched. `.MSI` is logged as `.msi`, which shows that the check
// ignores case.
TEST(Integrity, BlockedExtensionIsNotOpened)
{
    test::TempDir dir;
    LogCapture log;
    // Set by the resolver, so it stays false as long as the service does not even look for
    // ffprobe.
    bool asked = false;
    IntegrityService service([&] {
        asked = true;
        return std::optional<QString>();
    });
    const auto r = test::await(service.hashFile(dir.filePath("setup.MSI")));
    EXPECT_EQ(r.status, IntegrityStatus::ok);
    EXPECT_EQ(r.fingerprint, std::nullopt);
    EXPECT_EQ(r.detail, std::nullopt);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(log.contains("IntegrityService refused blocked extension: .msi"));
}

// An expected fingerprint is passed as well, to show that a vanished file is reported as not found
// and not as a mismatch.
TEST(Integrity, MissingFileNeverRunsTheProbe)
{
    test::TempDir dir;
    bool asked = false;
    IntegrityService service([&] {
        asked = true;
        return std::optional<QString>(test::ffprobePath());
    });
    const auto r = test::await(service.hashFile(dir.filePath("gone.mkv"), QString("abc")));
    EXPECT_EQ(r.status, IntegrityStatus::fileNotFound);
    EXPECT_EQ(r.detail, "File no longer exists at this path");
    EXPECT_FALSE(asked);
    // The early return must still carry a time of checking.
    EXPECT_TRUE(r.checkedAt.isValid());
}

TEST(Integrity, GoodFileAndFingerprintComparison)
{
    test::TempDir dir;
    const QString file = test::makeMedia(dir.filePath("ok.mkv"));
    ASSERT_FALSE(file.isEmpty());
    IntegrityService service(realFfprobeIntegrityService());
    const auto first = test::await(service.hashFile(file));
    EXPECT_EQ(first.status, IntegrityStatus::ok) << first.detail.value_or("").toStdString();
    EXPECT_EQ(first.fingerprint, fingerprintFileNow(file));
    EXPECT_EQ(first.detail, std::nullopt);
    EXPECT_EQ(test::await(service.hashFile(file, first.fingerprint)).status, IntegrityStatus::ok);
    // An empty expected fingerprint means there is nothing to compare with, just as when none is
    // passed; `0000` below is a real value and does not match.
    EXPECT_EQ(test::await(service.hashFile(file, QString(""))).status, IntegrityStatus::ok);
    EXPECT_EQ(test::await(service.hashFile(file, QString("0000"))).status, IntegrityStatus::hashMismatch);
}

TEST(Integrity, MismatchWinsOverDamage)
{
    test::TempDir dir;
    // 3000 equal bytes are no Matroska file, and `ffff` cannot equal a SHA-256 text, so damage and
    // mismatch are both present and the status has to pick one.
    const QString file = dir.write("junk.mkv", QByteArray(3000, 'q'));
    const auto r = test::await(IntegrityService(realFfprobeIntegrityService()).hashFile(file, QString("ffff")));
    EXPECT_EQ(r.status, IntegrityStatus::hashMismatch);
    EXPECT_TRUE(r.detail.has_value());  // what ffprobe said is still reported
}

TEST(Integrity, RealDamagedFiles)
{
    test::TempDir dir;
    IntegrityService service(realFfprobeIntegrityService());

    // An MP4 cut short loses its index at the end.
    test::MediaSpec spec;
    spec.seconds = 3;
    const QString whole = test::makeMedia(dir.filePath("whole.mp4"), spec);
    ASSERT_FALSE(whole.isEmpty());
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The first half of the file keeps the start of the MP4 but not the `moov` atom, which the
    // muxer writes last by default and without which the streams cannot be read.
    const QString cut = dir.write("cut.mp4", in.read(in.size() / 2));
    const auto r = test::await(service.hashFile(cut));
    EXPECT_EQ(r.status, IntegrityStatus::structuralError);
    EXPECT_TRUE(r.detail.value_or("").contains("moov atom not found")) << r.detail.value_or("").toStdString();

    // Audio without video.
    test::MediaSpec audio;
    audio.videoCodec.clear();
    const QString song = test::makeMedia(dir.filePath("song.mka"), audio);
    ASSERT_FALSE(song.isEmpty());
    const auto a = test::await(service.readabilityProbe(song));
    EXPECT_EQ(a.status, IntegrityStatus::structuralError);
    EXPECT_EQ(a.detail, "The file has no video stream the media probe can read.");

    // A bare H.264 stream dressed up as a container.
    test::MediaSpec raw;
    raw.audioTracks = 0;
    // `-f h264` overrides the container that ffmpeg would choose from `.mkv`. The audio track is
    // removed because the raw H.264 format holds a single video stream.
    raw.extraArgs = {"-f", "h264"};
    const QString bare = test::makeMedia(dir.filePath("bare.mkv"), raw);
    ASSERT_FALSE(bare.isEmpty());
    const auto b = test::await(service.readabilityProbe(bare));
    EXPECT_EQ(b.status, IntegrityStatus::structuralError);
    EXPECT_TRUE(b.detail.value_or("").startsWith("Damaged file: its header is empty, so it reads as a bare video"));
}

// The same kind of junk is called damaged when ffprobe is there to read it. Without the tool no
// verdict on readability is given, and with no expected fingerprint there is nothing to mismatch.
TEST(Integrity, WithoutPackagedFfprobeOnlyTheHashCounts)
{
    test::TempDir dir;
    const QString file = dir.write("junk.mkv", QByteArray(100, 'q'));
    const auto r = test::await(IntegrityService(noFfprobe()).hashFile(file));
    EXPECT_EQ(r.status, IntegrityStatus::ok);
    EXPECT_EQ(r.detail, std::nullopt);
}

TEST(Integrity, HungProbeTimesOutAsStructuralError)
{
    test::TempDir dir;
    // `exec` makes the sleep take over the shell's process, so ending that process ends the sleep
    // too and leaves no child holding the output open.
    const QString fake = dir.write("ffprobe", "#!/bin/sh\nexec sleep 30\n");
    // Without the execute bit the script could not start, and the test would meet a failed start
    // in place of a time-out.
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString file = dir.write("a.mkv", "x");
    LogCapture log;
    // The limit of 200 ms is far below the script's 30 seconds, so the outcome does not depend on
    // how fast the machine is.
    IntegrityService service([fake] { return std::optional<QString>(fake); }, std::chrono::milliseconds(200));
    const auto r = test::await(service.readabilityProbe(file));
    EXPECT_EQ(r.status, IntegrityStatus::structuralError);
    EXPECT_EQ(r.detail, "timeout");
    EXPECT_TRUE(log.contains("IntegrityService: FFprobe timed out on " + file));
}

}  // namespace
