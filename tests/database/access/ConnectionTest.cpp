// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/sqlite/DbErrors.h"
#include "database/sqlite/SqliteConnection.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace pel::db;
using namespace std::chrono_literals;

namespace {

// Another connection to the same file (as a second copy of the program
// would hold) takes the write lock and keeps it for `hold`.
void writeWhileAnotherHoldsTheLock(const QString& path, std::chrono::milliseconds hold,
                                   std::optional<std::chrono::milliseconds> busyTimeout)
{
    SqliteConnection other;
    other.open(path);
    other.execute(QStringLiteral("BEGIN IMMEDIATE"));
    other.execute(QStringLiteral("INSERT INTO t (name) VALUES ('other')"));
    std::thread release([&other, hold] {
        std::this_thread::sleep_for(hold);  // pacing: the other copy holds its lock this long
        other.execute(QStringLiteral("COMMIT"));
    });
    SqliteConnection mine;
    mine.open(path);
    if (busyTimeout)
        mine.setBusyTimeout(*busyTimeout);
    std::exception_ptr failure;
    try {
        mine.execute(QStringLiteral("INSERT INTO t (name) VALUES ('mine')"));
    } catch (...) {
        failure = std::current_exception();
    }
    release.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace

TEST(SqliteConnection, ShortLockOfAnotherConnectionIsWaitedFor)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    {
        SqliteConnection c;
        c.open(path);
        c.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"));
    }
    writeWhileAnotherHoldsTheLock(path, 300ms, std::nullopt);
    SqliteConnection check;
    check.open(path);
    const QueryResult rows = check.query(QStringLiteral("SELECT name FROM t ORDER BY id"));
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0][0].text(), QStringLiteral("other"));
    EXPECT_EQ(rows.rows[1][0].text(), QStringLiteral("mine"));
}

TEST(SqliteConnection, LockHeldPastTheBusyTimeoutStillFailsAsLocked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    {
        SqliteConnection c;
        c.open(path);
        c.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"));
    }
    try {
        writeWhileAnotherHoldsTheLock(path, 500ms, 20ms);
        FAIL() << "the write did not fail";
    } catch (const DbError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("locked"))) << e.what();
    }
}

// The page cache follows the encrypted file as it grows (SQLCipher answers
// the page size as text), from its floor, and does not shrink with the file.
TEST(SqliteConnection, PageCacheGrowsWithTheFileAndKeepsItsSize)
{
    QTemporaryDir dir;
    SqliteConnection c;
    c.open(dir.filePath(QStringLiteral("db.sqlite")));
    c.applyKey(QString(64, QLatin1Char('7')));
    c.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, data BLOB)"));
    const auto cacheSetting = [&c] { return c.query(QStringLiteral("PRAGMA cache_size")).rows[0][0].integer(); };
    const auto fileBytes = [&c] { return c.query(QStringLiteral("PRAGMA page_count")).rows[0][0].integer() * 4096; };

    EXPECT_EQ(c.fitPageCacheToFile(), SqliteConnection::kPageCacheFloor);
    EXPECT_EQ(cacheSetting(), -(SqliteConnection::kPageCacheFloor >> 10));

    // 72 MiB of rows: past the floor with room to grow.
    for (int i = 0; i < 72; ++i)
        c.execute(QStringLiteral("INSERT INTO t (data) VALUES (zeroblob(1048576))"));
    const qint64 grown = c.fitPageCacheToFile();
    EXPECT_GT(grown, fileBytes());
    EXPECT_LE(grown, SqliteConnection::kPageCacheCeiling);
    EXPECT_EQ(cacheSetting(), -(grown >> 10));

    c.execute(QStringLiteral("DELETE FROM t"));
    c.execute(QStringLiteral("VACUUM"));
    ASSERT_LT(fileBytes(), SqliteConnection::kPageCacheFloor);
    EXPECT_EQ(c.fitPageCacheToFile(), grown);
    EXPECT_EQ(cacheSetting(), -(grown >> 10));
}
