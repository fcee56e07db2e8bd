// SPDX-License-Identifier: GPL-3.0-or-later
// The Subtitle Manager as the program puts it together: its "Generate with AI"
// introduces generation once, then opens the many-video generation dialog
// over the library's videos; its "Open Track Record" opens the history of
// applied offsets over the page that holds it.

#include "app/composition/CompositionRoot.h"
#include "tests/app/composition/TestRoot.h"
#include "app/composition/OpenDatabase.h"
#include "app/composition/ui/SubtitleScreens.h"
#include "core/ui/KitControls.h"
#include "core/ui/PageStack.h"
#include "database/access/AppDatabase.h"
#include "security/lock/ui/PinPrompts.h"
#include "subtitles/editor/ui/SubtitleSourceExplainer.h"
#include "subtitles/generation/ui/BatchSubtitleDialog.h"
#include "subtitles/manager/ui/AudioSyncTab.h"
#include "subtitles/manager/ui/SubtitleManagerScreen.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"
#include "views/track_record/ui/TrackRecordScreen.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

// Both tests build a root over temporary folders, store rows in its database, make the screen
// through makeSubtitleManagerScreen and press its buttons. createDatabase comes before open, and
// the rows are written before the screen exists. Screen and prompts live in an inner scope, so
// they are gone before drainPendingWork and the awaited shutdown of the root they use. The dialog
// is looked up among the application's top-level widgets, since the button press hands back no
// pointer to it; null means that none is visible.
BatchSubtitleDialog* openBatchDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<BatchSubtitleDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

TEST(SubtitleManagerWiring, GenerateWithAiOpensTheBatchDialogOverTheLibrarysVideos)
{
    test::TempDir data;
    test::TempDir tree;
    // Borrowed from the root, which owns the settings, so it may be read only while the root
    // lives.
    MemoryPreferences* preferences = nullptr;
    auto root = makeTestRoot(data, &preferences);
    const std::shared_ptr<db::AppDatabase> database = root->createDatabase();
    ASSERT_NE(root->open(), nullptr);

    db::LibraryEpisode episode = dbtest::libraryEpisode(tree.write(QStringLiteral("Dark/Season 1/a.mkv"), "v"));
    episode.showName = QStringLiteral("Dark");
    episode.season = 1;
    episode.episode = 1;
    // Each write is awaited, so both videos are stored before a screen or dialog can ask for them.
    test::await(database->upsertLibraryEpisode(episode));
    db::LibraryMovie movie = dbtest::libraryMovie(tree.write(QStringLiteral("Heat.mkv"), "v"));
    movie.title = QStringLiteral("Heat");
    test::await(database->upsertLibraryMovie(movie));

    {
        // Declared before the screen, so it is destroyed after it and outlasts the screen that was
        // given a reference to it.
        security::PinPrompts prompts(root->pins());
        std::unique_ptr<QWidget> screen(makeSubtitleManagerScreen(*root, *root->open(), prompts, nullptr));
        auto* manager = qobject_cast<SubtitleManagerScreen*>(screen.get());
        ASSERT_NE(manager, nullptr);
        screen->show();
        ASSERT_TRUE(manager->generateButton()->isVisibleTo(manager));
        // Shows that merely building the screen opens no dialog, so one found later comes from the
        // press.
        EXPECT_EQ(openBatchDialog(), nullptr);
        // No FFmpeg on the test machine keeps the button disabled; its press is what is tested.
        emit manager->generateButton()->clicked();
        // The first time, the introduction comes first and nothing opens before its answer.
        SubtitleSourceExplainer* explainer = nullptr;
        // The pointer is assigned inside the condition, so every retry searches again until the
        // explainer exists and is visible. The lines below use the pointer from the last try.
        QTRY_VERIFY((explainer = screen->findChild<SubtitleSourceExplainer*>()) && explainer->isVisible());
        EXPECT_EQ(openBatchDialog(), nullptr);
        explainer->primaryButton()->click();
        QTRY_VERIFY(openBatchDialog() != nullptr);
        // A key that was never stored reads as false here, so this passes only if going through
        // the introduction wrote true.
        EXPECT_TRUE(kSubtitleOnboardingSeenKey.stored(*preferences).value_or(false));
        BatchSubtitleDialog* dialog = openBatchDialog();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Generate AI subtitles"));
        // Lines: Dark, Season 1, S01E01, Movies, Heat.
        QTRY_COMPARE(dialog->listModel()->rowCount(), 5);
        dialog->selectShownButton()->click();
        // Five lines are shown but two keys are selected: the show, season and Movies lines are
        // headings, and only S01E01 and Heat are videos.
        EXPECT_EQ(dialog->selectedKeys().size(), 2);
        dialog->reject();
        // The dialog has to be gone from view before the scope ends and destroys the screen that
        // opened it.
        QTRY_VERIFY(openBatchDialog() == nullptr);
    }
    test::drainPendingWork();
    test::await(root->shutdown());
}

TEST(SubtitleManagerWiring, OpenTrackRecordShowsTheOffsetHistoryThatOutlivesTheCall)
{
    test::TempDir data;
    test::TempDir tree;
    auto root = makeTestRoot(data);
    const std::shared_ptr<db::AppDatabase> database = root->createDatabase();
    ASSERT_NE(root->open(), nullptr);

    db::TrackRecordEntry entry;
    entry.sourcePath = tree.filePath(QStringLiteral("Heat.en.srt.bak"));
    entry.targetPath = tree.filePath(QStringLiteral("Heat.en.srt"));
    entry.originalFileName = QStringLiteral("Heat.en.srt.bak");
    entry.newFileName = QStringLiteral("Heat.en.srt");
    entry.sourceDirectory = tree.path();
    entry.changedAt = QDateTime::currentDateTime();
    entry.source = QStringLiteral("Subtitle Manager");
    entry.changeType = QStringLiteral("subtitle_offset");
    // The id given by the database is kept, as the selection below is made of entry ids.
    const qint64 id = test::await(database->upsertTrackRecordEntry(entry));

    {
        security::PinPrompts prompts(root->pins());
        PageStack stack;
        auto* manager =
            qobject_cast<SubtitleManagerScreen*>(makeSubtitleManagerScreen(*root, *root->open(), prompts, nullptr));
        ASSERT_NE(manager, nullptr);
        // The page is put into the stack here, not held by a unique_ptr as in the first test,
        // because opening the history needs a stack around the page.
        stack.setFirstPage(manager);
        stack.resize(1280, 720);
        stack.show();
        auto* history =
            qobject_cast<QPushButton*>(manager->audioSyncTab()->actionButton(QStringLiteral("Open Track Record")));
        ASSERT_NE(history, nullptr);
        // Emitting the signal runs the connected code whether or not the button is enabled.
        emit history->clicked();
        // Depth two is the manager with the history above it. It is checked without waiting, so
        // the page must be pushed during the press itself; its rows may come later, which is why
        // they are waited for.
        ASSERT_EQ(stack.depth(), 2);
        auto* trackRecord = stack.findChild<track_record_view::TrackRecordScreen*>();
        ASSERT_NE(trackRecord, nullptr);
        QTRY_VERIFY(trackRecord->rows().size() == 1);
        // The selection the screen works with is still there after the call that opened it.
        trackRecord->setSelection({id});
        EXPECT_EQ(trackRecord->selection(), track_record_view::EntryIdSet{id});
        // Grabbing paints the screen while an entry is selected, so the drawing code runs with the
        // selection in use.
        EXPECT_FALSE(trackRecord->grab().isNull());
        trackRecord->clearSelection();
        EXPECT_TRUE(trackRecord->selection().isEmpty());
    }
    test::drainPendingWork();
    test::await(root->shutdown());
}

}  // namespace
}  // namespace pel::app
