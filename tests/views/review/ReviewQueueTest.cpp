// SPDX-License-Identifier: GPL-3.0-or-later
// The Needs review queue and the view over it, from library rows.
#include "views/review/ReviewEnums.h"
#include "views/review/ReviewQueue.h"
#include "views/review/ReviewReasonTexts.h"

#include "tests/database/access/DbTestHelpers.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::views;

namespace {

// The defaults describe an automatic match at 90, which gives no reason for review by itself, so
// each test spells out only what should put a row in the queue.
db::LibraryEpisode ep(const QString& path, const QString& show, std::optional<qint64> season,
                      std::optional<qint64> episode, const char* status = "Matched",
                      std::optional<qint64> confidence = 90, const char* source = "auto")
{
    db::LibraryEpisode e = dbtest::libraryEpisode(path);
    e.showName = show;
    e.season = season;
    e.episode = episode;
    e.matchStatus = QString::fromLatin1(status);
    e.matchConfidence = confidence;
    e.matchSource = QString::fromLatin1(source);
    return e;
}

// Confidence is absent by default, so unless a test passes one the outcome rests on the status.
// The status has no default and must be chosen by each caller.
db::LibraryMovie filmReviewQueue(const QString& path, const QString& title, const char* status,
                                 std::optional<qint64> confidence = std::nullopt, const char* source = "auto")
{
    db::LibraryMovie m = dbtest::libraryMovie(path);
    m.title = title;
    m.matchStatus = QString::fromLatin1(status);
    m.matchConfidence = confidence;
    m.matchSource = QString::fromLatin1(source);
    return m;
}

// Keeps the order of the items, so comparing the result with a list checks the sorting as well as
// the membership.
QStringList paths(const QList<ReviewItem>& items)
{
    QStringList out;
    for (const ReviewItem& i : items)
        out << i.path;
    return out;
}

}  // namespace

TEST(ReviewQueue, OneSuspectEpisodePutsItsWholeShowInTheQueue)
{
    QList<db::LibraryEpisode> rows;
    // Numbers are padded to two digits, giving S01E01 to S01E10. Only the fourth row is Suspect;
    // the other nine are sure matches and would not be queued on their own.
    for (int i = 1; i <= 10; ++i)
        rows << ep(QStringLiteral("/tv/Show/Season 1/Show.S01E%1.mkv").arg(i, 2, 10, QLatin1Char('0')),
                   QStringLiteral("Show"), 1, i, i == 4 ? "Suspect" : "Matched");
    const ReviewQueue q = buildReviewQueue(rows, {}, {});
    ASSERT_EQ(q.items.size(), 10);
    for (const ReviewItem& item : q.items) {
        // The comparison is with the full list, so the nine sure files carry the reason taken over
        // from their show and no other.
        EXPECT_EQ(item.reasons, QList<ReviewReason>({ReviewReason::matchNeedsDecision}));
        EXPECT_EQ(item.decisionText, QStringLiteral("Not a show?"));
        EXPECT_TRUE(isShowLevelFix(item));
    }
    // The map is keyed by the item's label and holds the rows of the whole show, which is what a
    // show-level request needs.
    EXPECT_EQ(q.showEpisodes.value(q.items.front().label).size(), 10);
    EXPECT_EQ(reviewReasonText(ReviewReason::matchNeedsDecision, q.items.front().decisionText),
              QStringLiteral("The match needs a decision (Not a show?)"));

    // A decided path stays out whatever its reasons.
    const ReviewQueue decided = buildReviewQueue(rows, {}, {rows[0].filePath});
    // Ten rows less the one decided path. The other nine stay, so deciding one file doesn't settle
    // its show.
    EXPECT_EQ(decided.items.size(), 9);
    EXPECT_FALSE(paths(decided.items).contains(rows[0].filePath));
}

TEST(ReviewQueue, DecisionTextsFollowTheLowConfidenceRule)
{
    // The last two fields are the texts expected from showDecisionText and filmDecisionText, with
    // nullopt for no decision needed. The 59 and 60 cases fix the limit: 59 is low, 60 is not, and
    // a user's own match is exempt even at 59. Suspect is the one status here that reads
    // differently for a show and a film. Unknown without a confidence gives no text, so a missing
    // value does not count as low.
    struct Case {
        const char* name;
        const char* status;
        std::optional<qint64> confidence;
        const char* source;
        std::optional<QString> show;
        std::optional<QString> film;
    } cases[] = {
        {"confirmed at 59", "Matched", 59, "user", std::nullopt, std::nullopt},
        {"automatic at 59", "Matched", 59, "auto", QStringLiteral("Needs verification · 59%"),
         QStringLiteral("Needs verification · 59%")},
        {"automatic at 60", "Matched", 60, "auto", std::nullopt, std::nullopt},
        {"mismatch", "Mismatch", 90, "auto", QStringLiteral("Check match"), QStringLiteral("Check match")},
        {"unidentified", "Unidentified", std::nullopt, "auto", QStringLiteral("Needs match"),
         QStringLiteral("Needs match")},
        {"suspect", "Suspect", std::nullopt, "auto", QStringLiteral("Not a show?"), QStringLiteral("Needs match")},
        {"unknown", "Unknown", std::nullopt, "auto", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Puts the case name into any failure message, since all cases share the same two checks.
        SCOPED_TRACE(c.name);
        // The function judges a list of a show's rows; a list of one makes the text depend on this
        // case alone.
        EXPECT_EQ(showDecisionText(
                      {ep(QStringLiteral("/tv/A/a.mkv"), QStringLiteral("A"), 1, 1, c.status, c.confidence, c.source)}),
                  c.show);
        EXPECT_EQ(filmDecisionText(filmReviewQueue(QStringLiteral("/f/a.mkv"), QStringLiteral("A"), c.status,
                                                   c.confidence, c.source)),
                  c.film);
    }
    // At 60 the episode is queued only for another reason.
    const QList<db::LibraryEpisode> sure = {
        ep(QStringLiteral("/tv/B/Season 1/B.S01E01.mkv"), QStringLiteral("B"), 1, 1, "Matched", 60)};
    // With a confidence of 60, a show name and both numbers, nothing is left to ask about.
    EXPECT_TRUE(buildReviewQueue(sure, {}, {}).items.isEmpty());
    const QList<db::LibraryEpisode> numberless = {
        ep(QStringLiteral("/tv/B/Season 1/B.mkv"), QStringLiteral("B"), 1, std::nullopt, "Matched", 60)};
    // Same status and confidence as the row before, but without an episode number, so that gap
    // must be the sole reason.
    const ReviewQueue q = buildReviewQueue(numberless, {}, {});
    ASSERT_EQ(q.items.size(), 1);
    EXPECT_EQ(q.items[0].reasons, QList<ReviewReason>({ReviewReason::noEpisodeNumber}));
}

TEST(ReviewQueue, AShowNamedOnlyAfterItsFolderIsQueuedAsGuessed)
{
    // No show name is dominant in the folder: the group takes the folder's
    // name, and its files wait for review though their matches are sure.
    const QList<db::LibraryEpisode> rows = {
        ep(QStringLiteral("/dl/Odd Folder/x1.mkv"), QStringLiteral("Alpha"), 1, 1),
        ep(QStringLiteral("/dl/Odd Folder/x2.mkv"), QStringLiteral("Beta"), 1, 2),
        ep(QStringLiteral("/tv/Sure/Season 1/Sure.S01E01.mkv"), QStringLiteral("Sure"), 1, 1),
        ep(QStringLiteral("/tv/Sure/Season 1/Sure.S01E02.mkv"), QStringLiteral("Sure"), 1, 2),
    };
    const ReviewQueue q = buildReviewQueue(rows, {}, {});
    // The two files of Sure agree on their show name, so that group isn't a guess and stays out.
    EXPECT_EQ(paths(q.items), QStringList({rows[0].filePath, rows[1].filePath}));
    for (const ReviewItem& item : q.items) {
        EXPECT_EQ(item.label, QStringLiteral("Odd Folder"));
        EXPECT_EQ(item.reasons, QList<ReviewReason>({ReviewReason::groupNameGuessed}));
    }
    // The rows are filed under the folder's name and not under Alpha or Beta. Sure is absent from
    // the map because none of its files is queued.
    EXPECT_EQ(q.showEpisodes.value(QStringLiteral("Odd Folder")).size(), 2);
    EXPECT_FALSE(q.showEpisodes.contains(QStringLiteral("Sure")));
}

TEST(ReviewQueue, FilmLabelsTitlesAndEpisodeCodes)
{
    // A title of two spaces and a null title both count as missing, so each label is taken from
    // the file name instead.
    const ReviewQueue q =
        buildReviewQueue({},
                         {filmReviewQueue(QStringLiteral("/f/The.Film.2001.mkv"), QStringLiteral("  "), "Unmatched"),
                          filmReviewQueue(QStringLiteral("/f/.hidden"), QString(), "Unmatched")},
                         {});
    ASSERT_EQ(q.items.size(), 2);
    // This film was passed in second and comes out first, so the queue does not simply keep the
    // order of its input.
    EXPECT_EQ(q.items[0].label, QStringLiteral(".hidden")) << "a dot only in front keeps the whole name";
    // The name is cut at its first dot, so "The.Film.2001.mkv" leaves "The". In ".hidden" that cut
    // would leave nothing, hence the exception for a leading dot.
    EXPECT_EQ(q.items[1].label, QStringLiteral("The"));
    ReviewItem item = q.items[1];
    // Set by hand because the year isn't taken from the file name; the title adds it in brackets
    // only once the item has one.
    item.year = QStringLiteral("2001");
    EXPECT_EQ(reviewItemTitle(item), QStringLiteral("The (2001)"));
    ReviewItem e;
    e.section = ReviewSection::tv;
    e.season = 3;
    e.episode = 7;
    EXPECT_EQ(episodeCode(e), QStringLiteral("S03E07"));
    // Without a season there is no code at all, rather than a partial one such as "E07".
    e.season.reset();
    EXPECT_FALSE(episodeCode(e));
    EXPECT_EQ(countWithNoun(1, QStringLiteral("item")), QStringLiteral("1 item"));
    EXPECT_EQ(countWithNoun(3, QStringLiteral("folder")), QStringLiteral("3 folders"));
}

TEST(ReviewQueue, ViewSearchSortAndGroups)
{
    // The Zed rows are out of order on purpose: episode 2, then one without a season, then episode
    // 1. A sort that did nothing would therefore fail the check below.
    QList<db::LibraryEpisode> rows = {
        ep(QStringLiteral("/tv/Zed/Season 1/Zed.S01E02.mkv"), QStringLiteral("Zed"), 1, 2, "Mismatch"),
        ep(QStringLiteral("/tv/Zed/Season 1/Zed.mkv"), QStringLiteral("Zed"), std::nullopt, 5, "Mismatch"),
        ep(QStringLiteral("/tv/Zed/Season 1/Zed.S01E01.mkv"), QStringLiteral("Zed"), 1, 1, "Mismatch"),
        ep(QStringLiteral("/tv/Alone/Season 2/Alone.S02E03.mkv"), QStringLiteral("Alone"), 2, 3, "Unmatched"),
    };
    const QList<db::LibraryMovie> films = {
        filmReviewQueue(QStringLiteral("/f/m.mkv"), QStringLiteral("Middle"), "Mismatch")};
    const ReviewQueue q = buildReviewQueue(rows, films, {});
    ASSERT_EQ(q.items.size(), 5);

    ReviewViewSettings s;
    s.grouped = false;
    ReviewViewModel m = reviewViewModel(q.items, s);
    // Alone, Middle, Zed: films and episodes are sorted together in one list, not section by
    // section.
    EXPECT_EQ(paths(m.items),
              QStringList({rows[3].filePath, films[0].filePath, rows[2].filePath, rows[0].filePath, rows[1].filePath}))
        << "by title, then season and episode with a missing season last";
    EXPECT_EQ(m.countAll, 5);
    EXPECT_EQ(m.countTv, 4);
    EXPECT_EQ(m.countMovies, 1);

    s.view = ReviewView::movies;
    m = reviewViewModel(q.items, s);
    EXPECT_EQ(paths(m.items), QStringList({films[0].filePath}));
    EXPECT_EQ(m.countTv, 4) << "counts ignore the view";

    s.view = ReviewView::all;
    // The spaces and the lower case must not matter: the text is trimmed and still finds S02E03.
    s.searchText = QStringLiteral(" s02e03 ");
    m = reviewViewModel(q.items, s);
    EXPECT_EQ(paths(m.items), QStringList({rows[3].filePath}));
    s.searchText = QStringLiteral("s01e01");
    // With the code gone from both path and name, a hit on "s01e01" can come only from the season
    // and episode numbers. The queue is built again for this check because q holds the rows as
    // they were before the rename.
    rows[2].filePath = QStringLiteral("/tv/Zed/Season 1/first.mkv");
    rows[2].fileName = QStringLiteral("first.mkv");
    m = reviewViewModel(buildReviewQueue(rows, {}, {}).items, s);
    EXPECT_EQ(paths(m.items), QStringList({rows[2].filePath})) << "found by its code alone";

    s.searchText.clear();
    s.grouped = true;
    m = reviewViewModel(q.items, s);
    // One group each for Alone, Middle and Zed. Only Zed has more than one item, so only its key
    // can be folded.
    ASSERT_EQ(m.groups.size(), 3);
    EXPECT_EQ(m.foldableKeys, QSet<QString>({QStringLiteral("tv|zed")}));
    ReviewFolds folds;
    QList<ReviewListEntry> entries = flattenReviewEntries(m, QString(), folds);
    // Two plain rows and the heading of Zed, whose three files are hidden while it is folded.
    ASSERT_EQ(entries.size(), 3) << "groups are folded, a group of one is a plain row";
    EXPECT_FALSE(entries[0].group);
    EXPECT_TRUE(entries[2].group);
    EXPECT_EQ(entries[2].group->items.size(), 3);
    entries = flattenReviewEntries(m, QStringLiteral("z"), folds);
    // The search text passed here only decides the folding; the model isn't filtered again. Two
    // plain rows, one heading and three files make six.
    EXPECT_EQ(entries.size(), 6) << "open while searching";
    folds.foldedWhileSearching.insert(QStringLiteral("tv|zed"));
    // During a search a separate set records what the user closed, so the count drops back to the
    // two plain rows and the heading.
    EXPECT_EQ(flattenReviewEntries(m, QStringLiteral("z"), folds).size(), 3);
    folds.unfoldedGroups.insert(QStringLiteral("tv|zed"));
    // Without a search the other set applies. Zed is open although its key is still in
    // foldedWhileSearching, so the two states don't disturb each other.
    EXPECT_EQ(flattenReviewEntries(m, QString(), folds).size(), 6);

    s.sort = ReviewSort::reason;
    s.grouped = false;
    ReviewItem numberless = q.items[0];
    EXPECT_EQ(reviewReasonRank(numberless), 0);
}

TEST(ReviewQueue, TheNextItemAndTheFixEntries)
{
    const QStringList shown = {"a", "b", "c", "d"};
    EXPECT_EQ(nextReviewItemAfter(shown, "b"), QStringLiteral("c"));
    // The last item has no successor, so the choice goes back to the one before it.
    EXPECT_EQ(nextReviewItemAfter(shown, "d"), QStringLiteral("c"));
    // The third argument lists items that may not be chosen. With c and d ruled out nothing
    // remains after b, and the search turns back to a.
    EXPECT_EQ(nextReviewItemAfter(shown, "b", {"c", "d"}), QStringLiteral("a"));
    // An item that isn't shown has no neighbours, and an only item has nothing to move on to; both
    // give no value.
    EXPECT_FALSE(nextReviewItemAfter(shown, "x"));
    EXPECT_FALSE(nextReviewItemAfter({"a"}, "a"));

    const QList<db::LibraryEpisode> rows = {
        ep(QStringLiteral("/tv/Show/Season 1/Show.S01E01.mkv"), QStringLiteral("Show"), 1, 1, "Mismatch"),
        ep(QStringLiteral("/tv/Show/Season 1/Show.S01E02.mkv"), QStringLiteral("Show"), 1, 2, "Mismatch"),
        ep(QStringLiteral("/tv/Other/Season 1/x.mkv"), QString(), 1, std::nullopt),
    };
    const QList<db::LibraryMovie> films = {
        filmReviewQueue(QStringLiteral("/f/m.mkv"), QStringLiteral("M"), "Unmatched")};
    const ReviewQueue q = buildReviewQueue(rows, films, {});
    const QList<ReviewFixEntry> entries = fixEntriesFor(q.items);
    // The two Show files are merged into one show entry. The nameless, numberless file and the
    // film each make one more.
    ASSERT_EQ(entries.size(), 3);
    int shows = 0, episodes = 0, movies = 0;
    for (const ReviewFixEntry& e : entries) {
        const std::optional<FixMatchRequest> r = fixMatchRequestFor(e, q);
        // Each entry must lead to a request when looked up in the queue it came from; the switch
        // below reads the request without checking again.
        ASSERT_TRUE(r);
        switch (e.kind) {
            case MatchIdKind::show:
                ++shows;
                EXPECT_EQ(e.items.size(), 2);
                EXPECT_EQ(r->episodes.size(), 2);
                EXPECT_EQ(fixMatchRequestKey(*r), QStringLiteral("show:Show"));
                break;
            case MatchIdKind::episode: ++episodes; break;
            case MatchIdKind::movie: ++movies; break;
        }
    }
    // With one show and one movie, a total of three leaves exactly one episode entry.
    EXPECT_EQ(shows + episodes + movies, 3);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(movies, 1);
}

TEST(ReviewQueue, ARequestIsTakenAgainFromTheCurrentRowsBeforeItsDialog)
{
    db::LibraryEpisode e = ep(QStringLiteral("/tv/A/a1.mkv"), QStringLiteral("A"), 1, std::nullopt);
    e.id = 7;
    db::LibraryMovie m = filmReviewQueue(QStringLiteral("/films/F.mkv"), QStringLiteral("F"), "Mismatch");
    m.id = 9;
    const ReviewQueue queue = buildReviewQueue({e}, {m}, {});

    FixMatchRequest episode;
    episode.kind = FixMatchKind::episode;
    episode.episode = e;
    FixMatchRequest movie;
    movie.kind = FixMatchKind::movie;
    movie.film = m;
    // Carries only a name and no episodes, so the episode found later must come from the lookup
    // and not from the request.
    FixMatchRequest show;
    show.kind = FixMatchKind::show;
    show.showName = QStringLiteral("A");
    FixMatchRequest goneShow = show;
    goneShow.showName = QStringLiteral("Nobody");

    // Same id and path as the queued row with a new episode number, as if the row had been edited
    // while the request was waiting.
    db::LibraryEpisode renumbered = e;
    renumbered.episode = 3;
    const QList<db::LibraryEpisode> current{renumbered};
    const QList<db::LibraryMovie> noFilms;

    const auto again = refreshFixMatchRequest(episode, &current, &noFilms, queue);
    ASSERT_TRUE(again);
    // The request and the queue both still hold the row without a number, so 3 can come only from
    // the current list.
    EXPECT_EQ(again->episode->episode, 3) << "the row as it is now";
    // The film list is given but empty, which means it was read and the film is no longer there,
    // so the request is dropped.
    EXPECT_FALSE(refreshFixMatchRequest(movie, &current, &noFilms, queue)) << "the film row has gone";
    // A null pointer differs from an empty list: nothing is known yet, so the request survives
    // with its old row.
    const auto unknown = refreshFixMatchRequest(movie, nullptr, nullptr, queue);
    ASSERT_TRUE(unknown) << "lists not read yet leave the request alone";
    EXPECT_EQ(unknown->film->id, 9);
    const auto whole = refreshFixMatchRequest(show, &current, &noFilms, queue);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->episodes.size(), 1);
    // No row and no queued show has this name, so there is nothing to open a dialog for.
    EXPECT_FALSE(refreshFixMatchRequest(goneShow, &current, &noFilms, queue));
}

TEST(ReviewQueue, MatchSignaturesChangeWithTheMatchAlone)
{
    db::LibraryEpisode e = ep(QStringLiteral("/tv/A/a1.mkv"), QStringLiteral("A"), 1, std::nullopt);
    e.id = 4;
    e.seriesTvdbId = 12;
    // The parts are joined by bars in a fixed order, and a missing value is written as "null" so
    // the later parts keep their places: the episode number is absent here, and the series id 12
    // still stands fifth.
    EXPECT_EQ(matchSignature(e), QStringLiteral("4|A|1|null|12|null|Matched|auto|90"));
    db::LibraryEpisode sized = e;
    sized.fileSize = 123;
    EXPECT_EQ(matchSignature(sized), matchSignature(e)) << "facts outside the match leave it alone";
    db::LibraryEpisode confirmed = e;
    confirmed.matchSource = QStringLiteral("user");
    // Confirming a match changes only its source from auto to user, and that must already count as
    // a different match.
    EXPECT_NE(matchSignature(confirmed), matchSignature(e));

    db::LibraryMovie m = filmReviewQueue(QStringLiteral("/films/F.mkv"), QStringLiteral("F"), "Unmatched");
    m.id = 2;
    m.year = QStringLiteral("1999");
    m.tmdbId = 5;
    // Films follow the same pattern with title, year and tmdbId in place of the show's fields. The
    // absent confidence also appears as "null" at the end.
    EXPECT_EQ(matchSignature(m), QStringLiteral("2|F|1999|5|null|Unmatched|auto|null"));
}
