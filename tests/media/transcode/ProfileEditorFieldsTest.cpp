// SPDX-License-Identifier: GPL-3.0-or-later
// How the profile editor fills its fields from a stored profile or for a new
// one, and the row it saves back.
#include "media/transcode/ProfileEditorFields.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(saved.extraArgs, QStringLiteral("-ac 2 -tune film"));
    EXPECT_FALSE(saved.videoBitrateKbps);
    EXPECT_EQ(profileEditorFieldsFrom(saved), stored);
}

TEST(ProfileEditorFields, ProblemsThatBlockSaving)
{
    ProfileEditorFields f;
    EXPECT_EQ(profileEditorProblem(f), QStringLiteral("Give the profile a name."));
    f.name = QStringLiteral("Mine");
    EXPECT_FALSE(profileEditorProblem(f));
    f.extraArgs = QStringLiteral("-i /etc/passwd");
    EXPECT_TRUE(profileEditorProblem(f)->startsWith(QStringLiteral("These extra options are not allowed")));
}

}  // namespace
}  // namespace pel
