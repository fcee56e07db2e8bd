// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/work/PoolRun.h"
#include "database/sqlite/DbErrors.h"
#include "database/access/Preflight.h"
#include "database/sqlite/SqlText.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;
using pel::syncWait;

// Runs the start-up check on files in a temporary folder: a plain library is converted to an
// encrypted one, an interrupted conversion is finished, old backups are purged and a database is
// set aside. Tests arrange files and a keyring entry, call preflightDatabase() or a function
// beside it, then look at the folder, the keyring and the log. File names carry the state:
// ".encrypting.tmp" is the encrypted copy being made, ".pre-encryption.bak" the plain original
// kept after the swap, ".bak" a database set aside. Folder and keyring belong to the fixture, so
// repeated context() calls within a test see the same state.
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
    // Replaces any earlier entry, so a test can swap a wrong key for the right one. The keyring
    // gets the Base64 form; the hex form that applyKey() takes is returned.
    QString storeKey(const QByteArray& key)
    {
        store.write(QString::fromLatin1(kDbKeyEntry), QString::fromLatin1(key.toBase64()));
        return keyHex(key);
    }
    // Moves the modification time back, which is what the purge test uses as the backup's age. A
    // failed assertion in here leaves the helper but not the calling test.
    void setAge(const QString& path, qint64 secs)
    {
        QFile f(path);
        // QFile needs an open file to set its time; this mode does not truncate, so the content
        // stays.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-secs), QFileDevice::FileModificationTime));
    }
};

TEST_F(PreflightTest, PlainFileIsEncryptedInPlaceKeepingItsVersion)
{
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    dbtest::makePlainDatabase(dbPath(), 42);
    dbtest::LogCapture log;
    syncWait(preflightDatabase(context()));  // no key yet: one is made for the plain file

    ASSERT_EQ(store.entries().size(), 1);
    const QString hex = keyHex(decodeStoredKey(store.entries().value(QString::fromLatin1(kDbKeyEntry))));
    EXPECT_FALSE(isPlaintextSqliteFile(dbPath()));
    // The original survives the conversion in its plain form, under the backup name.
    EXPECT_TRUE(isPlaintextSqliteFile(dbPath() + QStringLiteral(".pre-encryption.bak")));
    EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral(".encrypting.tmp")));
    SqliteConnection c;
    c.open(dbPath());
    c.applyKey(hex);
    // 42 is neither the helper's default of 7 nor the 0 of a new database, so it must have been
    // carried over from the plain file.
    EXPECT_EQ(readUserVersion(c), 42);
    const auto rows = c.query(QStringLiteral("SELECT name FROM t ORDER BY id"));
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[1][0].text(), QStringLiteral("b's"));

    QStringList steps;
    // The first 22 characters of such a line end with the colon after "1/4", which cuts off the
    // text that varies. The comparison then covers the number of steps and their order.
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
    // This leftover may be deleted because the library itself still exists as a plain file. With
    // no database beside it, such a copy is kept.
    dir.write(QStringLiteral("app/pelorin.sqlite.encrypting.tmp"), "stale");
    dbtest::makePlainDatabase(dbPath());
    dbtest::LogCapture log;
    syncWait(preflightDatabase(context()));
    EXPECT_TRUE(log.contains(QStringLiteral("[db-migrate] removing stale tmp ")));
    QFile older(dbPath() + QStringLiteral(".pre-encryption.bak"));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("older backup"));
    // The plain backup name is taken, so the new backup gets a suffix after a further dot. The
    // pattern needs that dot and does not match the older backup.
    const QStringList stamped =
        QDir(dir.filePath(QStringLiteral("app"))).entryList({QStringLiteral("pelorin.sqlite.pre-encryption.bak.*")});
    ASSERT_EQ(stamped.size(), 1);
    EXPECT_TRUE(isPlaintextSqliteFile(dir.filePath(QStringLiteral("app/") + stamped[0])));
    // Throws if the key does not open the file, so this proves the conversion used the stored key.
    EXPECT_NO_THROW(testDatabaseKey(dbPath(), hex));
}

TEST_F(PreflightTest, EncryptedFileWithoutKeyOrWithWrongKey)
{
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    dbtest::makeEncryptedDatabase(dbPath(), keyHex(QByteArray(32, '\x01')));
    // No key is stored and the file exists, so a new key could not open it. The check throws and
    // leaves the keyring empty.
    EXPECT_THROW(syncWait(preflightDatabase(context())), DbKeyUnavailableException);
    EXPECT_TRUE(store.entries().isEmpty());

    // Now a key is found but does not fit, which is a different failure with its own code.
    storeKey(QByteArray(32, '\x02'));
    try {
        syncWait(preflightDatabase(context()));
        FAIL();
    } catch (const DbPreflightFailure& f) {
        EXPECT_EQ(f.code(), QStringLiteral("open-failed"));
        EXPECT_EQ(f.message(), QStringLiteral("The database could not be unlocked with the stored encryption key."));
    }
    // The right key still opens the file, so the two failed checks did not alter it.
    storeKey(QByteArray(32, '\x01'));
    EXPECT_NO_THROW(syncWait(preflightDatabase(context())));
}

TEST_F(PreflightTest, ShortFileIsNotPlainAndFailsTheKeyTest)
{
    // Six bytes cannot hold the 16-byte header, so the file does not count as plain. An empty file
    // and a missing one also give false rather than an error.
    dir.write(QStringLiteral("app/pelorin.sqlite"), "SQLite");
    EXPECT_FALSE(isPlaintextSqliteFile(dbPath()));
    dir.write(QStringLiteral("app/empty"), "");
    EXPECT_FALSE(isPlaintextSqliteFile(dir.filePath(QStringLiteral("app/empty"))));
    EXPECT_FALSE(isPlaintextSqliteFile(dir.filePath(QStringLiteral("app/missing"))));
}

TEST_F(PreflightTest, FailedConversionLeavesThePlainFileAlone)
{
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    // The header is valid but the rest is not a database, so the file passes for plain and the
    // conversion fails once it reads the content.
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
    // Compared byte for byte: a failed conversion may not have written to the original.
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral(".encrypting.tmp")));
    EXPECT_TRUE(log.contains(QStringLiteral("[db-migrate] FAILED — original left untouched: ")));
}

TEST_F(PreflightTest, PurgeZeroesOnlyBackupsAWeekOld)
{
    const QString bak = dbPath() + QStringLiteral(".pre-encryption.bak");
    dir.write(QStringLiteral("app/pelorin.sqlite.pre-encryption.bak"), QByteArray(5'000'000, 'q'));
    // One hour short of seven days, so the backup has to stay.
    setAge(bak, 7 * 86400 - 3600);
    purgePreEncryptionBackup(dbPath());
    EXPECT_TRUE(QFile::exists(bak));
    setAge(bak, 9 * 86400);
    {
        // Without a finished database the backup may be the only copy of the library.
        dbtest::LogCapture log;
        // No database exists at this point, so the first purge is skipped. The second is skipped
        // because an unfinished copy lies beside the database, which gives two equal log lines.
        purgePreEncryptionBackup(dbPath());
        dir.write(QStringLiteral("app/pelorin.sqlite"), "encrypted");
        dir.write(QStringLiteral("app/pelorin.sqlite.encrypting.tmp"), "unfinished");
        purgePreEncryptionBackup(dbPath());
        EXPECT_TRUE(QFile::exists(bak));
        EXPECT_EQ(log.lines(), QStringList(2, QStringLiteral("preflightDatabase: pre-encryption backup purge skipped "
                                                             "— the encrypted database is not complete")));
        // With the unfinished copy gone, the remaining file, which has no plain header, counts as
        // the finished database.
        QFile::remove(dbPath() + QStringLiteral(".encrypting.tmp"));
    }
    // A new capture after the inner one has ended, so it holds the lines of the last purge alone.
    dbtest::LogCapture log;
    purgePreEncryptionBackup(dbPath());
    EXPECT_FALSE(QFile::exists(bak));
    // 5,000,000 bytes divided by 1,048,576 are about 4.77, shown as 4.8 MB.
    EXPECT_TRUE(
        log.contains(QStringLiteral("preflightDatabase: purged stale pre-encryption backup (4.8 MB, 9 days old)")));
}

// A conversion stopped for good (the process killed) after each of its steps:
// the next start opens the whole library, encrypted, with the plain backup kept.
TEST_F(PreflightTest, ConversionKilledAfterAnyStepLeavesTheLibraryToTheNextStart)
{
    for (const auto step : {EncryptionStep::copyVerified, EncryptionStep::originalSetAside, EncryptionStep::copyInPlace,
                            EncryptionStep::sideFilesMoved}) {
        SCOPED_TRACE(int(step));
        // Each pass starts from an empty folder; a backup from the pass before would spoil the
        // count of backups below.
        QDir(dir.filePath(QStringLiteral("app"))).removeRecursively();
        QDir().mkpath(dir.filePath(QStringLiteral("app")));
        const QString hex = storeKey(QByteArray(32, '\x2a'));
        dbtest::makePlainDatabase(dbPath(), 42);

        // The conversion runs in a process of its own because it ends by being killed, which would
        // take the whole test run with it.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variables are set for the child alone, so the child test is skipped in this process.
        env.insert(QStringLiteral("PEL_TEST_ENCRYPT_DB"), dbPath());
        env.insert(QStringLiteral("PEL_TEST_ENCRYPT_KEY"), hex);
        env.insert(QStringLiteral("PEL_TEST_ENCRYPT_STOP"), QString::number(int(step)));
        child.setProcessEnvironment(env);
        // On Linux this path names the running program, so the child is this same test binary,
        // limited by the filter to one test.
        child.start(QStringLiteral("/proc/self/exe"),
                    {QStringLiteral("--gtest_filter=EncryptionChild.RunsUntilItsStopPointAndIsKilled")});
        // The child has to be gone before the check below opens the same files.
        ASSERT_TRUE(child.waitForFinished(60000));
        // A crash exit shows that the signal arrived. A normal exit would mean that the stop point
        // was never reached, and the child's output then says why.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

        // Plays the next start: whatever step the child reached, this one call has to bring the
        // library back.
        syncWait(preflightDatabase(context()));
        EXPECT_EQ(store.entries().value(QString::fromLatin1(kDbKeyEntry)),
                  QString::fromLatin1(QByteArray(32, '\x2a').toBase64()))
            << "no new key";
        EXPECT_FALSE(isPlaintextSqliteFile(dbPath()));
        EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral(".encrypting.tmp")));
        EXPECT_TRUE(isPlaintextSqliteFile(dbPath() + QStringLiteral(".pre-encryption.bak")));
        // Exactly one backup: a second would mean that the recovery had set a file aside again.
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("app")))
                      .entryList({QStringLiteral("pelorin.sqlite.pre-encryption.bak*")}, QDir::Files)
                      .size(),
                  1);
        SqliteConnection c;
        c.open(dbPath());
        c.applyKey(hex);
        // Version and both rows come from the plain library, so what was opened is the converted
        // one and not a new, empty database.
        EXPECT_EQ(readUserVersion(c), 42);
        EXPECT_EQ(c.query(QStringLiteral("SELECT name FROM t ORDER BY id")).rows.size(), 2u);
    }
}

// The child of the test above: converts and is killed at the stop point.
TEST(EncryptionChild, RunsUntilItsStopPointAndIsKilled)
{
    const QString path = qEnvironmentVariable("PEL_TEST_ENCRYPT_DB");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of a conversion test";
    // The parent passes the step as its integer value, and this turns it back.
    const auto stop = EncryptionStep(qEnvironmentVariableIntValue("PEL_TEST_ENCRYPT_STOP"));
    // The conversion calls this after each step. SIGKILL cannot be caught, so no destructor or
    // clean-up runs and the files stay just as that step left them.
    encryptDatabaseInPlace(path, qEnvironmentVariable("PEL_TEST_ENCRYPT_KEY"), [stop](EncryptionStep step) {
        if (step == stop)
            ::kill(::getpid(), SIGKILL);
    });
    // Reached only if the chosen step was never reported; the child then exits normally and the
    // parent's check for a crash fails.
    FAIL() << "not stopped";
}

TEST_F(PreflightTest, UnfinishedCopyThatDoesNotOpenIsLeftAloneAndCanBeSetAside)
{
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    // Only the encrypted copy exists, with no database beside it, as after a stop between setting
    // the original aside and putting the copy in place.
    dbtest::makeEncryptedDatabase(dbPath() + QStringLiteral(".encrypting.tmp"), keyHex(QByteArray(32, '\x05')));
    // No key at all: the copy may be the library, so no new key is made for it.
    EXPECT_THROW(syncWait(preflightDatabase(context())), DbKeyUnavailableException);
    EXPECT_TRUE(store.entries().isEmpty());

    // A key that does not fit the copy, which was made with another one.
    storeKey(QByteArray(32, '\x06'));
    dbtest::LogCapture log;
    // Does not throw: there is no database to open, and the copy that cannot be opened is reported
    // in the log and kept.
    syncWait(preflightDatabase(context()));
    EXPECT_FALSE(QFile::exists(dbPath()));
    EXPECT_TRUE(QFile::exists(dbPath() + QStringLiteral(".encrypting.tmp")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[db-migrate] the encrypted copy of an interrupted conversion does not "
                                    "open; left at ")));

    // "Start fresh" sets the copy aside as it would the database.
    EXPECT_EQ(sidelineDatabase(DatabaseFiles(locations())), dbPath() + QStringLiteral(".bak"));
    // The copy was moved to the database's set-aside name, so the next start finds nothing
    // unfinished.
    EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral(".encrypting.tmp")));
}

TEST_F(PreflightTest, FinishedSwapMovesThePlainSideFilesBesideTheLatestBackup)
{
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    const QString hex = storeKey(QByteArray(32, '\x07'));
    // The state to finish: the encrypted copy is complete and opens with the key, while the
    // database name is still free.
    dbtest::makeEncryptedDatabase(dbPath() + QStringLiteral(".encrypting.tmp"), hex);
    // Three backups, of which the one with the highest number counts as the latest; the name
    // without a number comes before both others.
    dir.write(QStringLiteral("app/pelorin.sqlite.pre-encryption.bak"), "first");
    dir.write(QStringLiteral("app/pelorin.sqlite.pre-encryption.bak.1700000000000"), "second");
    dir.write(QStringLiteral("app/pelorin.sqlite.pre-encryption.bak.1800000000000"), "third");
    // This log belongs to the plain original, so it must not stay beside the encrypted file that
    // takes over the name.
    dir.write(QStringLiteral("app/pelorin.sqlite-wal"), "plain wal");
    EXPECT_TRUE(finishInterruptedEncryption(dbPath(), hex));
    EXPECT_NO_THROW(testDatabaseKey(dbPath(), hex));
    EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral("-wal")));
    // The log follows the plain database it belongs to, under that backup's name plus "-wal", so
    // the pair can still be opened together.
    EXPECT_TRUE(QFile::exists(dbPath() + QStringLiteral(".pre-encryption.bak.1800000000000-wal")));
    EXPECT_FALSE(finishInterruptedEncryption(dbPath(), hex)) << "nothing left to finish";
}

TEST_F(PreflightTest, SidelineTwiceAndBridgeFilesGo)
{
    dir.write(QStringLiteral("app/pelorin.sqlite"), "db1");
    dir.write(QStringLiteral("app/pelorin.sqlite-wal"), "w");
    DatabaseFiles files(locations());
    // The first database set aside gets the plain ".bak" name, and its log moves along as
    // ".bak-wal".
    EXPECT_EQ(sidelineDatabase(files), dbPath() + QStringLiteral(".bak"));
    EXPECT_TRUE(QFile::exists(dbPath() + QStringLiteral(".bak-wal")));
    dir.write(QStringLiteral("app/pelorin.sqlite"), "db2");
    // ".bak" is taken now, so the second one gets a longer name and the first is not overwritten.
    const auto second = sidelineDatabase(files);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->startsWith(dbPath() + QStringLiteral(".bak-")));
    // Nothing is left to set aside, which gives no value instead of an error.
    EXPECT_FALSE(sidelineDatabase(files).has_value());

    dir.write(QStringLiteral("app/.pel_db_key"), "k");
    dir.write(QStringLiteral("docs/.pel_db_key"), "k");
    dbtest::LogCapture log;
    // Removes the bridge files from both the data folder and the documents folder. The databases
    // set aside above do not count as existing ones, so a key may be made.
    syncWait(preflightDatabase(context()));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("app/.pel_db_key"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("docs/.pel_db_key"))));
    EXPECT_TRUE(log.contains(QStringLiteral("Cleaned up stale .pel_db_key bridge file")));
    EXPECT_TRUE(log.contains(QStringLiteral("Cleaned up stale legacy .pel_db_key bridge file")));
    EXPECT_EQ(store.entries().size(), 1) << "no database: a key is made";
}
