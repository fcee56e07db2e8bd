// SPDX-License-Identifier: GPL-3.0-or-later
// The library browser as the program puts it together: a film's row menu
// leads to the Duplicates page narrowed to its group, to the Subtitle
// Manager, and to the manual alignment of its subtitle; every quick action of
// a film or an episode has something to run.

#include "app/composition/CompositionRoot.h"
#include "tests/app/composition/TestRoot.h"
#include "app/composition/JobsWiring.h"
#include "app/composition/OpenDatabase.h"
#include "app/composition/ServersWiring.h"
#include "app/composition/ui/LibraryScreens.h"
#include "app/composition/ui/VestibraStorageScreens.h"
#include "core/ui/NavigationPane.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/PageStack.h"
#include "core/settings/PreferencesAccess.h"
#include "database/state/DatabaseProviders.h"
#include "database/access/AppDatabase.h"
#include "library/storage/StorageHealth.h"
#include "jobs/cleanup/SmartPurge.h"
#include "jobs/duplicates/DuplicatesController.h"
#include "jobs/duplicates/ui/DuplicatesPage.h"
#include "security/lock/ui/PinPrompts.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/ui/MatchCheckerScreen.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"
#include "views/library/ui/LibraryItemActionBar.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"
#include "views/review/ui/FixMatchDialog.h"
#include "views/vestibra/ui/VestibraStorageScreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

QAction* entryOf(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

QAction* subtitleEntry(QMenu* menu, const QString& text)
{
    QAction* sub = entryOf(menu, QStringLiteral("Subtitles"));
    return sub && sub->menu() ? entryOf(sub->menu(), text) : nullptr;
}

// The visible dialog whose labels say `text`, if any.
QDialog* dialogSaying(const QString& text)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            for (const QLabel* l : d->findChildren<QLabel*>())
                if (l->text().contains(text))
                    return d;
    return nullptr;
}

TEST(LibraryBrowserWiring, AFilmsRowMenuLeadsToItsDuplicatesAndItsSubtitle)
{
    test::TempDir data;
    test::TempDir tree;
    auto root = makeTestRoot(data);
    const std::shared_ptr<db::AppDatabase> database = root->createDatabase();
    ASSERT_NE(root->open(), nullptr);

    db::LibraryRoot libraryRoot;
    libraryRoot.path = tree.path();
    libraryRoot.type = QStringLiteral("Movie");
    test::await(database->upsertLibraryRoot(libraryRoot));
    // Two copies of one film make a duplicate group; the first names a subtitle that is gone.
    const QString first = tree.write(QStringLiteral("Heat (1995)/Heat (1995).mkv"), "first copy");
    const QString second = tree.write(QStringLiteral("Heat copy/Heat (1995).mkv"), "second, longer copy");
    for (const QString& path : {first, second}) {
        db::LibraryMovie film = dbtest::libraryMovie(path);
        film.title = QStringLiteral("Heat");
        film.year = QStringLiteral("1995");
        film.tmdbId = 949;
        film.matchStatus = QStringLiteral("Matched");
        if (path == first)
            film.subtitlePath = tree.filePath(QStringLiteral("Heat (1995)/Heat (1995).en.srt"));
        test::await(database->upsertLibraryMovie(film));
    }
    dup::DuplicatesController& duplicates = root->open()->jobs().duplicates();
    test::await(duplicates.scan());
    ASSERT_TRUE(duplicates.state().groups && duplicates.state().groups->size() == 1);

    security::PinPrompts prompts(root->pins());
    std::unique_ptr<QWidget> made(makeVestibraStorageScreen(*root, *root->open(), prompts, {}));
    auto* screen = qobject_cast<VestibraStorageScreen*>(made.get());
    ASSERT_NE(screen, nullptr);
    screen->resize(1280, 720);
    screen->show();
    QTRY_VERIFY(screen->state() == VestibraStorageScreen::State::full);
    screen->showSection(QStringLiteral("movies"));
    views::MoviesTab* movies = screen->moviesTab();
    ASSERT_NE(movies, nullptr);
    QTRY_VERIFY(movies->films().size() == 2);
    const int firstIndex = movies->films()[0].filePath == first ? 0 : 1;

    // "Show in Duplicates": the page opens on that one group. The tab learns
    // of the copies once the pool has counted the scan's groups.
    QTRY_VERIFY(entryOf(std::unique_ptr<QMenu>(movies->filmMenu(firstIndex, movies)).get(),
                        QStringLiteral("Show in Duplicates")) != nullptr);
    std::unique_ptr<QMenu> menu(movies->filmMenu(firstIndex, movies));
    QAction* show = entryOf(menu.get(), QStringLiteral("Show in Duplicates"));
    ASSERT_NE(show, nullptr);
    show->trigger();
    EXPECT_EQ(screen->navigation()->currentKey(), QStringLiteral("duplicates"));
    auto* page = screen->findChild<dup::DuplicatesPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->shownSummaries().size(), 1);

    // "View & align…" checks the subtitle file first and says it is gone.
    QAction* align = subtitleEntry(menu.get(), QStringLiteral("View && align…"));
    ASSERT_TRUE(align && align->isEnabled());
    align->trigger();
    QDialog* failed = nullptr;
    QTRY_VERIFY((failed = dialogSaying(QStringLiteral("Subtitle file not found: "))) != nullptr);
    failed->reject();

    // "Open Subtitle Manager": the Subtitles page of the same screen.
    QAction* manager = subtitleEntry(menu.get(), QStringLiteral("Open Subtitle Manager"));
    ASSERT_NE(manager, nullptr);
    manager->trigger();
    EXPECT_EQ(screen->navigation()->currentKey(), QStringLiteral("subtitles"));

    // A request left by another page ("Add subtitles" on the dashboard) starts
    // generation when the page is shown again: first the introduction.
    screen->showSection(QStringLiteral("movies"));
    root->providers().pendingSubtitlesIntent = QStringLiteral("generate");
    screen->showPage(QStringLiteral("Subtitles"));
    QDialog* intro = nullptr;
    QTRY_VERIFY((intro = dialogSaying(QStringLiteral("makes a subtitle from the audio"))) != nullptr);
    EXPECT_FALSE(root->providers().pendingSubtitlesIntent.has_value());
    intro->reject();
    menu.reset();
    made.reset();
    test::drainPendingWork();
    test::await(root->shutdown());
}

// A library with one episode and an open Match Checker issue for its file,
// and the storage screen over it.
struct MatchCheckerFixWorld {
    explicit MatchCheckerFixWorld(QSize size = QSize(1280, 720))
    {
        root = makeTestRoot(data);
        database = root->createDatabase();
        db::LibraryRoot libraryRoot;
        libraryRoot.path = tree.path();
        libraryRoot.type = QStringLiteral("TV");
        test::await(database->upsertLibraryRoot(libraryRoot));
        episode = dbtest::libraryEpisode(tree.write(QStringLiteral("Lost/Season 1/Lost.S01E02.mkv"), "episode"));
        episode.showName = QStringLiteral("Lost");
        episode.season = 1;
        episode.episode = 2;
        test::await(database->upsertLibraryEpisode(episode));
        issue.filePath = QStringLiteral("/data/tv/Lost/Season 1/Lost.S01E02.mkv");
        issue.serverType = QStringLiteral("jellyfin");
        issue.serverName = QStringLiteral("Den");
        issue.serverTitle = QStringLiteral("Lost");
        issue.localFilePath = episode.filePath;
        issue.issueType = QStringLiteral("se_mismatch");
        issue.status = QStringLiteral("open");
        test::await(root->open()->servers().issueStore().saveIssue(issue));
        prompts = std::make_unique<security::PinPrompts>(root->pins());
        made.reset(makeVestibraStorageScreen(*root, *root->open(), *prompts, {}));
        screen = qobject_cast<VestibraStorageScreen*>(made.get());
        screen->resize(size);
        screen->show();
    }
    ~MatchCheckerFixWorld()
    {
        made.reset();
        test::drainPendingWork();
        test::await(root->shutdown());
    }

    // "Identify" on the issue; in the dialog the episode becomes S01E03. The
    // outcome notice, or null.
    NoticeBar* identifyAsThirdEpisode()
    {
        if (!QTest::qWaitFor([this] { return screen->state() == VestibraStorageScreen::State::full; }, 10000))
            return nullptr;
        screen->showSection(QStringLiteral("match_checker"));
        checker = screen->findChild<matchcheck::MatchCheckerScreen*>();
        if (!checker)
            return nullptr;
        const auto identified = std::make_shared<bool>(false);
        QCoro::connect(checker->identifyIssue(issue), checker, [identified] { *identified = true; });
        views::FixMatchDialog* dialog = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    dialog = made->window()->findChild<views::FixMatchDialog*>();
                    return dialog && dialog->isVisible();
                },
                10000))
            return nullptr;
        dialog->episodeBox()->setValue(3);
        if (!QTest::qWaitFor([&] { return dialog->useButton()->isEnabled(); }, 5000))
            return nullptr;
        dialog->useButton()->click();
        if (!QTest::qWaitFor([&] { return *identified; }, 10000))
            return nullptr;
        NoticeBar* outcome = nullptr;
        const bool told = QTest::qWaitFor(
            [&] { return (outcome = made->window()->findChild<NoticeBar*>(QStringLiteral("fixMatchOutcome"))); }, 5000);
        if (!told)
            return nullptr;
        return outcome;
    }

    test::TempDir data;
    test::TempDir tree;
    std::unique_ptr<CompositionRoot> root;
    std::shared_ptr<db::AppDatabase> database;
    db::LibraryEpisode episode;
    matchcheck::ServerMatchIssue issue;
    std::unique_ptr<security::PinPrompts> prompts;
    std::unique_ptr<QWidget> made;
    VestibraStorageScreen* screen = nullptr;
    matchcheck::MatchCheckerScreen* checker = nullptr;
};

// "Identify" on a Match Checker row opens Fix match; what the dialog applied
// is told over the Match Checker by the notice the library tabs use, with its
// way into the Sortbay.
TEST(LibraryBrowserWiring, AFixMatchFromTheMatchCheckerTellsItsOutcome)
{
    MatchCheckerFixWorld world;
    NoticeBar* outcome = world.identifyAsThirdEpisode();
    ASSERT_NE(outcome, nullptr);
    EXPECT_TRUE(outcome->title().startsWith(QStringLiteral("Now S01E03."))) << outcome->title().toStdString();
    EXPECT_NE(outcome->findChild<QAbstractButton*>(QStringLiteral("fixMatchSendToSortbay")), nullptr)
        << "the file's name may now disagree: it is offered for the Sortbay";
    EXPECT_EQ(test::await(world.database->episodeByPath(world.episode.filePath))->episode, 3);
}

TEST(RenderShots, AFixMatchOutcomeOverTheMatchChecker)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        MatchCheckerFixWorld world(frame.size);
        ASSERT_NE(world.identifyAsThirdEpisode(), nullptr);
        EXPECT_TRUE(test::saveShot(world.made.get(), QStringLiteral("match_checker_fix_outcome"), frame));
    });
}

// The quick actions and subtitle entries a menu leaves out: each of them is
// offered only where the screen was given something to run it with.
QStringList missingEntries(QMenu* menu)
{
    QStringList labels;
    QStringList subtitles;
    for (QAction* a : menu->actions()) {
        labels << a->text().section(QStringLiteral(" — "), 0, 0).replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (a->menu())
            for (QAction* sub : a->menu()->actions())
                subtitles << sub->text().section(QStringLiteral(" — "), 0, 0);
    }
    QStringList missing;
    for (const library_view::LibraryItemActionEntry& e : library_view::libraryItemActions(false, true))
        if (!labels.contains(e.label))
            missing << e.label;
    for (const QString& sub : {QStringLiteral("Generate with AI…"), QStringLiteral("View && align"),
                               QStringLiteral("Open Subtitle Manager")})
        if (!subtitles.contains(sub) && !subtitles.contains(sub + QStringLiteral("…")))
            missing << QStringLiteral("Subtitles / ") + sub;
    return missing;
}

TEST(LibraryBrowserWiring, EveryQuickActionAndSubtitleEntryOfAFilmAndAnEpisodeIsOffered)
{
    test::TempDir data;
    test::TempDir tree;
    auto root = makeTestRoot(data);
    const std::shared_ptr<db::AppDatabase> database = root->createDatabase();
    ASSERT_NE(root->open(), nullptr);
    db::LibraryRoot libraryRoot;
    libraryRoot.path = tree.path();
    libraryRoot.type = QStringLiteral("Mixed");
    test::await(database->upsertLibraryRoot(libraryRoot));
    db::LibraryMovie film = dbtest::libraryMovie(tree.write(QStringLiteral("Heat (1995)/Heat (1995).mkv"), "film"));
    film.title = QStringLiteral("Heat");
    film.matchStatus = QStringLiteral("Matched");
    film.tmdbId = 949;
    test::await(database->upsertLibraryMovie(film));
    db::LibraryEpisode episode =
        dbtest::libraryEpisode(tree.write(QStringLiteral("Alpha/Season 1/Alpha.S01E01.mkv"), "episode"));
    episode.showName = QStringLiteral("Alpha");
    episode.season = 1;
    episode.episode = 1;
    test::await(database->upsertLibraryEpisode(episode));

    security::PinPrompts prompts(root->pins());
    std::unique_ptr<QWidget> made(makeVestibraStorageScreen(*root, *root->open(), prompts, {}));
    auto* screen = qobject_cast<VestibraStorageScreen*>(made.get());
    ASSERT_NE(screen, nullptr);
    screen->show();
    QTRY_VERIFY(screen->state() == VestibraStorageScreen::State::full);

    screen->showSection(QStringLiteral("movies"));
    views::MoviesTab* movies = screen->moviesTab();
    ASSERT_NE(movies, nullptr);
    QTRY_VERIFY(movies->films().size() == 1);
    std::unique_ptr<QMenu> filmMenu(movies->filmActionsMenu(0, movies));
    ASSERT_FALSE(filmMenu->actions().isEmpty());
    EXPECT_EQ(missingEntries(filmMenu.get()), QStringList());

    screen->showSection(QStringLiteral("tv"));
    views::TvShowsTab* shows = screen->tvShowsTab();
    ASSERT_NE(shows, nullptr);
    QTRY_VERIFY(shows->episodes().size() == 1);
    shows->openShow(QStringLiteral("Alpha"));
    std::unique_ptr<QMenu> episodeMenu(shows->episodeActionsMenu(0, shows));
    ASSERT_FALSE(episodeMenu->actions().isEmpty());
    EXPECT_EQ(missingEntries(episodeMenu.get()), QStringList());

    filmMenu.reset();
    episodeMenu.reset();
    made.reset();
    test::drainPendingWork();
    test::await(root->shutdown());
}

// Opening the library settings from the storage screen starts its deferred
// passes; the automatic smart purge among them is the real one, which stamps
// its start, not a pass that fails as not available.
TEST(LibraryBrowserWiring, OpeningTheLibrarySettingsRunsTheAutomaticSmartPurge)
{
    test::TempDir data;
    auto root = makeTestRoot(data);
    root->createDatabase();
    ASSERT_NE(root->open(), nullptr);
    constexpr IntPreference stamp{"vtb_last_auto_smart_purge_ms"};
    ASSERT_FALSE(stamp.stored(root->settings()).has_value());

    security::PinPrompts prompts(root->pins());
    auto stack = std::make_unique<PageStack>();
    auto* screen = qobject_cast<VestibraStorageScreen*>(makeVestibraStorageScreen(*root, *root->open(), prompts, {}));
    ASSERT_NE(screen, nullptr);
    stack->push(screen);
    stack->resize(1280, 720);
    stack->show();
    auto* roots = qobject_cast<QAbstractButton*>(screen->libraryRootsButton());
    ASSERT_NE(roots, nullptr);
    roots->click();
    QTRY_VERIFY_WITH_TIMEOUT(stamp.stored(root->settings()).has_value(), 20000);
    // The purge goes on past the stamp; left running, it would resume on this
    // program's storage sources after they are gone.
    SmartPurgeService& purge = root->open()->jobs().smartPurge();
    QTRY_VERIFY_WITH_TIMEOUT(!purge.busy() && !root->storageHealth().isChecking(), 20000);
    stack.reset();
    test::drainPendingWork();
    test::await(root->shutdown());
}

}  // namespace
}  // namespace pel::app
