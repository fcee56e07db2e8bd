// SPDX-License-Identifier: GPL-3.0-or-later
// The player screens with the real libmpv and its software video output, on
// clips made with ffmpeg, driven with QTest.
#include "tests/support/RenderShots.h"
#include "core/theme/ThemeCatalog.h"
#include "database/schema/RecordSupport.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ToggleSwitch.h"
#include "core/work/BackgroundJobGate.h"
#include "media/tracks/TrackKeepRules.h"
#include "media/player/MpvPlayer.h"
#include "media/player/PlayingSurfaces.h"
#include "media/player/ui/CompareFilesDialog.h"
#include "media/player/ui/PelPlayerSurface.h"
#include "media/player/ui/PlayerWidgets.h"
#include "media/player/ui/PreviewPlayerDialog.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/media/ClipMaker.h"
#include "tests/media/NoSubtitleShift.h"
#include "tests/support/TestSupport.h"

#include <QCoro/QCoroTimer>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gmock/gmock.h>

using namespace pel;
using namespace pel::player;
using namespace pel::test;

// Runs the screens on real clips. The clips are encoded once for the whole suite and shared as
// read-only input, while the gate and the playing registry are new for each test, so hold counts
// start at zero.
class PlayerScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        MediaSpec spec;
        // Tests depend on this length: they wait for a duration above 3900 ms, expect 00:04 as
        // text and seek as far as 3000 ms.
        spec.seconds = 4;
        clip = makeMedia(dir->filePath(QStringLiteral("Clip.mkv")), spec);
        // Both subtitle files share the clip's base name and differ in the language suffix, which
        // is how the player finds them as sidecars.
        dir->write(QStringLiteral("Clip.de.srt"), "1\n00:00:00,000 --> 00:00:03,000\nHallo\n");
        dir->write(QStringLiteral("Clip.en.srt"), "1\n00:00:00,000 --> 00:00:03,000\nHello\n");
        encodeA = makeColourClip(dir->filePath(QStringLiteral("A.mkv")), QStringLiteral("0x2050A0"));
        // B differs from A in container, codec and size, so the comparison has something to
        // report.
        encodeB = makeColourClip(dir->filePath(QStringLiteral("B.mp4")), QStringLiteral("0x2050A0"),
                                 QStringLiteral("640x360"), QStringLiteral("libx265"));
        // An empty path means that the HEVC encode failed, for instance because ffmpeg lacks that
        // encoder. B is then made with the default codec, so tests may rely on its size but not on
        // its codec.
        if (encodeB.isEmpty())
            encodeB = makeColourClip(dir->filePath(QStringLiteral("B.mp4")), QStringLiteral("0x2050A0"),
                                     QStringLiteral("640x360"));
    }
    static void TearDownTestSuite()
    {
        // The pointer is cleared as well, since the static outlives the suite.
        delete dir;
        dir = nullptr;
    }

    PlayerEnvironment environment()
    {
        PlayerEnvironment env(unshiftedSubtitles);
        env.makePlayer = []() {
            MpvPlayer::Options o;
            // mpv's null audio output plays without a sound device, which a build machine may not
            // have.
            o.audioOutput = QStringLiteral("null");
            // Converted to the base pointer inside the lambda so that its return type is the one
            // makePlayer hands out.
            return std::unique_ptr<PlayerBackend>(std::make_unique<MpvPlayer>(o));
        };
        env.playing = &playing;
        return env;
    }

    // Saves four pictures of a widget, two sizes in light and dark, but only when PEL_SHOTS_DIR is
    // set. A name of surface-single gives, for example, surface-single-1280x720-light.png. The
    // widget keeps the last size and the theme stays dark afterwards, so call it after the checks
    // that depend on either.
    static void shoot(QWidget& w, const QString& name)
    {
        const QString folder = qEnvironmentVariable("PEL_SHOTS_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        for (const QSize size : {QSize(1280, 720), QSize(800, 500)}) {
            for (const Brightness b : {Brightness::Light, Brightness::Dark}) {
                ThemeChoice choice;
                choice.mode = b;
                // The theme is shared by the whole program, so this changes every widget and not
                // just the one being saved.
                KitTheme::current().apply(buildAppPalette(choice, b), effectiveAccentSwatch(choice));
                w.resize(size);
                // The resize and the new palette have to be laid out and painted before the grab,
                // or the picture could show the previous state.
                pel::test::settleForShot(&w);
                w.grab().save(QStringLiteral("%1/%2-%3x%4-%5.png")
                                  .arg(folder, name)
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(b == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light")));
            }
        }
    }

    // Declared before playing, which is built from it and has to be destroyed first.
    BackgroundJobGate gate;
    PlayingSurfaces playing{gate};
    static inline TempDir* dir = nullptr;
    static inline QString clip, encodeA, encodeB;
};

TEST_F(PlayerScreens, SingleSurfaceShowsTheFirstFramePlaysStepsSeeksAndHoldsTheGate)
{
    // An empty path means that the clip could not be made in the suite setup, and nothing below
    // could work without it.
    ASSERT_FALSE(clip.isEmpty());
    // Declared before the surface so that it outlives it and can still be asked whether it is
    // bound after the surface is disposed.
    PelPlayerController controller;
    PlayerSessionOptions options;
    PlayerSource source;
    source.path = clip;
    options.sources << source;
    options.controller = &controller;
    options.autoSubtitles = true;
    PelPlayerSurface surface(environment(), options);
    surface.resize(800, 500);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    PlayerSession& s = surface.session();
    // Opening, decoding and the first picture happen asynchronously, so states of the real player
    // are polled with a time limit instead of being checked once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.loadState(0)->phase() == PelPlayerLoadPhase::showing; }, 10000));
    EXPECT_FALSE(s.player(0)->frame().isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.durationMs() > 3900; }, 5000));
    EXPECT_EQ(surface.durationText()->text(), QStringLiteral("00:04"));
    // The slider counts in whole milliseconds, so its maximum is the rounded duration.
    EXPECT_EQ(surface.seekSlider()->maximum(), qRound(s.durationMs()));

    // The subtitle picker lists both sidecars, English chosen, and "Off".
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface.subtitlePicker()->count() == 3; }, 5000));
    EXPECT_TRUE(surface.subtitlePicker()->isVisibleTo(&surface));
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface.subtitlePicker()->currentText() == QStringLiteral("EN"); }, 5000));
    EXPECT_EQ(surface.subtitlePicker()->itemText(2), QStringLiteral("Off"));
    surface.subtitlePicker()->setCurrentIndex(2);
    // QComboBox emits activated only when a user picks an entry, not for setCurrentIndex, so the
    // test sends the signal itself.
    emit surface.subtitlePicker()->activated(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.selectedSubtitle(0).has_value(); }, 5000));

    // Play: one hold; pause gives it back.
    QTest::mouseClick(surface.playButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.playing(); }, 5000));
    EXPECT_EQ(surface.playButton()->toolTip(), QStringLiteral("Pause"));
    // The session takes its hold on background jobs when it starts playing; exactly one is
    // expected, and none after the pause.
    EXPECT_EQ(gate.playbackHolds(), 1);
    EXPECT_TRUE(playing.isAnySurfacePlaying());
    QTest::mouseClick(surface.playButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.playing(); }, 5000));
    EXPECT_EQ(gate.playbackHolds(), 0);
    EXPECT_FALSE(playing.isAnySurfacePlaying());

    // Frame steps move 42 ms from the shown position.
    pel::test::await(controller.seek(2'000'000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(s.shownPosition() - 2000) < 30; }, 5000));
    // Read after the seek has landed, because it may be up to 30 ms off. Measuring the steps from
    // 2000 instead would add that error to the tolerance.
    const double before = s.shownPosition();
    QTest::mouseClick(surface.stepForwardButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(s.shownPosition() - (before + 42)) < 30; }, 5000))
        << s.shownPosition();
    // The step back starts from the stepped position, so the two steps have to cancel out within
    // the tolerance.
    QTest::mouseClick(surface.stepBackButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(s.shownPosition() - before) < 30; }, 5000));

    // A drag moves the shown position only; the seek comes with the release.
    QSlider* slider = surface.seekSlider();
    // While the slider is down, a new value counts as dragging and only changes the shown
    // position.
    slider->setSliderDown(true);
    emit slider->sliderPressed();
    slider->setValue(3000);
    EXPECT_EQ(surface.positionText()->text(), QStringLiteral("00:03"));
    // No seek while dragging.
    EXPECT_STAYS_TRUE_FOR(std::abs(s.player(0)->position() / 1000 - qint64(before)) < 100, 300);
    slider->setSliderDown(false);
    emit slider->sliderReleased();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(s.player(0)->position() / 1000 - 3000) < 50; }, 5000));

    // Volume and mute.
    surface.volumeSlider(0)->setValue(35);
    EXPECT_EQ(s.volume(0), 35);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<MpvPlayer*>(s.player(0))->propertyText("volume") == QStringLiteral("35.000000"); },
        5000));
    QTest::mouseClick(surface.muteButton(0), Qt::LeftButton);
    EXPECT_EQ(surface.muteButton(0)->toolTip(), QStringLiteral("Unmute"));
    // Muting shows up in mpv as a volume of 0, so the test reads the same property as above.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return static_cast<MpvPlayer*>(s.player(0))->propertyText("volume") == QStringLiteral("0.000000"); },
        5000));

    // Playing again, then the surface goes: the hold goes with it.
    QTest::mouseClick(surface.playButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.playbackHolds() == 1; }, 5000));
    // No pause comes first: disposing of a playing surface has to return the hold and unbind the
    // controller by itself.
    surface.dispose();
    EXPECT_EQ(gate.playbackHolds(), 0);
    EXPECT_FALSE(controller.isBound());
}

// libmpv refuses a seek until the file has loaded; one asked for as soon as
// the player exists waits for the file and lands.
TEST_F(PlayerScreens, ASeekAskedWhileTheFileLoadsLandsOnceItHasLoaded)
{
    ASSERT_FALSE(clip.isEmpty());
    PlayerSessionOptions options;
    PlayerSource source;
    source.path = clip;
    options.sources << source;
    PelPlayerSurface surface(environment(), options);
    surface.resize(800, 500);
    surface.show();
    PlayerSession& s = surface.session();
    // Waits only for the player object, not for a duration or a first frame, so that the seek may
    // come before the file has loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.player(0) != nullptr; }, 10000));
    pel::test::await(s.seek(2'000'000));
    // The position is polled because the awaited seek may return before the player has reached its
    // target.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(s.player(0)->position() / 1000 - 2000) < 50; }, 10000));
}

TEST_F(PlayerScreens, SegmentRowsAppearWhilePlayingAndTheSkipButtonSeeksToTheEnd)
{
    ASSERT_FALSE(clip.isEmpty());
    // Declared before the surface, which is given a plain pointer to the database and must not
    // outlive it.
    dbtest::StartupDatabase db;
    PlayerSessionOptions options;
    PlayerSource source;
    source.path = clip;
    options.sources << source;
    SurfaceOptions surfaceOptions;
    surfaceOptions.segments = &*db;
    PelPlayerSurface surface(environment(), options, surfaceOptions);
    surface.resize(800, 500);
    surface.show();
    PlayerSession& s = surface.session();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.durationMs() > 3900; }, 10000));
    // 1000 ms lies inside the segment inserted below, 500 to 2500 ms, so the strip can appear as
    // soon as the row is there.
    pel::test::await(s.seek(1'000'000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(s.shownPosition() - 1000) < 30; }, 5000));
    // Still hidden here, which shows that it is the new row that brings the strip up and not the
    // position alone.
    EXPECT_FALSE(surface.segmentStrip()->isVisibleTo(&surface));

    db::Values args;
    // The values follow the order of the placeholders in the statement: path, kind, start, end,
    // confidence and time of detection. The path must equal the source's path for the surface to
    // find the row.
    args.emplace_back(clip);
    args.emplace_back(QStringLiteral("ad_break"));
    args.emplace_back(qint64(500));
    args.emplace_back(qint64(2500));
    args.emplace_back(0.82);
    args.push_back(db::detail::store(QDateTime::currentDateTimeUtc()));
    // The table update passed along tells watchers of this table that it has changed, so the open
    // surface picks up the row without being reopened.
    pel::test::await(db->execute(QStringLiteral("INSERT INTO media_item_segments (file_path, kind, start_ms, end_ms, "
                                                "confidence, detected_at) VALUES (?, ?, ?, ?, ?, ?)"),
                                 std::move(args),
                                 db::TableUpdate{QStringLiteral("media_item_segments"), db::UpdateKind::Insert}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface.segmentStrip()->segments().size() == 1; }, 10000));
    EXPECT_TRUE(surface.segmentStrip()->isVisibleTo(&surface));
    QPushButton* skip = surface.segmentStrip()->skipButton();
    EXPECT_TRUE(skip->isVisibleTo(&surface));
    EXPECT_EQ(skip->text(), QStringLiteral("Skip ad break"));
    QTest::mouseClick(skip, Qt::LeftButton);
    // The skip goes to the segment's end, 2500 ms, and with the position there the button has
    // nothing left to skip and hides.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(s.player(0)->position() / 1000 - 2500) < 50; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !skip->isVisibleTo(&surface); }, 5000));
    shoot(surface, QStringLiteral("surface-single"));
}

TEST_F(PlayerScreens, CompareDialogAnalysesTwoEncodesAndReturnsTheDeleteChoice)
{
    // Both encodes are needed. B may already be the fallback, so an empty path here means that
    // even the default codec failed.
    ASSERT_FALSE(encodeA.isEmpty() || encodeB.isEmpty());
    db::MediaItem item;
    item.originalPath = encodeB;
    item.fileName = QStringLiteral("B.mp4");
    item.fileSize = QFileInfo(encodeB).size();
    CompareDialogOptions options;
    options.a = PlayableFile::fromPath(encodeA, QStringLiteral("A.mkv"));
    options.b = PlayableFile::fromQueueItem(item);
    options.allowDelete = true;
    // The real ffprobe is used, so the codec and size values checked below are read from the
    // encoded files.
    options.ffprobe = []() { return std::optional<QString>(pel::test::ffprobePath()); };
    CompareFilesDialog dialog(environment(), options);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.deleteButton(true)->isEnabled()) << "a plain path cannot be deleted from here";
    EXPECT_TRUE(dialog.deleteButton(false)->isEnabled());
    ASSERT_EQ(dialog.nudgeButtons(true).size(), 6);
    EXPECT_EQ(dialog.nudgeButtons(true)[0]->text(), QStringLiteral("−1 s"));
    EXPECT_EQ(dialog.nudgeButtons(true)[0]->toolTip(), QStringLiteral("A -1000 ms"));
    // The two sides word their buttons differently because they act differently: A's move A
    // itself, while B's shift the offset.
    EXPECT_EQ(dialog.nudgeButtons(false)[3]->toolTip(), QStringLiteral("Push B 10 ms later (offset)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.controller().isBound(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return dialog.surface()->session().loadState(0)->showing() &&
                   dialog.surface()->session().loadState(1)->showing();
        },
        10000));

    // The offset box: a typed value is committed; letters put it back.
    dialog.offsetBox()->setText(QStringLiteral("1.5s"));
    dialog.commitOffsetText();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.controller().offsetMs() == 1500; }, 5000));
    EXPECT_EQ(dialog.offsetSeconds()->text(), QStringLiteral("+1.50 s"));
    dialog.offsetBox()->setText(QStringLiteral("abc"));
    dialog.commitOffsetText();
    // Text that cannot be read leaves the offset alone, and the box goes back to the value in
    // force, 1500.
    EXPECT_EQ(dialog.offsetBox()->text(), QStringLiteral("1500"));
    QTest::mouseClick(dialog.resetButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.controller().offsetMs() == 0; }, 5000));

    // Turning the analysis on the first time runs it.
    dialog.analysisSwitch()->setChecked(true);
    // The count goes up as soon as a run starts, so it can be checked here before the run has
    // finished.
    EXPECT_EQ(dialog.analysisRuns(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.analysisRunning(); }, 20000));
    EXPECT_EQ(dialog.side(true).video.value(QStringLiteral("codec_name")), QStringLiteral("h264"));
    EXPECT_EQ(dialog.side(false).video.value(QStringLiteral("width")), QStringLiteral("640"));
    // This size comes from the pixel measurement and the width above from ffprobe, so the two
    // sources are checked separately.
    EXPECT_EQ(dialog.side(true).pixels.value(QStringLiteral("resolution")), QStringLiteral("320×240"));
    EXPECT_EQ(dialog.side(false).pixels.value(QStringLiteral("resolution")), QStringLiteral("640×360"));
    const QString avgA = dialog.side(true).pixels.value(QStringLiteral("avg_rgb"));
    // Red in 0x2050A0 is 0x20, which is 32. Encoding and colour conversion may shift it slightly,
    // so a value in the twenties passes as well as one in the thirties.
    EXPECT_TRUE(avgA.startsWith(QLatin1String("R3")) || avgA.startsWith(QLatin1String("R2"))) << avgA.toStdString();
    // Collects the labels anew on each call, because selecting a tab changes what is shown.
    auto texts = [&]() {
        QStringList out;
        for (QLabel* l : dialog.tabContent()->findChildren<QLabel*>())
            out << l->text();
        return out;
    };
    EXPECT_THAT(texts(), ::testing::Contains(QStringLiteral("A — Quality")));
    EXPECT_THAT(texts(), ::testing::Contains(QStringLiteral("Resolution:")));
    // 640×360 is 230400 pixels against 76800 for 320×240, so B wins the resolution row.
    EXPECT_THAT(texts(), ::testing::Contains(QStringLiteral("B ✓"))) << "B has more pixels";
    dialog.selectTab(QStringLiteral("pixel"));
    EXPECT_THAT(texts(), ::testing::Contains(QStringLiteral("A: 320×240")));
    dialog.selectTab(QStringLiteral("audio"));
    EXPECT_THAT(texts(), ::testing::Contains(QStringLiteral("A: aac")));
    EXPECT_THAT(texts(), ::testing::Contains(QStringLiteral("A: 44 kHz")));
    dialog.selectTab(QStringLiteral("video"));
    EXPECT_THAT(texts(), ::testing::Contains(QStringLiteral("A: A.mkv")));
    shoot(dialog, QStringLiteral("compare-dialog"));

    // Off and on again after a run: no second run; Refresh always runs.
    dialog.analysisSwitch()->setChecked(false);
    dialog.analysisSwitch()->setChecked(true);
    // Results from the first run are kept, so showing the analysis again must not start another
    // one.
    EXPECT_EQ(dialog.analysisRuns(), 1);
    QTest::mouseClick(dialog.refreshButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.analysisRuns(), 2);
    // The second run has to end before the dialog is closed below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.analysisRunning(); }, 20000));

    QTest::mouseClick(dialog.deleteButton(false), Qt::LeftButton);
    // The dialog only records the choice; deleting the file is left to the caller, as the check
    // for both files shows.
    EXPECT_EQ(dialog.choice(), QStringLiteral("delete_b"));
    EXPECT_TRUE(QFile::exists(encodeA) && QFile::exists(encodeB)) << "the dialog deletes nothing";
    EXPECT_EQ(gate.playbackHolds(), 0);
}

TEST_F(PlayerScreens, CompareDialogWithoutDeletionShowsNoDeleteButtons)
{
    CompareDialogOptions options;
    options.a = PlayableFile::fromPath(encodeA, QStringLiteral("A"));
    options.b = PlayableFile::fromPath(encodeB, QStringLiteral("B"));
    options.ffprobe = []() { return std::optional<QString>(); };
    CompareFilesDialog dialog(environment(), options);
    // When deletion is not allowed the buttons do not exist at all, instead of being disabled, so
    // callers have to allow for null.
    EXPECT_EQ(dialog.deleteButton(true), nullptr);
    EXPECT_EQ(dialog.deleteButton(false), nullptr);
}

TEST_F(PlayerScreens, PreviewPlayerPlaysALibraryVideoAndClosesOnEscape)
{
    ASSERT_FALSE(clip.isEmpty());
    QWidget window;
    window.show();
    // Opened, not run in a nested loop: the call returns with the dialog showing.
    QPointer<PreviewPlayerDialog> dialog =
        showPreviewPlayerDialog(environment(), clip, QStringLiteral("Clip"), nullptr, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
    EXPECT_TRUE(dialog->isModal());
    // Nobody pressed play: the preview starts by itself, which is why a hold is expected next.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->surface()->session().playing(); }, 10000));
    EXPECT_EQ(gate.playbackHolds(), 1);
    shoot(*dialog, QStringLiteral("preview-player"));
    QTest::keyClick(dialog.data(), Qt::Key_Escape);
    // The hold must be gone as soon as Escape has been handled, before the dialog itself is
    // deleted.
    EXPECT_EQ(gate.playbackHolds(), 0);
    EXPECT_FALSE(playing.isAnySurfacePlaying());
    // Deletion comes later through the event loop, so it is waited for and not checked at once.
    QTRY_VERIFY(dialog.isNull());  // it deletes itself once closed
}

TEST_F(PlayerScreens, TrackKeepDropListMarksWhatAPlanDrops)
{
    TrackInventory inventory;
    // Five tracks in mixed order, so that numbering by kind and marking by language can be told
    // apart.
    const std::pair<const char*, const char*> rows[] = {
        {"audio", "eng"}, {"subtitle", "eng"}, {"audio", "fre"}, {"subtitle", "fre"}, {"subtitle", "ger"}};
    int index = 0;
    for (const auto& [kind, language] : rows) {
        MediaTrack t;
        // Track indexes start at 1 here because the counter is raised before it is used.
        t.index = ++index;
        t.kind = QString::fromLatin1(kind);
        t.codec = QStringLiteral("ac3");
        t.language = QString::fromLatin1(language);
        inventory.tracks << t;
    }
    const TrackKeepDropList plain(inventory);
    // Without a plan there is still one mark for each track, but all of them are empty.
    EXPECT_EQ(plain.marks(), (QStringList(5, QString())));
    QStringList ordinals;
    // The first word of a label is the track's number. It counts each kind on its own in file
    // order, so the second subtitle is S2 although it is the fourth track.
    for (const QString& label : plain.labels())
        ordinals << label.section(u' ', 0, 0);
    EXPECT_EQ(ordinals, (QStringList{"A1", "S1", "A2", "S2", "S3"}));

    const TrackKeepDropList planned(inventory, planTrackSurgery(inventory, TrackKeepRules{}));
    // The default rules keep the English tracks and drop the French and German ones.
    EXPECT_EQ(planned.marks(), (QStringList{"keep", "keep", "drop", "drop", "drop"}));
    // Index 3 is the French subtitle, whose code fre is shown as a language name.
    EXPECT_TRUE(planned.labels().at(3).contains(QStringLiteral("French")));

    TrackKeepRules japaneseOnly;
    // No audio track is Japanese, so this rule would leave the file without sound, and the plan is
    // refused.
    japaneseOnly.keepAudioLanguages = {QStringLiteral("jpn")};
    const TrackPlan refused = planTrackSurgery(inventory, japaneseOnly);
    ASSERT_TRUE(refused.refusedReason.has_value());
    // A refused plan changes nothing, so every track is marked keep, including those that the
    // rules would have dropped.
    EXPECT_EQ(TrackKeepDropList(inventory, refused).marks(), (QStringList(5, QStringLiteral("keep"))));
}

TEST_F(PlayerScreens, TrackPanelStates)
{
    TrackInventory inventory;
    auto track = [](int index, const char* kind, const char* codec, std::optional<QString> language) {
        MediaTrack t;
        t.index = index;
        t.kind = QString::fromLatin1(kind);
        t.codec = QString::fromLatin1(codec);
        t.language = std::move(language);
        return t;
    };
    MediaTrack a1 = track(1, "audio", "aac", QStringLiteral("eng"));
    // Six channels are shown as 5.1 in the label.
    a1.channels = 6;
    a1.isDefault = true;
    const MediaTrack s1 = track(2, "subtitle", "subrip", QStringLiteral("deu"));
    // A track without a language gets the word untagged in its label, so a missing tag is visible.
    const MediaTrack a2 = track(3, "audio", "ac3", std::nullopt);
    inventory.tracks = {a1, s1, a2};
    // Makes a loader that answers at once with a fixed result. The value belongs to the lambda
    // object and not to the coroutine's frame, so the loader must still exist when its body runs.
    auto loaded = [](std::optional<TrackInventory> inv) -> PlayerTrackPanel::Loader {
        return [inv]() -> QCoro::Task<std::optional<TrackInventory>> { co_return inv; };
    };
    PlayerTrackPanel list(loaded(inventory));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.list() != nullptr; }, 2000));
    EXPECT_EQ(list.list()->labels(),
              (QStringList{QStringLiteral("A1 · AAC 5.1 · English · default"), QStringLiteral("S1 · SRT · German"),
                           QStringLiteral("A2 · AC3 · untagged")}));
    PlayerTrackPanel empty(loaded(TrackInventory{}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return empty.noticeText() == QStringLiteral("No audio or subtitle tracks found."); }, 2000));
    // A loader without a result gives the same notice as an inventory without tracks.
    PlayerTrackPanel none(loaded(std::nullopt));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return none.noticeText() == QStringLiteral("No audio or subtitle tracks found."); }, 2000));
    // A loader that never answers leaves the reading text.
    bool answered = false;
    // This loader answers after 50 ms, which leaves time to see the reading text. It writes to a
    // local by reference, so the test may not end before it has done so.
    PlayerTrackPanel reading([&answered]() -> QCoro::Task<std::optional<TrackInventory>> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        answered = true;
        co_return std::nullopt;
    });
    EXPECT_EQ(reading.noticeText(), QStringLiteral("Reading tracks…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    // Lets the panel handle the late answer before it is destroyed.
    pel::test::drainPendingWork();
}
