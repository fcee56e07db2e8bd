// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "core/work/PoolRun.h"
#include "database/access/SchemaHistory.h"
#include "tests/database/access/DbTestHelpers.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;

namespace {

// Checks how a version label is merged into the JSON history kept under one preference key, using
// an in-memory preference store. A case seeds raw text or starts empty, records a label, then
// compares the text that `stored` returns, or the parsed list from readSchemaHistory. `historyOf`
// builds seeds of a chosen length.
QString stored(MemoryPreferences& p)
{
    return TextPreference("pel_schema_history").stored(p).value_or(QString());
}

QString historyOf(int n)
{
    QStringList members;
    for (int i = 0; i < n; ++i)
        members << QStringLiteral("\"v%1\":50").arg(i);
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

}  // namespace

TEST(SchemaHistory, RecordsOnceKeepsOrderAndTrimsToForty)
{
    MemoryPreferences prefs;
    syncWait(recordSchemaHistory(prefs, QStringLiteral("1.2.0")));
    EXPECT_EQ(stored(prefs), QStringLiteral("{\"1.2.0\":54}"));
    prefs.values.insert(QStringLiteral("pel_schema_history"), QStringLiteral("{\"1.0\":40,\"1.2.0\":50,\"1.3\":54}"));
    syncWait(recordSchemaHistory(prefs, QStringLiteral("1.2.0")));
    EXPECT_EQ(stored(prefs), QStringLiteral("{\"1.0\":40,\"1.2.0\":54,\"1.3\":54}"));

    // Recording adds a 41st or 46th entry and the oldest ones go: from 40, v0 is dropped and v1
    // leads (40 - 39); from 45, v0 to v5 are dropped and v6 leads.
    for (int n : {40, 45}) {
        prefs.values.insert(QStringLiteral("pel_schema_history"), historyOf(n));
        syncWait(recordSchemaHistory(prefs, QStringLiteral("new")));
        const SchemaHistory h = syncWait(readSchemaHistory(prefs));
        ASSERT_EQ(h.size(), 40);
        EXPECT_EQ(h.first().first, QStringLiteral("v%1").arg(n - 39));
        EXPECT_EQ(h.last(), (QPair<QString, qint64>{QStringLiteral("new"), 54}));
    }
}

TEST(SchemaHistory, OddStoredValues)
{
    MemoryPreferences prefs;
    prefs.values.insert(QStringLiteral("pel_schema_history"), QStringLiteral("[1,2]"));
    syncWait(recordSchemaHistory(prefs, QStringLiteral("2.0")));
    EXPECT_EQ(stored(prefs), QStringLiteral("{\"2.0\":54}"));

    // A string and a fraction do not count as versions, so a and b are dropped while the integer c
    // stays.
    prefs.values.insert(QStringLiteral("pel_schema_history"), QStringLiteral("{\"a\":\"x\",\"b\":1.5,\"c\":3}"));
    syncWait(recordSchemaHistory(prefs, QStringLiteral("2.0")));
    EXPECT_EQ(stored(prefs), QStringLiteral("{\"c\":3,\"2.0\":54}"));

    // Text that does not parse is left as it was, and the failure is logged, not thrown.
    prefs.values.insert(QStringLiteral("pel_schema_history"), QStringLiteral("{not json"));
    dbtest::LogCapture log;
    syncWait(recordSchemaHistory(prefs, QStringLiteral("2.0")));
    EXPECT_EQ(stored(prefs), QStringLiteral("{not json"));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("[SchemaHistory] record failed — ")));
}
