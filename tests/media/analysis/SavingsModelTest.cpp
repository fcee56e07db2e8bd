// SPDX-License-Identifier: GPL-3.0-or-later
// The savings model's pure functions, case by case: codec families and
// ranks, tiers, audio shares, the rate table and the CRF model.
#include "library/probe/ProbeOutput.h"
#include "media/analysis/SavingsModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pel {
namespace {

// Pins the arithmetic and naming rules that savings estimates rest on. Codec names and resolutions
// are first reduced to families and tiers; audio is then split off the total bitrate, and the rest
// is turned into target rates, sizes and CRF buckets. All functions under test are pure, so the
// cases are mostly tables of input and expected output and do not depend on one another. Many rows
// sit on either side of a limit or show what an unknown value falls back to.
TEST(SavingsModelCodecs, FamiliesRanksAndNames)
{
    // The order of the arguments matters: hev1 matches hevc, but hevc does not match hev1. Aliases
    // are resolved in the first argument only, so the second must already be the family name;
    // letter case is ignored.
    const struct {
        const char* a;
        const char* b;
        bool same;
    } families[] = {{"hev1", "hevc", true}, {"hevc", "hev1", false}, {"avc", "h264", true}, {"H265", "hevc", true},
                    {"av01", "av1", true},  {"av1", "av01", false},  {"vp9", "vp8", false}, {"mpeg4", "MPEG4", true}};
    for (const auto& f : families)
        EXPECT_EQ(sameVideoCodecFamily(QString::fromLatin1(f.a), QString::fromLatin1(f.b)), f.same)
            << f.a << " " << f.b;

    // The family is found inside longer names and in any case, as in x265 hevc. An unknown or
    // empty codec ranks lowest, at 0.
    const std::pair<const char*, int> ranks[] = {{"AV01", 4}, {"x265 hevc", 3}, {"vp9", 2},
                                                 {"avc1", 1}, {"mpeg2", 0},     {"", 0}};
    for (const auto& [codec, rank] : ranks)
        EXPECT_EQ(codecEfficiencyRank(QString::fromLatin1(codec)), rank) << codec;

    // A codec without a display name of its own is shown in capitals, and a missing one as empty
    // text.
    const std::pair<std::optional<QString>, const char*> names[] = {{QStringLiteral("AVC"), "H.264"},
                                                                    {QStringLiteral("h265"), "HEVC"},
                                                                    {QStringLiteral("av1"), "AV1"},
                                                                    {QStringLiteral("vp9"), "VP9"},
                                                                    {QStringLiteral("mpeg2video"), "MPEG2VIDEO"},
                                                                    {QString(), ""},
                                                                    {std::nullopt, ""}};
    for (const auto& [codec, name] : names)
        EXPECT_EQ(codecDisplayName(codec), QString::fromLatin1(name));
    // WMV versions fold into one name, while an unknown codec is merely lowered.
    EXPECT_EQ(normalizeVideoCodec(QStringLiteral("WMV2")), QStringLiteral("wmv3"));
    EXPECT_EQ(normalizeVideoCodec(QStringLiteral("ProRes")), QStringLiteral("prores"));
}

TEST(SavingsModelTiers, HeightsLabelsAndProfileNames)
{
    // The limits lie below the nominal heights, so cropped pictures keep their tier: a 3840x1800
    // film is still 2160p. Each limit is the lowest height of its tier, with 1799, 899 and 649
    // falling to the next.
    const std::pair<int, const char*> heights[] = {{2160, "2160p"}, {1800, "2160p"}, {1799, "1440p"}, {1300, "1440p"},
                                                   {900, "1080p"},  {899, "720p"},   {650, "720p"},   {649, "sd"}};
    for (const auto& [h, tier] : heights)
        EXPECT_EQ(tierOfHeight(h), QString::fromLatin1(tier)) << h;
    // Both a bare label and a width and height pair are understood; empty text is taken as 1080p.
    const std::pair<const char*, const char*> labels[] = {{"4K", "2160p"},          {"1920x1080", "1080p"},
                                                          {"3840 × 2160", "2160p"}, {"480p", "sd"},
                                                          {"720i", "720p"},         {"", "1080p"}};
    // Read as UTF-8 because one label holds a multiplication sign, which Latin-1 would split into
    // two characters.
    for (const auto& [label, tier] : labels)
        EXPECT_EQ(resolutionTierFromText(QString::fromUtf8(label)), QString::fromLatin1(tier)) << label;
    // Unlike the labels above, a name that is no known tier, such as original, becomes sd.
    const std::pair<const char*, const char*> profiles[] = {{"4K", "2160p"},    {"2160p", "2160p"}, {"1440P", "1440p"},
                                                            {"1080p", "1080p"}, {"720p", "720p"},   {"576p", "sd"},
                                                            {"original", "sd"}};
    for (const auto& [text, tier] : profiles)
        EXPECT_EQ(normalizeTierName(QString::fromLatin1(text)), QString::fromLatin1(tier)) << text;
}

TEST(SavingsModelAudio, TrackGuessesAndShares)
{
    // The guess depends on the codec first, then on the channels. For PCM it is exact: bits * 48
    // kHz * channels, so 24-bit stereo is 24 * 48 * 2 = 2304 kbps, and a missing channel count is
    // taken as two.
    const struct {
        const char* codec;
        std::optional<int> channels;
        std::optional<QString> title;
        double kbps;
    } guesses[] = {
        {"TrueHD", 8, std::nullopt, 3500},
        {"dts", 6, QStringLiteral("German"), 3500},
        {"dts", 6, QStringLiteral("Surround"), 1509},
        {"dts", 2, std::nullopt, 768},
        {"dts", 8, QStringLiteral("DTS:X"), 3500},
        {"pcm_s24le", 2, std::nullopt, 24 * 48 * 2},
        {"pcm_s16le", std::nullopt, std::nullopt, 16 * 48 * 2},
        {"pcm_f32le", 1, std::nullopt, 32 * 48},
        {"flac", 6, std::nullopt, 3000},
        {"ac3", 2, std::nullopt, 192},
        {"ac3", 6, std::nullopt, 640},
        {"eac3", 6, std::nullopt, 768},
        {"aac", 1, std::nullopt, 96},
        {"opus", 8, std::nullopt, 384},
        {"mp3", 2, std::nullopt, 128},
        {"wmav2", 2, std::nullopt, 256},
    };
    for (const auto& g : guesses)
        EXPECT_DOUBLE_EQ(guessAudioTrackKbps(QString::fromLatin1(g.codec), g.channels, g.title), g.kbps) << g.codec;

    // Results are video first, then audio. The tracks add up to 3000 kbps, but audio may take at
    // most 40 % of the total: 2000 of 5000, leaving 3000 for the video.
    EXPECT_EQ(capAudioShare({1000.0, 2000.0}, 5000), (StreamKbps{3000, 2000}));
    // An unknown rate and a rate of zero both count as 256 kbps, which makes 512 for the two
    // tracks.
    EXPECT_EQ(capAudioShare({std::nullopt, 0.0}, 5000), (StreamKbps{4488, 512}));
    // Without a total there is nothing to share out, so the known track rate is ignored as well.
    EXPECT_EQ(capAudioShare({640.0}, 0), (StreamKbps{0, 0}));

    TrackInventory inventory;
    const auto track = [](int index, const char* kind, const char* codec) {
        MediaTrack t;
        t.index = index;
        t.kind = QString::fromLatin1(kind);
        t.codec = QString::fromLatin1(codec);
        return t;
    };
    MediaTrack measured = track(1, "audio", "aac");
    // Track rates are in bits per second, so this is 160 kbps.
    measured.bitrate = 160000;
    MediaTrack guessed = track(2, "audio", "ac3");
    guessed.channels = 6;
    const MediaTrack subtitle = track(3, "subtitle", "subrip");
    inventory.tracks = {measured, guessed, subtitle};
    // 160 measured plus 640 guessed for six-channel AC-3 makes 800 kbps; the subtitle track adds
    // nothing.
    EXPECT_EQ(splitSourceBitrate(8000.0, &inventory), (StreamKbps{7200, 800}));
    // No inventory means the tracks are unknown, so one track of 256 kbps is assumed. An inventory
    // without tracks, below, means the file is silent and all of the rate is video.
    EXPECT_EQ(splitSourceBitrate(8000.0, nullptr), (StreamKbps{7744, 256}));
    TrackInventory silent;
    EXPECT_EQ(splitSourceBitrate(8000.0, &silent), (StreamKbps{8000, 0}));
    EXPECT_EQ(splitSourceBitrate(std::nullopt, &inventory), (StreamKbps{0, 0}));
}

TEST(SavingsModelRates, TableAndCrfModel)
{
    // 100 s at 20000 kbps: 250,000,000 bytes.
    const qint64 size = 250'000'000;
    // The table's rate and the source rate times the ratio compete, and the lower wins. Here 17500
    // is below 20000 * 1.0; in the next case 20000 * 0.5 = 10000 is below 17500. The length is
    // worked out from size and source rate.
    EXPECT_EQ(estimateFromRateTable(20000.0, 1.0, size, true, QStringLiteral("2160p"), QStringLiteral("HEVC")),
              qint64(17500) * 1000 / 8 * 100);
    EXPECT_EQ(estimateFromRateTable(20000.0, 0.5, size, true, QStringLiteral("2160p"), QStringLiteral("hevc")),
              qint64(10000) * 1000 / 8 * 100);
    EXPECT_EQ(estimateFromRateTable(20000.0, 1.0, size, false, std::nullopt, QStringLiteral("av1")),
              qint64(4000) * 1000 / 8 * 100);
    // No estimate is given for a codec without a table row, nor for a zero rate or size, from
    // which no length can be worked out.
    EXPECT_FALSE(estimateFromRateTable(20000.0, 1.0, size, false, std::nullopt, QStringLiteral("prores")));
    EXPECT_FALSE(estimateFromRateTable(0.0, 1.0, size, false, std::nullopt, QStringLiteral("hevc")));
    EXPECT_FALSE(estimateFromRateTable(20000.0, 1.0, 0, false, std::nullopt, QStringLiteral("hevc")));

    VideoModelInput hevc;
    hevc.codec = QStringLiteral("HEVC");
    hevc.fps = 24;
    EXPECT_DOUBLE_EQ(modelVideoKbps(hevc), 3000);
    hevc.onGpu = true;
    // Encoding on the GPU needs 1.35 times the rate: 3000 * 1.35 = 4050.
    EXPECT_DOUBLE_EQ(modelVideoKbps(hevc), 4050);
    hevc.onGpu = false;
    hevc.crf = 28;
    // Each CRF step changes the rate by a factor of 1.122, counted from 23. At 28 that is five
    // steps down, about 1687 kbps.
    EXPECT_DOUBLE_EQ(modelVideoKbps(hevc), 3000 * std::pow(1.122, -5));
    VideoModelInput other;
    other.codec = QStringLiteral("h264");
    other.tier = QStringLiteral("720p");
    other.fps = 60;
    other.preset = QStringLiteral("VeryFast");
    other.hdrKept = true;
    // The factors, in order: the h264 base, the 720p area against 1920x1080, 60 fps against 30,
    // then the preset and the kept HDR; together about 3813 kbps. The leading 720.0 keeps the
    // division in floating point, as integers would give 0.
    EXPECT_DOUBLE_EQ(modelVideoKbps(other),
                     4500 * std::pow(720.0 * 720 * 16 / 9 / 2073600, 1.25) * std::pow(2.0, 0.7) * 1.15 * 1.25);
    // Nothing here is known to the model: the preset adds no factor, the codec takes the 3000 kbps
    // base and the tier is scaled like 1080p.
    other.preset = QStringLiteral("6");
    other.codec = QStringLiteral("mpeg2video");
    other.tier = QStringLiteral("8k");
    other.fps = 30;
    other.hdrKept = false;
    EXPECT_DOUBLE_EQ(modelVideoKbps(other), 3000);

    // (2000 + 192) * 1000 / 8 * 10 seconds.
    EXPECT_EQ(sizeFromKbps(2000, 192, 10), 2'740'000);
    EXPECT_EQ(sizeFromKbps(0.004, 0, 1), 1);  // 0.5 bytes rounds away from zero
}

TEST(SavingsModelRates, CrfBuckets)
{
    // Covers both ends of the scale: the lowest bucket also takes negative values, and everything
    // from 31 up shares the last one.
    const std::pair<int, const char*> buckets[] = {{18, "crf<=18"},  {19, "crf19-21"}, {21, "crf19-21"},
                                                   {22, "crf22-24"}, {27, "crf25-27"}, {30, "crf28-30"},
                                                   {31, "crf>=31"},  {-4, "crf<=18"}};
    for (const auto& [crf, label] : buckets)
        EXPECT_EQ(crfBucketLabel(crf), QString::fromLatin1(label)) << crf;
    // The codec is lowered in the key, so jobs spelling it differently share a bucket.
    EXPECT_EQ(crfBucketKey(QStringLiteral("HEVC"), 28, QStringLiteral("1080p")), QStringLiteral("hevc|crf28-30|1080p"));
    // CRF 30 lies in the 28 to 30 bucket, so the neighbours are the buckets below and above it,
    // with the same codec and tier.
    EXPECT_EQ(neighbourCrfBucketKeys(QStringLiteral("av1"), 30, QStringLiteral("sd")),
              std::make_pair(QStringLiteral("av1|crf25-27|sd"), QStringLiteral("av1|crf>=31|sd")));
}

}  // namespace
}  // namespace pel
