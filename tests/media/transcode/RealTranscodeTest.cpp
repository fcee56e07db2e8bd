// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/process/ChildProcesses.h"
#include "core/settings/PreferencesAccess.h"
#include "media/encoding/GpuCapabilityService.h"
#include "media/encoding/TranscodeArgs.h"
#include "media/transcode/FfmpegEngine.h"
#include "tests/media/transcode/TranscodeTestSupport.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::transcodetest;

// One source and the capabilities this computer really has, shared by the
// suite: a short clip with two audio tracks, a SubRip and a picture subtitle,
// and a 10-bit HDR10 HEVC clip.
class RealTranscodes : public ::testing::Test {
protected:
    // GoogleTest runs this once, before the first test of the suite, so the costly clips and the
    // hardware detection are shared. A failed ASSERT returns from here at once and leaves the
    // later pointers null.
    static void SetUpTestSuite()
    {
        tools = new ToolsFolder;
        media = new test::TempDir;
        test::MediaSpec spec;
        spec.seconds = 1;
        spec.size = QStringLiteral("160x120");
        spec.audioTracks = 2;
        spec.audioLanguages = {QStringLiteral("eng"), QStringLiteral("fra")};
        spec.subtitleCodecs = {QStringLiteral("subrip"), QStringLiteral("dvdsub")};
        QString error;
        source = test::makeMedia(media->filePath(QStringLiteral("source.mkv")), spec, &error);
        ASSERT_FALSE(source.isEmpty()) << error.toStdString();
        // Probed once here and handed to each run that reads this clip.
        inventory = new TrackInventory(TrackInventory::fromProbe(probeStreams(source)));

        test::MediaSpec hdr;
        hdr.seconds = 1;
        hdr.size = QStringLiteral("160x120");
        hdr.audioTracks = 1;
        hdr.videoCodec = QStringLiteral("libx265");
        hdr.pixelFormat = QStringLiteral("yuv420p10le");
        // The HDR10 colour description is given twice, to libx265 and through ffmpeg's own colour
        // options. The tone-mapping test checks the transfer and pixel format of this clip before
        // relying on it.
        hdr.extraArgs = {QStringLiteral("-x265-params"),
                         QStringLiteral("log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc"),
                         QStringLiteral("-color_primaries"),
                         QStringLiteral("bt2020"),
                         QStringLiteral("-color_trc"),
                         QStringLiteral("smpte2084"),
                         QStringLiteral("-colorspace"),
                         QStringLiteral("bt2020nc")};
        hdrSource = test::makeMedia(media->filePath(QStringLiteral("hdr10.mkv")), hdr, &error);
        ASSERT_FALSE(hdrSource.isEmpty()) << error.toStdString();

        MemoryPreferences preferences;
        GpuCapabilityService gpu(&preferences);
        // The result is moved to the heap because the service and its preferences are locals that
        // end with this function, while the tests need the capabilities until teardown.
        caps = new GpuCapabilities(test::await(gpu.detect()));
    }
    static void TearDownTestSuite()
    {
        // Objects go in the reverse order of their creation, so the folders outlive what was made
        // with them. Deleting a null pointer does nothing, which covers a setup that stopped
        // early.
        delete caps;
        delete inventory;
        delete media;
        delete tools;
    }

    // Runs one conversion to its end and returns the engine's result, where the tests take 0 as
    // success. The HDR format comes before the preset here but is the engine's last argument, so a
    // caller that wants just a preset passes std::nullopt first.
    int transcode(const TranscodeProfile& profile, const QString& input, const QString& output,
                  const std::optional<QString>& hdr = std::nullopt, const std::optional<QString>& preset = std::nullopt)
    {
        // The free-space guard has its own test; these runs write a few kilobytes.
        FfmpegEngine engine(&children, resolveBundledFfmpegPath,
                            [](QString, qint64 bytes) -> QCoro::Task<FreeSpaceCheck> {
                                co_return FreeSpaceCheck::forRequest(bytes, std::nullopt);
                            });
        // The inventory describes the main clip with its two audio tracks and subtitles. The HDR
        // clip has one audio track, so it must not be given that inventory.
        return test::await(engine.transcode(profile, input, output, preset, std::nullopt, *caps,
                                            input == source ? std::optional<TrackInventory>(*inventory) : std::nullopt,
                                            {}, hdr));
    }

    static inline ToolsFolder* tools = nullptr;
    static inline test::TempDir* media = nullptr;
    static inline QString source;
    static inline QString hdrSource;
    static inline GpuCapabilities* caps = nullptr;
    static inline TrackInventory* inventory = nullptr;
    // Not static, so each test gets its own tracker and a count at the end of a test covers that
    // test's runs alone.
    ChildProcesses children;
};

namespace {

// Reads a text field of the first video stream. A missing field or a file without video gives an
// empty string, so a check that two values differ also passes when the field is absent.
QString firstVideo(const Json& probe, const char* key)
{
    for (const Json& s : probe.value("streams", Json::array()))
        if (s.value("codec_type", std::string()) == "video")
            return QString::fromStdString(s.value(key, std::string()));
    return {};
}

}  // namespace

TEST_F(RealTranscodes, EveryCpuBuiltInGivesWhatItPromises)
{
    // No silent skip: the software encoders the built-ins need are here.
    for (const char* needed : {"libx264", "libx265", "libsvtav1"})
        ASSERT_TRUE(caps->softwareEncoders.contains(QLatin1String(needed))) << needed;

    // Each row is what ffprobe should report for one built-in. The Matroska rows with subtitles
    // keep both tracks. The MP4 rows have at most one, because the picture subtitle holds no text
    // that could become mov_text.
    const struct {
        qint64 id;
        const char* video;
        const char* audio;
        const char* subtitles;  // comma-separated
        const char* format;
    } expected[] = {
        {-1, "h264", "aac", "mov_text", "mov,mp4"},
        {-2, "hevc", "aac", "subrip,dvd_subtitle", "matroska"},
        {-3, "hevc", "aac", "subrip,dvd_subtitle", "matroska"},
        {-4, "h264", "aac", "mov_text", "mov,mp4"},
        {-5, "h264", "aac", "", "mov,mp4"},
        {-6, "av1", "opus", "subrip,dvd_subtitle", "matroska"},
        {-11, "av1", "aac", "subrip,dvd_subtitle", "matroska"},
        {-12, "av1", "aac", "subrip,dvd_subtitle", "matroska"},
        {-13, "av1", "opus", "", "matroska,webm"},
        {-14, "av1", "aac", "subrip,dvd_subtitle", "matroska"},
        {-7, "hevc", "aac", "subrip,dvd_subtitle", "matroska"},
        {-8, "h264", "aac", "subrip,dvd_subtitle", "matroska"},
        {-9, "h264", "aac", "", "mov,mp4"},
        {-10, "hevc", "aac", "subrip,dvd_subtitle", "matroska"},
    };
    test::TempDir out;
    for (const auto& e : expected) {
        // Leaving out the GPU makes the outcome depend on the software encoders checked above and
        // not on the graphics card.
        const TranscodeProfile profile = builtInTranscodeProfile(e.id)->withoutGpu();
        // The ids are negative, so the sign is turned to get names such as "out4.", and the
        // profile's container supplies the extension.
        const QString output = out.filePath(QStringLiteral("out%1.").arg(-e.id) + profile.outputContainer);
        // Stops the test on failure, since probing an incomplete output would add misleading
        // errors.
        ASSERT_EQ(transcode(profile, source, output), 0) << profile.name.toStdString();
        const Json probe = probeStreams(output);
        EXPECT_EQ(streamCodecs(probe, "video"), QStringList{QString::fromLatin1(e.video)}) << e.id;
        // A list of two equal entries: both audio tracks of the source must survive, not just the
        // first.
        EXPECT_EQ(streamCodecs(probe, "audio"), QStringList(2, QString::fromLatin1(e.audio))) << e.id;
        // With no subtitle streams the join gives an empty string, which matches the rows that
        // expect none.
        EXPECT_EQ(streamCodecs(probe, "subtitle").join(u','), QLatin1String(e.subtitles)) << e.id;
        // ffprobe names a whole family of formats, such as "mov,mp4,m4a" and more, so the start
        // alone is compared.
        EXPECT_TRUE(QString::fromStdString(probe["format"].value("format_name", std::string()))
                        .startsWith(QLatin1String(e.format)))
            << e.id;
        // The source is 120 lines high and the output must be 720, so this profile also scales
        // small pictures up.
        if (e.id == -4) {
            EXPECT_EQ(firstVideo(probe, "pix_fmt"), QStringLiteral("yuv420p"));
            EXPECT_EQ(probe["streams"][0].value("height", 0), 720);
        }
    }
    // After all the runs no child process may still be tracked.
    EXPECT_EQ(children.trackedCount(), 0);
}

TEST_F(RealTranscodes, SpeechBoostReencodesTheSound)
{
    test::TempDir out;
    const QString output = out.filePath(QStringLiteral("boost.mkv"));
    // Profile -2 gives HEVC and two AAC tracks without a preset as well, so these checks show that
    // adding one still succeeds and loses no track.
    ASSERT_EQ(transcode(builtInTranscodeProfile(-2)->withoutGpu(), source, output, std::nullopt,
                        QStringLiteral("speech_boost?d=6&e=strong")),
              0);
    const Json probe = probeStreams(output);
    EXPECT_EQ(streamCodecs(probe, "audio"), (QStringList{QStringLiteral("aac"), QStringLiteral("aac")}));
    EXPECT_EQ(streamCodecs(probe, "video"), QStringList{QStringLiteral("hevc")});
}

TEST_F(RealTranscodes, Hdr10ComesOutSdrWhenToneMapped)
{
    const Json in = probeStreams(hdrSource);
    // Without a true 10-bit HDR10 input the checks below would prove nothing, so the test stops
    // here if the clip is not one.
    ASSERT_EQ(firstVideo(in, "color_transfer"), QStringLiteral("smpte2084"));
    ASSERT_EQ(firstVideo(in, "pix_fmt"), QStringLiteral("yuv420p10le"));
    test::TempDir out;
    // One profile for each video codec: -7 is HEVC, -14 is AV1 and -1 is H.264.
    for (const qint64 id : {-7, -14, -1}) {
        const TranscodeProfile profile = builtInTranscodeProfile(id)->withoutGpu();
        const QString output = out.filePath(QStringLiteral("sdr%1.").arg(-id) + profile.outputContainer);
        ASSERT_EQ(transcode(profile, hdrSource, output, QStringLiteral("hdr10")), 0) << id;
        const Json probe = probeStreams(output);
        EXPECT_EQ(firstVideo(probe, "pix_fmt"), QStringLiteral("yuv420p")) << id;
        EXPECT_NE(firstVideo(probe, "color_transfer"), QStringLiteral("smpte2084")) << id;
    }
    // Space Saver with libx265 keeps the 10-bit picture.
    const QString kept = out.filePath(QStringLiteral("kept.mkv"));
    // Profile -7 also writes HEVC but comes out in 8 bits above, so the profile decides on tone
    // mapping and not the codec.
    ASSERT_EQ(transcode(builtInTranscodeProfile(-2)->withoutGpu(), hdrSource, kept, QStringLiteral("hdr10")), 0);
    EXPECT_EQ(firstVideo(probeStreams(kept), "pix_fmt"), QStringLiteral("yuv420p10le"));
}
