// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/ChunkPlan.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pel {
namespace {

// Checks the pure functions behind the chunk plan: reading tool output into milliseconds, placing
// the cuts, and turning raw bytes into samples. cuts reduces a plan to its start and end pairs, so
// one comparison shows the length of the chunks and that they join without gaps. The tests share
// no state and need no order.
QList<std::pair<qint64, qint64>> cuts(const ChunkPlan& plan)
{
    QList<std::pair<qint64, qint64>> out;
    for (const SuperChunk& c : plan.superChunks)
        out.append({c.startMs, c.endMs});
    return out;
}

TEST(ChunkPlan, FfprobeDuration)
{
    struct Case {
        const char* json;
        qint64 ms;
    };
    // The duration may be a string or a number of seconds and is rounded to the nearest
    // millisecond: 1234.5678 becomes 1234568. A missing, negative or non-numeric value, or text
    // that is not JSON, gives 0.
    const Case cases[] = {
        {R"({"format":{"duration":"1234.5678"}})", 1234568},
        {R"({"format":{"duration":12}})", 12000},
        {R"({"format":{}})", 0},
        {R"({"format":{"duration":"N/A"}})", 0},
        {R"({"format":{"duration":-3}})", 0},
        {R"({"format":[]})", 0},
        {"oops", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseFfprobeDurationMs(c.json), c.ms) << c.json;
}

TEST(ChunkPlan, SilencedetectOutput)
{
    EXPECT_EQ(parseSilencedetectOutput("[silencedetect @ 0x1] silence_start: 10.5\n"
                                       "[silencedetect @ 0x1] silence_end: 12.25 | silence_duration: 1.75\n"),
              (QList<Silence>{{10500, 12250}}));
    // The start at 2 stays open when another comes at 5, so the end at 6 closes 2000 to 6000. The
    // last start has no end and yields nothing.
    EXPECT_EQ(parseSilencedetectOutput("silence_end: 1\nsilence_start: 2\nsilence_start: 5\nsilence_end: 6\n"
                                       "silence_start: -0.01\n"),
              (QList<Silence>{{2000, 6000}}))
        << "an end before every start is ignored; two starts and one end give one silence";
}

TEST(ChunkPlan, Plans)
{
    const SuperChunkPlanOptions d;
    EXPECT_EQ(cuts(planSuperChunks(d, {}, 1200000)),
              (QList<std::pair<qint64, qint64>>{{0, 420000}, {420000, 840000}, {840000, 1200000}}));
    // A short tail is kept as a chunk of its own: 450000 leaves 30000 after the first cut.
    EXPECT_EQ(cuts(planSuperChunks(d, {}, 450000)), (QList<std::pair<qint64, qint64>>{{0, 420000}, {420000, 450000}}));
    EXPECT_EQ(cuts(planSuperChunks(d, {}, 480000)), (QList<std::pair<qint64, qint64>>{{0, 420000}, {420000, 480000}}))
        << "a remainder of exactly 60 s needs no further cut";
    EXPECT_TRUE(planSuperChunks(d, {}, 0).superChunks.isEmpty());
    EXPECT_EQ(planSuperChunks(d, {}, 0).durationMs, 0);

    // The midpoints are 400500 and 440000, which lie 19500 and 20000 from the target of 420000.
    // The nearer one wins, though its silence is the shorter.
    const QList<Silence> two{{400000, 401000}, {439000, 441000}};
    EXPECT_EQ(planSuperChunks(d, two, 1200000).superChunks[0].endMs, 400500);
    EXPECT_EQ(planSuperChunks(d, {{420000, 420250}}, 1200000).superChunks[0].endMs, 420000)
        << "a silence shorter than 300 ms carries no cut";
    // The midpoint is 510500, which is 90500 from the target and just past the limit.
    EXPECT_EQ(planSuperChunks(d, {{509000, 512000}}, 1200000).superChunks[0].endMs, 420000)
        << "a midpoint more than 90 s away is never chosen";

    // Audio for a later chunk starts 2 s before its cut, at 418000. Fourteen steps of 30000 from
    // there reach 838000, so the fifteenth piece holds the remaining 2000. The first chunk has
    // nothing before it and starts at 0.
    const SuperChunk second = planSuperChunks(d, {}, 1200000).superChunks[1];
    EXPECT_EQ(second.audioStartMs, 418000);
    ASSERT_EQ(second.subChunks.size(), 15);
    EXPECT_EQ(second.subChunks.last(), (SubChunk{838000, 840000}));
    EXPECT_EQ(planSuperChunks(d, {}, 1200000).superChunks[0].audioStartMs, 0);
}

// Stored options are read unchecked; a plan whose cut would not move forward
// falls back to the defaults instead of looping.
TEST(ChunkPlan, OptionsThatCannotAdvanceGiveWayToTheDefaults)
{
    SuperChunkPlanOptions stuck;
    stuck.targetSuperChunkMs = 0;
    EXPECT_EQ(cuts(planSuperChunks(stuck, {}, 900000)),
              (QList<std::pair<qint64, qint64>>{{0, 420000}, {420000, 840000}, {840000, 900000}}));
    SuperChunkPlanOptions wide;
    wide.targetSuperChunkMs = 100000;
    // Slack as large as the target lets a cut fall almost at the chunk's start, here at the
    // midpoint 1200. The defaults apply instead, and for them that silence is too far away.
    wide.slackMs = 100000;
    EXPECT_EQ(planSuperChunks(wide, {{1000, 1400}}, 900000).superChunks[0].endMs, 420000);
    SuperChunkPlanOptions small;
    small.targetSuperChunkMs = 100000;
    small.minSuperChunkMs = 10000;
    // Cuts at 100000 and 200000 give three chunks, where the defaults would leave 250000 whole.
    EXPECT_EQ(planSuperChunks(small, {}, 250000).superChunks.size(), 3) << "options that advance are kept";
}

TEST(ChunkPlan, SamplesFromBytes)
{
    const float values[] = {0.5f, -1.0f};
    QByteArray bytes(reinterpret_cast<const char*>(values), sizeof values);
    // Two stray bytes do not fill a float and are dropped from the result.
    bytes.append("\x01\x02", 2);
    EXPECT_EQ(samplesFromBytes(bytes), (QList<float>{0.5f, -1.0f}));
}

}  // namespace
}  // namespace pel
