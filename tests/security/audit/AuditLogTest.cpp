// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "security/audit/AuditLog.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::security;
using pel::test::await;

namespace audit_test {

// Runs the audit log against a database that starts without entries: recording, filtered queries,
// wiping and exporting. Entries go in through add(), which uses a log with a frozen clock, so the
// tests choose the timestamps that filters and sorting work on. They come back through query(),
// newest first, or through the export, oldest first. Row indexes in the tests depend on that
// difference.
class AuditLogTest : public ::testing::Test {
protected:
    // The lambda copies t, so entries written through this log bear the same moment however late
    // they are recorded.
    AuditLog logAt(QDateTime t)
    {
        return AuditLog(*db, [t] { return t; });
    }
    void add(const QString& op, QDateTime t, std::optional<QString> target = std::nullopt)
    {
        // The temporary log lives until the end of the full expression, so it is still there while
        // await runs the task to its end. Keeping the task in a variable and awaiting it on a
        // later line would leave it without its log.
        await(logAt(t).record(op, target));
    }
    QDateTime day(int d, int h = 12) const { return QDateTime(QDate(2026, 2, d), QTime(h, 0)); }

    dbtest::StartupDatabase db;
};

}  // namespace audit_test

using namespace audit_test;

TEST_F(AuditLogTest, RecordStoresDetailsAsCompactTextOrNothing)
{
    LogCapture log;
    AuditLog audit(*db);
    await(audit.record(QStringLiteral("pin_change"), std::nullopt, std::nullopt));
    await(audit.record(QStringLiteral("settings_change"), QStringLiteral("/m/a.mkv"), Json::object()));
    Json details = Json::object();
    details["setting"] = "pin_session_timeout_minutes";
    details["value"] = 30;
    await(audit.record(QStringLiteral("pin_change"), std::nullopt, details));
    const QList<db::AuditLogEntry> rows = await(audit.query(10));
    ASSERT_EQ(rows.size(), 3);
    // rows[2] is the entry recorded first. Absent details stay absent, while an empty object is
    // kept as the text "{}", so the two cases can be told apart.
    EXPECT_EQ(rows[2].details, std::nullopt);
    EXPECT_EQ(rows[1].details, QStringLiteral("{}"));
    EXPECT_EQ(rows[1].targetPath, QStringLiteral("/m/a.mkv"));
    EXPECT_EQ(rows[0].details, QStringLiteral(R"({"setting":"pin_session_timeout_minutes","value":30})"));
    EXPECT_FALSE(rows[0].sessionId);
    // This compares a whole line: with no target the line ends in the space after the operation.
    // The next check looks for text within the log.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("AuditLog: pin_change ")));
    EXPECT_TRUE(log.contains(QStringLiteral("AuditLog: settings_change /m/a.mkv")));
}

TEST_F(AuditLogTest, QueryFiltersAndLimitsNewestFirst)
{
    // One entry a second from noon: even numbers are renames and odd ones deletes, 125 of each.
    // The total passes the limit of 200 used below, and the newest rename is number 248.
    for (int i = 0; i < 250; ++i)
        add(i % 2 ? QStringLiteral("delete") : QStringLiteral("rename"), day(1).addSecs(i));
    add(QStringLiteral("delete"), day(3, 0));
    add(QStringLiteral("delete"), day(3, 23));
    add(QStringLiteral("delete"), day(4, 0));
    AuditLog audit(*db);
    struct Row {
        std::optional<QString> op;
        std::optional<QDateTime> from, until;
        int limit;
        int count;
        QDateTime newest;
    };
    // Both bounds are inclusive. Deletes from midnight of day 3 give 3, and ending a millisecond
    // before midnight of day 4 gives 2. Up to second 9 gives entries 0 to 9, so 10; from 0.5 s to
    // 1 s leaves entry 1 alone. With no filter, 253 entries are cut to 200.
    const Row rows[] = {
        {{}, {}, {}, 200, 200, day(4, 0)},
        {QStringLiteral("rename"), {}, {}, 200, 125, day(1).addSecs(248)},
        {QStringLiteral("delete"), day(3, 0), {}, 200, 3, day(4, 0)},
        {QStringLiteral("delete"), day(3, 0), QDateTime(QDate(2026, 2, 4), QTime(0, 0)).addMSecs(-1), 200, 2,
         day(3, 23)},
        {{}, {}, day(1).addSecs(9), 200, 10, day(1).addSecs(9)},
        {{}, day(1).addMSecs(500), day(1).addSecs(1), 200, 1, day(1).addSecs(1)},
        {QStringLiteral("nothing"), {}, {}, 200, 0, {}},
    };
    for (const Row& r : rows) {
        const QList<db::AuditLogEntry> got = await(audit.query(r.limit, r.op, r.from, r.until));
        ASSERT_EQ(got.size(), r.count) << r.op.value_or(QStringLiteral("All")).toStdString();
        // front() must not be called on an empty list.
        if (r.count == 0)
            continue;
        EXPECT_EQ(got.front().timestamp, r.newest);
        for (int i = 1; i < got.size(); ++i)
            EXPECT_GE(got[i - 1].timestamp, got[i].timestamp);
        if (r.op) {
            for (const auto& e : got)
                EXPECT_EQ(e.operation, *r.op);
        }
    }
}

TEST_F(AuditLogTest, WipeLeavesOnlyItsOwnEntryAndRollsBackOnFailure)
{
    for (int i = 0; i < 37; ++i)
        add(QStringLiteral("rename"), day(1).addSecs(i));
    AuditLog audit = logAt(day(5));
    await(audit.wipeAll());
    const QList<db::AuditLogEntry> rows = await(audit.query(100));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].operation, QStringLiteral("audit_wipe"));
    EXPECT_EQ(rows[0].details, QStringLiteral(R"({"entriesRemoved":37})"));

    // A failing insert inside the transaction takes the delete back with it.
    await(db->runStatement(
        QStringLiteral("CREATE TRIGGER no_wipe BEFORE INSERT ON audit_log_entries WHEN NEW.operation = 'audit_wipe' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    add(QStringLiteral("rename"), day(6));
    EXPECT_ANY_THROW(await(audit.wipeAll()));
    // The two rows are the first wipe's own entry and the rename of day 6. Had the delete been
    // kept, none would be left.
    EXPECT_EQ(await(audit.query(100)).size(), 2);
}

TEST_F(AuditLogTest, ExportRoundTripsThroughTheJsonForm)
{
    AuditLog audit(*db);
    EXPECT_EQ(await(audit.exportJson()), QStringLiteral("[]"));
    // The later day is written first, so the oldest-first order of the export cannot come from the
    // order of insertion. The quotes in the path test the escaping.
    add(QStringLiteral("rename"), day(2), QStringLiteral("/a \"quoted\".mkv"));
    Json details = Json::object();
    details["kind"] = "full";
    await(logAt(day(1)).record(QStringLiteral("factory_reset"), std::nullopt, details));
    const QString text = await(audit.exportJson());
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(text.contains(QStringLiteral(R"("details":"{\"kind\":\"full\"}")"))) << text.toStdString();
    const auto parsed = parseJson(text);
    ASSERT_TRUE(parsed && parsed->is_array());
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0]["operation"], "factory_reset") << "oldest first";
    EXPECT_EQ((*parsed)[0]["targetPath"], nullptr);

    // Element 1 is the rename. Entries recorded here have no session id, so one is put in by hand
    // to see it carried through the reader and the database.
    Json withSession = (*parsed)[1];
    withSession["sessionId"] = "s-1";
    std::optional<db::AuditLogEntry> back = auditEntryFromJsonForm(withSession);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, 0);
    const qint64 oldId = (*parsed)[1]["id"].get<qint64>();
    const qint64 newId = await(db->upsertAuditLogEntry(*back));
    // The reader sets the id to 0, so the entry goes in as a new row beside the original and does
    // not overwrite it.
    EXPECT_NE(newId, oldId);
    const QList<db::AuditLogEntry> rows = await(audit.query(10, QStringLiteral("rename")));
    ASSERT_EQ(rows.size(), 2);
    // Both rows have the same timestamp, so the test does not assume which comes first. The joined
    // text is "s-1" when one row has the session id and the other has none.
    EXPECT_EQ(rows[0].sessionId.value_or(QString()) + rows[1].sessionId.value_or(QString()), QStringLiteral("s-1"));
    EXPECT_EQ(rows[0].targetPath, QStringLiteral("/a \"quoted\".mkv"));
}
