// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/state/ProviderErrors.h"
#include "database/state/DatabaseProviders.h"
#include "library/metadata/MetadataProxyClient.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/database/state/CountingSummaryLoader.h"

#include <gtest/gtest.h>

using namespace pel;

TEST(MetadataProviders, TheScopeMakesTheClientOnceAndDisposesIt)
{
    dbtest::StartupDatabase db;
    test::CountingSummaryLoader summaries;
    db::DatabaseProviders providers(summaries);
    EXPECT_THROW(providers.metadataProxyClient(), ProviderNotReady);
    providers.database.install(std::shared_ptr<db::AppDatabase>(db.database.get(), [](db::AppDatabase*) {}));
    EXPECT_THROW(providers.metadataProxyClient(), ProviderNotReady) << "no factory installed";
    int made = 0;
    bool disposed = false;
    providers.setMetadataClientFactory([&](std::shared_ptr<db::AppDatabase> database) {
        ++made;
        MetadataProxyClient::Setup setup;
        setup.database = std::move(database);
        auto client = std::make_shared<MetadataProxyClient>(std::move(setup));
        return db::MetadataClientInstall{client, [&disposed] { disposed = true; }};
    });
    MetadataProxyClient& client = providers.metadataProxyClient();
    EXPECT_EQ(&client, &providers.metadataProxyClient());
    EXPECT_EQ(&client.database(), db.database.get());
    EXPECT_EQ(made, 1);
    providers.dispose();
    EXPECT_TRUE(disposed);
}
