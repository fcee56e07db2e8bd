// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/DbErrors.h"
#include "database/access/Preflight.h"
#include "database/access/PoolRun.h"
#include "database/access/SqlText.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;
using pel::db::syncWait;
#define await(x) syncWait(x)

class PreflightTest : public ::testing::Test {
protected:
    pel::test::TempDir dir;
    pel::test::InMemorySecureStore store;

    DatabaseLocations locations()
    {
        return {dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                dir.filePath(QStringLiteral("old"))};
    }
    QString dbPath() { return dir.filePath(QStringLiteral("app/pelorin.sqlite")); }
    PreflightContext context()
    {
        return PreflightContext{DatabaseFiles(locations()), store,
                                KeyReadTimings{std::chrono::milliseconds(50), std::chrono::milliseconds(1)}};
    }
    QString storeKey(const QByteArray& key)
    {
        store.write(QString::fromLatin1(kDbKeyEntry), QString::fromLatin1(key.toBase64()));
        return keyHex(key);
    }
    void setAge(const QString& path, qint64 secs)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-secs), QFileDevice::FileModificationTime));
    }
};

TEST_F(PreflightTest, PlainFileIsEncryptedInPlaceKeepingItsVersion)
{
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    dbtest::makePlainDatabase(dbPath(), 42);
    dbtest::LogCapture log;
    await(preflightDatabase(context()));  // no key yet: one is made for the plain file

    ASSERT_EQ(store.entries().size(), 1);
    const QString hex = keyHex(decodeStoredKey(store.entries().value(QString::fromLatin1(kDbKeyEntry))));
    EXPECT_FALSE(isPlaintextSqliteFile(dbPath()));
    EXPECT_TRUE(isPlaintextSqliteFile(dbPath() + QStringLiteral(".pre-encryption.bak")));
    EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral(".encrypting.tmp")));
    SqliteConnection c;
    c.open(dbPath());
    c.applyKey(hex);
    EXPECT_EQ(readUserVersion(c), 42);
    const auto rows = c.query(QStringLiteral("SELECT name FROM t ORDER BY id"));
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[1][0].text(), QStringLiteral("b's"));

    QStringList steps;
    for (const QString& l : log.lines())
        if (l.startsWith(QStringLiteral("[db-migrate] step ")))
            steps << l.left(22);
    EXPECT_EQ(steps, (QStringList{"[db-migrate] step 1/4:", "[db-migrate] step 2/4:", "[db-migrate] step 3/4:",
                                  "[db-migrate] step 4/4:"}));
    for (const QString& l : log.lines())
        EXPECT_FALSE(l.contains(hex)) << "the key never reaches the log";
}

TEST_F(PreflightTest, SecondConversionKeepsTheOldBackupAndStaleCopyIsRemoved)
{
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    const QString hex = storeKey(QByteArray(32, '\x11'));
    dir.write(QStringLiteral("app/pelorin.sqlite.pre-encryption.bak"), "older backup");
    dir.write(QStringLiteral("app/pelorin.sqlite.encrypting.tmp"), "stale");
    dbtest::makePlainDatabase(dbPath());
    dbtest::LogCapture log;
    await(preflightDatabase(context()));
    EXPECT_TRUE(log.contains(QStringLiteral("[db-migrate] removing stale tmp ")));
    QFile older(dbPath() + QStringLiteral(".pre-encryption.bak"));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("older backup"));
    const QStringList stamped =
        QDir(dir.filePath(QStringLiteral("app"))).entryList({QStringLiteral("pelorin.sqlite.pre-encryption.bak.*")});
    ASSERT_EQ(stamped.size(), 1);
    EXPECT_TRUE(isPlaintextSqliteFile(dir.filePath(QStringLiteral("app/") + stamped[0])));
    EXPECT_NO_THROW(testDatabaseKey(dbPath(), hex));
}

TEST_F(PreflightTest, EncryptedFileWithoutKeyOrWithWrongKey)
{
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    dbtest::makeEncryptedDatabase(dbPath(), keyHex(QByteArray(32, '\x01')));
    EXPECT_THROW(await(preflightDatabase(context())), DbKeyUnavailableException);
    EXPECT_TRUE(store.entries().isEmpty());

    storeKey(QByteArray(32, '\x02'));
    try {
        await(preflightDatabase(context()));
        FAIL();
    } catch (const DbPreflightFailure& f) {
        EXPECT_EQ(f.code(), QStringLiteral("open-failed"));
        EXPECT_EQ(f.message(), QStringLiteral("The database could not be unlocked with the stored encryption key."));
    }
    storeKey(QByteArray(32, '\x01'));
    EXPECT_NO_THROW(await(preflightDatabase(context())));
}

TEST_F(PreflightTest, ShortFileIsNotPlainAndFailsTheKeyTest)
{
    dir.write(QStringLiteral("app/pelorin.sqlite"), "SQLite");
    EXPECT_FALSE(isPlaintextSqliteFile(dbPath()));
    dir.write(QStringLiteral("app/empty"), "");
    EXPECT_FALSE(isPlaintextSqliteFile(dir.filePath(QStringLiteral("app/empty"))));
    EXPECT_FALSE(isPlaintextSqliteFile(dir.filePath(QStringLiteral("app/missing"))));
}

TEST_F(PreflightTest, FailedConversionLeavesThePlainFileAlone)
{
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    dir.write(QStringLiteral("app/pelorin.sqlite"), QByteArray("SQLite format 3\0", 16) + QByteArray(200, 'z'));
    const QByteArray before = QByteArray("SQLite format 3\0", 16) + QByteArray(200, 'z');
    dbtest::LogCapture log;
    try {
        encryptDatabaseInPlace(dbPath(), keyHex(QByteArray(32, '\x03')));
        FAIL();
    } catch (const DbPreflightFailure& f) {
        EXPECT_EQ(f.code(), QStringLiteral("migration-failed"));
        EXPECT_EQ(f.message(), QStringLiteral("Migrating the unencrypted database to encrypted storage failed."));
    }
    QFile f(dbPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral(".encrypting.tmp")));
    EXPECT_TRUE(log.contains(QStringLiteral("[db-migrate] FAILED — original left untouched: ")));
}

TEST_F(PreflightTest, PurgeZeroesOnlyBackupsAWeekOld)
{
    const QString bak = dbPath() + QStringLiteral(".pre-encryption.bak");
    dir.write(QStringLiteral("app/pelorin.sqlite.pre-encryption.bak"), QByteArray(5'000'000, 'q'));
    setAge(bak, 7 * 86400 - 3600);
    purgePreEncryptionBackup(dbPath());
    EXPECT_TRUE(QFile::exists(bak));
    setAge(bak, 9 * 86400);
    dbtest::LogCapture log;
    purgePreEncryptionBackup(dbPath());
    EXPECT_FALSE(QFile::exists(bak));
    EXPECT_TRUE(
        log.contains(QStringLiteral("preflightDatabase: purged stale pre-encryption backup (4.8 MB, 9 days old)")));
}

TEST_F(PreflightTest, SidelineTwiceAndBridgeFilesGo)
{
    dir.write(QStringLiteral("app/pelorin.sqlite"), "db1");
    dir.write(QStringLiteral("app/pelorin.sqlite-wal"), "w");
    DatabaseFiles files(locations());
    EXPECT_EQ(sidelineDatabase(files), dbPath() + QStringLiteral(".bak"));
    EXPECT_TRUE(QFile::exists(dbPath() + QStringLiteral(".bak-wal")));
    dir.write(QStringLiteral("app/pelorin.sqlite"), "db2");
    const auto second = sidelineDatabase(files);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->startsWith(dbPath() + QStringLiteral(".bak-")));
    EXPECT_FALSE(sidelineDatabase(files).has_value());

    dir.write(QStringLiteral("app/.pel_db_key"), "k");
    dir.write(QStringLiteral("docs/.pel_db_key"), "k");
    dbtest::LogCapture log;
    await(preflightDatabase(context()));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("app/.pel_db_key"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("docs/.pel_db_key"))));
    EXPECT_TRUE(log.contains(QStringLiteral("Cleaned up stale .pel_db_key bridge file")));
    EXPECT_TRUE(log.contains(QStringLiteral("Cleaned up stale legacy .pel_db_key bridge file")));
    EXPECT_EQ(store.entries().size(), 1) << "no database: a key is made";
}
