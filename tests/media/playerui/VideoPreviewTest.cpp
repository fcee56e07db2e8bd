// SPDX-License-Identifier: GPL-3.0-or-later
// The video preview dialog with the real libmpv on a clip made with ffmpeg.
#include "core/work/BackgroundJobGate.h"
#include "media/player/MpvPlayer.h"
#include "media/player/PlayingSurfaces.h"
#include "media/player/VideoPreviewItem.h"
#include "media/player/ui/PelPlayerSurface.h"
#include "media/player/ui/VideoPreviewDialog.h"
#include "core/ui/KitControls.h"
#include "tests/media/ClipMaker.h"
#include "tests/media/NoSubtitleShift.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace pel;
using namespace pel::player;
using namespace pel::test;

namespace {

// Exercises the video preview from its item type up to a dialog that plays a real clip. The item
// tests build items from a server stream, a listed file or a stored record, and check the title
// and size each form starts with. The dialog tests hand such an item and an environment to the
// dialog, then watch its size label, its playing session and the playback hold on the shared gate.
// A hold must appear once playback runs and be gone as soon as the dialog closes. The last test
// repeats that set-up without the fixture to save pictures of the dialog.
struct VideoPreview : ::testing::Test {
    // Builds a fresh environment per call, but the environment points at the fixture's own playing
    // member, so a dialog made from it must not outlive the test. The factory captures nothing and
    // can be called at a later time.
    PlayerEnvironment environment()
    {
        PlayerEnvironment env(unshiftedSubtitles);
        env.makePlayer = []() {
            MpvPlayer::Options o;
            // mpv's null output plays without a sound device, so the test also runs on machines
            // that have none.
            o.audioOutput = QStringLiteral("null");
            return std::unique_ptr<PlayerBackend>(std::make_unique<MpvPlayer>(o));
        };
        env.playing = &playing;
        return env;
    }
    BackgroundJobGate gate;
    // Must stay below gate: members are built in declaration order, and this one takes the gate in
    // its constructor.
    PlayingSurfaces playing{gate};
    TempDir dir;
};

TEST_F(VideoPreview, TheThreeFormsOfTheItem)
{
    // An empty title falls back to "Server item". The size counts as known yet holds no value,
    // which is how an item says there is no size to look up.
    const VideoPreviewItem server = VideoPreviewItem::fromServerItem(QStringLiteral("https://srv.example/stream/1"),
                                                                     QString(), QStringLiteral("Den"));
    EXPECT_EQ(server.title, QStringLiteral("Server item — from Den"));
    EXPECT_TRUE(server.sizeKnown);
    EXPECT_FALSE(server.size.has_value());
    EXPECT_EQ(
        VideoPreviewItem::fromServerItem(QStringLiteral("u"), QStringLiteral("Film"), QStringLiteral("Den")).title,
        QStringLiteral("Film — from Den"));
    // The given name wins over the one in the path: the title keeps the lower-case trip.mp4
    // although the file is Trip.MP4.
    const VideoPreviewItem listed =
        VideoPreviewItem::fromListedFile(QStringLiteral("/v/Trip.MP4"), QStringLiteral("trip.mp4"));
    EXPECT_EQ(listed.title, QStringLiteral("trip.mp4"));
    EXPECT_FALSE(listed.sizeKnown);
    const VideoPreviewItem record =
        VideoPreviewItem::fromRecord(QStringLiteral("/v/a.mkv"), QStringLiteral("A"), QVariant(7), 99);
    EXPECT_TRUE(record.sizeKnown);
    EXPECT_EQ(record.size, 99);
    EXPECT_EQ(record.sourceRecord.toInt(), 7);
}

TEST_F(VideoPreview, SizeLookUpReadsOnceAndAMissingFileHasNone)
{
    const QString big = dir.filePath(QStringLiteral("big.mkv"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 1.5 times 1073741824 bytes. The inner block closes the file before the look-up reads it.
        ASSERT_TRUE(f.resize(1610612736));  // sparse: no real disk use
    }
    // The item is shared with the look-up, which writes its result into it; that is why sizeKnown
    // can be checked here afterwards.
    auto item = std::make_shared<VideoPreviewItem>(VideoPreviewItem::fromListedFile(big));
    EXPECT_EQ(test::await(lookUpPreviewSize(item)), std::optional<qint64>(1610612736));
    EXPECT_TRUE(item->sizeKnown);
    auto gone =
        std::make_shared<VideoPreviewItem>(VideoPreviewItem::fromListedFile(dir.filePath(QStringLiteral("no.mkv"))));
    // A failed read still marks the size as known, so "known" with no value means the question is
    // settled.
    EXPECT_EQ(test::await(lookUpPreviewSize(gone)), std::nullopt);
    EXPECT_TRUE(gone->sizeKnown);
    // A known size is kept, even when the file later says otherwise.
    QFile(big).resize(10);
    EXPECT_EQ(test::await(lookUpPreviewSize(item)), std::optional<qint64>(1610612736));
}

TEST_F(VideoPreview, ALocalFileShowsAnEmptySizeFirstThenItsSizeAndAServerItemADash)
{
    const QString big = dir.filePath(QStringLiteral("big.mkv"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(1610612736));
    }
    {
        VideoPreviewDialog dialog(environment(), VideoPreviewItem::fromListedFile(big));
        // Empty until the size is read, unless the read was quick enough to
        // end inside the constructor.
        EXPECT_THAT(dialog.sizeLabel()->text(), ::testing::AnyOf(QString(), QStringLiteral("1.50 GB")));
        EXPECT_EQ(dialog.closeMark()->toolTip(), QStringLiteral("Close"));
        // 1610612736 / 1073741824 = 1.5, shown with two decimals. The read ends on its own time,
        // hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.sizeLabel()->text(), QStringLiteral("1.50 GB"), 5000);
    }
    VideoPreviewDialog server(environment(),
                              VideoPreviewItem::fromServerItem(QStringLiteral("http://127.0.0.1:9/none"),
                                                               QStringLiteral("Film"), QStringLiteral("Den")));
    // No waiting here: the dash must be there straight after construction, because a server item
    // starts with its size settled.
    EXPECT_EQ(server.sizeLabel()->text(), QStringLiteral("—"));
}

TEST_F(VideoPreview, EscapeAndCloseBothPauseAndClose)
{
    MediaSpec spec;
    spec.seconds = 4;
    const QString clip = makeMedia(dir.filePath(QStringLiteral("Clip.mkv")), spec);
    ASSERT_FALSE(clip.isEmpty());
    // Both ways out must behave alike, so each gets its own window and dialog.
    for (bool escape : {true, false}) {
        QWidget window;
        window.show();
        // QPointer turns null when the dialog is deleted, which lets the last check of the loop
        // see the deletion without touching a dead object.
        QPointer<VideoPreviewDialog> dialog =
            showVideoPreview(environment(), VideoPreviewItem::fromListedFile(clip), &window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
        EXPECT_TRUE(dialog->isModal());
        // libmpv loads the clip asynchronously, and the hold is checked only after the session
        // reports that it plays.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->surface()->session().playing(); }, 10000));
        EXPECT_EQ(gate.playbackHolds(), 1);
        if (escape)
            QTest::keyClick(dialog.data(), Qt::Key_Escape);
        else
            dialog->closeButton()->click();
        // Read right after the close, without a wait: the hold has to be released by the closing
        // itself, not by the later deletion of the dialog.
        EXPECT_EQ(gate.playbackHolds(), 0) << escape;
        EXPECT_FALSE(playing.isAnySurfacePlaying());
        QTRY_VERIFY(dialog.isNull());
    }
}

}  // namespace

namespace {

TEST(RenderShots, VideoPreviewDialog)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    TempDir dir;
    MediaSpec spec;
    spec.seconds = 2;
    const QString clip = makeMedia(dir.filePath(QStringLiteral("Summer at the lake, the long version.mkv")), spec);
    ASSERT_FALSE(clip.isEmpty());
    BackgroundJobGate gate;
    PlayingSurfaces playing{gate};
    PlayerEnvironment env(unshiftedSubtitles);
    env.makePlayer = []() {
        MpvPlayer::Options o;
        o.audioOutput = QStringLiteral("null");
        return std::unique_ptr<PlayerBackend>(std::make_unique<MpvPlayer>(o));
    };
    env.playing = &playing;
    pel::test::forEachShotFrame([&](const pel::test::ShotFrame& frame) {
        VideoPreviewDialog dialog(env, VideoPreviewItem::fromListedFile(clip));
        // Leaves 40 pixels free and stops at 860 wide: a frame 400 wide gives 360, one 1280 wide
        // gives 860.
        dialog.resize(std::min(860, frame.size.width() - 40), frame.size.height() - 40);
        dialog.show();
        QSignalSpy shown(&dialog, &VideoPreviewDialog::sizeShown);
        shown.wait(5000);
        // The shot waits for playback, so that the picture shows a running player and not one
        // still loading.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.surface()->session().playing(); }, 10000));
        pel::test::saveShot(&dialog, QStringLiteral("video_preview"), frame);
        // Ends this preview before the next frame builds another dialog on the same environment.
        dialog.reject();
    });
}

}  // namespace
