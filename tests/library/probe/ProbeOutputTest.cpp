// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/ProbeOutput.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pel;

namespace {

// These tests check how ffprobe's JSON and frame-time text become stream fields, a frame rate, an
// HDR format, a quality verdict and a track list. A probe is first flattened into maps of text,
// and the frame rate and HDR readers work on such a map. The track inventory reads the JSON itself
// and has a stored text form that must survive a round trip. The two ways in fail differently:
// reading a probe throws on a bad number, while decoding a stored text returns nothing.
Json parse(const char* text)
{
    return Json::parse(text);
}

TEST(ProbeOutput, SummaryTakesFirstVideoAndAudioAndScalarFormatFields)
{
    // The stray string must be stepped over, and the subtitle in front shows that streams are
    // picked by type and not by position. The later mjpeg stream, often a cover picture, must not
    // replace the first video.
    const Json probe = parse(R"({
    "streams": [
      "junk",
      {"index": 0, "codec_type": "subtitle", "codec_name": "subrip"},
      {"index": 1, "codec_type": "video", "codec_name": "h264", "width": 1920, "has_b_frames": true,
       "tags": {"x": 1}, "side": null, "ratio": 0.5},
      {"index": 2, "codec_type": "audio", "codec_name": "aac", "channels": 2},
      {"index": 3, "codec_type": "video", "codec_name": "mjpeg"}
    ],
    "format": {"format_name": "matroska,webm", "bit_rate": "5000000", "tags": {"a": "b"}}
  })");
    const ProbeStreamSummary s = summarizeProbeStreams(probe);
    EXPECT_EQ(s.video.value("codec_name"), "h264");
    // Numbers and booleans are kept as text, so readers of the map parse them again. Objects and
    // nulls are dropped, which is why "tags" and "side" are absent below.
    EXPECT_EQ(s.video.value("width"), "1920");
    EXPECT_EQ(s.video.value("has_b_frames"), "true");
    EXPECT_EQ(s.video.value("ratio"), "0.5");
    EXPECT_FALSE(s.video.contains("tags"));
    EXPECT_FALSE(s.video.contains("side"));
    EXPECT_EQ(s.audio.value("channels"), "2");
    EXPECT_EQ(s.format.value("format_name"), "matroska,webm");
    EXPECT_FALSE(s.format.contains("tags"));

    // A probe without a streams array is still usable: the stream maps stay empty and the format
    // fields are read.
    const ProbeStreamSummary onlyFormat = summarizeProbeStreams(parse(R"({"format": {"size": "10"}})"));
    EXPECT_TRUE(onlyFormat.video.isEmpty());
    EXPECT_EQ(onlyFormat.format.value("size"), "10");
}

TEST(ProbeOutput, SubtitleAndDataStreamOnly)
{
    const Json probe = parse(R"({"streams": [
      {"index": 0, "codec_type": "subtitle", "codec_name": "ass"},
      {"index": 1, "codec_type": "data"}]})");
    const ProbeStreamSummary s = summarizeProbeStreams(probe);
    EXPECT_TRUE(s.video.isEmpty());
    EXPECT_TRUE(s.audio.isEmpty());
    // The subtitle counts as a track and the data stream does not.
    EXPECT_EQ(TrackInventory::fromProbe(probe).tracks.size(), 1);
}

TEST(ProbeOutput, FrameRates)
{
    // The average rate is tried first and the other rate stands in when it is unusable: "0/0"
    // falls back to 25/1, and "-5/1" to 50/2 = 25. A zero denominator, a second slash or plain
    // words give no rate.
    struct {
        const char* avg;
        const char* r;
        std::optional<double> expected;
    } cases[] = {
        {"0/0", "25/1", 25.0},  {"24000/1001", "", 24000.0 / 1001.0},
        {"29.97", "", 29.97},   {"0", "", std::nullopt},
        {"", "", std::nullopt}, {"30/0", "x/y", std::nullopt},
        {"-5/1", "50/2", 25.0}, {"1/2/3", "", std::nullopt},
    };
    for (const auto& c : cases) {
        QMap<QString, QString> stream;
        // An empty string in the table means the key is left out, so these rows test a missing
        // field and not an empty one.
        if (*c.avg)
            stream.insert("avg_frame_rate", c.avg);
        if (*c.r)
            stream.insert("r_frame_rate", c.r);
        const auto rate = frameRateFromProbe(stream);
        // This has to stop the test on a mismatch, because the expected value is dereferenced
        // below whenever a rate was read.
        ASSERT_EQ(rate.has_value(), c.expected.has_value()) << c.avg << " " << c.r;
        if (rate) {
            EXPECT_NEAR(*rate, *c.expected, 1e-9) << c.avg;
        }
    }
}

TEST(ProbeOutput, FrameTimes)
{
    // Only the text before the first comma of each line counts, with spaces and carriage returns
    // trimmed. The line "bad" is dropped without spoiling its neighbours.
    EXPECT_EQ(parseFrameTimes("0.000000\r\n0.040000,\nbad\n 0.08 ,x\n"), (QList<double>{0.0, 0.04, 0.08}));
    QList<double> eight;
    for (int i = 0; i < 8; ++i)
        eight << i * 0.04;
    // Eight times from 0 to 0.28 have seven gaps, so the rate is 7 / 0.28 = 25. Eight is also the
    // least that will do, as the next check with seven shows.
    EXPECT_NEAR(*frameRateFromFrameTimes(eight), 25.0, 1e-9);
    EXPECT_EQ(frameRateFromFrameTimes(eight.mid(0, 7)), std::nullopt);
    // Equal times span no time at all, so there is nothing to divide by and no rate may come out.
    EXPECT_EQ(frameRateFromFrameTimes(QList<double>(8, 1.5)), std::nullopt);
    QList<double> tooFast;
    for (int i = 0; i < 8; ++i)
        tooFast << i * 0.001;
    // Steps of 0.001 s would mean 1000 frames a second, which is refused as implausible.
    EXPECT_EQ(frameRateFromFrameTimes(tooFast), std::nullopt);
    // The times need not arrive in order; reversed, they give the same rate.
    std::reverse(eight.begin(), eight.end());
    EXPECT_NEAR(*frameRateFromFrameTimes(eight), 25.0, 1e-9);
}

TEST(ProbeOutput, HdrFormats)
{
    // A Dolby Vision tag does not settle the matter alone: "dvh1" with an HLG transfer and no
    // profile reads as HLG, while a profile text naming Dolby Vision wins over the same transfer.
    // Only the whole part of the profile number is kept, so 8.1 becomes 8.
    struct {
        const char* transfer;
        const char* tag;
        const char* profile;
        HdrFormat format;
        std::optional<int> dv;
    } cases[] = {
        {"arib-std-b67", "dvh1", "", HdrFormat::hlg, std::nullopt},
        {"arib-std-b67", "dvhe", "Dolby Vision Profile 8.1", HdrFormat::dolbyVision, 8},
        {"smpte2084", "hev1", "Main 10", HdrFormat::hdr10, std::nullopt},
        {"bt709", "avc1", "High", HdrFormat::none, std::nullopt},
        {"", "dovi", "", HdrFormat::dolbyVision, std::nullopt},
    };
    for (const auto& c : cases) {
        QMap<QString, QString> v;
        if (*c.transfer)
            v.insert("color_transfer", c.transfer);
        v.insert("codec_tag_string", c.tag);
        if (*c.profile)
            v.insert("profile", c.profile);
        const HdrReading r = hdrFormatFromProbe(v);
        EXPECT_EQ(r.format, c.format) << c.transfer << " " << c.tag;
        EXPECT_EQ(r.dolbyVisionProfile, c.dv) << c.tag;
    }
}

TEST(ProbeOutput, ResolutionLabelsAndVerdicts)
{
    EXPECT_EQ(resolutionLabel(2160), "4K");
    EXPECT_EQ(resolutionLabel(1080), "1080p");
    // Each label needs its full height, so one line short of 1080 already falls to the next label
    // down.
    EXPECT_EQ(resolutionLabel(1079), "720p");
    EXPECT_EQ(resolutionLabel(480), "480p");
    EXPECT_EQ(resolutionLabel(240), "240p");
    EXPECT_EQ(resolutionLabel(std::nullopt), std::nullopt);

    // The limits belong to the codec and are inclusive: for h264, 0.04 and 0.12 are both good,
    // while 0.039 and 0.13 fall outside. The same 0.07 that lies within the h264 range is too much
    // for av1. A codec without limits, such as vp9, or a missing value gives unknown.
    struct {
        std::optional<QString> codec;
        std::optional<double> bpp;
        QualityVerdict verdict;
    } cases[] = {
        {"h264", 0.04, QualityVerdict::good},
        {"h264", 0.12, QualityVerdict::good},
        {"H264", 0.039, QualityVerdict::overCompressed},
        {"avc1", 0.13, QualityVerdict::largerThanNeeded},
        {"vp9", 0.05, QualityVerdict::unknown},
        {"av1", 0.07, QualityVerdict::largerThanNeeded},
        {"hevc", 0.019, QualityVerdict::overCompressed},
        {"hevc", std::nullopt, QualityVerdict::unknown},
        {std::nullopt, 0.05, QualityVerdict::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bitrateVerdict(c.codec, c.bpp), c.verdict) << c.codec.value_or("-").toStdString();
}

TEST(ProbeOutput, StoredHdrAndVerdictTexts)
{
    EXPECT_EQ(hdrFormatFromStored(QString("Dolby_Vision"), false), HdrFormat::dolbyVision);
    // With no usable text, the stored HDR flag decides, and it can say no more than plain hdr10.
    EXPECT_EQ(hdrFormatFromStored(QString(""), true), HdrFormat::hdr10);
    EXPECT_EQ(hdrFormatFromStored(std::nullopt, false), HdrFormat::none);
    EXPECT_EQ(hdrFormatFromStored(QString("hdr10Plus"), false), HdrFormat::hdr10Plus);
    EXPECT_EQ(hdrFormatFromStored(QString("HDR10+"), false), HdrFormat::hdr10Plus);
    EXPECT_EQ(hdrFormatFromStored(QString("dv"), false), HdrFormat::dolbyVision);
    EXPECT_EQ(hdrFormatFromStored(QString("HLG"), false), HdrFormat::hlg);
    // Stored verdicts are accepted in camel case, with underscores and in capitals; a word that is
    // not known reads as unknown and is not an error.
    EXPECT_EQ(qualityVerdictFromStored(QString("overCompressed")), QualityVerdict::overCompressed);
    EXPECT_EQ(qualityVerdictFromStored(QString("larger_than_needed")), QualityVerdict::largerThanNeeded);
    EXPECT_EQ(qualityVerdictFromStored(QString("GOOD")), QualityVerdict::good);
    EXPECT_EQ(qualityVerdictFromStored(QString("meh")), QualityVerdict::unknown);
}

TEST(ProbeOutput, TrackInventoryFromProbeAndItsStoredForm)
{
    const Json probe = parse(R"({"streams": [
      {"index": 0, "codec_type": "video", "codec_name": "h264"},
      {"index": 1, "codec_type": "audio", "codec_name": "aac", "channels": 6, "bit_rate": "384000",
       "tags": {"language": "ENG", "title": "Surround"}, "disposition": {"default": 1, "forced": 0}},
      {"index": 2.7, "codec_type": "audio", "codec_name": "ac3", "tags": {"LANGUAGE": "UND", "BPS-eng": "192000"},
       "disposition": {"default": "1"}},
      {"codec_type": "subtitle", "tags": {"language": "", "TITLE": "Signs", "BPS": "x", "bps": "100"},
       "disposition": {"forced": true}}]})");
    const TrackInventory inv = TrackInventory::fromProbe(probe);
    ASSERT_EQ(inv.tracks.size(), 3);
    // Language codes are lowered, and "UND", the code for undetermined, counts as no language for
    // the next track.
    EXPECT_EQ(inv.tracks[0].language, "eng");
    // A fractional index is cut, not rounded: 2.7 becomes 2.
    EXPECT_EQ(inv.tracks[1].index, 2);
    EXPECT_EQ(inv.tracks[1].language, std::nullopt);
    // The default flag is accepted as the text "1" here, as the number 1 on the first track, and
    // the forced flag as true on the last.
    EXPECT_TRUE(inv.tracks[1].isDefault);
    // The stream has no bit_rate of its own, so the figure comes from its "BPS-eng" tag.
    EXPECT_EQ(inv.tracks[1].bitrate, 192000);
    // Tracks are counted, not streams: three streams come before this one but only two became
    // tracks. It therefore shares index 2 with the ac3 track, so an index need not be unique.
    EXPECT_EQ(inv.tracks[2].index, 2);               // missing: the count so far
    EXPECT_EQ(inv.tracks[2].bitrate, std::nullopt);  // the first present tag decides
    EXPECT_EQ(inv.tracks[2].codec, "");
    // The exact text is pinned, key order included. Absent values and false flags are left out to
    // be read back as such, while the codec is written even when empty.
    EXPECT_EQ(inv.toJson(), R"({"schema":"pel-track-inventory","version":1,"tracks":[)"
                            R"({"i":1,"k":"audio","c":"aac","l":"eng","t":"Surround","ch":6,"d":true,"b":384000},)"
                            R"({"i":2,"k":"audio","c":"ac3","d":true,"b":192000},)"
                            R"({"i":2,"k":"subtitle","c":"","t":"Signs","f":true}]})");
    EXPECT_EQ(TrackInventory::decode(inv.toJson()), inv);
}

TEST(ProbeOutput, TrackInventoryReadingFailsOnNonNumericIndexOrChannels)
{
    // An index given as text is refused, unlike the default flag, where the text "1" is accepted.
    EXPECT_THROW(TrackInventory::fromProbe(parse(R"({"streams":[{"index":"1","codec_type":"audio"}]})")),
                 std::exception);
    EXPECT_THROW(TrackInventory::fromProbe(parse(R"({"streams":[{"codec_type":"audio","channels":"2"}]})")),
                 std::exception);
    // Streams of the wrong shape count as no streams, so this gives an empty inventory and does
    // not throw.
    EXPECT_TRUE(TrackInventory::fromProbe(parse(R"({"streams": {}})")).isEmpty());
}

TEST(ProbeOutput, NumbersOutsideTheirRangeAreRefusedNotWrapped)
{
    // A huge unsigned number keeps its digits instead of reading as -1.
    const ProbeStreamSummary s =
        summarizeProbeStreams(parse(R"({"format": {"size": 18446744073709551615, "start": -5, "duration": 1e300}})"));
    EXPECT_EQ(s.format.value("size"), "18446744073709551615");
    EXPECT_EQ(s.format.value("start"), "-5");
    // Fractional numbers are written with 17 significant digits, enough to get the same double
    // back.
    EXPECT_EQ(s.format.value("duration"), "1.0000000000000001e+300");

    // Index and channels must fit a 32-bit int. 2147483648 is one too many, and 9e18 would fit 64
    // bits but not 32.
    const char* refused[] = {
        R"({"streams":[{"index":1e300,"codec_type":"audio"}]})",
        R"({"streams":[{"index":-1e300,"codec_type":"audio"}]})",
        R"({"streams":[{"index":2147483648,"codec_type":"audio"}]})",
        R"({"streams":[{"index":0,"codec_type":"audio","channels":18446744073709551615}]})",
        R"({"streams":[{"index":0,"codec_type":"audio","channels":9e18}]})",
    };
    for (const char* text : refused)
        EXPECT_THROW(TrackInventory::fromProbe(parse(text)), std::exception) << text;
    // Both ends of the int range are still accepted. The fraction is cut before it can count as
    // out of range, so -2147483648.5 becomes -2147483648.
    const auto edge = TrackInventory::fromProbe(
        parse(R"({"streams":[{"index":2147483647,"codec_type":"audio","channels":-2147483648.5}]})"));
    ASSERT_EQ(edge.tracks.size(), 1);
    EXPECT_EQ(edge.tracks[0].index, 2147483647);
    EXPECT_EQ(edge.tracks[0].channels, -2147483648);

    // Wrapping would hide these: the version would turn into -1 and pass for an old one, and
    // 4294967296 channels would become 0. A bitrate may use 64 bits, and 9223372036854775808 is
    // one past that.
    const char* stored[] = {
        R"({"schema":"pel-track-inventory","version":18446744073709551615,"tracks":[]})",
        R"({"schema":"pel-track-inventory","version":1,"tracks":[{"i":1e300,"k":"audio"}]})",
        R"({"schema":"pel-track-inventory","version":1,"tracks":[{"i":0,"k":"audio","b":1e300}]})",
        R"({"schema":"pel-track-inventory","version":1,"tracks":[{"i":0,"k":"audio","b":9223372036854775808}]})",
        R"({"schema":"pel-track-inventory","version":1,"tracks":[{"i":0,"k":"audio","b":9.3e18}]})",
        R"({"schema":"pel-track-inventory","version":1,"tracks":[{"i":0,"k":"audio","ch":4294967296}]})",
    };
    for (const char* text : stored)
        EXPECT_EQ(TrackInventory::decode(QString::fromUtf8(text)), std::nullopt) << text;
    // The largest 64-bit value must be read as an integer. As a double it would round up to 2^63
    // and be refused.
    const auto largest = TrackInventory::decode(QString::fromUtf8(
        R"({"schema":"pel-track-inventory","version":1,"tracks":[{"i":0,"k":"audio","b":9223372036854775807}]})"));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->tracks[0].bitrate, std::numeric_limits<qint64>::max());
}

TEST(ProbeOutput, TrackInventoryDecodeRefusesBadStoredTexts)
{
    const char* bad[] = {
        R"({"schema":"pel-track-inventory","version":2,"tracks":[]})",
        R"({"schema":"pel-track-inventory","version":"1","tracks":[]})",
        R"({"schema":"other","version":1,"tracks":[]})",
        R"({"schema":"pel-track-inventory","version":1,"tracks":{}})",
        R"({"schema":"pel-track-inventory","version":1,"tracks":[{"k":"audio"}]})",
        R"({"schema":"pel-track-inventory","version":1,"tracks":[{"i":1,"k":"audio","ch":"2"}]})",
        R"([1,2])",
        "not json",
        "",
    };
    // One bad track is enough to refuse the whole text, as the rows with a missing index and a
    // textual channel count show.
    for (const char* text : bad)
        EXPECT_EQ(TrackInventory::decode(QString::fromUtf8(text)), std::nullopt) << text;
    EXPECT_EQ(TrackInventory::decode(std::nullopt), std::nullopt);

    // What decoding lets through: an older version number, an entry that is not an object, which
    // is skipped, and fractions, which are cut.
    const auto ok = TrackInventory::decode(QString::fromUtf8(
        R"({"schema":"pel-track-inventory","version":0,"tracks":[7,{"i":3.9,"k":"audio","d":1,"f":true,"b":12.5}]})"));
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->tracks.size(), 1);
    EXPECT_EQ(ok->tracks[0].index, 3);
    // In the stored form only a JSON true sets a flag. The number 1 does not, although a probe's
    // disposition may use it.
    EXPECT_FALSE(ok->tracks[0].isDefault);
    EXPECT_TRUE(ok->tracks[0].isForced);
    EXPECT_EQ(ok->tracks[0].bitrate, 12);
    EXPECT_EQ(ok->tracks[0].codec, "");
}

}  // namespace
