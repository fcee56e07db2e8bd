// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/control/AppController.h"
#include "core/settings/PreferencesAccess.h"
#include "library/metadata/MetadataProxyClient.h"
#include "tests/database/access/DbTestHelpers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pel::app {
namespace {

// A controller is built over a test database and a metadata client, and its starting state, its
// online mode and its busy signal are checked in turn. The online mode counts as on until
// preferences are set and hold a stored false.
TEST(AppController, StartsIdleAndReadsTheOnlineModeOnceItHasPreferences)
{
    dbtest::StartupDatabase db;
    // The deleter does nothing because the StartupDatabase owns the object; it is declared first
    // and so outlives the client and the controller.
    const std::shared_ptr<db::AppDatabase> shared(db.database.get(), [](db::AppDatabase*) {});
    MetadataProxyClient::Setup setup;
    setup.database = shared;
    MetadataProxyClient client(std::move(setup));
    AppController controller(shared, &client);
    EXPECT_FALSE(controller.isBusy());
    EXPECT_EQ(controller.metadataClient(), &client);
    EXPECT_EQ(&controller.database(), db.database.get());
    EXPECT_EQ(controller.intakeCounts(), db::PathIntakeCounts{});
    EXPECT_TRUE(controller.itemIds().isEmpty());
    EXPECT_TRUE(controller.itemsById().isEmpty());

    EXPECT_TRUE(syncWait(controller.useOnlineMode())) << "no preferences yet";
    auto prefs = std::make_shared<MemoryPreferences>();
    controller.setPreferences(prefs);
    EXPECT_TRUE(syncWait(controller.useOnlineMode())) << "unset";
    prefs->values.insert(QStringLiteral("use_online_mode"), false);
    EXPECT_FALSE(syncWait(controller.useOnlineMode()));

    QSignalSpy busy(&controller, &AppController::busyChanged);
    controller.setBusy(true);
    controller.setBusy(true);
    controller.setBusy(false);
    // Three calls give two signals: the second true changes nothing, so the recorded values are
    // true, then false.
    ASSERT_EQ(busy.count(), 2) << "only changes are announced";
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    EXPECT_FALSE(busy.at(1).at(0).toBool());
}

}  // namespace
}  // namespace pel::app
