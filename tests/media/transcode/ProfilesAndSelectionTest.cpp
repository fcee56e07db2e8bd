// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/schema/Records.h"
#include "media/encoding/TranscodeProfile.h"
#include "media/transcode/ConversionActions.h"
#include "tests/media/transcode/TranscodeTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::transcodetest;

namespace {

GpuCapabilities withEncoders(QStringList listed, QStringList verified, QStringList software = {})
{
    GpuCapabilities caps = softwareOnly(std::move(software));
    for (const QString& name : listed)
        caps.encoders << knownEncoder(name);
    caps.verified = verified;
    for (const HwCodecEntry& e : caps.encoders) {
        if (verified.contains(e.name) && e.codec == QLatin1String("av1"))
            caps.av1Enc = true;
        if (verified.contains(e.name) && e.codec == QLatin1String("hevc"))
            caps.hevcEnc = true;
    }
    return caps;
}

}  // namespace

TEST(TranscodeProfiles, BuiltInsInTableOrder)
{
    const QList<TranscodeProfile> all = builtInTranscodeProfiles();
    QList<qint64> ids;
    for (const TranscodeProfile& p : all) {
        ids << p.id;
        EXPECT_TRUE(p.isBuiltIn);
        EXPECT_EQ(p.engineId, QStringLiteral("ffmpeg_bundled"));
        EXPECT_TRUE(p.useGpuAcceleration);
        EXPECT_TRUE(p.description.has_value());
    }
    EXPECT_EQ(ids, (QList<qint64>{-1, -2, -3, -4, -5, -6, -11, -12, -13, -14, -7, -8, -9, -10}));
    const TranscodeProfile mobile = *builtInTranscodeProfile(-4);
    EXPECT_EQ(mobile.targetResolution, QStringLiteral("720p"));
    EXPECT_EQ(mobile.audioBitrateKbps, 128);
    EXPECT_EQ(builtInTranscodeProfile(-9)->subtitleHandling, SubtitleHandling::strip);
    EXPECT_FALSE(builtInTranscodeProfile(-7)->preserveHdrMetadata);
    EXPECT_FALSE(builtInTranscodeProfile(-2)->withoutGpu().useGpuAcceleration);
    EXPECT_EQ(builtInTranscodeProfile(-2)->withoutGpu().name, QStringLiteral("Space Saver"));
}

TEST(TranscodeProfiles, FromRowReadsEnumsByExactName)
{
    db::TranscodeProfileRow row;
    row.id = 7;
    row.name = QStringLiteral("Mine");
    row.engineId = QStringLiteral("ffmpeg_bundled");
    row.aspectRatioMode = QStringLiteral("crop");
    row.outputContainer = QStringLiteral("mkv");
    row.extraArgs = QStringLiteral("-threads 2");
    const struct {
        const char* audio;
        const char* subtitles;
        const char* mode;
        AudioHandling audioWant;
        SubtitleHandling subWant;
        TranscodeOutputMode modeWant;
    } cases[] = {
        {"eac3", "strip", "spawnVersion", AudioHandling::eac3, SubtitleHandling::strip,
         TranscodeOutputMode::spawnVersion},
        {"AAC", "BurnIn", "spawnversion", AudioHandling::copy, SubtitleHandling::copy,
         TranscodeOutputMode::replaceOriginal},
        {"nonsense", "burnIn", "", AudioHandling::copy, SubtitleHandling::burnIn, TranscodeOutputMode::replaceOriginal},
    };
    for (const auto& c : cases) {
        row.audioHandling = QString::fromLatin1(c.audio);
        row.subtitleHandling = QString::fromLatin1(c.subtitles);
        row.outputMode = QString::fromLatin1(c.mode);
        const TranscodeProfile p = TranscodeProfile::fromRow(row);
        EXPECT_EQ(p.audioHandling, c.audioWant) << c.audio;
        EXPECT_EQ(p.subtitleHandling, c.subWant) << c.subtitles;
        EXPECT_EQ(p.outputMode, c.modeWant) << c.mode;
        EXPECT_EQ(p.aspectRatioMode, QStringLiteral("crop"));
        EXPECT_EQ(p.extraArgs, QStringLiteral("-threads 2"));
    }
}

TEST(TranscodeProfiles, SpecialProfiles)
{
    const struct {
        const char* path;
        const char* container;
    } tune[] = {{"/m/A.Film.MP4", "mp4"},
                {"/m/.hidden", "mkv"},
                {"/m/noext", "mkv"},
                {"C:\\v\\x.Mkv", "mkv"},
                {"/m/dir.d/file", "mkv"}};
    for (const auto& c : tune) {
        const TranscodeProfile p = audioTuneProfile(QString::fromLatin1(c.path), QStringLiteral("Speech Boost"));
        EXPECT_EQ(p.outputContainer, QLatin1String(c.container)) << c.path;
        EXPECT_EQ(p.id, -901);
        EXPECT_EQ(p.videoCodecKey, QStringLiteral("copy"));
        EXPECT_EQ(p.outputMode, TranscodeOutputMode::spawnVersion);
        EXPECT_EQ(p.audioBitrateKbps, 192);
    }
    const TranscodeProfile surgery = trackSurgeryProfile(QStringLiteral("/m/x.MKV"), QStringLiteral("Tracks"));
    EXPECT_EQ(surgery.id, -900);
    EXPECT_EQ(surgery.outputContainer, QStringLiteral("mkv"));
    EXPECT_EQ(surgery.targetVideoCodec, QStringLiteral("copy"));
    const TranscodeProfile fallback = fallbackTranscodeProfile(QStringLiteral("Gone"));
    EXPECT_EQ(fallback.id, 0);
    EXPECT_EQ(fallback.name, QStringLiteral("Gone"));
    EXPECT_EQ(fallback.qualityValue, 24);
    EXPECT_EQ(fallback.codec(), QStringLiteral("hevc"));

    const std::optional<QString> boost = QStringLiteral("speech_boost");
    EXPECT_TRUE(usesAudioTuneProfile(-901, std::nullopt, QStringLiteral("x")));
    EXPECT_TRUE(usesAudioTuneProfile(-1, boost, QStringLiteral("Speech Boost")));
    EXPECT_FALSE(usesAudioTuneProfile(-1, boost, QStringLiteral("Streaming Optimized")));
    EXPECT_FALSE(usesAudioTuneProfile(-1, QString(), QStringLiteral("Speech Boost")));
    EXPECT_FALSE(usesAudioTuneProfile(-2, boost, QStringLiteral("Speech Boost")));
}

TEST(EncoderSelection, EncoderChoice)
{
    TranscodeProfile hevc = *builtInTranscodeProfile(-2);
    TranscodeProfile pinned = hevc;
    pinned.isBuiltIn = false;
    pinned.videoCodecKey = QStringLiteral("libx265");
    const GpuCapabilities nvidia =
        withEncoders({QStringLiteral("hevc_nvenc")}, {QStringLiteral("hevc_nvenc")}, {QStringLiteral("libx265")});
    EXPECT_EQ(pinned.encoderFor(nvidia), QStringLiteral("libx265"));
    EXPECT_EQ(hevc.encoderFor(nvidia), QStringLiteral("hevc_nvenc"));
    EXPECT_EQ(hevc.withoutGpu().encoderFor(nvidia), QStringLiteral("libx265"));

    const GpuCapabilities mixed =
        withEncoders({QStringLiteral("hevc_nvenc"), QStringLiteral("hevc_qsv")}, {QStringLiteral("hevc_qsv")});
    EXPECT_EQ(mixed.pickEncoder(QStringLiteral("hevc"))->name, QStringLiteral("hevc_qsv"));
    const GpuCapabilities unverified =
        withEncoders({QStringLiteral("hevc_vaapi"), QStringLiteral("hevc_qsv"), QStringLiteral("hevc_nvenc")}, {});
    EXPECT_EQ(unverified.pickEncoder(QStringLiteral("hevc"))->name, QStringLiteral("hevc_nvenc"));
    // An unverified listed encoder is used by encoderFor, not by verifiedEncoderFor.
    EXPECT_EQ(hevc.encoderFor(unverified), QStringLiteral("hevc_nvenc"));
    EXPECT_EQ(hevc.verifiedEncoderFor(unverified), QStringLiteral("libx265"));
    EXPECT_EQ(hevc.encodePlace(unverified), EncodePlace::maybeGpu);
    EXPECT_EQ(hevc.encodePlace(nvidia), EncodePlace::gpu);
    EXPECT_EQ(pinned.encodePlace(nvidia), EncodePlace::cpu);

    EXPECT_EQ(hevc.encoderFor(softwareOnly({QStringLiteral("libkvazaar")})), QStringLiteral("libkvazaar"));
    EXPECT_EQ(hevc.encoderFor(softwareOnly({})), QStringLiteral("libx265"));
    GpuCapabilities svtOnly = softwareOnly({});
    svtOnly.svtAv1 = true;
    EXPECT_EQ(svtOnly.softwareEncoderFor(QStringLiteral("AV1")), QStringLiteral("libsvtav1"));
    EXPECT_EQ(softwareOnly({}).softwareEncoderFor(QStringLiteral("mpeg2")), std::nullopt);
    EXPECT_EQ(fallbackEncoderFor(QStringLiteral("mpeg2")), QStringLiteral("libx264"));

    EXPECT_TRUE(hevc.canFallBackToSoftware(softwareOnly({QStringLiteral("libx265")})));
    EXPECT_FALSE(hevc.canFallBackToSoftware(softwareOnly({})));
    EXPECT_FALSE(pinned.canFallBackToSoftware(softwareOnly({QStringLiteral("libx265")})));
}

TEST(EncoderSelection, CanEncodeAndProfilesOffered)
{
    const GpuCapabilities none = softwareOnly({});
    const GpuCapabilities here =
        softwareOnly({QStringLiteral("libx264"), QStringLiteral("libx265"), QStringLiteral("libsvtav1"),
                      QStringLiteral("libaom-av1"), QStringLiteral("libvpx-vp9")});
    EXPECT_TRUE(none.canEncode(QStringLiteral("vp9")));
    EXPECT_EQ(here.canEncode(QStringLiteral("AV1")), here.canEncode(QStringLiteral("av1")));
    EXPECT_FALSE(none.canEncode(QStringLiteral("h264")));
    EXPECT_FALSE(none.canEncode(QStringLiteral("mpeg2")));
    EXPECT_TRUE(softwareOnly({QStringLiteral("libx264")}).canEncode(QStringLiteral("mpeg2")));
    EXPECT_TRUE(withEncoders({QStringLiteral("h264_vaapi")}, {}).canEncode(QStringLiteral("avc")));

    // Without a graphics card the built-ins that ask for one are not offered;
    // the user's own copy, the remuxes and the software path are.
    TranscodeProfile spaceSaver = *builtInTranscodeProfile(-2);
    TranscodeProfile own = spaceSaver;
    own.isBuiltIn = false;
    EXPECT_FALSE(profileRunsHere(spaceSaver, here));
    EXPECT_TRUE(profileRunsHere(own, here));
    EXPECT_TRUE(profileRunsHere(*builtInTranscodeProfile(-8), none));
    EXPECT_TRUE(profileRunsHere(spaceSaver, withEncoders({QStringLiteral("hevc_nvenc")}, {})));
    own.targetVideoCodec = QStringLiteral("h264");
    EXPECT_FALSE(profileRunsHere(own, none)) << "no H.264 encoder at all";
}

TEST(GpuCapabilitiesVerdicts, SupportAndCardModels)
{
    GpuCapabilities rtx = softwareOnly({QStringLiteral("libx264")});
    rtx.gpuName = QStringLiteral("NVIDIA Corporation AD104 [GeForce RTX 4070]");
    EXPECT_EQ(rtx.supportFor(QStringLiteral("av1")), HwCodecSupport::driverUpdateMayEnable);
    GpuCapabilities gtx = softwareOnly({});
    gtx.gpuName = QStringLiteral("GeForce GTX 1660");
    EXPECT_EQ(gtx.supportFor(QStringLiteral("av1")), HwCodecSupport::cpuOnly);
    EXPECT_EQ(gtx.supportFor(QStringLiteral("hevc")), HwCodecSupport::driverUpdateMayEnable);
    const GpuCapabilities none = softwareOnly({});
    EXPECT_EQ(none.supportFor(QStringLiteral("h264")), HwCodecSupport::unavailable);
    EXPECT_EQ(none.supportFor(QStringLiteral("hevc")), HwCodecSupport::unavailable);
    EXPECT_EQ(none.supportFor(QStringLiteral("vp9")), HwCodecSupport::cpuOnly);
    EXPECT_EQ(none.supportFor(QStringLiteral("av1")), HwCodecSupport::cpuOnly);
    EXPECT_EQ(softwareOnly({QStringLiteral("libx264")}).supportFor(QStringLiteral("AVC")), HwCodecSupport::cpuOnly);
    const GpuCapabilities hevcHw = withEncoders({QStringLiteral("hevc_qsv")}, {QStringLiteral("hevc_qsv")});
    EXPECT_EQ(hevcHw.supportFor(QStringLiteral("H265")), HwCodecSupport::verifiedHw);
    EXPECT_EQ(hevcHw.bestVerifiedCodec(QStringLiteral("vp9")), QStringLiteral("hevc"));
    EXPECT_EQ(none.bestVerifiedCodec(QStringLiteral("vp9")), QStringLiteral("vp9"));
    const GpuCapabilities h264Hw = withEncoders({QStringLiteral("h264_nvenc")}, {QStringLiteral("h264_nvenc")});
    EXPECT_EQ(h264Hw.supportFor(QStringLiteral("h264")), HwCodecSupport::verifiedHw);

    const struct {
        const char* name;
        const char* codec;
        bool want;
    } cards[] = {
        {"GeForce RTX 4070", "av1", true},
        {"GeForce RTX 3080", "av1", false},
        {"GeForce RTX 3080", "hevc", true},
        {"NVIDIA Quadro P400", "hevc", false},
        {"NVIDIA Quadro P400", "h264", true},
        {"NVIDIA TITAN V", "h265", true},
        {"GTX 1050 Ti", "hevc", true},
        {"Intel Arc A770", "av1", true},
        {"Intel UHD Graphics 630", "av1", false},
        {"Intel UHD Graphics 630", "hevc", true},
        {"AMD Radeon RX 7900 XT", "av1", true},
        {"AMD Radeon RX 6800", "av1", false},
        {"Radeon Vega 8", "avc", true},
        {"Matrox G200eR2", "h264", false},
        {"", "h264", false},
        {"GeForce RTX 4070", "vp9", false},
    };
    for (const auto& c : cards)
        EXPECT_EQ(gpuModelSupportsCodec(QString::fromLatin1(c.name), QString::fromLatin1(c.codec)), c.want)
            << c.name << " " << c.codec;
    EXPECT_FALSE(gpuModelSupportsCodec(std::nullopt, QStringLiteral("h264")));
}

TEST(EncoderSelection, SpeedAndExpectedTime)
{
    const std::optional<QString> none;
    const struct {
        const char* encoder;
        const char* label;  // nullptr: absent
        int fps;
    } cases[] = {
        {"hevc_qsv", "4k", 60},      {"libx264", "720p", 40},     {"hevc_vaapi", "720p", 50},
        {"hevc_vaapi", nullptr, 20}, {"hevc_vaapi", "1080p", 20}, {"hevc_vaapi", "2160p", 20},
        {"av1_nvenc", "1080p", 150}, {"h264_nvenc", "4k", 120},   {"h264_amf", nullptr, 200},
        {"av1_amf", "4k", 30},       {"libsvtav1", "4k", 5},      {"libaom-av1", "720p", 4},
        {"libx265", nullptr, 15},    {"libkvazaar", "4k", 4},     {"libopenh264", "480p", 35},
        {"libvpx-vp9", "720p", 10},  {"mpeg4", "480p", 50},
    };
    for (const auto& c : cases) {
        const std::optional<QString> label = c.label ? std::optional<QString>(QString::fromLatin1(c.label)) : none;
        EXPECT_EQ(encodeSpeedFps(QString::fromLatin1(c.encoder), label), c.fps)
            << c.encoder << " " << (c.label ? c.label : "-");
    }
    EXPECT_EQ(estimateEncodeDuration(QStringLiteral("libx265"), QStringLiteral("1080p"), 3600)->count(), 5760);
    EXPECT_EQ(encodeTimeLabel(std::chrono::seconds(648)), QStringLiteral("~10m"));
    EXPECT_EQ(encodeTimeLabel(std::chrono::seconds(4800)), QStringLiteral("~1h 20m"));
    EXPECT_EQ(encodeTimeLabel(std::chrono::seconds(59)), QStringLiteral("~59s"));
}

TEST(EncoderSelection, HdrLossMessage)
{
    const TranscodeProfile spaceSaver = *builtInTranscodeProfile(-2);
    const TranscodeProfile toneMap = *builtInTranscodeProfile(-7);
    const std::optional<QString> hdr10 = QStringLiteral("hdr10");
    EXPECT_FALSE(hdrLossMessage(QStringLiteral("libx265"), spaceSaver, hdr10));
    EXPECT_TRUE(hdrLossMessage(QStringLiteral("libkvazaar"), spaceSaver, hdr10));
    EXPECT_FALSE(hdrLossMessage(QStringLiteral("libkvazaar"), toneMap, hdr10));
    EXPECT_FALSE(hdrLossMessage(QStringLiteral("libx264"), spaceSaver, hdr10)) << "H.264 always tone-maps";
    EXPECT_FALSE(hdrLossMessage(QStringLiteral("libkvazaar"), spaceSaver, QStringLiteral("none")));
    EXPECT_TRUE(hdrLossMessage(QStringLiteral("libkvazaar"), spaceSaver, QStringLiteral("HLG")));
}

TEST(GpuCapabilitiesVerdicts, ReportRoundTripsAndRejectsMalformedText)
{
    GpuCapabilities caps = GpuCapabilities::empty();
    caps.primaryVendor = GpuVendor::intel;
    caps.encoders = {knownEncoder(QStringLiteral("hevc_qsv"))};
    caps.decoders = {knownHardwareDecoders().at(4)};
    caps.gpuName = QStringLiteral("Intel UHD 630");
    caps.hevcEnc = caps.hevcDec = caps.svtAv1 = true;
    caps.verified = {QStringLiteral("hevc_qsv")};
    caps.softwareEncoders = {QStringLiteral("libx264"), QStringLiteral("libsvtav1")};
    caps.scannedAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    const Json json = caps.toJson();
    EXPECT_EQ(dumpJson(json, -1).left(40), QByteArray(R"({"primaryVendor":"intel","encoders":[{"n)"));
    EXPECT_EQ(json.at("scannedAt"), "2026-03-04T05:06:07.089");
    EXPECT_EQ(GpuCapabilities::fromJson(json), caps);

    Json unknownVendor = json;
    unknownVendor["primaryVendor"] = "matrox";
    unknownVendor["encoders"].push_back(7);
    unknownVendor["av1Enc"] = "true";
    unknownVendor["scannedAt"] = "yesterday";
    const auto lenient = GpuCapabilities::fromJson(unknownVendor);
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->primaryVendor, GpuVendor::none);
    EXPECT_EQ(lenient->encoders.size(), 1);
    EXPECT_FALSE(lenient->av1Enc);
    EXPECT_TRUE(lenient->scannedAt.isValid());

    for (const char* bad : {R"([1,2])", R"({"encoders":{}})", R"({"primaryVendor":3})", R"({"verified":"x"})"})
        EXPECT_FALSE(GpuCapabilities::fromJson(*parseJson(QByteArray(bad)))) << bad;
}

TEST(GpuStatus, TheBarNamesTheCardAndWhatItEncodes)
{
    const struct {
        GpuVendor vendor;
        std::optional<QString> name;
        bool verified;
        bool hevc;
        bool av1;
        NoticeSeverity severity;
        const char* title;
        const char* text;
    } cases[] = {
        {GpuVendor::none, std::nullopt, false, false, false, NoticeSeverity::Warning,
         "No GPU detected — CPU encoding only", "H.264 encoding available"},
        {GpuVendor::none, std::nullopt, false, true, false, NoticeSeverity::Warning,
         "No GPU detected — CPU encoding only", "HEVC / H.264 encoding available"},
        {GpuVendor::nvidia, QStringLiteral("RTX 3060"), true, true, true, NoticeSeverity::Success, "GPU: RTX 3060",
         "HEVC / AV1 / H.264 encoding available"},
        {GpuVendor::nvidia, std::nullopt, true, false, true, NoticeSeverity::Success, "GPU: NVIDIA",
         "AV1 / H.264 encoding available"},
        {GpuVendor::intel, QStringLiteral("Iris Xe"), false, true, false, NoticeSeverity::Warning,
         "GPU: Iris Xe — no verified encoders", "FFmpeg lists hardware encoders but validation failed"},
        // Listed encoders that all failed, and no card the system knows of.
        {GpuVendor::intel, std::nullopt, false, false, false, NoticeSeverity::Warning,
         "No GPU detected — CPU encoding only", "H.264 encoding available"},
    };
    for (const auto& c : cases) {
        GpuCapabilities caps = GpuCapabilities::empty();
        caps.primaryVendor = c.vendor;
        caps.gpuName = c.name;
        if (c.verified)
            caps.verified = {QStringLiteral("hevc_nvenc")};
        caps.hevcEnc = c.hevc;
        caps.av1Enc = c.av1;
        const GpuStatusText t = gpuStatusText(caps);
        SCOPED_TRACE(c.title);
        EXPECT_EQ(t.severity, c.severity);
        EXPECT_EQ(t.title, QString::fromUtf8(c.title));
        EXPECT_TRUE(t.text.startsWith(QString::fromUtf8(c.text))) << t.text.toStdString();
    }
}

TEST(PictureConversion, WhichPicturesConvertAndTheNotesBeforehand)
{
    const struct {
        const char* path;
        bool convertible;
    } files[] = {{"/p/Photo.JPG", true}, {"/p/scan.TIFF", true},    {"/p/a.heic", true},        {"/p/clip.mov", false},
                 {"/p/noext", false},    {"/p/archive.psd", false}, {"/p/image.jpg.bak", false}};
    for (const auto& f : files)
        EXPECT_EQ(isConvertiblePicture(QString::fromUtf8(f.path)), f.convertible) << f.path;
    EXPECT_EQ(pictureExtension(QStringLiteral("/p/Photo.JPG")), QStringLiteral("jpg"));
    EXPECT_EQ(pictureExtension(QStringLiteral("/p/noext")), QString());

    const auto row = [](const char* path, const char* why = "Re-save as WebP") {
        db::FileSavingsEstimate e;
        e.filePath = QString::fromUtf8(path);
        e.fileName = QFileInfo(e.filePath).fileName();
        e.kind = QStringLiteral("photo");
        e.recommendation = QString::fromUtf8(why);
        return e;
    };
    EXPECT_EQ(pictureNotConvertibleReason(row("/p/a.jpg", "Could not read this picture")),
              QStringLiteral("This picture could not be read, so it cannot be converted"));
    EXPECT_FALSE(pictureNotConvertibleReason(row("/p/a.jpg")).has_value());
    EXPECT_EQ(pictureNotConvertibleReason(row("/p/a.psd")),
              QStringLiteral("This picture format cannot be converted yet"));

    PictureConversionPlan plan = pictureConversionPlan({row("/p/anim.gif")});
    EXPECT_EQ(plan.paths, QStringList{"/p/anim.gif"});
    ASSERT_EQ(plan.notes.size(), 1);
    EXPECT_FALSE(plan.notes[0].warning);
    EXPECT_EQ(plan.notes[0].text, QStringLiteral("An animated GIF converts its first frame."));
    plan = pictureConversionPlan(
        {row("/p/logo.png", "Keeps transparency as WebP"), row("/p/anim.gif"), row("/p/art.psd")});
    EXPECT_EQ(plan.paths, (QStringList{"/p/logo.png", "/p/anim.gif"}));
    ASSERT_EQ(plan.notes.size(), 2);
    EXPECT_FALSE(plan.notes[0].warning);
    EXPECT_TRUE(plan.notes[1].warning);
    EXPECT_TRUE(plan.notes[1].text.startsWith(QStringLiteral("Pictures with see-through areas")));
    EXPECT_TRUE(pictureConversionPlan({row("/p/art.psd")}).paths.isEmpty());
}
