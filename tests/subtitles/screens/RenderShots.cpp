// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Tessaly page to PNG for a person to look at (PEL_SHOTS_DIR);
// compares nothing.

#include "core/settings/PreferencesAccess.h"
#include "subtitles/screens/ui/AiModelsPage.h"
#include "subtitles/screens/ui/TessalySettingsPage.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pel;

// Two settings pages are built from canned data, shown in a window for each shot frame and saved
// as pictures. The data reaches a page through its links object: callbacks and service pointers
// that replace real hardware checks and downloads. Both tests wait until the page has filled
// itself, then drain pending work, then save, because an earlier picture could show a half-loaded
// page. The preferences and services are declared outside the frame loop, so they outlive every
// window that uses them.
TEST(RenderShots, TessalySettingsPage)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    MemoryPreferences prefs;
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        // The same page is taken twice per frame: with the model and the engine present, then with
        // neither.
        for (const bool none : {false, true}) {
            TessalyPageLinks links;
            links.preferences = &prefs;
            links.profiles = [] {
                ModelProfile small;
                small.profileId = QStringLiteral("whisper-small");
                small.displayName = QStringLiteral("Whisper Small");
                return QList<ModelProfile>{small};
            };
            links.installedIds = [none]() -> QCoro::Task<QSet<QString>> {
                co_return none ? QSet<QString>() : QSet<QString>{QStringLiteral("whisper-small")};
            };
            links.engineLibraryPresent = [none] { return !none; };
            links.hardwareLine = []() -> QCoro::Task<std::optional<QString>> {
                co_return describeSpeechHardware({}, SpeechHardwareFacts{true, 8192},
                                                 QList<WhisperBackend>{WhisperBackend::cuda});
            };
            auto* page = new TessalySettingsPage(links);
            std::unique_ptr<QWidget> window(test::showInShotWindow(page, frame.size));
            QSignalSpy loaded(page, &TessalySettingsPage::loaded);
            // The page may have finished before the spy was attached. Waiting without this check
            // would then sit out the full five seconds for a signal that has already gone.
            if (page->isLoading())
                loaded.wait(5000);
            test::drainPendingWork();
            EXPECT_TRUE(test::saveShot(window.get(),
                                       none ? QStringLiteral("tessaly_no_model") : QStringLiteral("tessaly"), frame));
        }
    });
}

TEST(RenderShots, AiModelsPage)
{
    PEL_SHOTS_FOLDER_OR_SKIP(dir);
    MemoryPreferences prefs;
    QTemporaryDir appData;
    InstalledModels installed(appData.path());
    ModelDownloadService downloads(appData.path(), &prefs);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        AiModelsPageLinks links;
        links.preferences = &prefs;
        links.installed = &installed;
        links.downloads = &downloads;
        links.readOnline = []() -> QCoro::Task<bool> { co_return false; };
        links.outlook = []() -> QCoro::Task<SpeechOutlook> { co_return SpeechOutlook{}; };
        auto* page = new AiModelsPage(links);
        std::unique_ptr<QWidget> window(test::showInShotWindow(page, frame.size));
        // The rows arrive asynchronously, and the event below needs its row to exist. A failed
        // assertion leaves only this lambda, so the remaining frames are still tried.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->rows().size() == 3; }, 5000));
        // Emitting the service's signal by hand shows a running download without starting one. The
        // two sizes, 125829120 and 487587840, put it at about 26 % and fit a 32-bit int.
        emit downloads.event(ModelDownloadEvent{
            QStringLiteral("whisper-small"), 120 << 20, 465 << 20, ModelDownloadStatus::downloading, {}});
        test::drainPendingWork();
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("ai_models"), frame));
    });
}
