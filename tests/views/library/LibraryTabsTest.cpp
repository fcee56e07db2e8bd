// SPDX-License-Identifier: GPL-3.0-or-later
// The Movies and TV Shows tabs on their models: what they list, the search
// and view switches, the selection, the show page with its seasons, the
// details of a film and of an episode, the copy entries, and the live lists
// over a real library database.

#include "views/library/ui/ItemDetailsPane.h"
#include "views/library/ui/LibraryDelegates.h"
#include "views/library/ui/LibraryItemActionBar.h"
#include "views/library/ui/LibraryModels.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"
#include "views/vestibra/ui/VestibraStorageScreen.h"

#include "core/guard/PathAccessGuard.h"
#include "core/theme/AppPalette.h"
#include "core/types/PreferencesAccess.h"
#include "library/metadata/MissingEpisodes.h"
#include "library/metadata/PosterArtService.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NavigationPane.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pel::views {
namespace {

db::LibraryMovie film(qint64 id, const QString& title, const QString& status = QStringLiteral("Matched"))
{
    db::LibraryMovie f;
    f.id = id;
    f.title = title;
    f.fileName = title + QStringLiteral(".mkv");
    f.filePath = QStringLiteral("/lib/Movies/") + f.fileName;
    f.extension = QStringLiteral("mkv");
    f.matchStatus = status;
    f.tmdbId = 100 + id;
    f.year = QStringLiteral("2010");
    f.integrityStatus = QStringLiteral("Unknown");
    f.qualityVerdict = QStringLiteral("unknown");
    return f;
}

db::LibraryEpisode episode(qint64 id, const QString& show, int season, int number)
{
    db::LibraryEpisode e;
    e.id = id;
    e.showName = show;
    e.season = season;
    e.episode = number;
    e.fileName = QStringLiteral("%1.S%2E%3.mkv").arg(show).arg(season).arg(number);
    e.filePath = QStringLiteral("/lib/TV/%1/Season %2/%3").arg(show).arg(season).arg(e.fileName);
    e.extension = QStringLiteral("mkv");
    e.matchStatus = QStringLiteral("Matched");
    e.seriesTvdbId = 7;
    e.integrityStatus = QStringLiteral("Unknown");
    e.qualityVerdict = QStringLiteral("unknown");
    return e;
}

QStringList copyEntries(QMenu* menu)
{
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == QStringLiteral("Copy")) {
            QStringList out;
            for (QAction* c : a->menu()->actions())
                out << c->text();
            return out;
        }
    return {};
}

void trigger(QMenu* menu, const QString& submenu, const QString& entry)
{
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == submenu)
            for (QAction* c : a->menu()->actions())
                if (c->text() == entry)
                    c->trigger();
}

// The tooltips an entry's badges, chips and marks carry where the view paints it.
QStringList spotTips(QListView* view, int row, QList<LibraryHotspot>* spots = nullptr)
{
    auto* delegate = qobject_cast<LibraryDelegate*>(view->itemDelegate());
    if (!delegate)
        return {};
    view->doItemsLayout();  // a view just switched to lays its items out later
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.widget = view;
    option.rect = view->visualRect(view->model()->index(row, 0));
    const QList<LibraryHotspot> found = delegate->hotspots(option, view->model()->index(row, 0));
    if (spots)
        *spots = found;
    QStringList tips;
    for (const LibraryHotspot& s : found)
        tips << s.tip;
    return tips;
}

struct TabsFixture : ::testing::Test {
    void SetUp() override
    {
        KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
    }
};

TEST_F(TabsFixture, MoviesTabListsSearchesSelectsAndOpensAFilm)
{
    MoviesTab tab({});
    QAbstractItemModelTester tester(tab.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    tab.resize(1000, 700);
    tab.show();
    EXPECT_EQ(tab.countLabel()->text(), QStringLiteral("Showing 0 of 0 movies"));
    EXPECT_FALSE(tab.selectAllBox()->isEnabled());

    tab.setFilms({film(1, "The Matrix"), film(2, "Another Earth", "Unmatched"), film(3, "Heat")});
    EXPECT_EQ(tab.countLabel()->text(), QStringLiteral("Showing 3 of 3 movies"));
    EXPECT_EQ(tab.model()->rowCount(), 3);
    EXPECT_EQ(tab.model()->index(0, 0).data().toString(), QStringLiteral("Another Earth (2010)"));
    EXPECT_TRUE(tab.cardsView()->isVisible()) << "cards are the first view";
    QTest::mouseClick(tab.findChild<QToolButton*>(QStringLiteral("movies-view-list")), Qt::LeftButton);
    EXPECT_TRUE(tab.listView()->isVisible());

    QStringList labels;
    for (const ListFilter& f : tab.filterBar()->filters())
        labels << f.label;
    EXPECT_EQ(labels, (QStringList{"match status", "resolution", "codec", "HDR", "group by"}));

    // The search applies once typing pauses.
    QTest::keyClicks(tab.filterBar()->searchBox(), QStringLiteral("MATRIX"));
    EXPECT_EQ(tab.view().shown.size(), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab.view().shown.size() == 1; }, 2000));
    EXPECT_EQ(tab.countLabel()->text(), QStringLiteral("Showing 1 of 3 movies"));

    // A click on a row's box selects it; the box over the list selects what is shown.
    const QRect first = tab.listView()->visualRect(tab.model()->index(0, 0));
    QTest::mouseClick(tab.listView()->viewport(), Qt::LeftButton, {}, first.topLeft() + QPoint(12, 18));
    EXPECT_EQ(tab.selectedPaths(), QSet<QString>{QStringLiteral("/lib/Movies/The Matrix.mkv")});
    EXPECT_EQ(tab.selectAllBox()->checkState(), Qt::Checked);
    EXPECT_EQ(tab.selectedLabel()->text(), QStringLiteral("1 selected"));
    tab.setFilters({});
    EXPECT_EQ(tab.selectAllBox()->checkState(), Qt::PartiallyChecked);
    tab.toggleSelectAllVisible();
    EXPECT_EQ(tab.selectedPaths().size(), 3);
    tab.toggleSelectAllVisible();
    EXPECT_TRUE(tab.selectedPaths().isEmpty());

    // A click elsewhere on the row opens the film's details; Back returns.
    QTest::mouseClick(tab.listView()->viewport(), Qt::LeftButton, {}, first.center() + QPoint(100, 0));
    ASSERT_EQ(tab.currentPage(), tab.detailsPane());
    EXPECT_EQ(tab.detailsPane()->titleLabel()->text(), QStringLiteral("Another Earth (2010)"));
    EXPECT_EQ(tab.detailsPane()->details().facts.first().second, QStringLiteral("No match found"));
    QTest::mouseClick(tab.detailsPane()->backButton(), Qt::LeftButton);
    EXPECT_NE(tab.currentPage(), tab.detailsPane());

    // A film that leaves the library closes its details and its selection.
    tab.toggleSelected(QStringLiteral("/lib/Movies/Heat.mkv"));
    tab.openFilm(3);
    tab.setFilms({film(1, "The Matrix")});
    EXPECT_NE(tab.currentPage(), tab.detailsPane());
    EXPECT_TRUE(tab.selectedPaths().isEmpty());
}

TEST_F(TabsFixture, AnOpenFilmOrEpisodeOffersItsActionsOnItself)
{
    QList<QList<qint64>> filmCalls;
    LibraryTabLinks links;
    links.films.fixMatch = [&](QWidget*, QList<db::LibraryMovie> films) {
        QList<qint64> ids;
        for (const db::LibraryMovie& f : films)
            ids << f.id;
        filmCalls << ids;
    };
    MoviesTab movies(links);
    db::LibraryMovie gone = film(2, "Heat");
    gone.isMissing = true;
    movies.setFilms({film(1, "The Matrix"), gone});
    movies.openFilm(2);
    auto* bar = qobject_cast<library_view::LibraryItemActionBar*>(movies.detailsPane()->actionBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->button(library_view::LibraryItemAction::Play)->text(), QStringLiteral("Play — the file is missing"));
    EXPECT_TRUE(bar->button(library_view::LibraryItemAction::Rename)->text().endsWith("not available yet"));
    QAction* fix = bar->moreMenu()->actions().value(1);
    ASSERT_TRUE(fix && fix->isEnabled());
    fix->trigger();
    EXPECT_EQ(filmCalls, QList<QList<qint64>>{{2}}) << "only the open film";
    // Another film gets a bar of its own, with its own file's state.
    QPointer<QWidget> first(bar);
    movies.openFilm(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 2000));
    auto* other = qobject_cast<library_view::LibraryItemActionBar*>(movies.detailsPane()->actionBar());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->button(library_view::LibraryItemAction::Play)->text(), QStringLiteral("Play — not available yet"));

    QList<QStringList> showCalls;
    LibraryTabLinks showLinks;
    showLinks.shows.removeOrDelete = [&](QWidget*, QStringList keys, QList<db::LibraryEpisode> rows) {
        QStringList seen = keys;
        for (const db::LibraryEpisode& r : rows)
            seen << r.fileName;
        showCalls << seen;
    };
    TvShowsTab shows(showLinks);
    shows.setEpisodes({episode(1, "Alpha", 1, 1), episode(2, "Alpha", 1, 2)});
    shows.openShow(QStringLiteral("Alpha"));
    ASSERT_TRUE(shows.openShowKey());
    shows.openEpisode(2);
    auto* episodeBar = qobject_cast<library_view::LibraryItemActionBar*>(shows.detailsPane()->actionBar());
    ASSERT_NE(episodeBar, nullptr);
    episodeBar->moreMenu()->actions().last()->trigger();
    EXPECT_EQ(showCalls, (QList<QStringList>{{*shows.openShowKey(), QStringLiteral("Alpha.S1E2.mkv")}}));
}

TEST_F(TabsFixture, MovieCopyEntriesPutTheValuesOnTheClipboard)
{
    MoviesTab tab({});
    db::LibraryMovie f = film(1, "Heat");
    tab.setFilms({f});
    std::unique_ptr<QMenu> menu(tab.filmMenu(0, &tab));
    EXPECT_EQ(copyEntries(menu.get()), (QStringList{"Title", "Filename", "Full path", "TMDB ID (101)"}));
    trigger(menu.get(), "Copy", "Full path");
    EXPECT_EQ(QApplication::clipboard()->text(), f.filePath);
    trigger(menu.get(), "Copy", "TMDB ID (101)");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("101"));
    f.tmdbId.reset();
    tab.setFilms({f});
    menu.reset(tab.filmMenu(0, &tab));
    EXPECT_EQ(copyEntries(menu.get()), (QStringList{"Title", "Filename", "Full path"}));
}

TEST_F(TabsFixture, MoviesGroupByGenreFoldsAGroupOnItsHeader)
{
    MoviesTab tab({});
    QAbstractItemModelTester tester(tab.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    tab.resize(1000, 700);
    tab.show();
    QList<db::LibraryMovie> films = {film(1, "A"), film(2, "B"), film(3, "C")};
    films[0].genresJson = QStringLiteral("[\"Drama\"]");
    films[1].genresJson = QStringLiteral("[\"Drama\"]");
    tab.setFilms(films);
    tab.setViewMode(ViewMode::list);
    MovieFilters f;
    f.groupByGenre = true;
    tab.setFilters(f);
    ASSERT_EQ(tab.model()->rowCount(), 5);
    EXPECT_EQ(tab.model()->index(0, 0).data(EntryKindRole).toString(), QStringLiteral("header"));
    const QRect header = tab.listView()->visualRect(tab.model()->index(0, 0));
    QTest::mouseClick(tab.listView()->viewport(), Qt::LeftButton, {}, header.center());
    EXPECT_TRUE(tab.filters().collapsedGenres.contains(QStringLiteral("Drama")));
    EXPECT_EQ(tab.model()->rowCount(), 3);
    tab.setViewMode(ViewMode::cards);
    EXPECT_TRUE(tab.cardsView()->isVisible());
}

TEST_F(TabsFixture, TvShowsTabOpensAShowWithFoldedSeasonsAndAnEpisode)
{
    TvShowsTab tab({});
    QAbstractItemModelTester shows(tab.showModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester episodes(tab.episodeModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    tab.resize(1000, 700);
    tab.show();
    EXPECT_EQ(tab.countLabel()->text(), QStringLiteral("Showing 0 of 0 shows"));
    QList<db::LibraryEpisode> rows = {episode(1, "Alpha", 1, 1), episode(2, "Alpha", 1, 2), episode(3, "Alpha", 2, 1),
                                      episode(4, "Beta", 1, 1)};
    rows[3].seriesTvdbId = 9;
    rows[1].episodeTitle = QStringLiteral("Second");
    tab.setEpisodes(rows);
    EXPECT_EQ(tab.countLabel()->text(), QStringLiteral("Showing 2 of 2 shows"));
    EXPECT_TRUE(tab.showCards()->isVisible());
    EXPECT_EQ(tab.showModel()->index(0, 0).data().toString(), QStringLiteral("Alpha"));

    // A click on a card opens its show: two seasons, both folded at first.
    const QRect card = tab.showCards()->visualRect(tab.showModel()->index(0, 0));
    QTest::mouseClick(tab.showCards()->viewport(), Qt::LeftButton, {}, card.center());
    ASSERT_EQ(tab.currentPage(), tab.showPage());
    EXPECT_EQ(tab.pageTitle()->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(tab.foldedSeasons(), (QSet<int>{1, 2}));
    EXPECT_EQ(tab.episodeModel()->rowCount(), 2) << "two season headers";
    EXPECT_FALSE(tab.collapseAllButton()->isEnabled());
    EXPECT_EQ(tab.episodeCountLabel()->text(), QStringLiteral("Showing 3 of 3 episodes"));

    // Its header opens season 1.
    const QRect header = tab.episodeList()->visualRect(tab.episodeModel()->index(0, 0));
    QTest::mouseClick(tab.episodeList()->viewport(), Qt::LeftButton, {}, header.center());
    EXPECT_EQ(tab.foldedSeasons(), QSet<int>{2});
    ASSERT_EQ(tab.episodeModel()->rowCount(), 4);
    EXPECT_EQ(tab.episodeModel()->index(2, 0).data().toString(), QStringLiteral("S01E02 — Second"));

    // The season choice narrows the page to one season: no headers then.
    tab.seasonChoice()->setCurrentIndex(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab.pageFilters().season == QStringLiteral("Season 2"); }, 2000));
    EXPECT_EQ(tab.episodeModel()->rowCount(), 1);
    EXPECT_EQ(tab.seasonChoice()->itemText(0), QStringLiteral("Any season"));
    tab.setPageFilters({});

    // An episode's details replace the page; its copy entries read back.
    const QRect row = tab.episodeList()->visualRect(tab.episodeModel()->index(2, 0));
    QTest::mouseClick(tab.episodeList()->viewport(), Qt::LeftButton, {}, row.center() + QPoint(100, 0));
    ASSERT_EQ(tab.currentPage(), tab.detailsPane());
    EXPECT_EQ(tab.detailsPane()->details().note.value_or(QString()), QStringLiteral("S01E02 · Second"));
    EXPECT_EQ(tab.detailsPane()->backButton()->toolTip(), QStringLiteral("Back to Alpha"));
    QTest::mouseClick(tab.detailsPane()->backButton(), Qt::LeftButton);
    EXPECT_EQ(tab.currentPage(), tab.showPage());
    std::unique_ptr<QMenu> menu(tab.episodeMenu(1, &tab));
    EXPECT_EQ(copyEntries(menu.get()),
              (QStringList{"Show name", "Episode title", "Filename", "Full path", "TVDB ID (7)"}));
    trigger(menu.get(), "Copy", "Show name");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Alpha"));

    // Escape leaves the show; the list is as it was.
    tab.showPage()->setFocus();
    QTest::keyClick(tab.episodeList(), Qt::Key_Escape);
    EXPECT_EQ(tab.currentPage(), tab.listPage());
    EXPECT_FALSE(tab.openShowKey());

    // Filters and selection of shows.
    ShowFilters f;
    f.searchText = QStringLiteral("bet");
    tab.setFilters(f);
    EXPECT_EQ(tab.countLabel()->text(), QStringLiteral("Showing 1 of 2 shows"));
    tab.toggleSelectAllListed();
    EXPECT_EQ(tab.selectedShows(), QSet<QString>{QStringLiteral("Beta")});
    tab.setEpisodes({rows[0]});
    EXPECT_TRUE(tab.selectedShows().isEmpty()) << "a show that left the library leaves the selection";
}

TEST_F(TabsFixture, TabsFollowTheLibraryDatabase)
{
    dbtest::StartupDatabase database;
    syncWait(database->allLibraryRoots());
    LibraryTabLinks links;
    links.database = &*database;
    links.waits = db::TableWatchWaits(std::chrono::milliseconds(50), std::chrono::milliseconds(20));
    MoviesTab movies(links);
    TvShowsTab shows(links);
    db::LibraryMovie f = film(0, "Heat");
    f.id = 0;
    syncWait(database->upsertLibraryMovie(f));
    db::LibraryEpisode e = episode(0, "Alpha", 1, 1);
    e.id = 0;
    syncWait(database->upsertLibraryEpisode(e));
    EXPECT_TRUE(QTest::qWaitFor([&] { return movies.view().total == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows.view().totalShows == 1; }, 5000));
    // One changed row reaches the list without anything else asking for it.
    f.title = QStringLiteral("Heat (Director's Cut)");
    syncWait(database->upsertLibraryMovie(f));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return movies.model()->rowCount() == 1 &&
                   movies.model()->index(0, 0).data().toString() == QStringLiteral("Heat (Director's Cut) (2010)");
        },
        5000));
}

TEST_F(TabsFixture, FileFactsReachRowsFiltersCardsAndDetails)
{
    auto facts = std::make_shared<LibraryFileFacts>();
    LibraryTabLinks links;
    links.facts = facts;
    MoviesTab movies(links);
    TvShowsTab shows(links);
    QList<db::LibraryMovie> films = {film(1, "Heat"), film(2, "Ronin")};
    films[0].integrityStatus = QStringLiteral("StructuralError");
    films[0].hasSubtitle = true;
    movies.setFilms(films);
    QList<db::LibraryEpisode> rows = {episode(1, "Alpha", 1, 1), episode(2, "Alpha", 1, 2), episode(3, "Alpha", 1, 3)};
    rows[2].isMissing = true;
    shows.setEpisodes(rows);
    QStringList labels;
    for (const ListFilter& f : movies.filterBar()->filters())
        labels << f.label;
    EXPECT_FALSE(labels.contains(QStringLiteral("duplicate status")));

    // Each part the facts learn rebuilds both tabs.
    facts->setCopiesByPath({{films[1].filePath, 3}, {rows[0].filePath, 2}, {rows[2].filePath, 2}});
    facts->setAudioFlagged({films[0].filePath, rows[0].filePath, rows[2].filePath});
    facts->setShrinkable({rows[1].filePath});
    EXPECT_EQ(movies.view().duplicateCount, 1);
    labels.clear();
    for (const ListFilter& f : movies.filterBar()->filters())
        labels << f.label;
    EXPECT_TRUE(labels.contains(QStringLiteral("duplicate status")));
    EXPECT_EQ(movies.model()->index(1, 0).data(Qt::ToolTipRole).toString(),
              films[1].filePath + QStringLiteral("\nDuplicate: 3 copies — open in Duplicates"));
    ASSERT_EQ(shows.showModel()->rowCount(), 1);
    const ShowItem& alpha = shows.showModel()->show(0);
    EXPECT_EQ(alpha.duplicates, 2) << "every row of the show counts, missing or not";
    EXPECT_EQ(alpha.attention, (AttentionFlags{2, 0, 1, 1})) << "the missing file adds nothing";

    movies.openFilm(1);
    ASSERT_EQ(movies.currentPage(), movies.detailsPane());
    EXPECT_EQ(movies.detailsPane()->details().issues, (AttentionFlags{0, 1, 1, 0}));
}

TEST_F(TabsFixture, AFilmsPosterReplacesThePlaceholderWhenItArrives)
{
    dbtest::StartupDatabase database;
    test::TempDir files;
    const QString local = files.path() + QStringLiteral("/poster.png");
    QImage picture(60, 90, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    ASSERT_TRUE(picture.save(local));
    PathAccessGuard guard;
    guard.setRootsSource(std::make_shared<test::FixedAllowedRoots>(QStringList{files.path()}));
    syncWait(guard.loadAllowedRoots());
    test::TempDir data;
    PosterArtService::Setup setup;
    setup.database = std::shared_ptr<db::AppDatabase>(database.database.get(), [](db::AppDatabase*) {});
    setup.preferences = std::make_shared<MemoryPreferences>();
    setup.secureStore = &database.store;
    setup.guard = &guard;
    setup.appDataDirectory = data.path();
    PosterArtService art(setup);

    auto facts = std::make_shared<LibraryFileFacts>();
    facts->setPosterArt(&art);
    LibraryTabLinks links;
    links.facts = facts;
    MoviesTab movies(links);
    QList<db::LibraryMovie> films = {film(1, "Heat"), film(2, "Ronin")};
    films[0].posterUrl = QStringLiteral("  file://") + local + QStringLiteral(" ");
    movies.setFilms(films);
    movies.openFilm(1);
    ASSERT_EQ(movies.currentPage(), movies.detailsPane());
    EXPECT_TRUE(QTest::qWaitFor([&] { return movies.detailsPane()->details().posterFile == local; }, 5000));
    movies.openFilm(2);
    EXPECT_FALSE(movies.detailsPane()->details().posterFile) << "no address: the placeholder";
}

TEST_F(TabsFixture, ChosenFilmNamesAndSeriesNamesFollowTheDatabase)
{
    dbtest::StartupDatabase database;
    // The tabs' chosen-name reads run on after the tabs are gone; each step
    // answers before a later statement does, so a few statements of the
    // test's own let them end before their database closes.
    const auto settle = qScopeGuard([&database] {
        for (int i = 0; i < 5; ++i) {
            syncWait(database->select(QStringLiteral("SELECT 1")));
            test::drainPendingWork();
        }
    });
    LibraryTabLinks links;
    links.database = &*database;
    links.waits = db::TableWatchWaits(std::chrono::milliseconds(50), std::chrono::milliseconds(20));
    MoviesTab movies(links);
    db::LibraryMovie f = film(0, "Heat");
    f.id = 0;
    syncWait(database->upsertLibraryMovie(f));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return movies.model()->rowCount() == 1 &&
                   movies.model()->index(0, 0).data().toString() == QStringLiteral("Heat (2010)");
        },
        5000));
    db::TitleOverridesCompanion chosen;
    chosen.kind = QStringLiteral("movie");
    chosen.tmdbId = f.tmdbId;
    chosen.name = QStringLiteral("Heat Redux");
    chosen.origin = QStringLiteral("user");
    chosen.updatedAt = QDateTime::currentDateTimeUtc();
    syncWait(database->insertCompanion(chosen, db::InsertMode::Plain));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return movies.model()->index(0, 0).data().toString() == QStringLiteral("Heat Redux (2010)"); }, 5000));
    movies.openFilm(movies.films().first().id);
    EXPECT_EQ(movies.detailsPane()->titleLabel()->text(), QStringLiteral("Heat Redux (2010)"));

    // A show grouped by its TheTVDB id takes the cached series name.
    TvShowsTab shows(links);
    db::LibraryEpisode e = episode(0, "Alpha", 1, 1);
    e.id = 0;
    syncWait(database->upsertLibraryEpisode(e));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows.showModel()->rowCount() == 1; }, 5000));
    db::CachedSeriesRow series;
    series.tvdbId = 7;
    series.name = QStringLiteral("Alpha Prime");
    syncWait(database->upsertCachedSeries(series));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shows.showModel()->index(0, 0).data().toString() == QStringLiteral("Alpha Prime"); }, 5000));
}

TEST_F(TabsFixture, ShowsCarryTheMissingEpisodesOfTheReportTheTabFirstSaw)
{
    const QString missing3 = QStringLiteral("3 missing episodes");
    auto facts = std::make_shared<LibraryFileFacts>();
    LibraryTabLinks links;
    links.facts = facts;
    QList<db::LibraryEpisode> rows = {episode(1, "Alpha", 1, 1), episode(2, "Beta", 1, 1), episode(3, "Gamma", 1, 1),
                                      episode(4, "Delta", 1, 1)};
    rows[1].seriesTvdbId = 9;
    rows[2].seriesTvdbId.reset();
    rows[3].seriesTvdbId = 11;

    // No report yet: no counts, and the tab does not look again.
    TvShowsTab early(links);
    early.setViewMode(ViewMode::list);
    early.resize(1000, 700);
    early.show();
    early.setEpisodes(rows);
    LastMissingEpisodeScan last;
    MissingEpisodeScanResult report;
    const auto summary = [](const QString& name, std::optional<qint64> id, int missing) {
        MissingEpisodesSummary s;
        s.name = name;
        s.seriesId = id;
        s.status = missing > 0 ? SeriesCompareStatus::hasMissing : SeriesCompareStatus::allPresent;
        s.missingCount = missing;
        return s;
    };
    report.summaries = {summary("Alpha", 7, 3), summary("Beta", 9, 0), summary("Gamma", std::nullopt, 4),
                        summary("Delta", 0, 2)};
    last.result = report;
    facts->setMissingEpisodeScan(&last);
    early.setFilters({});
    EXPECT_EQ(early.showModel()->show(0).missing, 0);
    EXPECT_FALSE(spotTips(early.showList(), 0).contains(missing3));

    // A tab made after the report: only a series id with a count above 0 counts.
    EXPECT_EQ(facts->missingEpisodeCounts(), (QHash<qint64, int>{{7, 3}}));
    TvShowsTab tab(links);
    tab.setViewMode(ViewMode::list);
    tab.resize(1000, 700);
    tab.show();
    tab.setEpisodes(rows);
    QHash<QString, int> counts;
    for (int i = 0; i < tab.showModel()->rowCount(); ++i)
        counts.insert(tab.showModel()->show(i).name, tab.showModel()->show(i).missing);
    EXPECT_EQ(counts, (QHash<QString, int>{{"Alpha", 3}, {"Beta", 0}, {"Delta", 0}, {"Gamma", 0}}));
    EXPECT_EQ(spotTips(tab.showList(), 0), QStringList{missing3}) << "Alpha's row";
    tab.setViewMode(ViewMode::cards);
    EXPECT_EQ(spotTips(tab.showCards(), 0), QStringList{missing3}) << "Alpha's card";

    // A report replaced later reaches only a tab made after it.
    last.result->summaries[0].missingCount = 5;
    tab.setFilters({});
    EXPECT_EQ(tab.showModel()->show(0).missing, 3);
}

TEST_F(TabsFixture, MatchBadgesExplainThemselvesAndOpenFixMatch)
{
    const QString confirm =
        QStringLiteral(" Open Fix match to confirm it or pick another; a match you confirm is never questioned again.");
    QList<QStringList> fixed;
    LibraryTabLinks links;
    links.films.fixMatch = [&fixed](QWidget*, QList<db::LibraryMovie> films) {
        fixed << QStringList{films.first().fileName};
    };
    links.shows.fixMatch = [&fixed](QWidget*, QStringList keys, QList<db::LibraryEpisode>) { fixed << keys; };

    // Films: the card's badge carries the note after "Unsure: ".
    MoviesTab movies(links);
    movies.resize(1000, 700);
    movies.setViewMode(ViewMode::cards);
    movies.show();
    QList<db::LibraryMovie> films = {film(1, "Alien", "Mismatch"), film(2, "Brazil"), film(3, "Casino")};
    films[1].matchConfidence = 40;
    films[1].matchNotes = QStringLiteral("Unsure: the year differs");
    films[2].matchConfidence = 40;
    movies.setFilms(films);
    struct Case {
        int row;
        QString tip;
    } cases[] = {
        {0, "The file name and the match disagree. Open Fix match to sort it out."},
        {1, "the year differs." + confirm},
        {2, "The match may be wrong." + confirm},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spotTips(movies.cardsView(), c.row), QStringList{c.tip}) << c.row;

    // A click on the badge asks to fix the match; elsewhere it opens the film.
    QList<LibraryHotspot> spots;
    spotTips(movies.cardsView(), 1, &spots);
    ASSERT_EQ(spots.size(), 1);
    EXPECT_TRUE(spots[0].opensFixMatch);
    QTest::mouseClick(movies.cardsView()->viewport(), Qt::LeftButton, {}, spots[0].rect.center());
    EXPECT_EQ(fixed, QList<QStringList>{{"Brazil.mkv"}});
    EXPECT_FALSE(movies.openFilmId());

    // Shows: on a card, the first row with an "Unsure: " note speaks for the
    // show; a row's badge keeps the general sentence.
    TvShowsTab shows(links);
    shows.resize(1000, 700);
    shows.show();
    QList<db::LibraryEpisode> rows = {episode(1, "Alpha", 1, 1), episode(2, "Alpha", 1, 2)};
    rows[0].matchConfidence = 50;
    rows[1].matchConfidence = 45;
    rows[1].matchNotes = QStringLiteral("Unsure: the year differs");
    shows.setEpisodes(rows);
    EXPECT_EQ(spotTips(shows.showCards(), 0), QStringList{"the year differs." + confirm});
    shows.setViewMode(ViewMode::list);
    ASSERT_EQ(spotTips(shows.showList(), 0, &spots), QStringList{"The match may be wrong." + confirm});
    QTest::mouseClick(shows.showList()->viewport(), Qt::LeftButton, {}, spots[0].rect.center());
    EXPECT_EQ(fixed.last(), QStringList{"Alpha"});
    EXPECT_EQ(shows.currentPage(), shows.listPage());
}

TEST_F(TabsFixture, StorageScreenLeadsToTheTwoTabs)
{
    VestibraStorageScreen screen({});
    db::LibraryRoot root;
    root.id = 1;
    root.path = QStringLiteral("/lib");
    screen.setRoots({root});
    screen.resize(1000, 700);
    screen.show();
    ASSERT_EQ(screen.state(), VestibraStorageScreen::State::full);
    EXPECT_EQ(screen.navigation()->keys(), (QStringList{"storage", "tv", "movies"}));
    EXPECT_EQ(screen.moviesTab(), nullptr) << "a tab is made when first chosen";
    QTest::mouseClick(screen.navigation()->itemWidget(QStringLiteral("movies")), Qt::LeftButton);
    ASSERT_NE(screen.moviesTab(), nullptr);
    EXPECT_TRUE(screen.moviesTab()->isVisible());
    QTest::mouseClick(screen.navigation()->itemWidget(QStringLiteral("tv")), Qt::LeftButton);
    ASSERT_NE(screen.tvShowsTab(), nullptr);
    EXPECT_TRUE(screen.tvShowsTab()->isVisible());
    EXPECT_FALSE(screen.moviesTab()->isVisible());
}

}  // namespace
}  // namespace pel::views

namespace pel::views {
namespace {

TEST_F(TabsFixture, LeavingAShowWithEpisodesSelectedAsksWhetherToKeepThem)
{
    QList<int> asked;
    bool keep = true;
    LibraryTabLinks links;
    links.keepSelection = [&](QWidget*, int selected) -> QCoro::Task<bool> {
        asked << selected;
        co_return keep;
    };
    TvShowsTab tab(links);
    const QList<db::LibraryEpisode> rows{episode(1, "Alpha", 1, 1), episode(2, "Alpha", 1, 2)};
    tab.setEpisodes(rows);
    tab.openShow(QStringLiteral("Alpha"));
    ASSERT_TRUE(tab.openShowKey());
    syncWait(tab.leaveShow());
    EXPECT_TRUE(asked.isEmpty()) << "nothing selected: no question";
    EXPECT_FALSE(tab.openShowKey());

    tab.openShow(QStringLiteral("Alpha"));
    tab.toggleEpisode(rows[0].filePath);
    tab.toggleEpisode(rows[1].filePath);
    ASSERT_EQ(tab.selectedEpisodes().size(), 2);
    syncWait(tab.leaveShow());
    EXPECT_EQ(asked, QList<int>{2});
    EXPECT_FALSE(tab.openShowKey());
    EXPECT_EQ(tab.selectedEpisodes().size(), 2) << "kept";

    tab.openShow(QStringLiteral("Alpha"));
    keep = false;
    syncWait(tab.leaveShow());
    EXPECT_TRUE(tab.selectedEpisodes().isEmpty());
    EXPECT_FALSE(tab.openShowKey());
}

}  // namespace
}  // namespace pel::views

namespace pel::views {
namespace {

// The show page warns while the show's chosen name is set aside because it
// now matches another show, and not otherwise.
TEST_F(TabsFixture, TheShowPageSaysWhenItsChosenNameIsSetAside)
{
    struct Case {
        const char* name;
        bool matched;
        bool chosen;
        bool clashes;
        bool warned;
    };
    const QList<Case> cases = {
        {"chosen name in use", true, true, false, false},
        {"chosen name set aside", true, true, true, true},
        {"no chosen name", true, false, false, false},
        {"not matched", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto facts = std::make_shared<LibraryFileFacts>();
        QList<ChosenNameRow> rows;
        QHash<qint64, QString> clashes;
        if (c.chosen)
            rows << ChosenNameRow{5, QStringLiteral("show"), qint64(77), std::nullopt, QStringLiteral("Beta")};
        if (c.clashes)
            clashes.insert(5, QStringLiteral("matches Beta"));
        facts->setChosenNames(ChosenNames(rows, clashes));
        LibraryTabLinks links;
        links.facts = facts;
        TvShowsTab shows(links);
        shows.resize(900, 600);
        shows.show();
        QList<db::LibraryEpisode> episodes = {episode(1, "Alpha", 1, 1), episode(2, "Alpha", 1, 2)};
        for (db::LibraryEpisode& e : episodes) {
            e.matchStatus = c.matched ? QStringLiteral("Matched") : QStringLiteral("Unknown");
            e.seriesTvdbId = qint64(77);
        }
        shows.setEpisodes(episodes);
        ASSERT_EQ(shows.view().listed.size(), 1);
        shows.openShow(shows.view().listed.first());
        auto* warning = shows.findChild<QLabel*>(QStringLiteral("show-name-clash"));
        ASSERT_NE(warning, nullptr);
        EXPECT_EQ(warning->isVisibleTo(&shows), c.warned);
        EXPECT_EQ(warning->text(), QStringLiteral("This name now matches another show, so the service's name is "
                                                  "used. Choose another with Name…"));
    }
}

}  // namespace
}  // namespace pel::views
