// SPDX-License-Identifier: GPL-3.0-or-later
// The Movies and TV Shows tabs on their models: what they list, the search
// and view switches, the selection, the show page with its seasons, the
// details of a film and of an episode, the copy entries, and the live lists
// over a real library database.

#include "views/tiles/ui/MediaTileViews.h"
#include "core/work/PoolRun.h"
#include "views/library/MatchStatus.h"
#include "views/library/ui/ItemDetailsPane.h"
#include "views/library/ui/LibraryTabParts.h"
#include "views/library/ui/LibraryDelegates.h"
#include "views/library/ui/LibraryItemActionBar.h"
#include "views/library/ui/LibraryModels.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"
#include "views/vestibra/ui/VestibraStorageScreen.h"

#include "core/guard/PathAccessGuard.h"
#include "core/theme/AppPalette.h"
#include "core/settings/PreferencesAccess.h"
#include "library/metadata/MissingEpisodes.h"
#include "library/metadata/PosterArtService.h"
#include "core/ui/KeyboardShortcutsDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NavigationPane.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/LibrarySlotRecorder.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHash>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

namespace pel::views {
namespace {

// The library setup page stands in as a plain page: these cases are about the rest of the screen.
QWidget* standInSetupPage(QWidget* parent)
{
    // The parent passed in by the screen owns the page, so nothing here deletes it.
    return new QWidget(parent);
}

// Builds one film row from an id and a title; the rest follows from these two or is fixed. Id 1
// with "Heat" gives the file name "Heat.mkv", the path "/lib/Movies/Heat.mkv" and, with the fixed
// year, a list title of "Heat (2010)". The tests spell these derived values out, so a change here
// changes what they expect.
db::LibraryMovie filmLibraryTabs(qint64 id, const QString& title, const QString& status = QStringLiteral("Matched"))
{
    db::LibraryMovie f;
    f.id = id;
    f.title = title;
    f.fileName = title + QStringLiteral(".mkv");
    f.filePath = QStringLiteral("/lib/Movies/") + f.fileName;
    f.extension = QStringLiteral("mkv");
    f.matchStatus = status;
    // Offset from the row id, so that films of one list differ in this id too. Film 1 gets 101,
    // which is the number the copy entry "TMDB ID (101)" and the chosen names set for film 1 rely
    // on.
    f.tmdbId = 100 + id;
    f.year = QStringLiteral("2010");
    f.integrityStatus = QStringLiteral("Unknown");
    f.qualityVerdict = QStringLiteral("unknown");
    return f;
}

// Builds one episode row. "Alpha", 1, 2 gives the file name "Alpha.S1E2.mkv", without zero
// padding, under "/lib/TV/Alpha/Season 1/". The episode title and the subtitle path are left
// unset; a test that needs one sets it on the row it gets back.
db::LibraryEpisode episodeLibraryTabs(qint64 id, const QString& show, int season, int number)
{
    db::LibraryEpisode e;
    e.id = id;
    e.showName = show;
    e.season = season;
    e.episode = number;
    e.fileName = QStringLiteral("%1.S%2E%3.mkv").arg(show).arg(season).arg(number);
    // Each arg() fills the lowest marker still open, so the order must stay show, season, file
    // name. The file name has to be set before this line because the path ends in it.
    e.filePath = QStringLiteral("/lib/TV/%1/Season %2/%3").arg(show).arg(season).arg(e.fileName);
    e.extension = QStringLiteral("mkv");
    e.matchStatus = QStringLiteral("Matched");
    // The same series id for each row, whatever its show name. A test that wants two shows gives
    // the second one another id or resets it, because shows are grouped by this id.
    e.seriesTvdbId = 7;
    e.integrityStatus = QStringLiteral("Unknown");
    e.qualityVerdict = QStringLiteral("unknown");
    return e;
}

// Finds the first entry named "Copy" that holds a submenu and returns that submenu's texts in menu
// order. Without such a submenu the result is an empty list, so a comparison in the test fails in
// plain sight instead of reading through a null menu.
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

// Fires the entry inside the named submenu; the action's slot runs before this returns. Nothing
// happens and nothing is reported when no text matches, so callers check the effect afterwards,
// such as the clipboard or a recorded call.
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
    // An entry's badges and buttons are painted, not widgets of their own, so findChild() cannot
    // reach them. The delegate is asked instead where they would lie. A view with another kind of
    // delegate yields no tips and leaves the caller's list of spots as it was.
    auto* delegate = qobject_cast<LibraryDelegate*>(view->itemDelegate());
    if (!delegate)
        return {};
    view->doItemsLayout();  // a view just switched to lays its items out later
    QStyleOptionViewItem option;
    // The option is filled as for painting: font, palette and state come from the viewport, the
    // rectangle from the laid-out item. The spots therefore come back in viewport coordinates, and
    // a test can click at the centre of one. They go stale once the view scrolls, changes size or
    // gets other rows.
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

// Shared start of the tab tests. GoogleTest makes a new fixture for each test, so the recorder
// starts empty each time. As a member it also outlives the tabs, which are local to the test
// bodies.
struct TabsFixture : ::testing::Test {
    void SetUp() override
    {
        // The theme object is shared by the whole test program, and one test below turns it light.
        // Setting the dark palette before each test keeps the result from depending on the order
        // of the tests.
        KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
        // The storage screen's chosen entry lasts for the run; each test starts afresh.
        VestibraStorageScreen::setPaneIndex(4);
    }
    // What the tabs' quick actions ran.
    test::LibrarySlotRecorder recorder;
};

// Walks one tab through a whole session with real clicks and keys where it can. The steps build on
// each other: the search narrows the list that the selection then works on, and the film opened
// later comes from the list after the filters were cleared.
TEST_F(TabsFixture, MoviesTabListsSearchesSelectsAndOpensAFilm)
{
    MoviesTab tab(recorder.tabLinks());
    // Watches the model for as long as the test runs and checks its signals and indexes at each
    // change. In this mode a broken rule is logged as a warning and does not end the test.
    QAbstractItemModelTester tester(tab.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // The tab needs a size and must be shown: isVisible() is false under a hidden parent, and the
    // click positions below come from the laid-out list.
    tab.resize(1000, 700);
    tab.show();
    EXPECT_EQ(tab.countLabel()->text(), QStringLiteral("Showing 0 of 0 movies"));
    EXPECT_FALSE(tab.selectAllBox()->isEnabled());

    // Given out of title order on purpose. The model sorts by title, so "Another Earth", passed
    // second, is expected in row 0.
    tab.setFilms({filmLibraryTabs(1, "The Matrix"), filmLibraryTabs(2, "Another Earth", "Unmatched"),
                  filmLibraryTabs(3, "Heat")});
    EXPECT_EQ(tab.countLabel()->text(), QStringLiteral("Showing 3 of 3 movies"));
    EXPECT_EQ(tab.model()->rowCount(), 3);
    EXPECT_EQ(tab.model()->index(0, 0).data().toString(), QStringLiteral("Another Earth (2010)"));
    EXPECT_TRUE(tab.cardsView()->isVisible()) << "cards are the first view";
    QTest::mouseClick(tab.findChild<QToolButton*>(QStringLiteral("movies-view-list")), Qt::LeftButton);
    EXPECT_TRUE(tab.listView()->isVisible());

    // Without file facts in the links there is no "duplicate status" among the filters. It joins
    // them once a film is known to have copies, as the test about file facts shows.
    QStringList labels;
    for (const ListFilter& f : tab.filterBar()->filters())
        labels << f.label;
    EXPECT_EQ(labels, (QStringList{"match status", "resolution", "codec", "HDR", "group by"}));

    // The search applies once typing pauses.
    QTest::keyClicks(tab.filterBar()->searchBox(), QStringLiteral("MATRIX"));
    // Straight after typing all three films are still listed, which proves that the keys do not
    // filter one by one. The capitals also check that case does not matter, as "MATRIX" has to
    // find "The Matrix".
    EXPECT_EQ(tab.view().shown.size(), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab.view().shown.size() == 1; }, 2000));
    EXPECT_EQ(tab.countLabel()->text(), QStringLiteral("Showing 1 of 3 movies"));

    // A click on a row's box selects it; the box over the list selects what is shown.
    const QRect first = tab.listView()->visualRect(tab.model()->index(0, 0));
    // The offset of 12 and 18 pixels from the row's corner lands on its selection box. The
    // rectangle is that of row 0 while "The Matrix" is the sole row; it is used again further
    // down, when row 0 holds another film.
    QTest::mouseClick(tab.listView()->viewport(), Qt::LeftButton, {}, first.topLeft() + QPoint(12, 18));
    EXPECT_EQ(tab.selectedPaths(), QSet<QString>{QStringLiteral("/lib/Movies/The Matrix.mkv")});
    EXPECT_EQ(tab.selectAllBox()->checkState(), Qt::Checked);
    EXPECT_EQ(tab.selectedLabel()->text(), QStringLiteral("1 selected"));
    // Filters set in code apply at once, unlike typed ones. With three films shown and one
    // selected the box is half checked; toggling from there completes the selection to three, and
    // toggling a full selection empties it.
    tab.setFilters({});
    EXPECT_EQ(tab.selectAllBox()->checkState(), Qt::PartiallyChecked);
    tab.toggleSelectAllVisible();
    EXPECT_EQ(tab.selectedPaths().size(), 3);
    tab.toggleSelectAllVisible();
    EXPECT_TRUE(tab.selectedPaths().isEmpty());

    // A click elsewhere on the row opens the film's details; Back returns.
    QTest::mouseClick(tab.listView()->viewport(), Qt::LeftButton, {}, first.center() + QPoint(100, 0));
    // An assertion that ends the test, because the lines after it read the pane. The film is
    // "Another Earth" since the cleared filters put it back in row 0. It was made "Unmatched",
    // which is why its first fact reads "No match found".
    ASSERT_EQ(tab.currentPage(), tab.detailsPane());
    EXPECT_EQ(tab.detailsPane()->titleLabel()->text(), QStringLiteral("Another Earth (2010)"));
    EXPECT_EQ(tab.detailsPane()->details().facts.first().second, QStringLiteral("No match found"));
    QTest::mouseClick(tab.detailsPane()->backButton(), Qt::LeftButton);
    EXPECT_NE(tab.currentPage(), tab.detailsPane());

    // A film that leaves the library closes its details and its selection.
    tab.toggleSelected(QStringLiteral("/lib/Movies/Heat.mkv"));
    // Films are opened by id but selected by path. Both refer to "Heat" here, so the next list,
    // which holds "The Matrix" alone, has to end both states.
    tab.openFilm(3);
    tab.setFilms({filmLibraryTabs(1, "The Matrix")});
    EXPECT_NE(tab.currentPage(), tab.detailsPane());
    EXPECT_TRUE(tab.selectedPaths().isEmpty());
}

// Opens one item and runs the actions of its own bar. The recorded calls hold ids or file names,
// so a call that passed the whole list instead of the open item would show up as extra entries.
TEST_F(TabsFixture, AnOpenFilmOrEpisodeOffersItsActionsOnItself)
{
    QList<QList<qint64>> filmCalls;
    LibraryTabLinks links = recorder.tabLinks();
    links.showPage = [](const QString&) {};  // "Tracks" leads there, first in "More"
    // One inner list for each call, so that a single call with two films and two calls with one
    // film each would not look alike.
    links.films.fixMatch = [&](QWidget*, QList<db::LibraryMovie> films) {
        QList<qint64> ids;
        for (const db::LibraryMovie& f : films)
            ids << f.id;
        filmCalls << ids;
    };
    MoviesTab movies(links);
    // A film whose file is gone: "Play" then carries the reason in its text. Rename and Fix match
    // keep working for it, as the next steps show, because they are offered whatever the state of
    // the file.
    db::LibraryMovie gone = filmLibraryTabs(2, "Heat");
    gone.isMissing = true;
    movies.setFilms({filmLibraryTabs(1, "The Matrix"), gone});
    movies.openFilm(2);
    auto* bar = qobject_cast<library_view::LibraryItemActionBar*>(movies.detailsPane()->actionBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->button(library_view::LibraryItemAction::Play)->text(), QStringLiteral("Play — the file is missing"));
    bar->button(library_view::LibraryItemAction::Rename)->click();
    EXPECT_EQ(recorder.ran, QStringList{"sendToSortbay 2"}) << "Rename hands the open film to the Sortbay";
    // value() gives a null pointer when the menu is shorter than expected, so the assertion below
    // fails instead of an out-of-range read. Position 1 is "Fix match" because "Tracks" takes
    // position 0.
    QAction* fix = bar->moreMenu()->actions().value(1);
    ASSERT_TRUE(fix && fix->isEnabled());
    fix->trigger();
    EXPECT_EQ(filmCalls, QList<QList<qint64>>{{2}}) << "only the open film";
    // Another film gets a bar of its own, with its own file's state.
    QPointer<QWidget> first(bar);
    // The bar belongs to one film and is replaced with it. The old one need not be gone when
    // openFilm() returns, so the pointer that clears itself is waited for before the new bar is
    // fetched.
    movies.openFilm(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 2000));
    auto* other = qobject_cast<library_view::LibraryItemActionBar*>(movies.detailsPane()->actionBar());
    ASSERT_NE(other, nullptr);
    other->button(library_view::LibraryItemAction::Play)->click();
    // Entry 1 of the recorder, since entry 0 is the rename of film 2 from above.
    EXPECT_EQ(recorder.ran.value(1), QStringLiteral("play 1"));

    QList<QStringList> showCalls;
    LibraryTabLinks showLinks = recorder.tabLinks();
    showLinks.showPage = [](const QString&) {};
    showLinks.shows.removeOrDelete = [&](QWidget*, QStringList keys, QList<db::LibraryEpisode> rows) {
        QStringList seen = keys;
        for (const db::LibraryEpisode& r : rows)
            seen << r.fileName;
        showCalls << seen;
    };
    // Two slots for two kinds of fix: one for a whole show, one for a single episode. Counting
    // both shows that the episode's bar takes the second and leaves the first alone.
    int showFixes = 0;
    QList<qint64> episodeFixes;
    showLinks.shows.fixMatch = [&showFixes](QWidget*, QStringList, QList<db::LibraryEpisode>) { ++showFixes; };
    showLinks.shows.fixEpisodeMatch = [&episodeFixes](QWidget*, db::LibraryEpisode row) { episodeFixes << row.id; };
    TvShowsTab shows(showLinks);
    shows.setEpisodes({episodeLibraryTabs(1, "Alpha", 1, 1), episodeLibraryTabs(2, "Alpha", 1, 2)});
    shows.openShow(QStringLiteral("Alpha"));
    // The key is read through the optional further down, so the test has to stop here if no show
    // opened.
    ASSERT_TRUE(shows.openShowKey());
    shows.openEpisode(2);
    auto* episodeBar = qobject_cast<library_view::LibraryItemActionBar*>(shows.detailsPane()->actionBar());
    ASSERT_NE(episodeBar, nullptr);
    QAction* fixEpisode = episodeBar->moreMenu()->actions().value(1);
    ASSERT_TRUE(fixEpisode && fixEpisode->isEnabled());
    fixEpisode->trigger();
    EXPECT_EQ(episodeFixes, QList<qint64>{2});
    EXPECT_EQ(showFixes, 0) << "the episode's own match, not its show's";
    // Removing is the last entry of "More". It passes the open show's key together with the rows
    // it concerns, here the second episode alone, so the recorded call is the key followed by one
    // file name.
    episodeBar->moreMenu()->actions().last()->trigger();
    EXPECT_EQ(showCalls, (QList<QStringList>{{*shows.openShowKey(), QStringLiteral("Alpha.S1E2.mkv")}}));
}

TEST_F(TabsFixture, MovieCopyEntriesPutTheValuesOnTheClipboard)
{
    MoviesTab tab(recorder.tabLinks());
    db::LibraryMovie f = filmLibraryTabs(1, "Heat");
    tab.setFilms({f});
    // The menu is a child of the tab as well as held by the smart pointer. Both are allowed
    // because the pointer is declared after the tab: it goes first, and a deleted child takes
    // itself off its parent's list, so nothing is freed twice.
    std::unique_ptr<QMenu> menu(tab.filmMenu(0, &tab));
    EXPECT_EQ(copyEntries(menu.get()), (QStringList{"Title", "Filename", "Full path", "TMDB ID (101)"}));
    trigger(menu.get(), "Copy", "Full path");
    EXPECT_EQ(QApplication::clipboard()->text(), f.filePath);
    trigger(menu.get(), "Copy", "TMDB ID (101)");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("101"));
    // Without an id the entry is left out rather than shown disabled. The menu is made again after
    // the change because its texts are fixed when it is built.
    f.tmdbId.reset();
    tab.setFilms({f});
    menu.reset(tab.filmMenu(0, &tab));
    EXPECT_EQ(copyEntries(menu.get()), (QStringList{"Title", "Filename", "Full path"}));
}

// The row menus open with the item's quick actions; one that cannot run says why.
TEST_F(TabsFixture, RowMenusStartWithTheQuickActions)
{
    // Separators are skipped, so positions in this list count the entries a user can choose.
    const auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out << a->text();
        return out;
    };
    const auto action = [](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };
    QList<qint64> fixed;
    LibraryTabLinks links = recorder.tabLinks();
    links.showPage = [](const QString&) {};  // "Tracks" leads there
    links.films.fixMatch = [&](QWidget*, QList<db::LibraryMovie> films) {
        for (const db::LibraryMovie& f : films)
            fixed << f.id;
    };
    MoviesTab movies(links);
    db::LibraryMovie gone = filmLibraryTabs(2, "Heat");
    gone.isMissing = true;
    movies.setFilms({filmLibraryTabs(1, "Alien"), gone});
    std::unique_ptr<QMenu> menu(movies.filmMenu(1, &movies));
    // With the file gone, the entries that need it are disabled and give the reason in their text.
    // Rename, Fix match, playlist and removal keep their plain names. The doubled "&&" is how a
    // menu text writes one visible ampersand; a single one would mark a keyboard shortcut.
    EXPECT_EQ(
        texts(menu.get()).mid(0, 10),
        (QStringList{"Details", "Play — the file is missing", "Open folder — the file is missing", "Rename",
                     "Subtitles — the file is missing", "Shrink && Convert — the file is missing",
                     "Tracks — no track list has been read yet", "Fix match", "Add to playlist", "Remove or delete…"}));
    QAction* play = action(menu.get(), QStringLiteral("Play — the file is missing"));
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(play->isEnabled());
    QAction* fix = action(menu.get(), QStringLiteral("Fix match"));
    ASSERT_TRUE(fix && fix->isEnabled());
    fix->trigger();
    EXPECT_EQ(fixed, QList<qint64>{2});

    QStringList removed;
    LibraryTabLinks showLinks = recorder.tabLinks();
    showLinks.shows.removeOrDelete = [&](QWidget*, QStringList keys, QList<db::LibraryEpisode> rows) {
        removed << keys;
        for (const db::LibraryEpisode& r : rows)
            removed << r.fileName;
    };
    TvShowsTab shows(showLinks);
    shows.setEpisodes({episodeLibraryTabs(1, "Alpha", 1, 1)});
    shows.openShow(QStringLiteral("Alpha"));
    ASSERT_TRUE(shows.openShowKey());
    menu.reset();  // the menu is the film tab's child
    std::unique_ptr<QMenu> episodeMenu(shows.episodeMenu(0, &shows));
    // Position 1, because "Details" comes first in the row menus.
    EXPECT_EQ(texts(episodeMenu.get()).value(1), QStringLiteral("Play"));
    QAction* remove = action(episodeMenu.get(), QStringLiteral("Remove or delete…"));
    ASSERT_TRUE(remove && remove->isEnabled());
    remove->trigger();
    EXPECT_EQ(removed, (QStringList{*shows.openShowKey(), QStringLiteral("Alpha.S1E1.mkv")}));

    // With the program's player, "Play" plays that episode's file.
    QStringList played;
    // The slot is set after the first shows tab was built, so the check uses a second tab made
    // from the changed links.
    showLinks.shows.play = [&](QWidget*, db::LibraryEpisode row) { played << row.fileName; };
    TvShowsTab playing(showLinks);
    playing.setEpisodes({episodeLibraryTabs(1, "Alpha", 1, 1)});
    playing.openShow(QStringLiteral("Alpha"));
    std::unique_ptr<QMenu> playMenu(playing.episodeMenu(0, &playing));
    QAction* playEpisode = action(playMenu.get(), QStringLiteral("Play"));
    ASSERT_TRUE(playEpisode && playEpisode->isEnabled());
    playEpisode->trigger();
    EXPECT_EQ(played, QStringList{QStringLiteral("Alpha.S1E1.mkv")});
}

// Films and episodes end their menus with the ad-break scan of their file,
// after a separator; without a way to scan it is not offered.
TEST_F(TabsFixture, RowMenusEndWithTheAdBreakScanOfTheirFile)
{
    // Returns the last two entries of a menu, the separator and the scan, or two null pointers for
    // a menu with fewer than two entries. The assertions after each call turn that into a failure
    // before anything is read.
    const auto last = [](QMenu* menu) -> std::pair<QAction*, QAction*> {
        const QList<QAction*> all = menu->actions();
        if (all.size() < 2)
            return {nullptr, nullptr};
        return {all[all.size() - 2], all.last()};
    };
    QStringList scanned;
    LibraryTabLinks links = recorder.tabLinks();
    // Both slots write to one list, so after the episode's scan the film's path is expected in
    // front of it.
    links.films.detectAdBreaks = [&](QWidget*, db::LibraryMovie film) { scanned << film.filePath; };
    links.shows.detectAdBreaks = [&](QWidget*, db::LibraryEpisode row) { scanned << row.filePath; };
    MoviesTab movies(links);
    const db::LibraryMovie film = filmLibraryTabs(1, "Alien");
    movies.setFilms({film});
    std::unique_ptr<QMenu> menu(movies.filmMenu(0, &movies));
    auto [separator, entry] = last(menu.get());
    ASSERT_TRUE(separator && entry);
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_EQ(entry->text(), QStringLiteral("Detect ad breaks / intros"));
    EXPECT_FALSE(entry->icon().isNull());
    entry->trigger();
    EXPECT_EQ(scanned, QStringList{film.filePath});
    menu.reset();

    TvShowsTab shows(links);
    const db::LibraryEpisode episode = episodeLibraryTabs(1, "Alpha", 1, 1);
    shows.setEpisodes({episode});
    shows.openShow(QStringLiteral("Alpha"));
    std::unique_ptr<QMenu> episodeMenu(shows.episodeMenu(0, &shows));
    // The names from the structured binding above stand for the parts of a pair, so std::tie() can
    // assign the second menu's entries to them. They still point into the first menu until then,
    // which has already been deleted.
    std::tie(separator, entry) = last(episodeMenu.get());
    ASSERT_TRUE(separator && entry);
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_EQ(entry->text(), QStringLiteral("Detect ad breaks / intros"));
    entry->trigger();
    EXPECT_EQ(scanned, (QStringList{film.filePath, episode.filePath}));
    episodeMenu.reset();

    // The recorder's plain links carry no slot for the scan, and that alone decides whether the
    // entry appears.
    MoviesTab plain(recorder.tabLinks());
    plain.setFilms({film});
    std::unique_ptr<QMenu> plainMenu(plain.filmMenu(0, &plain));
    for (QAction* a : plainMenu->actions())
        EXPECT_NE(a->text(), QStringLiteral("Detect ad breaks / intros"));
}

// A right-click on another row while a row's menu is open closes that menu
// and opens the other row's, at the pointer; a left click only closes it.
TEST_F(TabsFixture, ARightClickOutsideAnOpenRowMenuOpensTheMenuUnderThePointer)
{
    // A bare widget stands in for the list. Its context menu policy makes it emit a signal with
    // the position, which the test collects in place of opening a second menu. At 600 by 400 it
    // has room for the point (400, 300) away from the first menu.
    QWidget rows;
    rows.setGeometry(100, 100, 600, 400);
    rows.setContextMenuPolicy(Qt::CustomContextMenu);
    QList<QPoint> requests;
    QObject::connect(&rows, &QWidget::customContextMenuRequested, &rows, [&](const QPoint& p) { requests << p; });
    rows.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rows));

    // Opens a fresh menu near the corner and waits until it is visible. It hands back a pointer
    // that clears itself, because the menu is deleted once it closes and the test checks for just
    // that.
    const auto openMenu = [&rows] {
        QPointer<QMenu> menu(new QMenu(&rows));
        menu->addAction(QStringLiteral("Details"));
        popupRowMenu(menu, rows.mapToGlobal(QPoint(10, 10)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu && menu->isVisible(); }, 2000));
        return menu;
    };
    QPointer<QMenu> menu = openMenu();
    ASSERT_TRUE(menu);
    const QPoint second = rows.mapToGlobal(QPoint(400, 300));
    // While a popup is open it receives the mouse presses made outside it as well, so the event is
    // sent to the menu itself. It carries the target twice: in the menu's own coordinates, which
    // lie outside its rectangle, and on the screen.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(menu->mapFromGlobal(second)), QPointF(second), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &press);
    EXPECT_TRUE(requests.isEmpty()) << "not inside the click";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requests.isEmpty(); }, 2000));
    // The screen position has to come back in the coordinates of the widget below, hence the same
    // (400, 300) that went in.
    EXPECT_EQ(requests, QList<QPoint>{QPoint(400, 300)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }, 2000)) << "the first menu is gone";

    menu = openMenu();
    ASSERT_TRUE(menu);
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(menu->mapFromGlobal(second)), QPointF(second), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &left);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }, 2000));
    // One more turn of the event loop gives a late request the chance to arrive. The count must
    // stay at the one from the right click.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.size(), 1);
}

// The row menus lead to the file's duplicate group and to its subtitle's alignment and manager.
TEST_F(TabsFixture, RowMenusLeadToDuplicatesAndTheSubtitleEntries)
{
    // Writes a menu as text: "|" for a separator and " (off)" after a disabled entry, so one
    // comparison covers order, grouping and state.
    const auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("|") : a->text() + (a->isEnabled() ? "" : " (off)"));
        return out;
    };
    const auto entryOf = [](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };
    // An empty list stands for both a menu without "Subtitles" and one where it has no submenu.
    const auto subtitleEntries = [&](QMenu* menu) {
        QAction* sub = entryOf(menu, QStringLiteral("Subtitles"));
        return sub && sub->menu() ? texts(sub->menu()) : QStringList();
    };
    QStringList shown;
    QStringList aligned;
    QStringList pages;
    // The facts are shared: the tabs read them through the links, while the test keeps its own
    // handle to change them.
    auto facts = std::make_shared<LibraryFileFacts>();
    LibraryTabLinks links = recorder.tabLinks();
    links.facts = facts;
    links.showPage = [&](const QString& page) { pages << page; };
    const ShowInDuplicates show = [&](QWidget*, QString title, QStringList paths) {
        shown << title + u'=' + paths.join(u',');
    };
    links.films.showInDuplicates = show;
    links.shows.showInDuplicates = show;
    // Slots that do nothing are still needed here, as an entry without a slot behind it may be
    // absent. "Generate with AI…" and, further down, "Name…" are expected in the menus although no
    // test step runs them.
    links.films.generateSubtitles = [](QWidget*, db::LibraryMovie) {};
    links.films.alignSubtitles = [&](QWidget*, db::LibraryMovie f) { aligned << QString::number(f.id); };
    links.shows.generateSubtitles = [](QWidget*, db::LibraryEpisode) {};
    links.shows.alignSubtitles = [&](QWidget*, db::LibraryEpisode e) { aligned << QStringLiteral("e%1").arg(e.id); };
    QList<qint64> organised;
    links.films.name = [](QWidget*, db::LibraryMovie) {};
    links.films.organise = [&](QWidget*, QList<db::LibraryMovie> films) {
        for (const db::LibraryMovie& f : films)
            organised << f.id;
    };

    db::LibraryMovie alien = filmLibraryTabs(1, "Alien");
    // The subtitle file is what enables "View && align…" for this film. The second film has none
    // and shows the reason in the entry's text.
    alien.subtitlePath = QStringLiteral("/lib/Movies/Alien.en.srt");
    const db::LibraryMovie heat = filmLibraryTabs(2, "Heat");
    facts->setCopiesByPath({{alien.filePath, 2}});
    MoviesTab movies(links);
    movies.setFilms({alien, heat});
    // The menu is asked for by a film's place in films(), whose order this test does not assume.
    // With two films the other one is at 1 - alienIndex.
    const int alienIndex = movies.films()[0].id == 1 ? 0 : 1;

    // Right after the quick actions, for a film in a duplicate group only.
    std::unique_ptr<QMenu> menu(movies.filmMenu(alienIndex, &movies));
    const QStringList entries = texts(menu.get());
    // The position is -1 when the entry is absent. It must be above 0, not just found, because the
    // entry before it is read next.
    const qsizetype at = entries.indexOf(QStringLiteral("Show in Duplicates"));
    ASSERT_GT(at, 0) << entries.join(u'|').toStdString();
    EXPECT_EQ(entries.value(at - 1), QStringLiteral("Remove or delete…"));
    EXPECT_EQ(entries.mid(at + 1, 4), (QStringList{"|", "Name…", "Organize…", "Copy"}));
    entryOf(menu.get(), QStringLiteral("Organize…"))->trigger();
    EXPECT_EQ(organised, QList<qint64>{1});
    entryOf(menu.get(), QStringLiteral("Show in Duplicates"))->trigger();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Alien=") + alien.filePath});
    EXPECT_EQ(subtitleEntries(menu.get()),
              (QStringList{"Generate with AI…", "View && align…", "Open Subtitle Manager"}));
    trigger(menu.get(), "Subtitles", "View && align…");
    trigger(menu.get(), "Subtitles", "Open Subtitle Manager");
    EXPECT_EQ(aligned, QStringList{"1"});
    EXPECT_EQ(pages, QStringList{"Subtitles"});

    menu.reset(movies.filmMenu(1 - alienIndex, &movies));
    EXPECT_FALSE(texts(menu.get()).contains(QStringLiteral("Show in Duplicates")));
    EXPECT_EQ(subtitleEntries(menu.get()),
              (QStringList{"Generate with AI…", "View && align — no subtitle file (off)", "Open Subtitle Manager"}));
    menu.reset();

    // The film's details offer the same entries on their Subtitles button.
    movies.openFilm(1);
    // The details pane is made of widgets, so the bar is found by its object name. Its Subtitles
    // button carries the same entries as the row menu, and running one adds a second "1" to the
    // aligned list.
    auto* bar = movies.findChild<library_view::LibraryItemActionBar*>(QStringLiteral("library-item-actions"));
    ASSERT_NE(bar, nullptr);
    QPushButton* subtitles = bar->button(library_view::LibraryItemAction::Subtitles);
    ASSERT_TRUE(subtitles && subtitles->menu());
    EXPECT_EQ(texts(subtitles->menu()), (QStringList{"Generate with AI…", "View && align…", "Open Subtitle Manager"}));
    entryOf(subtitles->menu(), QStringLiteral("View && align…"))->trigger();
    EXPECT_EQ(aligned, (QStringList{"1", "1"}));

    // An episode without a title goes to Duplicates by its file name; an empty title stays empty.
    db::LibraryEpisode untitled = episodeLibraryTabs(1, "Alpha", 1, 1);
    // The two rows differ in a fine point: the first has no title set, this one has a title that
    // is set but empty. The first falls back to its file name, this one is passed on with an empty
    // title and so is recorded as "=" and the path.
    db::LibraryEpisode blank = episodeLibraryTabs(2, "Alpha", 1, 2);
    blank.episodeTitle = QString();
    blank.subtitlePath = QStringLiteral("/lib/TV/Alpha/Season 1/Alpha.S1E2.srt");
    const db::LibraryEpisode single = episodeLibraryTabs(3, "Alpha", 1, 3);
    // This replaces the copies known so far, so the film "Alien" no longer counts as a duplicate
    // from here on.
    facts->setCopiesByPath({{untitled.filePath, 2}, {blank.filePath, 2}});
    TvShowsTab shows(links);
    shows.setEpisodes({untitled, blank, single});
    shows.openShow(QStringLiteral("Alpha"));
    shown.clear();
    for (int row = 0; row < 3; ++row) {
        std::unique_ptr<QMenu> episodeMenu(shows.episodeMenu(row, &shows));
        if (QAction* a = entryOf(episodeMenu.get(), QStringLiteral("Show in Duplicates")))
            a->trigger();
        // For an episode without a subtitle the entry has another text, the one with the reason,
        // so nothing is found and nothing runs. Of the three rows only the second one adds to the
        // list.
        trigger(episodeMenu.get(), "Subtitles", "View && align…");
    }
    // Sorted so that the check does not depend on the order of the rows. "=" comes before "A",
    // which puts the empty title first.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("=") + blank.filePath,
                                  QStringLiteral("Alpha.S1E1.mkv=") + untitled.filePath}));
    // The first two entries are the film's alignments from above.
    EXPECT_EQ(aligned.mid(2), QStringList{"e2"}) << "only the episode with a subtitle aligns";

    // Without the Duplicates page there is no such entry.
    LibraryTabLinks bare = recorder.tabLinks();
    // The facts are given but no slot leads to Duplicates. The film below borrows an episode's
    // path because that path is among the known copies: it would have the entry if a slot were
    // there, which makes its absence meaningful.
    bare.facts = facts;
    MoviesTab plain(bare);
    db::LibraryMovie copy = filmLibraryTabs(1, "Alien");
    copy.filePath = untitled.filePath;
    plain.setFilms({copy});
    std::unique_ptr<QMenu> plainMenu(plain.filmMenu(0, &plain));
    EXPECT_FALSE(texts(plainMenu.get()).contains(QStringLiteral("Show in Duplicates")));
}

// A right-click on a show opens its menu; each entry acts on every episode of that show.
TEST_F(TabsFixture, AShowsMenuActsOnTheWholeShow)
{
    const auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("|") : a->text());
        return out;
    };
    QStringList ran;
    // Makes one recording slot for each action. Only the pointer to the name is kept, which is
    // fine for string literals as they live as long as the program. A call is noted as action,
    // show keys and number of rows: "fix Alpha 2" means both episodes were passed.
    const auto slot = [&](const char* name) -> ShowActionSlots::Shows {
        return [&ran, name](QWidget*, QStringList keys, QList<db::LibraryEpisode> rows) {
            ran << QStringLiteral("%1 %2 %3")
                       .arg(QString::fromLatin1(name), keys.join(u','), QString::number(rows.size()));
        };
    };
    QStringList shown;
    auto facts = std::make_shared<LibraryFileFacts>();
    LibraryTabLinks links = recorder.tabLinks();
    links.facts = facts;
    links.shows.openFolder = slot("folder");
    links.shows.fixMatch = slot("fix");
    links.shows.name = slot("name");
    links.shows.sendToSortbay = slot("sortbay");
    links.shows.organise = slot("organise");
    links.shows.removeOrDelete = slot("remove");
    links.shows.showInDuplicates = [&](QWidget*, QString title, QStringList paths) {
        shown << title + u'=' + paths.join(u',');
    };
    const db::LibraryEpisode a1 = episodeLibraryTabs(1, "Alpha", 1, 1);
    const db::LibraryEpisode a2 = episodeLibraryTabs(2, "Alpha", 1, 2);
    // The second show gets neither a matched status nor a series id. That takes "Name…" out of its
    // menu, and as none of its files is a known copy, "Show in Duplicates" goes too.
    db::LibraryEpisode beta = episodeLibraryTabs(3, "Beta", 1, 1);
    beta.matchStatus = QStringLiteral("Unknown");
    beta.seriesTvdbId.reset();
    facts->setCopiesByPath({{a2.filePath, 2}});
    TvShowsTab tab(links);
    tab.resize(1000, 700);
    tab.show();
    tab.setEpisodes({a1, a2, beta});
    ASSERT_EQ(tab.showModel()->rowCount(), 2);
    // Looks up which row holds "Alpha"; with two shows the other one is in row 1 - alpha.
    const int alpha = tab.showModel()->show(0).key == QLatin1String("Alpha") ? 0 : 1;

    std::unique_ptr<QMenu> menu(tab.showMenu(alpha, &tab));
    EXPECT_EQ(texts(menu.get()), (QStringList{"Open folder", "Fix match…", "Name…", "Rename all episodes", "Organize…",
                                              "Show in Duplicates", "|", "Remove or delete series…"}));
    // Runs the entries from top to bottom, so the recorded calls follow the order of the menu.
    // "Show in Duplicates" has a slot of another shape and fills its own list.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            a->trigger();
    EXPECT_EQ(ran, (QStringList{"folder Alpha 2", "fix Alpha 2", "name Alpha 2", "sortbay Alpha 2", "organise Alpha 2",
                                "remove Alpha 2"}));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Alpha=") + a2.filePath}) << "only the copies go to Duplicates";
    // The menu paints its entries itself, so the colour is read from the option it would draw
    // with. The removing entry must stand out in the danger colour.
    auto* drawn = qobject_cast<library_view::LibraryItemActionMenu*>(menu.get());
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->styleOptionOf(menu->actions().last()).palette.color(QPalette::Text),
              library_view::LibraryItemActionMenu::dangerColor());

    // No duplicates, no TheTVDB match: neither "Show in Duplicates" nor "Name…".
    menu.reset(tab.showMenu(1 - alpha, &tab));
    EXPECT_EQ(texts(menu.get()), (QStringList{"Open folder", "Fix match…", "Rename all episodes", "Organize…", "|",
                                              "Remove or delete series…"}));
    menu.reset();

    // The cards open it where they were right-clicked.
    QListView* cards = tab.showCards();
    // The signal is emitted by hand with a point in the viewport, as a right click would do. The
    // layout has to be finished first, or the rectangle of the card, and with it the show found at
    // that point, would be wrong.
    cards->doItemsLayout();
    const QPoint at = cards->visualRect(tab.showModel()->index(alpha, 0)).center();
    emit cards->customContextMenuRequested(at);
    QMenu* opened = tab.findChild<QMenu*>(QStringLiteral("show-menu"));
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    // Closed before the tab goes, so that no popup stays open for the tests that follow.
    opened->close();
}

// Two films share a genre and the third has none, which makes two groups. The list then counts 2
// headers and 3 films, 5 rows; folding "Drama" hides its 2 films and leaves 3.
TEST_F(TabsFixture, MoviesGroupByGenreFoldsAGroupOnItsHeader)
{
    MoviesTab tab(recorder.tabLinks());
    QAbstractItemModelTester tester(tab.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    tab.resize(1000, 700);
    tab.show();
    QList<db::LibraryMovie> films = {filmLibraryTabs(1, "A"), filmLibraryTabs(2, "B"), filmLibraryTabs(3, "C")};
    films[0].genresJson = QStringLiteral("[\"Drama\"]");
    films[1].genresJson = QStringLiteral("[\"Drama\"]");
    tab.setFilms(films);
    tab.setViewMode(ViewMode::list);
    // A grouping is part of the filters, so it is set on a copy and handed over as a whole.
    MovieFilters f;
    f.groupByGenre = true;
    tab.setFilters(f);
    ASSERT_EQ(tab.model()->rowCount(), 5);
    EXPECT_EQ(tab.model()->index(0, 0).data(EntryKindRole).toString(), QStringLiteral("header"));
    const QRect header = tab.listView()->visualRect(tab.model()->index(0, 0));
    // A press on the header folds the group. The fold is kept in the filters as a genre name and
    // not in the view, so it can be read back from there.
    QTest::mouseClick(tab.listView()->viewport(), Qt::LeftButton, {}, header.center());
    EXPECT_TRUE(tab.filters().collapsedGenres.contains(QStringLiteral("Drama")));
    EXPECT_EQ(tab.model()->rowCount(), 3);
    tab.setViewMode(ViewMode::cards);
    EXPECT_TRUE(tab.cardsView()->isVisible());
}

// A long walk from the list of shows to one episode and back. The page state carries over from
// step to step: the season opened first is still open when the later positions are taken, and row
// 2 counts on that.
TEST_F(TabsFixture, TvShowsTabOpensAShowWithFoldedSeasonsAndAnEpisode)
{
    TvShowsTab tab(recorder.tabLinks());
    QAbstractItemModelTester shows(tab.showModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester episodes(tab.episodeModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    tab.resize(1000, 700);
    tab.show();
    EXPECT_EQ(tab.countLabel()->text(), QStringLiteral("Showing 0 of 0 shows"));
    QList<db::LibraryEpisode> rows = {episodeLibraryTabs(1, "Alpha", 1, 1), episodeLibraryTabs(2, "Alpha", 1, 2),
                                      episodeLibraryTabs(3, "Alpha", 2, 1), episodeLibraryTabs(4, "Beta", 1, 1)};
    // Without another series id this row would carry the same one as the "Alpha" episodes.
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
    // Folded seasons hide their episodes from the list but not from the count, so two rows go with
    // "3 of 3 episodes". As both seasons are folded there is nothing left to collapse and the
    // button is off.
    EXPECT_EQ(tab.foldedSeasons(), (QSet<int>{1, 2}));
    EXPECT_EQ(tab.episodeModel()->rowCount(), 2) << "two season headers";
    EXPECT_FALSE(tab.collapseAllButton()->isEnabled());
    EXPECT_EQ(tab.episodeCountLabel()->text(), QStringLiteral("Showing 3 of 3 episodes"));

    // Its header opens season 1.
    const QRect header = tab.episodeList()->visualRect(tab.episodeModel()->index(0, 0));
    // Opening season 1 gives four rows: header, two episodes, header. The second episode is
    // therefore entry 2, and its label pads season and number to two digits, "S01E02", unlike the
    // file name made by the helper.
    QTest::mouseClick(tab.episodeList()->viewport(), Qt::LeftButton, {}, header.center());
    EXPECT_EQ(tab.foldedSeasons(), QSet<int>{2});
    ASSERT_EQ(tab.episodeModel()->rowCount(), 4);
    EXPECT_EQ(tab.episodeModel()->index(2, 0).data().toString(), QStringLiteral("S01E02 — Second"));

    // The season choice narrows the page to one season: no headers then.
    tab.seasonChoice()->setCurrentIndex(2);
    // Index 0 of the box is "Any season", so index 2 is "Season 2". The choice takes effect later
    // and is waited for. Season 2 is still folded at this point, yet its one episode is listed,
    // since a page with a single season has no header to open it with.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab.pageFilters().season == QStringLiteral("Season 2"); }, 2000));
    EXPECT_EQ(tab.episodeModel()->rowCount(), 1);
    EXPECT_EQ(tab.seasonChoice()->itemText(0), QStringLiteral("Any season"));
    // Clearing the filters brings back the four rows, which makes entry 2 the second episode again
    // for the click below.
    tab.setPageFilters({});

    // An episode's details replace the page; its copy entries read back.
    const QRect row = tab.episodeList()->visualRect(tab.episodeModel()->index(2, 0));
    QTest::mouseClick(tab.episodeList()->viewport(), Qt::LeftButton, {}, row.center() + QPoint(100, 0));
    ASSERT_EQ(tab.currentPage(), tab.detailsPane());
    // The note is optional; a missing one becomes an empty text here and fails the comparison
    // instead of being read without a value.
    EXPECT_EQ(tab.detailsPane()->details().note.value_or(QString()), QStringLiteral("S01E02 · Second"));
    EXPECT_EQ(tab.detailsPane()->backButton()->toolTip(), QStringLiteral("Back to Alpha"));
    QTest::mouseClick(tab.detailsPane()->backButton(), Qt::LeftButton);
    EXPECT_EQ(tab.currentPage(), tab.showPage());
    // The menu counts episodes without headers, so the second episode is 1 here although it is
    // entry 2 of the list.
    std::unique_ptr<QMenu> menu(tab.episodeMenu(1, &tab));
    EXPECT_EQ(copyEntries(menu.get()),
              (QStringList{"Show name", "Episode title", "Filename", "Full path", "TVDB ID (7)"}));
    trigger(menu.get(), "Copy", "Show name");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Alpha"));

    // Escape leaves the show; the list is as it was.
    tab.showPage()->setFocus();
    // The key goes to the list inside the page, and the page has to leave for the list of shows.
    // The open show's key must be gone as well, not just the page out of sight.
    QTest::keyClick(tab.episodeList(), Qt::Key_Escape);
    EXPECT_EQ(tab.currentPage(), tab.listPage());
    EXPECT_FALSE(tab.openShowKey());

    // Filters and selection of shows.
    ShowFilters f;
    // The text is part of a name and in lower case, and finds "Beta". Selecting all then takes the
    // listed show and leaves the filtered-out "Alpha" alone.
    f.searchText = QStringLiteral("bet");
    tab.setFilters(f);
    EXPECT_EQ(tab.countLabel()->text(), QStringLiteral("Showing 1 of 2 shows"));
    tab.toggleSelectAllListed();
    EXPECT_EQ(tab.selectedShows(), QSet<QString>{QStringLiteral("Beta")});
    tab.setEpisodes({rows[0]});
    EXPECT_TRUE(tab.selectedShows().isEmpty()) << "a show that left the library leaves the selection";
}

// The page and the details are made on first use, so the order in which a caller reaches them must
// not matter. Three orders are tried, each with a new tab: the show first, the episode first, and
// the parts asked for before anything is open.
TEST_F(TabsFixture, TheShowPageAndEpisodeDetailsAreWholeHoweverFirstReached)
{
    const QList<db::LibraryEpisode> rows = {episodeLibraryTabs(1, "Alpha", 1, 1), episodeLibraryTabs(2, "Alpha", 2, 1)};
    {
        // A show opened before its rows arrive opens when they do, its keys working.
        TvShowsTab tab(recorder.tabLinks());
        tab.resize(1000, 700);
        tab.show();
        // Shortcuts and focus work in an active window only, so the test waits for that before it
        // sends keys.
        tab.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
        // The tab has no rows yet and cannot show the page. It stays on the list but keeps the
        // wish, which is met inside the next setEpisodes().
        tab.openShow(QStringLiteral("Alpha"));
        EXPECT_EQ(tab.currentPage(), tab.listPage());
        tab.setEpisodes(rows);
        ASSERT_EQ(tab.currentPage(), tab.showPage());
        EXPECT_EQ(tab.pageTitle()->text(), QStringLiteral("Alpha"));
        EXPECT_EQ(tab.episodeCountLabel()->text(), QStringLiteral("Showing 2 of 2 episodes"));
        EXPECT_EQ(tab.episodeModel()->rowCount(), 2) << "two folded seasons";
        EXPECT_TRUE(tab.collapseAllButton()->isVisible());
        tab.episodeList()->setFocus();
        QTest::keyClick(tab.episodeList(), Qt::Key_A, Qt::ControlModifier);
        // Both seasons are folded and the list shows two headers, yet both episodes are taken:
        // "select all" works on the page's episodes and not on the rows in sight.
        EXPECT_EQ(tab.selectedEpisodes().size(), 2);
        // Cleared before Escape, so that this step tests the key alone. Leaving a show with
        // episodes selected brings a question, which has a test of its own.
        tab.clearEpisodeSelection();
        QTest::keyClick(tab.episodeList(), Qt::Key_Escape);
        EXPECT_EQ(tab.currentPage(), tab.listPage());
    }
    {
        // An episode opened before anything shows has its details first and the page behind them.
        TvShowsTab tab(recorder.tabLinks());
        tab.resize(1000, 700);
        tab.show();
        tab.openShow(QStringLiteral("Alpha"));
        // Both wishes are kept until the rows arrive. The details come up first, and Back has to
        // reach a finished page that has not been in front before.
        tab.openEpisode(2);
        tab.setEpisodes(rows);
        ASSERT_EQ(tab.currentPage(), tab.detailsPane());
        EXPECT_EQ(tab.detailsPane()->backButton()->toolTip(), QStringLiteral("Back to Alpha"));
        QTest::mouseClick(tab.detailsPane()->backButton(), Qt::LeftButton);
        ASSERT_EQ(tab.currentPage(), tab.showPage());
        EXPECT_EQ(tab.pageTitle()->text(), QStringLiteral("Alpha"));
        EXPECT_EQ(tab.episodeCountLabel()->text(), QStringLiteral("Showing 2 of 2 episodes"));
    }
    {
        // Parts asked for first are the ones the tab goes on to show, and asking shows nothing.
        TvShowsTab tab(recorder.tabLinks());
        // The pointers are kept to compare them later. Had the tab made second copies when it
        // opened the show, the list asked for here would not be the one in sight; the counts of
        // children at the end check the same from the other side.
        QListView* list = tab.episodeList();
        ItemDetailsPane* pane = tab.detailsPane();
        tab.resize(1000, 700);
        tab.show();
        tab.setEpisodes(rows);
        EXPECT_EQ(tab.currentPage(), tab.listPage());
        tab.openShow(QStringLiteral("Alpha"));
        EXPECT_EQ(tab.currentPage(), tab.showPage());
        EXPECT_EQ(tab.episodeList(), list);
        EXPECT_TRUE(list->isVisible());
        tab.openEpisode(1);
        EXPECT_EQ(tab.currentPage(), pane);
        EXPECT_EQ(tab.findChildren<ItemDetailsPane*>().size(), 1);
        EXPECT_EQ(tab.findChildren<QWidget*>(QStringLiteral("tv-show-page")).size(), 1);
    }
}

// The page and the pane do not exist when theme and zoom change, so they cannot hear of the
// change. They have to read the present values when they are made, and the checks look at one
// colour in each and one size.
TEST_F(TabsFixture, AShowPageOrDetailsFirstMadeAfterAThemeOrZoomChangeFollowIt)
{
    QWidget window;
    // The scope is what gives its content a zoom. The window, through its layout, becomes the
    // owner of scope and tab, so neither is deleted by the test.
    auto* scope = new UiScaleScope(&window);
    auto* tab = new TvShowsTab(recorder.tabLinks());
    scope->setContent(tab);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope);
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    tab->setEpisodes({episodeLibraryTabs(1, "Alpha", 1, 1)});

    // The tab was made under the dark theme and the usual zoom; both change before a show is opened.
    const AppPalette light = buildAppPalette({}, Brightness::Light);
    KitTheme::current().apply(light, effectiveAccentSwatch({}));
    scope->setScale(1.5);
    tab->openShow(QStringLiteral("Alpha"));
    ASSERT_EQ(tab->currentPage(), tab->showPage());
    // The label exists whether or not it warns about anything, and its style can be read while it
    // is hidden.
    auto* clash = tab->showPage()->findChild<QLabel*>(QStringLiteral("show-name-clash"));
    ASSERT_TRUE(clash);
    EXPECT_TRUE(clash->styleSheet().contains(warningTextColor(false).name())) << clash->styleSheet().toStdString();

    tab->openEpisode(1);
    ASSERT_EQ(tab->currentPage(), tab->detailsPane());
    auto* note = tab->detailsPane()->findChild<QLabel*>(QStringLiteral("details-subtitle"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->palette().color(QPalette::WindowText), toQColor(light.secondaryTextColor()));
    // The expected width goes through the tab's own scale, so it would also agree if the zoom had
    // no effect on either. The comparison with the unscaled 210 rules that out.
    const int poster = int(uiScaleOf(tab).dimension(210));
    EXPECT_GT(poster, 210);
    EXPECT_EQ(tab->detailsPane()->poster()->width(), poster);
}

// The widths are measured with the font in use and not written as pixels, so the cases hold on
// systems with other fonts.
TEST_F(TabsFixture, ANarrowBadgeKeepsItsFigure)
{
    const QFontMetrics fm(QApplication::font());
    const QString verify = QStringLiteral("Needs verification · 45%");
    // The cases go from wide to narrow. With 4 pixels to spare the label stays whole; at two
    // thirds it becomes "Verify · 45%". Two pixels less than that short form needs, the words are
    // cut but the figure stays, as in "N… · 45%". A label without a figure is cut at its end.
    const int whole = fm.horizontalAdvance(verify);
    struct Case {
        QString label;
        int width;
        QString starts, ends;
    };
    const QList<Case> cases = {
        {verify, whole + 4, verify, verify},
        // Too narrow for the whole label: its short form, never a cut word.
        {verify, whole * 2 / 3, QStringLiteral("Verify · 45%"), QStringLiteral("Verify · 45%")},
        {verify, fm.horizontalAdvance(QStringLiteral("Verify · 45%")) - 2, QStringLiteral("N"),
         QStringLiteral("… · 45%")},
        {QStringLiteral("Check match"), fm.horizontalAdvance(QStringLiteral("Check match")) / 2, QStringLiteral("C"),
         QStringLiteral("…")},
    };
    for (const Case& c : cases) {
        const QString text = fittedBadgeText(c.label, fm, c.width);
        EXPECT_TRUE(text.startsWith(c.starts)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(c.ends)) << text.toStdString();
        // Holds for each case, whichever form was taken: the text must fit the width it was asked
        // for.
        EXPECT_LE(fm.horizontalAdvance(text), c.width) << text.toStdString();
    }
}

// The controls for a selection appear with the first selected item. Their room has to be there
// beforehand, or the list would jump under the pointer; so the top of the list is measured before
// and after.
TEST_F(TabsFixture, SelectingTheFirstItemLeavesTheListWhereItWas)
{
    LibraryTabLinks links = recorder.tabLinks();
    links.films.sendToSortbay = [](QWidget*, QList<db::LibraryMovie>) {};
    links.shows.sendToSortbay = [](QWidget*, QStringList, QList<db::LibraryEpisode>) {};
    MoviesTab movies(links);
    TvShowsTab shows(links);
    movies.setFilms({filmLibraryTabs(1, "Arrival"), filmLibraryTabs(2, "Heat")});
    shows.setEpisodes({episodeLibraryTabs(1, "Harbour Lights", 1, 1), episodeLibraryTabs(2, "Harbour Lights", 2, 1)});
    // The layout is brought up to date before measuring. Otherwise the old position could be read
    // while a shift is still pending, and the test would pass without having seen it.
    const auto top = [](QWidget* tab, QWidget* list) {
        tab->layout()->activate();
        return list->mapTo(tab, QPoint()).y();
    };
    // Both tabs are shown as windows of their own. The casts give the list one common type, which
    // the loop needs.
    for (QWidget* tab : {static_cast<QWidget*>(&movies), static_cast<QWidget*>(&shows)}) {
        tab->resize(1280, 720);
        tab->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab));
    }
    QApplication::processEvents();  // the controls take their scale once shown
    const int moviesTop = top(&movies, movies.cardsView());
    movies.toggleSelected(QStringLiteral("/lib/Movies/Heat.mkv"));
    EXPECT_EQ(top(&movies, movies.cardsView()), moviesTop);
    const int showsTop = top(&shows, shows.showCards());
    shows.toggleSelectAllListed();
    // Both episodes belong to one show, so selecting all gives a single entry. The assertion makes
    // sure that something was selected; without it an unmoved list would prove nothing.
    ASSERT_EQ(shows.selectedShows().size(), 1);
    EXPECT_EQ(top(&shows, shows.showCards()), showsTop);
}

TEST_F(TabsFixture, TheQuestionMarkListsEachTabsShortcuts)
{
    MoviesTab movies(recorder.tabLinks());
    TvShowsTab shows(recorder.tabLinks());
    movies.setFilms({filmLibraryTabs(1, "Arrival")});
    shows.setEpisodes({episodeLibraryTabs(1, "Harbour Lights", 1, 1)});
    // One round for each tab: the widget that should have the focus, the search box that must keep
    // the character, and the heading of the group the sheet should open at.
    struct Case {
        QWidget* tab;
        QWidget* focus;
        QLineEdit* search;
        QString group;
    };
    const QList<Case> cases = {
        {&shows, shows.showCards(), shows.filterBar()->searchBox(), QStringLiteral("Vestibra — TV Shows")},
        {&movies, movies.cardsView(), movies.filterBar()->searchBox(), QStringLiteral("Vestibra — Movies")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group.toStdString());
        c.tab->resize(1000, 700);
        c.tab->show();
        c.tab->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.tab));
        // Typed into the search box it is only a character.
        c.search->setFocus();
        // (The offscreen platform has no keyboard map, so "?" is sent as typed, without Shift.)
        QTest::keyClick(c.search, Qt::Key_Question);
        // A sheet could open a little later than the key, so pending events are handled before its
        // absence is checked.
        QApplication::processEvents();
        EXPECT_EQ(c.tab->findChild<KeyboardShortcutsDialog*>(), nullptr);
        EXPECT_EQ(c.search->text(), QStringLiteral("?"));
        c.focus->setFocus();
        ASSERT_TRUE(c.focus->hasFocus());
        QTest::keyClick(c.focus, Qt::Key_Question);
        // The sheet opens from the event loop, so it is waited for and then looked up once more.
        QTRY_VERIFY_WITH_TIMEOUT(c.tab->findChild<KeyboardShortcutsDialog*>() != nullptr, 5000);
        KeyboardShortcutsDialog* sheet = c.tab->findChild<KeyboardShortcutsDialog*>();
        EXPECT_EQ(sheet->currentScreen(), c.group);
        // Deleted while its tab is alive; it removes itself from the tab's children. The tab is
        // hidden after that so that the next one can become the active window.
        delete sheet;
        c.tab->hide();
    }
}

// One show whose files lie under two roots, and a selection that spans two seasons. Both are cases
// where a part could be lost: the second folder in the line, or the episode that a season filter
// hides.
TEST_F(TabsFixture, TheShowPageCopiesItsFoldersAndActsOnTheSelectedEpisodes)
{
    LibraryTabLinks links = recorder.tabLinks();
    QList<db::LibraryEpisode> toPlaylist;
    links.shows.addToPlaylist = [&toPlaylist](QWidget*, QStringList, QList<db::LibraryEpisode> rows) {
        toPlaylist = rows;
    };
    links.shows.removeSelected = [](QWidget*, QStringList, QList<db::LibraryEpisode>) {};
    TvShowsTab tab(links);
    tab.resize(1280, 720);
    tab.show();
    QList<db::LibraryEpisode> rows = {episodeLibraryTabs(1, "Alpha", 1, 1), episodeLibraryTabs(2, "Alpha", 1, 2),
                                      episodeLibraryTabs(3, "Alpha", 2, 1)};
    // The path moves but the series id stays, so the row still belongs to the same show.
    rows[2].filePath = QStringLiteral("/other/TV/Alpha/Season 2/Alpha.S2E1.mkv");
    tab.setEpisodes(rows);
    tab.toggleSelectAllListed();
    ASSERT_EQ(tab.selectedShows().size(), 1) << "one show in two folders";
    // The key is taken from the selection instead of being assumed, and the selection is cleared
    // again so that it does not mix with the one for episodes.
    const QString key = *tab.selectedShows().cbegin();
    tab.clearShowSelection();
    tab.openShow(key);
    ASSERT_EQ(tab.currentPage(), tab.showPage());

    // The folders line: the first folder and the count of the others; a click copies them all.
    auto* folders = tab.findChild<CopyLine*>(QStringLiteral("tv-show-folders"));
    ASSERT_NE(folders, nullptr);
    // The folders are those of the show, with the season part taken off: two rows in "Season 1"
    // give one folder. Two folders in all leave one for the "(+1 more)". What is copied is the
    // full list, one on each line.
    EXPECT_EQ(folders->shown(), QStringLiteral("/lib/TV/Alpha  (+1 more)"));
    EXPECT_TRUE(folders->toolTip().endsWith(QStringLiteral("\n\nClick to copy")));
    QTest::mouseClick(folders, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("/lib/TV/Alpha\n/other/TV/Alpha"));

    // The selection's own controls appear with the first selected episode.
    auto* chip = tab.findChild<QLabel*>(QStringLiteral("tv-selected-episodes"));
    auto* add = tab.findChild<QToolButton*>(QStringLiteral("tv-add-selected-to-playlist"));
    auto* clear = tab.findChild<QToolButton*>(QStringLiteral("tv-clear-episode-selection"));
    ASSERT_TRUE(chip && add && clear);
    EXPECT_FALSE(add->isVisible());
    // Episodes are selected by path. The first and the third are taken, from season 1 and season
    // 2, which sets up the next step.
    tab.toggleEpisode(rows[0].filePath);
    tab.toggleEpisode(rows[2].filePath);
    ASSERT_TRUE(add->isVisible());
    EXPECT_EQ(chip->text(), QStringLiteral("2 selected"));
    // A season choice that hides a selected episode still adds it.
    PageFilters one;
    // The filter hides the third row. The slot must still get ids 1 and 3, because the selection
    // belongs to the show and not to what the page lists.
    one.season = QStringLiteral("Season 1");
    tab.setPageFilters(one);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(toPlaylist.size(), 2);
    EXPECT_EQ(toPlaylist[0].id, 1);
    EXPECT_EQ(toPlaylist[1].id, 3);
    QTest::mouseClick(clear, Qt::LeftButton);
    // With the selection empty, its controls leave again.
    EXPECT_TRUE(tab.selectedEpisodes().isEmpty());
    EXPECT_FALSE(add->isVisible());
}

// The tabs are given a real database and no rows. What they list has to come from their own watch
// on the tables, so each check waits for a condition instead of reading at once.
TEST_F(TabsFixture, TabsFollowTheLibraryDatabase)
{
    dbtest::StartupDatabase database;
    // A first read is waited for, so the database has answered before the tabs begin to watch it.
    syncWait(database->allLibraryRoots());
    LibraryTabLinks links = recorder.tabLinks();
    links.database = &*database;
    // Two short waits in milliseconds keep the reaction to a change far below the 5 seconds that
    // the checks allow.
    links.waits = db::TableWatchWaits(std::chrono::milliseconds(50), std::chrono::milliseconds(20));
    MoviesTab movies(links);
    TvShowsTab shows(links);
    db::LibraryMovie f = filmLibraryTabs(0, "Heat");
    f.id = 0;
    syncWait(database->upsertLibraryMovie(f));
    db::LibraryEpisode e = episodeLibraryTabs(0, "Alpha", 1, 1);
    e.id = 0;
    syncWait(database->upsertLibraryEpisode(e));
    EXPECT_TRUE(QTest::qWaitFor([&] { return movies.view().total == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows.view().totalShows == 1; }, 5000));
    // One changed row reaches the list without anything else asking for it.
    f.title = QStringLiteral("Heat (Director's Cut)");
    // The row is stored a second time with id 0, as at first. The condition asks for one row as
    // well as the new title, so a second copy of the film in place of a changed one would fail.
    syncWait(database->upsertLibraryMovie(f));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return movies.model()->rowCount() == 1 &&
                   movies.model()->index(0, 0).data().toString() == QStringLiteral("Heat (Director's Cut) (2010)");
        },
        5000));
}

// The list of a load is made away from the interface thread under the filters
// of that moment; it must still follow the filters the tab holds when shown.
TEST_F(TabsFixture, ALoadedFilmListFollowsTheFiltersSetBeforeAndAfter)
{
    dbtest::StartupDatabase database;
    syncWait(database->allLibraryRoots());
    LibraryTabLinks links = recorder.tabLinks();
    links.database = &*database;
    links.waits = db::TableWatchWaits(std::chrono::milliseconds(50), std::chrono::milliseconds(20));
    MoviesTab movies(links);
    // Set before any film exists. The load has to use it, so of the two films counted in total one
    // is listed.
    MovieFilters search;
    search.searchText = QStringLiteral("heat");
    movies.setFilters(search);
    for (const char* title : {"Heat", "Alien"}) {
        db::LibraryMovie f = filmLibraryTabs(0, title);
        // Both rows are made with id 0 and would share the TMDB id 100. A number from the title,
        // kept below 100000, tells them apart.
        f.tmdbId = qHash(QString::fromLatin1(title)) % 100000;
        syncWait(database->upsertLibraryMovie(f));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return movies.view().total == 2; }, 5000));
    ASSERT_EQ(movies.model()->rowCount(), 1);
    EXPECT_EQ(movies.model()->index(0, 0).data().toString(), QStringLiteral("Heat (2010)"));
    // No wait here: the films are already held by the tab, so wider filters bring back the second
    // one within the call.
    movies.setFilters({});
    EXPECT_EQ(movies.model()->rowCount(), 2);
    EXPECT_EQ(movies.countLabel()->text(), QStringLiteral("Showing 2 of 2 movies"));
}

// Gives the same facts to both tabs and follows them to each place they appear. Films and episodes
// share one set of paths, so each tab has to pick out its own.
TEST_F(TabsFixture, FileFactsReachRowsFiltersCardsAndDetails)
{
    auto facts = std::make_shared<LibraryFileFacts>();
    LibraryTabLinks links = recorder.tabLinks();
    links.facts = facts;
    MoviesTab movies(links);
    TvShowsTab shows(links);
    QList<db::LibraryMovie> films = {filmLibraryTabs(1, "Heat"), filmLibraryTabs(2, "Ronin")};
    // This film has one fault of its own, a damaged file, and a subtitle so that no mark for a
    // lacking one is added. With the sound flag set below it ends with exactly two marks.
    films[0].integrityStatus = QStringLiteral("StructuralError");
    films[0].hasSubtitle = true;
    movies.setFilms(films);
    QList<db::LibraryEpisode> rows = {episodeLibraryTabs(1, "Alpha", 1, 1), episodeLibraryTabs(2, "Alpha", 1, 2),
                                      episodeLibraryTabs(3, "Alpha", 1, 3)};
    rows[2].isMissing = true;
    shows.setEpisodes(rows);
    QStringList labels;
    for (const ListFilter& f : movies.filterBar()->filters())
        labels << f.label;
    EXPECT_FALSE(labels.contains(QStringLiteral("duplicate status")));

    // Each part the facts learn rebuilds both tabs.
    facts->setCopiesByPath({{films[1].filePath, 3}, {rows[0].filePath, 2}, {rows[2].filePath, 2}});
    // Each of these sets mixes films and episodes. The third episode is flagged although its file
    // is gone, to show that the flag then has no effect on the marks of the show.
    facts->setAudioFlagged({films[0].filePath, rows[0].filePath, rows[2].filePath});
    facts->setShrinkable({rows[1].filePath});
    // Three paths have copies but one of them is a film, "Ronin". That one film is also what
    // brings the "duplicate status" filter into the bar.
    EXPECT_EQ(movies.view().duplicateCount, 1);
    labels.clear();
    for (const ListFilter& f : movies.filterBar()->filters())
        labels << f.label;
    EXPECT_TRUE(labels.contains(QStringLiteral("duplicate status")));
    EXPECT_EQ(movies.model()->index(1, 0).data(Qt::ToolTipRole).toString(),
              films[1].filePath + QStringLiteral("\nDuplicate: 3 copies — open in Duplicates"));
    ASSERT_EQ(shows.showModel()->rowCount(), 1);
    const ShowItem& alpha = shows.showModel()->show(0);
    // Episodes 1 and 3 have copies. The missing file of episode 3 does not take it out of this
    // number, unlike the marks checked next.
    EXPECT_EQ(alpha.duplicates, 2) << "every row of the show counts, missing or not";
    // Worked out from the three rows: two present files without a subtitle, none damaged, one
    // flagged for sound (episode 1) and one that can shrink (episode 2). Episode 3 would raise the
    // first and the third figure to 3 and 2 if it counted.
    EXPECT_EQ(alpha.attention, (AttentionFlags{2, 0, 1, 1})) << "the missing file adds nothing";

    movies.openFilm(1);
    ASSERT_EQ(movies.currentPage(), movies.detailsPane());
    // The same four figures for the film: it has a subtitle, is damaged, is flagged for sound and
    // is not in the shrinkable set.
    EXPECT_EQ(movies.detailsPane()->details().issues, (AttentionFlags{0, 1, 1, 0}));
}

// A large list sums new flagged files per show on a pool thread: the cards
// take the newest sets, also when a later change overtakes an earlier one,
// and a build without them (a filter) still counts only the listed rows.
TEST_F(TabsFixture, ALargeShowListTakesNewFlaggedFilesOffTheInterfaceThread)
{
    auto facts = std::make_shared<LibraryFileFacts>();
    LibraryTabLinks links = recorder.tabLinks();
    links.facts = facts;
    TvShowsTab shows(links);
    QList<db::LibraryEpisode> rows;
    // 150 shows with 40 episodes each make 6000 rows, enough for the sums to leave the interface
    // thread. The three-row list of the test before gets its marks inside the call.
    constexpr int kShows = 150, kPerShow = 40;
    for (int s = 0; s < kShows; ++s)
        for (int e = 0; e < kPerShow; ++e) {
            // The number is padded to three digits, "Show 007", so the order by name is also the
            // order by number and show s is found in row s. The ids run from 1 to 6000 without a
            // gap or a repeat.
            db::LibraryEpisode r = episodeLibraryTabs(s * kPerShow + e + 1,
                                                      QStringLiteral("Show %1").arg(s, 3, 10, QChar(u'0')), 1, e + 1);
            r.seriesTvdbId = 1000 + s;
            // With a subtitle on each row the first mark stays 0, and the figures below come from
            // the flagged files alone.
            r.hasSubtitle = true;
            // e counts from 0 and the episode number is e + 1, so the even-numbered episodes are
            // the hevc ones. The filter step at the end depends on this.
            r.videoCodec = e % 2 ? QStringLiteral("hevc") : QStringLiteral("h264");
            rows << r;
        }
    shows.setEpisodes(rows);
    ASSERT_EQ(shows.showModel()->rowCount(), kShows);
    const auto marksOf = [&shows](int show) { return shows.showModel()->show(show).attention; };
    int rebuilds = 0;
    QObject::connect(&shows, &TvShowsTab::rebuilt, [&rebuilds] { ++rebuilds; });

    facts->setShrinkable({rows[0].filePath, rows[1].filePath, rows[2].filePath});
    // The result is handed back through the event loop of this thread, which does not run between
    // the two lines. The check is therefore not a matter of how fast the pool is.
    EXPECT_EQ(rebuilds, 0) << "the sums are made on a pool thread, not in the call that sets the files";
    QTRY_COMPARE_WITH_TIMEOUT(rebuilds, 1, 10000);
    EXPECT_EQ(marksOf(0), (AttentionFlags{0, 0, 0, 3}));
    EXPECT_EQ(marksOf(1), AttentionFlags{});

    // Two changes before either sum is in: the cards end with both.
    facts->setAudioFlagged({rows[kPerShow].filePath});
    // Rows 40 to 42 are episodes 1 to 3 of show 1: one flagged for sound, two that can shrink, so
    // {0, 0, 1, 2}. The new set replaces the old one, which is why show 0 ends without marks.
    facts->setShrinkable({rows[kPerShow + 1].filePath, rows[kPerShow + 2].filePath});
    // At least two, and not exactly: how many rebuilds the two changes cause is left open. What
    // counts is the final state, which is waited for on its own.
    QTRY_VERIFY_WITH_TIMEOUT(rebuilds >= 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(marksOf(1), (AttentionFlags{0, 0, 1, 2}), 10000);
    EXPECT_EQ(marksOf(0), AttentionFlags{});

    // A filter lists part of each show's rows: its marks count only those.
    ShowFilters hevc;
    // Of show 1 the listed rows are the even-numbered episodes. Episode 2 is in the shrinkable
    // set; episode 1 with the sound flag and episode 3 are h264 and drop out, leaving {0, 0, 0,
    // 1}.
    hevc.codec = QStringLiteral("hevc");
    shows.setFilters(hevc);
    ASSERT_EQ(shows.showModel()->rowCount(), kShows);
    EXPECT_EQ(marksOf(1), (AttentionFlags{0, 0, 0, 1})) << "of its flagged episodes 1 to 3 only 2 is hevc";
    shows.setFilters(ShowFilters{});
    // The full figures are back within the call, so they are not lost by a build that went over
    // part of the rows.
    EXPECT_EQ(marksOf(1), (AttentionFlags{0, 0, 1, 2}));
}

// A click on the duplicates mark of a row or a card leads to that file's or that show's copies.
TEST_F(TabsFixture, TheDuplicatesMarkLeadsToDuplicates)
{
    QStringList shown;
    auto facts = std::make_shared<LibraryFileFacts>();
    LibraryTabLinks links = recorder.tabLinks();
    links.facts = facts;
    // One slot for films and shows. Title and paths are joined with "=", so the record shows what
    // each click passed and in which order.
    const ShowInDuplicates show = [&](QWidget*, QString title, QStringList paths) {
        shown << title + u'=' + paths.join(u',');
    };
    links.films.showInDuplicates = show;
    links.shows.showInDuplicates = show;
    const db::LibraryMovie heat = filmLibraryTabs(1, "Heat");
    const db::LibraryEpisode a1 = episodeLibraryTabs(1, "Alpha", 1, 1);
    const db::LibraryEpisode a2 = episodeLibraryTabs(2, "Alpha", 1, 2);
    facts->setCopiesByPath({{heat.filePath, 2}, {a2.filePath, 3}});
    MoviesTab movies(links);
    movies.resize(1000, 700);
    movies.show();
    movies.setFilms({heat});
    TvShowsTab shows(links);
    shows.resize(1000, 700);
    shows.show();
    shows.setEpisodes({a1, a2});
    // Finds the mark among the painted spots and clicks its centre. False means that the row has
    // no such mark, which the expectation around the call reports.
    const auto clickMark = [](QListView* view, int row) {
        QList<LibraryHotspot> spots;
        spotTips(view, row, &spots);
        for (const LibraryHotspot& spot : spots)
            if (spot.opensDuplicates) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, spot.rect.center());
                return true;
            }
        return false;
    };
    movies.setViewMode(ViewMode::list);
    EXPECT_TRUE(clickMark(movies.listView(), 0));
    movies.setViewMode(ViewMode::cards);
    EXPECT_TRUE(clickMark(movies.cardsView(), 0));
    EXPECT_NE(movies.currentPage(), movies.detailsPane()) << "the click does not open the film";
    shows.setViewMode(ViewMode::cards);
    EXPECT_TRUE(clickMark(shows.showCards(), 0));
    shows.setViewMode(ViewMode::list);
    EXPECT_TRUE(clickMark(shows.showList(), 0));
    EXPECT_EQ(shows.openShowKey(), std::nullopt) << "the click does not open the show";
    shows.openShow(QStringLiteral("Alpha"));
    int a2Entry = -1;
    // The list mixes season headers and episodes, and an entry points to its episode by row
    // number. The header test comes first because a header has no episode to look up.
    for (int i = 0; i < shows.episodeModel()->rowCount(); ++i)
        if (!shows.episodeModel()->entry(i).isHeader &&
            shows.episodeModel()->episode(shows.episodeModel()->entry(i).row).id == 2)
            a2Entry = i;
    ASSERT_GE(a2Entry, 0);
    if (shows.episodeModel()->isFolded(1))
        shows.toggleSeason(1);
    EXPECT_TRUE(clickMark(shows.episodeList(), a2Entry));
    const QString film = QStringLiteral("Heat=") + heat.filePath;
    const QString alpha = QStringLiteral("Alpha=") + a2.filePath;
    // Five clicks in order: the film as row and as card, the show as card and as row, and the
    // episode. The show passes the copied episode alone, not both. The episode has no title and
    // goes by its file name.
    EXPECT_EQ(shown, (QStringList{film, film, alpha, alpha, QStringLiteral("Alpha.S1E2.mkv=") + a2.filePath}));
}

// Follows a picture from the address in the film's row to the tile on screen. Two waits are
// needed: the file becomes known first, and the picture is decoded after that.
TEST_F(TabsFixture, AFilmsPosterReplacesThePlaceholderWhenItArrives)
{
    dbtest::StartupDatabase database;
    test::TempDir files;
    const QString local = files.path() + QStringLiteral("/poster.png");
    // A small real picture, written to disk because the service has to load it like any other
    // file.
    QImage picture(60, 90, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    ASSERT_TRUE(picture.save(local));
    PathAccessGuard guard;
    // Local files are read inside permitted folders, so the folder with the picture is made one.
    // The roots are loaded and waited for before the service starts to use the guard.
    guard.setRootsSource(std::make_shared<test::FixedAllowedRoots>(QStringList{files.path()}));
    syncWait(guard.loadAllowedRoots());
    test::TempDir data;
    PosterArtService::Setup setup;
    // The deleter does nothing, because the database belongs to the test's own object. With the
    // usual deleter it would be freed twice.
    setup.database = std::shared_ptr<db::AppDatabase>(database.database.get(), [](db::AppDatabase*) {});
    setup.preferences = std::make_shared<MemoryPreferences>();
    setup.secureStore = &database.store;
    setup.guard = &guard;
    setup.appDataDirectory = data.path();
    // No media server takes part, so the factory returns an empty pointer. The service is declared
    // after the database, the guard and the folders it points to, and before the facts and the tab
    // that use it, so it goes at the right moment between them.
    PosterArtService art(setup, [](const ServerConnectionSpec&) { return std::unique_ptr<MediaServerSource>(); });

    auto facts = std::make_shared<LibraryFileFacts>();
    facts->setPosterArt(&art);
    LibraryTabLinks links = recorder.tabLinks();
    links.facts = facts;
    MoviesTab movies(links);
    QList<db::LibraryMovie> films = {filmLibraryTabs(1, "Heat"), filmLibraryTabs(2, "Ronin")};
    films[0].posterUrl = QStringLiteral("  file://") + local + QStringLiteral(" ");
    movies.setFilms(films);
    movies.openFilm(1);
    ASSERT_EQ(movies.currentPage(), movies.detailsPane());
    EXPECT_TRUE(QTest::qWaitFor([&] { return movies.detailsPane()->details().posterFile == local; }, 5000));
    // The pane keeps one tile and changes what it shows, so the same pointer is good for the
    // second film.
    PosterTile* tile = movies.detailsPane()->poster();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tile->showsPlaceholder(); }, 5000)) << "decoded off the interface thread";
    movies.openFilm(2);
    // Read at once, with no wait: the picture of the film before must not stay until something new
    // arrives.
    EXPECT_FALSE(movies.detailsPane()->details().posterFile) << "no address: the placeholder";
    EXPECT_TRUE(tile->showsPlaceholder());
}

TEST_F(TabsFixture, ChosenFilmNamesAndSeriesNamesFollowTheDatabase)
{
    dbtest::StartupDatabase database;
    // The tabs' chosen-name reads run on after the tabs are gone; each step
    // answers before a later statement does, so a few statements of the
    // test's own let them end before their database closes.
    const auto settle = qScopeGuard([&database] {
        // The guard is declared right after the database and before the tabs. Locals end in
        // reverse order, so this runs when the tabs are gone and the database is still open;
        // moving the declaration would break that.
        for (int i = 0; i < 5; ++i) {
            syncWait(database->select(QStringLiteral("SELECT 1")));
            test::drainPendingWork();
        }
    });
    LibraryTabLinks links = recorder.tabLinks();
    links.database = &*database;
    links.waits = db::TableWatchWaits(std::chrono::milliseconds(50), std::chrono::milliseconds(20));
    MoviesTab movies(links);
    db::LibraryMovie f = filmLibraryTabs(0, "Heat");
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
    // The chosen name belongs to a kind and an outside id, not to a row of the library. Here the
    // id is 100, as the film was made with row id 0.
    chosen.tmdbId = f.tmdbId;
    chosen.name = QStringLiteral("Heat Redux");
    chosen.origin = QStringLiteral("user");
    chosen.updatedAt = QDateTime::currentDateTimeUtc();
    // Written straight to the table and not through the tab, so the new title can come only from
    // the tab's own watch.
    syncWait(database->insertCompanion(chosen, db::InsertMode::Plain));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return movies.model()->index(0, 0).data().toString() == QStringLiteral("Heat Redux (2010)"); }, 5000));
    // The live list's details come once the whole record is read.
    movies.openFilm(movies.films().first().id);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return movies.detailsPane()->titleLabel()->text() == QStringLiteral("Heat Redux (2010)"); }, 5000));

    // A show grouped by its TheTVDB id takes the cached series name.
    TvShowsTab shows(links);
    // The name in the row stays "Alpha". The series stored below has the id 7 that the helper
    // gives each episode, and this id is the link between the two.
    db::LibraryEpisode e = episodeLibraryTabs(0, "Alpha", 1, 1);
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

// A tab out of sight (another page in front) takes the names chosen while it
// was hidden in one rebuild when it is shown again, not one per change; in
// sight, each change shows at once.
TEST_F(TabsFixture, AHiddenTabTakesTheChosenNamesOnceWhenShownAgain)
{
    auto facts = std::make_shared<LibraryFileFacts>();
    LibraryTabLinks links = recorder.tabLinks();
    links.facts = facts;
    // The stack owns its three pages and keeps one of them in front, which hides the others the
    // way the real screen does.
    QStackedWidget stack;
    auto* movies = new MoviesTab(links, &stack);
    auto* shows = new TvShowsTab(links, &stack);
    auto* front = new QWidget(&stack);
    for (QWidget* page : {static_cast<QWidget*>(movies), static_cast<QWidget*>(shows), front})
        stack.addWidget(page);
    movies->setFilms({filmLibraryTabs(1, "Heat")});
    shows->setEpisodes({episodeLibraryTabs(1, "Alpha", 1, 1)});
    stack.resize(900, 600);
    stack.show();
    int movieRebuilds = 0, showRebuilds = 0;
    QObject::connect(movies, &MoviesTab::rebuilt, [&movieRebuilds] { ++movieRebuilds; });
    QObject::connect(shows, &TvShowsTab::rebuilt, [&showRebuilds] { ++showRebuilds; });
    struct Case {
        const char* name;
        QWidget* tab;
        QAbstractItemModel* model;
        int* rebuilds;
        // The row ties a name to its item: TMDB id 101 belongs to film 1, series id 7 to the show.
        // The last field is the name and stays empty here, as choose() fills it in for each step.
        ChosenNameRow chosen;  // its name is changed in each step
        QString listed;        // as the list shows a name
    };
    const QList<Case> cases = {
        {"movies", movies, movies->model(), &movieRebuilds,
         ChosenNameRow{1, QStringLiteral("movie"), std::nullopt, qint64(101), {}}, QStringLiteral("%1 (2010)")},
        {"TV shows", shows, shows->showModel(), &showRebuilds,
         ChosenNameRow{2, QStringLiteral("show"), qint64(7), std::nullopt, {}}, QStringLiteral("%1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto choose = [&facts, &c](const QString& name) {
            // Works on a copy, so the case itself stays unchanged. Each call replaces all chosen
            // names, and the row keeps its id.
            ChosenNameRow row = c.chosen;
            row.name = name;
            facts->setChosenNames(ChosenNames({row}, {}));
        };
        const auto listed = [&c] { return c.model->index(0, 0).data().toString(); };
        // The tab is brought to the front before the counter is set to 0, so that a rebuild caused
        // by showing it is not counted.
        stack.setCurrentWidget(c.tab);
        *c.rebuilds = 0;
        choose(QStringLiteral("Seen"));
        EXPECT_EQ(*c.rebuilds, 1);
        EXPECT_EQ(listed(), c.listed.arg(QStringLiteral("Seen")));

        stack.setCurrentWidget(front);
        // Two changes while hidden: the list keeps the title "Seen" and the counter stays at 1. On
        // return one rebuild takes the later name, and "First" is not shown at any time.
        choose(QStringLiteral("First"));
        choose(QStringLiteral("Second"));
        EXPECT_EQ(*c.rebuilds, 1) << "no rebuild while out of sight";
        EXPECT_EQ(listed(), c.listed.arg(QStringLiteral("Seen")));
        stack.setCurrentWidget(c.tab);
        EXPECT_EQ(*c.rebuilds, 2) << "one rebuild for both changes";
        EXPECT_EQ(listed(), c.listed.arg(QStringLiteral("Second")));
        stack.setCurrentWidget(front);
        // Coming back without a change must not cost a rebuild, so the tab has to know whether
        // something is waiting and not rebuild each time it is shown.
        stack.setCurrentWidget(c.tab);
        EXPECT_EQ(*c.rebuilds, 2) << "nothing changed while hidden";
    }
}

// The report is read once for each tab. One tab is made before there is a report and one after it,
// and the report is changed in the end; each tab has to keep the state it first saw.
TEST_F(TabsFixture, ShowsCarryTheMissingEpisodesOfTheReportTheTabFirstSaw)
{
    const QString missing3 = QStringLiteral("3 missing episodes");
    auto facts = std::make_shared<LibraryFileFacts>();
    LibraryTabLinks links = recorder.tabLinks();
    links.facts = facts;
    QList<db::LibraryEpisode> rows = {episodeLibraryTabs(1, "Alpha", 1, 1), episodeLibraryTabs(2, "Beta", 1, 1),
                                      episodeLibraryTabs(3, "Gamma", 1, 1), episodeLibraryTabs(4, "Delta", 1, 1)};
    // Four shows with the ids 7, 9, none and 11, to meet the four entries of the report below.
    rows[1].seriesTvdbId = 9;
    rows[2].seriesTvdbId.reset();
    rows[3].seriesTvdbId = 11;

    // No report yet: no counts, and the tab does not look again.
    TvShowsTab early(links);
    // The list view is used because its row names the count in a tooltip, which spotTips() can
    // read.
    early.setViewMode(ViewMode::list);
    early.resize(1000, 700);
    early.show();
    early.setEpisodes(rows);
    LastMissingEpisodeScan last;
    MissingEpisodeScanResult report;
    // The status follows from the count, so a summary made here does not contradict itself.
    const auto summary = [](const QString& name, std::optional<qint64> id, int missing) {
        MissingEpisodesSummary s;
        s.name = name;
        s.seriesId = id;
        s.status = missing > 0 ? SeriesCompareStatus::hasMissing : SeriesCompareStatus::allPresent;
        s.missingCount = missing;
        return s;
    };
    // One entry can count. Beta has nothing missing, Gamma has no series id, and Delta has the id
    // 0 while its row carries 11. What remains is series 7 with 3.
    report.summaries = {summary("Alpha", 7, 3), summary("Beta", 9, 0), summary("Gamma", std::nullopt, 4),
                        summary("Delta", 0, 2)};
    last.result = report;
    facts->setMissingEpisodeScan(&last);
    // Setting filters rebuilds the list, so this proves that the count stays 0 through a rebuild
    // and not merely because nothing was drawn again.
    early.setFilters({});
    EXPECT_EQ(early.showModel()->show(0).missing, 0);
    EXPECT_FALSE(spotTips(early.showList(), 0).contains(missing3));

    // A tab made after the report: only a series id with a count above 0 counts.
    EXPECT_EQ(facts->missingEpisodeCounts(), (QHash<qint64, int>{{7, 3}}));
    // Made from the same links as the early tab; the difference lies in the moment alone.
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
    // The same step as for the early tab: a rebuild after the change, and the 3 from the first
    // report stays.
    tab.setFilters({});
    EXPECT_EQ(tab.showModel()->show(0).missing, 3);
}

// Reads the badges where they are painted and clicks one. The tooltip depends on three things in
// this order: the stored status, the confidence, and a note that begins with "Unsure: ".
TEST_F(TabsFixture, MatchBadgesExplainThemselvesAndOpenFixMatch)
{
    const QString confirm =
        QStringLiteral(" Open Fix match to confirm it or pick another; a match you confirm is never questioned again.");
    QList<QStringList> fixed;
    LibraryTabLinks links = recorder.tabLinks();
    // Films are recorded by file name and shows by their keys, in one list, so the last entry
    // tells which badge was clicked.
    links.films.fixMatch = [&fixed](QWidget*, QList<db::LibraryMovie> films) {
        fixed << QStringList{films.first().fileName};
    };
    links.shows.fixMatch = [&fixed](QWidget*, QStringList keys, QList<db::LibraryEpisode>) { fixed << keys; };

    // Films: the card's badge carries the note after "Unsure: ".
    MoviesTab movies(links);
    movies.resize(1000, 700);
    movies.setViewMode(ViewMode::cards);
    movies.show();
    QList<db::LibraryMovie> films = {filmLibraryTabs(1, "Alien", "Mismatch"), filmLibraryTabs(2, "Brazil"),
                                     filmLibraryTabs(3, "Casino")};
    // Low confidence makes both matches unsure, but only this one has a note. Its tip is the note
    // without "Unsure: " and with a full stop, followed by the advice. The film without a note
    // gets the general sentence in its place.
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
    // The spots are taken again for the row to be clicked. There is one, and its own flag says
    // where a click leads, so the test does not go by the text.
    spotTips(movies.cardsView(), 1, &spots);
    ASSERT_EQ(spots.size(), 1);
    EXPECT_TRUE(spots[0].opensFixMatch);
    QTest::mouseClick(movies.cardsView()->viewport(), Qt::LeftButton, {}, spots[0].rect.center());
    EXPECT_EQ(fixed, QList<QStringList>{{"Brazil.mkv"}});
    // No film is open: the badge takes the click for itself.
    EXPECT_FALSE(movies.openFilmId());

    // Shows: on a card, the first row with an "Unsure: " note speaks for the
    // show; a row's badge keeps the general sentence.
    TvShowsTab shows(links);
    shows.resize(1000, 700);
    shows.show();
    QList<db::LibraryEpisode> rows = {episodeLibraryTabs(1, "Alpha", 1, 1), episodeLibraryTabs(2, "Alpha", 1, 2)};
    // Both episodes are unsure, and the note is on the second. The card has to look past the first
    // row to find it.
    rows[0].matchConfidence = 50;
    rows[1].matchConfidence = 45;
    rows[1].matchNotes = QStringLiteral("Unsure: the year differs");
    shows.setEpisodes(rows);
    EXPECT_EQ(spotTips(shows.showCards(), 0), QStringList{"the year differs." + confirm});
    shows.setViewMode(ViewMode::list);
    // The call fills the list of spots anew for the list view. The click needs those rectangles,
    // as the ones from the film card belong to another view.
    ASSERT_EQ(spotTips(shows.showList(), 0, &spots), QStringList{"The match may be wrong." + confirm});
    QTest::mouseClick(shows.showList()->viewport(), Qt::LeftButton, {}, spots[0].rect.center());
    EXPECT_EQ(fixed.last(), QStringList{"Alpha"});
    EXPECT_EQ(shows.currentPage(), shows.listPage());
}

// A card names its show's folder when that differs from the show's name. The hint's tooltip is the
// whole path.
TEST_F(TabsFixture, AShowCardNamesAFolderCalledOtherwiseWithTheWholeFolderAsItsTip)
{
    TvShowsTab shows(recorder.tabLinks());
    shows.resize(1000, 700);
    shows.show();
    QList<db::LibraryEpisode> rows = {episodeLibraryTabs(1, "Alpha", 1, 1), episodeLibraryTabs(2, "Beta", 1, 1)};
    // Two levels below the show, "Season 1" and "Specials", have to be taken off to reach
    // "The.Alpha.Files". The second show keeps the helper's folder "Beta" and so needs no hint.
    rows[0].filePath = QStringLiteral("/lib/TV/The.Alpha.Files/Season 1/Specials/") + rows[0].fileName;
    rows[1].seriesTvdbId = 9;
    shows.setEpisodes(rows);
    ASSERT_EQ(shows.showModel()->index(0, 0).data().toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(spotTips(shows.showCards(), 0), QStringList{"/lib/TV/The.Alpha.Files"});
    EXPECT_EQ(spotTips(shows.showCards(), 1), QStringList()) << "a folder called like its show has no hint";
}

// The plain storage links make no further pages, so the navigation holds the two tabs alone. One
// library root is enough to bring the screen to its full state.
TEST_F(TabsFixture, StorageScreenLeadsToTheTwoTabs)
{
    VestibraStorageScreen screen(recorder.storageLinks(), standInSetupPage);
    db::LibraryRoot root;
    root.id = 1;
    root.path = QStringLiteral("/lib");
    screen.setRoots({root});
    screen.resize(1000, 700);
    screen.show();
    ASSERT_EQ(screen.state(), VestibraStorageScreen::State::full);
    EXPECT_EQ(screen.navigation()->keys(), (QStringList{"tv", "movies"}));
    EXPECT_EQ(screen.navigation()->currentKey(), QStringLiteral("tv")) << "without a Dashboard";
    EXPECT_EQ(screen.moviesTab(), nullptr) << "a tab is made when first chosen";
    // The click makes the tab and shows it before it returns, so it can be checked without a wait.
    QTest::mouseClick(screen.navigation()->itemWidget(QStringLiteral("movies")), Qt::LeftButton);
    ASSERT_NE(screen.moviesTab(), nullptr);
    EXPECT_TRUE(screen.moviesTab()->isVisible());
    QTest::mouseClick(screen.navigation()->itemWidget(QStringLiteral("tv")), Qt::LeftButton);
    ASSERT_NE(screen.tvShowsTab(), nullptr);
    EXPECT_TRUE(screen.tvShowsTab()->isVisible());
    // Switching away hides the tab and keeps it; the pointer is still good to ask.
    EXPECT_FALSE(screen.moviesTab()->isVisible());
}

// The first page is made in steps from the event loop so that the window appears early. This also
// means that a screen can be closed with steps still waiting, which the second half tries.
TEST_F(TabsFixture, StorageScreenOpensItsFirstPageOverLaterTurns)
{
    db::LibraryRoot root;
    root.id = 1;
    root.path = QStringLiteral("/lib");
    {
        VestibraStorageScreen screen(recorder.storageLinks(), standInSetupPage);
        screen.setRoots({root});
        screen.resize(1000, 700);
        screen.show();
        EXPECT_EQ(screen.tvShowsTab(), nullptr) << "not on the turn the library arrived on";
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.tvShowsTab() && screen.tvShowsTab()->isVisible(); }, 5000));
        EXPECT_EQ(screen.tvShowsTab()->currentPage(), screen.tvShowsTab()->listPage());
    }
    // A screen closed at any step of its opening leaves nothing behind to run.
    const QStringList ranBefore = recorder.ran;
    // Each number of turns stops the opening at another step. The screen is on the heap so that it
    // can be deleted at that very moment.
    for (int turns : {1, 2, 3, 4}) {
        auto* screen = new VestibraStorageScreen(recorder.storageLinks(), standInSetupPage);
        screen->setRoots({root});
        screen->show();
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
        delete screen;
        // The event loop runs on for a short while after the screen is gone. A step left behind
        // would now work on a deleted screen or add to the recorded calls.
        EXPECT_STAYS_TRUE_FOR(recorder.ran == ranBefore, 20);
    }
}

// The frame: three sections in their order, opening on the Dashboard or on
// the entry chosen last, badges capped where they must be, and the title
// bar's commands.
TEST_F(TabsFixture, StorageScreenFrameSectionsBadgesAndCommands)
{
    VestibraStorageLinks links = recorder.storageLinks();
    const auto page = [](QWidget* parent) -> QWidget* { return new QWidget(parent); };
    // The same plain page goes into each of the 14 factories. An entry appears in the navigation
    // when its page can be made, so together with the two tabs this gives 16 entries.
    for (auto* make : {&links.makeHomeMediaPage, &links.makeNeedsReviewPage, &links.makeDashboardPage,
                       &links.makeMissingEpisodesPage, &links.makeMatchCheckerPage, &links.makeDuplicatesPage,
                       &links.makeOrganizationPage, &links.makeSubtitleManagerPage, &links.makePlaylistsPage,
                       &links.makeShrinkConvertPage, &links.makeCleanupPage, &links.makeAudioQualityPage,
                       &links.makeServersPage, &links.makeMaintenancePage})
        *make = page;
    // The screen hands over a function for each count it follows. The follower keeps it under its
    // key, and the test later plays the part of the library by calling it with a number.
    QHash<QString, std::function<void(int)>> counts;
    const auto follower = [&counts](const char* key) {
        return [&counts, key](QObject*, std::function<void(int)> onCount) { counts[QLatin1String(key)] = onCount; };
    };
    links.followNeedsReviewCount = follower("review");
    links.followIntegrityProblems = follower("dashboard");
    links.followMatchIssueCount = follower("match_checker");
    links.followAudioFlaggedCount = follower("audio_quality");
    links.followFailedJobs = follower("maintenance");
    int purges = 0, settings = 0;
    links.runSmartPurge = [&purges](QWidget*) { ++purges; };
    links.openSettings = [&settings] { ++settings; };
    db::LibraryRoot root;
    root.id = 1;
    root.path = QStringLiteral("/lib");
    auto screen = std::make_unique<VestibraStorageScreen>(links, standInSetupPage);
    screen->setRoots({root});
    screen->resize(1000, 700);
    screen->show();

    NavigationPane* pane = screen->navigation();
    // The order matters beyond looks: the stored choice is an index into it. "movies" is 1,
    // "dashboard" is 4, the value set before each test, and "maintenance" is 15, the last one.
    EXPECT_EQ(pane->keys(), (QStringList{"tv", "movies", "home_media", "review", "dashboard", "missing_episodes",
                                         "match_checker", "duplicates", "organization", "subtitles", "playlists",
                                         "shrink_convert", "cleanup", "audio_quality", "servers", "maintenance"}));
    QStringList headers;
    // Children come in the order they were made, and the section headers are the labels in this
    // pane, so the list gives the three sections from top to bottom.
    for (QLabel* label : pane->findChildren<QLabel*>())
        headers << label->text();
    EXPECT_EQ(headers, (QStringList{"Library", "Insights", "Manage"}));
    EXPECT_EQ(pane->currentKey(), QStringLiteral("dashboard"));

    struct Badge {
        QString key;
        int count;
        QString shown;
    } badges[] = {
        {"dashboard", 1000, "999+"},     {"dashboard", 999, "999"},       {"dashboard", 0, ""},
        {"review", 1500, "1500"},        {"match_checker", 1000, "999+"}, {"match_checker", 3, "3"},
        {"audio_quality", 1500, "1500"}, {"audio_quality", 0, ""},        {"maintenance", 1000, "1000"},
    };
    for (const Badge& b : badges) {
        // Looking up an unknown key would insert an empty function, and calling that would throw.
        // The assertion names the key instead.
        ASSERT_TRUE(counts.contains(b.key)) << b.key.toStdString();
        counts[b.key](b.count);
        EXPECT_EQ(pane->badgeText(b.key), b.shown) << b.key.toStdString() << " " << b.count;
    }
    EXPECT_EQ(formatBadgeCount(999), QStringLiteral("999"));
    EXPECT_EQ(formatBadgeCount(1000), QStringLiteral("999+"));

    // The title bar's commands, by their tooltips.
    ASSERT_NE(screen->smartPurgeButton(), nullptr);
    EXPECT_EQ(screen->smartPurgeButton()->toolTip(),
              QStringLiteral("Run Smart Purge — detect moved/renamed/missing files"));
    EXPECT_EQ(screen->libraryRootsButton()->toolTip(),
              QStringLiteral("Library roots — add or remove the folders PEL scans"));
    EXPECT_EQ(screen->settingsButton()->toolTip(), QStringLiteral("Settings — opens the main app Settings"));
    QTest::mouseClick(screen->smartPurgeButton(), Qt::LeftButton);
    QTest::mouseClick(screen->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(purges, 1);
    EXPECT_EQ(settings, 1);

    // The entry chosen last opens the next screen of the run; an index of
    // 16 or more opens the Dashboard.
    QTest::mouseClick(pane->itemWidget(QStringLiteral("movies")), Qt::LeftButton);
    // The choice is kept for the run and not in the screen, so it can be read without one.
    EXPECT_EQ(VestibraStorageScreen::paneIndex(), 1);
    for (const auto& [stored, opened] :
         QList<std::pair<int, QString>>{{1, "movies"}, {15, "maintenance"}, {16, "dashboard"}, {40, "dashboard"}}) {
        // Set before the screen is made, because the start entry is settled then. The new screen
        // replaces the old one, so the pane pointer from above must not be used after this line.
        // With 16 entries the last valid index is 15.
        VestibraStorageScreen::setPaneIndex(stored);
        screen = std::make_unique<VestibraStorageScreen>(links, standInSetupPage);
        EXPECT_EQ(screen->navigation()->currentKey(), opened) << stored;
    }

    // Without a library root the bar keeps "Back" alone.
    screen->setRoots({});
    // Checked by the hidden flag and not by visibility: this last screen was not shown, so nothing
    // in it would count as visible.
    EXPECT_TRUE(screen->smartPurgeButton()->isHidden());
    EXPECT_TRUE(screen->settingsButton()->isHidden());
}

// A page named from elsewhere ("Open Subtitle Manager", "Show in Duplicates") is selected by its name.
TEST_F(TabsFixture, StorageScreenSwitchesToAPageByItsName)
{
    VestibraStorageLinks links = recorder.storageLinks();
    // Makes a factory for a page that carries an object name, so the page in front can be found
    // among the screen's children.
    const auto page = [](const char* name) {
        return [name](QWidget* parent) -> QWidget* {
            auto* w = new QWidget(parent);
            w->setObjectName(QString::fromLatin1(name));
            return w;
        };
    };
    links.makeSubtitleManagerPage = page("subtitle-manager");
    links.makeDuplicatesPage = page("duplicates-page");
    VestibraStorageScreen screen(links, standInSetupPage);
    db::LibraryRoot root;
    root.id = 1;
    root.path = QStringLiteral("/lib");
    screen.setRoots({root});
    screen.show();
    // The name may be written with a capital or without; the key it leads to is in lower case. The
    // last case has no object name because the films tab is the screen's own page and not one of
    // those made here.
    for (const auto& [name, key, object] :
         QList<std::tuple<QString, QString, QString>>{{"Subtitles", "subtitles", "subtitle-manager"},
                                                      {"duplicates", "duplicates", "duplicates-page"},
                                                      {"Movies", "movies", ""}}) {
        screen.showPage(name);
        EXPECT_EQ(screen.navigation()->currentKey(), key) << name.toStdString();
        if (!object.isEmpty()) {
            auto* shownPage = screen.findChild<QWidget*>(object);
            ASSERT_NE(shownPage, nullptr) << name.toStdString();
            EXPECT_TRUE(shownPage->isVisible()) << name.toStdString();
        }
    }
    // A page this screen does not hold changes nothing.
    screen.showPage(QStringLiteral("Playlists"));
    // No factory for playlists was given, so the name is unknown here and the entry chosen before
    // stays.
    EXPECT_EQ(screen.navigation()->currentKey(), QStringLiteral("movies"));
}

// Film and episode rows paint their own buttons: Fix match only for a match
// that asks for a decision (by the stored status), then Add to playlist,
// Remove or delete and the all-actions drop-down, each acting on its row.
TEST_F(TabsFixture, RowButtonsActOnTheirRowAndFixMatchFollowsTheStoredStatus)
{
    QStringList ran;
    LibraryTabLinks links = recorder.tabLinks();
    // Makes a slot that notes the action and the file name of its first row. With an empty list
    // value(0) gives an empty row, so the record would end after the action and not read out of
    // range.
    const auto films = [&ran](const char* what) {
        return [&ran, what](QWidget*, QList<db::LibraryMovie> rows) {
            ran << QStringLiteral("%1 %2").arg(QLatin1String(what), rows.value(0).fileName);
        };
    };
    links.films.fixMatch = films("fix");
    links.films.addToPlaylist = films("playlist");
    links.films.removeOrDelete = films("remove");
    MoviesTab movies(links);
    movies.resize(1000, 700);
    movies.setViewMode(ViewMode::list);
    movies.show();
    QList<db::LibraryMovie> list = {filmLibraryTabs(1, "Alien"), filmLibraryTabs(2, "Brazil"),
                                    filmLibraryTabs(3, "Casino", "Unknown"), filmLibraryTabs(4, "Dune", "Unknown"),
                                    filmLibraryTabs(5, "Heat", "Unmatched")};
    // Five films for the decision. Alien is unsure and asks; Brazil is just as unsure but was
    // confirmed by the user. Casino and Dune have the status "Unknown", which asks for nothing
    // even with Dune's low confidence. Heat is unmatched and asks.
    list[0].matchConfidence = 55;  // unsure and not confirmed
    list[1].matchConfidence = 55;
    list[1].matchSource = QStringLiteral("user");
    list[2].tmdbId = 42;  // counts as matched, but its stored status asks nothing
    list[3].tmdbId = 42;
    list[3].matchConfidence = 50;
    movies.setFilms(list);
    // The selection box leads, its tooltip saying what the selection is for.
    const QString select = QStringLiteral("Select for metadata operations");
    // These three follow in this order on each film row, whether or not Fix match stands before
    // them.
    const QStringList rest = {"Add to playlist", "Remove from library, or delete the file",
                              "All actions for this movie"};
    // Goes from the entry to the film and compares titles, since the rows are sorted and their
    // numbers are not those of the list above.
    const auto rowOf = [&movies](const QString& title) {
        for (int i = 0; i < movies.model()->rowCount(); ++i)
            if (movies.model()->film(movies.model()->entry(i).film).title == title)
                return i;
        return -1;
    };
    struct Case {
        QString title;
        QString fixTip;  // empty: no Fix match button
    } cases[] = {
        {"Alien", "Fix match — " + movieMatchStatusText(list[0])}, {"Brazil", ""}, {"Casino", ""}, {"Dune", ""},
        {"Heat", "Fix match — " + movieMatchStatusText(list[4])},
    };
    for (const Case& c : cases) {
        // The expected row is put together from its parts: the box, Fix match where the case has a
        // text for it, and the rest. Comparing the whole list checks the order and also that
        // nothing else is there.
        const QStringList expected = QStringList{select} + (c.fixTip.isEmpty() ? rest : QStringList{c.fixTip} + rest);
        EXPECT_EQ(spotTips(movies.listView(), rowOf(c.title)), expected) << c.title.toStdString();
    }

    // Each button runs its action on that film and does not open it.
    const auto click = [](QListView* view, int row, LibraryRowButton button) {
        // The spots are looked up before each click, because an action may rebuild the list and
        // move them.
        QList<LibraryHotspot> spots;
        spotTips(view, row, &spots);
        for (const LibraryHotspot& spot : spots)
            if (spot.button == button) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, spot.rect.center());
                return true;
            }
        return false;
    };
    const int heat = rowOf(QStringLiteral("Heat"));
    EXPECT_TRUE(click(movies.listView(), heat, LibraryRowButton::fixMatch));
    EXPECT_TRUE(click(movies.listView(), heat, LibraryRowButton::addToPlaylist));
    EXPECT_TRUE(click(movies.listView(), heat, LibraryRowButton::remove));
    EXPECT_EQ(ran, (QStringList{"fix Heat.mkv", "playlist Heat.mkv", "remove Heat.mkv"}));
    EXPECT_FALSE(movies.openFilmId());

    // The drop-down opens the row's quick actions below its button.
    QList<LibraryHotspot> spots;
    // Taken before the menu opens, as the button's rectangle is needed afterwards to compare
    // positions. The drop-down is the last spot of the row.
    spotTips(movies.listView(), heat, &spots);
    ASSERT_EQ(spots.last().button, LibraryRowButton::allActions);
    EXPECT_TRUE(click(movies.listView(), heat, LibraryRowButton::allActions));
    // The menu is found as the active popup. It may delete itself once closed, so it is held by a
    // pointer that clears itself.
    QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("movie-actions-menu"));
    EXPECT_EQ(menu->actions().value(0)->text(), QStringLiteral("Play"));
    // The top of the menu may overlap the lower edge of the button by one pixel at most; otherwise
    // it would cover the button it came from.
    EXPECT_GE(menu->y(), movies.listView()->viewport()->mapToGlobal(spots.last().rect.bottomLeft()).y() - 1);
    menu->close();
    EXPECT_FALSE(movies.openFilmId());

    // Episodes: the same buttons on the show page, the episode's own Fix match.
    QStringList episodeRan;
    LibraryTabLinks showLinks = recorder.tabLinks();
    // The episode's fix takes one row and no show key, unlike the two slots below. The recorded
    // texts differ accordingly: "fix" is followed by the file name alone.
    showLinks.shows.fixEpisodeMatch = [&](QWidget*, db::LibraryEpisode r) { episodeRan << "fix " + r.fileName; };
    const auto shows = [&episodeRan](const char* what) {
        return [&episodeRan, what](QWidget*, QStringList keys, QList<db::LibraryEpisode> rows) {
            episodeRan << QStringLiteral("%1 %2 %3").arg(QLatin1String(what), keys.join(u','), rows.value(0).fileName);
        };
    };
    showLinks.shows.addToPlaylist = shows("playlist");
    showLinks.shows.removeOrDelete = shows("remove");
    TvShowsTab tv(showLinks);
    tv.resize(1000, 700);
    tv.show();
    QList<db::LibraryEpisode> rows = {episodeLibraryTabs(1, "Alpha", 1, 1), episodeLibraryTabs(2, "Alpha", 1, 2)};
    // This status asks for a decision, so the second episode gets Fix match and the first does
    // not.
    rows[1].matchStatus = QStringLiteral("Suspect");
    tv.setEpisodes(rows);
    tv.openShow(QStringLiteral("Alpha"));
    // A folded season keeps its episodes out of the list. It is opened before the entries are
    // looked up, or neither would be found.
    if (tv.episodeModel()->isFolded(1))
        tv.toggleSeason(1);
    const auto entryOf = [&tv](qint64 id) {
        for (int i = 0; i < tv.episodeModel()->rowCount(); ++i)
            if (!tv.episodeModel()->entry(i).isHeader &&
                tv.episodeModel()->episode(tv.episodeModel()->entry(i).row).id == id)
                return i;
        return -1;
    };
    // Looked up once and used for all the clicks below; they leave the season open, so the numbers
    // stay good.
    const int matched = entryOf(1), suspect = entryOf(2);
    ASSERT_GE(matched, 0);
    ASSERT_GE(suspect, 0);
    const QStringList episodeRest = {"Add to playlist", "Remove from library, or delete the file",
                                     "All actions for this episode"};
    EXPECT_EQ(spotTips(tv.episodeList(), matched), QStringList{select} + episodeRest);
    EXPECT_EQ(spotTips(tv.episodeList(), suspect),
              (QStringList{select, "Fix match — " + episodeStatusText(rows[1])} + episodeRest));
    EXPECT_TRUE(click(tv.episodeList(), suspect, LibraryRowButton::fixMatch));
    EXPECT_TRUE(click(tv.episodeList(), suspect, LibraryRowButton::addToPlaylist));
    EXPECT_TRUE(click(tv.episodeList(), suspect, LibraryRowButton::remove));
    EXPECT_EQ(episodeRan,
              (QStringList{"fix Alpha.S1E2.mkv", "playlist Alpha Alpha.S1E2.mkv", "remove Alpha Alpha.S1E2.mkv"}));
    EXPECT_TRUE(click(tv.episodeList(), suspect, LibraryRowButton::allActions));
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("episode-actions-menu"));
    menu->close();
    EXPECT_EQ(tv.currentPage(), tv.showPage()) << "no button opens the episode";
}

}  // namespace
}  // namespace pel::views

namespace pel::views {
namespace {

// Leaves the same show three times: with nothing selected, with two episodes and the answer to
// keep them, and with those same two and the answer to drop them. The show closes each time, so
// the answer decides about the selection and not about leaving.
TEST_F(TabsFixture, LeavingAShowWithEpisodesSelectedAsksWhetherToKeepThem)
{
    QList<int> asked;
    bool keep = true;
    LibraryTabLinks links = recorder.tabLinks();
    // The answer comes from a coroutine, as a real dialog would give it later. It reads its
    // captures through the function object, so that object and the two variables must live until
    // the task is done; each syncWait() below makes sure of it.
    links.keepSelection = [&](QWidget*, int selected) -> QCoro::Task<bool> {
        asked << selected;
        co_return keep;
    };
    TvShowsTab tab(links);
    const QList<db::LibraryEpisode> rows{episodeLibraryTabs(1, "Alpha", 1, 1), episodeLibraryTabs(2, "Alpha", 1, 2)};
    tab.setEpisodes(rows);
    tab.openShow(QStringLiteral("Alpha"));
    ASSERT_TRUE(tab.openShowKey());
    // Waits until leaving is complete, the question included, so the state can be read on the next
    // line.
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
    // The show is closed, yet its two episodes remain selected. They are still there when it opens
    // again, which is why the last part needs no new selection.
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

// New chosen names over a large list are worked out on a pool thread: the
// list keeps its titles until they come, a filter changed meanwhile gets the
// new titles too, and films taken meanwhile never get the titles worked out
// for the list before them.
TEST_F(TabsFixture, LargeFilmListsTakeNewNamesFromThePool)
{
    auto facts = std::make_shared<LibraryFileFacts>();
    LibraryTabLinks links = recorder.tabLinks();
    links.facts = facts;
    MoviesTab movies(links);
    movies.resize(900, 600);
    movies.show();
    QList<db::LibraryMovie> films;
    // 6000 films, enough for the titles to be made on the pool. Titles and ids both follow from
    // the counter, so each title can be worked out from its place.
    for (int i = 1; i <= 6000; ++i)
        films << filmLibraryTabs(i, QStringLiteral("Film %1").arg(i));
    movies.setFilms(films);
    // Film n (from 0) has tmdb id 101 + n.
    const auto titleOf = [&movies](int film) { return movies.model()->title(film); };
    // Replaces all chosen names with a single one. The name chosen by the call before is therefore
    // gone, which the last part uses.
    const auto choose = [&facts](qint64 tmdb, const QString& name) {
        facts->setChosenNames(ChosenNames({ChosenNameRow{1, QStringLiteral("movie"), std::nullopt, tmdb, name}}, {}));
    };
    choose(101, QStringLiteral("Renamed"));
    EXPECT_EQ(titleOf(0), QStringLiteral("Film 1")) << "the titles shown stay until the new ones are made";
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleOf(0) == QStringLiteral("Renamed"); }));

    choose(101, QStringLiteral("Again"));
    // The filter is set while the titles are still being made. No film matches "again" under its
    // old title, so the one match shows that the search was run once more when the new title came.
    MovieFilters search = movies.filters();
    search.searchText = QStringLiteral("again");
    movies.setFilters(search);
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleOf(0) == QStringLiteral("Again"); }));
    ASSERT_EQ(movies.view().shown.size(), 1) << "the search runs over the new titles";
    // The view holds positions in the list of films, so 0 is the renamed film itself.
    EXPECT_EQ(movies.view().shown.first(), 0);

    movies.setFilters({});
    choose(102, QStringLiteral("Second"));
    // A shorter list comes in before the pool has answered. The chosen name now belongs to the
    // second film, and the first falls back to "Film 1". Both are right at once, as new films are
    // titled inside the call.
    movies.setFilms(films.mid(0, 5500));
    EXPECT_EQ(titleOf(0), QStringLiteral("Film 1"));
    EXPECT_EQ(titleOf(1), QStringLiteral("Second")) << "new films are titled under the present names at once";
    // Lets the overtaken work finish and deliver its result. That was made for 6000 films; if it
    // were taken, it would be laid over a list of 5500.
    workPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(movies.model()->rowCount(), 5500);
    EXPECT_EQ(titleOf(1), QStringLiteral("Second"));
}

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
    // The warning needs all three: a matched show, a chosen name and a clash for it. The last case
    // has the name and the clash but no match, and so stays quiet.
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
        // A clash is tied to the id of the chosen name's row, 5 in both, and not to the series id
        // 77.
        facts->setChosenNames(ChosenNames(rows, clashes));
        LibraryTabLinks links = recorder.tabLinks();
        links.facts = facts;
        TvShowsTab shows(links);
        shows.resize(900, 600);
        shows.show();
        QList<db::LibraryEpisode> episodes = {episodeLibraryTabs(1, "Alpha", 1, 1),
                                              episodeLibraryTabs(2, "Alpha", 1, 2)};
        for (db::LibraryEpisode& e : episodes) {
            // The series id is set in all cases, so the status alone makes the difference between
            // matched and not.
            e.matchStatus = c.matched ? QStringLiteral("Matched") : QStringLiteral("Unknown");
            e.seriesTvdbId = qint64(77);
        }
        shows.setEpisodes(episodes);
        ASSERT_EQ(shows.view().listed.size(), 1);
        // Opened by the key the list gives. It is not written out here, since a show that is not
        // matched need not be filed under the same key as a matched one.
        shows.openShow(shows.view().listed.first());
        auto* warning = shows.findChild<QLabel*>(QStringLiteral("show-name-clash"));
        ASSERT_NE(warning, nullptr);
        // Asks whether the label would be visible within its tab, so the result does not depend on
        // the window being on screen. The text is the same in all cases, so this flag is what
        // tells a warning from none.
        EXPECT_EQ(warning->isVisibleTo(&shows), c.warned);
        EXPECT_EQ(warning->text(), QStringLiteral("This name now matches another show, so the service's name is "
                                                  "used. Choose another with Name…"));
    }
}

// A film's details say so while its chosen name is set aside.
TEST_F(TabsFixture, TheFilmDetailsSayWhenItsChosenNameIsSetAside)
{
    for (const bool clashes : {false, true}) {
        SCOPED_TRACE(clashes);
        auto facts = std::make_shared<LibraryFileFacts>();
        QHash<qint64, QString> set;
        if (clashes)
            set.insert(5, QStringLiteral("matches Heat"));
        // The name is tied to the film by TMDB id 101 and to its clash by row id 5. Both rounds
        // have the chosen name, and only the clash differs.
        facts->setChosenNames(ChosenNames(
            {ChosenNameRow{5, QStringLiteral("movie"), std::nullopt, qint64(101), QStringLiteral("Matrix")}}, set));
        LibraryTabLinks links = recorder.tabLinks();
        links.facts = facts;
        MoviesTab movies(links);
        movies.setFilms({filmLibraryTabs(1, "The Matrix")});
        movies.openFilm(1);
        // A note that is absent and one that is empty count as the same here.
        EXPECT_EQ(movies.detailsPane()->details().note.value_or(QString()),
                  clashes ? QStringLiteral("This name now matches another film, so the service's name is used. "
                                           "Choose another with Name…")
                          : QString());
    }
}

// Closing a tab over a large library must not free its rows while the window
// waits: the models hand their last copies to a pool thread.
TEST(LibraryListModels, ClosedModelsLetGoOfTheirRowsLater)
{
    // Qt's lists share one buffer until a copy is changed. The test keeps its own copies and can
    // tell from them whether another holder is left, so three rows stand in for a large library.
    QList<db::FilmListRow> films(3);
    QList<db::EpisodeListRow> episodes(3);
    const auto facts = std::make_shared<LibraryFileFacts>();
    // On the heap, so that the moment of their end can be chosen.
    auto* movies = new MovieListModel;
    movies->setContent(films, MovieListView{}, QList<QString>{}, QSet<QString>{}, facts);
    auto* shows = new ShowListModel;
    shows->setContent(episodes, QList<ShowItem>{}, facts);
    delete movies;
    delete shows;
    // Not detached means that someone still shares the rows although the models are gone: the
    // copies handed on to the pool.
    EXPECT_FALSE(films.isDetached());
    EXPECT_FALSE(episodes.isDetached());
    // Each try gives the pool up to 10 milliseconds and then looks again, with the event loop
    // running between the tries. Once the last handed-over copy is freed, the test's lists are the
    // sole holders.
    QTRY_VERIFY((workPool()->waitForDone(10), films.isDetached() && episodes.isDetached()));
}

}  // namespace
}  // namespace pel::views
