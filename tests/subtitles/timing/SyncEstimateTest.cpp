// SPDX-License-Identifier: GPL-3.0-or-later
// The speech-free length check over many subtitles.

#include "subtitles/timing/SyncEstimate.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

namespace pel {
namespace {

// Checks the length estimate on three levels: the span and estimate functions on short texts, the
// span scanner against a regular expression used as reference, and the estimator over records in a
// database. The span is the latest time stamp of a subtitle in seconds, and the estimate compares
// it with the length of the video. The reference lives only here, so a change to what counts as a
// stamp has to be made in both the scanner and the patterns.
TEST(SyncEstimate, SpanAndLengths)
{
    struct Case {
        double video;
        const char* lastStamp;
        double expected;
    };
    // The video lasts 2700 s. An end at 44:58 is 2 s short and one at 44:55 is 5 s short, and both
    // give 0. At 44:54.5 the gap is 5.5 s and the estimate half of it, 2.75; at 40:00 the gap of
    // 300 s gives 150.
    const Case cases[] = {{2700, "00:44:58,000", 0},
                          {2700, "00:40:00,000", 150},
                          {2700, "00:44:55,000", 0},
                          {2700, "00:44:54,500", 2.75}};
    for (const Case& c : cases) {
        const QString text = QStringLiteral("1\n00:00:01,000 --> %1\nHi\n\n").arg(QString::fromUtf8(c.lastStamp));
        EXPECT_DOUBLE_EQ(syncEstimateFromLengths(c.video, subtitleSpanSeconds(text, "srt")), c.expected) << c.lastStamp;
    }
    // Two fraction digits are hundredths: 3600 + 120 + 3.45 = 3723.45.
    EXPECT_EQ(subtitleSpanSeconds("Dialogue: 0,0:00:01.00,1:02:03.45,Default,,0,0,0,,Hi", "ass"), 3723.45);
    // The stamps are well formed, but this format yields no span at all.
    EXPECT_FALSE(subtitleSpanSeconds("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHi\n", "vtt"));
    EXPECT_EQ(subtitleSpanSeconds("123:00:00,000 and 00:00:02,000", "srt"), 2.0);
    EXPECT_FALSE(subtitleSpanSeconds("no times", "srt"));
    EXPECT_EQ((SyncEstimateCounts{3, 1}).summary(), "Sync check complete: 3 checked, 1 may need adjustment");
}

// The span as the pattern match reads it; the scanner must agree with it.
std::optional<double> spanByPattern(const QString& text, const QString& format)
{
    // The lookbehind keeps "123:00:00,000" from matching as "23:00:00,000". The other pattern
    // needs none, since it takes any number of hour digits.
    static const QRegularExpression srt(QStringLiteral("(?<!\\d)(\\d{1,2}):(\\d{2}):(\\d{2})[,.](\\d{3})"));
    static const QRegularExpression ass(QStringLiteral("(\\d+):(\\d{2}):(\\d{2})\\.(\\d{2})"));
    const bool isSrt = format == QStringLiteral("srt");
    if (!isSrt && format != QStringLiteral("ass") && format != QStringLiteral("ssa"))
        return std::nullopt;
    // Zero doubles as "nothing found", so a text whose stamps are all zero gives no span either.
    qint64 largest = 0;
    for (auto it = (isSrt ? srt : ass).globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // toLongLong gives 0 for digits that do not fit 64 bits. The sum is unsigned because huge
        // hours would overflow a signed one, which is undefined, whereas unsigned arithmetic
        // wraps. The last group is milliseconds for srt and hundredths otherwise: 1:02:03.45
        // becomes 3600000 + 120000 + 3000 + 450 = 3723450.
        const quint64 ms = quint64(m.captured(1).toLongLong()) * 3600000u +
                           quint64(m.captured(2).toLongLong()) * 60000u + quint64(m.captured(3).toLongLong()) * 1000u +
                           quint64(m.captured(4).toLongLong()) * (isSrt ? 1u : 10u);
        // A wrapped value that turns negative in the cast loses against the 0 at the start.
        largest = std::max(largest, qint64(ms));
    }
    if (largest == 0)
        return std::nullopt;
    return double(largest) / 1000.0;
}

TEST(SyncEstimate, TheSpanScannerReadsWhatThePatternsRead)
{
    // Each text is read in every format, so a row written for one of them also checks the others.
    // In "1:2:03:04,567" srt finds 2:03:04,567, which is 7384.567 s. In "1:02:03.456:00:00.00" ass
    // first takes 1:02:03.45 and then 6:00:00.00, so the span is 21600 s.
    const char* const texts[] = {
        "",
        ":",
        "00:00:01,000",
        "0:00:01.000",
        "9:59:59,999 trailing",
        "1:2:03:04,567",                   // the match starts at the second number
        "123:00:00,000 and 00:00:02,000",  // three hour digits never match
        "x12:00:00,000",                   // a letter before the hours is fine
        "12:00:00,0001:00:00,000",         // the second stamp follows a digit
        "00:00:01,000-->00:00:09,500",
        "00:00:01:000",       // a colon before the fraction
        "00:00:01,00",        // two fraction digits for srt
        "00:00:01,00012345",  // digits after the fraction
        "00:0:01,000 00:00:1,000",
        "01:02:03.45",
        "1:02:03.456:00:00.00",                         // ass: the next match starts inside the first's digits
        "0000000000000000000001:00:00.00",              // long hours with leading zeros
        "99999999999999999999999:00:00.00 0:00:01.00",  // hours beyond 64 bits read as 0
        "Dialogue: 0,0:00:01.00,1:02:03.45,Default,,0,0,0,,Hi",
        "Dialogue: 0,0:00:01.00,0:00:02.5,Default",
        "::::1:00:00,000:::",
        "00:00:00,000",                    // only zero: no span
        "\xd9\xa1:00:00,000 1:00:00,000",  // Arabic-Indic digits are not digits
        "1\n00:00:01,000 --> 00:00:04,000\nTen o'clock: 10:00:00,000 sharp\n\n",
    };
    {
        // A lone surrogate in the dialogue (a damaged UTF-16 file): the pattern
        // engine refuses the whole text, the scanner still reads its stamps.
        QString broken = QStringLiteral("00:00:01,000 --> 01:00:00,000\nHi ");
        // Appended by hand because decoding UTF-8, as done for the table, cannot produce a lone
        // surrogate.
        broken += QChar(char16_t(0xD800));
        EXPECT_FALSE(spanByPattern(broken, "srt"));
        EXPECT_EQ(subtitleSpanSeconds(broken, "srt"), 3600.0);
    }
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        // For "vtt" both sides must return nothing, whatever the text holds.
        for (const char* format : {"srt", "ass", "ssa", "vtt"})
            EXPECT_EQ(subtitleSpanSeconds(text, format), spanByPattern(text, format)) << t << " as " << format;
    }

    // Random texts over the characters that make stamps.
    std::mt19937 random(20261219);
    // The colon and the blank stand in twice, which doubles their chance of being drawn.
    const QString alphabet = QStringLiteral("0123456789::,.  \nx");
    for (int round = 0; round < 4000; ++round) {
        QString text;
        // From 0 to 59 characters, so empty texts occur as well.
        const int length = int(random() % 60);
        for (int i = 0; i < length; ++i)
            text += alphabet[int(random() % alphabet.size())];
        // Seed a well-formed stamp now and then so that matches occur.
        if (round % 3 == 0)
            text.insert(int(random() % (text.size() + 1)), QStringLiteral("%1:%2:%3,%4")
                                                               .arg(random() % 100)
                                                               .arg(random() % 60, 2, 10, QChar(u'0'))
                                                               .arg(random() % 60, 2, 10, QChar(u'0'))
                                                               .arg(random() % 1000, 3, 10, QChar(u'0')));
        // The ass form, with a point, two fraction digits and up to three hour digits. The
        // position may fall right behind a digit, which then joins the hours. Rounds with
        // remainder 2 stay purely random.
        if (round % 3 == 1)
            text.insert(int(random() % (text.size() + 1)), QStringLiteral("%1:%2:%3.%4")
                                                               .arg(random() % 1000)
                                                               .arg(random() % 60, 2, 10, QChar(u'0'))
                                                               .arg(random() % 60, 2, 10, QChar(u'0'))
                                                               .arg(random() % 100, 2, 10, QChar(u'0')));
        // ASSERT ends the test at the first difference, so one text is printed rather than
        // thousands.
        for (const char* format : {"srt", "ass"})
            ASSERT_EQ(subtitleSpanSeconds(text, format), spanByPattern(text, format))
                << qPrintable(text) << " as " << format;
    }
}

// Runs the estimator over one episode and two movies, once with ffprobe and once without.
TEST(SyncEstimate, CountsTheLibrarysSubtitles)
{
    dbtest::StartupDatabase database;
    test::TempDir dir;
    const QString video = test::makeMedia(dir.filePath("ep.mkv"), test::MediaSpec{});
    ASSERT_FALSE(video.isEmpty());
    const QString fits = dir.write("ep.en.srt", "1\n00:00:00,500 --> 00:00:01,900\nHi\n\n");
    // Both subtitles belong to the same clip, so only their end times, 1.9 s and 30 s, can make
    // the results differ.
    const QString longer = dir.write("film.en.srt", "1\n00:00:00,500 --> 00:00:30,000\nHi\n\n");
    db::LibraryEpisode e = dbtest::libraryEpisode(video);
    e.hasSubtitle = true;
    e.subtitlePath = fits;
    test::await(database->saveRecord(e, db::InsertMode::Plain));
    db::LibraryMovie m = dbtest::libraryMovie(video);
    m.hasSubtitle = true;
    m.subtitlePath = longer;
    test::await(database->saveRecord(m, db::InsertMode::Plain));
    // Has no subtitle and must not be counted: three records are stored, two are checked.
    db::LibraryMovie none = dbtest::libraryMovie(dir.filePath("other.mkv"));
    test::await(database->saveRecord(none, db::InsertMode::Plain));

    SyncEstimator estimator(*database, [] { return std::optional<QString>(test::ffprobePath()); });
    const SyncEstimateCounts counts = test::await(estimator.run());
    EXPECT_EQ(counts.checked, 2);
    EXPECT_EQ(counts.mayNeedAdjustment, 1);
    // Without a path to ffprobe nothing may be flagged, although the 30 s subtitle is still in the
    // database.
    SyncEstimator without(*database, [] { return std::optional<QString>(); });
    EXPECT_EQ(test::await(without.run()).mayNeedAdjustment, 0);
}

}  // namespace
}  // namespace pel
