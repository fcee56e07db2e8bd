// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/diag/OfflineReports.h"

#include "core/json/Json.h"
#include "database/access/AppDatabase.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace pel;
using pel::test::await;
using pel::test::FakeHttpServer;

namespace {

// The body is "{}" whatever the code, so tests built on this helper differ only in HTTP status.
// The answer comes back by value, which lets a test set a delay on its own copy before installing
// it as the fallback.
FakeHttpServer::Answer status(int code)
{
    FakeHttpServer::Answer a;
    a.status = code;
    a.body = "{}";
    return a;
}

class Outbox : public ::testing::Test {
protected:
    // The certificate comes from the shared test TLS set. SetUp gives the service the matching
    // authority, without which it would have no reason to accept this host.
    FakeHttpServer intake{FakeHttpServer::Listen{QHostAddress(QStringLiteral("127.0.0.2")), &test::sharedTestTls()}};
    dbtest::StartupDatabase db;
    // Aliasing an empty owner gives a pointer with no control block: dropping it never deletes the
    // database, which stays owned by db. It has to be declared after db, because its initialiser
    // reads db.database.
    std::shared_ptr<db::AppDatabase> shared{std::shared_ptr<void>(), db.database.get()};
    bool online = true;
    // Declared after everything its callbacks read, so it is destroyed before online, shared, db
    // and intake.
    std::unique_ptr<OfflineReportService> service;
    const QDateTime created = QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);

    void SetUp() override
    {
        OfflineReportService::Options o;
        o.intake = intake.url(QStringLiteral("/"));
        o.extraCaCertificates = {test::sharedTestTls().authority};
        // The lambda captures this, not the value, so a test can go offline after the service is
        // built.
        o.online = [this]() -> QCoro::Task<bool> { co_return online; };
        o.now = [] { return QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC); };
        service = std::make_unique<OfflineReportService>([this] { return shared; }, o);
    }

    // Writes the row straight to the database, so a test can start from states such as four
    // earlier attempts without running them. Rows added without a time share the same createdAt.
    qint64 add(const QString& title, int attempts = 0, const QString& state = QStringLiteral("pending"),
               std::optional<QDateTime> at = std::nullopt)
    {
        db::OfflineReportsCompanion row;
        row.reportType = QStringLiteral("crash");
        row.title = title;
        row.body = QStringLiteral("what happened");
        row.appVersion = QStringLiteral("1.4.0");
        row.osInfo = QStringLiteral("Linux");
        row.status = state;
        row.createdAt = at.value_or(created);
        row.syncAttempts = qint64(attempts);
        return await(db->insertCompanion(row, db::InsertMode::Plain));
    }
    // Reads the database afresh on each call, so it shows what the last run stored. The result is
    // dereferenced unchecked: the id must exist.
    db::OfflineReport row(qint64 id)
    {
        return *await(db->selectSingle<db::OfflineReport>(QStringLiteral("WHERE id = ?"), {db::Value(id)}));
    }
};

TEST_F(Outbox, PostsEachPendingReportOnceWithItsFields)
{
    intake.setFallback(status(200));
    const qint64 first = add(QStringLiteral("first"));
    // Both rows have the same createdAt, so the check on the front request also fixes how a tie is
    // settled: the row inserted first is sent first.
    const qint64 second = add(QStringLiteral("same time"));
    add(QStringLiteral("already sent"), 0, QStringLiteral("synced"));
    add(QStringLiteral("given up"), 5, QStringLiteral("failed"));

    EXPECT_EQ(await(service->sync()), 2);
    ASSERT_EQ(intake.requests().size(), 2);
    const FakeHttpServer::Recorded& sent = intake.requests().front();
    EXPECT_EQ(sent.path, QStringLiteral("/webhook/bug-report"));
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    EXPECT_TRUE(sent.header("Authorization").isEmpty());
    const Json body = *parseJson(sent.body);
    QStringList keys;
    for (const auto& [key, value] : body.items())
        keys << QString::fromStdString(key);
    // List equality depends on order, so this fixes the order of the fields as well as their
    // names.
    EXPECT_EQ(keys,
              QStringList({"type", "title", "body", "appVersion", "osInfo", "errorType", "stackSnippet", "createdAt"}));
    EXPECT_EQ(jsonText(body, "title"), QStringLiteral("first"));
    // add() never sets an error type, and the field is still sent, as null, rather than left out.
    EXPECT_TRUE(body["errorType"].is_null());
    EXPECT_EQ(row(first).status, QStringLiteral("synced"));
    EXPECT_TRUE(row(first).syncedAt.has_value());
    EXPECT_EQ(row(second).status, QStringLiteral("synced"));

    EXPECT_EQ(await(service->sync()), 0) << "a synced report is never sent again";
    EXPECT_EQ(intake.requests().size(), 2);
}

TEST_F(Outbox, CountsFailuresAndGivesUpAtTheFifth)
{
    struct Case {
        int answer;
        int earlierAttempts;
        QString status;
        int attempts;
    };
    // 399 and 400 sit on either side of the failure limit. With a 500, three earlier attempts
    // become four and the report stays pending, while four become five and it is marked failed.
    const QList<Case> cases = {
        {399, 0, QStringLiteral("synced"), 0},
        {400, 0, QStringLiteral("pending"), 1},
        {500, 3, QStringLiteral("pending"), 4},
        {500, 4, QStringLiteral("failed"), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        intake.setFallback(status(c.answer));
        const qint64 id = add(QStringLiteral("report"), c.earlierAttempts);
        await(service->sync());
        const db::OfflineReport r = row(id);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.syncAttempts, c.attempts);
        if (c.answer >= 400) {
            EXPECT_EQ(r.lastSyncError.value_or(QString()), QStringLiteral("Sync failed: HTTP %1").arg(c.answer));
        }
        // The 400 and first 500 cases leave a pending row behind, which the next case's run would
        // otherwise send as well.
        await(db->execute(QStringLiteral("DELETE FROM offline_reports")));
    }
}

TEST_F(Outbox, OfflineOrEmptySendsNothingAndRecordsNothing)
{
    intake.setFallback(status(200));
    EXPECT_EQ(await(service->sync()), 0);
    online = false;
    // Now there is something to send but no connection. Attempts must stay at 0, or time spent
    // offline would use up the five tries.
    const qint64 id = add(QStringLiteral("waiting"));
    EXPECT_EQ(await(service->sync()), 0);
    EXPECT_TRUE(intake.requests().isEmpty());
    EXPECT_EQ(row(id).status, QStringLiteral("pending"));
    EXPECT_EQ(row(id).syncAttempts, 0);
}

TEST_F(Outbox, AnOverlappingRunLeavesTheRunningOneAlone)
{
    FakeHttpServer::Answer slow = status(200);
    // Keeps the first run in flight long enough for the second call and the stop below to overlap
    // it.
    slow.delay = std::chrono::milliseconds(200);
    intake.setFallback(slow);
    add(QStringLiteral("slow"));
    QSignalSpy finished(service.get(), &OfflineReportService::syncFinished);
    service->scheduleSync();
    EXPECT_TRUE(service->scheduled());
    // The run is already under way when scheduleSync() returns. The remaining checks mean nothing
    // without it, hence the assert.
    ASSERT_TRUE(service->syncing());
    EXPECT_EQ(await(service->sync()), 0);
    service->stop();
    EXPECT_FALSE(service->scheduled());
    // Runs the event loop until the delayed answer has arrived. The signal's argument is the
    // number of reports sent.
    QTRY_VERIFY(finished.count() == 1);
    EXPECT_EQ(finished.front().front().toInt(), 1) << "stopping lets the run under way finish";
    EXPECT_EQ(intake.requests().size(), 1);
}

}  // namespace
