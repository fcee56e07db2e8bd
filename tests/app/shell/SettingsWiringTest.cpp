// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/CompositionRoot.h"
#include "app/settings/PreferencesStore.h"
#include "app/startup/WindowGeometry.h"
#include "core/settings/PreferenceKey.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

// The composition root's settings are the preferences file of the data
// folder, and what the shell writes comes back with its kind.
TEST(SettingsWiring, ShellValuesRoundTripThroughThePreferencesFile)
{
    // Declared outside the inner block, so the folder outlives both roots: the first fills it, the
    // second starts from what is there.
    test::TempDir dir;
    {
        // No settings object is put in the options, so the root has to bring its own. That is the
        // wiring under test.
        CompositionRoot::Options o;
        db::DatabaseLocations locations;
        locations.appDataDir = dir.path();
        o.locations = locations;
        o.secureStore = std::make_unique<test::InMemorySecureStore>();
        CompositionRoot root(std::move(o));
        PreferencesAccess& s = root.settings();
        // Fractions are on purpose: 12.5 has to come back as 12.5, so a store that rounded to
        // whole pixels would fail below.
        saveWindowGeometry(s, QPointF(12.5, 40), QSizeF(1000, 650));
        BoolPreference("eula_accepted").storeLater(s, true);
        IntPreference("eula_accepted_version").storeLater(s, 1);
        TextPreference("language").storeLater(s, QStringLiteral("en-GB"));
        TextListPreference("folders").storeLater(s, QStringList{QStringLiteral("a"), QStringLiteral("b")});
        test::await(root.shutdown());  // its last step writes the file
    }
    // Read straight from the file after the first root is destroyed, so these checks see what
    // reached the disk and not values still held in memory.
    const auto reread = PreferencesStore::load(QDir(dir.path()).filePath(QStringLiteral("preferences.json")));
    EXPECT_EQ(NumberPreference("window_x").stored(*reread), 12.5);
    EXPECT_EQ(NumberPreference("window_w").stored(*reread), 1000.0);
    EXPECT_EQ(BoolPreference("eula_accepted").stored(*reread), true);
    EXPECT_EQ(IntPreference("eula_accepted_version").stored(*reread), 1);
    EXPECT_EQ(TextPreference("language").stored(*reread), QStringLiteral("en-GB"));
    EXPECT_EQ(TextListPreference("folders").stored(*reread), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // And the shell reads them back as the kinds it asks for.
    CompositionRoot::Options o;
    // A second root over the same folder stands for the next start of the program. The first one
    // is shut down and gone by now.
    db::DatabaseLocations locations;
    locations.appDataDir = dir.path();
    o.locations = locations;
    o.secureStore = std::make_unique<test::InMemorySecureStore>();
    CompositionRoot root(std::move(o));
    const WindowOptions options = mainWindowOptions(readSavedGeometry(root.settings()));
    EXPECT_EQ(options.size, QSizeF(1000, 650));
    EXPECT_EQ(options.position, QPointF(12.5, 40));
    // Stored above as the integer 1 and asked for here as a number: the kinds differ, yet the
    // value must read as 1.0.
    EXPECT_EQ(NumberPreference("eula_accepted_version").stored(root.settings()), 1.0);
    EXPECT_EQ(BoolPreference("eula_accepted").stored(root.settings()), true);
}

}  // namespace
}  // namespace pel::app
