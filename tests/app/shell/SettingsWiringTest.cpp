// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/composition/CompositionRoot.h"
#include "app/settings/PreferencesStore.h"
#include "app/startup/WindowGeometry.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

// The composition root's settings are the preferences file of the data
// folder, and what the shell writes comes back with its kind.
TEST(SettingsWiring, ShellValuesRoundTripThroughThePreferencesFile)
{
    test::TempDir dir;
    {
        CompositionRoot::Options o;
        db::DatabaseLocations locations;
        locations.appDataDir = dir.path();
        o.locations = locations;
        o.secureStore = std::make_unique<test::InMemorySecureStore>();
        CompositionRoot root(std::move(o));
        PreferencesAccess& s = root.settings();
        saveWindowGeometry(s, QPointF(12.5, 40), QSizeF(1000, 650));
        s.setLater(QStringLiteral("eula_accepted"), true);
        s.setLater(QStringLiteral("eula_accepted_version"), qint64(1));
        s.setLater(QStringLiteral("language"), QStringLiteral("en-GB"));
        s.setLater(QStringLiteral("folders"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        test::await(root.shutdown());  // its last step writes the file
    }
    const auto reread = PreferencesStore::load(QDir(dir.path()).filePath(QStringLiteral("preferences.json")));
    EXPECT_EQ(reread->getDouble(QStringLiteral("window_x")), 12.5);
    EXPECT_EQ(reread->getDouble(QStringLiteral("window_w")), 1000.0);
    EXPECT_EQ(reread->getBool(QStringLiteral("eula_accepted")), true);
    EXPECT_EQ(reread->getInt(QStringLiteral("eula_accepted_version")), 1);
    EXPECT_EQ(reread->getString(QStringLiteral("language")), QStringLiteral("en-GB"));
    EXPECT_EQ(reread->getStringList(QStringLiteral("folders")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // And the shell reads them back as the kinds it asks for.
    CompositionRoot::Options o;
    db::DatabaseLocations locations;
    locations.appDataDir = dir.path();
    o.locations = locations;
    o.secureStore = std::make_unique<test::InMemorySecureStore>();
    CompositionRoot root(std::move(o));
    const WindowOptions options = mainWindowOptions(readSavedGeometry(root.settings()));
    EXPECT_EQ(options.size, QSizeF(1000, 650));
    EXPECT_EQ(options.position, QPointF(12.5, 40));
    EXPECT_EQ(root.settings().getNumber(QStringLiteral("eula_accepted_version")), 1.0);
    EXPECT_EQ(root.settings().getBool(QStringLiteral("eula_accepted")), true);
}

}  // namespace
}  // namespace pel::app
