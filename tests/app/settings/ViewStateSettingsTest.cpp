// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/PreferencesStore.h"
#include "app/settings/ViewStateSettings.h"
#include "core/settings/PreferenceKey.h"

#include "core/log/Log.h"
#include "core/work/PoolRun.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

using pel::syncWait;

// Saves view state to a preferences store, reads it back and compares the two, with the store kept
// in a JSON file inside a temporary directory. GoogleTest builds a new fixture for each test, so
// values left by one test cannot reach the next. The coach tip tests go through the load and
// persist functions and also look at the raw text stored under the key. The audio balance tests
// work through holder objects and count the store's change signals. Calls are wrapped in syncWait,
// so a write has finished before the next expectation reads its result.
class ViewStateTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Must stay below dir: members are built in declaration order, so the path exists here, and
    // the store is destroyed before its directory.
    std::unique_ptr<PreferencesStore> store = PreferencesStore::load(dir.filePath(QStringLiteral("preferences.json")));
    static constexpr TextPreference key = CoachTipState::kPreferenceKey;
};

TEST_F(ViewStateTest, CoachTipStateDefaultsAndRoundTrip)
{
    EXPECT_EQ(syncWait(loadCoachTipState(*store)), CoachTipState());
    CoachTipState s;
    s.shownIds = {QStringLiteral("sortbay.drop")};
    s.lastShownAt = QStringLiteral("2026-01-02T03:04:05.000");
    s.queuedIds = {QStringLiteral("home.cards")};
    s.globallyEnabled = false;
    s.firstDismissRecorded = true;
    s.shownThisRun = 4;
    syncWait(persistCoachTipState(*store, s));
    // The count for the current run is not saved: 4 goes in and 0 comes back, so the expected
    // value is reset before comparing.
    s.shownThisRun = 0;
    EXPECT_EQ(syncWait(loadCoachTipState(*store)), s);
    EXPECT_FALSE(key.stored(*store)->contains(QStringLiteral("shownThisRun")));
}

TEST_F(ViewStateTest, OlderSchemaDropsWelcomeTipsAndIsStoredBackOnce)
{
    syncWait(key.store(
        *store, QStringLiteral(R"({"schemaVersion":0,"shownIds":["welcome.start","sortbay.drop","welcome.end"]})")));
    int writes = 0;
    // Connected after the old state is seeded, so that write is not counted; changes to other keys
    // add 0.
    QObject::connect(store.get(), &PreferencesStore::changed, [&](const QString& k) { writes += k == key.name(); });
    // Loading version 0 drops both "welcome." ids, keeps "sortbay.drop", raises the version to 1
    // and stores the result, which gives the single write.
    const CoachTipState loaded = syncWait(loadCoachTipState(*store));
    EXPECT_EQ(loaded.schemaVersion, 1);
    EXPECT_EQ(loaded.shownIds, QStringList{QStringLiteral("sortbay.drop")});
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(CoachTipState::fromJsonText(*key.stored(*store)), loaded);
    syncWait(loadCoachTipState(*store));  // version 1 is never stored back by loading
    EXPECT_EQ(writes, 1);
}

TEST_F(ViewStateTest, UndecodableStatesGiveTheDefault)
{
    // Broken JSON, an array instead of an object, and a wrongly typed field each give the whole
    // default state.
    for (const char* text : {"not json", "[1,2]", R"({"shownIds":"welcome.x"})", R"({"schemaVersion":"1"})"}) {
        syncWait(key.store(*store, QString::fromLatin1(text)));
        EXPECT_EQ(syncWait(loadCoachTipState(*store)), CoachTipState()) << text;
    }
    LogCapture log;
    syncWait(key.store(*store, QStringLiteral(R"({"globallyEnabled":"yes"})")));
    syncWait(loadCoachTipState(*store));
    EXPECT_TRUE(log.contains(QStringLiteral("CoachTipController: failed to decode state (")));
}

TEST_F(ViewStateTest, AudioBalanceHoldersReadTheirDefaultsAndWriteOnlyChanges)
{
    AudioBalanceSensitivityNotifier sensitivity(*store);
    AudioBalanceAutoScanNotifier autoScan(*store);
    EXPECT_EQ(sensitivity.value(), AudioBalanceSensitivity::standard);
    EXPECT_TRUE(autoScan.value());
    int writes = 0;
    QObject::connect(store.get(), &PreferencesStore::changed, [&](const QString&) { ++writes; });
    // Both calls set the value already held, so neither may reach the store.
    syncWait(sensitivity.set(AudioBalanceSensitivity::standard));
    syncWait(autoScan.set(true));
    EXPECT_EQ(writes, 0);
    syncWait(sensitivity.set(AudioBalanceSensitivity::strict));
    syncWait(autoScan.set(false));
    EXPECT_EQ(TextPreference("audio_balance_sensitivity").stored(*store), QStringLiteral("strict"));
    EXPECT_EQ(BoolPreference("audio_balance_auto_scan").stored(*store), false);
    // Fresh holders show that the values come from the store, not from the first pair.
    EXPECT_EQ(AudioBalanceSensitivityNotifier(*store).value(), AudioBalanceSensitivity::strict);
    EXPECT_FALSE(AudioBalanceAutoScanNotifier(*store).value());
}

TEST_F(ViewStateTest, AudioBalanceWriteFailureIsLoggedAndTheHolderKeepsTheValue)
{
    // The blocker is a plain file, so no file can be created beneath it and saving must fail.
    const QString blocker = dir.write(QStringLiteral("blocker"), "x");
    auto unwritable = PreferencesStore::load(blocker + QStringLiteral("/preferences.json"));
    AudioBalanceSensitivityNotifier sensitivity(*unwritable);
    LogCapture log;
    syncWait(sensitivity.set(AudioBalanceSensitivity::lenient));
    EXPECT_EQ(sensitivity.value(), AudioBalanceSensitivity::lenient);
    EXPECT_TRUE(log.contains(QStringLiteral("AudioBalanceSensitivityNotifier: persist failed: ")));
}

}  // namespace
}  // namespace pel
