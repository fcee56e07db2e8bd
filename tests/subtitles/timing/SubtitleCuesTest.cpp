// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/PelError.h"
#include "subtitles/timing/SubtitleCues.h"
#include "tests/support/TestSupport.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pel {
namespace {

// Takes numbers, so that zero bytes and bytes above 0x7F can be written plainly. A string literal
// turned into a QByteArray without a length would end at its first zero.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (const int v : values)
        b.append(char(v));
    return b;
}

TEST(SubtitleCues, SrtCuesReadTextsAndSkipBlankOnes)
{
    // Cue 2 holds only spaces and is dropped, while cue 3 holds only a tag pair and is kept with
    // empty text. The last cue has no spaces around its arrow and no line end after its text.
    const QString srt = QStringLiteral(
        "1\n00:00:01,000 --> 00:00:02,500\n<i>Hello</i>\nthere\n\n"
        "2\n00:00:03,000 --> 00:00:04,000\n   \n\n"
        "3\n00:00:05,000 --> 00:00:06,000\n<i></i>\n\n"
        "4\n01:02:03,042-->01:02:04,000\nLast");
    const QList<SubtitleCue> cues = parseSubtitleCues(srt, "srt");
    ASSERT_EQ(cues.size(), 3);
    EXPECT_EQ(cues[0], (SubtitleCue{1.0, 2.5, "Hello\nthere"}));
    EXPECT_EQ(cues[1], (SubtitleCue{5.0, 6.0, ""})) << "an empty tag pair leaves the cue with empty text";
    // 1 hour, 2 minutes and 3.042 seconds are 3600 + 120 + 3.042.
    EXPECT_DOUBLE_EQ(cues[2].start, 3723.042);
    EXPECT_EQ(cues[2].text, "Last");
    // The format given decides, not the content: the same SRT text read as "vtt" or "txt" gives no
    // cues.
    EXPECT_EQ(parseSubtitleCues(srt, "vtt"), QList<SubtitleCue>{});
    EXPECT_EQ(parseSubtitleCues(srt, "txt"), QList<SubtitleCue>{});
    EXPECT_EQ(readSrtCues(srt).skippedBlocks, 0) << "a cue with blank text is read, not skipped";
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
    // Four kinds of line: an override block with a hard break, which becomes one space; a text
    // with commas, a soft break and a CR LF end; a Comment, which is no cue; and a Dialogue of
    // nothing but spaces, which is dropped.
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
    EXPECT_EQ(parseSubtitleCues(ass, "ssa"), cues);
}

// Timing lines as real files write them; what still cannot be read is
// counted, never dropped without a word.
TEST(SubtitleCues, SrtVariantsAreReadAndTheRestCounted)
{
    struct Case {
        const char* name;
        QString text;
        QList<SubtitleCue> cues;
        int skipped;
    };
    // The digits after the separator are a decimal fraction, not a count of milliseconds: ",46" is
    // 0.46 s and ",5" is 0.5 s, so 00:29:27,46 is 1767.46. In the last case the three skipped
    // blocks are the times without a fraction, the stray text and the lone 9.
    const Case cases[] = {
        {"no index lines",
         "00:00:01,000 --> 00:00:02,000\nOne\n\n00:00:03,000 --> 00:00:04,000\nTwo\n",
         {{1, 2, "One"}, {3, 4, "Two"}},
         0},
        {"position styling",
         "1\n00:00:01,000 --> 00:00:02,000  X1:100 X2:600 Y1:50 Y2:80\nPlaced\n",
         {{1, 2, "Placed"}},
         0},
        {"two-digit fraction", "7\n00:29:27,46 --> 00:29:29,5\nShort\n", {{1767.46, 1769.5, "Short"}}, 0},
        {"short ASS-like fields", "1\n0:0:0.04 --> 0:0:2.50\nTiny\n", {{0.04, 2.5, "Tiny"}}, 0},
        {"no blank lines between cues",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{1, 2, "A"}, {3, 4, "B"}},
         0},
        {"a negative start", "1\n-00:00:01,500 --> 00:00:02,000\nEarly\n", {{-1.5, 2, "Early"}}, 0},
        {"a short arrow",
         "1\n00:00:01,000 -> 00:00:02,000\nOne\n\n2\n00:00:03,000->00:00:04,000\nTwo\n",
         {{1, 2, "One"}, {3, 4, "Two"}},
         0},
        {"unreadable blocks",
         "1\n00:00:01 --> 00:00:02\nNo fraction\n\n2\n00:00:03,000 --> 00:00:04,000\nGood\n\nstray text\n\n9\n",
         {{3, 4, "Good"}},
         3},
    };
    for (const Case& c : cases) {
        const SubtitleCueRead read = readSrtCues(c.text);
        EXPECT_EQ(read.cues, c.cues) << c.name;
        EXPECT_EQ(read.skippedBlocks, c.skipped) << c.name;
        EXPECT_EQ(readSubtitleCues(c.text, "srt").skippedBlocks, c.skipped) << c.name;
        // The start times, the cues and the shifted lines must agree in number for each form, or a
        // cue could be shown that a shift leaves behind. The offset of 5 below is well over the
        // smallest one that is applied.
        EXPECT_EQ(parseSubtitleCueTimes(c.text, "srt").size(), c.cues.size()) << c.name;
        EXPECT_EQ(shiftSubtitleText(c.text, "srt", 5).second, c.cues.size())
            << c.name << ": every timing line read is shifted";
    }
}

// The cue reader, the start-time reader and the shifter read one form of
// "Dialogue:", so a line read as a cue always moves.
TEST(SubtitleCues, AssDialogueLinesAreReadAndShiftedAlike)
{
    // The first three lines can be read, the next two cannot. The Comment has a whole dialogue
    // line inside its text, which must be neither read, counted as skipped nor moved: "Dialogue:"
    // counts only at the start of a line.
    const QString ass = QStringLiteral(
        "Dialogue: ,0:00:01.00,0:00:02.00,Default,,0,0,0,,No layer\n"
        "Dialogue: Marked=0,0:0:3.5,0:00:04.00,Default,,0,0,0,,Short fields\n"
        "Dialogue: 0,0:00:23,0:00:25.50,Default,,0,0,0,,No fraction\n"
        "Dialogue: 0,0:00:05.00,0:00:06.00\n"
        "Dialogue: 0,0:00:07.00,later,Default,,0,0,0,,Bad end\n"
        "Comment: 0,0:00:08.00,0:00:09.00,Default,,0,0,0,,Dialogue: 0,0:00:08.00,0:00:09.00,x,,0,0,0,,inner\n");
    const SubtitleCueRead read = readAssCues(ass);
    EXPECT_EQ(read.cues, (QList<SubtitleCue>{{1, 2, "No layer"}, {3.5, 4, "Short fields"}, {23, 25.5, "No fraction"}}));
    EXPECT_EQ(read.skippedBlocks, 2) << "the line without text fields and the one with a bad end time";
    // The line with the bad end time has a readable start of 7 s, yet it is left out here too,
    // just as the cue reader leaves it out.
    EXPECT_EQ(parseSubtitleCueTimes(ass, "ass"), (QList<double>{1, 3.5, 23}));
    const SubtitleShift shifted = shiftSubtitleText(ass, "ass", 1);
    EXPECT_EQ(shifted.second, 3);
    EXPECT_TRUE(shifted.first.contains("Dialogue: 0,0:00:24,0:00:26.50,Default,,0,0,0,,No fraction"))
        << "a time without a fraction keeps its form";
    EXPECT_TRUE(shifted.first.startsWith("Dialogue: ,0:00:02.00,0:00:03.00,Default")) << shifted.first.toStdString();
    // Short fields are written back in full: 0:0:3.5 plus 1 s becomes 0:00:04.50.
    EXPECT_TRUE(shifted.first.contains("Dialogue: Marked=0,0:00:04.50,0:00:05.00,"));
    EXPECT_TRUE(shifted.first.contains("Comment: 0,0:00:08.00,0:00:09.00,Default,,0,0,0,,Dialogue: 0,0:00:08.00"));
}

TEST(SubtitleCues, NegativeTimesAreReadAsNegative)
{
    // The minus sign covers the whole time, not only the hours: -(3600 + 59 * 60 + 54.93) =
    // -7194.93. Taken for the hours alone it would give -5.07.
    const QString ass = QStringLiteral("Dialogue: 0,-1:59:54.93,0:00:03.00,Default,,0,0,0,,Before the start\n");
    EXPECT_EQ(parseSubtitleCueTimes(ass, "ass"), QList<double>{-7194.93});
    const QList<SubtitleCue> cues = parseAssCues(ass);
    ASSERT_EQ(cues.size(), 1);
    EXPECT_DOUBLE_EQ(cues[0].start, -7194.93);
    // -7194.93 + 7200 = 5.07. Had the start been cut to zero before adding, the cue would begin at
    // 2:00:00.00.
    EXPECT_EQ(shiftSubtitleText(ass, "ass", 7200).first,
              "Dialogue: 0,0:00:05.07,2:00:03.00,Default,,0,0,0,,Before the start\n")
        << "the cue moves from its negative start, forwards";
    EXPECT_EQ(shiftSubtitleText("-00:00:01,000 --> 00:00:02,000", "srt", 2).first, "00:00:01,000 --> 00:00:04,000");
}

TEST(SubtitleCues, VttInlineTimestampsMoveWithTheirCue)
{
    const QString vtt = QStringLiteral(
        "WEBVTT\n\n00:17.000 --> 00:19.000\nOne <00:17.500>two <00:00:18.250><c>three</c>\nfour <00:18.750>\n\n"
        "00:30.000 --> 00:31.000\nLater <00:30.500>\n\nNOTE <00:01.000> is no cue text\n");
    const SubtitleShift all = shiftSubtitleText(vtt, "vtt", 2);
    EXPECT_EQ(all.first, QStringLiteral("WEBVTT\n\n00:00:19.000 --> 00:00:21.000\nOne <00:00:19.500>two "
                                        "<00:00:20.250><c>three</c>\nfour <00:00:20.750>\n\n"
                                        "00:00:32.000 --> 00:00:33.000\nLater <00:00:32.500>\n\n"
                                        "NOTE <00:01.000> is no cue text\n"))
        << "every time moved is written with its hours";
    // The number counts changed lines, not times: two timing lines and three text lines. The text
    // line with two timestamps counts once.
    EXPECT_EQ(all.second, 5);
    // The range starts at 25 s, so the cue at 17 s stays and the one at 30 s moves. Timestamps
    // within a text go by the start of their cue.
    const SubtitleShift ranged = shiftSubtitleText(vtt, "vtt", 2, 25.0);
    EXPECT_TRUE(ranged.first.contains("One <00:17.500>two")) << "a cue outside the range keeps its timestamps";
    EXPECT_TRUE(ranged.first.contains("Later <00:00:32.500>"));
}

// What a shift writes, every reader reads again, also past 99 hours; hours
// beyond any subtitle are not read (nor overflow).
TEST(SubtitleCues, TimesPastNinetyNineHoursReadBack)
{
    // 99:59:59 is 359999 s, so two seconds more give 360001 s, and the hours grow to three digits.
    const QString srt = QStringLiteral("1\n99:59:59,000 --> 99:59:59,500\nLate\n");
    const SubtitleShift later = shiftSubtitleText(srt, "srt", 2);
    EXPECT_EQ(later.first, "1\n100:00:01,000 --> 100:00:01,500\nLate\n");
    EXPECT_EQ(parseSrtCues(later.first), (QList<SubtitleCue>{{360001, 360001.5, "Late"}}));
    EXPECT_EQ(parseSubtitleCueTimes(later.first, "srt"), QList<double>{360001});
    // Going back under 100 hours also brings back the two-digit form, so the text is restored
    // exactly.
    EXPECT_EQ(shiftSubtitleText(later.first, "srt", -2).first, srt);

    // Hours of this size are refused by all three functions alike: the line is counted as skipped,
    // gives no start time and is not shifted.
    const QString huge = QStringLiteral("Dialogue: 0,9999999999999:00:00.00,0:00:01.00,D,,0,0,0,,x\n");
    EXPECT_EQ(readAssCues(huge).skippedBlocks, 1);
    EXPECT_EQ(parseSubtitleCueTimes(huge, "ass"), QList<double>{});
    EXPECT_EQ(shiftSubtitleText(huge, "ass", 1).second, 0);
    const QString largest = QStringLiteral("Dialogue: 0,1000000000:59:59.99,1000000000:59:59.99,D,,0,0,0,,x\n");
    const SubtitleShift capped = shiftSubtitleText(largest, "ass", 1e300);
    // The sum is cut to the largest time, which is the one already there. The line comes out
    // unchanged and so is not counted as shifted.
    EXPECT_EQ(capped.second, 0) << "the largest readable time is also the largest written";
    // In the other direction both times stop at zero; a negative time is never written here.
    EXPECT_EQ(shiftSubtitleText(largest, "ass", -1e300).first, "Dialogue: 0,0:00:00.00,0:00:00.00,D,,0,0,0,,x\n");
}

TEST(SubtitleCues, CueStartTimes)
{
    // The second block has its time and its arrow on separate lines, so it is no timing line. The
    // third has no index line and still counts, which gives 1.5 and 120.
    EXPECT_EQ(parseSubtitleCueTimes("1\n00:00:01,500 --> 00:00:02,000\nx\n\n2\n00:01:00,000\n-->\n\n"
                                    "00:02:00,000 --> 00:02:01,000\n\n",
                                    "srt"),
              (QList<double>{1.5, 120.0}))
        << "only timing lines, the same the cue reader and the shifter take";
    const QString ass = QStringLiteral(
        "Dialogue: 0,0:00:01.25,0:00:02.00,Default,,0,0,0,,Hi\n"
        "Dialogue: Marked=0,1:00:00.00,1:00:01.00,*Default,,0,0,0,,Hi\n");
    EXPECT_EQ(parseSubtitleCueTimes(ass, "ass"), (QList<double>{1.25, 3600.0}));
    // This function reads no start times from VTT, although shiftSubtitleText does move such
    // lines.
    EXPECT_EQ(parseSubtitleCueTimes("WEBVTT\n\n00:01.000 --> 00:02.000\nHi\n", "vtt"), QList<double>{});
}

TEST(SubtitleCues, ShiftThresholdAndFormats)
{
    const QString srt = QStringLiteral("1\n00:00:01,200 --> 00:00:02,000\nHi\n");
    // An offset under half a second in either direction, or one that is not finite, returns the
    // text untouched with a count of 0.
    for (const double small :
         {0.0, 0.3, -0.49, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(shiftSubtitleText(srt, "srt", small), SubtitleShift(srt, 0)) << small;
    // The start would fall to -0.3 s and stops at zero, while the end moves the full 1.5 s to 0.5
    // s. The cue gets shorter, from 0.8 s to 0.5 s.
    EXPECT_EQ(shiftSubtitleText(srt, "srt", -1.5), SubtitleShift("1\n00:00:00,000 --> 00:00:00,500\nHi\n", 1));
    // Exactly 0.5 is applied, and the format name is taken in upper case too.
    EXPECT_EQ(shiftSubtitleText(srt, "SRT", 0.5).second, 1);
    EXPECT_EQ(shiftSubtitleText(srt, "sub", 5).second, 0);
    EXPECT_EQ(shiftSrtText(srt, std::numeric_limits<double>::quiet_NaN()).second, 0);

    struct Case {
        QString format, line, shifted;
        double offset;
    };
    // Each time keeps its own comma or dot, while the space around the arrow is made uniform. ASS
    // times are cut to hundredths, not rounded: 1.00 + 1.255 = 2.255 is written as 2.25. A
    // whole-second ASS time gains a fraction when the offset needs one, as 23 + 1.5 = 24.50.
    const Case cases[] = {
        {"srt", "00:00:01.000 --> 00:00:02.000", "00:00:02.000 --> 00:00:03.000", 1},
        {"srt", "00:00:01,000  -->00:00:02.000 X", "00:00:02,000 --> 00:00:03.000 X", 1},
        {"srt", "1:00:00,000 --> 1:00:01,000", "01:00:02,000 --> 01:00:03,000", 2},
        // The hours are always written, also where the line had none.
        {"vtt", "01:02.500 --> 01:04.000 align:start", "00:01:03.500 --> 00:01:05.000 align:start", 1},
        {"vtt", "59:59.000 --> 00:00:10.000", "01:00:01.000 --> 00:00:12.000", 2},
        {"ass", "Dialogue: 0,0:00:23,0:00:24,Default,,0,0,0,,Whole",
         "Dialogue: 0,0:00:24.50,0:00:25.50,Default,,0,0,0,,Whole", 1.5},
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
        // Where the expected line equals the input, as for the Comment, no line may be counted.
        EXPECT_EQ(got.second, c.line == c.shifted ? 0 : 1);
    }
}

TEST(SubtitleCues, ShiftRangeIsHalfOpenOnTheStart)
{
    const QString srt = QStringLiteral(
        "1\r\n00:00:09,999 --> 00:00:11,000\r\na\r\n\r\n"
        "2\r\n00:00:10,000 --> 00:00:11,000\r\nb\r\n\r\n"
        "3\r\n00:00:20,000 --> 00:00:21,000\r\nc\r\n");
    // Only the start decides. 9.999 lies before the range, 10.000 is its first time and 20.000 is
    // already outside, so cue 2 alone moves, though cue 1 ends at 11 s. Neighbouring ranges
    // therefore never shift a cue twice.
    const SubtitleShift shifted = shiftSubtitleText(srt, "srt", 1, 10.0, 20.0);
    EXPECT_EQ(shifted.second, 1);
    EXPECT_EQ(shifted.first, QString(srt).replace("00:00:10,000 --> 00:00:11,000", "00:00:11,000 --> 00:00:12,000"))
        << "CR LF line ends survive";
}

TEST(SubtitleCues, TimeTexts)
{
    // 3725042 ms is 1 hour, 2 minutes, 5 seconds and 42 ms.
    EXPECT_EQ(formatSrtTime(3725042), "01:02:05,042");
    EXPECT_EQ(formatSrtTime(0), "00:00:00,000");
    EXPECT_EQ(formatSrtTime(360000000), "100:00:00,000");
    // The writer has no minus sign: a time below zero becomes zero.
    EXPECT_EQ(formatSrtTime(-5), "00:00:00,000");
    EXPECT_EQ(formatVttTime(61500), "00:01:01.500");
    // The 49 ms are cut to 04 hundredths; rounding would give 05.
    EXPECT_EQ(formatAssTime(3725049), "1:02:05.04");
    EXPECT_TRUE(isShiftableSubtitleExtension("VTT"));
    EXPECT_FALSE(isShiftableSubtitleExtension("smi"));
}

TEST(SubtitleCues, Encodings)
{
    // 0x9D has no character in Windows-1252. It is read as the control character U+009D, so that
    // it can be written back as the same byte.
    const QString cp = decodeCp1252(bytes({0x80, 0x9D, 0xE9}));
    EXPECT_EQ(cp, QString::fromUtf16(u"\u20AC\u009D\u00E9"));
    EXPECT_EQ(encodeSubtitleText(cp, SubtitleEncoding::cp1252), bytes({0x80, 0x9D, 0xE9}));
    // U+0100 does not exist in Windows-1252, so the whole text is written as UTF-8 with a byte
    // order mark instead of losing the character. The literal is split because the A would
    // otherwise be read as part of the hex escape before it.
    EXPECT_EQ(encodeSubtitleText(QString::fromUtf16(u"A\u0100"), SubtitleEncoding::cp1252), QByteArray("\xEF\xBB\xBF"
                                                                                                       "A\xC4\x80"));
    EXPECT_EQ(encodeSubtitleText("A\xF0\x9F\x98\x80", SubtitleEncoding::cp1252).left(3), QByteArray("\xEF\xBB\xBF"));
    // The flag true means low byte first. The order mark is not part of the text, and the single
    // byte left at the end, 0x42, is dropped.
    EXPECT_EQ(decodeUtf16(bytes({0xFF, 0xFE, 0x41, 0x00, 0x42}), true), "A");
    EXPECT_EQ(decodeUtf16(bytes({0xFE, 0xFF, 0x00, 0x41}), false), "A");
    EXPECT_EQ(encodeSubtitleText("A", SubtitleEncoding::utf16be), bytes({0xFE, 0xFF, 0x00, 0x41}));

    struct Case {
        QByteArray bytes;
        SubtitleEncoding encoding;
        QString text;
    };
    // Of two UTF-8 order marks only the first is taken off; the second stays in the text as
    // U+FEFF, or the bytes could not be written back the same. A lone 0xE9 is not valid UTF-8, so
    // those bytes are read as Windows-1252.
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

TEST(SubtitleCues, Utf32AndUtf16WithoutOrderMarkAreRead)
{
    const QString srt = QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,000\r\nCaf\u00e9 \U0001F600\r\n");
    struct Case {
        const char* name;
        QByteArray bytes;
        SubtitleEncoding writtenAs;
    };
    // The encoder puts the order mark before its first output only, so each one is used for a
    // single text.
    QStringEncoder le32(QStringConverter::Utf32LE, QStringConverter::Flag::WriteBom);
    QStringEncoder be32(QStringConverter::Utf32BE, QStringConverter::Flag::WriteBom);
    // UTF-32 is read but not written: such a file goes back as UTF-8 with an order mark. Its
    // little-endian mark, FF FE 00 00, begins with the UTF-16 one, so the longer mark has to be
    // told apart first. For the last two, mid(2) cuts off the two-byte mark.
    const Case cases[] = {
        {"UTF-32 LE", le32(srt), SubtitleEncoding::utf8Bom},
        {"UTF-32 BE", be32(srt), SubtitleEncoding::utf8Bom},
        {"UTF-16 LE without BOM", encodeUtf16(srt, true).mid(2), SubtitleEncoding::utf16le},
        {"UTF-16 BE without BOM", encodeUtf16(srt, false).mid(2), SubtitleEncoding::utf16be},
    };
    for (const Case& c : cases) {
        const auto [text, encoding] = decodeSubtitleBytes(c.bytes);
        EXPECT_EQ(text, srt) << c.name;
        EXPECT_EQ(encoding, c.writtenAs) << c.name;
        EXPECT_EQ(parseSrtCues(text).size(), 1) << c.name;
    }
    // The length is given because the literal holds a zero byte, at which the array would
    // otherwise end.
    EXPECT_EQ(decodeSubtitleBytes(QByteArray("plain text with a\0 stray NUL in it", 34)).second, SubtitleEncoding::utf8)
        << "a stray NUL is no UTF-16";
}

TEST(SubtitleCues, ReadSubtitleFileReadsAndFailsLoudly)
{
    test::TempDir dir;
    // FF FE 41 00 is an order mark and one letter. The length of 4 keeps the zero byte, and the
    // split literal keeps the A out of the hex escape.
    const QString path = dir.write("a.srt", QByteArray("\xFF\xFE"
                                                       "A\0",
                                                       4));
    EXPECT_EQ(readSubtitleFile(path), std::make_pair(QString("A"), SubtitleEncoding::utf16le));
    // A missing file throws, so a caller cannot mistake it for an empty subtitle.
    EXPECT_THROW(readSubtitleFile(dir.filePath("missing.srt")), PelError);
}

TEST(SubtitleCues, Sha256Hex)
{
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The digest is 32 bytes, written as 64 lower-case hex digits, so a comparison with stored
    // text depends on the case staying the same.
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace pel
