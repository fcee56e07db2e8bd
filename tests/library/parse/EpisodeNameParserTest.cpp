// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/EpisodeNameParser.h"
#include "library/parse/MediaName.h"

#include "tests/library/parse/QtPrinters.h"

#include <gtest/gtest.h>

#include <optional>

using namespace pel;

namespace {

constexpr int kNone = -1;

struct EpisodeCase {
    const char* name;
    const char* path;
    const char* show;
    int s;
    int e;
    int eEnd;
    std::initializer_list<int> all;  // empty: not checked
    const char* candidate;           // nullptr: not checked
    const char* year;                // nullptr: no year; "*": not checked
};

std::optional<int> opt(int v)
{
    return v == kNone ? std::nullopt : std::optional<int>(v);
}

QList<int> listOf(std::initializer_list<int> values)
{
    QList<int> out;
    for (int v : values)
        out << v;
    return out;
}

const EpisodeCase kEpisodeCases[] = {
    {"Some.Show.S01E02.720p.HDTV.x264-GRP.mkv",
     "/x/Some.Show.S01E02.720p.HDTV.x264-GRP.mkv",
     "Some Show",
     1,
     2,
     kNone,
     {2},
     "",
     nullptr},
    {"Some Show - S01E02E03 - Pilot Part One.mkv", "/x/a.mkv", "Some Show", 1, 2, 3, {2, 3}, "Pilot Part One", nullptr},
    {"some.show.s02e05b.web-dl.mkv", "/x/a.mkv", "Some Show", 2, 5, kNone, {5}, "", nullptr},
    {"Some Show 3x07 The Title.avi", "/x/a.avi", "Some Show", 3, 7, kNone, {7}, "The Title", nullptr},
    {"Some Show 102 The Title.avi", "/x/a.avi", "Some Show", 1, 2, kNone, {2}, "The Title", nullptr},
    {"Show 1012 1013.mkv", "/x/a.mkv", "Show", 10, 12, 13, {12, 13}, "", nullptr},
    {"Show 102 S01E01.mkv", "/x/a.mkv", "Show 102", 1, 1, kNone, {1}, "", nullptr},
    {"2019 Show S01E01.mkv", "/x/a.mkv", "Show", 1, 1, kNone, {1}, "", "2019"},
    {"1917 S01E01.mkv", "/x/a.mkv", "1917", 1, 1, kNone, {1}, "", "1917"},
    {"Some Show 2019 S01E01.mkv", "/x/a.mkv", "Some Show", 1, 1, kNone, {1}, "", "2019"},
    {"05 - The Title.mkv",
     "/media/TV Shows/Some Show/Season 2/05 - The Title.mkv",
     "Some Show",
     2,
     5,
     kNone,
     {5},
     "The Title",
     nullptr},
    {"Some Show S01E01-02-03.mkv", "/x/a.mkv", "Some Show", 1, 1, 3, {1, 2, 3}, "", nullptr},
    {"Some Show S01E01-02-2019.mkv", "/x/a.mkv", "Some Show", 1, 1, kNone, {1}, "02", "2019"},
    {"Some Show S01E01-02-03-04-05-06-07-08-09-10-11.mkv", "/x/a.mkv", "Some Show", 1, 1, kNone, {1}, "*", "*"},
    {"Some Show E07.mkv", "/x/a.mkv", "Some Show", 1, 7, kNone, {7}, "", nullptr},
    {"Some Show - E105.mkv", "/x/a.mkv", "Some Show", 1, 105, kNone, {105}, "", nullptr},
    {"Some Show 01.02 Title.mkv", "/x/a.mkv", "Some Show", 1, 2, kNone, {2}, "Title", nullptr},
    {"S01E02 - Pilot.mkv", "/media/Some Show/S01E02 - Pilot.mkv", "Pilot", 1, 2, kNone, {2}, "Pilot", nullptr},
    {"S01E02.mkv",
     "/media/TV Shows/Some Show (2019)/Season 1/S01E02.mkv",
     "Some Show (2019)",
     1,
     2,
     kNone,
     {2},
     "",
     "*"},
    {"Show.S03E04.pt2.mkv", "/x/a.mkv", "Show", 3, 4, kNone, {4}, "", nullptr},
    {"Show.S03E04.Part.2.mkv", "/x/a.mkv", "Show", 3, 4, kNone, {4}, "Part 2", nullptr},
    {"ShowNameS01E05.mkv", "/x/a.mkv", "ShowName", 1, 5, kNone, {5}, "", nullptr},
    {"Show S01E05 [Pilot Episode] (1080p).mkv", "/x/a.mkv", "Show", 1, 5, kNone, {5}, "Pilot Episode", nullptr},
    {"Show S01E05 (Pilot) 720p.mkv", "/x/a.mkv", "Show", 1, 5, kNone, {5}, "Pilot", nullptr},
    {"Show.S01E01.E02.mkv", "/x/a.mkv", "Show", 1, 1, 2, {1, 2}, "", nullptr},
    {"Show.S01E03E02.mkv", "/x/a.mkv", "Show", 1, 3, kNone, {3, 2}, "", nullptr},
    {"Show S01E01 Title (E02).mkv", "/x/a.mkv", "Show", 1, 1, 2, {1}, "*", nullptr},
    {"Some Show s01x05.mkv", "/x/a.mkv", "Some Show", 1, 5, kNone, {}, "", nullptr},
    {"Some Show s01x05x03.mkv", "/x/a.mkv", "Some Show", 1, 5, 3, {}, "", nullptr},
    {"Show Name 2-05 Title.mkv",
     "/media/Show Name/Season 2/Show Name 2-05 Title.mkv",
     "Show Name",
     2,
     5,
     kNone,
     {},
     "Title",
     nullptr},
    {"Episode 5.mkv",
     "/media/TV Shows/Another Show/Season 3/Episode 5.mkv",
     "Another Show",
     3,
     kNone,
     kNone,
     {},
     "",
     nullptr},
    {"Some_Show_S01E02.mkv", "/x/a.mkv", "Some Show", 1, 2, kNone, {2}, "", nullptr},
    {"[site.com] Some Show S01E02.mkv", "/x/a.mkv", "Some Show", 1, 2, kNone, {2}, "", nullptr},
    // Real-world shapes.
    {"The.Expanse.S03E05.Triple.Point.1080p.AMZN.WEB-DL.DDP5.1.H.264-NTb.mkv",
     "/x/a.mkv",
     "The Expanse",
     3,
     5,
     kNone,
     {5},
     "Triple Point",
     nullptr},
    {"Some Show - 1x01-1x02 - Title.avi", "/x/a.avi", "Some Show", 1, 1, 2, {1, 2}, "Title", nullptr},
    {"Show.Name.1x01.1x02.Title.avi", "/x/a.avi", "Show Name", 1, 1, 2, {1, 2}, "Title", nullptr},
    {"Show.Name.S01E01-E03.1080p.mkv", "/x/a.mkv", "Show Name", 1, 1, 3, {1, 3}, "", nullptr},
    {"Show Name S01 E05 Title.mkv", "/x/a.mkv", "Show Name", 1, 5, kNone, {5}, "Title", nullptr},
    {"Show.Name.2010.S02E03.Title.720p.mkv", "/x/a.mkv", "Show Name", 2, 3, kNone, {3}, "Title", "2010"},
    {"Show.Name.(US).S01E01.mkv", "/x/a.mkv", "Show Name (US)", 1, 1, kNone, {1}, "", nullptr},
    {"Marvels.Agents.of.S.H.I.E.L.D.S01E01.mkv",
     "/x/a.mkv",
     "Marvels Agents of S H I E L D",
     1,
     1,
     kNone,
     {1},
     "",
     nullptr},
    {"[SubGroup] Show Name - 07 [720p].mkv",
     "/media/TV Shows/Show Name/x.mkv",
     "Show Name",
     kNone,
     kNone,
     kNone,
     {},
     "",
     nullptr},
    {"Show.Name.S2024E01.mkv", "/x/a.mkv", "*", kNone, kNone, kNone, {}, "*", "*"},
};

TEST(EpisodeNameParser, ReadsShowSeasonEpisodesAndTitle)
{
    for (const EpisodeCase& c : kEpisodeCases) {
        SCOPED_TRACE(c.name);
        const ParsedContext ctx = parseEpisodeFileName(QString::fromUtf8(c.name), QString::fromUtf8(c.path));
        EXPECT_EQ(parsed::type(ctx), QStringLiteral("TV"));
        if (QByteArray(c.show) == "*")
            continue;
        EXPECT_EQ(parsed::showName(ctx), QString::fromUtf8(c.show));
        EXPECT_EQ(parsed::s(ctx), opt(c.s));
        EXPECT_EQ(parsed::e(ctx), opt(c.e));
        EXPECT_EQ(parsed::eEnd(ctx), opt(c.eEnd));
        if (c.all.size() > 0) {
            EXPECT_EQ(parsed::allEpisodes(ctx), listOf(c.all));
        }
        if (c.candidate && QByteArray(c.candidate) != "*") {
            EXPECT_EQ(parsed::candidateTitle(ctx), QString::fromUtf8(c.candidate));
        }
        if (!c.year) {
            EXPECT_EQ(parsed::year(ctx), std::nullopt);
        } else if (QByteArray(c.year) != "*") {
            EXPECT_EQ(parsed::year(ctx), std::optional<QString>(QString::fromUtf8(c.year)));
        }
    }
}

// A four-digit number after the title: a title's own number when the show's
// folder carries it bare, the show's year otherwise. Shows "Show 1900" to
// "Show 2099" once merged into one "Show".
TEST(EpisodeNameParser, ANumberAfterTheTitleIsAYearUnlessTheShowFolderHoldsItBare)
{
    struct Case {
        const char* name;
        const char* path;
        const char* show;
        const char* year;  // nullptr: no year
    };
    const Case cases[] = {
        {"Show 1000 - S01E01.mkv", "/tv/Show 1000/Season 01/Show 1000 - S01E01.mkv", "Show 1000", nullptr},
        {"Show 1999 - S01E01.mkv", "/tv/Show 1999/Season 01/Show 1999 - S01E01.mkv", "Show 1999", nullptr},
        {"Show 2032 - S01E01.mkv", "/tv/Show 2032/Season 01/Show 2032 - S01E01.mkv", "Show 2032", nullptr},
        {"Show.2005.S01E01.mkv", "/tv/show 2005/Show.2005.S01E01.mkv", "Show 2005", nullptr},
        {"Doctor Who 2005 S01E01.mkv", "/tv/Doctor Who (2005)/Season 01/Doctor Who 2005 S01E01.mkv", "Doctor Who",
         "2005"},
        {"Doctor Who (2005) - S01E01.mkv", "/tv/Doctor Who (2005)/Season 1/Doctor Who (2005) - S01E01.mkv",
         "Doctor Who", "2005"},
        {"Doctor.Who.2005.S01E01.720p.mkv", "/downloads/Doctor.Who.2005.S01E01.720p.mkv", "Doctor Who", "2005"},
        {"Doctor Who 2005 S01E01.mkv", "/tv/Doctor Who/Season 01/Doctor Who 2005 S01E01.mkv", "Doctor Who", "2005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ParsedContext ctx = parseEpisodeFileName(QString::fromUtf8(c.name), QString::fromUtf8(c.path));
        EXPECT_EQ(parsed::showName(ctx), QString::fromUtf8(c.show));
        EXPECT_EQ(parsed::year(ctx), c.year ? std::optional<QString>(QString::fromUtf8(c.year)) : std::nullopt);
        EXPECT_EQ(parsed::s(ctx), std::optional<int>(1));
        EXPECT_EQ(parsed::e(ctx), std::optional<int>(1));
    }
}

TEST(EpisodeNameParser, FlagsAndSideFacts)
{
    {
        const ParsedContext c = parseEpisodeFileName("some.show.s02e05b.web-dl.mkv", "/x/some.show.s02e05b.web-dl.mkv");
        EXPECT_EQ(parsed::partLetter(c), std::optional<QString>("b"));
        EXPECT_FALSE(parsed::seasonInferred(c));
    }
    {
        const ParsedContext c = parseEpisodeFileName("Some Show 102 The Title.avi", "/x/a.avi");
        EXPECT_TRUE(parsed::bareNumericSE(c));
        EXPECT_FALSE(parsed::seasonInferred(c));
    }
    {
        const ParsedContext c =
            parseEpisodeFileName("05 - The Title.mkv", "/media/TV Shows/Some Show/Season 2/05 - The Title.mkv");
        EXPECT_FALSE(parsed::seasonInferred(c));
        EXPECT_TRUE(parsed::showNameFromPath(c));
        EXPECT_TRUE(parsed::bareNumericSE(c));
    }
    {
        // No TV folder words: the leading number is not read; season from the folder name.
        const ParsedContext c = parseEpisodeFileName("05 - The Title.mkv", "/media/Some Show/S2/05 - The Title.mkv");
        EXPECT_EQ(parsed::e(c), std::nullopt);
        EXPECT_EQ(parsed::s(c), 2);
        EXPECT_TRUE(parsed::seasonInferred(c));
        EXPECT_EQ(parsed::showName(c), "Some Show");
        EXPECT_TRUE(parsed::showNameFromPath(c));
    }
    {
        const ParsedContext c = parseEpisodeFileName("Some Show E07.mkv", "/x/a.mkv");
        EXPECT_TRUE(parsed::seasonInferred(c));
    }
    {
        const ParsedContext c = parseEpisodeFileName("Show.S03E04.pt2.mkv", "/x/a.mkv");
        EXPECT_EQ(parsed::part(c), 2);
        const ParsedContext d = parseEpisodeFileName("Show.S03E04.Part.2.mkv", "/x/a.mkv");
        EXPECT_EQ(parsed::part(d), std::nullopt);
    }
    {
        // A one-digit dotted season reads only inside a TV folder.
        const ParsedContext outside = parseEpisodeFileName("Some Show 1.02 Title.mkv", "/x/a.mkv");
        EXPECT_NE(parsed::e(outside), std::optional<int>(2));
        const ParsedContext inside =
            parseEpisodeFileName("Some Show 1.02 Title.mkv", "/media/TV Shows/Some Show/a.mkv");
        EXPECT_EQ(parsed::s(inside), 1);
        EXPECT_EQ(parsed::e(inside), 2);
        EXPECT_TRUE(parsed::bareNumericSE(inside));
    }
    {
        // The episode numbers found stay in the result whatever a lookup says later.
        const ParsedContext c = parseEpisodeFileName("Some Show S01E01-02-03.mkv", "/x/a.mkv");
        EXPECT_EQ(parsed::allEpisodes(c), (QList<int>{1, 2, 3}));
    }
}

TEST(EpisodeNameParser, AlternativeDottedReading)
{
    // The bare 102 wins; the dotted 03.12 in the name is offered as the other reading.
    const ParsedContext c = parseEpisodeFileName("Show 102 03.12.mkv", "/x/a.mkv");
    ASSERT_TRUE(parsed::bareNumericSE(c));
    EXPECT_EQ(parsed::s(c), 1);
    EXPECT_EQ(parsed::e(c), 2);
    EXPECT_EQ(parsed::altSE(c), std::optional(std::make_pair(3, 12)));
    // Same pair as chosen: no other reading.
    EXPECT_EQ(parsed::altSE(parseEpisodeFileName("Show 03.12.mkv", "/x/a.mkv")), std::nullopt);
    // A written season marker gives no other reading at all.
    EXPECT_EQ(parsed::altSE(parseEpisodeFileName("Show S01E02 03.12.mkv", "/x/a.mkv")), std::nullopt);
}

TEST(EpisodeNameParser, RangeAndRepeatedMarkers)
{
    const auto r = episodeRangeAfterMarker("Show S01E01-02-03 Title", 1, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->episodes, (QList<int>{2, 3}));
    EXPECT_EQ(r->end, 17);
    EXPECT_FALSE(episodeRangeAfterMarker("Show S01E01-02-2019", 1, 1));
    EXPECT_FALSE(episodeRangeAfterMarker("Show S01E01-11", 1, 1));  // more than nine above
    EXPECT_TRUE(episodeRangeAfterMarker("Show S01E01-10", 1, 1));
    EXPECT_FALSE(episodeRangeAfterMarker("Show S01E03-02", 1, 3));  // must grow
    EXPECT_FALSE(episodeRangeAfterMarker("Show S02E01-02", 1, 1));  // other season
    EXPECT_TRUE(episodeRangeAfterMarker("Show 1x01-02", 1, 1));

    EXPECT_EQ(lastRepeatedEpisodeMarker("Show S01E01 Title (E02)", 1, 1), 2);
    EXPECT_EQ(lastRepeatedEpisodeMarker("Show S01E03 E02", 1, 3), std::nullopt);
    EXPECT_EQ(lastRepeatedEpisodeMarker("Show S01E01", 1, 1), std::nullopt);
    EXPECT_EQ(lastRepeatedEpisodeMarker("Show S01E01 E02", std::nullopt, 1), std::nullopt);
}

TEST(EpisodeNameParser, ShowNameFromFolders)
{
    struct Case {
        const char* path;
        const char* show;
    };
    const Case cases[] = {
        {"/m/Show D/Disc 2/Vol 3/Specials/S2/x.mkv", ""},
        {"/m/Show A - Season 2/x.mkv", "Show A"},
        {"/m/Show B Complete Series/x.mkv", "Show B"},
        {"/m/The Collection/x.mkv", "The Collection"},
        {"/m/Show.E.(2019)/x.mkv", "Show E (2019)"},
        {"/m/Show [F] (2001)/x.mkv", "Show (2001)"},
        {"C:\\TV\\Some_Show\\Season 1\\x.mkv", "Some Show"},
        {"x.mkv", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(showNameFromFolders(QString::fromUtf8(c.path)), QString::fromUtf8(c.show));
    }
}

TEST(EpisodeNameParser, SmallReaders)
{
    EXPECT_EQ(seasonFromPath("/tv/Show/Season_04/x.mkv"), 4);
    EXPECT_EQ(seasonFromPath("/tv/Show/x.mkv"), std::nullopt);
    EXPECT_TRUE(isGenericName("Episode 5"));
    EXPECT_TRUE(isGenericName("new folder"));
    EXPECT_FALSE(isGenericName("Some Show"));
    EXPECT_EQ(cleanEpisodeTitle("[Pilot Episode] (1080p)"), "Pilot Episode");
    EXPECT_EQ(cleanEpisodeTitle("(720p)"), "");
    EXPECT_EQ(cleanEpisodeTitle("The.Title"), "The Title");
    EXPECT_EQ(firstYearIn("Show 1999 2005"), std::optional<QString>("1999"));
    EXPECT_EQ(firstYearIn("Show 12005"), std::nullopt);
}

}  // namespace
