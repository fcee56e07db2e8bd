// SPDX-License-Identifier: GPL-3.0-or-later
// The fix-match dialog over the metadata client's fake service and a real
// library database, driven as a user would.
#include "tests/views/review/ReviewWorld.h"

#include "core/ui/KitControls.h"
#include "core/ui/SelectableRows.h"
#include "tests/support/GTestWaits.h"
#include "views/library/actions/TitleOverrideService.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>
#include <QSpinBox>
#include <QtTest/QTest>

using namespace pel;
using namespace pel::views;
using namespace pel::reviewtest;

namespace {

// Opens FixMatchDialog on films, episodes, shows and home videos, works its buttons and boxes, and
// checks the outcome along with the rows that were stored. A subject says what is to be fixed, and
// the links connect the dialog to the world's fake service and database, so both are prepared
// before the dialog is constructed. Searches and changes finish through the event loop, so tests
// wait for the result list or the outcome before reading them. The helpers that gather library
// rows into shows and subjects are tested here on their own as well.
Json filmRecord(qint64 id, const std::string& name, const std::string& year)
{
    Json r = Json::object();
    // The id goes in as text, yet a film matched to the record ends up with the number: "31"
    // becomes tvdbId 31.
    r["tvdb_id"] = std::to_string(id);
    r["name"] = name;
    r["year"] = year;
    return r;
}

// The kind and the filled field have to agree: a movie subject carries its row in film, an episode
// subject in episode.
FixMatchSubject filmSubject(const db::LibraryMovie& film)
{
    FixMatchSubject s;
    s.kind = FixMatchKind::movie;
    s.film = film;
    return s;
}

FixMatchSubject episodeSubject(const db::LibraryEpisode& row)
{
    FixMatchSubject s;
    s.kind = FixMatchKind::episode;
    s.episode = row;
    return s;
}

// Waits for the expected number of rows and for the search button to be enabled again, so a test
// does not act while a search still holds the button. qWaitFor keeps the event loop running, and
// after 5 seconds the result is false.
bool waitForResults(FixMatchDialog& dialog, int count)
{
    return QTest::qWaitFor([&] { return dialog.resultList()->count() == count && dialog.searchButton()->isEnabled(); },
                           5000);
}

}  // namespace

TEST(FixMatchDialog, AWronglyMatchedFilmIsFixedFromASearch)
{
    ReviewWorld w;
    // Registered before the dialog opens, because the dialog searches for the film's title by
    // itself. The key has to equal the text in the query box.
    w.service.setSearch("Wrong", Json::array({filmRecord(31, "Right Film", "2001")}));
    const db::LibraryMovie film = w.addMovie(QStringLiteral("/films/Wrong (2001)/Wrong.2001.mkv"),
                                             QStringLiteral("Wrong"), QStringLiteral("2001"), 8);
    FixMatchDialog dialog(w.links(), filmSubject(film));
    EXPECT_EQ(dialog.title(), QStringLiteral("Fix match — Wrong"));
    EXPECT_EQ(dialog.queryBox()->text(), QStringLiteral("Wrong"));
    EXPECT_EQ(dialog.yearBox()->text(), QStringLiteral("2001"));
    const QList<std::pair<QString, QString>> panel = dialog.panelRows();
    // Stops the test when the number of rows differs, since the checks below index up to 5.
    ASSERT_EQ(panel.size(), 6);
    // The panel shows the last two folders of the path and leaves out the file name, as folderTail
    // does.
    EXPECT_EQ(panel[3], std::make_pair(QStringLiteral("Folder"), QStringLiteral("films/Wrong (2001)")));
    EXPECT_EQ(panel[4], std::make_pair(QStringLiteral("Match id"), QStringLiteral("TMDB 8")));
    EXPECT_EQ(panel[5], std::make_pair(QStringLiteral("Status"), QStringLiteral("Needs verification (40% sure)")));

    // The search runs once the dialog is up; a single result is chosen at once.
    ASSERT_TRUE(waitForResults(dialog, 1));
    EXPECT_TRUE(dialog.useButton()->isEnabled());
    dialog.useButton()->click();
    // The click just starts the change. The outcome stays empty until the change is done, and
    // dereferencing it earlier would be undefined.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.outcome().has_value(); }, 5000));
    const FixMatchOutcome& outcome = *dialog.outcome();
    EXPECT_EQ(outcome.message,
              QStringLiteral("Now matched to \"Right Film\". Send the file to the Sortbay if its name should follow."));
    EXPECT_EQ(outcome.pathsToQueue, QStringList({film.filePath}));
    EXPECT_TRUE(outcome.reidentifyLibrary);
    EXPECT_FALSE(outcome.warning || outcome.markedCorrect || outcome.skipped || outcome.queuedInSortbay);
    const db::LibraryMovie after = w.movieRow(film.id);
    EXPECT_TRUE(carriesUserDecision(after));
    EXPECT_EQ(after.title, QStringLiteral("Right Film"));
    EXPECT_EQ(after.tvdbId, 31);
    // The record has a TheTVDB id alone. The TMDB id 8 belonged to the wrong film, so it has to be
    // removed and not kept beside the new 31.
    EXPECT_FALSE(after.tmdbId);
}

TEST(FixMatchDialog, OfflineItSaysSoAndChangesNothing)
{
    ReviewWorld w;
    // Set before the dialog is built, so the search it would run on opening meets the offline
    // state as well.
    w.online = false;
    const db::LibraryMovie film = w.addMovie(QStringLiteral("/films/x.mkv"), QStringLiteral("X"), std::nullopt);
    FixMatchDialog dialog(w.links(), filmSubject(film));
    // Gives work queued by the constructor a chance to run. The direct runSearch call after it
    // covers the case where the disabled button is bypassed.
    QCoreApplication::processEvents();
    dialog.runSearch();
    EXPECT_FALSE(dialog.searchButton()->isEnabled());
    EXPECT_FALSE(dialog.queryBox()->isEnabled());
    EXPECT_EQ(dialog.searchButton()->toolTip(), QStringLiteral("Lookups need online mode (Settings → General)"));
    EXPECT_EQ(dialog.resultsMessage()->text(), QStringLiteral("Lookups need online mode (Settings → General)."));
    EXPECT_FALSE(dialog.useButton()->isEnabled());
    // Lets pending work finish first; otherwise a call to the service that is still on its way
    // would be missed by the check below.
    test::drainPendingWork();
    EXPECT_TRUE(w.service.calls().isEmpty());
    EXPECT_FALSE(carriesUserDecision(w.movieRow(film.id)));
    EXPECT_EQ(w.movieRow(film.id).title, QStringLiteral("X"));
}

TEST(FixMatchDialog, SearchStatesAndAResultWithoutAnId)
{
    ReviewWorld w;
    const db::LibraryMovie film =
        w.addMovie(QStringLiteral("/films/y.mkv"), QStringLiteral("Nothing Here"), std::nullopt);
    FixMatchDialog dialog(w.links(), filmSubject(film));
    // Holds as long as the event loop has not run since construction, because the opening search
    // starts later.
    EXPECT_EQ(dialog.resultsMessage()->text(), QStringLiteral("Search to see candidates."));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog.resultsMessage()->text() != QStringLiteral("Search to see candidates."); }, 5000));
    // A changed message alone does not prove that the search is over, so the button is awaited too
    // before the final text is compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.searchButton()->isEnabled(); }, 5000));
    EXPECT_EQ(dialog.resultsMessage()->text(),
              QStringLiteral("No results. Try fewer words, a different spelling, or leave the year blank."));

    // Two results: none chosen until a click; an empty query does nothing.
    Json noId = Json::object();
    noId["name"] = "No Id";
    w.service.setSearch("two", Json::array({filmRecord(1, "One", "1990"), filmRecord(2, "Two", "1991")}));
    dialog.queryBox()->setText(QStringLiteral("  "));
    // The opening search has already called the service, so the blank query is judged by the count
    // staying the same and not by it being zero.
    const int callsBefore = int(w.service.calls().size());
    dialog.runSearch();
    test::drainPendingWork();
    EXPECT_EQ(int(w.service.calls().size()), callsBefore);
    dialog.queryBox()->setText(QStringLiteral("two"));
    dialog.runSearch();
    ASSERT_TRUE(waitForResults(dialog, 2));
    // A single result would have been chosen at once. With two the user has to pick, so the button
    // stays off until a row is current.
    EXPECT_FALSE(dialog.useButton()->isEnabled());
    dialog.resultList()->setCurrentRow(1);
    EXPECT_TRUE(dialog.useButton()->isEnabled());
    // Choosing a row is not yet a decision; nothing is stored until the use button is clicked.
    EXPECT_FALSE(carriesUserDecision(w.movieRow(film.id)));
}

TEST(FixMatchDialog, AnEpisodeTakesTheTypedNumbersAndAnotherShowsIds)
{
    ReviewWorld w;
    // The first row of Known has no id and the second has 606. Taking the first row found would
    // leave the moved episode without an id.
    w.addEpisode(QStringLiteral("/tv/Known/1.mkv"), QStringLiteral("Known"), 1, 1, std::nullopt);
    const db::LibraryEpisode known =
        w.addEpisode(QStringLiteral("/tv/Known/2.mkv"), QStringLiteral("Known"), 1, 2, 606);
    const db::LibraryEpisode row =
        w.addEpisode(QStringLiteral("/tv/Mystery/file.mkv"), QStringLiteral("Mystery"), std::nullopt, std::nullopt);
    FixMatchDialogLinks links = w.links();
    // The dialog gets the shows it can offer from this callback. It captures the world by
    // reference, so the world has to outlive the dialog.
    links.libraryEpisodes = [&w] { return w.episodes(); };
    FixMatchDialog dialog(links, episodeSubject(row));
    EXPECT_EQ(dialog.showChoice()->currentText(), QStringLiteral("Mystery"));
    EXPECT_FALSE(dialog.useButton()->isEnabled()) << "no season and episode yet";
    dialog.seasonBox()->setValue(2);
    // A season without an episode number is not enough; both are needed before the button comes
    // on.
    EXPECT_FALSE(dialog.useButton()->isEnabled());
    dialog.episodeBox()->setValue(5);
    EXPECT_TRUE(dialog.useButton()->isEnabled());
    // Switching the show after the numbers are typed must keep them: the result is season 2,
    // episode 5 of Known.
    dialog.showChoice()->setCurrentText(QStringLiteral("Known"));
    dialog.useButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.outcome().has_value(); }, 5000));
    EXPECT_EQ(dialog.outcome()->message,
              QStringLiteral("Now S02E05 of \"Known\". Send the file to the Sortbay if its name should follow."));
    // Typing numbers for one episode does not ask for the library to be identified again, unlike
    // matching a film from a search.
    EXPECT_FALSE(dialog.outcome()->reidentifyLibrary);
    const db::LibraryEpisode after = w.episodeRow(row.id);
    EXPECT_TRUE(carriesUserDecision(after));
    EXPECT_EQ(after.showName, QStringLiteral("Known"));
    EXPECT_EQ(after.seriesTvdbId, known.seriesTvdbId) << "the show's row with a TheTVDB id represents it";
    EXPECT_EQ(after.season, 2);
    EXPECT_EQ(after.episode, 5);
    EXPECT_TRUE(w.service.calls().isEmpty()) << "an episode opens without a search";
}

TEST(FixMatchDialog, ConfirmingAShowMarksEveryRowAndAWalkStepOffersSkip)
{
    ReviewWorld w;
    const db::LibraryEpisode a =
        w.addEpisode(QStringLiteral("/tv/Lib/Show/Season 1/a.mkv"), QStringLiteral("Show"), 1, 1, 3);
    const db::LibraryEpisode b = w.addEpisode(QStringLiteral("/tv/Lib/Show/Season 2/b.mkv"), QStringLiteral("Show"), 2,
                                              1, 3, QStringLiteral("Matched"), 90);
    const db::LibraryEpisode c = w.addEpisode(QStringLiteral("/tv/Lib/Show/Season 2/c.mkv"), QStringLiteral("Show"), 2,
                                              2, 3, QStringLiteral("Matched"), 30);
    // Offline, because confirming or skipping changes or leaves what is already stored and needs
    // no lookup.
    w.online = false;
    FixMatchSubject s;
    s.kind = FixMatchKind::show;
    s.showName = QStringLiteral("Show");
    s.episodes = {a, b, c};
    // The walk counts from 1, so 2 of 2 is the last step. That is why skipping here offers to
    // finish.
    s.walkIndex = 2;
    s.walkCount = 2;
    FixMatchDialog dialog(w.links(), s);
    EXPECT_EQ(dialog.title(), QStringLiteral("Fix match — 2 of 2 · Show"));
    ASSERT_NE(dialog.skipButton(), nullptr);
    EXPECT_EQ(dialog.skipButton()->toolTip(), QStringLiteral("Leave this one as it is and finish."));
    EXPECT_EQ(dialog.closeButton()->text(), QStringLiteral("Stop"));
    const QList<std::pair<QString, QString>> panel = dialog.panelRows();
    ASSERT_EQ(panel.size(), 5);
    // Three episodes lie in two different seasons, 1 and 2, which gives "3 in 2 seasons".
    EXPECT_EQ(panel[1].second, QStringLiteral("3 in 2 seasons"));
    // The rows lie in different season folders, and the panel shows the folder of the first one,
    // a.
    EXPECT_EQ(panel[2].second, QStringLiteral("Show/Season 1"));
    EXPECT_EQ(panel[3].second, QStringLiteral("TVDB 3"));
    // The confident row b at 90 does not hide a doubtful one: the 30 given to c is what the panel
    // reports, even though c's status is Matched.
    EXPECT_EQ(panel[4].second, QStringLiteral("Needs verification (30% sure)"));
    dialog.confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.outcome().has_value(); }, 5000));
    EXPECT_EQ(dialog.outcome()->message, QStringLiteral("Marked as correct."));
    EXPECT_TRUE(dialog.outcome()->markedCorrect);
    // Confirming leaves names and ids as they were, so there is no file whose name would have to
    // follow.
    EXPECT_TRUE(dialog.outcome()->pathsToQueue.isEmpty());
    // The confirmation has to reach the rows of both seasons, not just the first row the panel
    // describes.
    for (const qint64 id : {a.id, b.id, c.id})
        EXPECT_TRUE(carriesUserDecision(w.episodeRow(id)));

    // A second dialog is needed because the first already has its outcome. Skipping stores
    // nothing, so its outcome is there right after the click, without a wait.
    FixMatchDialog walk(w.links(), s);
    walk.skipButton()->click();
    ASSERT_TRUE(walk.outcome());
    EXPECT_TRUE(walk.outcome()->skipped);
    EXPECT_TRUE(walk.outcome()->message.isEmpty());
}

TEST(FixMatchDialog, FolderTailsAndIds)
{
    EXPECT_EQ(folderTail(QStringLiteral("/a/b/c/file.mkv")), QStringLiteral("b/c"));
    // With a single folder there are no two parts to join, so the whole folder path is shown, with
    // its leading slash. One level more gives "a/b" without it.
    EXPECT_EQ(folderTail(QStringLiteral("/a/file.mkv")), QStringLiteral("/a"));
    EXPECT_EQ(folderTail(QStringLiteral("/a/b/file.mkv")), QStringLiteral("a/b"));
    EXPECT_EQ(matchIdsText(5, 6), QStringLiteral("TVDB 5 · TMDB 6"));
    // A zero id counts as missing, and with neither id left the text is "none".
    EXPECT_EQ(matchIdsText(0, std::nullopt), QStringLiteral("none"));
    EXPECT_EQ(matchIdsText(std::nullopt, 9), QStringLiteral("TMDB 9"));
}

TEST(FixMatchDialog, WhatATabAsksToFixBecomesShows)
{
    // The id is also used in the path, so each row gets a file of its own, such as /tv/2.mkv for
    // id 2.
    const auto row = [](const char* show, qint64 id) {
        db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/%1.mkv").arg(id));
        e.id = id;
        e.showName = QString::fromLatin1(show);
        return e;
    };
    // A show of one file is still the show, so it can be told it is a film.
    const QList<FixMatchSubject> one = fixMatchSubjectsForShows({QStringLiteral("a")}, {row("A", 1)});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].kind, FixMatchKind::show);
    // The request was for "a" and the row says "A": the lookup ignores case, and the subject takes
    // the row's spelling.
    EXPECT_EQ(one[0].showName, QStringLiteral("A"));
    EXPECT_EQ(one[0].episodes.size(), 1);

    // A year in brackets does not make another show, so "A (2010)" joins the two rows called "A".
    // The subject is called "A" although the row with the year comes first.
    const QList<FixMatchSubject> show =
        fixMatchSubjectsForShows({QStringLiteral("a")}, {row("A (2010)", 1), row("A", 2), row("A", 3)});
    ASSERT_EQ(show.size(), 1);
    EXPECT_EQ(show[0].kind, FixMatchKind::show);
    EXPECT_EQ(show[0].showName, QStringLiteral("A"));
    EXPECT_EQ(show[0].episodes.size(), 3);

    // The rows of A are not next to each other, so grouping must not depend on neighbours. Here A
    // gets rows 1 and 3, and B gets row 2.
    const QList<FixMatchSubject> two =
        fixMatchSubjectsForShows({QStringLiteral("a"), QStringLiteral("b")}, {row("A", 1), row("B", 2), row("A", 3)});
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].showName, QStringLiteral("A"));
    EXPECT_EQ(two[0].episodes.size(), 2);
    EXPECT_EQ(two[1].showName, QStringLiteral("B"));
    EXPECT_TRUE(fixMatchSubjectsForShows({}, {}).isEmpty());
}

TEST(FixMatchDialog, TheShowsToMoveToAreOneRowPerNamePreferringATheTvdbId)
{
    ReviewWorld w;
    w.addEpisode(QStringLiteral("/tv/a1.mkv"), QStringLiteral("A"), 1, 1, std::nullopt);
    const db::LibraryEpisode withId = w.addEpisode(QStringLiteral("/tv/a2.mkv"), QStringLiteral("A"), 1, 2, 70);
    // Trimmed, this is the same show as "A". Its id 71 arrives after 70 and does not replace it,
    // so the first row with a TheTVDB id wins.
    w.addEpisode(QStringLiteral("/tv/a3.mkv"), QStringLiteral(" A "), 1, 3, 71);
    const db::LibraryEpisode b = w.addEpisode(QStringLiteral("/tv/b.mkv"), QStringLiteral("B"), 1, 1, std::nullopt);
    // A name of spaces is no show to move to, and having id 5 does not save the row.
    w.addEpisode(QStringLiteral("/tv/blank.mkv"), QStringLiteral("  "), 1, 1, 5);
    const QList<db::LibraryEpisode> rows = await(libraryShowRows(w.database()));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, withId.id);
    // B has no id at all but is still listed, since having an id is a preference between rows of
    // one name and not a condition.
    EXPECT_EQ(rows[1].id, b.id);
    const auto byName = libraryShowsByName(rows);
    ASSERT_EQ(byName.size(), 2);
    EXPECT_EQ(byName[0].first, QStringLiteral("A"));
    EXPECT_EQ(byName[0].second.seriesTvdbId, 70);
}

TEST(FixMatchDialog, HomeVideosAreMovedToTheKindAndTitleTheUserPicks)
{
    ReviewWorld w;
    // The key is the first file's name without its extension, which is also the title the dialog
    // shows for both files.
    w.service.setSearch("Beach day", Json::array({filmRecord(31, "Right Film", "2001")}));
    const db::LibraryMediaItem a =
        w.addHomeVideo(QStringLiteral("/home/clips/Beach day.mp4"), QStringLiteral(" In a Home media folder. "));
    const db::LibraryMediaItem b = w.addHomeVideo(QStringLiteral("/home/clips/Beach day 2.mp4"));
    FixMatchSubject subject;
    subject.kind = FixMatchKind::homeVideo;
    subject.homeVideos = {a, b};
    FixMatchDialog dialog(w.links(), subject);
    EXPECT_EQ(dialog.title(), QStringLiteral("This is a TV show or movie — Beach day"));
    // isHidden tells whether the button itself was hidden. isVisible would also be false for a
    // button that is merely inside a dialog not on screen.
    EXPECT_TRUE(dialog.confirmButton()->isHidden());
    EXPECT_TRUE(dialog.homeVideoAsTv());
    EXPECT_TRUE(dialog.kindTab(true)->isSelectedTab());
    const QList<std::pair<QString, QString>> panel = dialog.panelRows();
    ASSERT_EQ(panel.size(), 5);
    EXPECT_EQ(panel[0], std::make_pair(QStringLiteral("Files"), QStringLiteral("2")));
    EXPECT_EQ(panel[2], std::make_pair(QStringLiteral("Folder"), QStringLiteral("home/clips")));
    // The stored reason has a space at either end, which the panel trims away.
    EXPECT_EQ(panel[3], std::make_pair(QStringLiteral("Why it is here"), QStringLiteral("In a Home media folder.")));
    EXPECT_EQ(panel[4], std::make_pair(QStringLiteral("Going to"), QStringLiteral("TV Shows")));
    // Switching to Movie forgets the results and searches nothing by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.searchButton()->isEnabled(); }, 5000));
    // The opening search has ended by now, so none of its results can arrive after the switch and
    // refill the list.
    dialog.kindTab(false)->click();
    EXPECT_FALSE(dialog.homeVideoAsTv());
    EXPECT_TRUE(dialog.searchesFilms());
    EXPECT_EQ(dialog.resultList()->count(), 0);
    EXPECT_EQ(dialog.panelRows()[4].second, QStringLiteral("Movies"));
    // The same words have to be searched again as a film, because a result found for a show is of
    // no use once the kind is Movie.
    dialog.runSearch();
    ASSERT_TRUE(waitForResults(dialog, 1));
    dialog.useButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.outcome().has_value(); }, 5000));
    EXPECT_EQ(dialog.outcome()->message,
              QStringLiteral("Moved 2 files to Movies as \"Right Film\". Send them to the Sortbay if their names "
                             "should follow."));
    // One choice applies to both files, so both paths are offered, in the order of the subject's
    // rows.
    EXPECT_EQ(dialog.outcome()->pathsToQueue, QStringList({a.filePath, b.filePath}));
    EXPECT_TRUE(dialog.outcome()->reidentifyLibrary);
    // A move and not a copy: both rows have left the home videos.
    EXPECT_EQ(w.homeMediaRows(), 0);
}

TEST(FixMatchDialog, NotAShowSendsTheFilesToTheSortbayOrListsAFilmAsAnEpisode)
{
    ReviewWorld w;
    w.online = false;
    QTemporaryDir dir;
    QList<db::LibraryEpisode> rows;
    for (const char* name : {"a.mkv", "b.mkv"}) {
        const QString path = dir.path() + QStringLiteral("/Show/Season 1/") + QString::fromLatin1(name);
        // QFile creates a missing file when opened for writing but not a missing folder, so the
        // path has to exist first.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The list grows with each file, so size plus 1 numbers the episodes 1 and 2.
        rows << w.addEpisode(path, QStringLiteral("Show"), 1, int(rows.size()) + 1, 3);
    }
    FixMatchSubject s;
    s.kind = FixMatchKind::show;
    s.showName = QStringLiteral("Show");
    s.episodes = rows;
    FixMatchDialog dialog(w.links(), s);
    EXPECT_EQ(dialog.tab(), 0);
    dialog.chooseTab(1);
    EXPECT_EQ(dialog.tab(), 1);
    EXPECT_EQ(dialog.otherShowChoice(), nullptr) << "moving to another show needs the move services";
    ASSERT_NE(dialog.notAShowButton(), nullptr);
    EXPECT_EQ(dialog.notAShowButton()->text(), QStringLiteral("Send 2 files to the Sortbay"));
    dialog.chooseNotAShowOption(QStringLiteral("movie"));
    EXPECT_FALSE(dialog.notAShowButton()->isEnabled()) << "a movie is a single file";
    dialog.chooseNotAShowOption(QStringLiteral("sortbay"));
    ASSERT_TRUE(dialog.notAShowButton()->isEnabled());
    dialog.notAShowButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.outcome().has_value(); }, 5000));
    EXPECT_EQ(dialog.outcome()->message, QStringLiteral("Sent 2 files to the Sortbay to re-identify."));
    EXPECT_TRUE(dialog.outcome()->queuedInSortbay);
    EXPECT_FALSE(dialog.outcome()->warning);
    // The files change tables: both episode rows are gone and two media items stand in their
    // place.
    EXPECT_TRUE(w.episodes().isEmpty());
    EXPECT_EQ(await(w.database().selectRecords<db::MediaItem>()).size(), 2);

    // A film whose file name carries S01E03.
    const db::LibraryMovie film = w.addMovie(QStringLiteral("/films/Show.S01E03.mkv"), QStringLiteral("Show"), {});
    FixMatchSubject f;
    f.kind = FixMatchKind::movie;
    f.film = film;
    FixMatchDialog filmDialog(w.links(), f);
    filmDialog.chooseTab(1);
    // For a film the same tab offers the opposite move, and it is already chosen, so no option has
    // to be picked first.
    EXPECT_EQ(filmDialog.notAShowButton()->text(), QStringLiteral("Treat this file as an episode"));
    filmDialog.notAShowButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return filmDialog.outcome().has_value(); }, 5000));
    EXPECT_EQ(filmDialog.outcome()->message, QStringLiteral("Now listed under TV Shows."));
    // The film row has to go when the episode row appears, or the one file would be listed in both
    // places.
    EXPECT_TRUE(await(w.database().selectRecords<db::LibraryMovie>()).isEmpty());
    ASSERT_EQ(w.episodes().size(), 1);
    EXPECT_EQ(w.episodes().front().filePath, QStringLiteral("/films/Show.S01E03.mkv"));
}

TEST(FixMatchDialog, AFilmListedAsAOneFileShowIsListedUnderMoviesAgain)
{
    ReviewWorld w;
    w.online = false;
    const QString path = QStringLiteral("/films/Heat (1995)/Heat.1995.mkv");
    FixMatchDialog toShow(w.links(), filmSubject(w.addMovie(path, QStringLiteral("Heat"), QStringLiteral("1995"))));
    toShow.chooseTab(1);
    // The option has the same key in both directions. For a film subject it lists the file as an
    // episode, and for a show of one file it lists it as a movie.
    toShow.chooseNotAShowOption(QStringLiteral("movie"));
    toShow.notAShowButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toShow.outcome().has_value(); }, 5000));
    ASSERT_EQ(w.episodes().size(), 1);

    // The TV Shows tab asks to fix the show it now lists, with its one file.
    const db::LibraryEpisode row = w.episodes().front();
    // The subject is built from the row as stored after the first move, so the way back starts
    // from what the library now holds.
    const QList<FixMatchSubject> subjects = fixMatchSubjectsForShows({row.showName.value_or(QString())}, {row});
    ASSERT_EQ(subjects.size(), 1);
    FixMatchDialog back(w.links(), subjects[0]);
    EXPECT_EQ(back.tab(), 0);
    back.chooseTab(1);
    back.chooseNotAShowOption(QStringLiteral("movie"));
    ASSERT_NE(back.notAShowButton(), nullptr);
    EXPECT_EQ(back.notAShowButton()->text(), QStringLiteral("Treat this file as a movie"));
    // Enabled because the show has one file; a show of two files has this option turned off.
    ASSERT_TRUE(back.notAShowButton()->isEnabled());
    back.notAShowButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return back.outcome().has_value(); }, 5000));
    EXPECT_EQ(back.outcome()->message, QStringLiteral("Now listed under Movies."));
    EXPECT_TRUE(back.outcome()->reidentifyLibrary);
    EXPECT_TRUE(w.episodes().isEmpty());
    const QList<db::LibraryMovie> films = await(w.database().selectRecords<db::LibraryMovie>());
    ASSERT_EQ(films.size(), 1);
    // The round trip moves rows and not files, so the film has the same path as at the start.
    EXPECT_EQ(films.front().filePath, path);
}

TEST(FixMatchDialog, ASuspectedShowOfSeveralOpensOnNotAShow)
{
    ReviewWorld w;
    w.online = false;
    // The Suspect status on a single row is what makes its show open on the second tab; B keeps
    // the default status.
    const db::LibraryEpisode a =
        w.addEpisode(QStringLiteral("/tv/A/a.mkv"), QStringLiteral("A"), 1, 1, 3, QStringLiteral("Suspect"));
    const db::LibraryEpisode b = w.addEpisode(QStringLiteral("/tv/B/b.mkv"), QStringLiteral("B"), 1, 1, 4);
    const QList<FixMatchSubject> subjects =
        fixMatchSubjectsForShows({QStringLiteral("A"), QStringLiteral("B")}, {a, b});
    ASSERT_EQ(subjects.size(), 2);
    EXPECT_TRUE(subjects[0].startInNotAShow);
    EXPECT_FALSE(subjects[1].startInNotAShow);
    FixMatchDialog suspect(w.links(), subjects[0]);
    EXPECT_EQ(suspect.tab(), 1);
    // On the second tab there is no match to mark as correct, so the button is hidden; the show
    // that opens on the first tab still has it.
    EXPECT_TRUE(suspect.confirmButton()->isHidden());
    FixMatchDialog plain(w.links(), subjects[1]);
    EXPECT_EQ(plain.tab(), 0);
    EXPECT_FALSE(plain.confirmButton()->isHidden());
}

TEST(FixMatchDialog, ARematchThatDropsAChosenNameEndsInAWarningAndRelabelsTheQueue)
{
    ReviewWorld w;
    w.service.setSearch("F", Json::array({filmRecord(78, "G", "2003")}));
    const db::LibraryMovie film = w.addMovie(QStringLiteral("/films/F/f.mkv"), QStringLiteral("F"), {}, 77);
    // The chosen name hangs on TMDB id 77, and this film is the one row carrying it. Matching the
    // film to "G" leaves 77 unused, so the name is dropped.
    await(
        w.database().execute(QStringLiteral("INSERT INTO title_overrides (kind, tmdb_id, name, origin, updated_at) "
                                            "VALUES ('movie', 77, 'My F', 'typed', 0)")));
    int relabelled = 0;
    FixMatchDialogLinks links = w.links();
    links.relabelQueue = [&relabelled] { ++relabelled; };
    FixMatchDialog dialog(links, filmSubject(film));
    ASSERT_TRUE(waitForResults(dialog, 1));
    dialog.useButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.outcome().has_value(); }, 5000));
    const FixMatchOutcome& outcome = *dialog.outcome();
    // The match itself succeeded. The warning is there so that the user notices the lost name.
    EXPECT_TRUE(outcome.warning);
    EXPECT_EQ(outcome.message,
              QStringLiteral("Now matched to \"G\". Send the file to the Sortbay if its name should follow.") +
                  chosenNameDroppedNotice({QStringLiteral("My F")}));
    EXPECT_EQ(relabelled, 1) << "queued items take the change";
}

TEST(FixMatchDialog, ResultRowsShowThePostersOfTheirWebAddresses)
{
    ReviewWorld w;
    // The four records cover a poster that loads, an address that is not on the web, a web address
    // whose bytes are no picture, and no address at all.
    Json withPoster = filmRecord(1, "One", "1990");
    withPoster["image_url"] = "https://art.example/one.png";
    Json localAddress = filmRecord(2, "Two", "1991");
    localAddress["image_url"] = "file:///etc/passwd";
    Json broken = filmRecord(3, "Three", "1992");
    broken["image_url"] = "https://art.example/broken.png";
    w.service.setSearch("Pics", Json::array({withPoster, localAddress, broken, filmRecord(4, "Four", "1993")}));
    const db::LibraryMovie film = w.addMovie(QStringLiteral("/films/p.mkv"), QStringLiteral("Pics"), std::nullopt);
    QImage image(8, 12, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    // The buffer writes into png, so the array holds a complete encoded image after save, ready to
    // be copied into the callback below.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QStringList asked;
    FixMatchDialogLinks links = w.links();
    // The callback holds its own copy of the picture but appends to the test's list by reference,
    // so asked has to outlive the dialog.
    links.posterBytes = [&asked, png](QString url) -> QCoro::Task<std::optional<QByteArray>> {
        asked << url;
        co_return url.endsWith(QLatin1String("one.png")) ? std::optional<QByteArray>(png)
                                                         : std::optional<QByteArray>(QByteArray("not a picture"));
    };
    FixMatchDialog dialog(links, filmSubject(film));
    ASSERT_TRUE(waitForResults(dialog, 4));
    // Posters arrive after the rows are already in the list. Of the two addresses fetched one
    // yields a picture, so the count ends at 1.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.resultPostersShown() == 1, 5000);
    // The addresses are asked for in row order, and the one that failed to decode is still asked
    // for just once.
    EXPECT_EQ(asked, QStringList({QStringLiteral("https://art.example/one.png"),
                                  QStringLiteral("https://art.example/broken.png")}))
        << "only web addresses are fetched";
    EXPECT_FALSE(dialog.resultList()->item(0)->icon().isNull());
    EXPECT_FALSE(dialog.resultList()->item(3)->icon().isNull()) << "a row without a poster keeps its mark";
}
