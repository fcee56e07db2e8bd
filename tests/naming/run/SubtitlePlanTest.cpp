// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"
#include "naming/sortbay/run/SubtitlePlan.h"

#include <QSet>

using namespace pel;

namespace {

// The outcomes as short texts: "name -> new name" or "name: reason".
QStringList planOf(const QStringList& names, const QString& newVideo = QStringLiteral("/v/Film (2020).mkv"),
                   const QStringList& existing = {}, const QString& oldVideo = QStringLiteral("/v/Movie.mkv"))
{
    QStringList candidates;
    for (const QString& n : names)
        candidates.append(QStringLiteral("/v/") + n);
    const QSet<QString> there(existing.begin(), existing.end());
    const auto exists = [&there](const QString& p) { return there.contains(p); };
    QStringList out;
    for (const SidecarRenameOutcome& o : planSubtitleSidecarRenames(candidates, newVideo, exists, oldVideo)) {
        const QString from = o.source.mid(3);
        out.append(o.target ? from + QStringLiteral(" -> ") + o.target->mid(o.target->lastIndexOf(u'/') + 1)
                            : from + QStringLiteral(": ") + *o.reason);
    }
    return out;
}

}  // namespace

TEST(SubtitlePlan, ReadsSubtitleNames)
{
    struct Case {
        const char* name;
        const char* stem;
        const char* language;  // "" for none
        const char* flags;
        int copy;  // 0 for none
        const char* ext;
    };
    const Case cases[] = {
        {"Movie.eng.srt", "Movie", "en", "", 0, ".srt"},
        {"Movie.en.hi.srt", "Movie", "en", "hi", 0, ".srt"},
        {"Movie.hi.srt", "Movie", "", "hi", 0, ".srt"},  // a trailing hi is the flag, never Hindi
        {"Movie.1.en.srt", "Movie.1", "en", "", 0, ".srt"},
        {"Movie.2.en.srt", "Movie", "en", "", 2, ".srt"},
        {"Movie.en.2.srt", "Movie", "en", "", 2, ".srt"},
        {"Movie.en.forced.2.SRT", "Movie", "en", "forced", 2, ".srt"},
        {"Movie.SDH.forced.EN.srt", "Movie.SDH.forced", "en", "", 0, ".srt"},
        {"Movie.en.hi.forced.srt", "Movie", "en", "forced.hi", 0, ".srt"},
        {"Movie English.srt", "Movie", "en", "", 0, ".srt"},
        {"Movie.EnglishSDH.srt", "Movie.SDH", "en", "", 0, ".srt"},
        {"Movie en Extra.srt", "Movie en Extra", "", "", 0, ".srt"},
        {"Movie.0002.en.srt", "Movie.0002", "en", "", 0, ".srt"},
        {".srt", ".srt", "", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SubtitleNameFacts f = parseSubtitleFileName(QString::fromUtf8(c.name), QStringLiteral("Movie"));
        EXPECT_EQ(f.stem, QString::fromUtf8(c.stem));
        EXPECT_EQ(f.language, QString::fromUtf8(c.language));
        EXPECT_EQ(f.flags, QString::fromUtf8(c.flags));
        EXPECT_EQ(f.copyIndex.value_or(0), c.copy);
        EXPECT_EQ(f.extension, QString::fromUtf8(c.ext));
    }
    EXPECT_EQ(subtitleFileNameFor(parseSubtitleFileName(QStringLiteral("Show.en.forced.srt")),
                                  QStringLiteral("Show - S01E02")),
              QStringLiteral("Show - S01E02.en.forced.srt"));
    const SubtitleNameFacts copy =
        parseSubtitleFileName(QStringLiteral("Show.3.en.forced.srt"), QStringLiteral("Show"));
    EXPECT_EQ(subtitleFileNameFor(copy, QStringLiteral("Show - S01E02")),
              QStringLiteral("Show - S01E02.3.en.forced.srt"));
    EXPECT_FALSE(subtitleFileNameFor(parseSubtitleFileName(QStringLiteral("Show.srt")), QStringLiteral("X")));
}

TEST(SubtitlePlan, SmallPieces)
{
    for (const char* yes : {"2", "02", "999", "10"})
        EXPECT_TRUE(isSubtitleCopyIndex(QString::fromLatin1(yes))) << yes;
    for (const char* no : {"1", "01", "0002", "", "a", "1000"})
        EXPECT_FALSE(isSubtitleCopyIndex(QString::fromLatin1(no))) << no;
    EXPECT_EQ(normalizeSubtitleLanguage(QStringLiteral(" Castellano ")), QStringLiteral("es"));
    EXPECT_EQ(normalizeSubtitleLanguage(QStringLiteral("PT")), QStringLiteral("pt"));
    EXPECT_FALSE(normalizeSubtitleLanguage(QStringLiteral("xx")));
    EXPECT_TRUE(isSubtitleFolderName(QStringLiteral(" Subs ")));
    EXPECT_FALSE(isSubtitleFolderName(QStringLiteral("subtitle")));
    const QList<NameWord> words = splitNameWords(QStringLiteral("Movie.EnglishSDH"));
    ASSERT_EQ(words.size(), 3);
    EXPECT_EQ(words[1], (NameWord{QStringLiteral("English"), 6, 13}));
    EXPECT_EQ(words[2].text, QStringLiteral("SDH"));
    EXPECT_EQ(subtitleLocationOf(QStringLiteral("/v/Subs/English/a.srt"), QStringLiteral("/v/")),
              SubtitleLocation::languageFolder);
    EXPECT_EQ(subtitleLocationOf(QStringLiteral("/v/x/../subs/a.srt"), QStringLiteral("/v")),
              SubtitleLocation::subtitleFolder);
    EXPECT_EQ(subtitleLocationOf(QStringLiteral("/w/a.srt"), QStringLiteral("/v")), SubtitleLocation::elsewhere);
}

TEST(SubtitlePlan, PlansWhichSubtitlesFollow)
{
    struct Case {
        const char* name;
        QStringList files;
        QStringList expected;
        QStringList existing = {};
    };
    const Case cases[] = {
        {"language alias, none",
         {"Movie.eng.srt", "Movie.srt"},
         {"Movie.eng.srt -> Film (2020).en.srt",
          "Movie.srt: its language is not in the file name, so PEL will not guess one"}},
        {"flag kept", {"Movie.en.hi.srt"}, {"Movie.en.hi.srt -> Film (2020).en.hi.srt"}},
        {"hi alone is a flag",
         {"Movie.hi.srt"},
         {"Movie.hi.srt: its language is not in the file name, so PEL will not guess one"}},
        {"no copy index 1", {"Movie.1.en.srt"}, {"Movie.1.en.srt -> Film (2020).en.srt"}},
        {"copy index either side",
         {"Movie.2.en.srt", "Movie.en.3.srt"},
         {"Movie.2.en.srt -> Film (2020).2.en.srt", "Movie.en.3.srt -> Film (2020).3.en.srt"}},
        {"first in order wins a name",
         {"Movie.en.srt", "Movie.English.srt"},
         {"Movie.English.srt -> Film (2020).en.srt",
          "Movie.en.srt: another subtitle in this batch takes the same name"}},
        {"sub with idx",
         {"Movie.en.sub", "Movie.en.idx"},
         {"Movie.en.idx -> Film (2020).en.idx", "Movie.en.sub -> Film (2020).en.sub"}},
        {"sub alone", {"Movie.en.sub"}, {"Movie.en.sub: its .idx partner is missing, and a .sub alone is unusable"}},
        {"idx alone", {"Movie.en.idx"}, {"Movie.en.idx: its .sub partner is missing, and an .idx alone is unusable"}},
        {"language folder with one video",
         {"Film (2020).mkv", "Subs/English/track3.srt"},
         {"Subs/English/track3.srt -> Film (2020).en.srt"}},
        {"longer sibling keeps its own",
         {"Movie.Part2.mkv", "Movie.Part2.en.srt", "Movie.en.srt"},
         {"Movie.en.srt -> Film (2020).en.srt"}},
        {"already named", {"Film (2020).mkv", "Film (2020).en.srt"}, {}, {}},
        {"target on disk is not taken",
         {"Movie.English.srt", "Movie.en.srt"},
         {"Movie.English.srt: a file called Film (2020).en.srt already exists",
          "Movie.en.srt: a file called Film (2020).en.srt already exists"},
         {"/v/Film (2020).en.srt"}},
        // A stem that only begins with the video's stem belongs to another video.
        {"stem must continue with a dot",
         {"Movie2.mkv", "Movie2.en.srt", "Movies.en.srt", "Movie.extra.en.srt"},
         {"Movie.extra.en.srt -> Film (2020).en.srt"}},
        {"not a subtitle", {"Movie.en.txt", "Movie.nfo"}, {}},
        // A case-twin is another video: its subtitles, and a subtitle folder
        // two videos share, stay.
        {"case twin keeps its own",
         {"Movie.mkv", "movie.mkv", "movie.en.srt", "MOVIE.fr.srt", "Movie.de.srt", "Subs/eng.srt"},
         {"Movie.de.srt -> Film (2020).de.srt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planOf(c.files, QStringLiteral("/v/Film (2020).mkv"), c.existing), c.expected);
    }
}

TEST(SubtitlePlan, SubtitleFolderFollowsOnlyASingleVideo)
{
    // Two videos beside: a subtitle folder file without the video's name stays.
    EXPECT_EQ(planOf({QStringLiteral("Other.mkv"), QStringLiteral("Film (2020).mkv"), QStringLiteral("Subs/eng.srt")}),
              QStringList());
    EXPECT_EQ(planOf({QStringLiteral("Film (2020).mkv"), QStringLiteral("Subs/eng.srt")}),
              QStringList{QStringLiteral("Subs/eng.srt -> Film (2020).en.srt")});
}

TEST(SubtitlePlan, TextForms)
{
    const SubtitleNameFacts facts{"Film", "srt", "en", "forced", std::nullopt};
    EXPECT_EQ(
        facts.toString(),
        QStringLiteral("SubtitleNameFacts(stem: Film, language: en, flags: forced, copyIndex: null, extension: srt)"));
    EXPECT_EQ(SidecarRenameOutcome::renamed("/a.srt", "/b.srt").toString(),
              QString::fromUtf8("SidecarRenameOutcome(rename /a.srt → /b.srt)"));
    EXPECT_EQ(SidecarRenameOutcome::renameFailed("/a.srt", "busy").toString(),
              QStringLiteral("SidecarRenameOutcome(skip /a.srt: the file could not be renamed: busy)"));
}
