// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/parse/MediaName.h"
#include "library/parse/MovieNameParser.h"

#include "tests/library/parse/QtPrinters.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Pins how a file name and its folders become a media kind, a season number, a cleaned stem and a
// parsed context. The table tests run rows of input and expected output through the parsers, with
// SCOPED_TRACE naming the row that failed. The kind guess comes first in the flow:
// parseMediaFileName picks the TV or movie reading from the name unless the caller passes a kind,
// and the movie reading then splits title, year and edition.
TEST(MediaName, GuessesKindFromNameAndFolders)
{
    struct Case {
        const char* name;
        const char* path;
        const char* kind;
    };
    // The rows fix which clue wins. S01E02 in the name beats a Movies folder, but the weaker
    // "season 2" loses to a films folder and only gives TV under /data/stuff. A leading 101 reads
    // as an episode number, while a leading 2012 does not. Two empty strings fall back to Movie.
    const Case cases[] = {
        {"Some.Show.S01E02.720p.HDTV.x264-GRP.mkv", "/media/Movies/Some.Show.S01E02.720p.HDTV.x264-GRP.mkv", "TV"},
        {"Some.Movie.2019.1080p.BluRay.mkv", "/media/Movies/Some.Movie.2019.1080p.BluRay.mkv", "Movie"},
        {"show.s01e02.mkv", "/data/Movies/show.s01e02.mkv", "TV"},
        {"show season 2.mkv", "/data/films/show season 2.mkv", "Movie"},
        {"show season 2.mkv", "/data/stuff/show season 2.mkv", "TV"},
        {"clip.mkv", "/media/Some Show/Season 3/clip.mkv", "TV"},
        {"clip.mkv", "/media/Some Show/S3/clip.mkv", "TV"},
        {"some.show.s02e05b.mkv", "/data/stuff/some.show.s02e05b.mkv", "Movie"},
        {"101 Title.mkv", "/data/x/101 Title.mkv", "TV"},
        {"2012 Title.mkv", "/data/x/2012 Title.mkv", "Movie"},
        {"Title.mkv", "/data/x/Title.mkv", "Movie"},
        {"Show 3x07.mkv", "/data/x/Show 3x07.mkv", "TV"},
        {"Show - E05.mkv", "/data/x/Show - E05.mkv", "TV"},
        {"Show Episode 12.mkv", "/data/x/Show Episode 12.mkv", "TV"},
        {"clip.mkv", "/data/anime/Show/clip.mkv", "TV"},
        {"clip.mkv", "D:\\TV Shows\\Show\\clip.mkv", "TV"},
        {"", "", "Movie"},
        {"/data/Season 2/Movie.2019.mkv", "/data/x/Movie.2019.mkv", "Movie"},  // only the last segment is the name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " @ " + c.path);
        EXPECT_EQ(guessKindFromNameAndPath(QString::fromUtf8(c.name), QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.kind));
        // Both entry points must agree on every row, so a rule added to one has to reach the
        // other.
        EXPECT_EQ(guessMediaKind(QString::fromUtf8(c.name), QString::fromUtf8(c.path)), QString::fromUtf8(c.kind));
    }
}

TEST(MediaName, SeasonFromFolderNames)
{
    EXPECT_EQ(seasonFromFolderNames("/media/Show Name - Season 2/ep.mkv"), 2);
    // The folder nearest the file wins: Show.S03 beats Season 10 above it.
    EXPECT_EQ(seasonFromFolderNames("/media/Season 10/Show.S03/ep.mkv"), 3);
    // Here S03 belongs to the file name, which is not a folder, so Season 10 decides.
    EXPECT_EQ(seasonFromFolderNames("/media/Season 10/Show.S03.mkv"), 10);
    EXPECT_EQ(seasonFromFolderNames("/media/series_3/ep.mkv"), 3);
    EXPECT_EQ(seasonFromFolderNames("/media/Show/ep.mkv"), std::nullopt);
}

TEST(MediaName, StemAndSitePrefix)
{
    EXPECT_EQ(mediaNameStem("[site.com] Some Show S01E02.mkv"), "Some Show S01E02");
    // Removing the tag would leave an empty stem, so it stays.
    EXPECT_EQ(mediaNameStem("[site.com].mkv"), "[site.com]");
    EXPECT_EQ(mediaNameStem("www.example.org - Some Show S01E02.mkv"), "Some Show S01E02");
    // Underscores turn into spaces, while the dots in Some.Show.S01E02 further down are kept.
    EXPECT_EQ(mediaNameStem("Some_Show_S01E02.mkv"), "Some Show S01E02");
    // A leading dot does not start an extension, so the whole name is the stem.
    EXPECT_EQ(mediaNameStem(".hidden"), ".hidden");
    EXPECT_EQ(mediaNameStem("/media/TV/Some.Show.S01E02.mkv"), "Some.Show.S01E02");
    EXPECT_EQ(stripSitePrefix("(Group) Show"), "(Group) Show");  // no dot: not a site
}

TEST(MediaName, ParserChoice)
{
    EXPECT_EQ(parsed::type(parseMediaFileName("Some.Show.S01E02.mkv", "/x/Some.Show.S01E02.mkv")), "TV");
    EXPECT_EQ(parsed::type(parseMediaFileName("Some.Movie.2019.mkv", "/x/Some.Movie.2019.mkv")), "Movie");
    // A given kind overrides the name: S01E02 is ignored for Photo and HomeVideo, which both take
    // the movie reading.
    EXPECT_EQ(parsed::type(parseMediaFileName("Some.Show.S01E02.mkv", "/x/a.mkv", QStringLiteral("Photo"))), "Movie");
    EXPECT_EQ(parsed::type(parseMediaFileName("Some.Show.S01E02.mkv", "/x/a.mkv", QStringLiteral("HomeVideo"))),
              "Movie");
    // The guess for this same name is Movie, so the TV kind has to be passed for the part letter
    // to be read: s02e05b gives season 2, episode 5 and part b.
    const ParsedContext letter = parseMediaFileName("some.show.s02e05b.mkv", "/x/a.mkv", QStringLiteral("TV"));
    EXPECT_EQ(parsed::s(letter), 2);
    EXPECT_EQ(parsed::e(letter), 5);
    EXPECT_EQ(parsed::partLetter(letter), std::optional<QString>("b"));
    EXPECT_EQ(MediaKind(MediaKind::Photo).kindText(), "Photo");
    // Unknown kind text falls back to HomeVideo, unlike an unclear file name, which falls back to
    // Movie.
    EXPECT_EQ(MediaKind::fromKindText("anything").kindText(), "HomeVideo");
    EXPECT_EQ(parsed::type(parseMediaFileName("", "")), "Movie");
}

TEST(MediaName, MultiEpisodeMarker)
{
    const char* yes[] = {"Show E01-E02",   "Show E01 & E02", "Show E01+E02",
                         "Show 1x01-1x02", "Show S01E01E02", "Show 1x01x02"};
    // A single marker must not match, even when a title follows it as in "E01 Title".
    const char* no[] = {"Show S01E01", "Show 1x01", "Show E01 Title"};
    for (const char* n : yes)
        EXPECT_TRUE(multiEpisodeMarkerPattern().test(QString::fromUtf8(n))) << n;
    for (const char* n : no)
        EXPECT_FALSE(multiEpisodeMarkerPattern().test(QString::fromUtf8(n))) << n;
}

TEST(MediaName, TextForm)
{
    // The year argument is fixed at 2026, so the expected text does not rest on what the function
    // uses when it is left out.
    const ParsedContext c = parseMovieFileName("Some.Movie.2019.mkv", 2026);
    // Fields without a value are printed as null instead of being dropped, and the order of the
    // keys is part of the check.
    EXPECT_EQ(c.toString(),
              "ParsedContext({type: Movie, showName: Some Movie, s: null, e: null, eEnd: null, "
              "candidateTitle: Some Movie, year: 2019, edition: null})");
}

TEST(MovieNameParser, TitleYearEdition)
{
    struct Case {
        const char* name;
        const char* title;
        const char* year;
        const char* edition;
    };
    // The title ends at the year, and an edition is reported only if it stands before that point:
    // "Directors Cut 2019" gives the edition and keeps it in the title, while "2019 Extended
    // Edition" gives none. Without a year the edition itself ends the title. Numbers such as 2049
    // and 2099 stay in the title when a later 2019 or 2017 follows, and a lone 1917 is the title,
    // not the year. The edition keeps its dots, the title does not.
    const Case cases[] = {
        {"Some.Movie.2019.1080p.BluRay.x264.mkv", "Some Movie", "2019", nullptr},
        {"Some Movie (2019) [1080p].mkv", "Some Movie", "2019", nullptr},
        {"2012.2009.720p.mkv", "2012", "2009", nullptr},
        {"1917.mkv", "1917", nullptr, nullptr},
        {"Some Movie 2099 2019.mkv", "Some Movie 2099", "2019", nullptr},
        {"Some.Movie.Directors.Cut.1080p.mkv", "Some Movie", nullptr, "Directors.Cut"},
        {"Some Movie 2019 Extended Edition 2160p.mkv", "Some Movie", "2019", nullptr},
        {"Some Movie Directors Cut 2019.mkv", "Some Movie Directors Cut", "2019", "Directors Cut"},
        {"Some_Movie_2010.mkv", "Some Movie", "2010", nullptr},
        {"Blade.Runner.2049.2017.2160p.UHD.BluRay.mkv", "Blade Runner 2049", "2017", nullptr},
        {"Movie.Title.Part.2.720p.WEB-DL.mkv", "Movie Title Part 2", nullptr, nullptr},
        {"Movie Title Criterion 1080p.mkv", "Movie Title", nullptr, "Criterion"},
        {"Just A Title.mkv", "Just A Title", nullptr, nullptr},
        {"Movie.Name.2019.PROPER.REPACK.1080p.WEB-DL.DDP5.1.Atmos.H.264-GRP.mkv", "Movie Name", "2019", nullptr},
        {"Movie Name - Theatrical Cut (1982).mkv", "Movie Name - Theatrical Cut", "1982", "Theatrical Cut"},
        {"Movie.Name.Part.1.2010.mkv", "Movie Name Part 1", "2010", nullptr},
        {"[site.org] Movie Name 2001 DVDRip.avi", "Movie Name", "2001", nullptr},
        {"[www.site.org] Movie Name 2001.avi", "(www site org) Movie Name", "2001", nullptr},  // two dots: no site tag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedContext ctx = parseMovieFileName(QString::fromUtf8(c.name), 2026);
        EXPECT_EQ(parsed::type(ctx), "Movie");
        EXPECT_EQ(parsed::showName(ctx), QString::fromUtf8(c.title));
        EXPECT_EQ(parsed::candidateTitle(ctx), QString::fromUtf8(c.title));
        // A nullptr in the table means that the field must be nullopt, not an empty string.
        EXPECT_EQ(parsed::year(ctx), c.year ? std::optional<QString>(QString::fromUtf8(c.year)) : std::nullopt);
        EXPECT_EQ(parsed::edition(ctx),
                  c.edition ? std::optional<QString>(QString::fromUtf8(c.edition)) : std::nullopt);
        // The season key must exist even though its value is null, so readers can tell a movie
        // context from one without the field.
        EXPECT_TRUE(ctx.contains("s"));
        EXPECT_EQ(parsed::s(ctx), std::nullopt);
    }
    // The path never matters.
    EXPECT_EQ(parseMediaFileName("Some.Movie.2019.mkv", "/tv/Season 1/Some.Movie.2019.mkv", QStringLiteral("Movie"))
                  .toString(),
              parseMovieFileName("Some.Movie.2019.mkv").toString());
}

}  // namespace
