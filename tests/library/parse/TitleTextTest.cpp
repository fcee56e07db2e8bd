// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/TitleText.h"
#include "library/parse/TitleCleanup.h"
#include "library/parse/TitleSimilarity.h"
#include "tests/library/parse/QtPrinters.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

TEST(TitleText, FoldCollapseAndTitleCase)
{
    EXPECT_EQ(foldFullWidth(QString::fromUtf8("ＴＨＥ　ＯＦＦＩＣＥ！")), "THE OFFICE!");
    EXPECT_EQ(collapseWhitespace(QString::fromUtf8("  Ｌａｗ & Order:  SVU!! ")), "law order svu");
    EXPECT_EQ(collapseWhitespace(QString::fromUtf8("Café—Noir")), QString::fromUtf8("café noir"));
    EXPECT_EQ(collapseWhitespace("!!!"), "");
    EXPECT_EQ(toTitleCase("the lord of the rings"), "The Lord of the Rings");
    EXPECT_EQ(toTitleCase("war and peace and"), "War and Peace And");
    EXPECT_EQ(toTitleCase("a  b"), "A  B");
    EXPECT_EQ(toTitleCase(""), "");
    EXPECT_EQ(toTitleCase("mcDONALD of it"), "McDONALD of It");
}

TEST(TitleText, SanitizeFileName)
{
    setConfiguredDropCharacters({});
    EXPECT_EQ(sanitizeFileName("Show: Part 1/2?"), "Show Part 12");
    EXPECT_EQ(sanitizeFileName("...hidden"), "hidden");
    EXPECT_EQ(sanitizeFileName("Name..."), "Name.");
    EXPECT_EQ(sanitizeFileName(". .name"), ".name");
    EXPECT_EQ(sanitizeFileName("...."), "");
    EXPECT_EQ(dropCharacters("  keep  ", {}), "  keep  ");
    EXPECT_EQ(dropCharacters("More ! )", {QStringLiteral("!")}), "More)");
    setConfiguredDropCharacters({QStringLiteral("'"), QString(QChar(0x2019)), QString(QChar(0x2018))});
    EXPECT_EQ(sanitizeFileName("Example Show's Story"), "Example Shows Story");
    setConfiguredDropCharacters({});
}

TEST(TitleText, LooksLikeReleaseName)
{
    EXPECT_FALSE(looksLikeReleaseName("VID_20230514_183002.mp4", "/Home/Phone/VID_20230514_183002.mp4"));
    EXPECT_TRUE(looksLikeReleaseName("Show.S01E02.mkv", "/Home/Show.S01E02.mkv"));
    EXPECT_TRUE(looksLikeReleaseName("My Movie 1080p.mkv", "/Home/My Movie 1080p.mkv"));
    EXPECT_TRUE(looksLikeReleaseName("holiday.2019.mp4", "/Home/holiday.2019.mp4"));
    EXPECT_TRUE(looksLikeReleaseName("holiday 2019.mp4", "/Home/Disc 1/holiday 2019.mp4"));
    EXPECT_FALSE(looksLikeReleaseName("holiday 2019.mp4", "/Home/Trips/holiday 2019.mp4"));
    EXPECT_TRUE(looksLikeReleaseName("Show 1x02.mkv", "/Home/Show 1x02.mkv"));
}

TEST(TitleText, ThreeLetterLanguageCode)
{
    EXPECT_EQ(toThreeLetterLanguageCode("en-US"), "eng");
    EXPECT_EQ(toThreeLetterLanguageCode("JA"), "jpn");
    EXPECT_EQ(toThreeLetterLanguageCode("x"), "eng");
    EXPECT_EQ(toThreeLetterLanguageCode(""), "eng");
    EXPECT_EQ(toThreeLetterLanguageCode("nl-NL"), "nl");
}

TEST(TitleText, ShowTitleSearchVariants)
{
    EXPECT_EQ(showTitleSearchVariants("  "), QStringList());
    EXPECT_EQ(showTitleSearchVariants("Frankenstein S01E02 x"),
              (QStringList{"Frankenstein S01E02 x", "Frankenstein", "Frankenstain S01E02 x", "Frankenstien S01E02 x",
                           "Francenstein S01E02 x", "phrankenstein S01E02 x", "Frankaenstaein S01ae02 x",
                           "The Frankenstein S01E02 x"}));
    // The swapped letters are written as listed (lower case), whatever case they replace.
    EXPECT_EQ(showTitleSearchVariants("The Cube"), (QStringList{"The Cube", "The kube", "Thae Cubae", "Cube"}));
    EXPECT_EQ(showTitleSearchVariants("Up"), QStringList{"Up"});
}

TEST(TitleText, ParseTvdbLink)
{
    struct Case {
        const char* text;
        std::optional<TvdbLink> link;
    };
    const Case cases[] = {
        {"  ", std::nullopt},
        {"12345", TvdbLink{"", 12345, std::nullopt}},
        {"0", std::nullopt},
        {"Series-77", TvdbLink{"series", 77, std::nullopt}},
        {"https://thetvdb.com/dereferrer/movies/42", TvdbLink{"movie", 42, std::nullopt}},
        {"https://thetvdb.com/dereferrer/person/42", std::nullopt},
        {"https://thetvdb.com/?tab=series&id=81189", TvdbLink{"series", 81189, std::nullopt}},
        {"https://thetvdb.com/?tab=series", std::nullopt},
        {"//www.thetvdb.com/series/some-show", TvdbLink{"series", std::nullopt, "some-show"}},
        {"https://thetvdb.com/series/Some%20Show", std::nullopt},
        {"https://thetvdb.com.evil.example/series/x", std::nullopt},
        {"https://example.com/series/x", std::nullopt},
        {"https://thetvdb.com/lists/x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseTvdbLink(QString::fromUtf8(c.text)), c.link) << c.text;
    EXPECT_EQ(parseTvdbLink("thetvdb.com/series/some-show")->slugSearchText(), "some show");
}

TEST(TitleCleanup, CleanTitle)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Some.Show.(US).[1080p]", "Some Show (US)"},
        {"Some Show [2019]", "Some Show"},
        {"Some Show {HDR10}", "Some Show"},
        {"Some Show (Extended Cut Version)", "Some Show"},
        {"-- Some Show --", "Some Show"},
        {"Don_t Look", "Don't Look"},
        {"(abcdef....ghij)", "(abcdef ghij)"},
        {"We_re Here", "We're Here"},
        {"Show [1080p]", "Show"},
        {"Show (x264)", "Show"},
        {"A...B", "A B"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanTitle(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(TitleCleanup, QualityTagStart)
{
    EXPECT_EQ(qualityTagStart("Example Film 2004 1080p BluRay x264"), 18);  // the year is no tag
    EXPECT_EQ(qualityTagStart("Example HEVC"), 8);
    EXPECT_EQ(qualityTagStart("Example WEB-DL"), 8);
    EXPECT_EQ(qualityTagStart("Example Directors Cut"), 8);
    EXPECT_EQ(qualityTagStart("Some.Movie.Directors.Cut.1080p"), 11);
    EXPECT_EQ(qualityTagStart("1080p Movie"), 11);        // nothing in front of the only tag
    EXPECT_EQ(qualityTagStart("Movie [1080p] x264"), 5);  // bracket group with its blank
    EXPECT_EQ(qualityTagStart("Plain Title"), 11);
    EXPECT_EQ(qualityTagPatterns().size(), 10);
}

TEST(TitleCleanup, FolderHints)
{
    EXPECT_EQ(showAndSeasonFromFolderName("/tv/Some Show S02"), (FolderHint{"Some Show", 2}));
    EXPECT_EQ(showAndSeasonFromFolderName("/tv/Some_Show_Season_3"), (FolderHint{"Some Show", 3}));
    EXPECT_EQ(showAndSeasonFromFolderName("/tv/Season 3"), std::nullopt);
    EXPECT_EQ(showAndSeasonFromFolderName("/tv/Some Show"), std::nullopt);
    EXPECT_EQ(showAndSeasonFromFolderName("/tv/Some Show 2019 S01E01"), (FolderHint{"Some Show", 1}));

    EXPECT_TRUE(folderNameMatchesCandidates("/tv/Some Show/Season 2", {"Some Show"}));
    EXPECT_FALSE(folderNameMatchesCandidates("/tv/Some Show/Season 2", {"Other Thing"}));
    EXPECT_TRUE(folderNameMatchesCandidates("/tv/Some Show", {"", "Nope"}, "Some Show"));
    EXPECT_FALSE(folderNameMatchesCandidates("/tv/Some Show", {}));
}

TEST(TitleCleanup, Equivalence)
{
    EXPECT_TRUE(titlesEquivalent("The 77", "77"));
    EXPECT_FALSE(titlesEquivalent("2 Rivers", "3 Rivers"));
    EXPECT_TRUE(titlesEquivalent("12 Lanterns", "Lanterns"));
    EXPECT_TRUE(titlesEquivalent("Some Show (2019)", "some show"));
    EXPECT_TRUE(titlesEquivalent("Some Show 2019", "Some Show"));
    EXPECT_FALSE(titlesEquivalent("", ""));
    EXPECT_FALSE(titlesEquivalent("!!!", "x"));
    EXPECT_EQ(titleEquivalenceKey("The Office (US)"), "office");
}

TEST(TitleCleanup, SearchVariants)
{
    EXPECT_EQ(searchVariantsByOmission("The Show of the Year 2019"), QStringList());
    EXPECT_EQ(searchVariantsByOmission("Alpha Beta Gamma Delta"),
              (QStringList{"Beta Gamma Delta", "Alpha Gamma Delta", "Alpha Beta Delta", "Gamma Delta"}));
    EXPECT_EQ(searchVariantsByTruncation("Alpha Beta Gamma Delta 2019"),
              (QStringList{"Alpha Beta Gamma Delta", "Alpha Beta Gamma", "Alpha Beta"}));
    EXPECT_EQ(searchVariantsByTruncation("Alpha"), QStringList());
    EXPECT_EQ(searchVariantsBySpelling("salt and pepper"), (QStringList{"Salt And Pepper", "salt & pepper"}));
    EXPECT_EQ(searchVariantsBySpelling("TheShowName"), (QStringList{"The Show Name"}));
    EXPECT_EQ(searchVariantsBySpelling("Rock and RollShow"),
              (QStringList{"Rock & RollShow", "Rock and Roll Show", "Rock & Roll Show"}));
}

struct ScoreCase {
    const char* a;
    const char* b;
    int score;
};

TEST(TitleSimilarity, ScoreSteps)
{
    const ScoreCase cases[] = {
        {"Lost", "LOST!", 100},
        {"Doctor Who", "Doctor Who (2005)", 80},
        {"!!!", "???", 100},
        {"!!!", "Lost", 80},
        {"", "", 0},
        {"Lost", "", 0},
        {"", "Lost", 0},
        {"Office, The", "The Office", 85},
        {"Office, The (US)", "The Office", 70},
        {"the cat", "theatre cats", 60},
        {"kingdm", "kingdom", 60},
        {"Ab Cd Ef Gh", "abcdefgx", 70},
        {"Ab Cd", "abcx", 0},
        {"Alpha Beta Gamma", "Alpha Beta Delta Epsilon", 60},  // J = 2/5
        {"Completely Different", "Nothing Alike", 0},
    };
    for (const ScoreCase& c : cases)
        EXPECT_EQ(titleMatchScore(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.score) << c.a << " | " << c.b;
    // Only the half-the-words rule depends on argument order.
    EXPECT_EQ(titleMatchScore("the cat", "theatre cats"), 60);
    EXPECT_EQ(titleMatchScore("theatre cats", "the cat"), 0);
}

TEST(TitleSimilarity, EditDistanceAndSimilarity)
{
    EXPECT_EQ(editDistance("kitten", "sitting"), 3);
    EXPECT_EQ(editDistance("", "abc"), 3);
    EXPECT_EQ(editDistance("abc", ""), 3);
    EXPECT_DOUBLE_EQ(stringSimilarity("", ""), 1.0);
    EXPECT_DOUBLE_EQ(stringSimilarity("", "a"), 0.0);
    EXPECT_DOUBLE_EQ(stringSimilarity("kingdm", "kingdom"), 6.0 / 7.0);
    // A character outside the BMP counts as two units.
    EXPECT_EQ(editDistance(QString::fromUtf8("a😀"), "a"), 2);
}

TEST(TitleSimilarity, NormalizeForMatching)
{
    EXPECT_EQ(normalizeTitleForMatching("Marvel's Agents of S.H.I.E.L.D."), "marvels agents of s h i e l d");
    QString a = normalizeTitleForMatching("Marvel's Agents of S.H.I.E.L.D.");
    QString b = normalizeTitleForMatching("Marvels Agents of SHIELD");
    a.remove(u' ');
    b.remove(u' ');
    EXPECT_EQ(a, b);
    EXPECT_EQ(normalizeTitleForMatching("9/11"), "911");
    EXPECT_EQ(normalizeTitleForMatching("2: 22"), "222");
    EXPECT_EQ(normalizeTitleForMatching("1.5 Hours"), "15 hours");
    EXPECT_EQ(normalizeTitleForMatching("Law & Order"), "law and order");
    EXPECT_EQ(normalizeTitleForMatching(QString::fromUtf8("Ｌｏｓｔ’s")), "losts");
}

TEST(TitleSimilarity, RecordNames)
{
    const auto record = Json::parse(R"({
        "name": " Some Show ", "title": "Some Show", "primary_name": "Ein Show",
        "translations": {"eng": "Some Show", "fra": "Le Show"},
        "aliases": ["Show Alias", {"name": "Object Alias"}, 42]
    })");
    EXPECT_EQ(collectCandidateNames(record),
              (QStringList{"Some Show", "Ein Show", "Le Show", "Show Alias", "Object Alias", "42"}));
    EXPECT_EQ(jsonPrimaryName(record), "Ein Show");
    EXPECT_EQ(bestNameScore("Le Show", record), std::make_pair(100, QStringLiteral("Le Show")));
    EXPECT_EQ(bestNameScore("x", Json::object()), std::make_pair(0, QString()));
    const auto titled = Json::parse(R"({"name": null, "title": "Film"})");
    EXPECT_EQ(jsonPrimaryName(titled), "Film");
    const auto emptyName = Json::parse(R"({"name": "", "title": "Film"})");
    EXPECT_EQ(jsonPrimaryName(emptyName), "");
}

}  // namespace
