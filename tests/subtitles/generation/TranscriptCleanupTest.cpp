// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/TranscriptCleanup.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

TranscriptSegment cue(qint64 start, qint64 end, const QString& text, std::optional<double> confidence = std::nullopt)
{
    return TranscriptSegment{start, end, text, confidence, {}};
}

QList<std::pair<qint64, qint64>> cueTimes(const QList<TranscriptSegment>& segments)
{
    QList<std::pair<qint64, qint64>> out;
    for (const auto& s : segments)
        out.append({s.startMs, s.endMs});
    return out;
}

TEST(TranscriptCleanup, SoundDescriptions)
{
    for (const char* yes : {"[Music]", "♪ la la la ♪", "*Gasp*!", "(laughs)", "<i>[door slams]</i>", "[a] (b), ♪ c"})
        EXPECT_TRUE(isSoundDescription(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"(laughs) I know", "♪ la la\nI know", "", "  <i></i> ", "Hello"})
        EXPECT_FALSE(isSoundDescription(QString::fromUtf8(no))) << no;
}

TEST(TranscriptCleanup, DropPasses)
{
    const auto r = cleanTranscript({cue(0, 900, "Thank you for watching!"), cue(1000, 1500, "..."),
                                    cue(5000, 5000, "x"), cue(10000, 12000, "Hush"), cue(20000, 21000, "[Music]"),
                                    cue(30000, 31000, "Thank you for coming"), cue(40000, 41000, "Thank you.")},
                                   {{9000, 11900}});
    EXPECT_EQ(r.summary.emptyRemoved, 2);
    EXPECT_EQ(r.summary.silentRemoved, 1);
    EXPECT_EQ(r.summary.soundDescriptionsRemoved, 1);
    EXPECT_EQ(r.summary.inventedRemoved, 2);
    EXPECT_EQ(r.summary.samples, (QStringList{"Hush", "[Music]", "Thank you for watching!", "Thank you."}));
    ASSERT_EQ(r.segments.size(), 1);
    EXPECT_EQ(r.segments[0].text, "Thank you for coming");

    EXPECT_EQ(
        cleanTranscript({cue(10000, 12000, "Hush"), cue(20000, 21000, "b")}, {{9000, 11700}}).summary.silentRemoved, 0);
    EXPECT_EQ(cleanTranscript({cue(10000, 12000, "Hush"), cue(20000, 21000, "b")}, {}).summary.silentRemoved, 0);
    EXPECT_DOUBLE_EQ(silenceCoverage(10000, 12000, {{9000, 11900}}), 0.95);
    EXPECT_DOUBLE_EQ(silenceCoverage(5, 5, {}), 1.0);
}

TEST(TranscriptCleanup, StuckRunsAndDuplicates)
{
    QList<TranscriptSegment> sorry;
    for (int i = 0; i < 5; ++i)
        sorry.append(cue(i * 1500, i * 1500 + 1000, "I'm sorry"));
    auto r = cleanTranscript(sorry, {});
    EXPECT_EQ(r.summary.stuckRepeatsRemoved, 4);
    EXPECT_EQ(r.segments.size(), 1);

    sorry[3] = cue(3 * 1500 + 3500, 3 * 1500 + 4500, "I'm sorry");
    sorry[4] = cue(9000, 10000, "Other");
    r = cleanTranscript(sorry, {});
    EXPECT_EQ(r.summary.stuckRepeatsRemoved, 2) << "the run ends at the third cue";

    r = cleanTranscript({cue(1000, 2000, "Hello.", 0.9), cue(3000, 4000, "hello", 0.7)}, {});
    EXPECT_EQ(r.summary.duplicatesMerged, 1);
    ASSERT_EQ(r.segments.size(), 1);
    EXPECT_EQ(r.segments[0], cue(1000, 4000, "Hello.", 0.7));
}

TEST(TranscriptCleanup, OverlapsAndFlicker)
{
    struct Case {
        qint64 firstEnd, nextStart, expectedEnd;
        int overlaps, flicker;
    };
    const Case cases[] = {
        {5000, 4000, 3920, 1, 0}, {5000, 1050, 1050, 1, 0}, {5000, 1000, 5000, 1, 0},
        {2000, 2150, 2070, 0, 1}, {2000, 2080, 2000, 0, 0}, {2000, 2200, 2000, 0, 0},
    };
    for (const Case& c : cases) {
        const auto r = cleanTranscript({cue(1000, c.firstEnd, "one"), cue(c.nextStart, 9000, "two")}, {});
        EXPECT_EQ(r.segments[0].endMs, c.expectedEnd) << c.firstEnd << " " << c.nextStart;
        EXPECT_EQ(r.summary.overlapsPulledApart, c.overlaps);
        EXPECT_EQ(r.summary.flickerGapsClosed, c.flicker);
    }
}

TEST(TranscriptCleanup, Rewrap)
{
    const QString sixty = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk lllll";
    ASSERT_EQ(sixty.size(), 60);
    EXPECT_EQ(rewrapCueText(sixty), QString("aaaa bbbb cccc dddd eeee ffff\ngggg hhhh iiii jjjj kkkk lllll"));
    EXPECT_EQ(rewrapCueText("aaaaaaaaaa\nbbbbbbbbbb\ncccccccccc"), QString("aaaaaaaaaa bbbbbbbbbb\ncccccccccc"));
    const QString ninety = QString("word ").repeated(18).trimmed() + " x";
    EXPECT_EQ(rewrapCueText(ninety.left(90)), std::nullopt);
    const QString fifty(50, u'w');
    EXPECT_EQ(rewrapCueText(fifty), fifty);
    EXPECT_EQ(rewrapCueText("short\nlines"), QString("short\nlines"));
    EXPECT_EQ(longestLineLength("  ab  \nabcd"), 4);

    auto r = cleanTranscript({cue(0, 1000, ninety.left(90)), cue(2000, 3000, fifty), cue(4000, 5000, sixty)}, {});
    EXPECT_EQ(r.summary.tooLongLeft, 1);
    EXPECT_EQ(r.summary.linesRewrapped, 1);
}

TEST(TranscriptCleanup, SummaryLines)
{
    TranscriptCleanupSummary s;
    s.emptyRemoved = 1;
    s.linesRewrapped = 2;
    EXPECT_EQ(subtitleCleanupSummaryLines(s), (QStringList{"1 empty cue removed", "2 long lines rewrapped"}));
    TranscriptCleanupSummary all{2, 1, 1, 3, 1, 1, 1, 1, 0, 1, {}};
    EXPECT_EQ(subtitleCleanupSummaryLines(all),
              (QStringList{"2 empty cues removed", "1 sound description removed (*music*, *Gasp*, [door slams])",
                           "1 cue placed where the audio is silent removed", "3 repeated cues from a stuck run removed",
                           "1 duplicate cue merged", "1 invented cue removed", "1 overlapping cue pulled apart",
                           "1 flicker gap closed", "1 cue is too long to fit and were left for you"}));
    TranscriptCleanupSummary onlyTooLong;
    onlyTooLong.tooLongLeft = 3;
    EXPECT_TRUE(cleanupChangedNothing(onlyTooLong));
    EXPECT_FALSE(cleanupChangedNothing(s));
    EXPECT_TRUE(cleanTranscript({}, {}).segments.isEmpty());
}

TEST(TranscriptCleanup, CueTiming)
{
    const SubtitleTimingOptions d;
    EXPECT_EQ(timedCueEnd(0, 500, "Hi", 3000, d), 2920);
    SubtitleTimingOptions noExtension;
    noExtension.extendToNextCue = false;
    EXPECT_EQ(timedCueEnd(0, 500, "Hi", 3000, noExtension), 1500);
    EXPECT_EQ(timedCueEnd(0, 500, "Hi", 10000, d), 6000);
    EXPECT_EQ(timedCueEnd(0, 9000, QString(20, u'x'), std::nullopt, d), 6000);
    EXPECT_EQ(timedCueEnd(0, 3000, "Hi", 2000, d), 1920);
    EXPECT_EQ(timedCueEnd(0, 100, QString(70, u'x'), std::nullopt, d), 5000) << "reading time at 14 per second";

    SubtitleTimingOptions off;
    off.minDurationMs = 0;
    off.charsPerSecond = 0.0;
    off.extendToNextCue = false;
    EXPECT_TRUE(isTimingOff(off));
    EXPECT_EQ(cueTimes(applyCueTiming({cue(0, 9000, "long")}, off)), (QList<std::pair<qint64, qint64>>{{0, 9000}}));
    EXPECT_EQ(cueTimes(applyCueTiming({cue(0, 500, "Hi"), cue(3000, 3500, "Yo")}, d)),
              (QList<std::pair<qint64, qint64>>{{0, 2920}, {3000, 4500}}));
}

TEST(TranscriptCleanup, SrtText)
{
    EXPECT_EQ(buildSrtText({cue(0, 500, "  \n "), cue(1000, 2000, "Hi")}), "1\n00:00:01,000 --> 00:00:02,000\nHi\n\n");
    EXPECT_EQ(buildSrtText({cue(0, 500, " a \r\n\r\n b "), cue(3725042, 3726000, "c")}),
              "1\n00:00:00,000 --> 00:00:00,500\na\nb\n\n2\n01:02:05,042 --> 01:02:06,000\nc\n\n");
    EXPECT_EQ(buildSrtText({cue(0, 500, " two  spaces\n   indented line ")}),
              "1\n00:00:00,000 --> 00:00:00,500\ntwo  spaces\nindented line\n\n")
        << "each line is trimmed at both ends; the spaces inside a line stay";
    EXPECT_EQ(buildSrtText({}), "");
}

}  // namespace
}  // namespace pel
