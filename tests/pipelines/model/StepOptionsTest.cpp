// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "pipelines/model/StepOptions.h"

using namespace pel;

namespace {

Json j(const char* text)
{
    return Json::parse(text);
}

}  // namespace

TEST(StepOptions, LookupReadsDefaultsAndWritesOnlyWhatDiffers)
{
    EXPECT_EQ(LookupStepOptions::read(j("{}")), LookupStepOptions{});
    EXPECT_EQ(LookupStepOptions{}.toSettings(), j("{}"));
    const LookupStepOptions lower = LookupStepOptions::read(j(R"({"requireType":"tv","namingPresetId":""})"));
    EXPECT_FALSE(lower.requireType.has_value());
    EXPECT_FALSE(lower.namingPresetId.has_value());
    EXPECT_EQ(lower.toSettings(), j("{}")) << "a lower-case type is lost on save";
    const LookupStepOptions off =
        LookupStepOptions::read(j(R"({"skipIfNotVideo":false,"fallbackToFilename":false,"junk":1})"));
    EXPECT_EQ(off.toSettings(), j(R"({"skipIfNotVideo":false,"fallbackToFilename":false})"));
    EXPECT_TRUE(LookupStepOptions::read(j(R"({"skipIfNotVideo":"no","fallbackToFilename":null})")).skipIfNotVideo);
}

TEST(StepOptions, RenameAndItsGate)
{
    struct Case {
        const char* name;
        const char* settings;
        double min;
        const char* ambiguous;
    };
    const QList<Case> cases{
        {"clamped", R"({"autoAccept":{"minConfidence":1.7}})", 1.0, "review"},
        {"text number", R"({"autoAccept":{"minConfidence":"0.9"}})", 0.8, "review"},
        {"not allowed there", R"({"autoAccept":{"onAmbiguous":"accept"}})", 0.8, "review"},
        {"allowed", R"({"autoAccept":{"onAmbiguous":"fail","minConfidence":0.5}})", 0.5, "fail"},
        {"not an object", R"({"autoAccept":[1,2]})", 0.8, "review"},
    };
    for (const Case& c : cases) {
        const RenameStepOptions o = RenameStepOptions::read(j(c.settings));
        EXPECT_DOUBLE_EQ(o.autoAccept.minConfidence, c.min) << c.name;
        EXPECT_EQ(o.autoAccept.onAmbiguous, QString::fromUtf8(c.ambiguous)) << c.name;
    }
    RenameStepOptions o = RenameStepOptions::read(j(R"({"applyNfo":true,"embedTags":1,"extra":"x"})"));
    EXPECT_TRUE(o.applyNfo);
    EXPECT_FALSE(o.embedTags);
    o.autoAccept.minConfidence = 0.849;
    o.autoAccept.requireType = QStringLiteral("TV");
    EXPECT_EQ(o.toSettings(), j(R"({"applyNfo":true,"autoAccept":{"minConfidence":0.85,"onSingleCandidate":"accept",
                                   "onAmbiguous":"review","onNoMatch":"fail","requireType":"TV"}})"));
}

TEST(StepOptions, SubtitleLanguages)
{
    EXPECT_EQ(subtitleStepLanguages().size(), 13);
    const SubtitleGenerateOptions mixed = SubtitleGenerateOptions::read(j(R"({"languages":["en","","fi"]})"));
    EXPECT_EQ(mixed.languages, (QSet<QString>{QStringLiteral("en"), QStringLiteral("fi")}));
    EXPECT_EQ(mixed.otherLanguagesText(), QStringLiteral("fi"));
    EXPECT_EQ(SubtitleGenerateOptions::read(j(R"({"languages":"en"})")).languages, QSet<QString>{QStringLiteral("en")});
    EXPECT_EQ(SubtitleGenerateOptions::languagesFrom({QStringLiteral("DE")}, QStringLiteral(" Fi,,  sv ,fi")),
              (QStringList{QStringLiteral("de"), QStringLiteral("fi"), QStringLiteral("sv")}));
    SubtitleGenerateOptions none;
    none.languages.clear();
    EXPECT_EQ(none.toSettings(), j("{}")) << "no language writes no key";
    EXPECT_EQ(SubtitleGenerateOptions::read(none.toSettings()).languages, QSet<QString>{QStringLiteral("en")});

    const SubtitleTranslateOptions t = SubtitleTranslateOptions::read(j(R"({"sourceLang":" EN ","targetLang":"xx"})"));
    EXPECT_EQ(t.sourceLang, QStringLiteral("en"));
    EXPECT_FALSE(t.targetLang.has_value());
    EXPECT_FALSE(t.toSettings().has_value());
    const SubtitleTranslateOptions sv =
        SubtitleTranslateOptions::read(j(R"({"targetLang":"SV","skipIfExists":false})"));
    EXPECT_EQ(*sv.toSettings(), j(R"({"sourceLang":"auto","targetLang":"sv","skipIfExists":false})"));
}

TEST(StepOptions, TranscodeOriginalsAndMoves)
{
    EXPECT_EQ(TranscodeStepOptions::read(j(R"({"outputMode":"spawnVersion"})")).originalAfter,
              QStringLiteral("version"));
    EXPECT_EQ(TranscodeStepOptions::read(j(R"({"originalAfter":"archive"})")).originalAfter, QStringLiteral("keep"));
    EXPECT_EQ(TranscodeStepOptions::read(j(R"({"profileId":3.0})")).profileId, 3);
    EXPECT_EQ(TranscodeStepOptions::read(j(R"({"audioPresetId":" speech_boost?level=2 "})")).audioPresetId,
              QStringLiteral("speech_boost?level=2"));
    EXPECT_TRUE(TranscodeStepOptions::read(j(R"({"audioPresetId":"loud"})")).audioPresetId.isEmpty());

    TranscodeStepOptions version;
    version.originalAfter = QStringLiteral("version");
    version.versionTag = QStringLiteral(" 720p ");
    EXPECT_EQ(version.toSettings(),
              j(R"({"profileId":null,"originalAfter":"version","outputMode":"spawnVersion","versionTag":"720p"})"));
    TranscodeStepOptions move = TranscodeStepOptions::read(
        j(R"({"profileId":4,"originalAfter":"move","moveTo":"folder","moveFolder":" /keep ","keepFolders":false,
              "moveTierId":2})"));
    EXPECT_EQ(move.toSettings(), j(R"({"profileId":4,"originalAfter":"move","outputMode":"replaceOriginal",
                                      "moveTo":"folder","moveFolder":"/keep","keepFolders":false})"));
}

TEST(StepOptions, MoveAndNotify)
{
    const MoveToLibraryOptions both = MoveToLibraryOptions::read(j(R"({"libraryRootId":2,"destinationDir":"/x"})"));
    EXPECT_EQ(both.toSettings(), j(R"({"destinationDir":"/x"})"));
    EXPECT_EQ(MoveToLibraryOptions::read(j(R"({"libraryRootId":2.9})")).toSettings(), j(R"({"libraryRootId":2})"));
    EXPECT_FALSE(NotifyServersOptions::read(j(R"({"serverIds":[]})")).serverIds.has_value());
    EXPECT_EQ(NotifyServersOptions::read(j(R"({"serverIds":[]})")).toSettings(), j("{}"));
    EXPECT_EQ(NotifyServersOptions::read(j(R"({"serverIds":[5,2,5]})")).toSettings(), j(R"({"serverIds":[2,5]})"));
    EXPECT_FALSE(NotifyServersOptions::read(j(R"({"serverIds":"all"})")).serverIds.has_value());
}
