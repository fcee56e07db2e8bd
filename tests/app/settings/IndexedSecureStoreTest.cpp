// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/IndexedSecureStore.h"

#include "app/settings/PreferencesStore.h"
#include "core/work/PoolRun.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace pel {
namespace {

using pel::syncWait;
using Status = SecureResult::Status;

// Runs an IndexedSecureStore over an in-memory keyring and a preferences file, and checks that the
// list of key names it keeps follows what the keyring holds. Names go to the preferences, values
// only to the keyring. The store works on references to both, so it is declared after them and
// destroyed first.
class IndexedSecureStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::unique_ptr<PreferencesStore> prefs = PreferencesStore::load(dir.filePath(QStringLiteral("preferences.json")));
    test::InMemorySecureStore keyring;
    IndexedSecureStore store{keyring, *prefs};
};

TEST_F(IndexedSecureStoreTest, WrittenKeysAreIndexedByNameOnly)
{
    ASSERT_TRUE(syncWait(store.write(QStringLiteral("app_db_key"), QStringLiteral("s3cret-value"))).ok());
    ASSERT_TRUE(syncWait(store.write(QStringLiteral("plex_token"), QStringLiteral("tok-123456"))).ok());
    // The third write repeats app_db_key, so the index must still hold two names.
    ASSERT_TRUE(syncWait(store.write(QStringLiteral("app_db_key"), QStringLiteral("s3cret-other"))).ok());
    EXPECT_EQ(store.indexedKeys(), (QStringList{QStringLiteral("app_db_key"), QStringLiteral("plex_token")}));
    EXPECT_EQ(syncWait(store.read(QStringLiteral("plex_token"))).value, QStringLiteral("tok-123456"));
    // The raw read below proves something only once the index has reached the file.
    syncWait(prefs->flush());
    QFile file(prefs->path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("plex_token"));
    EXPECT_FALSE(text.contains("tok-123456"));
    // Both values of app_db_key begin with this text, so one check covers the old and the new one.
    EXPECT_FALSE(text.contains("s3cret"));
}

TEST_F(IndexedSecureStoreTest, AFailedFirstWriteLeavesNoNameBehind)
{
    keyring.failWith(QStringLiteral("webhook_secret"), Status::TimedOut);
    EXPECT_EQ(syncWait(store.write(QStringLiteral("webhook_secret"), QStringLiteral("x1234"))).status,
              Status::TimedOut);
    EXPECT_TRUE(store.indexedKeys().isEmpty());
}

TEST_F(IndexedSecureStoreTest, RemoveAllDeletesEveryIndexedKeyAndKeepsTheStubbornOnes)
{
    for (const char* k : {"a_key", "b_key", "c_key"})
        ASSERT_TRUE(syncWait(store.write(QString::fromLatin1(k), QStringLiteral("value"))).ok());
    syncWait(keyring.remove(QStringLiteral("b_key")));  // already gone from the keyring
    keyring.failWith(QStringLiteral("c_key"), Status::Error);
    // a_key is deleted, b_key counts as removed because it is already missing, and c_key fails, so
    // it alone is returned and stays indexed for the next call.
    EXPECT_EQ(syncWait(store.removeAll()), QStringList{QStringLiteral("c_key")});
    EXPECT_EQ(store.indexedKeys(), QStringList{QStringLiteral("c_key")});
    EXPECT_FALSE(keyring.entries().contains(QStringLiteral("a_key")));
    keyring.clearFailures();
    EXPECT_TRUE(syncWait(store.removeAll()).isEmpty());
    EXPECT_TRUE(store.indexedKeys().isEmpty());
    EXPECT_TRUE(keyring.entries().isEmpty());
}

}  // namespace
}  // namespace pel
