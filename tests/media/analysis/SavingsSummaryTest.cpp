// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/analysis/TranscodeSavingsSummary.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

db::FileSavingsEstimate estimate(qint64 size, qint64 target, std::optional<QString> codec,
                                 std::optional<QString> resolution, bool worthwhile, const char* kind = "movie",
                                 std::optional<QString> targetCodec = QStringLiteral("hevc"))
{
    db::FileSavingsEstimate e;
    e.currentSizeBytes = size;
    e.estimatedTargetSizeBytes = target;
    e.estimatedSavingsBytes = size - target;
    e.currentCodec = std::move(codec);
    e.currentResolution = std::move(resolution);
    e.notWorthwhile = !worthwhile;
    e.kind = QString::fromLatin1(kind);
    e.recommendedTargetCodec = std::move(targetCodec);
    return e;
}

TEST(SavingsSummary, EmptyList)
{
    const auto s = summarizeTranscodeAnalysis({});
    EXPECT_EQ(s.totalCurrentBytes, 0);
    EXPECT_EQ(s.totalSavingsPercent, 0.0);
    EXPECT_TRUE(s.codecDistribution.isEmpty());
    EXPECT_TRUE(s.resolutionBreakdown.isEmpty());
}

TEST(SavingsSummary, TotalsTiersAndTies)
{
    const QList<db::FileSavingsEstimate> list = {
        estimate(1000, 500, QStringLiteral("h264"), QStringLiteral("1920x1080"), true),
        estimate(1000, 600, QStringLiteral("HEVC"), QStringLiteral("1080p"), true, "tv", std::nullopt),
        estimate(4000, 1000, std::nullopt, std::nullopt, true, "movie", QStringLiteral("AV1")),  // no text: 1080p
        estimate(8000, 2000, QStringLiteral("h264"), QStringLiteral("3840x2160"), true),
        estimate(3000, 1000, QStringLiteral("jpeg"), QStringLiteral("4000x3000"), true, "photo"),  // no tier
        estimate(500, 500, QStringLiteral("vp9"), QStringLiteral("720p"), false),
    };
    const auto s = summarizeTranscodeAnalysis(list);
    EXPECT_EQ(s.fileCount, 6);
    EXPECT_EQ(s.worthwhileCount, 5);
    EXPECT_EQ(s.totalCurrentBytes, 17500);
    EXPECT_EQ(s.totalEstimatedBytes, 5600);
    EXPECT_EQ(s.totalSavingsBytes, 11900);
    EXPECT_DOUBLE_EQ(s.totalSavingsPercent, 11900.0 / 17500.0 * 100.0);
    EXPECT_EQ(s.codecDistribution.value(QStringLiteral("h264")), 2);
    EXPECT_EQ(s.codecDistribution.value(QStringLiteral("unknown")), 1);
    EXPECT_EQ(s.codecDistribution.value(QStringLiteral("HEVC")), 1);
    ASSERT_EQ(s.resolutionBreakdown.size(), 2);
    EXPECT_EQ(s.resolutionBreakdown[0], (TierSavings{QStringLiteral("2160p"), 1, 8000, 6000, "h264", "hevc"}));
    // Three 1080p files: h264, hevc and unknown once each: the first met wins.
    EXPECT_EQ(s.resolutionBreakdown[1], (TierSavings{QStringLiteral("1080p"), 3, 6000, 3900, "h264", "hevc"}));
    EXPECT_EQ(s.toJson()["resolutionBreakdown"][0]["tier"], "2160p");
    EXPECT_EQ(s.toJson()["codecDistribution"]["h264"], 2);
}

TEST(SavingsSummary, GrowingListIsNegative)
{
    const auto s = summarizeTranscodeAnalysis({estimate(100, 150, QStringLiteral("h264"), {}, false)});
    EXPECT_EQ(s.totalSavingsBytes, -50);
    EXPECT_DOUBLE_EQ(s.totalSavingsPercent, -50.0);
}

TEST(SavingsSummary, CodecAndTierTexts)
{
    const std::pair<const char*, const char*> codecs[] = {
        {"HEVC Main 10", "hevc"},     {"x265", "x265"}, {"hev1", "hevc"},    {"avc1", "h264"}, {"AV01", "av1"},
        {"mpeg2video", "mpeg2video"}, {"WMV2", "wmv3"}, {"ProRes", "prores"}};
    for (const auto& [in, out] : codecs)
        EXPECT_EQ(normalizeVideoCodec(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    const std::pair<const char*, const char*> tiers[] = {
        {"1920x1080", "1080p"}, {"3840 × 2160", "2160p"}, {"720p", "720p"}, {"576i", "sd"},
        {"2560x1440", "1440p"}, {"4K", "2160p"},          {"UHD", "2160p"}, {"", "1080p"},
        {"1280x720", "720p"},   {"1799p", "1440p"},       {"899P", "720p"}, {"480", "1080p"}};
    for (const auto& [in, out] : tiers)
        EXPECT_EQ(resolutionTierFromText(QString::fromUtf8(in)), QString::fromLatin1(out)) << in;
}

}  // namespace
