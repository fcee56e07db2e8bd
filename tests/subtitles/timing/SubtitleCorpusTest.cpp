// SPDX-License-Identifier: GPL-3.0-or-later
// Real-world subtitle files, made at test time: every encoding, CR LF,
// missing blank lines, unordered cues, markup, ASS override blocks, VTT
// settings, a 5 MB ASS and binary junk. None may throw or hang; a file read
// and written back unchanged keeps its bytes; after a shift every line the
// shift did not match keeps its bytes, and every timing line read moved.

#include "subtitles/timing/SubtitleCues.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace pel {
namespace {

struct CorpusFile {
    QString name;
    QString format;
    QByteArray bytes;
    bool wellFormed = true;  // its bytes are a faithful encoding of some text
};

QString srtBody(int cues, const QString& eol, bool blankLines = true, int firstIndex = 1)
{
    QString s;
    for (int i = 0; i < cues; ++i) {
        const qint64 start = 1000 + qint64(i) * 3500;
        s += QString::number(firstIndex + i) + eol + formatSrtTime(start) + " --> " + formatSrtTime(start + 2000) +
             eol + QString::fromUtf8("Line %1 — “quoted” café").arg(i) + eol;
        if (i % 3 == 0)
            s += QStringLiteral("<i>second</i> line") + eol;
        if (blankLines)
            s += eol;
    }
    return s;
}

QString assBody(int lines)
{
    QString s = QStringLiteral(
        "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 1920\r\n\r\n[V4+ Styles]\r\n"
        "Format: Name, Fontname, Fontsize\r\nStyle: Default,Arial,48\r\n\r\n[Events]\r\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n");
    for (int i = 0; i < lines; ++i) {
        const qint64 start = qint64(i) * 2370;
        const QString kind = i % 17 == 0 ? QStringLiteral("Comment") : QStringLiteral("Dialogue");
        s += kind + QStringLiteral(
                        ": 0,%1,%2,Default,Speaker %3,0,0,0,,{\\pos(960,%4)\\i1}Well, line %3, says "
                        "hi\\Nand more{\\i0} text\r\n")
                        .arg(formatAssTime(start), formatAssTime(start + 1800))
                        .arg(i)
                        .arg(i % 1080);
    }
    return s;
}

QList<CorpusFile> corpus()
{
    QList<CorpusFile> files;
    const QString lf = srtBody(40, "\n");
    const QString crlf = srtBody(40, "\r\n");
    files.append({"plain.srt", "srt", lf.toUtf8()});
    files.append({"bom-crlf.srt", "srt", encodeSubtitleText(crlf, SubtitleEncoding::utf8Bom)});
    files.append({"utf16le.srt", "srt", encodeSubtitleText(crlf, SubtitleEncoding::utf16le)});
    files.append({"utf16be.srt", "srt", encodeSubtitleText(lf, SubtitleEncoding::utf16be)});
    files.append({"cp1252.srt", "srt", *encodeCp1252(crlf)});
    files.append({"no-blank-lines.srt", "srt", srtBody(30, "\n", false).toUtf8()});
    files.append({"one-digit-hours-dots.srt", "srt",
                  QByteArray("1\n0:00:01.000 --> 0:00:02.000\nDots\n\n2\n00:00:03,000 -->00:00:04,000 X:1\nB\n")});
    QString unordered = srtBody(5, "\n", true, 7) + srtBody(5, "\n") +
                        "9\n00:00:02,000 --> 00:00:09,000\n<font color=\"#ff0\">{\\an8}Overlap</font>\n\n";
    files.append({"unordered.srt", "srt", unordered.toUtf8()});
    files.append({"lone-cr.srt", "srt",
                  QByteArray("1\r00:00:01,000 --> 00:00:02,000\rA\r\r2\n00:00:03,000 --> "
                             "00:00:04,000\nB\rC\n\n")});
    files.append({"script.ass", "ass", encodeSubtitleText(assBody(300), SubtitleEncoding::utf8Bom)});
    files.append({"marked.ssa", "ssa",
                  QByteArray("[Events]\nDialogue: Marked=0,0:00:01.00,0:00:02.00,Default,NTP,0000,0000,0000,,Hi\n"
                             "Dialogue: 0,0:00:03.00,0:00:04.00\nDialogue: 0,0:00:05.00,0:00:06.00,D,,0,0,0,,"
                             "Short\n")});
    files.append({"settings.vtt", "vtt",
                  QByteArray("WEBVTT\n\nNOTE made by hand 00:00:01.000 --> nowhere\n\n1\n00:01.000 --> 00:02.500 "
                             "align:start line:10%\n<v Bob>Hi\n\n01:00:00.000 --> 01:00:01.000 position:5%\nLate\n"
                             "\n100:00:00.000 --> 100:00:01.000\nVery late\n")});
    QRandomGenerator random(34);
    QByteArray junk(64 * 1024, Qt::Uninitialized);
    for (char& c : junk)
        c = char(random.bounded(256));
    junk.insert(1000, "00:00:01,000 --> 00:00:02,000\nDialogue: 0,0:00:01.00,");
    files.append({"junk.srt", "srt", junk, false});
    files.append({"junk.ass", "ass", junk, false});
    files.append({"odd-utf16.srt", "srt",
                  QByteArray("\xFF\xFE"
                             "1\0\n",
                             5),
                  false});
    files.append({"bad-utf8-after-bom.srt", "srt",
                  QByteArray("\xEF\xBB\xBF"
                             "caf\xE9"),
                  false});
    // Lines of nothing but digits, where a pattern retried at every position
    // of the run is quadratic.
    const QByteArray digits(200000, '7');
    files.append({"digits.vtt", "vtt", digits + "\n00:01.000 --> 00:02.000\nx\n"});
    files.append({"digits.ass", "ass", "Dialogue: " + digits + "\nDialogue: 0,0:00:01.00,0:00:02.00,D,,0,0,0,,x\n"});
    files.append({"digits.srt", "srt", digits + "\n00:00:01,000 --> 00:00:02,000\nx\n"});
    files.append({"empty.srt", "srt", QByteArray()});
    files.append({"bom-only.srt", "srt", QByteArray("\xEF\xBB\xBF")});
    return files;
}

TEST(SubtitleCorpus, ReadsShiftsAndWritesBackEveryFile)
{
    for (const CorpusFile& file : corpus()) {
        SCOPED_TRACE(file.name.toStdString());
        const auto [text, encoding] = decodeSubtitleBytes(file.bytes);
        if (file.wellFormed) {
            EXPECT_EQ(encodeSubtitleText(text, encoding), file.bytes);
        }

        QElapsedTimer clock;
        clock.start();
        if (file.format != "vtt") {
            const SubtitleCueRead read = readSubtitleCues(text, file.format);
            const QList<double> times = parseSubtitleCueTimes(text, file.format);
            EXPECT_LE(read.cues.size(), times.size()) << "a cue is read from a timing line";
            const int shiftedLines = shiftSubtitleText(text, file.format, 2.5).second;
            if (file.format == "srt") {
                EXPECT_GE(shiftedLines, times.size()) << "every timing line read moves";
            } else {
                EXPECT_EQ(shiftedLines, times.size()) << "every dialogue line read moves, and no other";
            }
        }
        for (const double offset : {2.5, -0.75}) {
            const SubtitleShift shifted = shiftSubtitleText(text, file.format, offset);
            const QStringList before = text.split(u'\n');
            const QStringList after = shifted.first.split(u'\n');
            ASSERT_EQ(before.size(), after.size());
            int differing = 0;
            for (qsizetype i = 0; i < before.size(); ++i)
                differing += before[i] != after[i];
            EXPECT_EQ(differing, shifted.second) << "every unmatched line keeps its text";
            const QByteArray written = encodeSubtitleText(shifted.first, encoding);
            if (file.wellFormed && shifted.second == 0) {
                EXPECT_EQ(written, file.bytes);
            }
        }
        EXPECT_LT(clock.elapsed(), 3000);
    }
}

TEST(SubtitleCorpus, CrLfAndEncodingSurviveAShiftByteForByte)
{
    const QByteArray original = encodeSubtitleText(srtBody(10, "\r\n"), SubtitleEncoding::utf16le);
    const auto [text, encoding] = decodeSubtitleBytes(original);
    const SubtitleShift shifted = shiftSubtitleText(text, "srt", 1);
    EXPECT_EQ(shifted.second, 10);
    const QByteArray written = encodeSubtitleText(shifted.first, encoding);
    EXPECT_TRUE(written.startsWith("\xFF\xFE"));
    const auto [back, again] = decodeSubtitleBytes(written);
    EXPECT_EQ(again, SubtitleEncoding::utf16le);
    EXPECT_EQ(shiftSubtitleText(back, "srt", -1).first, text) << "a shift there and back restores the text";
}

TEST(SubtitleCorpus, LargeAssIsReadAndShiftedQuickly)
{
    QString big = assBody(1);
    while (big.size() < 5 * 1024 * 1024)
        big += assBody(2000).section(QStringLiteral("Text\r\n"), 1);
    const QByteArray bytes = encodeSubtitleText(big, SubtitleEncoding::utf8);
    QElapsedTimer clock;
    clock.start();
    const auto [text, encoding] = decodeSubtitleBytes(bytes);
    const QList<SubtitleCue> cues = parseAssCues(text);
    const SubtitleShift shifted = shiftSubtitleText(text, "ass", 3.5);
    EXPECT_GT(cues.size(), 20000);
    EXPECT_GT(shifted.second, 20000);
    EXPECT_EQ(encodeSubtitleText(text, encoding), bytes);
    EXPECT_LT(clock.elapsed(), 10000) << "a debug build; the benchmark holds the release figure";
}

TEST(SubtitleCorpus, SrtWithoutBlankLinesDoesNotCrawl)
{
    // The lazy cue pattern backtracks over the whole rest of such a file at
    // every cue; the scanner reads it in one pass.
    const QString text = srtBody(20000, "\n", false);
    QElapsedTimer clock;
    clock.start();
    const QList<SubtitleCue> cues = parseSrtCues(text);
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_EQ(cues.size(), 20000) << "every timing line starts a cue, and takes the index line before it";
    EXPECT_EQ(cues[1].text, QString::fromUtf8("Line 1 — “quoted” café"));
    EXPECT_EQ(parseSubtitleCueTimes(text, "srt").size(), 20000);
}

// Files made to cost time: before, each "Dialogue:" scanned on to the end of
// its line or of the file.
TEST(SubtitleCorpus, HostileFilesAreReadInLinearTime)
{
    const QString oneLine = QString("Dialogue:").repeated(20000);
    const QString noCommas = QString("Dialogue: 0\n").repeated(150000) + ",";
    const QString commaAtEnd = QString("Dialogue:0").repeated(100000) + ",0:00:01.00";
    const QString indexLines = QString("1\n").repeated(300000) + "00:00:01,000 --> 00:00:02,000\nx\n";
    const QString arrows = QString("00:00:01,000 --> ").repeated(50000);
    const QString karaoke = "WEBVTT\n\n00:01.000 --> 00:02.000\n" + QString("<00:01.500").repeated(50000) + "\n";
    for (const QString* text : {&oneLine, &noCommas, &commaAtEnd, &indexLines, &arrows, &karaoke}) {
        QElapsedTimer clock;
        clock.start();
        for (const char* format : {"srt", "ass", "vtt"}) {
            (void)readSubtitleCues(*text, format);
            (void)parseSubtitleCueTimes(*text, format);
            (void)shiftSubtitleText(*text, format, 1.5);
        }
        // Quadratic reading took minutes; a linear read takes a few seconds
        // on a loaded debug build, so the bound sits well between the two.
        EXPECT_LT(clock.elapsed(), 20000 * test::kTimeLimitFactor)
            << "quadratic, these took minutes: " << text->left(30).toStdString();
    }
    EXPECT_EQ(readAssCues(noCommas).skippedBlocks, 150000);
    EXPECT_EQ(readSrtCues(indexLines).cues.size(), 1);
}

// One dialogue line of 24 million characters of hard breaks: replacing each
// "\N" in place moved the rest of the line again and again, over ten seconds
// for this one. Reading it costs about what a line as long without breaks
// costs; that line is the measure, so a slow or loaded machine does not fail
// the test.
TEST(SubtitleCorpus, AHugeLineOfHardBreaksIsReadInLinearTime)
{
    const int breaks = 8'000'000;
    const QString head = QStringLiteral("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,");
    const QString tail = QStringLiteral("{\\i1}\\\\Nend\n");
    const QString plain = head + QStringLiteral("x y").repeated(breaks) + tail;
    const QString broken = head + QStringLiteral("x\\N").repeated(breaks) + tail;
    QElapsedTimer clock;
    clock.start();
    const SubtitleCueRead plainRead = readAssCues(plain);
    const qint64 plainMs = clock.elapsed();
    clock.start();
    const SubtitleCueRead read = readAssCues(broken);
    const qint64 brokenMs = clock.elapsed();
    EXPECT_LT(brokenMs, 2 * plainMs + 1500) << "the breaks were replaced one by one; without breaks: " << plainMs;
    ASSERT_EQ(plainRead.cues.size(), 1);
    ASSERT_EQ(read.cues.size(), 1);
    const QString& text = read.cues[0].text;
    ASSERT_EQ(text.size(), 2 * breaks + 5);
    EXPECT_TRUE(text.startsWith(QStringLiteral("x x x ")));
    // A backslash before the break stays, and the override block goes.
    EXPECT_TRUE(text.endsWith(QStringLiteral("x \\ end"))) << text.right(12).toStdString();
}

}  // namespace
}  // namespace pel
