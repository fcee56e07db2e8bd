// SPDX-License-Identifier: GPL-3.0-or-later
// The cue editor's time rules as case tables: the typed-time grammar, the
// shown-time form, edits against the offset, fits, confidences and deletion.

#include "subtitles/editor/CueEditorState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pel {
namespace {

const QString kTwoCues = QStringLiteral(
    "1\n00:00:01,000 --> 00:00:03,000\nFirst line\n\n"
    "2\n00:00:02,500 --> 00:00:04,000\nSecond\n");

TEST(CueTimes, ParseCueTime)
{
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"1:23.450", 83.45},
        {"83.45", 83.45},
        {"83,45", 83.45},
        {"0:01:23.45", 83.45},
        {"0:00:07", 7},
        {":30", 30},
        {"7", 7},
        {"1,5", 1.5},
        {" 90:00 ", 5400},
        {"1:02:05.5", 3725.5},
        {"1:60", {}},
        {"1:60:00", {}},
        {"1.5:20", {}},
        {"-2", {}},
        {"1:2:3:4", {}},
        {"", {}},
        {"   ", {}},
        {"abc", {}},
        {"1.5:00:00", {}},
        {"0:-1", {}},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = parseCueTime(QString::fromUtf8(c.text));
        ASSERT_EQ(got.has_value(), c.seconds.has_value()) << c.text;
        if (got) {
            EXPECT_NEAR(*got, *c.seconds, 1e-9) << c.text;
        }
    }
}

TEST(CueTimes, FormatCueTimeAndDuration)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {83.45, "01:23.450"},    {3725.5, "1:02:05.500"},
        {0, "00:00.000"},        {-3, "00:00.000"},
        {0.0005, "00:00.001"},   {59.9996, "01:00.000"},
        {36000, "10:00:00.000"}, {std::numeric_limits<double>::quiet_NaN(), "00:00.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatCueTime(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    EXPECT_EQ(formatCueDuration(2.345), QStringLiteral("2.35s"));
    EXPECT_EQ(formatCueDuration(-1), QStringLiteral("0.00s"));
    EXPECT_EQ(formatCueDuration(std::numeric_limits<double>::infinity()), QStringLiteral("0.00s"));
}

TEST(CueEditor, TimeEditsAgainstTheOffset)
{
    CueEditorState editor;
    editor.load(kTwoCues, QStringLiteral("SRT"), QString());
    ASSERT_EQ(editor.cues().size(), 2);
    EXPECT_EQ(editor.cues()[0].inField, QStringLiteral("00:01.000"));
    editor.setEditorOffset(2);
    EXPECT_EQ(editor.cues()[0].inField, QStringLiteral("00:03.000"));
    const int before = editor.revision();
    EXPECT_TRUE(editor.commitCueTime(0, CueTimeField::In, QStringLiteral("1")));
    EXPECT_EQ(editor.cues()[0].start, 0) << "a shown 1 s under an offset of +2 is stored as 0";
    EXPECT_EQ(editor.cues()[0].inField, QStringLiteral("00:02.000"));
    EXPECT_GT(editor.revision(), before);
    EXPECT_TRUE(editor.commitCueTime(0, CueTimeField::In, QStringLiteral("00:03.000")));

    struct Case {
        CueTimeField which;
        const char* typed;
        bool stored;
        const char* error;  // empty: none
        const char* outField;
    };
    const Case cases[] = {
        {CueTimeField::Out, "00:02.000", false, "A cue cannot end before it starts.", "00:05.000"},
        {CueTimeField::Out, "1:60", false, "'1:60' is not a time. Try 1:23.450, 83.45, or 0:00:07.", "00:05.000"},
        {CueTimeField::Out, " soon", false, "' soon' is not a time. Try 1:23.450, 83.45, or 0:00:07.", "00:05.000"},
        {CueTimeField::Out, "00:03.000", true, "", "00:03.000"},  // equal to the in time
        {CueTimeField::Out, "6.25", true, "", "00:06.250"},
    };
    for (const Case& c : cases) {
        const bool stored = editor.commitCueTime(0, c.which, QString::fromUtf8(c.typed));
        EXPECT_EQ(stored, c.stored) << c.typed;
        EXPECT_EQ(editor.cues()[0].error.value_or(QString()), QString::fromUtf8(c.error)) << c.typed;
        EXPECT_EQ(editor.cues()[0].outField, QString::fromUtf8(c.outField)) << c.typed;
    }
}

TEST(CueEditor, OffsetStaysWithinThirtySeconds)
{
    CueEditorState editor;
    for (int i = 0; i < 31; ++i)
        editor.setEditorOffset(editor.offset() + 1);
    EXPECT_EQ(editor.offsetField(), QStringLiteral("30.00"));
    struct Case {
        const char* typed;
        const char* field;
    };
    const Case cases[] = {
        {"45s", "30.00"}, {"-1,5", "-1.50"}, {"later", "-1.50"}, {" -45 ", "-30.00"}, {"0.05", "0.05"}};
    for (const Case& c : cases) {
        editor.applyTypedOffset(QString::fromUtf8(c.typed));
        EXPECT_EQ(editor.offsetField(), QString::fromUtf8(c.field)) << c.typed;
    }
}

TEST(CueEditor, ReadingFitsAndRunningIntoTheNext)
{
    CueEditorState editor;
    editor.load(kTwoCues, QStringLiteral("srt"), QString());
    EXPECT_TRUE(editor.cueRunsIntoNext(0));
    EXPECT_FALSE(editor.cueRunsIntoNext(1));
    editor.fitCueToReading(0);
    EXPECT_DOUBLE_EQ(editor.cues()[0].end, 2.42) << "80 ms before the next cue";
    EXPECT_FALSE(editor.cueRunsIntoNext(0));

    struct Case {
        const char* srt;
        double end;
    };
    const Case cases[] = {
        {"1\n00:00:10,000 --> 00:00:10,500\nTen chars.\n", 11.5},  // the minimum
        {"1\n00:00:10,000 --> 00:00:18,000\nLong one\n", 16.0},    // the maximum, nothing to extend to
    };
    for (const Case& c : cases) {
        CueEditorState single;
        single.load(QString::fromUtf8(c.srt), QStringLiteral("srt"), QString());
        ASSERT_EQ(single.cues().size(), 1);
        single.fitAllCuesToReading();
        EXPECT_DOUBLE_EQ(single.cues()[0].end, c.end) << c.srt;
    }
}

TEST(CueEditor, ConfidencesByNearestStart)
{
    const QList<double> starts{1.0, 5.0, 9.0, 20.0};
    const QString json = QStringLiteral(
        R"([{"start_ms": 250, "confidence": 0.9}, {"start_ms": 5760, "confidence": 0.7},)"
        R"( {"start_ms": 9100, "confidence": "high"}, {"start_ms": 1.5}, {"start_ms": 19990, "confidence": 0.4}])");
    const QList<std::optional<double>> got = cueConfidencesFromSegments(starts, json);
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0], 0.9) << "750 ms away still counts";
    EXPECT_FALSE(got[1]) << "760 ms away does not";
    EXPECT_FALSE(got[2]) << "a confidence that is not a number";
    EXPECT_EQ(got[3], 0.4);
    for (const char* broken : {"", "not json", "{}", "[1, 2]"})
        for (const std::optional<double>& c : cueConfidencesFromSegments(starts, QString::fromUtf8(broken)))
            EXPECT_FALSE(c) << broken;
}

TEST(CueEditor, CurrentCueDeletionAndText)
{
    CueEditorState editor;
    editor.load(kTwoCues, QStringLiteral("srt"), QString());
    EXPECT_EQ(editor.currentCueAt(0.5), -1);
    EXPECT_EQ(editor.currentCueAt(2.7), 0) << "the first of two overlapping cues";
    EXPECT_EQ(editor.currentCueAt(3.0), 1) << "a cue's end is not inside it";
    EXPECT_EQ(editor.currentCueAt(2.9996), 1) << "the position in whole milliseconds";
    editor.setEditorOffset(-2);
    EXPECT_EQ(editor.currentCueAt(0.7), 0);
    EXPECT_EQ(editor.currentCueAt(1.2), 1);
    EXPECT_EQ(editor.cues()[0].inField, QStringLiteral("00:00.000")) << "shown times never go below 0";
    const int before = editor.revision();
    editor.setCueText(1, QStringLiteral("Changed"));
    EXPECT_EQ(editor.revision(), before + 1);
    editor.deleteCue(0, 0.7);
    ASSERT_EQ(editor.cues().size(), 1);
    EXPECT_EQ(editor.cues()[0].text, QStringLiteral("Changed"));
    EXPECT_EQ(editor.currentCue(), 0);
    CueEditorState other;
    other.load(kTwoCues, QStringLiteral("vtt"), QString());
    EXPECT_TRUE(other.cues().isEmpty()) << "only srt, ass and ssa are read";
}

TEST(CueEditor, EditedCuesSrtWritesTheOffsetInStartOrder)
{
    CueEditorState single;
    single.load(QStringLiteral("1\n00:00:01,000 --> 00:00:03,000\nHi\n"), QStringLiteral("srt"), QString());
    single.setEditorOffset(-2);
    EXPECT_EQ(single.editedCuesSrt(), QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\nHi"));

    CueEditorState editor;
    editor.load(kTwoCues, QStringLiteral("srt"), QString());
    editor.setCueText(1, QStringLiteral("  Second, padded  "));
    EXPECT_TRUE(editor.commitCueTime(1, CueTimeField::In, QStringLiteral("0.5")));  // now starts first
    editor.setEditorOffset(-0.5);
    EXPECT_EQ(editor.editedCuesSrt(), QStringLiteral("1\n00:00:00,000 --> 00:00:03,500\nSecond, padded\n\n"
                                                     "2\n00:00:00,500 --> 00:00:02,500\nFirst line"));
    EXPECT_EQ(srtCueTimestamp(3725500), QStringLiteral("01:02:05,500"));
    CueEditorState empty;
    EXPECT_EQ(empty.editedCuesSrt(), QString());
}

TEST(CueEditor, CleanedSegmentsReplaceTheCuesAndKeepTheOffset)
{
    CueEditorState editor;
    editor.load(kTwoCues, QStringLiteral("srt"), QString());
    editor.setEditorOffset(1.5);
    editor.commitCueTime(0, CueTimeField::Out, QStringLiteral("nope"));
    const QList<TranscriptSegment> segments = editor.cueSegments();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[1].startMs, 2500) << "stored times, without the offset";
    editor.applyCleanedSegments({segments[1]});
    ASSERT_EQ(editor.cues().size(), 1);
    EXPECT_FALSE(editor.cues()[0].error);
    EXPECT_EQ(editor.cues()[0].inField, QStringLiteral("00:04.000"));
    TranscriptCleanupSummary summary;
    summary.tooLongLeft = 3;
    EXPECT_EQ(cleanupChangeCount(summary), 0) << "cues too long to fit are not a change";
    summary.duplicatesMerged = 1;
    EXPECT_EQ(cleanupFixedTitle(cleanupChangeCount(summary)), QStringLiteral("Fixed 1 thing"));
    EXPECT_EQ(cleanupFixedTitle(4), QStringLiteral("Fixed 4 things"));
}

}  // namespace
}  // namespace pel
