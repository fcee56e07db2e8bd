// SPDX-License-Identifier: GPL-3.0-or-later
// The compare dialog's own controls over scripted players.
#include "tests/support/TestSupport.h"
#include "core/work/BackgroundJobGate.h"
#include "media/player/PlayingSurfaces.h"
#include "media/player/ui/CompareFilesDialog.h"
#include "media/player/ui/PelPlayerSurface.h"
#include "tests/media/FakePlayer.h"
#include "tests/media/NoSubtitleShift.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>

using namespace pel;
using namespace pel::player;
using namespace pel::test;

namespace {

// Supplies the dialog with scripted players and keeps a pointer to each so that a test can report
// positions and read calls. Declare it before the dialog: the player factory captures this rig,
// and the dialog uses its gate.
struct FakeRig {
    BackgroundJobGate gate;
    // Built from gate, so it has to stay declared after it.
    PlayingSurfaces playing{gate};
    // Not owned: each pointer is valid only while the backend handed out by makePlayer lives. The
    // order is that of creation, A at 0 and B at 1.
    QList<FakePlayer*> players;
    PlayerEnvironment environment()
    {
        PlayerEnvironment env(unshiftedSubtitles);
        env.makePlayer = [this]() {
            auto p = std::make_unique<FakePlayer>();
            // The raw pointer is stored before the move, because p is empty afterwards.
            players << p.get();
            return std::unique_ptr<PlayerBackend>(std::move(p));
        };
        env.playing = &playing;
        // The paths used in these tests are made up, so the check for missing files is told that
        // they exist.
        env.isMissing = [](const QString&) { return false; };
        return env;
    }
};

CompareDialogOptions optionsFor(int offset = 0, int position = 0)
{
    CompareDialogOptions o;
    o.a = PlayableFile::fromPath(QStringLiteral("/m/original.mkv"), QStringLiteral("original.mkv"));
    o.b = PlayableFile::fromPath(QStringLiteral("/m/preview_sdr.mkv"), QStringLiteral("preview_sdr.mkv"));
    o.initialOffsetMs = offset;
    o.initialPositionMs = position;
    // An empty result means that no ffprobe was found; the analysis test relies on this default.
    o.ffprobe = []() { return std::optional<QString>(); };
    return o;
}

}  // namespace

// The preview matches the original from 600 s on. With A at 600000 and an offset of −600000, B
// belongs at 600000 − 600000 = 0.
TEST(CompareControls, InitialAlignmentWaitsForBothLengthsThenSetsTheOffsetAndSeeks)
{
    FakeRig rig;
    CompareFilesDialog dialog(rig.environment(), optionsFor(-600000, 600000));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.players.size() == 2 && dialog.controller().isBound(); }, 5000));
    // Lets queued work run first, so that the offset of 0 below shows a real wait for the lengths
    // and not just a check made too early.
    test::drainPendingWork();
    EXPECT_EQ(dialog.controller().offsetMs(), 0) << "lengths unknown yet";
    rig.players[0]->take();
    rig.players[1]->take();
    // The alignment may start once both lengths are known, here two hours for A and 30 s for B.
    rig.players[0]->reportDuration(7'200'000);
    rig.players[1]->reportDuration(30'000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.controller().offsetMs() == -600000; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.players[0]->calls.contains(QStringLiteral("seek 600000")); }, 5000));
    EXPECT_TRUE(rig.players[1]->calls.contains(QStringLiteral("seek 0")));
    // The box holds plain milliseconds with an ASCII minus, ready to be edited, while the label
    // shows seconds with two decimals and a typographic minus.
    EXPECT_EQ(dialog.offsetBox()->text(), QStringLiteral("-600000"));
    EXPECT_EQ(dialog.offsetSeconds()->text(), QStringLiteral("−600.00 s"));
}

// A's buttons scrub A and add up in nudgeSum. Reset takes that sum back from A, unless a sync
// point has cleared it in between.
TEST(CompareControls, NudgesResetAndSyncPoint)
{
    FakeRig rig;
    CompareFilesDialog dialog(rig.environment(), optionsFor());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.controller().isBound(); }, 5000));
    FakePlayer& a = *rig.players[0];
    FakePlayer& b = *rig.players[1];
    a.reportDuration(60000);
    b.reportDuration(60000);
    a.report(5000);
    b.report(5000);
    // Drops the calls made while opening, so that the size check below counts only the nudges.
    a.take();
    b.take();
    QPushButton* plus100 = dialog.nudgeButtons(true)[4];
    QTest::mouseClick(plus100, Qt::LeftButton);
    QTest::mouseClick(plus100, Qt::LeftButton);
    // The clicks return before their seeks have run, hence the wait for both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.calls.size() >= 2; }, 5000));
    // The second click builds on the first, 5000 to 5100 to 5200, so quick clicks must not be
    // merged or lost. The offset follows as B − A = 5000 − 5200 = −200.
    EXPECT_EQ(a.take(), (QStringList{QStringLiteral("seek 5100"), QStringLiteral("seek 5200")}));
    EXPECT_EQ(dialog.nudgeSum(), 200);
    EXPECT_EQ(dialog.controller().offsetMs(), -200);
    QTest::mouseClick(dialog.resetButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.controller().offsetMs() == 0; }, 5000));
    // 5200 − 200 = 5000. The list was emptied by take() above, so the first call is the one that
    // Reset made.
    EXPECT_EQ(a.calls.first(), QStringLiteral("seek 5000")) << "A scrubbed back by the sum";
    EXPECT_EQ(dialog.nudgeSum(), 0);

    QTest::mouseClick(plus100, Qt::LeftButton);
    QTest::mouseClick(plus100, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.nudgeSum() == 200; }, 5000));
    // Neither player moves, so the offset stays at 5000 − 5200 = −200, but the sum starts again
    // from 0 and the Reset below has nothing to scrub back.
    QTest::mouseClick(dialog.syncPointButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.controller().offsetMs() == -200; }, 5000));
    EXPECT_EQ(dialog.nudgeSum(), 0);
    a.take();
    QTest::mouseClick(dialog.resetButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.controller().offsetMs() == 0; }, 5000));
    EXPECT_FALSE(a.calls.contains(QStringLiteral("seek 5000"))) << "after a sync point Reset only resets the offset";

    // B's buttons move the offset.
    QTest::mouseClick(dialog.nudgeButtons(false)[0], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.controller().offsetMs() == -1000; }, 5000));
}

TEST(CompareControls, AnalysisWithoutFfprobeShowsTheMissingToolAndAFailedCaptureChangesNothing)
{
    FakeRig rig;
    CompareFilesDialog dialog(rig.environment(), optionsFor());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.controller().isBound(); }, 5000));
    dialog.selectTab(QStringLiteral("audio"));
    // Without ffprobe the run still has to end and clear its running state, or the wait below
    // would time out.
    dialog.runAnalysis();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.analysisRunning(); }, 5000));
    QStringList texts;
    for (QLabel* l : dialog.tabContent()->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_THAT(texts, ::testing::Contains(QStringLiteral(
                           "FFmpeg is not bundled with this build. Add ffprobe to the app's ffmpeg folder or install "
                           "FFmpeg and add its bin folder to system PATH.")));
    EXPECT_TRUE(dialog.side(true).pixelNote.isEmpty()) << "no screenshot: nothing measured";
    dialog.selectTab(QStringLiteral("summary"));
    // The labels are collected again because the tab now shows different content.
    texts.clear();
    for (QLabel* l : dialog.tabContent()->findChildren<QLabel*>())
        texts << l->text();
    // A run that measured nothing gives no verdict, so the summary still asks for an analysis.
    EXPECT_THAT(texts, ::testing::Contains(QStringLiteral("Run analysis to compare files and get quality verdict.")));
}

// Asking opens the dialog instead of running a nested loop: the call returns
// at once and completes with the choice when the dialog closes, or with none
// when its window goes while it is open.
TEST(CompareControls, AskingCompletesWithTheChoiceOrWithNoneWhenItsWindowGoes)
{
    FakeRig rig;
    QWidget window;
    window.show();
    CompareDialogOptions options = optionsFor();
    options.allowDelete = true;
    db::MediaItem item;
    item.originalPath = QStringLiteral("/m/preview_sdr.mkv");
    item.fileName = QStringLiteral("preview_sdr.mkv");
    // B comes from a queue item because a file given as a plain path gets a disabled delete
    // button.
    options.b = PlayableFile::fromQueueItem(item);
    // The task is kept and not awaited yet, since the test has to press a button in the dialog
    // while the question is still open.
    QCoro::Task<std::optional<QString>> asked = CompareFilesDialog::ask(rig.environment(), options, &window);
    CompareFilesDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<CompareFilesDialog*>()) != nullptr && dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    ASSERT_NE(dialog->deleteButton(false), nullptr);
    QTRY_VERIFY(dialog->deleteButton(false)->isEnabled());
    dialog->deleteButton(false)->click();
    // The task can only be moved, so it is handed over to await here.
    EXPECT_EQ(test::await(std::move(asked)), std::optional<QString>(QStringLiteral("delete_b")));
    EXPECT_EQ(window.findChild<CompareFilesDialog*>(), nullptr) << "the dialog goes once answered";

    // Created on the heap so that the test can destroy it while the dialog is open.
    auto* owner = new QWidget;
    owner->show();
    QCoro::Task<std::optional<QString>> abandoned = CompareFilesDialog::ask(rig.environment(), optionsFor(), owner);
    // Waits until the dialog exists; deleting the owner earlier would not test an open dialog
    // losing its window.
    QTRY_VERIFY(owner->findChild<CompareFilesDialog*>() != nullptr);
    // The dialog is a child of the owner and is destroyed with it. The pending task must still
    // complete, with no value, or its caller would wait forever.
    delete owner;
    EXPECT_FALSE(test::await(std::move(abandoned)).has_value());
}
