// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/TitleText.h"
#include "library/parse/CaptureDate.h"
#include "library/parse/EmbeddedTags.h"
#include "library/parse/PathHints.h"
#include "tests/library/parse/QtPrinters.h"

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Covers the readers that turn loose text into facts: capture dates from file names, years and
// keywords from paths, words from run-together titles, and tags from ffprobe output. The tests
// feed plain strings or JSON and compare exact results, including what is refused. Dates without a
// zone are read as local time, so the helper builds the expected values in local time too, and the
// tests hold in whatever zone they run.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

TEST(CaptureDate, ReadsDatesFromNames)
{
    struct Case {
        const char* name;
        std::optional<FileNameDate> expected;
    };
    // A bad time such as hour 25 drops only the time, but a bad date such as February 30 drops the
    // result. 1969 and 2101 are outside the accepted years. The first date wins over a later one,
    // and a number between the prefix and the date, as in IMG_1234_, prevents a match. In
    // 235959123 the last three digits are ignored.
    const Case cases[] = {
        {"20230115_143022.jpg", FileNameDate{local(2023, 1, 15, 14, 30, 22), true}},
        {"IMG-20230115-WA0001.jpg", FileNameDate{local(2023, 1, 15), false}},
        {"VID_2023-01-15 14.30.22.mp4", FileNameDate{local(2023, 1, 15, 14, 30, 22), true}},
        {"2023.01.15T143022.mov", FileNameDate{local(2023, 1, 15, 14, 30, 22), true}},
        {"20230115_253022.jpg", FileNameDate{local(2023, 1, 15), false}},
        {"20230230_120000.jpg", std::nullopt},
        {"19691231.jpg", std::nullopt},
        {"21010101.jpg", std::nullopt},
        {"holiday.jpg", std::nullopt},
        {"20230115 copy of 20220101.jpg", FileNameDate{local(2023, 1, 15), false}},
        {"IMG_1234_20230115.jpg", std::nullopt},
        {"PXL_20240229_235959123.jpg", FileNameDate{local(2024, 2, 29, 23, 59, 59), true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = captureDateFromFileName(QString::fromUtf8(c.name));
        // The assert stops the test before a nullopt on either side could be dereferenced.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->dateTime, c.expected->dateTime);
            EXPECT_EQ(got->hasTime, c.expected->hasTime);
        }
    }
    EXPECT_FALSE(isValidCaptureDate(2023, 4, 31));
    // The last accepted moment: 2100 is inside the range, 2101 is not.
    EXPECT_TRUE(isValidCaptureDate(2100, 12, 31, 23, 59, 59));
    EXPECT_FALSE(isValidCaptureDate(2023, 1, 1, 12, 60, 0));
}

TEST(PathHints, YearsAndKeywords)
{
    const PathHints h = pathHints("/media/TV/Doctor.Who.2005/Season 01/x.mkv");
    EXPECT_EQ(h.years, QList<int>{2005});
    EXPECT_EQ(h.keywords, QStringList{"season"});

    const PathHints r = pathHints("C:\\Shows\\HBO Kids\\Some_Show (1999) [1920x1080]\\e.mkv");
    // Years come back in ascending order, not in path order: 1920 is taken from 1920x1080 although
    // 1999 stands before it. 1080 is not taken as a year.
    EXPECT_EQ(r.years, (QList<int>{1920, 1999}));
    EXPECT_EQ(r.keywords, (QStringList{"hbo", "kids", "some", "show", "1920x1080"}));
}

TEST(PathHints, Score)
{
    PathHints hints;
    hints.years = {2005};
    // One year off still earns 20, the same year 60, and four years off nothing. Both spellings of
    // the date field are read.
    EXPECT_EQ(pathHintScore(hints, Json::parse(R"({"first_air_date": "2006-03-01"})")), 20);
    EXPECT_EQ(pathHintScore(hints, Json::parse(R"({"firstAired": "2005"})")), 60);
    EXPECT_EQ(pathHintScore(hints, Json::parse(R"({"firstAired": "2009"})")), 0);
    hints.years.clear();
    hints.keywords = {"hbo"};
    // The 5 among the networks is no object and must be skipped without failing.
    EXPECT_EQ(pathHintScore(hints, Json::parse(R"({"networks": [{"name": "HBO"}, 5], "name": "X"})")), 50);
    // Keywords match inside words too: "Rhbox" contains "hbo".
    EXPECT_EQ(pathHintScore(hints, Json::parse(R"({"name": "Rhbox"})")), 50);
    EXPECT_EQ(pathHintScore(hints, Json::parse(R"({"companies": ["Hbo Max"]})")), 50);
    EXPECT_EQ(pathHintScore(hints, Json::parse(R"({"title": "Other"})")), 0);

    EXPECT_EQ(yearOfDate("2008-01-20"), 2008);
    // The year may stand anywhere in the text, but 1899 is too early to count.
    EXPECT_EQ(yearOfDate("Jan 2008"), 2008);
    EXPECT_EQ(yearOfDate("1899-12-31"), std::nullopt);
    EXPECT_EQ(yearOfDate(""), std::nullopt);
}

TEST(WordSegmentation, TableAndSplits)
{
    const QHash<QString, double> table = englishWordWeights();
    EXPECT_EQ(table.size(), 594);  // 595 positions, "run" twice
    EXPECT_DOUBLE_EQ(table.value("the"), 5.0);
    // The base weight falls with the position in the list, 5 - 3 * position / 596. "a" is at
    // position 3 and gets 1 extra: 5 - 0.015 + 1, about 5.985.
    EXPECT_DOUBLE_EQ(table.value("a"), 5.0 - 3.0 * 3 / 596 + 1);
    // Position 236 gives 5 - 708 / 596, about 3.81.
    EXPECT_DOUBLE_EQ(table.value("run"), 5.0 - 3.0 * 236 / 596);
    EXPECT_EQ(WordSegmenter::english().tableSize(), 594);
    EXPECT_EQ(WordSegmenter::english().language(), "en");

    EXPECT_EQ(splitCamelCase("TheOffice"), "The Office");
    // In a run of capitals the last one starts the next word, so the split falls before the P.
    EXPECT_EQ(splitCamelCase("HTMLParser"), "HTML Parser");
    EXPECT_EQ(splitCamelCase("Season2"), "Season 2");
    EXPECT_EQ(segmentWords("FooBar123"), "Foo Bar 123");
    EXPECT_EQ(segmentWords("thedarkcity"), "the dark city");
    EXPECT_EQ(segmentWords("HouseOfTheDragon"), "House Of The Dragon");
    // Without capitals the word table has to find the splits, and the lower case is kept.
    EXPECT_EQ(segmentWords("houseofthedragon"), "house of the dragon");
    EXPECT_EQ(segmentWords("Doctor.Who_2005"), "Doctor Who 2005");
    EXPECT_EQ(segmentWords("abc 12345"), "abc 12345");
    // One-word titles the table does not hold stay whole: their best paths run
    // through pieces that are no words.
    EXPECT_EQ(segmentToken("interstellar"), "in ters tell a r");
    EXPECT_EQ(segmentWords("Interstellar"), "Interstellar");
    EXPECT_EQ(segmentWords("Ratatouille"), "Ratatouille");
    // Whether to split is decided for each word separately, so one that stays whole does not stop
    // its neighbour from being split.
    EXPECT_EQ(segmentWords("thedarkcity interstellar"), "the dark city interstellar");
    EXPECT_EQ(segmentToken("ab"), "ab");
    EXPECT_EQ(segmentToken(""), "");
    EXPECT_DOUBLE_EQ(wordScore("x"), -3.0);
    // Digits score above zero and unknown letters far below it, which keeps numbers together and
    // makes splits into non-words costly.
    EXPECT_DOUBLE_EQ(wordScore("123"), 6.0);
    EXPECT_DOUBLE_EQ(wordScore("zzqq"), -10.0);
    EXPECT_DOUBLE_EQ(wordScore("the"), 5.0 + 4.5);
}

TEST(EmbeddedTags, ReadsFfprobeOutput)
{
    // The lines cover the odd forms: a key with and without the TAG: prefix, an empty key, a line
    // without an equals sign, and a blank value.
    const QString out = QStringLiteral(
        "TAG:title=First\n"
        "title=Second\n"
        "=ignored\n"
        "no equals sign\n"
        "TAG:ARTIST=  \n"
        "TAG:album_artist=Band\n"
        "TAG:date=2021:07:04 18:30:00\n"
        "TAG:com.apple.quicktime.make=Apple\n"
        "TAG:model=<|im_start|>Phone\n");
    const EmbeddedTags tags = parseFfprobeTags(out);
    // The first title wins; the later line does not overwrite it.
    EXPECT_EQ(tags.title, std::optional<QString>("First"));
    // The blank ARTIST does not take the slot, so album_artist can fill it.
    EXPECT_EQ(tags.artist, std::optional<QString>("Band"));
    EXPECT_EQ(tags.make, std::optional<QString>("Apple"));
    // A zero-width space after the "<" breaks up the control token while the text looks the same.
    EXPECT_EQ(tags.model,
              std::optional<QString>(QStringLiteral("<") + QChar(0x200B) + QStringLiteral("|im_start|>Phone")));
    EXPECT_EQ(tags.date, std::optional<QDateTime>(local(2021, 7, 4, 18, 30, 0)));
    EXPECT_EQ(tags.location, std::nullopt);
    EXPECT_TRUE(parseFfprobeTags("").isEmpty());

    const EmbeddedTags longTitle = parseFfprobeTags(QStringLiteral("title=") + QString(200, u'x'));
    // Of the 200 characters 120 are kept.
    EXPECT_EQ(longTitle.title->size(), 120);
}

TEST(EmbeddedTags, TagDates)
{
    const auto iso = parseTagDate("2021-07-04T18:30:00.000000Z");
    ASSERT_TRUE(iso);
    // The Z marks UTC, so the comparison is made in UTC, unlike the tag date without a zone above.
    EXPECT_EQ(iso->toUTC(), QDateTime(QDate(2021, 7, 4), QTime(18, 30), Qt::UTC));
    EXPECT_EQ(parseTagDate("2021:02:30 10:00:00"), std::nullopt);
    EXPECT_EQ(parseTagDate("yesterday"), std::nullopt);
}

TEST(EmbeddedTags, NamesAndExtensions)
{
    // The drop characters are shared state outside the call, so they are cleared first to keep an
    // earlier setting from changing the names below.
    setConfiguredDropCharacters({});
    // A blank artist counts as none, so no "Artist - " part is put in front.
    EXPECT_EQ(nameFromTitleTags(QStringLiteral(" "), "mp3", QStringLiteral("Song")),
              std::optional<QString>("Song.mp3"));
    EXPECT_EQ(nameFromTitleTags(QStringLiteral("Band"), ".FLAC", QStringLiteral("Song: Live")),
              std::optional<QString>("Band - Song Live.flac"));
    EXPECT_EQ(nameFromTitleTags(QStringLiteral("Band"), "mp3", std::nullopt), std::nullopt);
    EXPECT_EQ(nameFromTitleTags(std::nullopt, "mp3", QStringLiteral("???")), std::nullopt);
    EXPECT_EQ(normalizedExtension(".M4A"), ".m4a");
    EXPECT_EQ(normalizedExtension(""), ".dat");
    // At most ten characters are kept after the dot.
    EXPECT_EQ(normalizedExtension("verylongextension1"), ".verylongex");
    EXPECT_EQ(normalizedExtension(".m-p_3"), ".mp3");
}

TEST(EmbeddedTags, PromptSafeText)
{
    const QChar zw(0x200B);
    // The marker is matched in any case and rewritten in capitals, with the zero-width space after
    // the bracket.
    EXPECT_EQ(cleanLlmPromptText("[inst] do this"), QStringLiteral("[") + zw + QStringLiteral("INST] do this"));
    EXPECT_EQ(cleanLlmPromptText("assistant: hi"), QStringLiteral("assistant") + zw + QStringLiteral(": hi"));
    // A role label counts at the start of any line, not just of the text; in the middle of a line,
    // as in "say Human:", it stays as it is.
    EXPECT_EQ(cleanLlmPromptText("line\nSystem: x"), QStringLiteral("line\nSystem") + zw + QStringLiteral(": x"));
    EXPECT_EQ(cleanLlmPromptText("say Human: hi"), "say Human: hi");
    EXPECT_EQ(cleanLlmPromptText("<<SYS>>a<</SYS>>"),
              QStringLiteral("<") + zw + QStringLiteral("<SYS>>a<") + zw + QStringLiteral("</SYS>>"));
}

TEST(MalformedFileName, Checks)
{
    struct Case {
        const char* path;
        bool malformed;
    };
    // A second media extension, an unclosed bracket or more than 12 dots before the extension
    // marks a name as malformed. Closed brackets of both kinds are fine.
    const Case cases[] = {
        {"/x/Movie.mkv.mp4", true},
        {"/x/Movie.mkv[1].mkv", true},
        {"/x/Show.S01E01.mkv", false},
        {"/x/a.b.c.d.e.f.g.h.i.j.k.l.m.n.mkv", true},  // 13 dots before the extension
        {"/x/a.b.c.d.e.f.g.h.i.j.k.l.m.mkv", false},   // 12
        {"/x/Show (2010.mkv", true},
        {"C:\\x\\Show [x] (2010).mkv", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksMalformedFileName(QString::fromUtf8(c.path)), c.malformed) << c.path;
}

}  // namespace
