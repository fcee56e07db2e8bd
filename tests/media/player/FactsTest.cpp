// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/CompareFacts.h"
#include "media/player/CompareProbes.h"
#include "media/player/PlayerTypes.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>

#include <gmock/gmock.h>

using namespace pel;
using namespace pel::player;

namespace {

// Checks the text formatting, side-by-side comparison, picture statistics and ffprobe reading
// behind a two-file compare view. Most tests build key/value maps by hand, in the shape ffprobe
// output parses to, and pass them to functions that return display rows with a mark for the better
// or equal side. The last tests run a real ffprobe and a deliberately stuck script, so the path
// from process to map is covered too. Missing values are expected as an em dash. Keys are read as
// Latin-1 and values as UTF-8, and a key repeated in the list keeps its last value.
KeyValues kv(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    KeyValues m;
    for (const auto& [k, v] : pairs)
        m.insert(QString::fromLatin1(k), QString::fromUtf8(v));
    return m;
}

const QString dash = QStringLiteral("—");

}  // namespace

TEST(CompareFormats, Tables)
{
    // Both strings are computed while the table is built, so every formatter has already run
    // before the first comparison is made.
    struct Case {
        QString got, want;
    };
    // The rows sit on the edges where a unit or a rule changes. 999999 still counts as kbps and
    // rounds to 1000, while 1000000 switches to Mbps. 187450 ms is 3 min 7.45 s and shows as
    // 03:07.4, so the tenth is cut and not rounded up. 7503000 ms stays 125:03.0 because that
    // format never rolls minutes into hours, unlike formatPlayerClock. A name of 20 characters is
    // kept whole, and one of 21 becomes an ellipsis plus its last 18. Labels use the real minus
    // sign, but nudgeTooltipA uses a plain hyphen.
    const std::vector<Case> cases = {
        {formatBitrate(999), QStringLiteral("999 bps")},
        {formatBitrate(1000), QStringLiteral("1 kbps")},
        {formatBitrate(999999), QStringLiteral("1000 kbps")},
        {formatBitrate(1000000), QStringLiteral("1.0 Mbps")},
        {formatBitrate(0), dash},
        {formatBitrate(std::nullopt), dash},
        {formatBitrateText(QStringLiteral("N/A")), dash},
        {formatBitrateText(QStringLiteral("2500000")), QStringLiteral("2.5 Mbps")},
        {formatBitrateText(QStringLiteral("abc")), dash},
        {formatFrameRate(QStringLiteral("24000/1001")), QStringLiteral("23.976 fps")},
        {formatFrameRate(QStringLiteral("25/1")), QStringLiteral("25 fps")},
        {formatFrameRate(QStringLiteral("0/0")), QStringLiteral("0/0")},
        {formatFrameRate(QString()), dash},
        {formatProbeDuration(QStringLiteral("5400.5")), QStringLiteral("1h 30m 0s")},
        {formatProbeDuration(QStringLiteral("95.2")), QStringLiteral("1m 35s")},
        {formatProbeDuration(QStringLiteral("N/A")), QStringLiteral("N/A")},
        {formatProbeDuration(QStringLiteral("1e308")), QStringLiteral("1e308")},
        {formatAudioValue(QStringLiteral("sample_rate"), QStringLiteral("44100")), QStringLiteral("44 kHz")},
        {formatAudioValue(QStringLiteral("sample_rate"), QStringLiteral("999")), QStringLiteral("999")},
        {formatAudioValue(QStringLiteral("bit_rate"), QStringLiteral("192000")), QStringLiteral("192 kbps")},
        {formatAudioValue(QStringLiteral("channels"), QString()), dash},
        {formatPlayheadTime(187450), QStringLiteral("03:07.4")},
        {formatPlayheadTime(7503000), QStringLiteral("125:03.0")},
        {formatComparePosition(65300), QStringLiteral("01:05.3")},
        {formatComparePosition(125 * 60000), QStringLiteral("125:00.0")},
        {formatPlayerClock(247000), QStringLiteral("04:07")},
        {formatPlayerClock(3723000), QStringLiteral("01:02:03")},
        {formatOffsetSeconds(-250), QStringLiteral("−0.25 s")},
        {formatOffsetSeconds(0), QStringLiteral("+0.00 s")},
        {shortDisplayName(QStringLiteral("123456789012345678901")), QStringLiteral("…456789012345678901")},
        {shortDisplayName(QStringLiteral("12345678901234567890")), QStringLiteral("12345678901234567890")},
        {nudgeLabel(-1000), QStringLiteral("−1 s")},
        {nudgeLabel(10), QStringLiteral("+10 ms")},
        {nudgeTooltipA(-1000), QStringLiteral("A -1000 ms")},
        {nudgeTooltipA(10), QStringLiteral("A +10 ms")},
        {nudgeTooltipB(-1000), QStringLiteral("Pull B 1 s earlier (offset)")},
        {nudgeTooltipB(100), QStringLiteral("Push B 100 ms later (offset)")},
        {formatByteSizeOrDash(1536), QStringLiteral("1.5 KB")},
        {formatByteSizeOrDash(-1), dash},
        {lastPathSegment(QStringLiteral("C:\\v\\a.mkv")), QStringLiteral("a.mkv")},
        {loggablePath(QStringLiteral("http://u:p@host/x.mkv?token=1")), QStringLiteral("http://host/x.mkv")},
        {withoutAddressSecrets(QStringLiteral("Failed to open https://srv:8096/v.mkv?api_key=s3cret now")),
         QStringLiteral("Failed to open https://srv:8096/v.mkv now")},
    };
    // The rows carry no names, so the index is printed to tell which one failed, counting from 0.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << i;
}

// Text that is no finite number must give no value instead of 0, because 0 is itself a valid
// offset.
TEST(CompareFormats, OffsetTextParsing)
{
    // A bare number is in milliseconds, and an s suffix multiplies by 1000, so 1.5s gives 1500.
    // Spaces are dropped even between digits, which turns " 4 0 " into 40. The unit ignores case,
    // and the typographic minus works like the hyphen. 0.0005s is half a millisecond and rounds up
    // to 1.
    const std::vector<std::pair<QString, std::optional<int>>> cases = {
        {QStringLiteral("1.5s"), 1500}, {QStringLiteral("-250 ms"), -250},     {QStringLiteral("−250"), -250},
        {QStringLiteral("120MS"), 120}, {QStringLiteral(" 4 0 "), 40},         {QStringLiteral("abc"), std::nullopt},
        {QString(), std::nullopt},      {QStringLiteral("inf"), std::nullopt}, {QStringLiteral("0.0005s"), 1},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(parseOffsetText(text), want) << text.toStdString();
}

TEST(CompareFacts, CodecRanks)
{
    EXPECT_EQ(audioCodecRank(QStringLiteral("eac3")), 3);
    // The name contains mpeg4 but must not be ranked like mpeg2video, which gets 0 below.
    EXPECT_EQ(videoCodecRank(QStringLiteral("msmpeg4v3")), 1);
    EXPECT_EQ(videoCodecRank(QStringLiteral("vp8")), 1);
    EXPECT_EQ(videoCodecRank(QStringLiteral("prores")), 1);
    EXPECT_EQ(videoCodecRank(QStringLiteral("mpeg2video")), 0);
    CompareSide a, b;
    a.video = kv({{"codec_name", "h264"}});
    b.video = kv({{"codec_name", "hevc"}});
    // Row 1 compares the video codecs by rank, so hevc on side b beats h264.
    EXPECT_EQ(summaryRows(a, b)[1].better, Better::b);
    a.video = kv({{"codec_name", "vp8"}});
    b.video = kv({{"codec_name", "prores"}});
    // vp8 and prores both rank 1, and equal ranks mark neither side even though the names differ.
    EXPECT_EQ(summaryRows(a, b)[1].better, Better::none);
}

// The verdict divides the video bit rate by width × height × frames per second. 1920 × 1080 × 25
// is 51,840,000 pixels a second, so the three rates give about 0.154, 0.077 and 0.039 bits per
// pixel, one for each verdict.
TEST(CompareFacts, VerdictsFollowBitsPerPixel)
{
    // This rate differs from all the stream rates below, so the 8.10 Mbps in the expected texts
    // shows that the container's rate is printed even while the stream's rate decides the verdict.
    const KeyValues container = kv({{"bit_rate", "8100000"}});
    struct Case {
        const char* rate;
        QString text;
    };
    for (const Case& c : {Case{"8000000", QStringLiteral("Larger than needed (8.10 Mbps)")},
                          Case{"4000000", QStringLiteral("Good efficiency (8.10 Mbps)")},
                          Case{"2000000", QStringLiteral("Over-compressed (8.10 Mbps)")}}) {
        const KeyValues video = kv({{"codec_name", "h264"},
                                    {"width", "1920"},
                                    {"height", "1080"},
                                    {"avg_frame_rate", "25/1"},
                                    {"bit_rate", c.rate}});
        EXPECT_EQ(qualityVerdict(video, container, true).text, c.text);
    }
    // No stream rate: the container's is used for the verdict.
    const KeyValues mkv =
        kv({{"codec_name", "h264"}, {"width", "1920"}, {"height", "1080"}, {"avg_frame_rate", "25/1"}});
    EXPECT_EQ(qualityVerdict(mkv, kv({{"bit_rate", "4000000"}}), false).efficiency, QualityVerdict::good);
    EXPECT_EQ(qualityVerdict(mkv, kv({{"bit_rate", "4000000"}}), false).color, QColor(0x2E7D32));
    // Despite its name, this map has a bit rate; what it lacks is the frame rate. Without that
    // there are no pixels per second to divide by, so the result is "No data" with an invalid
    // colour, not a verdict based on a guess.
    const KeyValues noRate = kv({{"codec_name", "h264"}, {"width", "1920"}, {"height", "1080"}, {"bit_rate", "1"}});
    const Verdict none = qualityVerdict(noRate, container, true);
    EXPECT_EQ(none.text, QStringLiteral("No data"));
    EXPECT_FALSE(none.color.isValid());
}

TEST(CompareFacts, SummaryRowsAndMarks)
{
    CompareSide a, b;
    a.video = kv({{"codec_name", "h264"}, {"width", "1920"}, {"height", "1080"}, {"color_transfer", "bt709"}});
    // The transfer name is in capitals on purpose: it must still be recognised as HDR in row 3.
    b.video = kv({{"codec_name", "hevc"}, {"width", "3840"}, {"height", "2160"}, {"color_transfer", "SMPTE2084"}});
    // Side a takes its size from the container map and side b from fileSize, so row 4 covers both
    // sources: 1048576 bytes is 1.0 MB and 2048 is 2.0 KB.
    a.container = kv({{"bit_rate", "5000000"}, {"size", "1048576"}});
    b.fileSize = 2048;
    a.audio = kv({{"codec_name", "ac3"}, {"bit_rate", "448000"}});
    b.audio = kv({{"codec_name", "eac3"}});
    const auto rows = summaryRows(a, b);
    // The checks below index into the rows, so a wrong count has to stop the test here.
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0].a, QStringLiteral("1920×1080"));
    EXPECT_EQ(rows[0].better, Better::b);
    EXPECT_EQ(rows[2].a, QStringLiteral("5.0 Mbps"));
    // Side b has neither a stream rate nor a container rate, hence the dash, while side a falls
    // back to its container's 5000000.
    EXPECT_EQ(rows[2].b, dash);
    EXPECT_EQ(rows[3].a + rows[3].b, QStringLiteral("NoYes"));
    EXPECT_EQ(rows[3].better, Better::b);
    EXPECT_EQ(rows[4].a, QStringLiteral("1.0 MB"));
    EXPECT_EQ(rows[4].b, QStringLiteral("2.0 KB"));
    EXPECT_EQ(rows[5].b, QStringLiteral("EAC3"));
    EXPECT_EQ(rows[5].better, Better::b);
    EXPECT_EQ(rows[6].label, QStringLiteral("Audio bitrate"));
    // A side with a number beats a side without one. The row exists because at least one side has
    // a rate; once both audio maps are cleared it goes away and six rows remain.
    EXPECT_EQ(rows[6].better, Better::a);
    b.video.insert(QStringLiteral("color_transfer"), QStringLiteral("arib-std-b67"));
    EXPECT_EQ(summaryRows(a, b)[3].b, QStringLiteral("Yes"));
    a.audio.clear();
    b.audio.clear();
    EXPECT_EQ(summaryRows(a, b).size(), 6) << "no audio bitrate row without a number";
    // Sizes no picture has read as no reading instead of overflowing the area.
    a.video = kv({{"width", "9223372036854775807"}, {"height", "9223372036854775807"}});
    // An ordinary size on side b shows that the unreadable side loses the comparison instead of
    // winning through a huge or wrapped area.
    b.video = kv({{"width", "1920"}, {"height", "1080"}});
    EXPECT_EQ(summaryRows(a, b)[0].a, QStringLiteral("\u2014"));
    EXPECT_EQ(summaryRows(a, b)[0].better, Better::b);
}

// Two empty sides stand for the state before analysis. Audio and pixel rows treat a dash on both
// sides as equal, whereas video rows do not, so the same pair of dashes gives a different flag
// depending on the table.
TEST(CompareFacts, VideoAudioAndPixelRowsBeforeAndAfterAnalysis)
{
    CompareSide a, b;
    for (const auto& row : audioRows(a, b)) {
        EXPECT_EQ(row.a, dash);
        EXPECT_TRUE(row.same) << "both — count as equal";
    }
    for (const auto& row : pixelRows(a, b))
        EXPECT_TRUE(row.same && row.a == dash);
    // The empty transfer value matters: it is shown as SDR in row 7, not as a dash.
    a.video = kv({{"width", "1920"}, {"r_frame_rate", "25/1"}, {"color_transfer", ""}});
    b.video = kv({{"width", "1920"}, {"r_frame_rate", "24000/1001"}, {"color_transfer", "bt709"}});
    a.container = kv({{"size", "1073741824"}, {"duration", "95.2"}});
    const auto rows = videoRows(a, b);
    ASSERT_EQ(rows.size(), 13);
    EXPECT_EQ(rows[1].a, QStringLiteral("1920px"));
    EXPECT_TRUE(rows[1].same);
    EXPECT_FALSE(rows[2].same) << "— on both sides never marks";
    EXPECT_EQ(rows[3].b, QStringLiteral("23.976 fps"));
    EXPECT_EQ(rows[7].a, QStringLiteral("SDR"));
    EXPECT_EQ(rows[7].b, QStringLiteral("bt709"));
    EXPECT_EQ(rows[10].a, QStringLiteral("1m 35s"));
    // 1073741824 is 1024³, so sizes count in steps of 1024, and gigabytes get two decimals where
    // megabytes get one.
    EXPECT_EQ(rows[12].a, QStringLiteral("1.00 GB"));
}

TEST(CompareFacts, ProbeKeyValues)
{
    // The line is split at its first equals sign, so TAG:title keeps a=b as its value. Names and
    // values are trimmed, a line with an empty name or no equals sign is skipped, and the second
    // width replaces the first, which leaves three entries.
    const KeyValues m = parseProbeKeyValues(
        QStringLiteral("codec_name=h264\n  width=320 \n=skipped\nno equals\nTAG:title=a=b\nwidth=640\n"));
    EXPECT_EQ(m.value(QStringLiteral("codec_name")), QStringLiteral("h264"));
    EXPECT_EQ(m.value(QStringLiteral("width")), QStringLiteral("640"));
    EXPECT_EQ(m.value(QStringLiteral("TAG:title")), QStringLiteral("a=b"));
    EXPECT_EQ(m.size(), 3);
}

TEST(FramePixels, StatsOfSmallPicturesAndDecoding)
{
    // One black and one white pixel give an average of 127.5 per channel, which must round to 128,
    // and the widest possible range, 0 to 255.
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(0, 0, 0));
    two.setPixel(1, 0, qRgb(255, 255, 255));
    KeyValues s = framePixelStats(two);
    EXPECT_EQ(s.value(QStringLiteral("resolution")), QStringLiteral("2×1"));
    EXPECT_EQ(s.value(QStringLiteral("avg_rgb")), QStringLiteral("R128 G128 B128"));
    EXPECT_EQ(s.value(QStringLiteral("range")), QStringLiteral("R 0–255  G 0–255  B 0–255"));
    EXPECT_EQ(pixelNote(s), QStringLiteral("2×1  Avg R128 G128 B128  Range R 0–255  G 0–255  B 0–255"));

    // PNG is lossless, so the encoded colour must come back exactly; a lossy format could shift
    // 128, 64, 3 by a step.
    QImage solid(4, 4, QImage::Format_RGB888);
    solid.fill(QColor(128, 64, 3));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    solid.save(&buffer, "PNG");
    const auto decoded = decodeScreenshot(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(framePixelStats(*decoded).value(QStringLiteral("avg_rgb")), QStringLiteral("R128 G64 B3"));
    // Bytes that cannot be decoded give an empty optional, while asking for statistics of a null
    // image throws, so callers must check the decoded result first.
    EXPECT_FALSE(decodeScreenshot(QByteArray("not an image")));
    EXPECT_THROW(framePixelStats(QImage()), PelError);
}

TEST(PlayableFiles, SizeIsLookedUpOnceAndQueueItemsCarryTheirOwn)
{
    pel::test::TempDir dir;
    const QString path = dir.write(QStringLiteral("a.mkv"), QByteArray(10, 'x'));
    PlayableFile f = PlayableFile::fromPath(path, QStringLiteral("a"));
    EXPECT_FALSE(f.sizeLookedUp());
    EXPECT_EQ(f.fileSize(), 10);
    // Growing the file after the first lookup proves the size is remembered: a second look at the
    // disk would return 20.
    QFile::resize(path, 20);
    EXPECT_EQ(f.fileSize(), 10);
    EXPECT_EQ(PlayableFile::fromPath(dir.filePath(QStringLiteral("none")), QString()).fileSize(), std::nullopt);
    db::MediaItem item;
    item.originalPath = path;
    item.fileName = QStringLiteral("a.mkv");
    // An item from the queue counts as looked up from the start, unlike one made from a path,
    // which waits for the first fileSize call.
    const PlayableFile q = PlayableFile::fromQueueItem(item);
    EXPECT_TRUE(q.sizeLookedUp());
    EXPECT_TRUE(q.queueItem().has_value());
    EXPECT_EQ(q.displayName(), QStringLiteral("a.mkv"));
}

TEST(CompareProbes, RealFfprobeOnGeneratedClipsAndAMissingTool)
{
    pel::test::TempDir dir;
    pel::test::MediaSpec spec;
    spec.seconds = 1;
    const QString a = pel::test::makeMedia(dir.filePath(QStringLiteral("a.mkv")), spec);
    // The same settings are reused with the sound removed, so the clips differ in having an audio
    // stream and in nothing else.
    spec.audioTracks = 0;
    const QString b = pel::test::makeMedia(dir.filePath(QStringLiteral("b.mkv")), spec);
    ASSERT_FALSE(a.isEmpty() || b.isEmpty());
    const VideoProbes v = pel::test::await(probeVideoAndContainer(pel::test::ffprobePath(), a, b));
    EXPECT_EQ(v.videoA.value(QStringLiteral("codec_name")), QStringLiteral("h264"));
    EXPECT_EQ(v.videoB.value(QStringLiteral("width")), QStringLiteral("320"));
    EXPECT_TRUE(v.containerA.value(QStringLiteral("format_long_name")).contains(QLatin1String("Matroska")));
    const AudioProbes audio = pel::test::await(probeAudio(pel::test::ffprobePath(), a, b));
    EXPECT_TRUE(audio.error.isEmpty());
    EXPECT_EQ(audio.a.value(QStringLiteral("codec_name")), QStringLiteral("aac"));
    // A file without sound yields an empty map and no error; having no stream is not a failed
    // probe.
    EXPECT_TRUE(audio.b.isEmpty());
    // No tool at all and a tool that cannot be started are told apart: the first gives the
    // missing-ffprobe text, the second a general message with the cause in details.
    const AudioProbes none = pel::test::await(probeAudio(std::nullopt, a, b));
    EXPECT_EQ(none.error, missingFfprobeText());
    const AudioProbes broken = pel::test::await(probeAudio(dir.filePath(QStringLiteral("no-such-ffprobe")), a, b));
    EXPECT_EQ(broken.error, QStringLiteral("Could not read the audio stream details."));
    EXPECT_TRUE(broken.details.has_value());
}

TEST(CompareProbes, AHungProbeTimesOutAsAFailedProbe)
{
    pel::test::TempDir dir;
    const QString hang = dir.write(QStringLiteral("hang.sh"), "#!/bin/sh\nsleep 30\n");
    // The script needs the execute bit. Without it the start would fail at once, and the timeout
    // would not be what is tested.
    QFile::setPermissions(hang, QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    const VideoProbes v = pel::test::await(
        probeVideoAndContainer(hang, QStringLiteral("a"), QStringLiteral("b"), std::chrono::milliseconds(300)));
    // The script sleeps for 30 s against a limit of 300 ms, so empty maps here come from the
    // timeout. The video result shows the failure by being empty, while the audio result below
    // also carries a message.
    EXPECT_TRUE(v.videoA.isEmpty() && v.containerB.isEmpty());
    const AudioProbes audio =
        pel::test::await(probeAudio(hang, QStringLiteral("a"), QStringLiteral("b"), std::chrono::milliseconds(300)));
    EXPECT_EQ(audio.error, QStringLiteral("Could not read the audio stream details."));
    EXPECT_EQ(audio.details, QStringLiteral("ffprobe did not finish within 0.3 s"));
}
