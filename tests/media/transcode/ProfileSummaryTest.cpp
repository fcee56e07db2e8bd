// SPDX-License-Identifier: GPL-3.0-or-later
// The Profiles tab's words: a custom profile's summary, the badges of a
// preset, and the presets this computer cannot encode marked and put last.
#include "media/transcode/ProfileSummary.h"

#include <gtest/gtest.h>

namespace pel::profile_summary_test {

TranscodeProfile editorDefaults()
{
    TranscodeProfile p;
    p.targetVideoCodec = QStringLiteral("hevc");
    p.qualityValue = 23;
    return p;
}

TEST(ProfileSummary, EachPartWhenItApplies)
{
    struct Case {
        const char* name;
        TranscodeProfile profile;
        const char* summary;
    };
    TranscodeProfile stripped = editorDefaults();
    stripped.targetVideoCodec = QStringLiteral("h264");
    stripped.audioHandling = AudioHandling::strip;
    stripped.subtitleHandling = SubtitleHandling::strip;
    stripped.outputContainer = QStringLiteral("mp4");
    TranscodeProfile bitrate = editorDefaults();
    bitrate.videoBitrateKbps = 8000;
    bitrate.targetResolution = QStringLiteral("1080p");
    bitrate.audioHandling = AudioHandling::aac;
    bitrate.extraArgs = QStringLiteral("-ac 2");
    bitrate.subtitleHandling = SubtitleHandling::burnIn;
    TranscodeProfile version = editorDefaults();
    version.outputMode = TranscodeOutputMode::spawnVersion;
    version.versionTag = QStringLiteral("HEVC");
    version.targetResolution = QStringLiteral("original");
    TranscodeProfile noQuality = editorDefaults();
    noQuality.qualityValue.reset();
    noQuality.videoBitrateKbps = 0;
    const Case cases[] = {
        {"editor defaults", editorDefaults(), "HEVC · CRF 23 · copy audio · MKV out"},
        {"stripped", stripped, "H264 · CRF 23 · strip audio · subtitles removed · audio removed · MP4 out"},
        {"bitrate", bitrate, "HEVC · 8000 kbps · 1080p · aac audio · stereo downmix · subtitles burned in · MKV out"},
        {"version", version, "HEVC · CRF 23 · copy audio · MKV out · spawn \"HEVC\""},
        {"no quality", noQuality, "HEVC · copy audio · MKV out"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transcodeProfileSummary(c.profile), QString::fromUtf8(c.summary)) << c.name;
}

TEST(ProfileSummary, PresetsWithoutAnEncoderAreMarkedAndGoLast)
{
    const QList<TranscodeProfile> presets = builtInTranscodeProfiles();
    // Before the capabilities are known nothing is marked or moved.
    EXPECT_EQ(orderedPresets(presets, std::nullopt), presets);
    GpuCapabilities caps = GpuCapabilities::empty();
    caps.softwareEncoders = {QStringLiteral("libx264"), QStringLiteral("libx265")};
    const QList<TranscodeProfile> ordered = orderedPresets(presets, caps);
    ASSERT_EQ(ordered.size(), presets.size());
    bool missingSeen = false;
    int remuxes = 0;
    for (const TranscodeProfile& p : ordered) {
        const bool missing = presetEncoderMissing(p, caps);
        EXPECT_FALSE(missingSeen && !missing) << p.name.toStdString() << " comes after a preset without encoder";
        missingSeen = missingSeen || missing;
        if (p.targetVideoCodec && p.targetVideoCodec->toLower() == QLatin1String("av1")) {
            EXPECT_TRUE(missing) << p.name.toStdString();
            EXPECT_EQ(missingEncoderLine(p), QStringLiteral("AV1 encoder unavailable on this host"));
            EXPECT_EQ(missingEncoderTooltip(p),
                      QStringLiteral("This machine has no verified AV1 encoder — GPU probe failed and the software "
                                     "fallback is missing. Queueing this profile will fail."));
        }
        if (!p.targetVideoCodec) {
            ++remuxes;
            EXPECT_FALSE(missing);
            EXPECT_FALSE(profileCodecBadge(p).has_value());
        }
    }
    EXPECT_TRUE(missingSeen);
    EXPECT_EQ(remuxes, 2);
    // Within each group the built-in order stays.
    QList<qint64> kept;
    for (const TranscodeProfile& p : ordered)
        if (!presetEncoderMissing(p, caps))
            kept << p.id;
    QList<qint64> expected;
    for (const TranscodeProfile& p : presets)
        if (!presetEncoderMissing(p, caps))
            expected << p.id;
    EXPECT_EQ(kept, expected);
    TranscodeProfile copy = editorDefaults();
    copy.videoCodecKey = QStringLiteral("copy");
    EXPECT_EQ(profileCodecBadge(copy), QStringLiteral("REMUX"));
    EXPECT_EQ(profileCodecBadge(editorDefaults()), QStringLiteral("HEVC"));
    // Custom profiles are never marked.
    TranscodeProfile av1 = editorDefaults();
    av1.targetVideoCodec = QStringLiteral("av1");
    EXPECT_FALSE(presetEncoderMissing(av1, caps));
}

}  // namespace pel::profile_summary_test
