// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "pipelines/run/StepSummaries.h"

using namespace pel;

namespace {

PipelineStep step(const char* kind, const char* settings)
{
    PipelineStep s;
    s.kind = QString::fromUtf8(kind);
    s.settings = Json::parse(settings);
    return s;
}

}  // namespace

TEST(StepSummaries, EveryKindEmptyAndSet)
{
    StepSummaryLookups lookups;
    lookups.namingPresets.insert(QStringLiteral("plex"), QStringLiteral("Plex"));
    lookups.renameProfiles.insert(4, {QStringLiteral("Tidy"), 1});
    lookups.renameProfiles.insert(5, {QStringLiteral("Scene"), 3});
    lookups.libraryRoots.insert(1, {QStringLiteral("/media/tv"), QStringLiteral("TV")});
    lookups.libraryRoots.insert(2, {QStringLiteral("/media/mixed"), QStringLiteral("Mixed")});
    lookups.transcodeProfiles = QHash<qint64, QString>{{3, QStringLiteral("Small HEVC")}};
    struct Case {
        const char* kind;
        const char* settings;
        QString summary;
    };
    const QList<Case> cases{
        {"regex_rename", "{}", "No profile selected — click ✎ to pick one."},
        {"regex_rename", R"({"renameProfileId":4.7})", "Profile: Tidy (1 rule)"},
        {"regex_rename", R"({"renameProfileId":5})", "Profile: Scene (3 rules)"},
        {"regex_rename", R"({"renameProfileId":9})", "Profile #9 — not found. Click ✎ to pick another."},
        {"regex_rename", R"({"a":[1,2],"b":{"x":1},"c":"0123456789012345678901234567890123","d":1})",
         "a=2 items, b=1 item, c=01234567890123456789012345678901…"},
        {"lookup", "{}", "Defaults: any type, skip non-video, fall back to filename."},
        {"lookup", R"({"namingPresetId":"plex","requireType":"TV","skipIfNotVideo":false})",
         "Preset: Plex · TV only · Includes non-video"},
        {"lookup", R"({"namingPresetId":"own","fallbackToFilename":false})", "Preset: own · No filename fallback"},
        {"lookup", R"({"skipIfNotVideo":true})", "Defaults: any type, skip non-video, fall back to filename."},
        {"rename", "{}", "Auto-accept ≥0.80 confidence — click ✎ to tune."},
        {"rename", R"({"autoAccept":{"minConfidence":0.9,"requireType":"Movie"},"applyNfo":true,"embedTags":true})",
         "Auto-accept ≥0.90 · Movies only · Writes .nfo · Embeds tags"},
        {"move_to_library", "{}", "No library root selected — click ✎ to pick one."},
        {"move_to_library", R"({"destinationDir":" /out ","libraryRootId":1})",
         "/out (as it is, outside the library layout) · subtitles and .nfo move with the file"},
        {"move_to_library", R"({"libraryRootId":1})",
         "/media/tv → <Show>\\Season NN · subtitles and .nfo move with the file"},
        {"move_to_library", R"({"libraryRootId":2})",
         "/media/mixed → TV Shows\\<Show>\\Season NN or Movies\\<Title (Year)> · subtitles and .nfo move with the "
         "file"},
        {"move_to_library", R"({"libraryRootId":8})", "Library root #8 (no longer exists — click ✎ to pick another)"},
        {"subtitle_generate", R"({"languages":["en","de","fr","it","es"],"skipIfExists":false})",
         "Languages: en, de, fr +2 more · Re-generates existing"},
        {"subtitle_generate", R"({"modelProfileId":"small","skipIfNotVideo":false})",
         "Model: small · Includes non-video"},
        {"subtitle_translate", R"({"sourceLang":"auto"})", "No target language set — click ✎ to configure."},
        {"subtitle_translate", R"({"sourceLang":"auto","targetLang":"zh-hant"})",
         "Detected language → Chinese (Traditional)"},
        {"subtitle_translate", R"({"sourceLang":"ger","targetLang":"nb","skipIfExists":false})",
         "German → Norwegian · Re-translates existing"},
        {"transcode", "{}", "No transcode profile selected — click ✎ to pick one."},
        {"transcode", R"({"profileId":3,"originalAfter":"version","versionTag":"720p","audioPresetId":"speech_boost"})",
         "Small HEVC · Original stays as a second version (\"720p\") · Speech Boost audio"},
        {"transcode", R"({"profileId":7,"originalAfter":"trash"})",
         "Profile not found — click ✎ to pick another · Original moved to the PEL trash"},
        {"transcode", R"({"originalAfter":"shred"})",
         "No profile selected — click ✎ to pick one · Unknown choice for the original — click ✎"},
        {"notify_servers", "{}", "Notifies every configured server (default)."},
        {"notify_servers", R"({"serverIds":[2]})", "Notifies 1 server (filtered)."},
        {"notify_servers", R"({"serverIds":[]})", "Notifies every configured server."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepSummary(step(c.kind, c.settings), lookups), c.summary) << c.kind << " " << c.settings;

    StepSummaryLookups loading;
    EXPECT_EQ(stepSummary(step("transcode", R"({"profileId":3,"originalAfter":"move"})"), loading),
              QStringLiteral("Transcode profile · Original moved to another place"));
    EXPECT_EQ(editSettingsHint(QStringLiteral("notify_servers")), QStringLiteral("Pick which servers to notify"));
}

TEST(StepSummaries, LanguageNamesAndEngineCodes)
{
    const QList<std::pair<const char*, const char*>> codes{
        {" EN ", "eng_Latn"}, {"fre", "fra_Latn"}, {"pt-BR", "por_Latn"}, {"deu_Latn", "deu_Latn"}, {"", ""},
        {"xx", ""},           {"DEU_latn", ""},
    };
    for (const auto& [code, engine] : codes)
        EXPECT_EQ(toTranslationLanguageCode(QString::fromUtf8(code)).value_or(QString()), QString::fromUtf8(engine))
            << code;
    const QList<std::pair<const char*, const char*>> names{
        {"en", "English"},   {"ar", "Arabic"}, {"no", "Norwegian"}, {"en-GB", "English"},
        {"fr_CA", "French"}, {"xx", "XX"},     {"zh", "Chinese"},
    };
    for (const auto& [code, name] : names)
        EXPECT_EQ(languageDisplayName(QString::fromUtf8(code)), QString::fromUtf8(name)) << code;
}
