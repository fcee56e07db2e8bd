// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the generation dialogs to PNG for a person to look at (PEL_SHOTS_DIR);
// compares nothing.

#include "subtitles/generation/ui/SingleSubtitleDialog.h"
#include "subtitles/generation/ui/SubtitleJobsDialog.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Each test feeds a dialog canned data, shows it inside a host window and passes it to saveShot,
// whose result is the one thing expected. Queue entries start from shotEntry, and the jobs test
// then adds progress or a message to some of them. Both tests take two pictures per frame, a
// normal one and an empty or blocked one, told apart by the shot name.
SubtitleGenQueueEntry shotEntry(const char* key, const char* label, SubtitleGenRunStatus status)
{
    SubtitleGenQueueEntry e;
    e.key = QString::fromUtf8(key);
    e.request.label = QString::fromUtf8(label);
    e.request.languageLabel = QStringLiteral("English");
    e.status = status;
    return e;
}

}  // namespace

TEST(RenderShots, SubtitleJobsDialog)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    using S = SubtitleGenRunStatus;
    SubtitleGenQueueEntry running = shotEntry("r0", "Harbour Lights (2019)", S::running);
    // 3 of 7 chunks puts this job at about 43 %, so the picture shows it partway.
    running.totalChunks = 7;
    running.chunksDone = 3;
    running.currentChunk = 3;
    // The label is much longer than the others, so the picture shows how a row treats such text.
    // Its dashes are not ASCII, which is why the helper decodes UTF-8.
    SubtitleGenQueueEntry downloading =
        shotEntry("r1", "The Long Crossing — S02E05 — A Very Long Episode Title Indeed", S::downloading);
    downloading.downloadFraction = 0.42;
    SubtitleGenQueueEntry failed = shotEntry("r2", "Film.2001", S::failed);
    failed.message = QStringLiteral("No speech was heard in this video, so no subtitle was saved.");
    // The five entries have five different statuses, so one picture covers them all.
    const SubtitleGenQueueState state{running, downloading, shotEntry("r3", "Old Show S01E01", S::queued),
                                      shotEntry("r4", "Evening Tide", S::completed), failed};
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const bool empty : {false, true}) {
            // The dialog is created with this window as its parent, so it goes when the window
            // does at the end of the pass and needs no delete of its own.
            std::unique_ptr<QWidget> window(test::showInShotWindow(new QWidget, frame.size));
            auto* dialog = new SubtitleJobsDialog(nullptr, window.get());
            if (!empty)
                dialog->showState(state);
            dialog->show();
            EXPECT_TRUE(test::saveShot(
                dialog, empty ? QStringLiteral("subtitle_jobs_empty") : QStringLiteral("subtitle_jobs"), frame));
        }
    });
}

TEST(RenderShots, SingleSubtitleDialog)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    // The folder and the preferences are declared outside the loop because the dialogs use the
    // video path and the address of prefs in each pass.
    test::TempDir files;
    const QString video = files.write("Harbour.Lights.2019.1080p.mkv", "v");
    files.write("Harbour.Lights.2019.1080p.en.srt");
    files.write("Harbour.Lights.2019.1080p.de.srt");
    MemoryPreferences prefs;
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        for (const bool blocked : {false, true}) {
            std::unique_ptr<QWidget> window(test::showInShotWindow(new QWidget, frame.size));
            SingleSubtitleDialogLinks links;
            links.preferences = &prefs;
            links.profiles = [] {
                ModelProfile small;
                small.profileId = QStringLiteral("whisper-small");
                small.displayName = QStringLiteral("Whisper Small");
                ModelProfile turbo;
                turbo.profileId = QStringLiteral("whisper-large-v3-turbo");
                turbo.displayName = QStringLiteral("Whisper Large v3 Turbo");
                return QList<ModelProfile>{small, turbo};
            };
            // An unblocked pass answers {true, true, true}, a blocked one {true, false, false}.
            links.readiness = [blocked]() -> QCoro::Task<GenerationReadiness> {
                co_return GenerationReadiness{true, !blocked, !blocked};
            };
            links.engineLibrariesPresent = [blocked] { return !blocked; };
            auto* dialog =
                new SingleSubtitleDialog(links, 1, video, QStringLiteral("Harbour Lights (2019)"), false, window.get());
            // The spy exists before openingDone is asked, so a signal sent in between is still
            // recorded. Without that question, a dialog already done would cost the full 5000 ms
            // of waiting.
            QSignalSpy opened(dialog, &SingleSubtitleDialog::openingFinished);
            if (!dialog->openingDone())
                opened.wait(5000);
            dialog->show();
            EXPECT_TRUE(test::saveShot(
                dialog, blocked ? QStringLiteral("generate_subtitles_blocked") : QStringLiteral("generate_subtitles"),
                frame));
        }
    });
}
