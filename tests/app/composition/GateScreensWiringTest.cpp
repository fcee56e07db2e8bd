// SPDX-License-Identifier: GPL-3.0-or-later
// The start gate's screens as the program puts them together over an open
// database: the real lock screen, terms, first-run setup and home, and a
// screen for every tool the home offers.

#include "app/composition/OpenDatabase.h"
#include "app/settings/PreferencesStore.h"
#include "app/composition/ui/ProgramShell.h"
#include "app/composition/ui/SecurityScreens.h"
#include "app/shell/ui/HomeView.h"
#include "app/shell/ui/OnboardingScreen.h"
#include "app/shell/ui/TermsAgreementScreen.h"
#include "core/settings/PreferenceKey.h"
#include "tests/app/composition/TestRoot.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

namespace pel::app {
namespace {

TEST(GateScreensWiring, EveryGateScreenIsTheProgramsOwn)
{
    test::TempDir data;
    auto root = makeTestRoot(data);
    root->createDatabase();
    ASSERT_NE(root->open(), nullptr);
    SecurityScreens security(*root);

    const GateScreens screens = programGateScreensFor(security, {})(*root);
    EXPECT_TRUE(screens.whatsNew && screens.launchCoachTips && screens.skippedUpdate && screens.exitProcess);
    ASSERT_TRUE(screens.lockScreen && screens.termsView && screens.onboarding && screens.home);
    const std::unique_ptr<QWidget> lock(screens.lockScreen([] {}));
    EXPECT_NE(lock, nullptr);
    const std::unique_ptr<QWidget> terms(screens.termsView([] {}, [] {}));
    EXPECT_NE(qobject_cast<TermsAgreementScreen*>(terms.get()), nullptr);
    const std::unique_ptr<QWidget> setup(screens.onboarding());
    EXPECT_NE(qobject_cast<OnboardingScreen*>(setup.get()), nullptr);
    const std::unique_ptr<QWidget> home(screens.home());
    EXPECT_NE(qobject_cast<HomeView*>(home.get()), nullptr);

    const QHash<QString, ScreenBuilder> table = programScreenTable(*root, *root->open(), security, {});
    for (const HomeTool& tool : homeTools())
        EXPECT_TRUE(table.value(tool.id)) << tool.id.toStdString();
    EXPECT_TRUE(table.value(QStringLiteral("support")));
}

// A preferences file that cannot be read leaves the session on preferences in
// memory; the setup still finishes over them instead of failing at every try.
TEST(GateScreensWiring, TheSetupFinishesWhenThePreferencesFileCannotBeRead)
{
    test::TempDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath(QString::fromLatin1(PreferencesStore::kFileName)));
    CompositionRoot::Options o;
    db::DatabaseLocations locations;
    locations.appDataDir = data.path();
    locations.legacyDataDir = data.filePath(QStringLiteral("legacy"));
    o.locations = locations;
    o.secureStore = std::make_unique<test::InMemorySecureStore>();
    CompositionRoot root(std::move(o));
    ASSERT_EQ(root.preferencesFile(), nullptr);
    test::await(root.preflightDatabase());
    root.createDatabase();
    SecurityScreens security(root);

    const std::unique_ptr<QWidget> shown(programGateScreensFor(security, {})(root).onboarding());
    auto* setup = qobject_cast<OnboardingScreen*>(shown.get());
    ASSERT_NE(setup, nullptr);
    test::await(setup->finish());
    EXPECT_EQ(BoolPreference("onboarding_completed").stored(root.settings()), std::optional<bool>(true));
}

}  // namespace
}  // namespace pel::app
