// SPDX-License-Identifier: GPL-3.0-or-later
#include "SubtitleOracle.h"
#include "core/types/PelError.h"
#include "subtitles/timing/SubtitleCues.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pel {
namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (const int v : values)
        b.append(char(v));
    return b;
}

TEST(SubtitleCues, SrtCuesReadTextsAndSkipBlankOnes)
{
    const QString srt = QStringLiteral(
        "1\n00:00:01,000 --> 00:00:02,500\n<i>Hello</i>\nthere\n\n"
        "2\n00:00:03,000 --> 00:00:04,000\n   \n\n"
        "3\n00:00:05,000 --> 00:00:06,000\n<i></i>\n\n"
        "4\n01:02:03,042-->01:02:04,000\nLast");
    const QList<SubtitleCue> cues = parseSubtitleCues(srt, "srt");
    ASSERT_EQ(cues.size(), 3);
    EXPECT_EQ(cues[0], (SubtitleCue{1.0, 2.5, "Hello\nthere"}));
    EXPECT_EQ(cues[1], (SubtitleCue{5.0, 6.0, ""})) << "an empty tag pair leaves the cue with empty text";
    EXPECT_DOUBLE_EQ(cues[2].start, 3723.042);
    EXPECT_EQ(cues[2].text, "Last");
    EXPECT_EQ(parseSubtitleCues(srt, "vtt"), QList<SubtitleCue>{});
    EXPECT_EQ(parseSubtitleCues(srt, "txt"), QList<SubtitleCue>{});
    EXPECT_EQ(test::oracleSrtCues(srt).cues, cues);
}

// With CR LF the pattern's multi-line "$" would cut every text after its
// first line; cues are read with CR LF taken as LF.
TEST(SubtitleCues, SrtCrLfKeepsMultiLineTexts)
{
    const QString srt = QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,000\r\nTop\r\nBottom\r\n\r\n");
    const QList<SubtitleCue> cues = parseSrtCues(srt);
    ASSERT_EQ(cues.size(), 1);
    EXPECT_EQ(cues[0].text, "Top\nBottom");
}

TEST(SubtitleCues, AssCuesDropOverrideBlocksAndHardBreaks)
{
    const QString ass = QStringLiteral(
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,{\\an8}Top line\\NSecond\n"
        "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,Well, yes, and\\nno\r\n"
        "Comment: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,hidden\n"
        "Dialogue: 0,0:00:07.00,0:00:08.00,Default,,0,0,0,,   \n");
    const QList<SubtitleCue> cues = parseSubtitleCues(ass, "ass");
    ASSERT_EQ(cues.size(), 2);
    EXPECT_EQ(cues[0], (SubtitleCue{1.0, 2.5, "Top line Second"}));
    EXPECT_EQ(cues[1].text, "Well, yes, and\\nno") << "commas belong to the text; the soft break stays";
    EXPECT_EQ(test::oracleAssCues(ass).cues, cues);
    EXPECT_EQ(parseSubtitleCues(ass, "ssa"), cues);
}

TEST(SubtitleCues, CueStartTimes)
{
    EXPECT_EQ(parseSubtitleCueTimes("1\n00:00:01,500 --> 00:00:02,000\nx\n\n2\n00:01:00,000\n-->", "srt"),
              (QList<double>{1.5, 60.0}));
    const QString ass = QStringLiteral(
        "Dialogue: 0,0:00:01.25,0:00:02.00,Default,,0,0,0,,Hi\n"
        "Dialogue: Marked=0,1:00:00.00,1:00:01.00,*Default,,0,0,0,,Hi\n");
    EXPECT_EQ(parseSubtitleCueTimes(ass, "ass"), (QList<double>{1.25, 3600.0}));
    EXPECT_EQ(parseSubtitleCueTimes("WEBVTT\n\n00:01.000 --> 00:02.000\nHi\n", "vtt"), QList<double>{});
}

TEST(SubtitleCues, ShiftThresholdAndFormats)
{
    const QString srt = QStringLiteral("1\n00:00:01,200 --> 00:00:02,000\nHi\n");
    for (const double small :
         {0.0, 0.3, -0.49, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(shiftSubtitleText(srt, "srt", small), SubtitleShift(srt, 0)) << small;
    EXPECT_EQ(shiftSubtitleText(srt, "srt", -1.5), SubtitleShift("1\n00:00:00,000 --> 00:00:00,500\nHi\n", 1));
    EXPECT_EQ(shiftSubtitleText(srt, "SRT", 0.5).second, 1);
    EXPECT_EQ(shiftSubtitleText(srt, "sub", 5).second, 0);
    EXPECT_EQ(shiftSrtText(srt, std::numeric_limits<double>::quiet_NaN()).second, 0);

    struct Case {
        QString format, line, shifted;
        double offset;
    };
    const Case cases[] = {
        {"srt", "00:00:01.000 --> 00:00:02.000", "00:00:02.000 --> 00:00:03.000", 1},
        {"srt", "00:00:01,000  -->00:00:02.000 X", "00:00:02,000 --> 00:00:03.000 X", 1},
        {"srt", "1:00:00,000 --> 1:00:01,000", "01:00:02,000 --> 01:00:03,000", 2},
        {"vtt", "01:02.500 --> 01:04.000 align:start", "00:01:03.500 --> 00:01:05.000 align:start", 1},
        {"Vtt", "00:00:01.000 --> 00:00:02.000", "00:00:03.000 --> 00:00:04.000", 2},
        {"ass", "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hello",
         "Dialogue: 0,0:00:02.25,0:00:03.75,Default,,0,0,0,,Hello", 1.255},
        {"ssa", "Dialogue: Marked=0,0:00:01.00,0:00:02.00,Default,NTP,0000,0000,0000,!Effect,Hi",
         "Dialogue: Marked=0,0:00:03.00,0:00:04.00,Default,NTP,0000,0000,0000,!Effect,Hi", 2},
        {"ass", "Comment: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hello",
         "Comment: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hello", 2},
    };
    for (const Case& c : cases) {
        const SubtitleShift got = shiftSubtitleText(c.line, c.format, c.offset);
        EXPECT_EQ(got.first, c.shifted) << c.line.toStdString();
        EXPECT_EQ(got.second, c.line == c.shifted ? 0 : 1);
        EXPECT_EQ(got, test::oracleShift(c.line, c.format.toLower(), c.offset)) << c.line.toStdString();
    }
}

TEST(SubtitleCues, ShiftRangeIsHalfOpenOnTheStart)
{
    const QString srt = QStringLiteral(
        "1\r\n00:00:09,999 --> 00:00:11,000\r\na\r\n\r\n"
        "2\r\n00:00:10,000 --> 00:00:11,000\r\nb\r\n\r\n"
        "3\r\n00:00:20,000 --> 00:00:21,000\r\nc\r\n");
    const SubtitleShift shifted = shiftSubtitleText(srt, "srt", 1, 10.0, 20.0);
    EXPECT_EQ(shifted.second, 1);
    EXPECT_EQ(shifted.first, QString(srt).replace("00:00:10,000 --> 00:00:11,000", "00:00:11,000 --> 00:00:12,000"))
        << "CR LF line ends survive";
}

TEST(SubtitleCues, TimeTexts)
{
    EXPECT_EQ(formatSrtTime(3725042), "01:02:05,042");
    EXPECT_EQ(formatSrtTime(0), "00:00:00,000");
    EXPECT_EQ(formatSrtTime(360000000), "100:00:00,000");
    EXPECT_EQ(formatSrtTime(-5), "00:00:00,000");
    EXPECT_EQ(formatVttTime(61500), "00:01:01.500");
    EXPECT_EQ(formatAssTime(3725049), "1:02:05.04");
    EXPECT_TRUE(isShiftableSubtitleExtension("VTT"));
    EXPECT_FALSE(isShiftableSubtitleExtension("smi"));
}

TEST(SubtitleCues, Encodings)
{
    const QString cp = decodeCp1252(bytes({0x80, 0x9D, 0xE9}));
    EXPECT_EQ(cp, QString::fromUtf16(u"\u20AC\u009D\u00E9"));
    EXPECT_EQ(encodeSubtitleText(cp, SubtitleEncoding::cp1252), bytes({0x80, 0x9D, 0xE9}));
    EXPECT_EQ(encodeSubtitleText(QString::fromUtf16(u"A\u0100"), SubtitleEncoding::cp1252), QByteArray("\xEF\xBB\xBF"
                                                                                                       "A\xC4\x80"));
    EXPECT_EQ(encodeSubtitleText("A\xF0\x9F\x98\x80", SubtitleEncoding::cp1252).left(3), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(decodeUtf16(bytes({0xFF, 0xFE, 0x41, 0x00, 0x42}), true), "A");
    EXPECT_EQ(decodeUtf16(bytes({0xFE, 0xFF, 0x00, 0x41}), false), "A");
    EXPECT_EQ(encodeSubtitleText("A", SubtitleEncoding::utf16be), bytes({0xFE, 0xFF, 0x00, 0x41}));

    struct Case {
        QByteArray bytes;
        SubtitleEncoding encoding;
        QString text;
    };
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBFHi"), SubtitleEncoding::utf8Bom, "Hi"},
        {QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFHi"), SubtitleEncoding::utf8Bom, QString(QChar(0xFEFF)) + "Hi"},
        {bytes({0xFF, 0xFE, 'H', 0, 'i', 0}), SubtitleEncoding::utf16le, "Hi"},
        {bytes({0xFE, 0xFF, 0, 'H', 0, 'i'}), SubtitleEncoding::utf16be, "Hi"},
        {QByteArray("caf\xC3\xA9"), SubtitleEncoding::utf8, QString::fromUtf8("caf\xC3\xA9")},
        {QByteArray("caf\xE9 \x93q\x94"), SubtitleEncoding::cp1252, QString::fromUtf16(u"caf\u00E9 \u201Cq\u201D")},
        {QByteArray(), SubtitleEncoding::utf8, ""},
    };
    for (const Case& c : cases) {
        const auto [text, encoding] = decodeSubtitleBytes(c.bytes);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(encoding, c.encoding);
        EXPECT_EQ(encodeSubtitleText(text, encoding), c.bytes) << "written back in its own bytes";
    }
}

TEST(SubtitleCues, ReadSubtitleFileReadsAndFailsLoudly)
{
    test::TempDir dir;
    const QString path = dir.write("a.srt", QByteArray("\xFF\xFE"
                                                       "A\0",
                                                       4));
    EXPECT_EQ(readSubtitleFile(path), std::make_pair(QString("A"), SubtitleEncoding::utf16le));
    EXPECT_THROW(readSubtitleFile(dir.filePath("missing.srt")), PelError);
}

TEST(SubtitleCues, Sha256Hex)
{
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace pel
