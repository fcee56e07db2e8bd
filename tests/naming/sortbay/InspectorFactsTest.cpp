// SPDX-License-Identifier: GPL-3.0-or-later
// What the Sortbay item inspector reads off one queue item.
#include "core/text/TitleText.h"
#include "naming/sortbay/InspectorFacts.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::sortbay;

namespace {

// Builds an item in memory and stores nothing, so these tests call the inspector's functions on
// plain values. The id, the folder and the extension are fixed: the extension is ".mkv" even when
// the file name ends otherwise, so "My:Show.MKV" comes with ".mkv", and the name tests lean on
// that difference in case. Without a `newName` the item has no proposal at all, which is not the
// same as an empty one.
db::MediaItem item(const QString& type, const QString& status, std::optional<QString> newName = std::nullopt,
                   const QString& fileName = QStringLiteral("file.mkv"))
{
    db::MediaItem m;
    m.id = 7;
    m.type = type;
    m.status = status;
    m.newName = std::move(newName);
    m.fileName = fileName;
    m.originalPath = QStringLiteral("/lib/") + fileName;
    m.extension = QStringLiteral(".mkv");
    return m;
}

}  // namespace

TEST(InspectorFacts, DefaultTabByKindAndStatus)
{
    struct Case {
        const char* type;
        const char* status;
        InspectorTab tab;
    };
    // The kind is judged before the status: an "Unknown" item in "Review" opens on rename, while a
    // "TV" item in "Review" opens on match.
    const Case cases[] = {
        {"Unknown", "Review", InspectorTab::rename},
        {"Movie", "Ready", InspectorTab::rename},
        {"TV", "No Action", InspectorTab::rename},
        {"TV", "Conflict", InspectorTab::rename},
        {"TV", "Version Conflict", InspectorTab::details},
        {"Movie", "Duplicate", InspectorTab::details},
        {"TV", "Review", InspectorTab::match},
        {"Movie", "Pending", InspectorTab::match},
        {"TV", "Error", InspectorTab::match},
    };
    for (const Case& c : cases)
        EXPECT_EQ(defaultInspectorTab(item(QString::fromLatin1(c.type), QString::fromLatin1(c.status))), c.tab)
            << c.type << " " << c.status;
}

TEST(InspectorFacts, TypedNamesAsSavedAndUnchanged)
{
    struct Case {
        QString typed;
        QString extension;
        QString saved;
    };
    // `saved` is mostly built with sanitizeFileName itself, so the table pins how the pieces are
    // joined, not what gets replaced. "My:Show.MKV" with ".mkv" shows that the extension is found
    // whatever its case, and that the result ends in the item's own spelling.
    const Case cases[] = {
        {QStringLiteral("  Show - S01E01.mkv "), QStringLiteral(".mkv"), QStringLiteral("Show - S01E01.mkv")},
        // The extension is kept as typed-over: only the base is sanitised.
        {QStringLiteral("My:Show.MKV"), QStringLiteral(".mkv"), sanitizeFileName(QStringLiteral("My:Show")) + ".mkv"},
        {QStringLiteral("Show.mkv"), QString(), sanitizeFileName(QStringLiteral("Show.mkv"))},
        // An extension alone is no name.
        {QStringLiteral(".mkv"), QStringLiteral(".mkv"), sanitizeFileName(QStringLiteral(".mkv"))},
        {QStringLiteral(":.mkv"), QStringLiteral(".mkv"), QString()},
        {QString(), QStringLiteral(".mkv"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameAsSaved(c.typed, c.extension), c.saved) << c.typed.toStdString();
    // The table would agree even if the sanitiser let a colon through, so its removal is checked
    // here on its own.
    EXPECT_FALSE(nameAsSaved(QStringLiteral("A: B.mkv"), QStringLiteral(".mkv")).contains(u':'));
    EXPECT_TRUE(nameAsSaved(QStringLiteral("A: B.mkv"), QStringLiteral(".mkv")).endsWith(QLatin1String(".mkv")));

    // The outer spaces are deliberate: the proposal is trimmed before it is shown, and typed names
    // are compared with the trimmed form.
    const db::MediaItem named = item("Movie", "Ready", QStringLiteral(" Alpha (2001).mkv "));
    // An empty proposal counts as none, so the proposed name falls back to the sanitised file
    // name.
    const db::MediaItem bare = item("Movie", "Pending", QStringLiteral(""), QStringLiteral("My:Show.MKV"));
    EXPECT_EQ(proposedNameFor(named), QStringLiteral("Alpha (2001).mkv"));
    EXPECT_EQ(proposedNameFor(bare), sanitizeFileName(QStringLiteral("My:Show")) + ".mkv");
    EXPECT_EQ(currentNameOf(bare), QStringLiteral("My:Show.MKV"));
    // An empty field is no change, so clearing the text does not count as a new name.
    EXPECT_TRUE(isNameUnchanged(named, QString()));
    EXPECT_TRUE(isNameUnchanged(named, QStringLiteral("Alpha (2001).mkv")));
    EXPECT_FALSE(isNameUnchanged(named, QStringLiteral("Alpha.mkv")));
    // The sanitised proposal of a bare item still counts as a change.
    EXPECT_FALSE(isNameUnchanged(bare, proposedNameFor(bare)));
}

TEST(InspectorFacts, NameFromTypedNumbers)
{
    db::MediaItem m = item("TV", "Review", std::nullopt, QStringLiteral("Show.S02E03.mkv"));
    // The candidate's name differs from the "Show" in the file name, so the result tells which of
    // the two was used.
    m.candidatesJson = QStringLiteral(R"([{"id": 1, "name": "Example Show"}])");
    const NamingSettings plex;
    // "x" is no number, so the season becomes 1 and not the 2 of the file name: with episode "4"
    // the name holds S01E04.
    const QString built = nameFromTypedNumbers(m, QStringLiteral("x"), QStringLiteral("4"), QString(), plex);
    EXPECT_TRUE(built.startsWith(QLatin1String("Example Show"))) << built.toStdString();
    EXPECT_TRUE(built.contains(QLatin1String("S01E04"))) << built.toStdString();
    EXPECT_TRUE(built.endsWith(QLatin1String(".mkv")));
    // The two calls differ in the last text alone, so a difference between their names can come
    // from nothing else.
    const QString parted = nameFromTypedNumbers(m, QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("2"), plex);
    EXPECT_NE(parted, nameFromTypedNumbers(m, QStringLiteral("2"), QStringLiteral("3"), QString(), plex));
    // Without candidates the file name gives the show.
    m.candidatesJson.reset();
    EXPECT_FALSE(nameFromTypedNumbers(m, "1", "1", {}, plex).startsWith(QLatin1String("Unknown")));
}

TEST(InspectorFacts, MatchLogSummary)
{
    struct Case {
        QString log;
        QString line;
    };
    // The order of the checks matters more than the order of the lines: the first log has WINNER
    // before AMBIGUITY and is still reported as ambiguous. A log without a known mark gives its
    // last line that is not blank.
    const Case cases[] = {
        {QStringLiteral("WINNER x\nAMBIGUITY y"), QStringLiteral("Ambiguous show detected")},
        {QStringLiteral("a\nWINNER: Show"), QStringLiteral("Match found (high score)")},
        {QStringLiteral("CROSS-SEASON hit"), QStringLiteral("Found in different season")},
        {QStringLiteral("first\nlast line\n\n  \n"), QStringLiteral("last line")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summarizeMatchLog(c.log), c.line) << c.log.toStdString();
}

TEST(InspectorFacts, CandidatesRankedWithTheCurrentMatchFirst)
{
    db::MediaItem m = item("TV", "Review", std::nullopt, QStringLiteral("Example Show S01E01.mkv"));
    // One candidate carries `name` and the other `title`; both must be read, as the better match
    // is the one with `title`.
    m.candidatesJson = QStringLiteral(R"([{"id": 5, "name": "Something Else"}, {"id": 6, "title": "Example Show"}])");
    QList<QJsonObject> ranked = rankMatchCandidates(m);
    ASSERT_EQ(ranked.size(), 2);
    EXPECT_EQ(ranked[0].value("id").toInt(), 6);
    EXPECT_GT(ranked[0].value("_titleScore").toInt(), ranked[1].value("_titleScore").toInt());

    // This id belongs to neither candidate, so an entry is made up for it and put in front, which
    // turns two entries into three.
    m.tvdbId = 81189;
    ranked = rankMatchCandidates(m);
    ASSERT_EQ(ranked.size(), 3);
    EXPECT_EQ(ranked[0].value("name").toString(), QStringLiteral("Current match (ID: 81189)"));
    // The made-up entry has the score -1 and still comes first, so its place does not come from
    // sorting by score.
    EXPECT_EQ(ranked[0].value("_titleScore").toInt(), -1);
    EXPECT_TRUE(ranked[0].value("_tvdbOnly").toBool());
    // A text id is not the number.
    m.candidatesJson = QStringLiteral(R"([{"id": "81189", "name": "Example Show"}])");
    // Ids compare by type as well as value: the text "81189" leaves the made-up entry beside the
    // candidate, two in all, while the number 81189 below is the match itself and leaves one.
    EXPECT_EQ(rankMatchCandidates(m).size(), 2);
    m.candidatesJson = QStringLiteral(R"([{"id": 81189, "name": "Example Show"}])");
    EXPECT_EQ(rankMatchCandidates(m).size(), 1);
    // Unreadable candidates: the current match alone.
    m.candidatesJson = QStringLiteral("{oops");
    EXPECT_EQ(rankMatchCandidates(m).size(), 1);
}

TEST(InspectorFacts, FindEpisodeReasonAndTmdbAddress)
{
    NamingSettings s;
    s.useOnlineMode = false;
    s.useTvdb = true;
    // A reason is returned only while something is switched off; with both switches on, the result
    // further down is empty.
    EXPECT_TRUE(findEpisodeUnavailableReason(s)->startsWith(QLatin1String("Find episode needs online mode")));
    s.useOnlineMode = true;
    s.useTvdb = false;
    EXPECT_EQ(*findEpisodeUnavailableReason(s),
              QStringLiteral("Turn on TheTVDB lookups in Settings → General to search for episodes."));
    s.useTvdb = true;
    EXPECT_FALSE(findEpisodeUnavailableReason(s));

    db::MediaItem m = item("TV", "Review");
    EXPECT_FALSE(tmdbEpisodeAddress(m));
    m.tmdbId = 1399;
    // Season and episode are not set yet, and each then counts as 1 in the address.
    EXPECT_EQ(*tmdbEpisodeAddress(m), QStringLiteral("https://www.themoviedb.org/tv/1399/season/1/episode/1"));
    m.season = 2;
    m.episode = 5;
    EXPECT_TRUE(tmdbEpisodeAddress(m)->endsWith(QLatin1String("/season/2/episode/5")));
    // The item still has its TMDB id here, so the kind alone takes the address away.
    m.type = QStringLiteral("Movie");
    EXPECT_FALSE(tmdbEpisodeAddress(m));
}

TEST(InspectorFacts, AnalyzeContentIsOfferedForMatchedTvItemsStillWaiting)
{
    struct Case {
        const char* type;
        const char* status;
        bool tmdb, tvdb, offered;
    };
    // Either id is enough, as the "Error" row has only the TMDB one. The last three rows each
    // break one condition: a settled status, no id at all, and a film.
    for (const Case& c : {Case{"TV", "Review", false, true, true}, Case{"TV", "Error", true, false, true},
                          Case{"TV", "Ambiguous", false, true, true}, Case{"TV", "Pending", false, true, true},
                          Case{"TV", "Ready", false, true, false}, Case{"TV", "Review", false, false, false},
                          Case{"Movie", "Review", true, false, false}}) {
        db::MediaItem m = item(c.type, c.status);
        if (c.tmdb)
            m.tmdbId = 1399;
        if (c.tvdb)
            m.tvdbId = 81189;
        EXPECT_EQ(offersContentAnalysis(m), c.offered) << c.type << ' ' << c.status << ' ' << c.tmdb << c.tvdb;
    }
}
