// SPDX-License-Identifier: GPL-3.0-or-later
// The audio tune dialog: where its window starts and moves, a real tuned and
// untouched preview with the stale warning, a failed render's bar, and the
// previews' folder going with the dialog.
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "media/transcode/AudioPreview.h"
#include "media/transcode/ui/AudioTuneDialog.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace pel {
namespace {

// Opens the dialog on short clips made for the test and drives it through its object names, as a
// user would through its buttons. inputsFor supplies the path, an optional measurement and
// callbacks that name the system's FFmpeg and ffprobe, so lengths and previews come from real
// runs. Both arrive later, so the tests let the event loop run until lengthSeconds() is set or
// rendering() turns false before reading the result. A tuned preview must exist before the
// untouched one can be asked for, and done() ends the life of the previews' folder.
AudioTuneDialogInputs inputsFor(const QString& path, std::optional<AudioTuneMeasurement> measurement = std::nullopt)
{
    AudioTuneDialogInputs in;
    in.path = path;
    in.measurement = measurement;
    in.ffmpeg = [] { return std::optional<QString>(test::ffmpegPath()); };
    in.ffprobe = [] { return std::optional<QString>(test::ffprobePath()); };
    return in;
}

// Returns an empty string both for a label without text and when no label has that name.
QString textOf(const QWidget& dialog, const char* name)
{
    const auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

// The preview window is 30 seconds long, so in a 40-second file its start can lie between 0 and
// 10. The test pushes against both ends of that range.
TEST(AudioTuneDialog, TheWindowStartsWhereTheMeasurementWasTakenAndStaysInTheFile)
{
    test::TempDir dir;
    test::MediaSpec spec;
    spec.seconds = 40;
    spec.size = QStringLiteral("64x64");
    const QString clip = test::makeMedia(dir.filePath(QStringLiteral("Long film.mkv")), spec);
    ASSERT_FALSE(clip.isEmpty());
    AudioTuneMeasurement measured;
    // Lies past the last possible start of 10, so the later correction becomes visible.
    measured.sampleOffsetSeconds = 25;
    AudioTuneDialog dialog(inputsFor(clip, measured));
    EXPECT_EQ(dialog.title(), QStringLiteral("Tune audio — Long film.mkv"));
    // Read before the event loop has run, so the length is not known yet and the measured offset
    // stands as it is.
    EXPECT_EQ(dialog.windowStart(), 25);
    // Once the length is known the window is pulled inside the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.lengthSeconds().has_value(); }, 20000));
    EXPECT_EQ(*dialog.lengthSeconds(), 40);
    EXPECT_EQ(dialog.windowStart(), 10);
    // Start 10 plus the 30-second window gives 40, the very end of the file.
    EXPECT_EQ(textOf(dialog, "audio-tune-window"), QStringLiteral("00:10 – 00:40"));
    // 10 - 60 would be -50 and stops at 0; the move of +60 that follows stops at 10.
    dialog.moveWindow(-60);
    EXPECT_EQ(dialog.windowStart(), 0);
    dialog.moveWindow(60);
    EXPECT_EQ(dialog.windowStart(), 10);
    // The window is already at 10, and the note about the jump appears all the same.
    dialog.pickNoisyBit();
    EXPECT_EQ(dialog.windowStart(), 10);
    EXPECT_TRUE(textOf(dialog, "audio-tune-jump").startsWith(QStringLiteral("Jumped to 00:10")));
    // Moving the window by hand clears the note, which no longer describes where the window is.
    dialog.moveWindow(-60);
    EXPECT_TRUE(textOf(dialog, "audio-tune-jump").isEmpty());

    // The controls round to half decibels; Reset only once something moved.
    auto* reset = dialog.findChild<KitButton*>(QStringLiteral("audio-tune-reset"));
    ASSERT_TRUE(reset);
    EXPECT_FALSE(reset->isEnabled());
    auto* loudness = dialog.findChild<QComboBox*>(QStringLiteral("audio-tune-loudness"));
    ASSERT_TRUE(loudness);
    EXPECT_EQ(loudness->currentData().toInt(), -19);
    // The first entry holds -23, away from the starting -19, so this counts as a change and
    // enables Reset.
    loudness->setCurrentIndex(0);
    EXPECT_EQ(dialog.settings().loudnessLufs, -23);
    EXPECT_TRUE(reset->isEnabled());
    AudioTuneSettings odd = dialog.settings();
    // Off the half-decibel grid on purpose: 3.3 lies between 3.0 and 3.5 and is nearer to 3.5.
    odd.dialogueGainDb = 3.3;
    dialog.setSettings(odd);
    EXPECT_EQ(dialog.settings().dialogueGainDb, 3.5);
    reset->click();
    // Reset returns to the speech boost recipe, and with nothing left to undo the button goes grey
    // again.
    EXPECT_TRUE(isSpeechBoostRecipe(dialog.settings()));
    EXPECT_FALSE(reset->isEnabled());
}

// Follows one dialog through its states in order: nothing rendered, tuned preview, untouched
// preview, stale preview, stopped render, closed. Each step relies on the one before it.
TEST(AudioTuneDialog, PreviewsTunedAndUntouchedAndWarnsWhenTheControlsMovedSince)
{
    test::TempDir dir;
    test::MediaSpec spec;
    // Shorter than the 30-second window. The render still succeeds, and the texts go on naming the
    // full window, 00:00 to 00:30.
    spec.seconds = 3;
    spec.size = QStringLiteral("64x64");
    const QString clip = test::makeMedia(dir.filePath(QStringLiteral("clip.mkv")), spec);
    ASSERT_FALSE(clip.isEmpty());
    auto dialog = std::make_unique<AudioTuneDialog>(inputsFor(clip));
    auto* preview = dialog->findChild<KitButton*>(QStringLiteral("audio-tune-preview"));
    auto* original = dialog->findChild<KitButton*>(QStringLiteral("audio-tune-original"));
    auto* tuned = dialog->findChild<KitButton*>(QStringLiteral("audio-tune-tuned"));
    ASSERT_TRUE(preview && original && tuned);
    EXPECT_EQ(preview->text(), QStringLiteral("Preview"));
    EXPECT_FALSE(tuned->isEnabled());
    // Until a preview exists, the player is given the source file itself.
    EXPECT_EQ(dialog->playedPath(), clip);
    EXPECT_TRUE(textOf(*dialog, "audio-tune-sentence").startsWith(QStringLiteral("Playing the file as it is.")));
    // "Original" does nothing before a tuned preview exists.
    original->click();
    EXPECT_FALSE(dialog->rendering());

    preview->click();
    // Rendering is under way as soon as the click returns, so the texts and the locked primary
    // button can be checked without waiting.
    EXPECT_TRUE(dialog->rendering());
    EXPECT_EQ(preview->text(), QStringLiteral("Stop rendering"));
    EXPECT_FALSE(dialog->primaryButton()->isEnabled());
    EXPECT_EQ(textOf(*dialog, "audio-tune-status"), QStringLiteral("Rendering 30 seconds with your settings…"));
    // A generous limit, because FFmpeg really runs here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->rendering(); }, 60000));
    ASSERT_TRUE(dialog->tunedPreview().has_value());
    EXPECT_EQ(dialog->playedPath(), dialog->tunedPreview()->path);
    EXPECT_EQ(preview->text(), QStringLiteral("Preview again"));
    EXPECT_TRUE(tuned->isChecked());
    EXPECT_EQ(textOf(*dialog, "audio-tune-sentence"), QStringLiteral("Playing your settings, 00:00 to 00:30."));

    // The untouched version is rendered when it is first asked for, hence a second wait.
    original->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->rendering(); }, 60000));
    ASSERT_TRUE(dialog->plainPreview().has_value());
    EXPECT_FALSE(dialog->showingTuned());
    EXPECT_EQ(dialog->playedPath(), dialog->plainPreview()->path);
    EXPECT_EQ(textOf(*dialog, "audio-tune-sentence"),
              QStringLiteral("Playing the file untouched, over the same window."));
    // Both previews exist now, so switching back takes effect at once.
    tuned->click();
    EXPECT_TRUE(dialog->showingTuned());

    auto* slider = dialog->findChild<QSlider*>(QStringLiteral("audio-tune-slider-dial"));
    ASSERT_TRUE(slider);
    // One step of the slider is enough to make the preview stale; it stays available, but the
    // sentence now says that the controls have moved on.
    slider->setValue(slider->value() + 1);
    EXPECT_EQ(dialog->settings().dialogueGainDb, 3.0);
    EXPECT_TRUE(dialog->previewStale());
    EXPECT_TRUE(textOf(*dialog, "audio-tune-sentence").startsWith(QStringLiteral("You changed the controls")));

    // Stopping is not an error.
    preview->click();
    dialog->stopRendering();
    // The stopped render has to finish ending before the search for an error bar means anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->rendering(); }, 60000));
    EXPECT_FALSE(dialog->findChild<NoticeBar*>(QStringLiteral("audio-tune-error")));

    // Fetched before closing and checked for being non-empty, since an empty path does not exist
    // either and would satisfy the last check for the wrong reason.
    const QString folder = dialog->renderer().folder().value_or(QString());
    ASSERT_FALSE(folder.isEmpty());
    // The folder must go when the dialog is closed, while the dialog object itself is still alive.
    dialog->done(0);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// The path names a file that was not made, so FFmpeg has nothing to read.
TEST(AudioTuneDialog, AFailedRenderShowsItsBarWithTheDetails)
{
    test::TempDir dir;
    AudioTuneDialog dialog(inputsFor(dir.filePath(QStringLiteral("missing.mkv"))));
    // Calls the render directly instead of through the button; the task is kept in a variable
    // while the event loop runs.
    QCoro::Task<> render = dialog.renderPreview(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.rendering(); }, 60000));
    auto* bar = dialog.findChild<NoticeBar*>(QStringLiteral("audio-tune-error"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->title(), QStringLiteral("That preview did not render"));
    EXPECT_TRUE(dialog.findChild<KitButton*>(QStringLiteral("audio-tune-copy-details")));
    EXPECT_FALSE(dialog.tunedPreview().has_value());
    // ffprobe cannot read the missing file either, so its length stays unknown.
    EXPECT_FALSE(dialog.lengthSeconds().has_value());
}

}  // namespace
}  // namespace pel
