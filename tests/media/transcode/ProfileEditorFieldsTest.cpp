// SPDX-License-Identifier: GPL-3.0-or-later
// How the profile editor fills its fields from a stored profile or for a new
// one, and the row it saves back.
#include "media/transcode/ProfileEditorFields.h"

#include <gtest/gtest.h>

#include <functional>

namespace pel {
namespace {

TEST(ProfileEditorFields, NewAndStoredProfilesFillTheFields)
{
    const ProfileEditorFields fresh = profileEditorFieldsFrom(std::nullopt);
    EXPECT_EQ(fresh.videoCodec, QStringLiteral("hevc"));
    EXPECT_EQ(fresh.quality, 23);
    EXPECT_EQ(fresh.preset, QStringLiteral("medium"));
    EXPECT_EQ(fresh.resolution, QStringLiteral("original"));
    EXPECT_EQ(fresh.audioHandling, QStringLiteral("copy"));
    EXPECT_EQ(fresh.audioBitrateKbps, 192);
    EXPECT_EQ(fresh.container, QStringLiteral("mkv"));
    EXPECT_EQ(fresh.outputMode, QStringLiteral("replaceOriginal"));
    EXPECT_TRUE(fresh.useGpu);
    EXPECT_FALSE(fresh.toneMap);
    EXPECT_TRUE(fresh.preserveHdrMetadata);
    EXPECT_EQ(fresh.rateControl, QStringLiteral("crf"));

    db::TranscodeProfileRow row;
    row.id = 7;
    row.name = QStringLiteral("Mine");
    row.extraArgs = QStringLiteral("-ac 2 -tune film");
    row.videoBitrateKbps = 0;
    row.useGpuAcceleration = false;
    row.audioHandling = QStringLiteral("aac");
    row.outputContainer = QStringLiteral("mp4");
    const ProfileEditorFields stored = profileEditorFieldsFrom(row);
    EXPECT_TRUE(stored.downmixStereo);
    EXPECT_EQ(stored.extraArgs, QStringLiteral("-tune film"));
    EXPECT_EQ(stored.rateControl, QStringLiteral("crf"));
    EXPECT_EQ(stored.videoBitrateKbps, 5000);
    EXPECT_FALSE(stored.useGpu);
    row.videoBitrateKbps = 3000;
    EXPECT_EQ(profileEditorFieldsFrom(row).rateControl, QStringLiteral("bitrate"));

    // Saved back: the same fields read again, the row's id kept.
    const db::TranscodeProfileRow saved = profileRowFrom(stored, row);
    EXPECT_EQ(saved.id, 7);
    // The downmix goes after the user's own options.
    EXPECT_EQ(saved.extraArgs, QStringLiteral("-tune film -ac 2"));
    EXPECT_EQ(saved.audioBitrateKbps, 192);
    EXPECT_FALSE(saved.videoCodecKey.has_value());
    EXPECT_FALSE(saved.videoBitrateKbps);
    EXPECT_EQ(profileEditorFieldsFrom(saved), stored);
}

TEST(ProfileEditorFields, ProblemsThatBlockSavingInTheirOrder)
{
    ProfileEditorFields f;
    struct Case {
        const char* name;
        std::function<void(ProfileEditorFields&)> change;
        std::optional<QString> problem;
    };
    const Case cases[] = {
        {"no name", [](ProfileEditorFields& x) { x.name = QStringLiteral("   "); },
         QStringLiteral("Profile name is required.")},
        {"64 characters", [](ProfileEditorFields& x) { x.name = QStringLiteral(" %1 ").arg(QString(64, u'a')); },
         std::nullopt},
        {"65 characters", [](ProfileEditorFields& x) { x.name = QString(65, u'a'); },
         QStringLiteral("Profile name must be 64 characters or fewer.")},
        {"version without tag",
         [](ProfileEditorFields& x) {
             x.outputMode = QStringLiteral("spawnVersion");
             x.versionTag = QStringLiteral("  ");
         },
         QStringLiteral("Spawn-version output mode requires a version tag.")},
        {"CRF 51", [](ProfileEditorFields& x) { x.quality = 51; }, std::nullopt},
        {"CRF 52, also in bitrate mode",
         [](ProfileEditorFields& x) {
             x.quality = 52;
             x.rateControl = QStringLiteral("bitrate");
         },
         QStringLiteral("Quality must be between 0 and 51.")},
        {"bitrate too low",
         [](ProfileEditorFields& x) {
             x.rateControl = QStringLiteral("bitrate");
             x.videoBitrateKbps = 499;
         },
         QStringLiteral("Video bitrate must be between 500 and 100000 kbps.")},
        {"bitrate stored above the slider",
         [](ProfileEditorFields& x) {
             x.rateControl = QStringLiteral("bitrate");
             x.videoBitrateKbps = 45000;
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        ProfileEditorFields x = f;
        x.name = QStringLiteral("Mine");
        c.change(x);
        EXPECT_EQ(profileEditorProblem(x), c.problem) << c.name;
    }
    f.name = QStringLiteral("Mine");
    f.extraArgs = QStringLiteral("-i /etc/passwd");
    EXPECT_TRUE(profileEditorProblem(f)->startsWith(QStringLiteral("These extra options are not allowed")));
}

TEST(ProfileEditorFields, WhatTheRowKeepsOfHiddenChoices)
{
    ProfileEditorFields f;
    f.name = QStringLiteral("  Mine  ");
    f.description = QStringLiteral("   ");
    f.audioHandling = QStringLiteral("strip");
    f.downmixStereo = true;
    f.versionTag = QStringLiteral("HEVC");
    f.rateControl = QStringLiteral("bitrate");
    f.videoBitrateKbps = 8000;
    db::TranscodeProfileRow row = profileRowFrom(f);
    EXPECT_EQ(row.name, QStringLiteral("Mine"));
    EXPECT_FALSE(row.description.has_value());
    EXPECT_FALSE(row.audioBitrateKbps.has_value());
    EXPECT_EQ(row.extraArgs, QStringLiteral("-ac 2"));
    EXPECT_EQ(row.versionTag, QStringLiteral("HEVC"));  // kept in replace mode too
    EXPECT_EQ(row.videoBitrateKbps, 8000);
    EXPECT_EQ(row.qualityValue, 23);
    f.rateControl = QStringLiteral("crf");
    EXPECT_FALSE(profileRowFrom(f).videoBitrateKbps.has_value());
}

TEST(ProfileEditorFields, HelpTextsFollowTheChoice)
{
    EXPECT_EQ(crfBandWord(23), QStringLiteral("balanced"));
    EXPECT_EQ(crfBandWord(17), QStringLiteral("visually lossless"));
    EXPECT_EQ(crfBandWord(33), QStringLiteral("low quality"));
    EXPECT_TRUE(crfHelp(20).startsWith(QStringLiteral("CRF 20: no visible difference on a TV")));
    EXPECT_EQ(profileResolutionHelp(QStringLiteral("4k")),
              QStringLiteral("Scales to 4k. Sources already smaller than this are left alone, never upscaled."));
    EXPECT_EQ(profileCodecHelp(QStringLiteral("mpeg2")), QStringLiteral("The video format to write."));
    EXPECT_EQ(profileSubtitleHelp(QStringLiteral("copy"), QStringLiteral("mkv")),
              QStringLiteral("Every subtitle track is kept as-is in the MKV."));
    EXPECT_TRUE(profileSubtitleHelp(QStringLiteral("copy"), QStringLiteral("mp4")).startsWith(QStringLiteral("Text")));
    QStringList presets;
    for (const ProfileEditorOption& o : profilePresetOptions())
        presets << o.key;
    EXPECT_EQ(presets, (QStringList{QStringLiteral("veryfast"), QStringLiteral("fast"), QStringLiteral("medium"),
                                    QStringLiteral("slow"), QStringLiteral("veryslow")}));
    QStringList audio;
    for (const ProfileEditorOption& o : profileAudioOptions())
        audio << o.key;
    EXPECT_EQ(audio, (QStringList{QStringLiteral("copy"), QStringLiteral("aac"), QStringLiteral("ac3"),
                                  QStringLiteral("eac3"), QStringLiteral("opus"), QStringLiteral("strip")}));
    EXPECT_EQ(profileResolutionOptions().size(), 7);
}

}  // namespace
}  // namespace pel
