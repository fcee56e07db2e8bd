// SPDX-License-Identifier: GPL-3.0-or-later
// The library tabs' action slots over a real database: removing films with
// the notice that follows, and handing files to the Sortbay.
#include "app/composition/ui/LibraryActionSlots.h"
#include "app/composition/ui/LibraryChoiceDialogs.h"
#include "core/settings/PreferenceKey.h"

#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/fs/PathLocks.h"
#include "library/identify/LibraryIdentify.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/metadata/SeriesMetadataCache.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "naming/sortbay/SortbayView.h"
#include "tests/app/composition/ActionSlotsRig.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"
#include "core/ui/ContentDialog.h"
#include "naming/organise/ui/OrganisePage.h"
#include "views/library/LibraryFileFacts.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"
#include "views/review/ui/NamePickerDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QMenu>
#include <QTest>

namespace {

using namespace pel;

// Gathers the titles of the notices currently shown over a screen. They are sorted, so a
// comparison does not depend on the order the bars are stacked in. A screen without an overlay
// gives the same empty list as an overlay without bars, so an empty result means "nothing was
// said" in both cases.
QStringList titles(QWidget* screen)
{
    QStringList out;
    if (NoticeOverlay* overlay = NoticeOverlay::of(screen))
        for (NoticeBar* bar : overlay->bars())
            out << bar->title();
    out.sort();
    return out;
}

// Runs the same slot twice over one tab, first with no answer and then with a removal. The second
// half therefore also shows that closing the choice left the slot usable.
TEST(LibraryActionSlots, RemovingSelectedFilmsClearsTheSelectionAndOffersUndo)
{
    // The services below hold plain pointers to the database and preferences, and their lambdas
    // capture locals by reference. These are declared before the rig and the tab so that they are
    // destroyed after them.
    dbtest::StartupDatabase database;
    MemoryPreferences preferences;
    for (const char* path : {"/films/a.mkv", "/films/b.mkv"}) {
        db::LibraryMovie film = dbtest::libraryMovie(QString::fromLatin1(path));
        syncWait(database->upsertLibraryMovie(film));
    }
    QList<QSet<qint64>> undone;
    // Stays empty for the first call, which stands for a dialog that was closed. The lambda reads
    // it through a reference when it is called, so setting it later changes the answer without
    // building new links.
    std::optional<RemoveOrDeleteAnswer> answer;
    app::LibraryActionServices s;
    s.removal.database = database.database.get();
    s.removal.preferences = &preferences;
    s.removal.ask = [&answer](QWidget*, RemoveOrDeleteRequest) -> QCoro::Task<std::optional<RemoveOrDeleteAnswer>> {
        const std::optional<RemoveOrDeleteAnswer> given = answer;
        co_return given;
    };
    // Both PIN steps are answered straight away, so no prompt opens and the removal runs through
    // without input.
    s.removal.promptPinIfLocked = [](QWidget*, QString) -> QCoro::Task<std::optional<QString>> { co_return QString(); };
    s.removal.checkPromptedPin = [](QString) -> QCoro::Task<bool> { co_return true; };
    // Records the ids instead of reversing anything, so the library stays empty after Undo is
    // clicked and the test looks at what was asked for.
    s.notice.undo = [&undone](QSet<qint64> ids) -> QCoro::Task<TrackRecordUndoResult> {
        undone << ids;
        co_return TrackRecordUndoResult{};
    };
    test::ActionSlotsRig rig(database.database.get());
    views::LibraryTabLinks links = rig.links(s);
    views::MoviesTab tab(links);
    tab.show();
    const QList<db::LibraryMovie> films = syncWait(database->allLibraryMovies());
    tab.setFilms(films);
    tab.toggleSelectAllVisible();

    // Closing the choice changes nothing and keeps the selection.
    links.films.removeOrDelete(&tab, films);
    // Nothing is expected to change here, so there is no new state to wait for: a QTRY check would
    // pass at once on the old state. Running the pending work first gives an unwanted removal the
    // chance to show up.
    test::drainPendingWork();
    EXPECT_EQ(tab.selectedPaths().size(), 2);
    EXPECT_EQ(syncWait(database->allLibraryMovies()).size(), 2);
    EXPECT_TRUE(titles(&tab).isEmpty());

    // The second member is false here. The whole-series test sets it to true, and there the show's
    // folder ends up in the scan exclusions.
    answer = RemoveOrDeleteAnswer{LibraryItemChoice::removeFromLibrary, false, true};
    links.films.removeOrDelete(&tab, films);
    // The removal runs as a coroutine, so its end has to be waited for. The row and title checks
    // below do not wait themselves: they need the rows gone and the notice up by the time the
    // selection clears.
    QTRY_VERIFY_WITH_TIMEOUT(tab.selectedPaths().isEmpty(), 5000);
    EXPECT_TRUE(syncWait(database->allLibraryMovies()).isEmpty());
    EXPECT_EQ(titles(&tab), QStringList{QStringLiteral("2 films removed from the library")});
    // The sentence the film tab shows, not only its title: a screen that kept
    // an older text of its own would pass on the title alone.
    const NoticeBar* shown = NoticeOverlay::of(&tab) ? NoticeOverlay::of(&tab)->bars().value(0) : nullptr;
    ASSERT_NE(shown, nullptr);
    const auto* text = qobject_cast<const QLabel*>(shown->content());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(),
              "Their files stay on disk. The next scan adds them again as new items; Undo puts them back "
              "as they were.");
    auto* undo = tab.findChild<QPushButton*>(QStringLiteral("removal-notice-undo"));
    ASSERT_NE(undo, nullptr);
    QTest::mouseClick(undo, Qt::LeftButton);
    // Checked right after the click without waiting, so the notice has to call undo during the
    // click itself. The assertion also guards the index on the next line.
    ASSERT_EQ(undone.size(), 1);
    EXPECT_EQ(undone[0].size(), 2) << "the entries of this removal";
}

// The dialog and the notice name each show as the tab shows it; the merge
// stores the show's key.
TEST(LibraryActionSlots, MergingShowsAsksForTheKeptNameAndSaysWhatMerged)
{
    dbtest::StartupDatabase database;
    for (const char* show : {"Beta", "Alpha"}) {
        // Gives one file for each show, /tv/Beta/e.mkv and /tv/Alpha/e.mkv. Only Beta gets a
        // series id, so only Beta can have a shown name that differs from its key.
        db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/%1/e.mkv").arg(QLatin1String(show)));
        e.showName = QString::fromLatin1(show);
        if (e.showName == u"Beta")
            e.seriesTvdbId = 81189;
        syncWait(database->upsertLibraryEpisode(e));
    }
    QList<QStringList> offered;
    QList<QStringList> offeredAs;
    std::optional<QString> choice;
    app::LibraryActionServices s;
    s.merge.database = database.database.get();
    // The two lists run in parallel: shown[i] is the label for the key names[i]. The value given
    // back is a key, not a label.
    s.askKeptName = [&](QWidget*, QStringList names, QStringList shown) -> QCoro::Task<std::optional<QString>> {
        offered << names;
        offeredAs << shown;
        const std::optional<QString> chosen = choice;
        co_return chosen;
    };
    test::ActionSlotsRig rig(database.database.get());
    views::LibraryTabLinks links = rig.links(s);
    ASSERT_TRUE(links.shows.merge);
    // The series name known for Beta's TheTVDB id is its shown name.
    links.facts = std::make_shared<views::LibraryFileFacts>();
    links.facts->setSeriesNames({{81189, QStringLiteral("Beta Chronicles")}});
    views::TvShowsTab tab(links);
    tab.show();
    tab.setEpisodes(syncWait(database->allLibraryEpisodes()));
    // The shown name has to reach the tab before the merge is asked for, because the lists offered
    // to the user are compared with it below.
    QTRY_COMPARE_WITH_TIMEOUT(tab.showDisplayName(QStringLiteral("Beta")), QStringLiteral("Beta Chronicles"), 5000);
    const QStringList keys = {QStringLiteral("Beta"), QStringLiteral("Alpha")};

    // Cancelled: nothing merges, nothing is said.
    links.shows.merge(&tab, keys, {});
    test::drainPendingWork();
    // The keys went in as Beta, Alpha and are offered as Alpha, Beta. Index 1 is the key "Beta" in
    // this list and its label "Beta Chronicles" in the next one, so both lists have to be put in
    // the same order.
    EXPECT_EQ(offered, (QList<QStringList>{{QStringLiteral("Alpha"), QStringLiteral("Beta")}}));
    EXPECT_EQ(offeredAs, (QList<QStringList>{{QStringLiteral("Alpha"), QStringLiteral("Beta Chronicles")}}));
    EXPECT_TRUE(titles(&tab).isEmpty());

    // Beta is kept, so just Alpha's one episode has to change and the notice counts 1, not 2. The
    // notice uses the shown name, while the rows store the key "Beta".
    choice = QStringLiteral("Beta");
    links.shows.merge(&tab, keys, {});
    QTRY_COMPARE_WITH_TIMEOUT(titles(&tab), QStringList{QStringLiteral("Merged 1 episode into \"Beta Chronicles\".")},
                              5000);
    for (const db::LibraryEpisode& e : syncWait(database->allLibraryEpisodes()))
        EXPECT_EQ(e.showName, QStringLiteral("Beta"));
}

// The dialog itself: one choice per key under its shown name; the key of the
// chosen one comes back.
TEST(LibraryActionSlots, TheMergeDialogOffersTheShownNamesAndGivesBackTheKey)
{
    QWidget window;
    window.resize(1280, 720);
    window.show();
    auto asked = std::make_shared<std::optional<QString>>();
    // Tells a finished dialog from one that is still open. The asked value cannot do that alone,
    // since it is empty both before the answer and after a cancelled dialog. Both are shared
    // pointers, so the callback keeps them alive itself.
    auto done = std::make_shared<bool>(false);
    QCoro::connect(app::askMergeKeptName(&window, {QStringLiteral("Lost"), QStringLiteral("lost (2004)")},
                                         {QStringLiteral("Lost (2004)"), QString()}),
                   &window, [asked, done](std::optional<QString> kept) {
                       *asked = kept;
                       *done = true;
                   });
    ContentDialog* dialog = nullptr;
    // The dialog is looked up again on each try, as it may not exist yet when the call returns. It
    // also has to be visible before its buttons are clicked.
    QTRY_VERIFY_WITH_TIMEOUT((dialog = window.findChild<ContentDialog*>()) != nullptr && dialog->isVisible(), 5000);
    auto* first = dialog->findChild<QRadioButton*>(QStringLiteral("merge-name-0"));
    auto* second = dialog->findChild<QRadioButton*>(QStringLiteral("merge-name-1"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->text(), QStringLiteral("Lost (2004)"));
    // The first name is checked from the start, so accepting the dialog untouched would keep the
    // first key.
    EXPECT_TRUE(first->isChecked());
    EXPECT_EQ(second->text(), QStringLiteral("lost (2004)")) << "no shown name: the key";
    second->click();
    dialog->primaryButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(*done, 5000);
    // The second key differs from the first one's label, "Lost (2004)", by case alone. Handing
    // back the label of the first choice or its key "Lost" would fail here.
    EXPECT_EQ(*asked, QStringLiteral("lost (2004)"));
}

// A picture folder sent from home media: one file is queued already under the
// path it is shown under, so only the other goes in, by its display path.
TEST(LibraryActionSlots, SendingToTheSortbayOpensItAndSaysWhatWasLeftOut)
{
    dbtest::StartupDatabase database;
    // Gives each picture a file path under /raw/pics and a different display path under /Pictures,
    // so the two cannot be mistaken for each other in the checks below.
    for (const char* name : {"a.jpg", "b.jpg"}) {
        db::LibraryMediaItem row;
        row.filePath = QStringLiteral("/raw/pics/") + QString::fromLatin1(name);
        row.fileName = QString::fromLatin1(name);
        row.extension = QStringLiteral("jpg");
        row.mediaType = QStringLiteral("Image");
        row.displayPath = QStringLiteral("/Pictures/") + QString::fromLatin1(name);
        syncWait(database->upsertLibraryMediaItem(row));
    }
    // Queues a.jpg under its display path. A lookup by /raw/pics/a.jpg alone would miss it and
    // send the file a second time.
    syncWait(
        database->execute(QStringLiteral("INSERT INTO media_items (original_path, file_name, extension) "
                                         "VALUES ('/Pictures/a.jpg', 'a.jpg', '.jpg')")));
    // Shared by both rounds of the loop below. It starts with a search set, which sending has to
    // clear, since a search left in place could hide the files that just arrived.
    sortbay::SortbayState state;
    sortbay::SortbayFilter narrowed;
    narrowed.search = QStringLiteral("holiday");
    state.setFilter(narrowed);
    QList<int> adding;
    // Notes the counter at every change, so the whole course can be compared and not just its last
    // value. Two paths give {2, 0}: the count covers what was asked for, including the file that
    // turns out to be queued already, and it has to return to 0 when the intake throws as well.
    QObject::connect(&state, &sortbay::SortbayState::itemsBeingAddedChanged,
                     [&] { adding << state.itemsBeingAdded(); });

    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        adding.clear();
        QWidget asking;
        asking.show();
        QWidget sortbayPage;
        QStringList sent;
        app::SortbaySendServices s;
        s.database = database.database.get();
        s.state = &state;
        // The exception leaves through the task and reaches whoever awaits the intake. The send
        // has to turn it into a notice, because the test awaits the send without catching
        // anything.
        s.intake = [&sent, fails](QStringList paths) -> QCoro::Task<int> {
            if (fails)
                throw PelError(QStringLiteral("the queue is closed"));
            sent = paths;
            co_return int(paths.size());
        };
        // The page returned here is where the notices are expected. The asking widget has to stay
        // without one in both rounds.
        s.openSortbay = [&sortbayPage](QWidget*) -> QWidget* {
            sortbayPage.show();
            return &sortbayPage;
        };
        // Waits until the send has finished. A coroutine lambda reads its captures from the
        // closure object, so s and the locals it refers to have to outlive the task.
        test::await(app::sendFilesToSortbay(s, &asking,
                                            {QStringLiteral("/raw/pics/a.jpg"), QStringLiteral("/raw/pics/b.jpg")}));
        EXPECT_TRUE(sortbayPage.isVisible());
        EXPECT_EQ(state.filter().search, QString());
        EXPECT_EQ(adding, (QList<int>{2, 0}));
        EXPECT_EQ(titles(&asking), QStringList());
        if (fails) {
            EXPECT_EQ(titles(&sortbayPage), QStringList{QStringLiteral("Could not send the files to the Sortbay")});
            continue;
        }
        // Of the two paths, a.jpg is dropped as already queued, so b.jpg alone is sent, and by its
        // display path. That makes 1 of 2 not added.
        EXPECT_EQ(sent, QStringList{QStringLiteral("/Pictures/b.jpg")});
        ASSERT_EQ(titles(&sortbayPage), QStringList{QStringLiteral("1 of 2 files not added")});
        // The overlay and its first bar can be used without a check, because the title assertion
        // just above fails and returns when either is missing.
        const auto* text = qobject_cast<const QLabel*>(NoticeOverlay::of(&sortbayPage)->bars().first()->content());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QStringLiteral("1 was already in the Sortbay."));
    }
}

// Runs a table of sends against a queue that already holds three paths, and compares what reached
// the intake, the skip counts and the notice title worked out from them.
TEST(LibraryActionSlots, SortbaySkipsCountEveryWayAPathIsAlreadyQueued)
{
    dbtest::StartupDatabase database;
    // Its queue entry is made under the display path, so a send by the file path /films/shown.mkv
    // has to be matched through this library row.
    db::LibraryMovie film = dbtest::libraryMovie(QStringLiteral("/films/shown.mkv"));
    film.displayPath = QStringLiteral("/Films/Shown (2001).mkv");
    syncWait(database->upsertLibraryMovie(film));
    for (const char* queued : {"/films/plain.mkv", "/films/norm.mkv", "/Films/Shown (2001).mkv"})
        syncWait(database->execute(
            QStringLiteral("INSERT INTO media_items (original_path, file_name, extension) VALUES (?, 'x', '.mkv')"),
            {db::Value(QString::fromLatin1(queued))}));
    // The first case matches three ways: the same path, /films/./norm.mkv once the dot is removed,
    // and shown.mkv by its display path. That gives 3 skips and nothing to send. In the second,
    // plain.mkv is dropped beforehand and the intake refuses one of the two files sent, so 1 + 1
    // makes 2 of 3. The third skips nothing and has no title.
    struct Case {
        QStringList paths;
        SortbayAddSkips intake;  // what the queue itself refused
        int taken;
        QStringList sent;
        SortbayAddSkips skips;
        QString title;
    } cases[] = {
        {{QStringLiteral("/films/plain.mkv"), QStringLiteral("/films/./norm.mkv"), QStringLiteral("/films/shown.mkv")},
         {},
         0,
         {},
         {3, 0, 0, 0, 0},
         QStringLiteral("Nothing new was added")},
        {{QStringLiteral("/films/plain.mkv"), QStringLiteral("/films/new.mkv"), QStringLiteral("/films/gone.mkv")},
         {0, 0, 0, 0, 1},
         1,
         {QStringLiteral("/films/new.mkv"), QStringLiteral("/films/gone.mkv")},
         {1, 0, 0, 0, 1},
         QStringLiteral("2 of 3 files not added")},
        {{QStringLiteral("/films/new.mkv")}, {}, 1, {QStringLiteral("/films/new.mkv")}, {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.join(u' ').toStdString());
        QStringList sent;
        app::SortbaySendServices s;
        s.database = database.database.get();
        const int taken = c.taken;
        s.intake = [&sent, taken](QStringList paths) -> QCoro::Task<int> {
            sent = paths;
            co_return taken;
        };
        const SortbayAddSkips intake = c.intake;
        // The intake reports just the number it took, so the reasons for its refusals come through
        // this separate callback.
        s.intakeSkips = [intake] { return intake; };
        // The result joins the files dropped before the intake with those the intake refused,
        // field by field: {1, 0, 0, 0, 0} and {0, 0, 0, 0, 1} give {1, 0, 0, 0, 1}.
        const SortbayAddSkips skips = test::await(app::queueLibraryFilesInSortbay(s, c.paths));
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(skips, c.skips);
        EXPECT_EQ(sortbayIntakeNoticeTitle(skips, int(c.paths.size())), c.title);
    }
}

// Takes one film through a cancelled dialog, a refused name and an accepted one. The counters run
// on across the three, so the numbers checked later include the earlier calls.
TEST(LibraryActionSlots, NamingAFilmAsksAgainAfterARefusalAndOffersUndo)
{
    dbtest::StartupDatabase database;
    db::LibraryMovie film = dbtest::libraryMovie(QStringLiteral("/films/Film (2001)/film.mkv"));
    film.title = QStringLiteral("Service Title");
    film.tmdbId = 11;
    film.matchStatus = QStringLiteral("Matched");
    syncWait(database->upsertLibraryMovie(film));
    // Has a service id but is not given the "Matched" status, which shows that an id alone does
    // not earn the menu entry.
    db::LibraryMovie unmatched = dbtest::libraryMovie(QStringLiteral("/films/other.mkv"));
    unmatched.tmdbId = 12;
    syncWait(database->upsertLibraryMovie(unmatched));

    QList<app::NameAsk> asked;
    QList<std::optional<app::NameChoice>> answers;
    QList<QSet<qint64>> undone;
    int relabelled = 0;
    app::LibraryActionServices s;
    s.names.database = database.database.get();
    s.askName = [&](QWidget*, app::NameAsk ask) -> QCoro::Task<std::optional<app::NameChoice>> {
        asked << ask;
        // Hands out one prepared answer for each time the dialog is asked. When none are left the
        // answer is empty, which counts as cancelling, so a dialog that kept asking would still
        // come to an end.
        const std::optional<app::NameChoice> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
        co_return answer;
    };
    s.relabelQueue = [&relabelled] { ++relabelled; };
    s.notice.undo = [&undone](QSet<qint64> ids) -> QCoro::Task<TrackRecordUndoResult> {
        undone << ids;
        co_return TrackRecordUndoResult{};
    };
    test::ActionSlotsRig rig(database.database.get());
    views::LibraryTabLinks links = rig.links(s);
    ASSERT_TRUE(links.films.name);
    views::MoviesTab tab(links);
    tab.show();
    const QList<db::LibraryMovie> films = syncWait(database->allLibraryMovies());
    tab.setFilms(films);

    // A film that is not matched gets no "Name…" at all.
    QMenu* menu = tab.filmMenu(1, &tab);
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << a->text();
    EXPECT_FALSE(entries.contains(QStringLiteral("Name…")));
    delete menu;

    // Cancelled: nothing changes.
    links.films.name(&tab, films[0]);
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 5000);
    // With no name chosen yet, the dialog starts from the film's own title and reports that there
    // is no earlier choice.
    EXPECT_EQ(asked[0].typed, QStringLiteral("Service Title"));
    EXPECT_FALSE(asked[0].hasChoice);
    test::drainPendingWork();
    EXPECT_TRUE(titles(&tab).isEmpty());

    // An unusable name is refused inside the dialog, which asks again with the text kept.
    answers = {app::NameChoice{QStringLiteral("!!!"), QStringLiteral("typed"), false},
               app::NameChoice{QStringLiteral("My Film"), QStringLiteral("typed"), false}};
    links.films.name(&tab, films[0]);
    QTRY_COMPARE_WITH_TIMEOUT(titles(&tab), QStringList{QStringLiteral("Now called “My Film”")}, 5000);
    // One ask comes from the cancelled call, one is answered with "!!!" and one follows the
    // refusal. That puts the repeated ask at index 2, carrying the refused text and an error.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[2].typed, QStringLiteral("!!!"));
    EXPECT_FALSE(asked[2].error.isEmpty());
    // The queue is relabelled once, for the accepted name. The cancelled and the refused attempts
    // must not trigger it.
    EXPECT_EQ(relabelled, 1);
    const db::QueryResult rows = syncWait(database->select(QStringLiteral("SELECT name FROM title_overrides")));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows.front()[0].text(), QStringLiteral("My Film"));
    auto* undo = tab.findChild<QPushButton*>(QStringLiteral("name-notice-undo"));
    ASSERT_NE(undo, nullptr);
    QTest::mouseClick(undo, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(undone.size(), 1, 5000);
}

// Leaves askName unset, so the slot opens the real picker, filled through loadTitles. The choice
// then goes through the picker's own buttons down to the stored name.
TEST(LibraryActionSlots, NamingAFilmOpensTheNamePickerWithTheKnownTitles)
{
    dbtest::StartupDatabase database;
    db::LibraryMovie film = dbtest::libraryMovie(QStringLiteral("/films/Film (2001)/film.mkv"));
    film.title = QStringLiteral("Service Title");
    film.tvdbId = 11;
    film.matchStatus = QStringLiteral("Matched");
    syncWait(database->upsertLibraryMovie(film));
    app::LibraryActionServices s;
    s.names.database = database.database.get();
    s.loadTitles = [](NameTarget target) -> QCoro::Task<std::optional<views::AlternativeTitles>> {
        views::AlternativeTitles t{target.name,
                                   {{QStringLiteral("Le Titre"), QStringLiteral("original"), QStringLiteral("fra")}}};
        co_return t;
    };
    test::ActionSlotsRig rig(database.database.get());
    views::LibraryTabLinks links = rig.links(s);
    views::MoviesTab tab(links);
    tab.show();
    const QList<db::LibraryMovie> films = syncWait(database->allLibraryMovies());
    tab.setFilms(films);
    links.films.name(&tab, films[0]);
    views::NamePickerDialog* picker = nullptr;
    // Finding the picker is not enough, as its titles are loaded by a task and may arrive after it
    // opens. Its lines are compared as soon as the wait ends, so the loaded state is part of the
    // condition.
    QTRY_VERIFY_WITH_TIMEOUT((picker = tab.window()->findChild<views::NamePickerDialog*>()) &&
                                 picker->titlesState() == views::NamePickerDialog::TitlesState::loaded,
                             5000);
    EXPECT_EQ(picker->lineLabels(), (QStringList{"Use the service's name", "Le Titre"}));
    // The number counts the alternative titles, not the lines on screen. The first line is the
    // service's own name, so choice:0 is the second line, "Le Titre".
    picker->choose(QStringLiteral("choice:0"));
    picker->useButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(titles(&tab), QStringList{QStringLiteral("Now called “Le Titre”")}, 5000);
    const db::QueryResult rows = syncWait(database->select(QStringLiteral("SELECT name FROM title_overrides")));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows.front()[0].text(), QStringLiteral("Le Titre"));
}

// Triggers the real menu entry and follows the row from the film table to the episode table. The
// show name has to come from the path, as the film row is given none.
TEST(LibraryActionSlots, TheFilmMenuTurnsAFilmIntoAnEpisode)
{
    dbtest::StartupDatabase database;
    db::LibraryMovie film = dbtest::libraryMovie(QStringLiteral("/films/Show/Season 1/Show.S01E02.mkv"));
    syncWait(database->upsertLibraryMovie(film));
    QStringList audited;
    app::LibraryActionServices s;
    s.reclassify.database = database.database.get();
    // The operation name alone is kept, and the list is compared as a whole, so a second audit
    // entry would fail the test as well as a wrong one.
    s.reclassify.audit = [&audited](QString operation, std::optional<QString>, Json) -> QCoro::Task<> {
        audited << operation;
        co_return;
    };
    test::ActionSlotsRig rig(database.database.get());
    views::LibraryTabLinks links = rig.links(s);
    views::MoviesTab tab(links);
    tab.show();
    tab.setFilms(syncWait(database->allLibraryMovies()));
    QMenu* menu = tab.filmMenu(0, &tab);
    QAction* episode = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("This is a TV episode"))
            episode = a;
    ASSERT_NE(episode, nullptr);
    episode->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(titles(&tab), QStringList{QStringLiteral("Moved to TV episodes")}, 5000);
    EXPECT_TRUE(syncWait(database->allLibraryMovies()).isEmpty());
    ASSERT_EQ(syncWait(database->allLibraryEpisodes()).size(), 1);
    EXPECT_EQ(syncWait(database->allLibraryEpisodes()).front().showName, QStringLiteral("Show"));
    EXPECT_EQ(audited, QStringList{QStringLiteral("reclassify_to_episode")});
    delete menu;
}

// Works on a real file under a registered library root, because the deletion moves the file on
// disk as well as changing the database.
TEST(LibraryActionSlots, DeletingAFilmMovesItsFileToTheTrashAndItsRowOut)
{
    test::TempDir dir;
    dbtest::StartupDatabase database;
    MemoryPreferences preferences;
    db::LibraryRoot root;
    root.path = dir.path();
    root.type = QStringLiteral("Movie");
    syncWait(database->upsertLibraryRoot(root));
    const QString path = dir.path() + QStringLiteral("/Film/film.mkv");
    QDir().mkpath(dir.path() + QStringLiteral("/Film"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
    file.close();
    db::LibraryMovie film = dbtest::libraryMovie(path);
    syncWait(database->upsertLibraryMovie(film));
    app::LibraryActionServices s;
    s.removal.database = database.database.get();
    s.removal.preferences = &preferences;
    s.removal.ask = [](QWidget*, RemoveOrDeleteRequest) -> QCoro::Task<std::optional<RemoveOrDeleteAnswer>> {
        co_return RemoveOrDeleteAnswer{LibraryItemChoice::deleteFile, false, true};
    };
    s.removal.promptPinIfLocked = [](QWidget*, QString) -> QCoro::Task<std::optional<QString>> { co_return QString(); };
    s.removal.checkPromptedPin = [](QString) -> QCoro::Task<bool> { co_return true; };
    // Deleting needs two sets of services: removal asks what to do, and deletion carries it out on
    // the files. Both have to point at the same database and preferences.
    s.deletion.database = database.database.get();
    s.deletion.preferences = &preferences;
    test::ActionSlotsRig rig(database.database.get());
    views::LibraryTabLinks links = rig.links(s);
    views::MoviesTab tab(links);
    tab.show();
    const QList<db::LibraryMovie> films = syncWait(database->allLibraryMovies());
    links.films.removeOrDelete(&tab, films);
    // The row's disappearance is the signal that ends the wait. The checks after it do not wait,
    // so the file has to be moved and the record written by then.
    QTRY_VERIFY_WITH_TIMEOUT(syncWait(database->allLibraryMovies()).isEmpty(), 5000);
    EXPECT_FALSE(QFile::exists(path));
    const QList<TrackRecordEntry> entries = syncWait(database->selectRecords<TrackRecordEntry>());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].changeType, change_type::trash);
    // Together with the missing original, this shows that the file was moved and not erased: the
    // record's target path is where it now lies.
    EXPECT_TRUE(QFile::exists(entries[0].targetPath));
}

TEST(LibraryActionSlots, AddingFilmsToAPlaylistSaysWhatWentIn)
{
    dbtest::StartupDatabase database;
    for (const char* path : {"/films/a.mkv", "/films/b.mkv"}) {
        db::LibraryMovie film = dbtest::libraryMovie(QString::fromLatin1(path));
        syncWait(database->upsertLibraryMovie(film));
    }
    const QList<db::LibraryMovie> films = syncWait(database->allLibraryMovies());
    int asked = 0;
    app::LibraryActionServices s;
    s.playlists = database.database.get();
    s.askPlaylist = [&asked](QWidget*, QList<db::PlaylistRow> all) -> QCoro::Task<std::optional<db::PlaylistRow>> {
        ++asked;
        // An empty list gives a default row here, not an empty optional, so this lambda would seem
        // to choose a playlist even when there are none. The check that asked is still 0 is what
        // shows the picker was skipped.
        const std::optional<db::PlaylistRow> first = all.value(0);
        co_return first;
    };
    test::ActionSlotsRig rig(database.database.get());
    views::LibraryTabLinks links = rig.links(s);
    ASSERT_TRUE(links.films.addToPlaylist);
    views::MoviesTab tab(links);
    tab.show();

    links.films.addToPlaylist(&tab, films);
    QTRY_COMPARE_WITH_TIMEOUT(
        titles(&tab), QStringList{QStringLiteral("No playlists. Create one in the Playlists tab first.")}, 5000);
    EXPECT_EQ(asked, 0);

    db::PlaylistRow evenings;
    evenings.name = QStringLiteral("Evenings");
    syncWait(database->upsertPlaylist(evenings));
    // Each call gets a widget of its own, because titles() returns every notice on a screen and an
    // earlier one still showing would end up in the comparison.
    QWidget one, both, again;
    for (QWidget* w : {&one, &both, &again})
        w->show();
    links.films.addToPlaylist(&one, {films[0]});
    QTRY_COMPARE_WITH_TIMEOUT(titles(&one), QStringList{QStringLiteral("Added to \"Evenings\"")}, 5000);
    // The first film is in the playlist already, so of the two sent one is new and one is counted
    // as there. The third call finds both in place and adds nothing.
    links.films.addToPlaylist(&both, films);
    QTRY_COMPARE_WITH_TIMEOUT(titles(&both), QStringList{QStringLiteral("Added 1 to \"Evenings\" (1 already there)")},
                              5000);
    links.films.addToPlaylist(&again, films);
    QTRY_COMPARE_WITH_TIMEOUT(titles(&again), QStringList{QStringLiteral("All 2 already in \"Evenings\"")}, 5000);
    const db::PlaylistRow stored = syncWait(database->selectRecords<db::PlaylistRow>()).front();
    // Five films were sent over the three calls, 1 + 2 + 2, yet the playlist holds 2, so repeats
    // are not stored twice.
    EXPECT_EQ(stored.itemCount, 2);
}

// The "Name…" dialog (with a refusal showing) and the playlist picker, over a dimmed window.
TEST(RenderShots, LibraryActionDialogs)
{
    // Also declares folder, which the saving step below uses in its file names.
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        std::unique_ptr<QWidget> window(test::showInShotWindow(new QWidget, frame.size));
        // Paints the picture from two grabs: the window, darkened with black at alpha 90 of 255,
        // and the dialog drawn in its middle. A dialog of 400 by 300 in a window of 1280 by 720
        // lands at 440, 210.
        const auto saveOpenDialog = [&](const QString& name) {
            QList<ContentDialog*> open = window->findChildren<ContentDialog*>();
            // A failed assertion returns from this lambda only, not from the whole test, which is
            // also why the lambda has to return void.
            ASSERT_EQ(open.size(), 1);
            ContentDialog* dialog = open.front();
            test::settleForShot(dialog);
            QImage picture = window->grab().toImage();
            const QImage top = dialog->grab().toImage();
            QPainter painter(&picture);
            painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
            painter.drawImage((picture.width() - top.width()) / 2, (picture.height() - top.height()) / 2, top);
            painter.end();
            EXPECT_TRUE(picture.save(folder + u'/' + name + u'_' + frame.suffix()));
            // The dialog has to be closed and its task finished before the next one opens, or the
            // next call would find two dialogs and fail its count.
            dialog->reject();
            test::drainPendingWork();
        };
        app::NameAsk ask{QStringLiteral("show"), QStringLiteral("The Office / US"), QStringLiteral("The Office (US)"),
                         true, QStringLiteral("A folder name cannot hold \"/\".")};
        // The task starts running when it is called, so the dialog is already open for the next
        // line. Awaiting it here would block, since it ends when the saving step rejects the
        // dialog.
        auto named = app::askChosenName(window.get(), ask);
        saveOpenDialog(QStringLiteral("name_dialog"));
        QList<db::PlaylistRow> playlists;
        for (const char* n : {"Evenings", "Road trip films", "Kids"}) {
            db::PlaylistRow p;
            p.name = QString::fromLatin1(n);
            // Uses the list size before the row is added, so the counts are 1, 8 and 15. That puts
            // a single item and larger numbers in one picture.
            p.itemCount = int(playlists.size()) * 7 + 1;
            playlists << p;
        }
        auto picked = app::askPlaylistChoice(window.get(), playlists);
        saveOpenDialog(QStringLiteral("playlist_dialog"));
        auto show = app::askMoveTargetShow(
            window.get(),
            {QStringLiteral("Battlestar Galactica (2004)"), QStringLiteral("Lost"), QStringLiteral("The Expanse"),
             QStringLiteral("A show with a name long enough that it has to be cut at the end")});
        saveOpenDialog(QStringLiteral("move_show_dialog"));
        QStringList keys;
        QStringList shown;
        // Makes fourteen keys, Show 01 to Show 14, padded to two digits. The first alone has a
        // shown name, so the picture holds both a label and plain keys.
        for (int i = 1; i <= 14; ++i) {
            keys << QStringLiteral("Show %1").arg(i, 2, 10, QLatin1Char('0'));
            shown << (i == 1 ? QStringLiteral("Battlestar Galactica (2004)") : QString());
        }
        auto merged = app::askMergeKeptName(window.get(), keys, shown);
        saveOpenDialog(QStringLiteral("merge_shows_dialog"));
    });
}

// Moves one real file between two shows and checks the choice offered, the notice and the new
// place on disk.
TEST(LibraryActionSlots, AnEpisodeMovesToAnotherShowChosenFromTheList)
{
    test::TempDir dir;
    dbtest::StartupDatabase database;
    PathLockRegistry locks;
    // Creates the file and its library row together and returns the path. The file has to exist,
    // because the move renames it on disk.
    const auto episodeAt = [&](const QString& relative, const QString& show, std::optional<qint64> tvdb) {
        const QString path = dir.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("bytes");
        f.close();
        db::LibraryEpisode e = dbtest::libraryEpisode(path);
        e.showName = show;
        e.season = 1;
        e.seriesTvdbId = tvdb;
        syncWait(database->upsertLibraryEpisode(e));
        return path;
    };
    const QString moving = episodeAt(QStringLiteral("Wrong/Season 1/x.S01E01.mkv"), QStringLiteral("Wrong"), {});
    episodeAt(QStringLiteral("Right/Season 2/r.S02E01.mkv"), QStringLiteral("Right"), 9);
    QList<QStringList> offered;
    app::LibraryActionServices s;
    s.move.database = database.database.get();
    s.move.locks = &locks;
    s.askShow = [&offered](QWidget*, QStringList names) -> QCoro::Task<std::optional<QString>> {
        offered << names;
        co_return QStringLiteral("Right");
    };
    test::ActionSlotsRig rig(database.database.get());
    views::LibraryTabLinks links = rig.links(s);
    ASSERT_TRUE(links.shows.moveToShow);
    views::TvShowsTab tab(links);
    tab.show();
    // The row is read back from the database, so that the slot gets it as it is stored and not as
    // the helper filled it in.
    db::LibraryEpisode row;
    for (const db::LibraryEpisode& e : syncWait(database->allLibraryEpisodes()))
        if (e.filePath == moving)
            row = e;
    links.shows.moveToShow(&tab, {QStringLiteral("Wrong")}, {row});
    QTRY_COMPARE_WITH_TIMEOUT(titles(&tab), QStringList{QStringLiteral("Moved to \"Right\" (undo in Track Record)")},
                              5000);
    // The library holds Wrong and Right, but just Right is offered: the show the episode is in
    // already is left out.
    EXPECT_EQ(offered, QList<QStringList>{{QStringLiteral("Right")}});
    // The file keeps its name and goes under the chosen show's folder. The season folder is
    // written with two digits, so Season 1 becomes Season 01.
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/Right/Season 01/x.S01E01.mkv")));
    EXPECT_FALSE(QFile::exists(moving));
}

// Removes two of three episodes and then the last one through the same button, to show when the
// show page stays open and when it closes.
TEST(LibraryActionSlots, TheShowPageRemovesItsSelectedEpisodes)
{
    dbtest::StartupDatabase database;
    MemoryPreferences preferences;
    for (int i = 1; i <= 3; ++i) {
        db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/Show/Season 1/Show.S01E0%1.mkv").arg(i));
        e.showName = QStringLiteral("Show");
        e.season = 1;
        e.episode = i;
        syncWait(database->upsertLibraryEpisode(e));
    }
    QList<RemoveOrDeleteRequest> asked;
    app::LibraryActionServices s;
    s.removal.database = database.database.get();
    s.removal.preferences = &preferences;
    s.removal.ask = [&asked](QWidget*, RemoveOrDeleteRequest r) -> QCoro::Task<std::optional<RemoveOrDeleteAnswer>> {
        asked << r;
        co_return RemoveOrDeleteAnswer{LibraryItemChoice::removeFromLibrary, false, true};
    };
    s.removal.promptPinIfLocked = [](QWidget*, QString) -> QCoro::Task<std::optional<QString>> { co_return QString(); };
    s.removal.checkPromptedPin = [](QString) -> QCoro::Task<bool> { co_return true; };
    test::ActionSlotsRig rig(database.database.get());
    views::LibraryTabLinks links = rig.links(s);
    views::TvShowsTab tab(links);
    tab.show();
    tab.setEpisodes(syncWait(database->allLibraryEpisodes()));
    tab.openShow(QStringLiteral("Show"));
    // Episodes 1 and 3 are chosen, so the one left is in the middle. Removing a range or the first
    // two rows by mistake would be noticed.
    tab.toggleEpisode(QStringLiteral("/tv/Show/Season 1/Show.S01E01.mkv"));
    tab.toggleEpisode(QStringLiteral("/tv/Show/Season 1/Show.S01E03.mkv"));
    auto* remove = tab.findChild<QPushButton*>(QStringLiteral("tv-remove-or-delete-selected"));
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->isVisible());
    QTest::mouseClick(remove, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(tab.selectedEpisodes().isEmpty(), 5000);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].consequence, QStringLiteral("Their library entries are removed."));
    EXPECT_EQ(asked[0].count, 2);
    const QList<db::LibraryEpisode> left = syncWait(database->allLibraryEpisodes());
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.front().episode, 2);
    EXPECT_TRUE(tab.openShowKey()) << "one episode is left: the page stays";

    // The last episode selected and removed: the page goes with it.
    tab.setEpisodes(left);
    tab.toggleEpisode(QStringLiteral("/tv/Show/Season 1/Show.S01E02.mkv"));
    // The button found before the first removal is used again, so the tab has to keep the same
    // button object when its episodes are set anew.
    QTest::mouseClick(remove, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!tab.openShowKey(), 5000);
    EXPECT_TRUE(syncWait(database->allLibraryEpisodes()).isEmpty());
}

}  // namespace

// Removes a series from its own page with the choice to keep it out of scans, and follows the
// request, the PIN prompt, the audit and the stored exclusion.
TEST(LibraryActionSlots, TheShowPageRemovesTheWholeSeriesAndKeepsItsFolderOutOfScans)
{
    dbtest::StartupDatabase database;
    MemoryPreferences preferences;
    for (int i = 1; i <= 3; ++i) {
        // The number fills both places, so 2 gives /tv/Show/Season 2/Show.S02E01.mkv. With three
        // season folders, the folder they share is /tv/Show and not one of the seasons.
        db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/Show/Season %1/Show.S0%1E01.mkv").arg(i));
        e.showName = QStringLiteral("Show");
        e.season = i;
        e.episode = 1;
        syncWait(database->upsertLibraryEpisode(e));
    }
    QList<RemoveOrDeleteRequest> asked;
    QStringList prompts;
    QStringList announced;
    app::LibraryActionServices s;
    s.removal.database = database.database.get();
    s.removal.preferences = &preferences;
    s.removal.ask = [&asked](QWidget*, RemoveOrDeleteRequest r) -> QCoro::Task<std::optional<RemoveOrDeleteAnswer>> {
        asked << r;
        co_return RemoveOrDeleteAnswer{LibraryItemChoice::removeFromLibrary, true, true};
    };
    s.removal.promptPinIfLocked = [&prompts](QWidget*, QString text) -> QCoro::Task<std::optional<QString>> {
        prompts << text;
        co_return QString();
    };
    s.removal.checkPromptedPin = [](QString) -> QCoro::Task<bool> { co_return true; };
    QList<int> auditedTogether;
    // Records the size of each call, not a running total. One write of three entries gives {3},
    // while three separate writes would give {1, 1, 1}.
    s.removal.auditAll = [&auditedTogether](QList<RemovalAuditEntry> entries) -> QCoro::Task<> {
        auditedTogether << int(entries.size());
        co_return;
    };
    test::ActionSlotsRig rig(database.database.get());
    views::LibraryTabLinks links = rig.links(s);
    views::TvShowsTab tab(links);
    tab.show();
    tab.setEpisodes(syncWait(database->allLibraryEpisodes()));
    tab.openShow(QStringLiteral("Show"));
    ASSERT_TRUE(tab.openShowKey());
    QPushButton* remove = nullptr;
    // Searches the show page alone, by the button's text, so the button for selected episodes
    // elsewhere in the tab is not picked up by mistake.
    for (QPushButton* b : tab.showPage()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Remove or delete"))
            remove = b;
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!tab.openShowKey(), 5000);
    EXPECT_EQ(auditedTogether, QList<int>{3}) << "the three audit entries in one write";
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].noun, QStringLiteral("series"));
    // The noun is the series, but the count is its episodes: one for each of the three seasons.
    EXPECT_EQ(asked[0].count, 3);
    EXPECT_EQ(asked[0].name, tab.showDisplayName(QStringLiteral("Show")));
    EXPECT_FALSE(asked[0].name.startsWith(QStringLiteral("name:"))) << "the shown name, not the show key";
    EXPECT_EQ(asked[0].consequence, QStringLiteral("The series leaves the library."));
    EXPECT_EQ(asked[0].scope, QStringLiteral("the show's folder, new episodes included"));
    EXPECT_EQ(prompts, QStringList{QStringLiteral("Enter your PIN or password to delete this item.")});
    EXPECT_TRUE(syncWait(database->allLibraryEpisodes()).isEmpty());
    // The entry is looked for with its closing slash, which ties it to this folder and not to one
    // whose name merely starts with "Show". A preference that was not stored reads as empty text
    // and fails the check.
    EXPECT_TRUE(TextPreference("vtb_scan_exclusion_entries")
                    .stored(preferences)
                    .value_or(QString())
                    .contains(QStringLiteral("/tv/Show/")));
}

// Takes the same button as the removal above but answers with deletion, so real files are made
// under a registered TV root and their records are compared.
TEST(LibraryActionSlots, DeletingTheWholeSeriesMovesItsFilesToTheTrashAsOneSeriesBatch)
{
    dbtest::StartupDatabase database;
    MemoryPreferences preferences;
    test::TempDir lib;
    db::LibraryRoot root;
    root.path = lib.path();
    root.type = QStringLiteral("TV");
    syncWait(database->upsertLibraryRoot(root));
    for (int i = 1; i <= 2; ++i) {
        const QString path = lib.path() + QStringLiteral("/Show/Season 1/Show.S01E0%1.mkv").arg(i);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("bytes");
        f.close();
        db::LibraryEpisode e = dbtest::libraryEpisode(path);
        e.showName = QStringLiteral("Show");
        syncWait(database->upsertLibraryEpisode(e));
    }
    QList<Json> audited;
    app::LibraryActionServices s;
    s.removal.database = database.database.get();
    s.removal.preferences = &preferences;
    s.removal.ask = [](QWidget*, RemoveOrDeleteRequest) -> QCoro::Task<std::optional<RemoveOrDeleteAnswer>> {
        co_return RemoveOrDeleteAnswer{LibraryItemChoice::deleteFile, false, true};
    };
    s.deletion.database = database.database.get();
    s.deletion.preferences = &preferences;
    s.deletion.audit = [&audited](QString, QString, Json details) -> QCoro::Task<> {
        audited << details;
        co_return;
    };
    test::ActionSlotsRig rig(database.database.get());
    views::LibraryTabLinks links = rig.links(s);
    views::TvShowsTab tab(links);
    tab.show();
    tab.setEpisodes(syncWait(database->allLibraryEpisodes()));
    tab.openShow(QStringLiteral("Show"));
    ASSERT_TRUE(tab.openShowKey());
    QPushButton* remove = nullptr;
    for (QPushButton* b : tab.showPage()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Remove or delete"))
            remove = b;
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!tab.openShowKey(), 5000);
    EXPECT_EQ(titles(&tab), QStringList{QStringLiteral("2 files moved to the trash")});
    EXPECT_TRUE(syncWait(database->allLibraryEpisodes()).isEmpty());
    ASSERT_EQ(audited.size(), 2);
    // The default value makes an entry without a batch fail the comparison instead of throwing.
    for (const Json& d : audited)
        EXPECT_EQ(d.value("batch", ""), "series");
    const QList<TrackRecordEntry> entries = syncWait(database->selectRecords<TrackRecordEntry>());
    ASSERT_EQ(entries.size(), 2);
    // The first id has to be set before the two are compared, because two empty ids would be equal
    // as well and would pass as one batch.
    EXPECT_TRUE(entries[0].batchId && entries[1].batchId == entries[0].batchId) << "one batch in Track Record";
}

// Checks first that the slots are absent without a database, then runs the film flow with no
// fitting folder and the show flow up to its open page.
TEST(LibraryActionSlots, OrganizeOfFilmsAndShowsOpensTheOrganisePage)
{
    dbtest::StartupDatabase database;
    test::ActionSlotsRig rig(database.database.get());
    app::LibraryActionServices none;
    EXPECT_FALSE(rig.films(none).organise) << "no database, no Organize…";
    EXPECT_FALSE(rig.shows(none).organise);

    app::LibraryActionServices s;
    s.organise.run.database = database.database.get();
    s.organise.readChosenNames = [](QString) -> QCoro::Task<std::optional<ChosenNames>> { co_return ChosenNames(); };
    // Takes the delay before the page opens down to nothing, so the waits below cover just the
    // work itself.
    s.organise.openDelayMs = 0;
    views::LibraryTabLinks links = rig.links(s);
    ASSERT_TRUE(links.films.organise);
    ASSERT_TRUE(links.shows.organise);

    // Without a folder that takes films the flow says so and opens nothing.
    views::MoviesTab movies(links);
    movies.show();
    links.films.organise(&movies, {dbtest::libraryMovie(QStringLiteral("/films/in/heat.mkv"))});
    QTRY_COMPARE_WITH_TIMEOUT(titles(&movies), QStringList{QStringLiteral("No library folder takes movies")}, 5000);

    db::LibraryRoot root;
    root.path = QStringLiteral("/tv");
    root.type = QStringLiteral("TV");
    syncWait(database->upsertLibraryRoot(root));
    views::TvShowsTab shows(links);
    shows.show();
    db::LibraryEpisode named = dbtest::libraryEpisode(QStringLiteral("/tv/in/Gamma/Season 1/g1.mkv"));
    named.showName = QStringLiteral("Gamma");
    const db::LibraryEpisode unnamed = dbtest::libraryEpisode(QStringLiteral("/tv/in/Gamma/Season 1/g2.mkv"));
    // The second episode is given no show name here, yet the page has to list both, so the rows
    // handed in decide what is organised and not the name alone.
    links.shows.organise(&shows, {QStringLiteral("Gamma")}, {named, unnamed});
    OrganisePage* page = nullptr;
    // The page sits in a modal dialog that opens later, so each try asks for the active modal
    // widget again and accepts that there may be none yet.
    QTRY_VERIFY_WITH_TIMEOUT(
        (page = QApplication::activeModalWidget() ? QApplication::activeModalWidget()->findChild<OrganisePage*>()
                                                  : nullptr) != nullptr,
        5000);
    EXPECT_EQ(page->itemCount(), 2);
    // Cancelled: nothing moves.
    qobject_cast<QDialog*>(QApplication::activeModalWidget())->reject();
    test::drainPendingWork();
    EXPECT_TRUE(titles(&shows).isEmpty());
}

// Each case turns its list of types into roots whose path carries the index, so the expected paths
// show which types were taken. Media, TV, Movie and All become /r0 to /r3, and /r1, the TV one, is
// left out.
TEST(LibraryActionSlots, ScanForNewMoviesScansTheRootsThatHoldFilmsOnce)
{
    struct Case {
        const char* name;
        QStringList types;
        QStringList scanned;
        QString title;
    };
    const QList<Case> cases = {
        {"no roots", {}, {}, QStringLiteral("No Movies or Mixed library root to scan")},
        {"only TV and Home",
         {QStringLiteral("TV"), QStringLiteral("Home")},
         {},
         QStringLiteral("No Movies or Mixed library root to scan")},
        {"films and mixed, in order",
         {QStringLiteral("Media"), QStringLiteral("TV"), QStringLiteral("Movie"), QStringLiteral("All")},
         {QStringLiteral("/r0"), QStringLiteral("/r2"), QStringLiteral("/r3")},
         QStringLiteral("Scan complete: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList scanned;
        QStringList statuses;
        test::ActionSlotsRig rig;
        // Made over the services below once they are set; the scan reads it then.
        views::LibraryTabLinks links = rig.links({});
        app::LibraryActionServices s;
        // The types are copied into the closure, and a fresh list of roots is built at each call.
        s.libraryRoots = [types = c.types]() -> QCoro::Task<QList<db::LibraryRoot>> {
            QList<db::LibraryRoot> roots;
            for (int i = 0; i < types.size(); ++i) {
                db::LibraryRoot r;
                r.id = i + 1;
                r.path = QStringLiteral("/r%1").arg(i);
                r.type = types[i];
                roots << r;
            }
            co_return roots;
        };
        // Null until the tab exists. The scan step below reads it through a reference and first
        // runs after the button is clicked, by which time it is set.
        views::MoviesTab* shown = nullptr;
        s.scanRoot = [&](db::LibraryRoot root,
                         LibraryScanController::ProgressCallback progress) -> QCoro::Task<RootScanResult> {
            scanned << root.path;
            // Two readings are taken for each root: the label before progress is reported, which
            // names the root, and the label after it, which gives the number found.
            statuses << shown->findChild<QLabel*>(QStringLiteral("movies-scan-status"))->text();
            progress(3, root.path);
            statuses << shown->findChild<QLabel*>(QStringLiteral("movies-scan-status"))->text();
            links.films.scanForNew(shown);  // a second press while it runs does nothing
            RootScanResult result;
            result.newFiles = 3;
            co_return result;
        };
        // The scan step holds a reference to this variable, so assigning to it gives the second
        // press the real slot. It has to happen before the tab is built, as the tab takes its
        // slots from here.
        links = rig.links(s);
        ASSERT_TRUE(links.films.scanForNew);
        views::MoviesTab tab(links);
        shown = &tab;
        tab.show();
        auto* button = tab.findChild<QPushButton*>(QStringLiteral("movies-scan"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!titles(&tab).isEmpty(), 5000);
        EXPECT_TRUE(titles(&tab).value(0).startsWith(c.title)) << titles(&tab).value(0).toStdString();
        // This covers the second press as well: had it started another scan, roots would appear
        // more than once in the list.
        EXPECT_EQ(scanned, c.scanned);
        if (!c.scanned.isEmpty()) {
            // Three roots leave six readings, and the first two belong to /r0. The case without
            // roots has none, which is why the check is skipped there.
            EXPECT_EQ(statuses.mid(0, 2), (QStringList{QStringLiteral("Scanning r0..."), QStringLiteral("3 found")}));
        }
        EXPECT_FALSE(tab.scanning());
        EXPECT_TRUE(button->isVisibleTo(&tab));
    }
}

// The root's path repeats its type, so the scanned paths name the types taken. All is accepted
// here as it is in the films tab, while Movie and Home are passed over.
TEST(LibraryActionSlots, TheTvTabsScanTakesTvAndMixedRootsOnly)
{
    QStringList scanned;
    app::LibraryActionServices s;
    s.libraryRoots = []() -> QCoro::Task<QList<db::LibraryRoot>> {
        QList<db::LibraryRoot> roots;
        for (const char* type : {"Movie", "TV", "Home", "All"}) {
            db::LibraryRoot r;
            r.path = QStringLiteral("/%1").arg(QLatin1String(type));
            r.type = QString::fromLatin1(type);
            roots << r;
        }
        co_return roots;
    };
    s.scanRoot = [&](db::LibraryRoot root, LibraryScanController::ProgressCallback) -> QCoro::Task<RootScanResult> {
        scanned << root.path;
        co_return RootScanResult{};
    };
    test::ActionSlotsRig rig;
    views::LibraryTabLinks links = rig.links(s);
    views::TvShowsTab tab(links);
    tab.show();
    auto* button = tab.findChild<QPushButton*>(QStringLiteral("tv-scan"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!titles(&tab).isEmpty(), 5000);
    EXPECT_EQ(scanned, (QStringList{QStringLiteral("/TV"), QStringLiteral("/All")}));
    EXPECT_FALSE(tab.scanning());
}

// The same click is answered once with success and once with failure. The folder asked for is the
// same in both, and a notice appears just for the failure.
TEST(LibraryActionSlots, OpenFolderOpensTheShowsFolderOrSaysItIsGone)
{
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "opens" : "gone");
        QStringList asked;
        app::LibraryActionServices s;
        s.revealFolder = [&asked, opens](QString folder) -> QCoro::Task<bool> {
            asked << folder;
            co_return opens;
        };
        test::ActionSlotsRig rig;
        views::LibraryTabLinks links = rig.links(s);
        ASSERT_TRUE(links.shows.openFolder);
        views::TvShowsTab tab(links);
        tab.show();
        // The file lies in a season folder, and the folder expected below is one level higher:
        // /tv/Delta, not /tv/Delta/Season 2.
        const db::LibraryEpisode e = dbtest::libraryEpisode(QStringLiteral("/tv/Delta/Season 2/d.mkv"));
        links.shows.openFolder(&tab, {QStringLiteral("Delta")}, {e});
        QTRY_COMPARE_WITH_TIMEOUT(asked, QStringList{QStringLiteral("/tv/Delta")}, 5000);
        // The call to reveal the folder is recorded before its answer is handled, so the pending
        // work has to run before a notice, or the lack of one, can be judged.
        test::drainPendingWork();
        EXPECT_EQ(titles(&tab), opens ? QStringList() : QStringList{QStringLiteral("Folder no longer exists")});
    }
}

namespace {

// Thumbnails for a pass that makes none.
struct NoThumbnails final : VideoThumbnailMaker, PictureThumbnailRenderer {
    // Reports a thumbnail for every path, so nothing looks as if it still had to be made.
    bool hasThumbnail(const QString&) override { return true; }
    QCoro::Task<bool> makeThumbnail(QString) override { co_return false; }
    QCoro::Task<int> renderBatch(QStringList, std::function<bool()>) override { co_return 0; }
};

// Builds a real identify pass but answers "offline", then checks that the warning appears and that
// the pass is still idle.
TEST(LibraryActionSlots, FindPostersOfflineWarnsAndStartsNothing)
{
    auto preferences = std::make_shared<MemoryPreferences>();
    preferences->values.insert(QStringLiteral("use_online_mode"), false);
    dbtest::StartupDatabase database;
    MetadataProxyClient::Setup clientSetup;
    // A loopback address, so a request made by mistake would stay on this machine.
    clientSetup.endpoint = QUrl(QStringLiteral("http://127.0.0.2:9/"));
    MetadataProxyClient client(std::move(clientSetup));
    // Works on the database and client declared above, and the pass below works on this cache in
    // turn. The order of declaration keeps each of them alive longer than what uses it.
    SeriesMetadataCache series(*database, client);
    LibraryIdentify::Setup setup;
    setup.preferences = preferences;
    NoThumbnails thumbnails;
    LibraryIdentify pass(std::move(setup),
                         HomeVideoHooks([](const QString&, const std::optional<QString>&, const Json&) {}, [] {}),
                         series, IdentifyThumbnails{thumbnails, thumbnails});
    app::LibraryActionServices s;
    s.identify = &pass;
    // Answers for the slots, while the preference set above is what the pass itself is given. Both
    // say offline, so the two cannot disagree.
    s.onlineMode = [] { return false; };
    const views::LibraryUpkeepSlots upkeep = app::upkeepSlots(s);
    EXPECT_FALSE(upkeep.fetchMissing) << "no database, no Fetch missing";
    ASSERT_TRUE(upkeep.findPosters && upkeep.findingPosters && upkeep.stopFindingPosters);

    QWidget tab;
    tab.resize(640, 400);
    tab.show();
    upkeep.findPosters(&tab);
    // Checked straight after the call without waiting, so the warning has to be shown before
    // findPosters returns.
    EXPECT_EQ(titles(&tab), QStringList{QStringLiteral("Turn on online mode to fetch posters.")});
    EXPECT_FALSE(upkeep.findingPosters());
    EXPECT_EQ(pass.progress().phase, QStringLiteral("idle")) << "the pass was never asked";
}

}  // namespace
