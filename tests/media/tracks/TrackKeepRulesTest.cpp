// SPDX-License-Identifier: GPL-3.0-or-later
// Language keep rules: which tracks a remux keeps, which flags change, what
// dropping the rest frees, and the texts that say so.
#include "media/tracks/TrackKeepRules.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

// Checks how language rules turn a file's track list into a plan, and how that plan is sorted,
// measured and put into words. Tests write tracks as short rows, inventory() turns the rows into a
// TrackInventory, and planTrackSurgery() combines it with the rules into kept, dropped and default
// tracks. The predicates, the space estimate and the text functions then read the finished plan.
// No state is shared between tests, so each builds its own rules and rows.
struct T {
    int index;
    const char* kind;
    const char* codec;
    // Null leaves the language unset, which the rules treat as an untagged track.
    const char* language = nullptr;
    const char* title = nullptr;
    bool isDefault = false;
    bool isForced = false;
    qint64 bitrate = 0;
};

// Converts rows to tracks in the order given. Fields left at null or zero in a row stay unset in
// the track, so a test can tell "missing" from "empty".
TrackInventory inventory(std::initializer_list<T> rows)
{
    TrackInventory inv;
    for (const T& r : rows) {
        MediaTrack t;
        t.index = r.index;
        t.kind = QString::fromLatin1(r.kind);
        t.codec = QString::fromLatin1(r.codec);
        if (r.language)
            t.language = QString::fromLatin1(r.language);
        if (r.title)
            t.title = QString::fromLatin1(r.title);
        t.isDefault = r.isDefault;
        t.isForced = r.isForced;
        // Zero stands for an unknown rate and must not be stored as a real one, since the space
        // estimate treats a missing rate differently.
        if (r.bitrate)
            t.bitrate = r.bitrate;
        inv.tracks << t;
    }
    return inv;
}

// Keeps the list's order, so comparing the result also checks the order in which tracks will be
// written.
QList<int> indexes(const QList<MediaTrack>& tracks)
{
    QList<int> out;
    for (const MediaTrack& t : tracks)
        out << t.index;
    return out;
}

TEST(TrackKeepRules, NewTabRulesKeepEnglishAndForcedAndMakeTheForcedSubtitleDefault)
{
    // With default rules English is kept. French audio 2 and French subtitle 4 go, but French
    // subtitle 5 stays because it is forced.
    const TrackPlan plan = planTrackSurgery(inventory({{1, "audio", "ac3", "eng", nullptr, true},
                                                       {2, "audio", "ac3", "fre"},
                                                       {3, "subtitle", "subrip", "eng"},
                                                       {4, "subtitle", "subrip", "fre"},
                                                       {5, "subtitle", "subrip", "fre", nullptr, false, true}}),
                                            TrackKeepRules{});
    EXPECT_EQ(indexes(plan.keptAudio), (QList<int>{1}));
    EXPECT_EQ(indexes(plan.keptSubtitles), (QList<int>{3, 5}));
    EXPECT_EQ(indexes(plan.dropped), (QList<int>{2, 4}));
    EXPECT_EQ(plan.defaultAudioIndex, 1);
    // The default rules ask for a forced subtitle as default, so 5 wins over the English 3, which
    // comes first but is not forced.
    EXPECT_EQ(plan.defaultSubtitleIndex, 5);
    EXPECT_EQ(plan.forcedSubtitleIndices, (QSet<int>{5}));
    EXPECT_TRUE(plan.flagsChange);  // no subtitle was default before
    EXPECT_TRUE(hasRemovals(plan));
    // Compares the text exactly, so a renamed key, a changed default or another key order fails
    // here.
    EXPECT_EQ(TrackKeepRules{}.toJson().dump(),
              R"({"keepAudioLanguages":["eng"],"keepSubtitleLanguages":["eng"],"keepForcedSubs":true,)"
              R"("dropCommentary":true,"keepUntaggedAudio":true,"keepUntaggedSubtitles":true,)"
              R"("defaultSubtitle":"forcedOnly"})");
}

TEST(TrackKeepRules, CommentaryUntaggedAndPreferenceOrder)
{
    const TrackInventory inv = inventory({{1, "audio", "aac", "eng", "Director's Commentary"},
                                          {2, "audio", "ac3", "jpn"},
                                          {3, "audio", "ac3", "eng", nullptr, true},
                                          {4, "audio", "aac"},
                                          {5, "subtitle", "subrip", nullptr, "Commentary", false, true},
                                          {6, "subtitle", "subrip"}});
    TrackKeepRules rules;
    // The upper-case code shows that matching ignores case. The order of the list is also the
    // order of preference for the kept audio.
    rules.keepAudioLanguages = {QStringLiteral("JPN"), QStringLiteral("eng")};
    TrackPlan plan = planTrackSurgery(inv, rules);
    // Japanese 2 comes first as the preferred language, then English 3, and untagged 4 comes last.
    EXPECT_EQ(indexes(plan.keptAudio), (QList<int>{2, 3, 4}));
    EXPECT_EQ(indexes(plan.keptSubtitles), (QList<int>{6}));
    // Commentary is judged by title and beats the other reasons to keep a track: 1 is English and
    // 5 is forced, yet both go.
    EXPECT_EQ(indexes(plan.dropped), (QList<int>{1, 5}));
    // The default moves from 3, which carried the flag in the file, to 2, the first kept track.
    EXPECT_EQ(plan.defaultAudioIndex, 2);
    // Subtitle 6 is kept but not forced, and the rule still asks for a forced one, so there is no
    // default.
    EXPECT_FALSE(plan.defaultSubtitleIndex.has_value());

    rules.dropCommentary = false;
    rules.keepUntaggedAudio = false;
    plan = planTrackSurgery(inv, rules);
    // Languages still go in preference order, and within English the file's order holds: 1 before
    // 3. Untagged 4 now drops out.
    EXPECT_EQ(indexes(plan.keptAudio), (QList<int>{2, 1, 3}));
    EXPECT_EQ(indexes(plan.keptSubtitles), (QList<int>{5, 6}));
    EXPECT_EQ(indexes(plan.dropped), (QList<int>{4}));
    // With commentary allowed, the forced subtitle 5 is back and becomes the default again.
    EXPECT_EQ(plan.defaultSubtitleIndex, 5);
}

TEST(TrackKeepRules, RefusalsAndFilesWithoutAudio)
{
    // A plan is refused when the file has audio and none of it would survive. The text names each
    // language once, so fre, ger, fre becomes "fre, ger", and a track without one is called
    // untagged. Codes are compared as written: fra does not match fre. A file with no audio is not
    // refused, as there is nothing to lose.
    const struct {
        const char* name;
        TrackInventory inv;
        // An empty list matches no language, so what survives then depends on keepUntagged.
        QStringList keepAudio;
        bool keepUntagged;
        const char* refusal;  // null: not refused
    } cases[] = {
        {"foreign only",
         inventory({{1, "audio", "ac3", "fre"}, {2, "audio", "ac3", "ger"}, {3, "audio", "ac3", "fre"}}),
         {QStringLiteral("eng")},
         true,
         "The plan would remove every audio track (languages present: fre, ger)."},
        {"untagged kept",
         inventory({{1, "audio", "ac3", "fre"}, {2, "audio", "ac3"}}),
         {QStringLiteral("eng")},
         true,
         nullptr},
        {"untagged not kept",
         inventory({{1, "audio", "ac3", "fre"}, {2, "audio", "ac3"}}),
         {QStringLiteral("eng")},
         false,
         "The plan would remove every audio track (languages present: fre, untagged)."},
        {"only a commentary",
         inventory({{1, "audio", "ac3", "eng", "Commentary"}}),
         {QStringLiteral("eng")},
         true,
         "The plan would remove every audio track (languages present: eng)."},
        {"fra is not fre",
         inventory({{1, "audio", "ac3", "fre"}}),
         {QStringLiteral("fra")},
         true,
         "The plan would remove every audio track (languages present: fre)."},
        {"empty list keeps untagged", inventory({{1, "audio", "ac3"}, {2, "audio", "ac3", "eng"}}), {}, true, nullptr},
        {"no audio at all", inventory({{1, "subtitle", "subrip", "fre"}}), {QStringLiteral("eng")}, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackKeepRules rules;
        rules.keepAudioLanguages = c.keepAudio;
        rules.keepUntaggedAudio = c.keepUntagged;
        const TrackPlan plan = planTrackSurgery(c.inv, rules);
        if (c.refusal) {
            EXPECT_EQ(plan.refusedReason, QString::fromLatin1(c.refusal));
            EXPECT_TRUE(plan.keptAudio.isEmpty() && plan.keptSubtitles.isEmpty() && plan.dropped.isEmpty());
            // A refused plan is a kind of its own. It must not pass as "nothing to change" either,
            // although its lists are empty.
            EXPECT_FALSE(plan.flagsChange || hasRemovals(plan) || isFlagOnlyFix(plan) || isNothingToChange(plan));
            // Zero, not "unknown": nothing will be removed, so the freed space is certain.
            EXPECT_EQ(estimateSpaceFreed(plan, 8000, 1000), 0);
        } else {
            EXPECT_FALSE(plan.refusedReason.has_value());
        }
    }
    // Same shape as the last row, but with default rules: the French subtitle is dropped, and the
    // default audio stays unset.
    const TrackPlan noAudio = planTrackSurgery(inventory({{1, "subtitle", "subrip", "fre"}}), TrackKeepRules{});
    EXPECT_EQ(indexes(noAudio.dropped), (QList<int>{1}));
    EXPECT_FALSE(noAudio.defaultAudioIndex.has_value());
}

TEST(TrackKeepRules, FlagChangesSortPlansIntoTheirKinds)
{
    TrackKeepRules both;
    both.keepAudioLanguages = {QStringLiteral("eng"), QStringLiteral("jpn")};
    // Row one wants English 2 as default, but the file marks Japanese 1, so a flag must change;
    // row two already fits. A single kept audio track without a default flag does not count as a
    // change. The unforced default subtitle must lose its flag, while the forced one may keep it.
    const struct {
        const char* name;
        TrackInventory inv;
        TrackKeepRules rules;
        bool flagOnly;
        bool nothing;
    } cases[] = {
        {"second kept audio is default",
         inventory({{1, "audio", "ac3", "jpn", nullptr, true}, {2, "audio", "ac3", "eng"}}), both, true, false},
        {"first kept audio is default",
         inventory({{1, "audio", "ac3", "eng", nullptr, true}, {2, "audio", "ac3", "jpn"}}), both, false, true},
        {"one kept audio never counts", inventory({{1, "audio", "ac3", "eng"}}), TrackKeepRules{}, false, true},
        {"a default subtitle that should not be",
         inventory({{1, "audio", "ac3", "eng"}, {2, "subtitle", "subrip", "eng", nullptr, true}}), TrackKeepRules{},
         true, false},
        {"forced flags alone change nothing",
         inventory({{1, "audio", "ac3", "eng"}, {2, "subtitle", "subrip", "eng", nullptr, true, true}}),
         TrackKeepRules{}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackPlan plan = planTrackSurgery(c.inv, c.rules);
        EXPECT_EQ(isFlagOnlyFix(plan), c.flagOnly);
        EXPECT_EQ(isNothingToChange(plan), c.nothing);
        // Holds for every row: these cases differ in flags alone, so a dropped track would mean
        // the rules went wrong.
        EXPECT_FALSE(hasRemovals(plan));
    }
    EXPECT_EQ(trackPlanSummaryText(planTrackSurgery(cases[0].inv, both), 0),
              QStringLiteral("Flag-only fix: changes which tracks play by default, removes nothing"));
}

TEST(TrackKeepRules, SpaceFreedAndItsTexts)
{
    // Fills only the dropped list, which is what the estimate and the removal text need.
    auto dropping = [](std::initializer_list<T> rows) {
        TrackPlan p;
        p.dropped = inventory(rows).tracks;
        return p;
    };
    const qint64 gb = 1073741824;
    // The estimate is the dropped tracks' share of the file's rate times its size: 640000 of 2560
    // * 1000 bits per second is a quarter, so 1 GB frees 256 MB. A rate of 9000000 in a 1000 kbps
    // file would free nine times the size, so the result stops at 500 bytes. Text subtitles
    // without a rate count as nothing, even when the file's rate is missing, but picture subtitles
    // make the result unknown.
    const struct {
        const char* name;
        TrackPlan plan;
        // Rate of the whole file in kilobits, while the rows give track rates in bits.
        std::optional<int> kbps;
        qint64 size;
        // Unset means the space cannot be told, which is a different answer from zero.
        std::optional<qint64> freed;
    } cases[] = {
        {"nothing dropped", TrackPlan{}, std::nullopt, 0, 0},
        {"quarter of the rate", dropping({{2, "audio", "ac3", "fre", nullptr, false, false, 640000}}), 2560, gb,
         gb / 4},
        {"pgs without rate", dropping({{3, "subtitle", "hdmv_pgs_subtitle", "fre"}}), 2560, gb, std::nullopt},
        {"srt without rate", dropping({{3, "subtitle", "subrip", "fre"}}), std::nullopt, gb, 0},
        {"no file rate", dropping({{2, "audio", "ac3", "fre", nullptr, false, false, 640000}}), std::nullopt, gb,
         std::nullopt},
        {"kept within the size", dropping({{2, "audio", "ac3", "fre", nullptr, false, false, 9000000}}), 1000, 500,
         500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(estimateSpaceFreed(c.plan, c.kbps, c.size), c.freed);
    }

    // One byte below 1048576, the first value that gets a number.
    EXPECT_EQ(spaceFreedText(1048575), QStringLiteral("frees under 1 MB"));
    EXPECT_EQ(spaceFreedText(0), QStringLiteral("frees under 1 MB"));
    EXPECT_EQ(spaceFreedText(1048576), QStringLiteral("frees about 1 MB"));
    EXPECT_EQ(spaceFreedText(std::nullopt), QStringLiteral("space freed not known"));
    EXPECT_EQ(formatFreedSize(gb), QStringLiteral("1.00 GB"));
    // Units are powers of 1024: 512000 / 1024 = 500.
    EXPECT_EQ(formatFreedSize(512000), QStringLiteral("500 KB"));

    // Takes the known bytes and the count of files whose saving is unknown. With neither there is
    // no text, so a caller can append the result as it is; otherwise it brings its own separator.
    EXPECT_EQ(trackSurgeryTotalsText(0, 0), QString());
    EXPECT_EQ(trackSurgeryTotalsText(0, 2), QStringLiteral(" · space freed 2 not known"));
    // An unknown share makes the sum a lower bound, hence "at least" and not "about".
    EXPECT_EQ(trackSurgeryTotalsText(5 * 1048576, 1), QStringLiteral(" · at least 5 MB freed (1 not known)"));
    EXPECT_EQ(trackSurgeryTotalsText(5 * 1048576, 0), QStringLiteral(" · about 5 MB freed"));

    const TrackPlan mixed = dropping({{2, "audio", "ac3", "fre"},
                                      {3, "subtitle", "subrip", "fre"},
                                      {4, "subtitle", "subrip", "ger"},
                                      {5, "subtitle", "subrip", "spa"}});
    // The freed size is passed in, not worked out from the rows, which have no rates. One track
    // takes the singular and three the plural.
    EXPECT_EQ(trackPlanSummaryText(mixed, 640 * qint64(1048576)),
              QStringLiteral("Removes 1 audio track and 3 subtitle tracks, frees about 640 MB"));
    EXPECT_EQ(trackPlanSummaryText(dropping({{3, "subtitle", "subrip", "fre"}}), 0),
              QStringLiteral("Removes 1 subtitle track, frees under 1 MB"));
}

TEST(TrackKeepRules, LabelsAndLanguageNames)
{
    TrackKeepRules rules;
    rules.keepAudioLanguages = {QStringLiteral("eng"), QStringLiteral("jpn")};
    EXPECT_EQ(trackSurgeonLabel(rules), QStringLiteral("Dazev Avezizi · keep English/Japanese audio, English subs"));
    // With both lists empty the label says "no audio, no subs", although the rules still keep
    // untagged tracks: it speaks of the language lists alone.
    rules.keepAudioLanguages.clear();
    rules.keepSubtitleLanguages.clear();
    EXPECT_EQ(trackSurgeonLabel(rules), QStringLiteral("Dazev Avezizi · keep no audio, no subs"));
    // Spaces and case are ignored, and fre and fra share one name here, unlike in the keep rules.
    EXPECT_EQ(languageNameForCode(QStringLiteral(" FRE ")), QStringLiteral("French"));
    EXPECT_EQ(languageNameForCode(QStringLiteral("fra")), QStringLiteral("French"));
    EXPECT_EQ(languageNameForCode(QStringLiteral("mul")), QStringLiteral("Multiple languages"));
    EXPECT_EQ(languageNameForCode(QStringLiteral("zxx")), QStringLiteral("No linguistic content"));
    // A code without a name comes back in upper case, so the user still sees something.
    EXPECT_EQ(languageNameForCode(QStringLiteral("qaa")), QStringLiteral("QAA"));
}

}  // namespace
}  // namespace pel
