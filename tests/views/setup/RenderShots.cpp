// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferencesAccess.h"
#include "tests/support/RenderShots.h"
#include "views/setup/ui/VestibraSetupScreen.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(RenderShots, LibrarySetupSteps)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        MemoryPreferences prefs;
        VestibraSetupLinks links;
        links.appDataFolder = QStringLiteral("/home/user/.local/share/pelorin");
        links.followSavedServers = [](QObject*, std::function<void(QStringList)> onLines) {
            onLines({QStringLiteral("PLEX — Living room")});
        };
        auto* screen = new VestibraSetupScreen(links, prefs, VestibraSetupPeers{});
        QWidget* window = test::showInShotWindow(screen, frame.size);
        test::saveShot(window, QStringLiteral("library_setup_0_empty"), frame);
        for (int step = 1; step < kLibrarySetupStepCount; ++step) {
            screen->goNext();
            test::saveShot(window, QStringLiteral("library_setup_%1").arg(step), frame);
        }
        delete window;
    });
}

}  // namespace
}  // namespace pel
