// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/work/PoolRun.h"
#include "database/access/DatabaseFiles.h"
#include "database/access/DatabaseKey.h"
#include "database/sqlite/DbErrors.h"
#include "database/sqlite/SqlText.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include "core/log/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPromise>
#include <QUuid>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;
using pel::syncWait;

namespace {

// Checks how the database key is found, made and kept, and how the database file is located or
// copied over from an older folder. Tests of DatabaseKeyService give it a keyring double and a
// ready answer to whether a database exists; syncWait() runs the coroutine to its end, and the
// result, the keyring's content and the captured log are then compared. SilentStore needs
// answerLate() before it is destroyed, because its suspended reads still use it. The file tests
// lay out small files in a temporary folder, let DatabaseFiles resolve the path and look at what
// is on disk afterwards.
KeyReadTimings fastTimings()
{
    // Kept short because a failing read is tried three times, so with a silent keyring the waits
    // add up in full.
    return {std::chrono::milliseconds(50), std::chrono::milliseconds(5)};
}

DatabaseExistsTest answer(bool v)
{
    // The lambda's coroutine reads v through the closure, not from a copy of its own. QCoro tasks
    // start at once, so v has been read before the call returns and the closure may go.
    return [v]() -> QCoro::Task<bool> { co_return v; };
}

// A keyring that answers reads only when told to (after every time-out of
// the test has passed); writes go through.
class SilentStore final : public SecureStore {
public:
    // Starts the promise so that its future counts as running and unfinished until answerLate().
    SilentStore() { m_answer.start(); }
    QCoro::Task<SecureResult> read(const QString&) override
    {
        // Counted before the first suspension, so a read shows up in waiting() as soon as it is
        // called, even if its caller later gives up on it.
        ++m_waiting;
        QFuture<void> answered = m_answer.future();
        co_await answered;
        // Runs after the resume and touches the store, which therefore has to outlive every
        // suspended read.
        --m_waiting;
        co_return SecureResult::failure(SecureResult::Status::Error, QStringLiteral("too late"));
    }
    // Answers the reads that the key service gave up on, and waits until
    // they have ended: nothing of them outlives the test.
    void answerLate()
    {
        // All reads wait on this one promise, so a single finish() releases them together. A read
        // started afterwards would not wait at all.
        m_answer.finish();
        // Finishing the promise only makes the reads ready; they resume from the event loop. The
        // wait gives up silently after a minute, so callers check waiting() themselves.
        dbtest::spinUntil([this] { return m_waiting == 0; }, 60000);
        // processEvents() does not reliably carry out deleteLater() requests made outside a
        // running event loop, so the pending ones, for any object, are sent here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int waiting() const { return m_waiting; }
    QCoro::Task<SecureResult> write(const QString& k, const QString& v) override
    {
        // Recorded so that a test can show that no key was written after reads that timed out.
        written.insert(k, v);
        co_return SecureResult::success();
    }
    QCoro::Task<SecureResult> remove(const QString&) override { co_return SecureResult::success(); }
    QHash<QString, QString> written;

private:
    QPromise<void> m_answer;
    int m_waiting = 0;
};

// No entry on read; every write fails.
class ReadOnlyStore final : public SecureStore {
public:
    QCoro::Task<SecureResult> read(const QString&) override
    {
        // NotFound, unlike an error, lets the key service go on to make a key, which is how a test
        // reaches the failing write.
        co_return SecureResult::failure(SecureResult::Status::NotFound, QStringLiteral("No such entry"));
    }
    QCoro::Task<SecureResult> write(const QString&, const QString&) override
    {
        // This text comes back at the end of the exception message that WriteFailureAndBadBase64
        // compares.
        co_return SecureResult::failure(SecureResult::Status::Error, QStringLiteral("collection locked"));
    }
    QCoro::Task<SecureResult> remove(const QString&) override { co_return SecureResult::success(); }
};

}  // namespace

TEST(SqlText, HeaderQuotesAndKeyForms)
{
    // The text has 15 characters and the sixteenth byte is a NUL. The explicit length keeps it;
    // without a length QByteArray would stop before it.
    QByteArray header("SQLite format 3\0", 16);
    EXPECT_TRUE(hasPlainSqliteHeader(header + "rest"));
    EXPECT_TRUE(hasPlainSqliteHeader(header));
    // The edges of the check: exactly 16 bytes are enough, 15 are not, and a last byte other than
    // NUL is refused.
    EXPECT_FALSE(hasPlainSqliteHeader(header.left(15)));
    EXPECT_FALSE(hasPlainSqliteHeader(QByteArray("SQLite format 3x", 16)));
    EXPECT_FALSE(hasPlainSqliteHeader({}));
    EXPECT_EQ(escapeSqlQuotes(QStringLiteral("it's a 'x'")), QStringLiteral("it''s a ''x''"));
    // The length of 3 keeps the trailing zero byte. Each byte gives two lowercase digits, so 0x0a
    // becomes "0a" and not "a".
    EXPECT_EQ(keyHex(QByteArray("\x0a\xff\x00", 3)), QStringLiteral("0aff00"));
    EXPECT_EQ(keyPragma(QStringLiteral("0aff")), QStringLiteral("PRAGMA key = \"x'0aff'\";"));
}

TEST(DatabaseKey, DecisionTable)
{
    EXPECT_EQ(syncWait(decideDbKeyAction(true, {})), DbKeyAction::useExisting);
    // Without an existence test it is unknown whether a database exists, and that counts like a
    // yes. A key is generated only when none was found and the answer is a definite no.
    EXPECT_EQ(syncWait(decideDbKeyAction(false, {})), DbKeyAction::failUnavailable);
    EXPECT_EQ(syncWait(decideDbKeyAction(false, answer(true))), DbKeyAction::failUnavailable);
    EXPECT_EQ(syncWait(decideDbKeyAction(false, answer(false))), DbKeyAction::generate);
    EXPECT_EQ(dbKeyActionText(DbKeyAction::generate), QStringLiteral("DbKeyAction.generate"));
}

TEST(DatabaseKey, StoredKeyIsUsedAndNoKeyIsMadeWhereADatabaseExists)
{
    pel::test::InMemorySecureStore store;
    const QByteArray stored(32, '\x07');
    // The write is not awaited; the load below relies on the entry being there when this call
    // returns.
    store.write(QString::fromLatin1(kDbKeyEntry), QString::fromLatin1(stored.toBase64()));
    DatabaseKeyService keys(store, fastTimings());
    // answer(false) would permit a new key, so getting the stored bytes back shows that the
    // keyring entry comes first.
    EXPECT_EQ(syncWait(keys.loadDatabaseKey(answer(false))), stored);

    pel::test::InMemorySecureStore empty;
    DatabaseKeyService noKey(empty, fastTimings());
    dbtest::LogCapture log;
    try {
        syncWait(noKey.loadDatabaseKey(answer(true)));
        FAIL() << "expected DbKeyUnavailableException";
    } catch (const DbKeyUnavailableException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Database encryption key could not be read")));
    }
    EXPECT_TRUE(empty.entries().isEmpty());
    EXPECT_TRUE(log.lines().isEmpty()) << "a plain 'not found' is not logged";
    // With no existence test passed, the service refuses just as it does for an existing database.
    EXPECT_THROW(syncWait(noKey.loadDatabaseKey()), DbKeyUnavailableException);
    // Asking for the Base64 text reports a missing key as an empty optional instead of throwing,
    // and makes no key either.
    EXPECT_FALSE(syncWait(noKey.databaseKeyBase64()).has_value());
    EXPECT_TRUE(empty.entries().isEmpty());
}

TEST(DatabaseKey, NewKeyOnlyWhenTheKeyringSaysNotFound)
{
    pel::test::InMemorySecureStore store;
    DatabaseKeyService keys(store, fastTimings());
    const QByteArray key = syncWait(keys.loadDatabaseKey(answer(false)));
    EXPECT_EQ(key.size(), 32);
    ASSERT_EQ(store.entries().size(), 1);
    // Base64 turns every started group of 3 bytes into 4 characters: 32 bytes are 11 groups, hence
    // 44 characters with the padding.
    EXPECT_EQ(store.entries().value(QString::fromLatin1(kDbKeyEntry)).size(), 44);
    EXPECT_EQ(syncWait(keys.databaseKeyBase64()), QString::fromLatin1(key.toBase64()));

    // A keyring that times out or errors may still hold the key: never replace it.
    for (auto status : {SecureResult::Status::TimedOut, SecureResult::Status::Error}) {
        pel::test::InMemorySecureStore failing;
        failing.failWith(QString::fromLatin1(kDbKeyEntry), status);
        DatabaseKeyService k(failing, fastTimings());
        dbtest::LogCapture log;
        // answer(false) alone would allow a new key; it is the unclear read that forbids it here.
        EXPECT_THROW(syncWait(k.loadDatabaseKey(answer(false))), DbKeyUnavailableException);
        EXPECT_EQ(failing.calls(), 3) << "three reads, no write";
        EXPECT_EQ(log.lines().size(), 3);
    }
    // Here the store reports no status at all, so the service's own time-out has to end each
    // attempt.
    SilentStore silent;
    DatabaseKeyService k(silent, fastTimings());
    dbtest::LogCapture log;
    EXPECT_THROW(syncWait(k.loadDatabaseKey(answer(false))), DbKeyUnavailableException);
    EXPECT_TRUE(silent.written.isEmpty());
    // An assertion rather than an expectation, because the next check indexes the first line.
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("PinService: db-key read attempt 1 timed out after ")));
    EXPECT_EQ(silent.waiting(), 3) << "each timed-out read is left to finish on its own";
    // Has to come before the store leaves scope: three suspended reads would otherwise resume on a
    // destroyed object.
    silent.answerLate();
    EXPECT_EQ(silent.waiting(), 0);
}

// The key reaches memory as the keyring's Base64 text and is used as hex:
// both forms are masked in log lines, for a stored key and for a new one.
TEST(DatabaseKey, BothFormsOfTheKeyAreMaskedInTheLog)
{
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored key" : "new key");
        pel::test::InMemorySecureStore store;
        if (stored) {
            // Two UUIDs of 16 bytes each give a 32-byte key that differs on every run, so a mask
            // left by another test could not make the checks below pass.
            const QByteArray given = QUuid::createUuid().toRfc4122() + QUuid::createUuid().toRfc4122();
            store.write(QString::fromLatin1(kDbKeyEntry), QString::fromLatin1(given.toBase64()));
        }
        DatabaseKeyService keys(store, fastTimings());
        // For the new-key pass the store is still empty, so this call generates the key; for the
        // other it reads the entry written above.
        const QByteArray key = syncWait(keys.loadDatabaseKey(answer(false)));
        const QString base64 = QString::fromLatin1(key.toBase64());
        // The text around the key has to survive, which shows that the key alone is replaced and
        // not the whole line.
        EXPECT_EQ(pel::maskSecrets(QStringLiteral("entry ") + base64 + QLatin1Char('.')), QStringLiteral("entry ***."));
        EXPECT_EQ(pel::maskSecrets(QStringLiteral("x'") + keyHex(key) + QLatin1Char('\'')), QStringLiteral("x'***'"));
    }
}

TEST(DatabaseKey, WriteFailureAndBadBase64)
{
    ReadOnlyStore ro;
    DatabaseKeyService keys(ro, fastTimings());
    try {
        // The read says NotFound and no database exists, so a key is made, but storing it fails.
        // The load must then throw: a database encrypted with an unstored key could not be opened
        // at the next start.
        syncWait(keys.loadDatabaseKey(answer(false)));
        FAIL();
    } catch (const DbKeyUnavailableException& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("The database key could not be stored in secure storage: collection locked"));
    }
    pel::test::InMemorySecureStore bad;
    // The asterisk is outside the Base64 alphabet, so the entry is found but cannot be decoded.
    // The load throws even though answer(false) would allow a new key.
    bad.write(QString::fromLatin1(kDbKeyEntry), QStringLiteral("not*base64"));
    DatabaseKeyService k(bad, fastTimings());
    EXPECT_THROW(syncWait(k.loadDatabaseKey(answer(false))), std::invalid_argument);
}

TEST(DatabaseKey, BackoffWaitsBetweenAttempts)
{
    pel::test::InMemorySecureStore empty;
    DatabaseKeyService keys(empty, KeyReadTimings{std::chrono::milliseconds(500), std::chrono::milliseconds(150)});
    QElapsedTimer t;
    t.start();
    const DbKeyRead r = syncWait(keys.readDbKey());
    // The store answers at once, so the time comes from the pauses. Two equal pauses of 150 ms
    // would take about 300 ms, which is below this bound.
    EXPECT_GE(t.elapsed(), 420);
    EXPECT_FALSE(r.value);
    // An empty value would also fit a failed read; this flag tells a definite "not found" apart
    // from it.
    EXPECT_TRUE(r.definitelyAbsent);
}

class DatabaseFilesTest : public ::testing::Test {
protected:
    pel::test::TempDir dir;
    // The folders are the current data folder, the documents folder and the older data folder, in
    // that order. Tests clear the second or third to rule out a source.
    DatabaseLocations locations()
    {
        return {dir.filePath(QStringLiteral("data/app")), dir.filePath(QStringLiteral("docs")),
                dir.filePath(QStringLiteral("old/com.example/korvedo"))};
    }
};

TEST_F(DatabaseFilesTest, ExistingFileWinsAndNothingIsCopied)
{
    dir.write(QStringLiteral("data/app/pelorin.sqlite"), "current");
    dir.write(QStringLiteral("docs/pelorin.sqlite"), "docs");
    DatabaseFiles files(locations());
    const QString path = files.resolveDatabaseFile();
    EXPECT_EQ(path, dir.filePath(QStringLiteral("data/app/pelorin.sqlite")));
    // No marker means that no copy took place, although the documents folder held a candidate.
    EXPECT_FALSE(files.readBundleMigrationMarker().has_value());
}

TEST_F(DatabaseFilesTest, CopiesDocumentsFirstWithItsWalAndLeavesAMarker)
{
    dir.write(QStringLiteral("docs/pelorin.sqlite"), "docs");
    dir.write(QStringLiteral("docs/pelorin.sqlite-wal"), "wal");
    dir.write(QStringLiteral("old/com.example/korvedo/pelorin.sqlite"), "old");
    DatabaseFiles files(locations());
    dbtest::LogCapture log;
    const QString path = files.resolveDatabaseFile();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("docs"));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    // The source had no "-shm" file, so none may appear beside the copy.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-shm")));
    // The source is copied, not moved, and stays usable.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("docs/pelorin.sqlite"))));
    EXPECT_TRUE(log.contains(QStringLiteral("PEL: migrated database from ")));
    EXPECT_EQ(files.readBundleMigrationMarker(), dir.filePath(QStringLiteral("docs/pelorin.sqlite")));
    EXPECT_FALSE(files.readBundleMigrationMarker().has_value()) << "the marker is consumed";
}

// A failed copy of the "-wal" leaves no database at the new path, so that the
// next start copies both again instead of opening the file without its log.
TEST_F(DatabaseFilesTest, FailedWalCopyLeavesNothingAndIsTriedAgain)
{
    dir.write(QStringLiteral("docs/pelorin.sqlite"), "docs");
    dir.write(QStringLiteral("docs/pelorin.sqlite-wal"), "wal");
    MoveFileSystem failingWal;
    // Fails the "-wal" copy alone, as a full disk would, and lets the database file itself be
    // copied for real.
    failingWal.copy = [](const QString& from, const QString& to) {
        return from.endsWith(QStringLiteral("-wal")) ? FsResult{ENOSPC} : copyFileDurably(from, to);
    };
    DatabaseLocations l = locations();
    // Leaves the documents folder as the one source, so the failed attempt cannot be covered by a
    // second candidate.
    l.legacyDataDir.clear();
    dbtest::LogCapture log;
    const QString path = DatabaseFiles(l, failingWal).resolveDatabaseFile();
    EXPECT_FALSE(QFile::exists(path));
    // Hidden files are listed too, so a leftover marker, whose name starts with a dot, would also
    // fail the check.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("data/app"))).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(log.contains(QStringLiteral("PEL: legacy db migration attempt failed at ")));

    // A side file left without its database by an interrupted start is replaced.
    dir.write(QStringLiteral("data/app/pelorin.sqlite-wal"), "stale");
    // Built without the failing file system, this object stands for the next start.
    DatabaseFiles files(l);
    EXPECT_EQ(files.resolveDatabaseFile(), path);
    // The content matters, not just the presence: "stale" has to give way to "wal", since a log
    // from another copy does not belong to this database.
    for (const auto& [name, content] : {std::pair{"pelorin.sqlite", "docs"}, std::pair{"pelorin.sqlite-wal", "wal"}}) {
        QFile f(dir.filePath(QStringLiteral("data/app/")) + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(f.readAll(), QByteArray(content)) << name;
    }
    EXPECT_EQ(files.readBundleMigrationMarker(), dir.filePath(QStringLiteral("docs/pelorin.sqlite")));
}

TEST_F(DatabaseFilesTest, OlderDataFolderAndMarkerForms)
{
    dir.write(QStringLiteral("old/com.example/korvedo/pelorin.sqlite"), "old");
    DatabaseLocations l = locations();
    l.documentsDir.reset();
    DatabaseFiles files(l);
    EXPECT_TRUE(QFile::exists(files.resolveDatabaseFile()));
    // Overwrites the marker that the copy above left. The spaces around the path and the line end
    // are trimmed.
    dir.write(QStringLiteral("data/app/.pel-bundle-migration"), "migrated_from:   /x/y.sqlite  \n");
    EXPECT_EQ(files.readBundleMigrationMarker(), QStringLiteral("/x/y.sqlite"));
    dir.write(QStringLiteral("data/app/.pel-bundle-migration"), "something else\n");
    // An unrecognised marker still yields a value, an empty string, whereas a missing marker
    // yields no value.
    EXPECT_EQ(files.readBundleMigrationMarker(), QString());
}

TEST_F(DatabaseFilesTest, NoDatabaseAnywhere)
{
    DatabaseFiles files(locations());
    const QString path = files.resolveDatabaseFile();
    EXPECT_FALSE(QFile::exists(path));
    // The folder is created even with nothing to copy, so that a new database can be made at the
    // returned path.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("data/app"))).exists());
}
