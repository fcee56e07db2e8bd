// SPDX-License-Identifier: GPL-3.0-or-later
// Proves that the parts the program stands on are the real ones: the Secret
// Service, an encrypting SQLite, offscreen widgets and coroutines over HTTP.
#include "core/secure/SecureStore.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

using namespace pel;
using namespace pel::test;

namespace {

// Tries out each foundation with a small round trip. Db is a scoped SQLite handle for the
// encryption test, which opens one file three times in separate blocks so that each connection is
// closed before the next step looks at the file. fetch is the coroutine that the HTTP test awaits
// against a local fake server. The keychain test needs a session bus and the library check reads
// /proc, so the suite depends on a Linux session.
struct Db {
    sqlite3* db = nullptr;
    explicit Db(const QString& path) { sqlite3_open(path.toUtf8().constData(), &db); }
    ~Db() { sqlite3_close(db); }
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // Returns the first column of the first row as text. A failed prepare and a result without
    // rows both give an empty string, so callers cannot tell them apart.
    QString scalar(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        QString out;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // The text has been copied into out by now; SQLite's pointer becomes invalid once the
        // statement is finalized. Finalizing a null statement, as after a failed prepare, does
        // nothing.
        sqlite3_finalize(st);
        return out;
    }
};

// The x'...' form hands SQLCipher 64 hex digits as the raw 32-byte key, so no passphrase
// derivation takes place.
constexpr const char* kKey = "PRAGMA key = \"x'00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff'\";";

}  // namespace

TEST(Platform, KeychainRoundTripThroughSecretService)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        << "needs a D-Bus session: run through make test or scripts/with-test-session.sh";
    KeychainSecureStore store(QStringLiteral("pelorin-tests"));
    // A fresh name for every run keeps entries left by an earlier, aborted run from affecting the
    // result.
    const QString key = QStringLiteral("roundtrip-") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(await(store.write(key, QStringLiteral("s3cret"))).ok());
    const auto read = await(store.read(key));
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.value, QStringLiteral("s3cret"));
    ASSERT_TRUE(await(store.remove(key)).ok());
    EXPECT_EQ(await(store.read(key)).status, SecureResult::Status::NotFound);
}

TEST(Platform, SqlCipherFileIsEncryptedAndNeedsItsKey)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("enc.sqlite"));
    {
        Db d(path);
        // The key must be set before the first statement that touches the file, on every new
        // connection.
        ASSERT_EQ(d.exec(kKey), SQLITE_OK);
        EXPECT_FALSE(d.scalar("PRAGMA cipher_version;").isEmpty());
        ASSERT_EQ(d.exec("CREATE TABLE t(x TEXT); INSERT INTO t VALUES('visible-marker');"), SQLITE_OK);
    }
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
    EXPECT_FALSE(bytes.contains("visible-marker"));
    {
        Db d(path);  // no key: the first read fails
        EXPECT_EQ(d.exec("SELECT count(*) FROM t;"), SQLITE_NOTADB);
    }
    {
        Db d(path);
        ASSERT_EQ(d.exec(kKey), SQLITE_OK);
        EXPECT_EQ(d.scalar("SELECT x FROM t;"), QStringLiteral("visible-marker"));
    }
}

TEST(Platform, NoPlainSqliteLibraryIsLoaded)
{
    // Both libraries export sqlite3_*; whichever loads first would win.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray text = maps.readAll();
    EXPECT_FALSE(text.contains("libsqlite3"));
    EXPECT_TRUE(text.contains("libsqlcipher"));
}

TEST(Platform, OffscreenWidgetTakesClicks)
{
    QPushButton button(QStringLiteral("Press"));
    button.show();
    // The spy has to be connected before the click, or it would miss the signal.
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

namespace {
// The url is taken by value so that it lives in the coroutine frame across the suspension; nam is
// a reference and must outlive the task. The body is read before the unique_ptr destroys the
// reply.
QCoro::Task<QByteArray> fetch(QNetworkAccessManager& nam, QUrl url)
{
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(url)));
    co_await reply.get();
    co_return reply->readAll();
}
}  // namespace

TEST(Platform, CoroutineAwaitsFakePeer)
{
    FakeHttpServer server;
    ASSERT_NE(server.port(), 0);
    // The answer is queued under the bare path although the request adds ?x=1; the server records
    // the query separately, without the question mark.
    server.enqueue("GET", QStringLiteral("/hello"),
                   {200, R"({"ok":true})", "application/json", {}, std::chrono::milliseconds(20), false});
    QNetworkAccessManager nam;
    const QByteArray body = await(fetch(nam, server.url(QStringLiteral("/hello?x=1"))));
    EXPECT_EQ(body, QByteArray(R"({"ok":true})"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, QByteArray("GET"));
    EXPECT_EQ(server.requests()[0].query, QStringLiteral("x=1"));
}

TEST(Platform, FfmpegMakesMediaFixtures)
{
    TempDir dir;
    MediaSpec spec;
    spec.seconds = 1;
    spec.audioTracks = 2;
    spec.audioLanguages = {QStringLiteral("eng"), QStringLiteral("fre")};
    QString error;
    const QString out = makeMedia(dir.filePath(QStringLiteral("clip.mkv")), spec, &error);
    ASSERT_FALSE(out.isEmpty()) << error.toStdString();
    EXPECT_GT(QFileInfo(out).size(), 1000);
}
