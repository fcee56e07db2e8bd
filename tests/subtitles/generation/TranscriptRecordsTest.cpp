// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/TranscriptRecords.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

Json parse(const char* text)
{
    return *parseJson(QByteArray(text));
}

TEST(TranscriptRecords, SegmentJsonReading)
{
    EXPECT_EQ(TranscriptSegment::fromJson(parse(R"({"start_ms":1000,"end_ms":1000,"text":""})")),
              (TranscriptSegment{1000, 1000, "", std::nullopt, {}}));
    for (const char* refused :
         {R"({"start_ms":1000,"end_ms":999,"text":"a"})", R"({"start_ms":1000.0,"end_ms":2000,"text":"a"})",
          R"({"start_ms":1000,"end_ms":2000})", R"({"start_ms":1,"end_ms":2,"text":5})", "[]"})
        EXPECT_EQ(TranscriptSegment::fromJson(parse(refused)), std::nullopt) << refused;
    const auto noConfidence =
        TranscriptSegment::fromJson(parse(R"({"start_ms":1,"end_ms":2,"text":"a","confidence":"0.9"})"));
    ASSERT_TRUE(noConfidence);
    EXPECT_EQ(noConfidence->confidence, std::nullopt);
    const auto words = TranscriptSegment::fromJson(parse(
        R"({"start_ms":1,"end_ms":9,"text":"a b","confidence":1,"words":[3,{"start_ms":1,"end_ms":2},{"start_ms":1,"end_ms":2,"text":"a"}]})"));
    ASSERT_TRUE(words);
    EXPECT_EQ(words->confidence, 1.0);
    EXPECT_EQ(words->words, (QList<TranscriptWord>{{1, 2, "a"}}));
}

TEST(TranscriptRecords, SegmentJsonWriting)
{
    EXPECT_EQ(dumpJson(TranscriptSegment{5, 7, "hi", std::nullopt, {}}.toJson(), -1),
              R"({"start_ms":5,"end_ms":7,"text":"hi"})");
    const TranscriptSegment full{5, 7, "hi", 0.5, {{5, 6, "hi"}}};
    EXPECT_EQ(
        dumpJson(full.toJson(), -1),
        R"({"start_ms":5,"end_ms":7,"text":"hi","confidence":0.5,"words":[{"start_ms":5,"end_ms":6,"text":"hi"}]})");
    EXPECT_EQ(TranscriptSegment::fromJson(full.toJson()), full);
}

TEST(TranscriptionParams, JsonText)
{
    EXPECT_EQ((TranscriptionParams{std::nullopt, 4, 0.0, false, 0}.toString()),
              R"({"threads":4,"temperature":0.0,"translate":false,"max_tokens_per_segment":0})");
    EXPECT_EQ((TranscriptionParams{QString("de"), 2, 0.2, true, 30}.toString()),
              R"({"language":"de","threads":2,"temperature":0.2,"translate":true,"max_tokens_per_segment":30})");
}

TEST(TranscriptRecords, SettingsJson)
{
    SubtitleGenJobSettings s;
    s.modelProfileId = "whisper-small";
    s.transcribe.language = "de";
    s.transcribe.translate = true;
    s.cueTiming.extendToNextCue = false;
    EXPECT_EQ(
        s.toJsonText(),
        R"({"schema":"pel-subtitle-gen-settings","version":2,"model_profile_id":"whisper-small",)"
        R"("transcribe_options":{"language":"de","threads":0,"temperature":0.0,"translate":true,"max_tokens_per_segment":0},)"
        R"("chunk_plan_options":{"target_super_chunk_ms":420000,"min_super_chunk_ms":60000,"slack_ms":90000,"sub_chunk_ms":30000,"overlap_ms":2000,"min_silence_duration_ms":300},)"
        R"("force_regenerate":false,"cue_timing":{"min_duration_ms":1500,"max_duration_ms":6000,"chars_per_second":14.0,"gap_ms":80,"extend_to_next_cue":false}})");
    EXPECT_EQ(SubtitleGenJobSettings::fromJsonText(s.toJsonText()), s);

    for (const char* refused :
         {R"({"schema":"pel-subtitle-gen-settings","version":3,"model_profile_id":"m"})",
          R"({"schema":"pel-subtitle-gen-setting","version":2,"model_profile_id":"m"})",
          R"({"schema":"pel-subtitle-gen-settings","version":2,"model_profile_id":""})", "[1]", "not json"})
        EXPECT_EQ(SubtitleGenJobSettings::fromJsonText(refused), std::nullopt) << refused;

    const auto tolerant = SubtitleGenJobSettings::fromJsonText(
        R"({"schema":"pel-subtitle-gen-settings","version":1,"model_profile_id":"m","transcribe_options":{"language":"","threads":"4","temperature":1},)"
        R"("chunk_plan_options":{"target_super_chunk_ms":300000.5,"slack_ms":1000},"cue_timing":{"chars_per_second":-1,"gap_ms":12.6}})");
    ASSERT_TRUE(tolerant);
    EXPECT_EQ(tolerant->transcribe.language, QString(""));
    EXPECT_EQ(tolerant->transcribe.threads, 0);
    EXPECT_EQ(tolerant->transcribe.temperature, 1.0);
    EXPECT_EQ(tolerant->chunkPlan.targetSuperChunkMs, 420000);
    EXPECT_EQ(tolerant->chunkPlan.slackMs, 1000);
    EXPECT_EQ(tolerant->cueTiming.charsPerSecond, 14.0);
    EXPECT_EQ(tolerant->cueTiming.gapMs, 13);
    const auto listPlan = SubtitleGenJobSettings::fromJsonText(
        R"({"schema":"pel-subtitle-gen-settings","version":2,"model_profile_id":"m","chunk_plan_options":[],"cue_timing":{"chars_per_second":0}})");
    ASSERT_TRUE(listPlan);
    EXPECT_EQ(listPlan->chunkPlan, SuperChunkPlanOptions{});
    EXPECT_EQ(listPlan->cueTiming.charsPerSecond, 0.0);
    EXPECT_EQ(listPlan->cueTiming.minDurationMs, 1500);
}

TEST(TranscriptRecords, MatchesRequest)
{
    SubtitleGenJobSettings s;
    s.modelProfileId = "m";
    s.transcribe.language = "";
    const QString autoJob = s.toJsonText();
    s.transcribe.language = "en";
    const QString english = s.toJsonText();
    EXPECT_TRUE(SubtitleGenJobSettings::matchesRequest(autoJob, "auto", false));
    EXPECT_TRUE(SubtitleGenJobSettings::matchesRequest(autoJob, "", false));
    EXPECT_FALSE(SubtitleGenJobSettings::matchesRequest(autoJob, "auto", true));
    EXPECT_TRUE(SubtitleGenJobSettings::matchesRequest(english, "en", false));
    EXPECT_FALSE(SubtitleGenJobSettings::matchesRequest(english, "de", false));
    EXPECT_FALSE(SubtitleGenJobSettings::matchesRequest(english, "auto", false));
    EXPECT_FALSE(SubtitleGenJobSettings::matchesRequest("{", "en", false));
}

}  // namespace
}  // namespace pel
