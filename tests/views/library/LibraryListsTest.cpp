// SPDX-License-Identifier: GPL-3.0-or-later
// The pure rules of the Movies and TV Shows tabs: match texts and badges,
// show grouping, film and show filters, the show page's seasons and the
// texts of rows and detail pages.

#include "views/library/LibraryLists.h"
#include "views/library/LibraryTexts.h"
#include "views/library/MatchStatus.h"
#include "views/library/ShowGrouping.h"

#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <numeric>

using namespace pel;
using namespace pel::views;

namespace {

// Builds film and episode rows in memory and compares the exact texts, keys and row orders that
// the library functions give back, without a database or a widget. The two helpers here fill a row
// with neutral values, so that a test sets only the fields it is about. Plain functions are run
// through tables of cases. MovieListMemo and ShowListMemo are instead built several times over one
// list, because they keep work between builds, and rebuilds() tells whether that work was done
// again. Film views hold indices into the row list passed to build, while show views hold group
// keys.
db::LibraryMovie filmLibraryLists(const QString& title, const QString& status = QStringLiteral("Unknown"),
                                  std::optional<qint64> tmdb = std::nullopt,
                                  std::optional<qint64> confidence = std::nullopt)
{
    // The counter lasts for the whole run, so no two films share an id. Episodes count separately,
    // so a film and an episode can have the same one.
    static int next = 0;
    db::LibraryMovie f;
    f.id = ++next;
    f.title = title;
    // The name and the path follow from the title: "Heat" becomes /lib/Movies/Heat.mkv. Films
    // given the same title therefore share a path and differ only by id.
    f.fileName = title + QStringLiteral(".mkv");
    f.filePath = QStringLiteral("/lib/Movies/") + f.fileName;
    f.matchStatus = status;
    f.tmdbId = tmdb;
    f.matchConfidence = confidence;
    f.integrityStatus = QStringLiteral("Unknown");
    f.qualityVerdict = QStringLiteral("unknown");
    return f;
}

// Unlike the film helper, this one defaults to a matched row, as season 1, episode 1. Tests about
// missing numbers have to pass an empty optional.
db::LibraryEpisode episodeLibraryLists(const QString& path, const QString& show, std::optional<qint64> season = 1,
                                       std::optional<qint64> number = 1,
                                       const QString& status = QStringLiteral("Matched"))
{
    static int next = 0;
    db::LibraryEpisode e;
    e.id = ++next;
    e.filePath = path;
    e.fileName = path.section(QLatin1Char('/'), -1);
    // A null string leaves the show name unset, while an empty one would be stored as an empty
    // name. The folder label tests rely on the first.
    if (!show.isNull())
        e.showName = show;
    e.season = season;
    e.episode = number;
    e.matchStatus = status;
    e.integrityStatus = QStringLiteral("Unknown");
    e.qualityVerdict = QStringLiteral("unknown");
    return e;
}

}  // namespace

TEST(MatchStatus, TextsAndBadges)
{
    struct Case {
        QString status;
        std::optional<qint64> confidence;
        bool user;
        QString text;
    };
    // The boundary is 60: a confidence of 59 asks for verification and 60 does not. A match set by
    // the user stands even at 10, and one without a confidence is not doubted. Status words are
    // matched by case, so "matched" falls through to the text for an unchecked file.
    const QList<Case> cases = {
        {"Matched", 59, false, "Needs verification (59% sure)"},
        {"Matched", 60, false, "Matched"},
        {"Matched", 10, true, "Matched"},
        {"Matched", std::nullopt, false, "Matched"},
        {"matched", 50, false, "Not checked yet"},
        {"Mismatch", std::nullopt, false, "File name and match disagree"},
        {"Unidentified", std::nullopt, false, "No match found"},
        {"Suspect", std::nullopt, false, "Looks like a folder name, not a show"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchStatusText(c.status, c.confidence, c.user), c.text) << c.status.toStdString();

    // The badge follows the same boundary but is absent when there is nothing to say. value_or
    // turns an absent badge into an empty text, so the comparison fails cleanly instead of reading
    // an empty optional.
    EXPECT_EQ(matchBadgeLabel(filmLibraryLists("a", "Matched", 1, 59)).value_or(QString()),
              QStringLiteral("Needs verification · 59%"));
    EXPECT_FALSE(matchBadgeLabel(filmLibraryLists("a", "Matched", 1, 60)));
    EXPECT_EQ(matchBadgeLabel(filmLibraryLists("a", "Mismatch")).value_or(QString()), QStringLiteral("Check match"));
    EXPECT_EQ(matchBadgeLabel(filmLibraryLists("a", "Unmatched")).value_or(QString()), QStringLiteral("Needs match"));
    db::LibraryMovie confirmed = filmLibraryLists("a", "Matched", 1, 10);
    // This source is what marks a match as confirmed, so the confidence of 10 brings up no badge.
    confirmed.matchSource = QStringLiteral("user");
    // hasMatchBadge answers the same question without the text, so the two must agree for every
    // kind of film in this list.
    for (const db::LibraryMovie& f : {filmLibraryLists("a", "Matched", 1, 59), filmLibraryLists("a", "Matched", 1, 60),
                                      filmLibraryLists("a", "Mismatch"), filmLibraryLists("a", "Unmatched"),
                                      filmLibraryLists("a", "Suspect"), filmLibraryLists("a", "Unknown", 5), confirmed})
        EXPECT_EQ(hasMatchBadge(f), matchBadgeLabel(f).has_value()) << f.matchStatus.toStdString();

    // One badge stands for the whole show, and a suspect episode outranks a mismatched one.
    QList<db::LibraryEpisode> show = {episodeLibraryLists("/a/1.mkv", "S", 1, 1, "Suspect"),
                                      episodeLibraryLists("/a/2.mkv", "S", 1, 2, "Mismatch")};
    EXPECT_EQ(showMatchBadgeLabel(show).value_or(QString()), QStringLiteral("Not a show?"));
    QList<db::LibraryEpisode> unsure = {episodeLibraryLists("/a/1.mkv", "S"), episodeLibraryLists("/a/2.mkv", "S"),
                                        episodeLibraryLists("/a/3.mkv", "S"), episodeLibraryLists("/a/4.mkv", "S")};
    // The show is as unsure as its least sure episode that nobody confirmed. Of 80, 59, 75 and a
    // confirmed 10, the badge takes 59; once that one rises to 60, no episode is below the
    // boundary and the badge goes.
    unsure[0].matchConfidence = 80;
    unsure[1].matchConfidence = 59;
    unsure[2].matchConfidence = 75;
    unsure[3].matchConfidence = 10;
    unsure[3].matchSource = QStringLiteral("user");
    EXPECT_EQ(showMatchBadgeLabel(unsure).value_or(QString()), QStringLiteral("Needs verification · 59%"));
    unsure[1].matchConfidence = 60;
    EXPECT_FALSE(showMatchBadgeLabel(unsure));
}

TEST(ShowGrouping, LabelsFromFolders)
{
    // Without a show name the label comes from the folders. A season or specials folder is stepped
    // over, whatever its case, and the one above it is used. "TV" does not count as a show name,
    // and a file at the root has no folder to take one from.
    const QList<std::pair<QString, QString>> cases = {
        {"/lib/TV/Season 1/x.mkv", "Ungrouped"},
        {"/lib/Show A/Specials/x.mkv", "Show A"},
        {"/lib/Show B/SEASON 02/x.mkv", "Show B"},
        {"/x.mkv", "Ungrouped"},
    };
    for (const auto& [path, label] : cases)
        EXPECT_EQ(showGroupLabel(episodeLibraryLists(path, QString())), label) << path.toStdString();
    // A stored name is trimmed and wins over the folder.
    EXPECT_EQ(showGroupLabel(episodeLibraryLists("/lib/x.mkv", "  Named  ")), QStringLiteral("Named"));
    // The separator in front of the season goes with it, whether it is a spaced dash or a dot. A
    // name that is nothing but a season is kept whole, since cutting it would leave no name.
    EXPECT_EQ(withoutSeasonSuffix(QStringLiteral("Show Name - Season 02")), QStringLiteral("Show Name"));
    EXPECT_EQ(withoutSeasonSuffix(QStringLiteral("Show.Name.S2")), QStringLiteral("Show.Name"));
    EXPECT_EQ(withoutSeasonSuffix(QStringLiteral("Season 1")), QStringLiteral("Season 1"));
}

TEST(ShowGrouping, FoldersNamesAndIds)
{
    // An empty name stands for a file without one, and most records carry no series id, so it is
    // optional here.
    auto rec = [](const QString& path, const QString& name, std::optional<qint64> id = std::nullopt) {
        return ShowFolderRecord{path, name, id};
    };
    // A on 3 files and B on 1: one group named A, not guessed.
    ShowGrouping g = groupShowFolders(
        {rec("/l/F/1.mkv", "A"), rec("/l/F/2.mkv", "A"), rec("/l/F/3.mkv", "A"), rec("/l/F/4.mkv", "B")});
    // File 4 is the one that says B, so looking up its key shows that it was drawn into the group
    // of the other three.
    const QString key = g.keyOfPath("/l/F/4.mkv");
    EXPECT_EQ(g.labelByKey.value(key), QStringLiteral("A"));
    EXPECT_FALSE(g.guessedKeys.contains(key));

    // A and B on two files each split, the unnamed file goes to a folder group.
    g = groupShowFolders({rec("/l/F/1.mkv", "A"), rec("/l/F/2.mkv", "A"), rec("/l/F/3.mkv", "B"),
                          rec("/l/F/4.mkv", "B"), rec("/l/F/5.mkv", "")});
    // Labels take two steps: the path gives the group's key, and the key gives the label. Two
    // files against two is no clear majority, so both names keep a group.
    EXPECT_EQ(g.labelByKey.value(g.keyOfPath("/l/F/1.mkv")), QStringLiteral("A"));
    EXPECT_EQ(g.labelByKey.value(g.keyOfPath("/l/F/3.mkv")), QStringLiteral("B"));
    EXPECT_EQ(g.labelByKey.value(g.keyOfPath("/l/F/5.mkv")), QStringLiteral("F"));
    EXPECT_TRUE(g.guessedKeys.contains(g.keyOfPath("/l/F/5.mkv")));

    // Only unnamed files: one guessed group after the folder.
    g = groupShowFolders({rec("/l/My Show/Season 1/1.mkv", "Ungrouped"), rec("/l/My Show/Season 2/1.mkv", "")});
    // The stored name "Ungrouped" counts as no name, just as the empty one does. Both season
    // folders lead up to "My Show", so the two files share a key.
    EXPECT_EQ(g.keyOfPath("/l/My Show/Season 1/1.mkv"), g.keyOfPath("/l/My Show/Season 2/1.mkv"));
    EXPECT_TRUE(g.guessedKeys.contains(g.keyOfPath("/l/My Show/Season 1/1.mkv")));

    // Two folders of one show join on the TheTVDB id; a name of only punctuation keeps itself.
    g = groupShowFolders(
        {rec("/a/Show/1.mkv", "Show", 7), rec("/b/Show (2020)/1.mkv", "Show"), rec("/c/X/1.mkv", "!!")});
    // The key is built from the series id when there is one. The second file has no id of its own
    // but bears the same show name, so it takes over "tvdb:7" from the first.
    EXPECT_EQ(g.keyOfPath("/a/Show/1.mkv"), QStringLiteral("tvdb:7"));
    EXPECT_EQ(g.keyOfPath("/b/Show (2020)/1.mkv"), QStringLiteral("tvdb:7"));
    EXPECT_EQ(g.keyOfPath("/c/X/1.mkv"), QStringLiteral("name:#!!"));

    // 5 and 7 both occur twice, and 5 is the answer. Zeros and empty values are not counted, so a
    // list of only those gives no value.
    EXPECT_EQ(mostCommonValue({5, 7, 0, std::nullopt, 7, 5}).value_or(-1), 5);
    EXPECT_FALSE(mostCommonValue({0, std::nullopt}));
}

TEST(MovieList, FiltersOrderAndGroups)
{
    // The titles mix cases to show that the order ignores them, and the last two fields cover an
    // unknown film with an id, one whose id is 0, and a match just under the boundary.
    QList<db::FilmListRow> films = {filmLibraryLists("The Matrix", "Matched", 603),
                                    filmLibraryLists("Another Earth", "Unknown", 42),
                                    filmLibraryLists("zed", "Unknown", 0), filmLibraryLists("Bravo", "Matched", 9, 59)};
    films[0].genresJson = QStringLiteral("[\"Drama\",\"Comedy\"]");
    films[1].genresJson = QStringLiteral("[\"Comedy\"]");
    films[0].resolution = QStringLiteral("1080p");
    films[3].isHdr = true;
    films[3].hdrFormat = QStringLiteral("dolbyVision");
    // The folder contains "the", so the search for "THE" below would also find Bravo if paths were
    // searched.
    films[3].filePath = QStringLiteral("/lib/Movies/the-folder/Bravo.mkv");
    MovieListMemo memo;
    MovieFilters f;
    MovieListView v = memo.build(films, f, {});
    // The two counts need not add up to the total: "zed" has an unknown status and the id 0, so it
    // is neither matched nor waiting for a decision.
    EXPECT_EQ(v.total, 4);
    EXPECT_EQ(v.matchedCount, 2);        // The Matrix, Another Earth (Unknown + id)
    EXPECT_EQ(v.needsDecisionCount, 1);  // Bravo at 59
    ASSERT_EQ(v.shown.size(), 4);
    EXPECT_EQ(memo.displayTitle(v.shown[0]), QStringLiteral("Another Earth"));
    EXPECT_EQ(memo.displayTitle(v.shown[3]), QStringLiteral("zed"));
    // "All" comes first, followed by the genres found in the rows, each listed once. The HDR
    // choices put the two general ones before the formats that occur.
    EXPECT_EQ(v.genreChoices, (QStringList{"All", "Comedy", "Drama"}));
    EXPECT_EQ(v.hdrChoices, (QStringList{"All", "HDR", "SDR", "dolbyVision"}));

    struct Case {
        std::function<void(MovieFilters&)> set;
        QStringList titles;
    };
    // A film with several genres is found under each of them. A genre that no film has, such as
    // "Horror", filters nothing, and neither does asking for duplicates while the map of them is
    // empty. The codec "Unknown" selects films without one. "THE" finds "Another Earth" because
    // the letters may stand inside a word.
    const QList<Case> cases = {
        {[](MovieFilters& x) { x.searchText = "THE"; }, {"Another Earth", "The Matrix"}},
        {[](MovieFilters& x) { x.genre = "Comedy"; }, {"Another Earth", "The Matrix"}},
        {[](MovieFilters& x) { x.genre = "Horror"; }, {"Another Earth", "Bravo", "The Matrix", "zed"}},
        {[](MovieFilters& x) { x.needsMatchOnly = true; }, {"Bravo"}},
        {[](MovieFilters& x) { x.matchedOnly = true; }, {"Another Earth", "The Matrix"}},
        {[](MovieFilters& x) { x.hdr = "HDR"; }, {"Bravo"}},
        {[](MovieFilters& x) { x.hdr = "SDR"; }, {"Another Earth", "The Matrix", "zed"}},
        {[](MovieFilters& x) { x.codec = "Unknown"; }, {"Another Earth", "Bravo", "The Matrix", "zed"}},
        {[](MovieFilters& x) { x.resolution = "1080p"; }, {"The Matrix"}},
        {[](MovieFilters& x) { x.duplicatesOnly = true; }, {"Another Earth", "Bravo", "The Matrix", "zed"}},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh filters, so none carries over into the next.
        MovieFilters x;
        c.set(x);
        QStringList titles;
        for (int i : memo.build(films, x, {}).shown)
            titles << memo.displayTitle(i);
        EXPECT_EQ(titles, c.titles) << c.titles.join(',').toStdString();
    }
    EXPECT_EQ(memo.rebuilds(), 1) << "filters reuse the per-list work";

    MovieFilters grouped;
    // When grouped, a film stands only under its first genre, so The Matrix counts for Drama and
    // not for Comedy. A collapsed genre keeps its header and its count but lists no films, which
    // is why nothing follows "#Drama 1". Films without a genre are gathered under "Unknown".
    grouped.groupByGenre = true;
    grouped.collapsedGenres = {QStringLiteral("Drama")};
    v = memo.build(films, grouped, {});
    QStringList lines;
    // An entry is either a header with a genre and a count or a film index, so the flag must be
    // read before the other fields. Headers are written with a leading # to tell them apart.
    for (const MovieEntry& e : v.entries)
        lines << (e.isHeader ? QStringLiteral("#%1 %2").arg(e.genre).arg(e.genreCount) : memo.displayTitle(e.film));
    EXPECT_EQ(lines, (QStringList{"#Comedy 1", "Another Earth", "#Drama 1", "#Unknown 2", "Bravo", "zed"}));

    MovieFilters dupes;
    dupes.duplicatesOnly = true;
    // The map goes from file path to number of copies. Now that it has an entry, the filter
    // narrows the list to that film, index 2.
    v = memo.build(films, dupes, {{films[2].filePath, 2}});
    EXPECT_EQ(v.shown, QList<int>{2});

    // A genre named Unknown joins the films without one; a codec, an HDR
    // format or a resolution is matched exactly, and one no film has shows none.
    QList<db::FilmListRow> more = films;
    // Three fields are changed in a copy, so films itself stays as the first memo saw it.
    more[1].genresJson = QStringLiteral("[\"Unknown\"]");
    more[2].videoCodec = QStringLiteral("hevc");
    more[3].resolution = QStringLiteral("4k");
    MovieListMemo other;
    // With nothing collapsed, The Matrix appears under its header this time.
    grouped.collapsedGenres = {};
    lines.clear();
    for (const MovieEntry& e : other.build(more, grouped, {}).entries)
        lines << (e.isHeader ? QStringLiteral("#%1 %2").arg(e.genre).arg(e.genreCount) : other.displayTitle(e.film));
    EXPECT_EQ(lines, (QStringList{"#Drama 1", "The Matrix", "#Unknown 3", "Another Earth", "Bravo", "zed"}));
    // Codec and resolution are compared by case as well: "hevc" finds a film and "HEVC" finds
    // none. The last case sets two filters, and a film must pass both.
    const QList<Case> exact = {
        {[](MovieFilters& x) { x.codec = "hevc"; }, {"zed"}},
        {[](MovieFilters& x) { x.codec = "Unknown"; }, {"Another Earth", "Bravo", "The Matrix"}},
        {[](MovieFilters& x) { x.codec = "HEVC"; }, {}},
        {[](MovieFilters& x) { x.hdr = "dolbyVision"; }, {"Bravo"}},
        {[](MovieFilters& x) { x.hdr = "hdr10"; }, {}},
        {[](MovieFilters& x) { x.resolution = "4K"; }, {}},
        {[](MovieFilters& x) { x.resolution = "4k"; }, {"Bravo"}},
        {[](MovieFilters& x) {
             x.resolution = "1080p";
             x.hdr = "SDR";
         },
         {"The Matrix"}},
    };
    for (const Case& c : exact) {
        MovieFilters x;
        c.set(x);
        QStringList titles;
        for (int i : other.build(more, x, {}).shown)
            titles << other.displayTitle(i);
        EXPECT_EQ(titles, c.titles) << c.titles.join(',').toStdString();
    }
}

TEST(MovieList, OrderIsTheLowerCaseTitlesWithTheListBreakingTies)
{
    // Shared beginnings, titles inside the sort keys' width, equal titles, and
    // letters whose lower case is longer than they are.
    const QList<QStringList> cases = {
        {"Film number 12 of it", "Film number 1 of it", "film number 1 of it", "Film number 120", "Film"},
        {"The", "Th", "The End", "the end", "THE", "Then", "The"},
        {"İstanbul", "istanbul", "Ísland", "Ab", "a"},
        {"Same", "Same", "Same"},
        {"", "B", ""},
    };
    for (const QStringList& titles : cases) {
        QList<db::FilmListRow> films;
        for (const QString& t : titles) {
            db::FilmListRow f = filmLibraryLists(t, "Matched", 1);
            // The helper would name the file ".mkv" for an empty title, so the name is cleared to
            // leave neither a title nor a file name to show.
            if (t.isEmpty())
                f.setFileName(QString());
            films << f;
        }
        QList<int> expected(titles.size());
        // Works out the expected order independently: number the rows 0, 1, 2 and so on, then sort
        // those numbers by lower-case title.
        std::iota(expected.begin(), expected.end(), 0);
        // A stable sort keeps equal titles in list order, which is the rule the memo must follow.
        // In the second case the order comes out as 1, 0, 4, 6, 2, 3, 5: "Th", the three spellings
        // of "The" as they were listed, both of "The End", then "Then".
        std::stable_sort(expected.begin(), expected.end(), [&films](int a, int b) {
            return movieDisplayTitle(films[a]).toLower() < movieDisplayTitle(films[b]).toLower();
        });
        MovieListMemo memo;
        const MovieListView v = memo.build(films, {}, {});
        EXPECT_EQ(v.shown, expected) << titles.join(u'|').toStdString();
        // The same memo is now searched. Picking the hits out of the expected order shows that a
        // search thins the sorted list without reordering it.
        MovieFilters search;
        search.searchText = QStringLiteral("e");
        QList<int> found;
        for (int i : expected)
            if (movieDisplayTitle(films[i]).toLower().contains(u'e'))
                found << i;
        // As vectors: Qt's own comparison of an empty list with an unallocated one passes a null pointer to memcmp.
        const QList<int> shown = memo.build(films, search, {}).shown;
        EXPECT_EQ(std::vector<int>(shown.cbegin(), shown.cend()), std::vector<int>(found.cbegin(), found.cend()))
            << titles.join(u'|').toStdString();
    }
}

TEST(MovieList, ChosenNamesTitleSearchAndOrderTheFilms)
{
    QList<db::FilmListRow> films = {filmLibraryLists("Alpha", "Matched", 1), filmLibraryLists("Beta", "Matched", 2)};
    QHash<qint64, QString> chosen{{2, QStringLiteral("Aardvark")}};
    // The function refers to the hash itself, so changing the hash later changes its answers
    // without the memo being told. The second id is not used here.
    const ChosenFilmTitle names = [&chosen](std::optional<qint64> tmdb, std::optional<qint64>) {
        return tmdb && chosen.contains(*tmdb) ? std::optional<QString>(chosen.value(*tmdb)) : std::nullopt;
    };
    MovieListMemo memo;
    MovieFilters f;
    // The last argument is the version of the names, which tells the memo whether titles it
    // already holds still apply. "Aardvark" puts film 1 before "Alpha".
    MovieListView v = memo.build(films, f, {}, names, 1);
    ASSERT_EQ(v.shown, (QList<int>{1, 0}));
    EXPECT_EQ(memo.displayTitle(1), QStringLiteral("Aardvark"));
    // The search looks at the chosen name, not at the stored title "Beta".
    f.searchText = QStringLiteral("aard");
    EXPECT_EQ(memo.build(films, f, {}, names, 1).shown, QList<int>{1});

    // New names on the same row list take effect as soon as their version moves.
    chosen = {{1, QStringLiteral("Zulu")}};
    f.searchText.clear();
    memo.build(films, f, {}, names, 1);
    EXPECT_EQ(memo.displayTitle(1), QStringLiteral("Aardvark")) << "same version: the names are kept";
    // Film 0 is now "Zulu" and film 1 is "Beta" again, so the order is the same as before and only
    // the titles below show that the new names were taken up.
    v = memo.build(films, f, {}, names, 2);
    EXPECT_EQ(v.shown, (QList<int>{1, 0}));
    EXPECT_EQ(memo.displayTitle(0), QStringLiteral("Zulu"));
    EXPECT_EQ(memo.displayTitle(1), QStringLiteral("Beta"));
}

TEST(LibraryTexts, AttentionOfOneFile)
{
    struct Case {
        bool hasSubtitle;
        QString integrity;  // as stored
        bool audio, shrink;
        AttentionFlags flags;
    };
    // The flags stand for a missing subtitle, an integrity problem, audio and shrinking, in that
    // order. An "Unknown" integrity raises nothing, while each of the three error states raises
    // the second flag. The last case shows that several can be set at once.
    const QList<Case> cases = {
        {true, "OK", false, false, {0, 0, 0, 0}},
        {false, "Unknown", false, false, {1, 0, 0, 0}},
        {true, "StructuralError", false, false, {0, 1, 0, 0}},
        {true, "HashMismatch", false, false, {0, 1, 0, 0}},
        {true, "FileNotFound", true, false, {0, 1, 1, 0}},
        {false, "OK", true, true, {1, 0, 1, 1}},
    };
    const QString path = QStringLiteral("/lib/Movies/x.mkv");
    for (const Case& c : cases) {
        db::LibraryMovie f = filmLibraryLists("x");
        f.filePath = path;
        f.hasSubtitle = c.hasSubtitle;
        f.integrityStatus = c.integrity;
        // Audio and shrink findings come as sets of file paths, so a file is flagged when its own
        // path is in the set.
        const QSet<QString> audio = c.audio ? QSet<QString>{path} : QSet<QString>{};
        const QSet<QString> shrink = c.shrink ? QSet<QString>{path} : QSet<QString>{};
        EXPECT_EQ(attentionOf(f, audio, shrink), c.flags) << c.integrity.toStdString();
    }
}

TEST(ShowList, FiltersSearchAndCounts)
{
    // Alpha has two season folders, so four files make three shows. The lower-case "beta" checks
    // that the order ignores case.
    QList<db::EpisodeListRow> rows = {
        episodeLibraryLists("/tv/Alpha/Season 1/a1.mkv", "Alpha", 1, 1),
        episodeLibraryLists("/tv/Alpha/Season 2/a2.mkv", "Alpha", 2, 1, "Mismatch"),
        episodeLibraryLists("/tv/beta/b1.mkv", "beta", 1, 1),
        episodeLibraryLists("/tv/Gamma/g1.mkv", "Gamma", 1, 1, "Unknown"),
    };
    rows[2].resolution = QStringLiteral("1080p");
    rows[2].videoCodec = QStringLiteral("hevc");
    ShowListMemo memo;
    ShowListView v = memo.build(rows, {}, {});
    EXPECT_EQ(v.listed, (QStringList{"Alpha", "beta", "Gamma"}));
    EXPECT_EQ(v.totalShows, 3);
    EXPECT_EQ(v.episodeCount, 4);
    // One mismatched episode out of two is enough to put the badge on the whole show, and it keeps
    // Alpha out of the matched shows in the cases below. Gamma is not matched either, because its
    // status is unknown.
    EXPECT_EQ(v.badgeOf.value("Alpha"), QStringLiteral("Check match"));
    EXPECT_TRUE(v.matched.contains("beta"));
    EXPECT_FALSE(v.matched.contains("Gamma"));
    EXPECT_EQ(v.codecChoices, (QStringList{"All", "hevc"}));

    struct Case {
        std::function<void(ShowFilters&)> set;
        QStringList listed;
    };
    // A show is listed when an episode of it fits. The codec "Unknown" finds Alpha and Gamma,
    // whose rows have none, although it is not among the choices checked above.
    const QList<Case> cases = {
        {[](ShowFilters& f) { f.searchText = "ALP"; }, {"Alpha"}},
        {[](ShowFilters& f) { f.needsMatchOnly = true; }, {"Alpha"}},
        {[](ShowFilters& f) { f.matchedOnly = true; }, {"beta"}},
        {[](ShowFilters& f) { f.resolution = "1080p"; }, {"beta"}},
        {[](ShowFilters& f) { f.codec = "Unknown"; }, {"Alpha", "Gamma"}},
    };
    for (const Case& c : cases) {
        ShowFilters f;
        c.set(f);
        EXPECT_EQ(memo.build(rows, f, {}).listed, c.listed) << c.listed.join(',').toStdString();
    }
    // The first build and the five filtered ones share a single grouping.
    EXPECT_EQ(memo.rebuilds(), 1);
    // A plain copy of a QList shares its data with the original. Building from iterators makes a
    // separate list with equal contents, and the memo treats that as new.
    const QList<db::EpisodeListRow> copy(rows.cbegin(), rows.cend());
    memo.build(copy, {}, {});
    EXPECT_EQ(memo.rebuilds(), 2) << "a new row list regroups";

    // The show's number counts files that have duplicates, not copies, so one file with two copies
    // gives 1.
    v = memo.build(rows, {}, {{rows[0].filePath, 2}});
    EXPECT_EQ(v.duplicates.value("Alpha"), 1);
    EXPECT_FALSE(v.duplicates.contains("beta"));
}

TEST(ShowList, SeriesNamesNameTheShowsGroupedByTheirId)
{
    QList<db::EpisodeListRow> rows = {
        episodeLibraryLists("/tv/Alpha/Season 1/a1.mkv", "Alpha", 1, 1),
        episodeLibraryLists("/tv/Alpha/Season 1/a2.mkv", "Alpha", 1, 2),
        episodeLibraryLists("/tv/Beta/Season 1/b1.mkv", "Beta", 1, 1),
        episodeLibraryLists("/tv/Delta/Season 1/d1.mkv", "Delta", 1, 1),
    };
    // Both Alpha episodes carry the id 7 and Delta has 9. Beta keeps none, so it can take no
    // series name.
    rows[0].seriesTvdbId = 7;
    rows[1].seriesTvdbId = 7;
    rows[3].seriesTvdbId = 9;
    ShowListMemo memo;
    // The names are padded on purpose: the first must be trimmed, and the second is blank after
    // trimming.
    const QHash<qint64, QString> names{{7, QStringLiteral("  Zeta Series ")}, {9, QStringLiteral(" ")}};
    ShowListView v = memo.build(rows, {}, {}, names, 1);
    EXPECT_EQ(memo.displayName("Alpha"), QStringLiteral("Zeta Series"));
    EXPECT_EQ(memo.displayName("Delta"), QStringLiteral("Delta")) << "a blank series name names nothing";
    EXPECT_EQ(memo.displayName("Beta"), QStringLiteral("Beta")) << "no id, no series name";
    // The list holds keys but follows the names shown. Alpha comes last because it is displayed as
    // "Zeta Series".
    EXPECT_EQ(v.listed, (QStringList{"Beta", "Delta", "Alpha"})) << "ordered by the names shown";
    ShowFilters f;
    f.searchText = QStringLiteral("zeta");
    EXPECT_EQ(memo.build(rows, f, {}, names, 1).listed, QStringList{"Alpha"});
    f.searchText = QStringLiteral("alp");
    EXPECT_EQ(memo.build(rows, f, {}, names, 1).listed, QStringList{"Alpha"}) << "the key is searched too";
    EXPECT_EQ(memo.rebuilds(), 1);
    // Passing no names under a new version takes the series name away again, while the grouping
    // stays, so the rebuild count does not move.
    memo.build(rows, {}, {}, {}, 2);
    EXPECT_EQ(memo.displayName("Alpha"), QStringLiteral("Alpha")) << "new names apply without regrouping";
    EXPECT_EQ(memo.rebuilds(), 1);
}

// The tabs prepare a large list's memo on a pool thread and take it whole: the
// build that follows over the same list must reuse that work, not redo it,
// and list what a memo built in place lists.
TEST(LibraryLists, AMemoPreparedOnAnotherThreadIsTakenWithoutRedoingIt)
{
    QList<db::EpisodeListRow> rows = {
        episodeLibraryLists("/tv/Alpha/Season 1/a1.mkv", "Alpha", 1, 1),
        episodeLibraryLists("/tv/Beta/Season 1/b1.mkv", "Beta", 1, 1),
    };
    rows[0].seriesTvdbId = 7;
    const QHash<qint64, QString> names{{7, QStringLiteral("Zeta Series")}};
    // The lambda takes its own handles on the rows and the names, and result() waits until the
    // worker is done. Copies of a QList share their data, so the build below still finds the list
    // that was prepared; a separate list of equal rows would be grouped again.
    ShowListMemo shows = QtConcurrent::run([rows, names] {
                             ShowListMemo m;
                             m.prepare(rows, names, 1);
                             return m;
                         }).result();
    ShowListMemo inPlace;
    EXPECT_EQ(shows.build(rows, {}, {}, names, 1).listed, inPlace.build(rows, {}, {}, names, 1).listed);
    EXPECT_EQ(shows.rebuilds(), 1) << "the grouping made on the other thread is kept";
    EXPECT_EQ(shows.displayName("Alpha"), QStringLiteral("Zeta Series"));
    // A new version with the same list touches only the names.
    shows.build(rows, {}, {}, names, 2);
    EXPECT_EQ(shows.rebuilds(), 1) << "new names only rename";

    const QList<db::FilmListRow> films = {filmLibraryLists("Beta", "Matched", 2),
                                          filmLibraryLists("Alpha", "Matched", 1)};
    const ChosenFilmTitle chosen = [](std::optional<qint64> tmdb, std::optional<qint64>) {
        // An empty optional never equals 2, so a film without an id gets no chosen name.
        return tmdb == 2 ? std::optional<QString>(QStringLiteral("Aardvark")) : std::nullopt;
    };
    MovieListMemo movies = QtConcurrent::run([films, chosen] {
                               MovieListMemo m;
                               m.prepare(films, chosen, 1);
                               return m;
                           }).result();
    // Film 0 is stored as "Beta" but was prepared as "Aardvark", which sorts before "Alpha". The
    // order 0, 1 therefore shows that the prepared titles were used.
    EXPECT_EQ(movies.build(films, {}, {}, {}, 1).shown, (QList<int>{0, 1}))
        << "no chosen-name function at the build: the prepared titles stand";
    EXPECT_EQ(movies.displayTitle(0), QStringLiteral("Aardvark"));
    EXPECT_EQ(movies.rebuilds(), 1);
    // This is where the two memos differ: for films a new version of the names redoes the per-list
    // work, while for shows it only renames.
    movies.build(films, {}, {}, chosen, 2);
    EXPECT_EQ(movies.rebuilds(), 2) << "new names redo the per-film work";
}

TEST(ShowPage, SeasonsAndEntries)
{
    // With a single season there is nothing to choose between, so only "All" is offered. Season 0
    // is called "Specials" and comes after the numbered seasons.
    EXPECT_EQ(seasonFilterOptions({3}), QStringList{"All"});
    EXPECT_EQ(seasonFilterOptions({0, 2, 1}), (QStringList{"All", "Season 1", "Season 2", "Specials"}));
    QList<db::EpisodeListRow> rows = {episodeLibraryLists("/s/Specials/x.mkv", "S", 0, 1),
                                      episodeLibraryLists("/s/Season 2/b.mkv", "S", 2, 2),
                                      episodeLibraryLists("/s/Season 2/a.mkv", "S", 2, 1, "Unmatched"),
                                      episodeLibraryLists("/s/n.mkv", "S", std::nullopt, std::nullopt)};
    // Rows are ordered by season and then by episode. Row 3 has neither and sorts as 0 and 0,
    // ahead of the special with episode 1. Rows 2 and 1 follow as episodes 1 and 2 of season 2.
    const QList<int> page = sortedPageRows(rows, {0, 1, 2, 3});
    EXPECT_EQ(page, (QList<int>{3, 0, 2, 1})) << "a missing number counts as 0";
    // Season 0 is folded, so its header keeps the count of 2 but lists no rows. That count
    // includes row 3, which has no season. The page order starts with season 0, yet the entries
    // place it last.
    QList<SeasonEntry> entries = seasonListEntries(rows, page, {0});
    QStringList text;
    for (const SeasonEntry& e : entries)
        text << (e.isHeader ? QStringLiteral("#%1:%2").arg(seasonLabel(e.season)).arg(e.count)
                            : QString::number(e.row));
    EXPECT_EQ(text, (QStringList{"#Season 2:2", "2", "1", "#Specials:2"}));

    PageFilters f;
    // The filter holds the label shown to the user, not the season number.
    f.season = QStringLiteral("Season 2");
    const QList<int> season2 = listedPageRows(rows, page, f, {});
    EXPECT_EQ(season2, (QList<int>{2, 1}));
    EXPECT_EQ(seasonListEntries(rows, season2, {2}).size(), 2) << "one season: no headers, nothing folded";
    // Assigning an empty value drops the season filter, so the next check covers the whole page
    // again. Only row 2 is unmatched.
    f = {};
    f.needsDecisionOnly = true;
    EXPECT_EQ(listedPageRows(rows, page, f, {}), QList<int>{2});
}

TEST(LibraryTexts, FormatsAndFacts)
{
    // The step to the next unit comes only above the limit: exactly 1048576 bytes are still given
    // as 1024 KB, and one byte more gives 1 MB.
    EXPECT_EQ(formatMovieSize(1048576), QStringLiteral("1024 KB"));
    EXPECT_EQ(formatMovieSize(1048577), QStringLiteral("1 MB"));
    EXPECT_EQ(formatMovieSize(1610612736), QStringLiteral("1.5 GB"));
    // An unknown size is written as a question mark and not as zero.
    EXPECT_EQ(formatMovieSize(std::nullopt), QStringLiteral("?"));
    EXPECT_EQ(formatRuntime(90), QStringLiteral("1h 30m"));
    EXPECT_EQ(formatRuntime(120), QStringLiteral("2h"));
    EXPECT_EQ(formatRuntime(45), QStringLiteral("45m"));
    EXPECT_EQ(views::formatFileSize(512), QStringLiteral("512 B"));
    // This formatter writes gigabytes with two decimals, unlike formatMovieSize, which gave "1.5
    // GB" above.
    EXPECT_EQ(views::formatFileSize(3 * 1073741824LL), QStringLiteral("3.00 GB"));
    EXPECT_EQ(formatShortDate(QDateTime(QDate(2024, 3, 5), QTime(1, 0))), QStringLiteral("Mar 5, 2024"));
    // The last year in the text wins, so 1999 gives way to 2001. Digits inside a longer number do
    // not count as a year, and neither 1899 nor 2100 is accepted.
    EXPECT_EQ(yearInText(QStringLiteral("Film.1999.2001.mkv")).value_or(-1), 2001);
    EXPECT_FALSE(yearInText(QStringLiteral("x19999 1899 2100")));
    // The arguments are the year in the file name, whether the user confirmed the match, the
    // confidence and the year of the match. Each doubt gives a reason of its own, and a confirmed
    // match gives none, even at a confidence of 10.
    EXPECT_EQ(needsVerificationReasons(1999, false, 55, 2001),
              (QStringList{"the file says 1999, the match is 2001", "PEL is 55% sure of this match"}));
    EXPECT_TRUE(needsVerificationReasons(1999, true, 10, 2001).isEmpty());

    auto chips = [](bool hdr, std::optional<QString> fmt, std::optional<QString> video, std::optional<QString> audio) {
        QStringList out;
        for (const Chip& c : formatBadges(hdr, fmt, video, audio))
            out << c.text;
        return out;
    };
    // An HDR film whose format is "none" still gets the general HDR chip. H265 is shown as HEVC
    // and EAC3 as Atmos.
    EXPECT_EQ(chips(true, QStringLiteral("none"), QStringLiteral("H265"), QStringLiteral("EAC3")),
              (QStringList{"HDR", "HEVC", "Atmos"}));
    // The HDR flag decides: without it a stored format adds no chip. Codecs without a display name
    // of their own are put in upper case.
    EXPECT_EQ(chips(false, QStringLiteral("hdr10"), QStringLiteral("mpeg2video"), QStringLiteral("opus")),
              (QStringList{"MPEG2VIDEO", "OPUS"}));
    // An empty codec and an absent one both leave their chip out.
    EXPECT_EQ(chips(true, QStringLiteral("dolbyVision"), QString(), std::nullopt), QStringList{"DV"});
    EXPECT_FALSE(qualityGradeChip(QStringLiteral("unknown")));
    EXPECT_EQ(qualityGradeChip(QStringLiteral("largerThanNeeded"))->text, QStringLiteral("Oversized"));

    db::LibraryEpisode e = episodeLibraryLists("/s/x.mkv", "S", std::nullopt, std::nullopt);
    // Missing numbers are written as zeros, and the file name stands in for the missing episode
    // title.
    EXPECT_EQ(episodeRowTitle(e), QStringLiteral("S00E00 — x.mkv"));
    // Numbers are padded to two digits but not cut, so season 123 keeps all three.
    e.season = 123;
    e.episode = 2;
    EXPECT_EQ(episodeCode(e), QStringLiteral("S123E02"));
    // A file of two episodes shows both; a name whose numbers are not the row's shows the row's.
    struct MultiCase {
        const char* file;
        qint64 season, episode;
        const char* code;
    };
    // A run of episodes is taken from the file name only when it fits the row. The last file says
    // 5 and 6 while its row says 7, so the row's number is shown alone.
    const MultiCase multi[] = {
        {"Harbour.Lights.S02E05E06.1080p.mkv", 2, 5, "S02E05-E06"},
        {"Harbour Lights - S02E05-E07 - Two Parts.mkv", 2, 5, "S02E05-E07"},
        {"Harbour.Lights.S02E05.mkv", 2, 5, "S02E05"},
        {"Harbour.Lights.S02E05E06.mkv", 2, 7, "S02E07"},
    };
    for (const MultiCase& c : multi) {
        db::LibraryEpisode m =
            episodeLibraryLists(QStringLiteral("/s/") + QString::fromLatin1(c.file), "S", c.season, c.episode);
        m.fileName = QString::fromLatin1(c.file);
        EXPECT_EQ(episodeCode(m), QString::fromLatin1(c.code)) << c.file;
    }
    e.season = 1;
    e.episodeTitle = QStringLiteral("  Pilot ");
    // The episode title is trimmed before it is joined to the code.
    EXPECT_EQ(episodeLine(e, std::nullopt), QStringLiteral("S01E02 · Pilot"));
    e.fileSize = 2048;
    // Three links to one file add the hardlink note to the path line.
    e.linkCount = 3;
    EXPECT_EQ(episodePathLine(e), QStringLiteral("/s/x.mkv  ·  2 KB · hardlinked ×3"));
    db::LibraryEpisode bare = episodeLibraryLists("/s/y.mkv", "S");
    EXPECT_EQ(episodeSummaryLine(bare), QStringLiteral("Unknown resolution · no subtitles"));
    bare.audioCodec = QStringLiteral("EAC3");
    bare.audioChannels = 6;
    // The frame rate is always shown with three decimals, so a plain 25 becomes 25.000.
    bare.frameRate = 25;
    const Facts facts = episodeFacts(bare, std::nullopt);
    EXPECT_TRUE(facts.contains(qMakePair(QStringLiteral("Audio"), QStringLiteral("EAC3 · 6 ch"))));
    EXPECT_TRUE(facts.contains(qMakePair(QStringLiteral("Frame rate"), QStringLiteral("25.000 fps"))));

    db::LibraryMovie m = filmLibraryLists(QString(), "Unknown", 603);
    // With the title gone, the display title comes from the file path: Heat.mkv and the year 2010
    // give "Heat (2010)".
    m.title.reset();
    m.filePath = QStringLiteral("/m/Heat.mkv");
    m.year = QStringLiteral("2010");
    m.linkCount = 2;
    m.hasSubtitle = true;
    m.isMissing = true;
    EXPECT_EQ(movieDetailsTitle(m, std::nullopt), QStringLiteral("Heat (2010)"));
    // The stored status is "Unknown", yet the id 603 is enough for the film to count as matched.
    const Facts mf = movieFacts(m);
    EXPECT_EQ(mf.first(), qMakePair(QStringLiteral("Match"), QStringLiteral("Matched")));
    EXPECT_TRUE(mf.contains(qMakePair(QStringLiteral("TMDB id"), QStringLiteral("603"))));
    EXPECT_TRUE(mf.contains(qMakePair(QStringLiteral("Hardlinks"), QStringLiteral("×2"))));
    EXPECT_TRUE(mf.contains(qMakePair(QStringLiteral("Subtitles"), QStringLiteral("yes"))));
    EXPECT_EQ(mf.last().first, QStringLiteral("File"));
    // An id of 0 counts as no id, so the same film falls back to being unchecked.
    m.tmdbId = 0;
    EXPECT_EQ(movieFacts(m).first().second, QStringLiteral("Not checked yet"));
    EXPECT_EQ(movieDetailsLine(m), QStringLiteral("Unknown res  |  ?  |  Sub: ?  |  Not checked yet"));

    QList<db::EpisodeListRow> show = {episodeLibraryLists("/s/1.mkv", "S", 1, 1),
                                      episodeLibraryLists("/s/2.mkv", "S", 2, 1)};
    // These are pointers into show, so the list must not grow or be replaced while they are in
    // use. The note set further down is seen through them for the same reason.
    QList<const db::EpisodeListRow*> ptrs = {&show[0], &show[1]};
    EXPECT_EQ(showCountsLine(ptrs, 3), QStringLiteral("2 episodes  |  0 with subs    |  3 missing"));
    EXPECT_EQ(showCardFacts(ptrs), QStringLiteral("2 ep · 2 seasons"));
    // Dots and spaces are treated alike, so the two spellings do not differ. A folder name of only
    // punctuation says nothing about the show and is not reported as different.
    EXPECT_FALSE(folderHintDiffers(QStringLiteral("Show.Name"), QStringLiteral("Show Name")));
    EXPECT_FALSE(folderHintDiffers(QStringLiteral("..."), QStringLiteral("Show Name")));
    EXPECT_TRUE(folderHintDiffers(QStringLiteral("Other"), QStringLiteral("Show Name")));
    show[1].matchNotes = QStringLiteral("Unsure: the year differs");
    // The leading "Unsure:" is cut off and a full stop is added, so the note reads as a sentence.
    EXPECT_EQ(unsureNoteOf(ptrs).value_or(QString()), QStringLiteral("the year differs."));
    EXPECT_EQ(showFoldersLine({"/a", "/b"}), QStringLiteral("/a  (+1 more)"));
}

TEST(ShowGrouping, FilesOfOneFolderGroupTogetherWhateverTheirOrder)
{
    // Interleaved folders: the show folder of each file is its own, not the
    // previous file's.
    const QList<ShowFolderRecord> records = {{"/l/A/Season 1/1.mkv", "", std::nullopt},
                                             {"/l/B/1.mkv", "", std::nullopt},
                                             {"/l/A/Season 2/1.mkv", "", std::nullopt},
                                             {"/l/B/2.mkv", "", std::nullopt},
                                             {"/l/A/Season 1/2.mkv", "", std::nullopt}};
    const ShowGrouping g = groupShowFolders(records);
    // The sizes must match before the loop indexes one list by the positions of the other.
    ASSERT_EQ(g.keyOfRecord.size(), records.size());
    // The key can be looked up by position or by path, and both ways must lead to the same group.
    for (int i = 0; i < records.size(); ++i)
        EXPECT_EQ(g.keyOfRecord[i], g.keyOfPath(records[i].filePath)) << i;
    EXPECT_EQ(g.labelByKey.value(g.keyOfRecord[0]), QStringLiteral("A"));
    EXPECT_EQ(g.keyOfRecord[2], g.keyOfRecord[0]);
    EXPECT_EQ(g.keyOfRecord[4], g.keyOfRecord[0]);
    EXPECT_EQ(g.labelByKey.value(g.keyOfRecord[1]), QStringLiteral("B"));
    EXPECT_EQ(g.keyOfRecord[3], g.keyOfRecord[1]);
}

TEST(ShowList, MissingCountComesFromTheFirstRowWithASeriesId)
{
    QList<db::EpisodeListRow> rows = {episodeLibraryLists("/s/1.mkv", "S"), episodeLibraryLists("/s/2.mkv", "S"),
                                      episodeLibraryLists("/s/3.mkv", "S")};
    // The first row has no series id, so the count must come from the second row, whose id is 7.
    rows[0].seriesTvdbId.reset();
    rows[1].seriesTvdbId = 7;
    rows[2].seriesTvdbId = 9;
    const QList<const db::EpisodeListRow*> ptrs = {&rows[0], &rows[1], &rows[2]};
    struct Case {
        QHash<qint64, int> counts;
        int expected;
    } cases[] = {
        {{{7, 3}, {9, 5}}, 3},
        {{{9, 5}}, 0},  // the first id has no count; a later one does not stand in
        {{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(showMissingCount(ptrs, c.counts), c.expected);
    // The hash does hold a count, but a row without an id has nothing to look it up with.
    EXPECT_EQ(showMissingCount({&rows[0]}, {{7, 3}}), 0) << "no row with an id";
}

TEST(LibraryTexts, MatchBadgeTipsAndMissingEpisodes)
{
    // Starts with a space because it is appended straight after the reason, or after the general
    // sentence when the reason is absent or empty.
    const QString confirm =
        QStringLiteral(" Open Fix match to confirm it or pick another; a match you confirm is never questioned again.");
    struct Case {
        QString label;
        std::optional<QString> reason;
        QString tip;
    } cases[] = {
        {"Check match", std::nullopt, "The file name and the match disagree. Open Fix match to sort it out."},
        {"Needs verification · 42%", QStringLiteral("the year differs."), "the year differs." + confirm},
        {"Needs verification · 42%", std::nullopt, "The match may be wrong." + confirm},
        {"Needs verification · 42%", QString(), "The match may be wrong." + confirm},
        {"Not a show?", std::nullopt,
         "This name looks like a folder label, not a series. Open Fix match to move the episodes or send them back "
         "to the Sortbay."},
        {"Needs match", std::nullopt,
         "Nothing matched this name; the rest of the folder did. Rename the file or fix the match."},
    };
    // The label picks the tip even when it carries a percentage, so "Needs verification · 42%" is
    // recognised by its beginning. The reason matters only for that label here.
    for (const Case& c : cases)
        EXPECT_EQ(matchBadgeTip(c.label, c.reason), c.tip) << c.label.toStdString();

    db::LibraryMovie f = filmLibraryLists("Heat", "Matched", 1, 40);
    // A confidence of 40 alone gives no reason; the text has to come from the match notes.
    EXPECT_FALSE(filmUnsureReason(f));
    f.matchNotes = QStringLiteral("Year differs: Unsure: no");
    EXPECT_FALSE(filmUnsureReason(f)) << "only a note that begins so";
    f.matchNotes = QStringLiteral("Unsure: the year differs");
    EXPECT_EQ(filmUnsureReason(f).value_or(QString()), QStringLiteral("the year differs."));

    // One missing episode takes the singular.
    EXPECT_EQ(missingEpisodesTip(1), QStringLiteral("1 missing episode"));
    EXPECT_EQ(missingEpisodesTip(3), QStringLiteral("3 missing episodes"));
}
