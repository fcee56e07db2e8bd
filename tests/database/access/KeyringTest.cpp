// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/AppDatabase.h"
#include "database/access/Preflight.h"
#include "tests/database/access/DbTestHelpers.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;

// The real Secret Service: the pre-flight makes the key there, and the
// database opened afterwards finds and uses the same key.
TEST(DatabaseKeyring, KeyMadeInTheKeyringOpensTheDatabaseAgain)
{
    // Stops the test before it touches a keyring when no session bus is there.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        << "needs a D-Bus session: run through make test or scripts/with-test-session.sh";
    // A random name for every run keeps the entry apart from real ones and from runs in parallel.
    KeychainSecureStore store(QStringLiteral("pelorin-db-tests-") + QUuid::createUuid().toString(QUuid::Id128));
    pel::test::TempDir dir;
    // No documents folder and no older folder, so nothing can be copied in.
    const DatabaseLocations locations{dir.filePath(QStringLiteral("app")), std::nullopt, QString()};

    syncWait(preflightDatabase(PreflightContext{DatabaseFiles(locations), store}));
    const SecureResult stored = syncWait(store.read(QString::fromLatin1(kDbKeyEntry)));
    ASSERT_TRUE(stored.ok()) << stored.error.toStdString();
    EXPECT_EQ(stored.value.size(), 44);

    for (int run = 0; run < 2; ++run) {
        DatabaseOpenConfig config;
        config.locations = locations;
        config.store = &store;
        AppDatabase db(createLazyDatabaseConnection(config));
        syncWait(db.runStatement(QStringLiteral("CREATE TABLE IF NOT EXISTS probe (n INTEGER)")));
        syncWait(db.runStatement(QStringLiteral("INSERT INTO probe VALUES (1)")));
        // The table outlives the first object: the count is 1, then 2, which needs the second run
        // to open the same file with the same key.
        EXPECT_EQ(syncWait(db.select(QStringLiteral("SELECT count(*) FROM probe"))).rows[0][0].integer(), run + 1);
        db.close();
    }
    EXPECT_EQ(syncWait(store.read(QString::fromLatin1(kDbKeyEntry))).value, stored.value) << "the key never changes";
    // Now an encrypted file exists as well, and the check has to accept it with the stored key.
    syncWait(preflightDatabase(PreflightContext{DatabaseFiles(locations), store}));
    // The keyring outlasts the temporary folder, so the entry is removed by hand.
    EXPECT_TRUE(syncWait(store.remove(QString::fromLatin1(kDbKeyEntry))).ok());
}
