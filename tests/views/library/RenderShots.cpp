// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Movies and TV Shows tabs, a show page and the two detail pages
// to PNG for a person to look at (PEL_SHOTS_DIR); compares nothing.

#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"

#include "library/metadata/MissingEpisodes.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/RenderShots.h"
#include "tests/support/LibrarySlotRecorder.h"
#include "tests/support/TestSupport.h"
#include "views/library/ui/ItemDetailsPane.h"
#include "views/library/ui/LibraryModels.h"
#include "views/library/ui/LibraryUpkeep.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::views {
namespace {

// Builds in-memory films and episodes, lays file facts and do-nothing actions over them, and saves
// pictures of the library screens in one state after another. Ids, paths and show names tie the
// pieces together: the facts point at rows by file path, and the tests select and open rows by the
// values these builders produce, so a changed title, year or loop bound can leave a picture
// without its badge or its page. The first test hands rows straight to the tabs, while the second
// fills a database and waits for the tab to read it.
QList<db::LibraryMovie> sampleFilms()
{
    const QStringList titles = {"The Matrix", "Another Earth",
                                "Heat",       "Blade Runner 2049",
                                "Arrival",    "A Very Long Film Title That Needs Two Lines To Fit",
                                "Zodiac",     "Up",
                                "Her",        "Moon"};
    QList<db::LibraryMovie> out;
    for (int i = 0; i < titles.size(); ++i) {
        db::LibraryMovie f;
        f.id = i + 1;
        f.title = titles[i];
        // The year is three apart from film to film and becomes part of the path. Heat has i = 2,
        // so 1995 + 6 gives 2001 and the path /media/library/Movies/Heat (2001)/Heat.mkv, which
        // the tab test spells out to select that film.
        f.year = QString::number(1995 + i * 3);
        f.fileName = titles[i] + QStringLiteral(".mkv");
        f.filePath = QStringLiteral("/media/library/Movies/%1 (%2)/%3").arg(titles[i], *f.year, f.fileName);
        // The remainders spread the states so that one screen shows a mix. Of i = 0 to 9, films 1,
        // 5 and 9 are unmatched, and 2 and 6 are matched with the low confidence of 52.
        f.matchStatus = i % 4 == 1 ? QStringLiteral("Unmatched") : QStringLiteral("Matched");
        f.matchConfidence = i % 4 == 2 ? 52 : 95;
        f.tmdbId = 600 + i;
        f.resolution = i % 2 ? QStringLiteral("1080p") : QStringLiteral("4K");
        f.videoCodec = i % 3 ? QStringLiteral("hevc") : QStringLiteral("h264");
        f.audioCodec = i % 2 ? QStringLiteral("eac3") : QStringLiteral("aac");
        f.audioChannels = 6;
        f.isHdr = i % 3 == 0;
        f.hdrFormat = f.isHdr ? QStringLiteral("dolbyVision") : QStringLiteral("none");
        // The cast comes before the multiplication because the sizes outgrow a 32-bit int from the
        // second film on: i = 1 gives 2200 * 1048576 = 2306867200 bytes.
        f.fileSize = qint64(1500 + i * 700) * 1048576;
        f.hasSubtitle = i % 2 == 0;
        f.subtitleLanguage = QStringLiteral("en");
        // Films with an even index carry two genres and the others one, so the grouped pictures
        // have films that belong to more than one genre.
        f.genresJson = i % 2 ? QStringLiteral("[\"Drama\"]") : QStringLiteral("[\"Science Fiction\",\"Drama\"]");
        f.integrityStatus = QStringLiteral("ok");
        f.qualityVerdict = i % 3 == 0 ? QStringLiteral("good") : QStringLiteral("largerThanNeeded");
        f.overview = QStringLiteral("A film about things that happen, told at some length so the text wraps.");
        f.runtimeMinutes = 90 + i * 7;
        f.frameRate = 23.976;
        f.bitrateKbps = 8000;
        f.addedAt = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
        out << f;
    }
    return out;
}

// Returns 48 rows over five shows, with ids running on from 1 in loop order. Other code here picks
// rows by index and by id, so the order of the loops is part of what the function promises.
QList<db::LibraryEpisode> sampleEpisodesForShots()
{
    QList<db::LibraryEpisode> out;
    const QStringList shows = {"Lost", "Severance", "The Expanse", "Mystery Folder", "Dark"};
    qint64 id = 0;
    for (int s = 0; s < shows.size(); ++s)
        for (int season = (s == 0 ? 0 : 1); season <= (s % 2 ? 1 : 3); ++season)
            for (int e = 1; e <= 4; ++e) {
                db::LibraryEpisode r;
                r.id = ++id;
                r.showName = shows[s];
                r.season = season;
                r.episode = e;
                r.episodeTitle = QStringLiteral("Episode title %1").arg(e);
                r.fileName = QStringLiteral("%1.S%2E%3.1080p.mkv").arg(shows[s]).arg(season).arg(e);
                r.filePath =
                    QStringLiteral("/media/library/TV/%1/Season %2/%3").arg(shows[s]).arg(season).arg(r.fileName);
                // Mystery Folder (s = 3) is the suspect match and The Expanse (s = 2) the matched
                // show with low confidence, which puts both states among the ordinary shows.
                r.matchStatus = s == 3 ? QStringLiteral("Suspect") : QStringLiteral("Matched");
                r.matchConfidence = s == 2 ? 55 : 90;
                // Lost becomes 100 and The Expanse 102. The missing-episode summaries in
                // linksWithFacts repeat these two ids, so both places have to change together.
                r.seriesTvdbId = 100 + s;
                r.resolution = QStringLiteral("1080p");
                r.videoCodec = QStringLiteral("hevc");
                r.audioCodec = QStringLiteral("truehd");
                r.hasSubtitle = e % 2;
                r.fileSize = 734003200;
                r.integrityStatus = QStringLiteral("ok");
                r.qualityVerdict = QStringLiteral("good");
                out << r;
            }
    return out;
}

// Duplicates, flagged audio, shrinkable files and missing episodes among the samples.
LibraryTabLinks linksWithFacts()
{
    // Shared ownership lets the returned links keep the facts alive after this function ends.
    auto facts = std::make_shared<LibraryFileFacts>();
    // The samples are built again only to read their paths. The builders give the same rows on
    // each call, so these paths equal those of the rows the tabs receive later.
    const QList<db::LibraryMovie> films = sampleFilms();
    const QList<db::LibraryEpisode> rows = sampleEpisodesForShots();
    // The numbers are copies per path: Heat has 2, the film with the long title 3, and the first
    // two season 0 episodes of Lost 2 each.
    facts->setCopiesByPath(
        {{films[2].filePath, 2}, {films[5].filePath, 3}, {rows[0].filePath, 2}, {rows[1].filePath, 2}});
    facts->setAudioFlagged({films[0].filePath, rows[2].filePath});
    // rows[0] also has copies, so one episode carries two marks at once. rows[5] is season 1,
    // episode 2 of Lost, the episode with id 6 that the tab test opens.
    facts->setShrinkable({films[3].filePath, rows[0].filePath, rows[5].filePath});
    // The facts receive the address of this scan, so it has to outlive the function. Being static,
    // it is filled by the lambda on the first call and shared by later ones.
    static LastMissingEpisodeScan last = [] {
        LastMissingEpisodeScan l;
        // The result starts out empty and has to be given a value before the loop can append
        // summaries through the arrow.
        l.result = MissingEpisodeScanResult{};
        // The tuples hold the names as plain character pointers, which gives both the same type
        // although the two names differ in length; a braced list in a range loop needs that.
        for (const auto& [name, id, missing] : {std::tuple{"Lost", 100, 3}, std::tuple{"The Expanse", 102, 1}}) {
            MissingEpisodesSummary s;
            s.name = QString::fromLatin1(name);
            s.seriesId = id;
            s.status = SeriesCompareStatus::hasMissing;
            s.missingCount = missing;
            l.result->summaries << s;
        }
        return l;
    }();
    facts->setMissingEpisodeScan(&last);
    // Every action offered, so that the screens show their buttons.
    static test::LibrarySlotRecorder recorder;
    LibraryTabLinks links = recorder.tabLinks();
    links.facts = facts;
    // These callbacks do nothing when they run. The pictures only need the actions to be present,
    // so a click in a rendered screen would have no effect.
    const FilmActionSlots::Films onFilms = [](QWidget*, QList<db::LibraryMovie>) {};
    const FilmActionSlots::Film onFilm = [](QWidget*, db::LibraryMovie) {};
    const ShowActionSlots::Shows onShows = [](QWidget*, QStringList, QList<db::LibraryEpisode>) {};
    const ShowActionSlots::Episode onEpisode = [](QWidget*, db::LibraryEpisode) {};
    const std::function<void(QWidget*)> onTab = [](QWidget*) {};
    const ShowInDuplicates onDuplicates = [](QWidget*, QString, QStringList) {};
    // The members are filled by position, with the third and fourth left empty. A change to the
    // order of members in LibraryUpkeepSlots has to be followed here.
    const LibraryUpkeepSlots upkeep{onTab, onTab, {}, {}, onTab, onTab};
    // A reference, so that the assignments below land in the links that are returned; a copy would
    // lose them.
    FilmActionSlots& f = links.films;
    f.organise = onFilms;
    f.name = f.markAsEpisode = f.reclassifyShowFolder = f.alignSubtitles = f.detectAdBreaks = onFilm;
    f.showSubtitleJobs = f.scanForNew = onTab;
    f.upkeep = upkeep;
    f.showInDuplicates = onDuplicates;
    ShowActionSlots& s = links.shows;
    s.merge = s.organise = s.name = s.moveToShow = s.removeSelected = s.openFolder = onShows;
    s.showSubtitleJobs = s.scanForNew = onTab;
    s.upkeep = upkeep;
    s.alignSubtitles = s.detectAdBreaks = onEpisode;
    s.showInDuplicates = onDuplicates;
    links.showPage = [](const QString&) {};
    return links;
}

// Saves one widget under a name for the given frame. A picture that cannot be saved marks the test
// as failed but does not stop it, so the remaining pictures are still made.
void shot(QWidget* w, const QString& name, const test::ShotFrame& frame)
{
    EXPECT_TRUE(test::saveShot(w, name, frame));
}

// Walks one Movies tab, one TV Shows tab and two dialogs through their states for each frame. The
// steps build on each other: view mode, filters and selection stay on the tab until a later line
// changes them, so moving a step changes the pictures after it.
TEST(RenderShots, MoviesAndTvShowsTabs)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    Q_UNUSED(dir);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        {
            MoviesTab tab(linksWithFacts());
            tab.setAutoFillBackground(true);
            tab.resize(frame.size);
            tab.show();
            // The window has to be on screen before it is drawn. Waiting here also runs the event
            // loop, which lets the first layout happen at the frame's size.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&tab));
            QList<db::LibraryMovie> films = sampleFilms();
            films[4].integrityStatus = QStringLiteral("StructuralError");
            // Only the file name changes, not the path. The facts are keyed by path, so this film
            // keeps its three copies along with the new mark.
            films[5].fileName = QStringLiteral("Her.S01E02.mkv");  // the "looks like a TV episode" mark
            tab.setFilms(films);
            // The selection follows setFilms because it names a film by its path, here the one
            // built for i = 2.
            tab.toggleSelected(QStringLiteral("/media/library/Movies/Heat (2001)/Heat.mkv"));
            shot(&tab, QStringLiteral("movies_cards"), frame);
            tab.setViewMode(ViewMode::list);
            shot(&tab, QStringLiteral("movies_list"), frame);
            {
                // A film with copies: its menu leads to Duplicates; its Subtitles entries open beside it.
                std::unique_ptr<QMenu> menu(tab.filmMenu(2, &tab));
                // popup returns at once, whereas exec would block until someone closed the menu
                // and the test would hang.
                menu->popup(tab.mapToGlobal(QPoint(40, 40)));
                shot(menu.get(), QStringLiteral("movie_menu"), frame);
                for (QAction* a : menu->actions())
                    if (a->menu() && a->text() == QLatin1String("Subtitles")) {
                        a->menu()->popup(tab.mapToGlobal(QPoint(40, 40)));
                        shot(a->menu(), QStringLiteral("movie_menu_subtitles"), frame);
                        // The submenu is closed by hand so that it does not stay open over the
                        // later pictures. Its parent menu goes with the unique_ptr at the end of
                        // the block, before the tab that is its parent widget.
                        a->menu()->close();
                    }
            }
            {
                // The drop-down of a row's all-actions button.
                std::unique_ptr<QMenu> menu(tab.filmActionsMenu(2, &tab));
                menu->popup(tab.mapToGlobal(QPoint(40, 40)));
                shot(menu.get(), QStringLiteral("movie_row_actions"), frame);
            }
            // All other filters keep their defaults, so grouping is the one thing that differs
            // from the earlier list. The same filters carry over to the cards picture after the
            // view mode changes.
            MovieFilters grouped;
            grouped.groupByGenre = true;
            tab.setFilters(grouped);
            shot(&tab, QStringLiteral("movies_list_grouped"), frame);
            tab.setViewMode(ViewMode::cards);
            shot(&tab, QStringLiteral("movies_cards_grouped"), frame);
            tab.openFilm(3);
            shot(&tab, QStringLiteral("movie_details"), frame);
            // The details page is left before the films are emptied, so the last picture shows the
            // empty list and not a film's page.
            tab.closeFilm();
            tab.setFilms({});
            shot(&tab, QStringLiteral("movies_empty"), frame);
        }
        {
            TvShowsTab tab(linksWithFacts());
            tab.setAutoFillBackground(true);
            tab.resize(frame.size);
            tab.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&tab));
            tab.setEpisodes(sampleEpisodesForShots());
            tab.toggleShow(QStringLiteral("Dark"));
            shot(&tab, QStringLiteral("tv_cards"), frame);
            tab.setViewMode(ViewMode::list);
            shot(&tab, QStringLiteral("tv_list"), frame);
            {
                std::unique_ptr<QMenu> menu(tab.showMenu(0, &tab));
                menu->popup(tab.mapToGlobal(QPoint(40, 40)));
                shot(menu.get(), QStringLiteral("tv_show_menu"), frame);
            }
            tab.openShow(QStringLiteral("Lost"));
            // Season 1 is toggled after the show is opened, since the season belongs to the page
            // of that show.
            tab.toggleSeason(1);
            shot(&tab, QStringLiteral("tv_show_page"), frame);
            tab.toggleListedEpisodes();
            shot(&tab, QStringLiteral("tv_show_page_selected"), frame);
            // The selection made for the previous picture is dropped first, so that it does not
            // carry over to the episode page.
            tab.clearEpisodeSelection();
            // Id 6 is season 1, episode 2 of Lost: four rows of season 0 come first, then episodes
            // 1 and 2 of season 1.
            tab.openEpisode(6);
            shot(&tab, QStringLiteral("tv_episode_details"), frame);
        }
        {
            const LibraryGaps gaps{12345, 3, 2, 1, 40, 1234};
            // The same flag goes to the dialog and to the preset choice, so that the ticked
            // options fit what the dialog offers in that state.
            FetchMissingDialog online(gaps, true, presetFetchChoice(gaps, true));
            online.show();
            shot(&online, QStringLiteral("fetch_missing"), frame);
            FetchMissingDialog offline(gaps, false, presetFetchChoice(gaps, false));
            offline.show();
            shot(&offline, QStringLiteral("fetch_missing_offline"), frame);
        }
    });
}

// A show page whose series and episode are in the metadata cache: the
// description under the counts and the episode's name, text and dates.
TEST(RenderShots, ShowPageAndEpisodeWithTheCachedDescriptions)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    Q_UNUSED(dir);
    // Declared outside the frame loop: the rows are written once and the tabs of the different
    // frames read them. It also outlives those tabs, which hold a pointer to it.
    dbtest::StartupDatabase database;
    db::CachedSeriesRow series;
    series.tvdbId = 7;
    series.name = QStringLiteral("Lost");
    series.overview = QStringLiteral(
        "After their plane crashes on a remote island, the survivors find that the island is not as empty as it "
        "looks. Old hatches, older radio calls and a smoke that moves on its own keep them from waiting quietly for "
        "a rescue, and each of them carries a past that the island seems to know about. Six seasons follow them "
        "there and back again.");
    syncWait(database->upsertCachedSeries(series));
    db::CachedEpisode cached;
    // The series number 7 links three things: the cached series, this cached episode and the
    // library rows below. If one differs, the page finds no description.
    cached.seriesTvdbId = 7;
    cached.season = 1;
    cached.episode = 2;
    cached.name = QStringLiteral("Pilot (Part 2)");
    cached.overview = QStringLiteral("The survivors split up: some climb to send a signal, some stay by the wreck.");
    cached.firstAired = QStringLiteral("2004-09-29");
    cached.runtime = 43;
    syncWait(database->replaceCachedEpisodes(7, {cached}));
    // Three episodes are in the library but only number 2 has cached text, which is why the loop
    // further down opens that one.
    for (int n = 1; n <= 3; ++n) {
        db::LibraryEpisode e =
            dbtest::libraryEpisode(QStringLiteral("/media/tv/Lost/Season 1/Lost.S01E0%1.mkv").arg(n));
        e.showName = QStringLiteral("Lost");
        e.seriesTvdbId = 7;
        e.season = 1;
        e.episode = n;
        e.matchStatus = QStringLiteral("Matched");
        e.resolution = QStringLiteral("1080p");
        syncWait(database->upsertLibraryEpisode(e));
    }
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        LibraryTabLinks links = linksWithFacts();
        // With a database in its links the tab loads its own rows, so there is no setEpisodes call
        // here.
        links.database = &*database;
        TvShowsTab tab(links);
        tab.setAutoFillBackground(true);
        tab.resize(frame.size);
        tab.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tab));
        // The rows arrive through the event loop, so the test polls for up to five seconds. It has
        // to be an ASSERT because the next line reads row 0; it leaves only this lambda, and the
        // frames that follow still run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab.showModel()->rowCount() == 1; }, 5000));
        tab.openShow(tab.showModel()->show(0).key);
        // The description is read after the page opens, and its widget may not exist yet, hence
        // the null test. A timeout is recorded, but the picture is still taken.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto* overview = tab.showPage()->findChild<QWidget*>(QStringLiteral("tv-show-overview"));
                return overview && overview->isVisible();
            },
            5000));
        shot(&tab, QStringLiteral("tv_show_page_described"), frame);
        for (const db::EpisodeListRow& e : tab.episodes())
            if (e.episode == 2)
                tab.openEpisode(e.id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab.detailsPane()->details().description.has_value(); }, 5000));
        shot(&tab, QStringLiteral("tv_episode_described"), frame);
    });
    // The tabs are gone by now, but reads they started may not be. Each round passes one query
    // through the database and then lets pending work run, and it is repeated in case handled work
    // starts another read.
    for (int i = 0; i < 5; ++i) {
        syncWait(database->select(QStringLiteral("SELECT 1")));
        test::drainPendingWork();
    }
}

}  // namespace
}  // namespace pel::views
