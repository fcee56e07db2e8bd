// SPDX-License-Identifier: GPL-3.0-or-later
// "Generate with AI" on the library tabs' rows: the generation dialog for that
// file, the request it queues, and the jobs panel that shows it.
#include "app/composition/ui/LibraryActionSlots.h"

#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "subtitles/editor/ui/SubtitleSourceExplainer.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/generation/SubtitleGenService.h"
#include "subtitles/generation/ui/SubtitleJobsDialog.h"
#include "subtitles/models/InstalledModels.h"
#include "tests/app/composition/ActionSlotsRig.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"
#include "views/library/ui/LibraryItemActionBar.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>

namespace {

using namespace pel;

// Drives "Generate with AI…" from the library tabs' menus through to the queue, over a temporary
// database. Each test makes a Generation, stores library rows, builds a tab from its services,
// triggers the menu entry and checks the dialog, the queue or both. Generation is declared before
// the rig and the tab, so it outlives them and can wait for the queue to fall idle. Menu entries
// are found by their exact text, and a null result is how a test proves that an entry is not
// offered.
QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// "Generate with AI…" of the row menu's Subtitles entries.
QAction* generateEntry(QMenu* menu)
{
    // Null stands both for a menu with no Subtitles submenu and for a submenu without the entry.
    QAction* subtitles = entry(menu, QStringLiteral("Subtitles"));
    if (!subtitles || !subtitles->menu())
        return nullptr;
    return entry(subtitles->menu(), QStringLiteral("Generate with AI…"));
}

// Every open generation dialog over the screen.
QList<SingleSubtitleDialog*> generationDialogs(QWidget* screen)
{
    // The search starts at the window, so a dialog that belongs to the window and not to the tab
    // is found too. A closed dialog is still counted until it is deleted, which is why tests wait
    // for this list to empty.
    return screen->window()->findChildren<SingleSubtitleDialog*>();
}

// No speech profile is offered, so a queued entry ends at once for want of a
// model; what is checked is what was queued.
struct Generation {
    // Members are destroyed in reverse order, so the database, the preferences and the models must
    // stay above the queue, which was given plain pointers to them.
    dbtest::StartupDatabase database;
    MemoryPreferences preferences;
    test::TempDir appData;
    test::TempDir media;
    // Built from the path of appData, so it has to be declared after it.
    InstalledModels installed{appData.path()};
    std::unique_ptr<SubtitleGenQueue> queue;
    app::LibraryActionServices services;

    Generation()
    {
        SubtitleGenQueueLinks links;
        links.database = database.database.get();
        links.preferences = &preferences;
        links.service = []() -> QCoro::Task<SubtitleGenService*> { co_return nullptr; };
        links.asrProfiles = [] { return QList<ModelProfile>(); };
        links.installed = &installed;
        queue = std::make_unique<SubtitleGenQueue>(std::move(links));
        // The dialog's services point at the same queue, preferences and models as the links
        // above, so what the dialog queues or stores is what the tests read back.
        services.subtitles.queue = queue.get();
        services.subtitles.preferences = &preferences;
        services.subtitles.installed = &installed;
        services.subtitles.profiles = [] { return QList<ModelProfile>(); };
        services.subtitles.readiness = []() -> QCoro::Task<GenerationReadiness> {
            co_return GenerationReadiness{true, true, false};
        };
        services.subtitles.engineLibrariesPresent = [] { return true; };
        // The first-use explanation was answered (its own test shows it).
        syncWait(kSubtitleOnboardingSeenKey.store(preferences, true));
    }
    // A queued entry's work ends before the database it writes to closes.
    ~Generation()
    {
        // The body of a destructor runs before any member is destroyed, so the queue and the
        // database are both alive during the wait. A timeout fails the test but does not stop the
        // destruction.
        EXPECT_TRUE(QTest::qWaitFor([this] { return queue->idle(); }, 5000));
    }
    // Presses "Start generating" once the dialog is ready and waits for it to close.
    void start(SingleSubtitleDialog* dialog)
    {
        // The dialog is deleted some time after it closes, and the guard then turns null. The
        // plain pointer must not be used after the click.
        QPointer<SingleSubtitleDialog> held(dialog);
        // A failed ASSERT returns from start() only, so callers check the size of the queue
        // themselves.
        ASSERT_TRUE(QTest::qWaitFor([&] { return held && held->openingDone(); }, 5000));
        ASSERT_TRUE(dialog->startButton()->isEnabled());
        QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !held; }, 5000)) << "the dialog closes once queued";
    }
};

TEST(SubtitleGenerationActions, AFilmRowOpensTheDialogAndQueuesItsFile)
{
    Generation g;
    const QString video = g.media.write(QStringLiteral("Harbour Lights (2019).mkv"), "v");
    db::LibraryMovie film = dbtest::libraryMovie(video);
    film.title = QStringLiteral("Harbour Lights");
    syncWait(g.database->upsertLibraryMovie(film));
    // This path is only named and never written, and the flag is set by hand to match.
    db::LibraryMovie gone = dbtest::libraryMovie(g.media.filePath(QStringLiteral("Gone.mkv")));
    gone.isMissing = true;
    syncWait(g.database->upsertLibraryMovie(gone));
    test::ActionSlotsRig rig(g.database.database.get(), g.queue.get());
    views::LibraryTabLinks links = rig.links(g.services);
    ASSERT_TRUE(links.films.generateSubtitles);
    views::MoviesTab tab(links);
    tab.show();
    tab.setFilms(syncWait(g.database->allLibraryMovies()));
    // The order of the rows is not assumed. If the missing film comes first, filmIndex is 1 and
    // goneIndex is 1 - 1 = 0; otherwise they are 0 and 1.
    const int filmIndex = tab.films()[0].isMissing ? 1 : 0;
    const int goneIndex = 1 - filmIndex;

    // A film whose file is missing offers no generation.
    std::unique_ptr<QMenu> missing(tab.filmMenu(goneIndex, &tab));
    EXPECT_EQ(generateEntry(missing.get()), nullptr);

    std::unique_ptr<QMenu> menu(tab.filmMenu(filmIndex, &tab));
    QAction* generate = generateEntry(menu.get());
    ASSERT_NE(generate, nullptr);
    generate->trigger();
    const QList<SingleSubtitleDialog*> dialogs = generationDialogs(&tab);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0]->isVisible());
    const QStringList texts = [&] {
        QStringList out;
        for (const QLabel* l : dialogs[0]->findChildren<QLabel*>())
            out << l->text();
        return out;
    }();
    // The dialog must show both the stored title and the file name, so the film was given a title
    // that differs from its file.
    EXPECT_TRUE(texts.contains(QStringLiteral("Harbour Lights")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Harbour Lights (2019).mkv")));
    g.start(dialogs[0]);

    ASSERT_EQ(g.queue->state().size(), 1);
    // Taken as a copy, so the checks below look at one fixed state even if the queue changes its
    // entry later.
    const SubtitleGenQueueEntry queued = g.queue->state().front();
    EXPECT_EQ(queued.request.itemId, tab.films()[filmIndex].id);
    EXPECT_EQ(queued.request.path, video);
    EXPECT_EQ(queued.request.label, QStringLiteral("Harbour Lights"));
    // No language was chosen in the dialog, so this is the default it queues.
    EXPECT_EQ(queued.request.languageCode, QStringLiteral("auto"));
    ASSERT_TRUE(queued.jobId) << "the job has its stored row";

    // The count row's "Subtitle jobs" opens the panel listing that entry.
    auto* jobsButton = tab.findChild<QPushButton*>(QStringLiteral("movies-subtitle-jobs"));
    ASSERT_NE(jobsButton, nullptr);
    QTest::mouseClick(jobsButton, Qt::LeftButton);
    const QList<SubtitleJobsDialog*> panels = tab.window()->findChildren<SubtitleJobsDialog*>();
    ASSERT_EQ(panels.size(), 1);
    EXPECT_TRUE(panels[0]->isVisible());
    EXPECT_EQ(panels[0]->model()->rowCount(), 1);
    QTest::mouseClick(panels[0]->closeButton(), Qt::LeftButton);
    // The panel remains a child of the window until it is deleted, so this waits for it to be gone
    // and not merely hidden.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab.window()->findChildren<SubtitleJobsDialog*>().isEmpty(); }, 2000));
}

TEST(SubtitleGenerationActions, TheFirstGenerationExplainsWhereTheSubtitleComesFrom)
{
    Generation g;
    // Undoes what the Generation constructor stored, so that the first-use explanation is due
    // again.
    syncWait(kSubtitleOnboardingSeenKey.remove(g.preferences));
    const QString video = g.media.write(QStringLiteral("Harbour Lights (2019).mkv"), "v");
    db::LibraryMovie film = dbtest::libraryMovie(video);
    syncWait(g.database->upsertLibraryMovie(film));
    test::ActionSlotsRig rig(g.database.database.get(), g.queue.get());
    views::LibraryTabLinks links = rig.links(g.services);
    views::MoviesTab tab(links);
    tab.show();
    tab.setFilms(syncWait(g.database->allLibraryMovies()));
    std::unique_ptr<QMenu> menu(tab.filmMenu(0, &tab));
    generateEntry(menu.get())->trigger();
    SubtitleSourceExplainer* explainer = nullptr;
    // The pointer is set inside the polling lambda, so it is valid once the wait succeeds. While
    // no explainer exists, the null ends the condition before isVisible() is called.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (explainer = tab.window()->findChild<SubtitleSourceExplainer*>()) && explainer->isVisible(); },
        5000));
    EXPECT_TRUE(generationDialogs(&tab).isEmpty()) << "nothing opens before the answer";
    explainer->primaryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return generationDialogs(&tab).size() == 1; }, 5000));
    // A key that was not stored reads as false here, so the check fails unless the answer was
    // really saved.
    EXPECT_TRUE(kSubtitleOnboardingSeenKey.stored(g.preferences).value_or(false));
    generationDialogs(&tab)[0]->reject();
    // Work left over from closing the dialog runs here, while the tab and its services still
    // exist.
    test::drainPendingWork();
}

TEST(SubtitleGenerationActions, AnEpisodeRowAndItsPageOpenTheDialogForThatEpisode)
{
    Generation g;
    const QString video = g.media.write(QStringLiteral("Show/Show.S01E02.mkv"), "v");
    db::LibraryEpisode e = dbtest::libraryEpisode(video);
    e.showName = QStringLiteral("Show");
    e.season = 1;
    e.episode = 2;
    e.episodeTitle = QStringLiteral("The Pier");
    syncWait(g.database->upsertLibraryEpisode(e));
    test::ActionSlotsRig rig(g.database.database.get(), g.queue.get());
    views::LibraryTabLinks links = rig.links(g.services);
    views::TvShowsTab tab(links);
    tab.show();
    tab.setEpisodes(syncWait(g.database->allLibraryEpisodes()));
    tab.openShow(QStringLiteral("Show"));
    EXPECT_NE(tab.findChild<QPushButton*>(QStringLiteral("tv-subtitle-jobs")), nullptr);

    std::unique_ptr<QMenu> menu(tab.episodeMenu(0, &tab));
    QAction* generate = generateEntry(menu.get());
    ASSERT_NE(generate, nullptr);
    generate->trigger();
    ASSERT_EQ(generationDialogs(&tab).size(), 1);
    QStringList texts;
    for (const QLabel* l : generationDialogs(&tab)[0]->findChildren<QLabel*>())
        texts << l->text();
    // The heading is put together from the fields set above: "Show", season 1, episode 2 and "The
    // Pier", with both numbers padded to two digits.
    EXPECT_TRUE(texts.contains(QStringLiteral("Show — S01E02 — The Pier"))) << texts.join(u'|').toStdString();
    QTest::mouseClick(generationDialogs(&tab)[0]->cancelButton(), Qt::LeftButton);
    // The first dialog must be gone before the second way in is tried, or the later check for
    // exactly one dialog could count it too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return generationDialogs(&tab).isEmpty(); }, 2000));
    EXPECT_TRUE(g.queue->state().isEmpty()) << "Cancel queues nothing";

    // The episode's page: its Subtitles drop-down opens the same dialog.
    tab.openEpisode(tab.episodes().front().id);
    auto* bar = tab.findChild<library_view::LibraryItemActionBar*>(QStringLiteral("library-item-actions"));
    ASSERT_NE(bar, nullptr);
    QPushButton* subtitles = bar->button(library_view::LibraryItemAction::Subtitles);
    ASSERT_NE(subtitles, nullptr);
    ASSERT_TRUE(subtitles->isEnabled());
    ASSERT_NE(subtitles->menu(), nullptr);
    QAction* fromBar = entry(subtitles->menu(), QStringLiteral("Generate with AI…"));
    ASSERT_NE(fromBar, nullptr);
    fromBar->trigger();
    ASSERT_EQ(generationDialogs(&tab).size(), 1);
    g.start(generationDialogs(&tab)[0]);
    // One entry and not two, because the cancelled dialog queued nothing. It must name the same
    // file and item as the row the page was opened for.
    ASSERT_EQ(g.queue->state().size(), 1);
    EXPECT_EQ(g.queue->state().front().request.path, video);
    EXPECT_EQ(g.queue->state().front().request.itemId, tab.episodes().front().id);
}

// The generation dialog and the jobs panel as the film row's actions open them, over a dimmed window.
TEST(RenderShots, SubtitleGenerationFromTheLibrary)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // Each frame gets its own database and queue, so the jobs panel lists only the entry
        // queued for that frame.
        Generation g;
        const QString video = g.media.write(QStringLiteral("Harbour.Lights.2019.1080p.BluRay.x264-GROUP.mkv"), "v");
        // A subtitle with the video's base name lies beside it, so the shots are of a film that
        // already has one on disk.
        g.media.write(QStringLiteral("Harbour.Lights.2019.1080p.BluRay.x264-GROUP.en.srt"));
        db::LibraryMovie film = dbtest::libraryMovie(video);
        film.title = QStringLiteral("Harbour Lights");
        syncWait(g.database->upsertLibraryMovie(film));
        test::ActionSlotsRig rig(g.database.database.get(), g.queue.get());
        views::LibraryTabLinks links = rig.links(g.services);
        auto* tab = new views::MoviesTab(links);
        std::unique_ptr<QWidget> window(test::showInShotWindow(tab, frame.size));
        tab->setFilms(syncWait(g.database->allLibraryMovies()));
        // Grabbing the window does not include a dialog that is a window of its own, so two
        // pictures are put together: the window, darkened with black at alpha 90 of 255, and the
        // dialog in the middle. For widths of 1280 and 480 the dialog starts at x = (1280 - 480) /
        // 2 = 400.
        const auto save = [&](QDialog* dialog, const QString& name) {
            test::settleForShot(dialog);
            QImage picture = window->grab().toImage();
            const QImage top = dialog->grab().toImage();
            QPainter painter(&picture);
            painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
            painter.drawImage((picture.width() - top.width()) / 2, (picture.height() - top.height()) / 2, top);
            // The painter has to let go of the picture before it is saved.
            painter.end();
            EXPECT_TRUE(picture.save(folder + u'/' + name + u'_' + frame.suffix()));
        };
        std::unique_ptr<QMenu> menu(tab->filmMenu(0, tab));
        generateEntry(menu.get())->trigger();
        // value(0) gives null for an empty list, where an index would be out of range, so a dialog
        // that did not open is caught by the assert.
        SingleSubtitleDialog* dialog = generationDialogs(tab).value(0);
        ASSERT_NE(dialog, nullptr);
        QPointer<SingleSubtitleDialog> held(dialog);
        // The shot waits for the dialog to finish opening, so that it does not show a half-filled
        // one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return held && held->openingDone(); }, 5000));
        save(dialog, QStringLiteral("library_generate_subtitles"));
        g.start(dialog);
        QTest::mouseClick(tab->findChild<QPushButton*>(QStringLiteral("movies-subtitle-jobs")), Qt::LeftButton);
        SubtitleJobsDialog* panel = tab->window()->findChildren<SubtitleJobsDialog*>().value(0);
        ASSERT_NE(panel, nullptr);
        save(panel, QStringLiteral("library_subtitle_jobs"));
        panel->reject();
        // Lets the closed panel's remaining work run before the window, the rig and the queue go
        // away at the end of the frame.
        test::drainPendingWork();
    });
}

}  // namespace
