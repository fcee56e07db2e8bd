// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/StartupSeeds.h"
#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel::app {
namespace seeds_test {

using dbtest::StartupDatabase;

// Waits for the statement to finish before returning, so the next line of a test already sees its
// effect.
void run(db::AppDatabase& db, const QString& sql)
{
    test::await(db.runStatement(sql));
}

db::QueryResult query(db::AppDatabase& db, const QString& sql)
{
    return test::await(db.select(sql));
}

// Expected times pass through the conversion the database layer uses for its columns, so they
// compare as equal integers.
qint64 secondsOf(const QDateTime& t)
{
    return db::dateTimeToStoredSeconds(t);
}

// Uses two databases: an empty one, where three rules must appear, and one that already holds a
// rule, where nothing may be added.
TEST(StartupSeeds, BuiltInRulesGoOnlyIntoAnEmptyTable)
{
    StartupDatabase db;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    test::await(seedDefaultWorkflowRules(*db, now));
    const db::QueryResult rows = query(*db, QStringLiteral("SELECT name, trigger, conditions_json, actions_json, "
                                                           "scope_json, enabled, is_built_in, created_at, updated_at "
                                                           "FROM workflow_rules ORDER BY id"));
    ASSERT_EQ(rows.rows.size(), 3u);
    const QStringList names = {QStringLiteral("Auto-approve high-confidence English"),
                               QStringLiteral("Auto-approve high-confidence CJK + RTL"),
                               QStringLiteral("Route low-confidence subtitles to review")};
    // The JSON is compared as text, so key order and number format count too: 0.9 written as 0.90
    // would fail. The query sorts by id, which lets index i pair each row with its name and
    // condition.
    const QStringList conditions = {
        QStringLiteral(R"({"and":[{"eq":["track.language","en"]},{"gte":["track.avg_word_confidence",0.85]}]})"),
        QStringLiteral(
            R"({"and":[{"in":["track.language",["ja","zh","ko","ar","he","fa"]]},{"gte":["track.avg_word_confidence",0.9]}]})"),
        QStringLiteral("true")};
    for (int i = 0; i < 3; ++i) {
        const db::Values& r = rows.rows[size_t(i)];
        EXPECT_EQ(r[0].text(), names[i]);
        // The third rule, at index 2, is the odd one out: it has its own trigger here and its own
        // action below.
        EXPECT_EQ(r[1].text(), i == 2 ? QStringLiteral("subtitle.confidence.below_threshold")
                                      : QStringLiteral("subtitle.generation.completed"));
        EXPECT_EQ(r[2].text(), conditions[i]);
        EXPECT_EQ(r[3].text(), i == 2 ? QStringLiteral(R"([{"type":"route_to_review"}])")
                                      : QStringLiteral(R"([{"type":"auto_approve"}])"));
        EXPECT_EQ(r[4].text(), QStringLiteral(R"({"type":"global"})"));
        EXPECT_EQ(r[5].integer(), 1);
        EXPECT_EQ(r[6].integer(), 1);
        EXPECT_EQ(r[7].integer(), secondsOf(now));
        EXPECT_EQ(r[8].integer(), secondsOf(now));
    }

    // The one rule here shares no name with a built-in one, so a count that stays at 1 shows that
    // any existing row holds the seeding back, not just a matching one.
    StartupDatabase custom;
    run(*custom, QStringLiteral("INSERT INTO workflow_rules (name, trigger, conditions_json, actions_json, scope_json, "
                                "created_at, updated_at) VALUES ('Mine', 't', 'true', '[]', '{}', 0, 0)"));
    test::await(seedDefaultWorkflowRules(*custom, now));
    EXPECT_EQ(query(*custom, QStringLiteral("SELECT COUNT(*) FROM workflow_rules")).rows[0][0].integer(), 1);
}

// Holds one pipeline run for queue items to hang on. Its clock is the real time because some tests
// call the sweep without passing a clock, and the ages that addItem writes must then be right
// against the present.
struct SweepDb {
    StartupDatabase db;
    QDateTime now = QDateTime::currentDateTime();
    qint64 run1 = 0;

    SweepDb()
    {
        // The id is fixed at 41 so that the inserts in addItem and the expected details JSON can
        // name it.
        run(*db, QStringLiteral("INSERT INTO pipeline_runs (id, template_name_snapshot, source_path, current_path, "
                                "started_at) VALUES (41, 'T', '/in', '/in', 0)"));
        run1 = 41;
    }
    // An item waiting `days` for the user, with a pending item in `pendingStatus` (none when empty).
    qint64 addItem(const QString& path, double days, const QString& state, const QString& pendingStatus)
    {
        // Fractions of a day are allowed and cut to whole seconds: 0.01 days gives 864 seconds
        // before now.
        const qint64 at = secondsOf(now) - qint64(days * 24 * 3600);
        // This text goes into the insert without quotes, so it becomes a real SQL NULL unless an
        // id replaces it.
        QString pendingId = QStringLiteral("NULL");
        if (!pendingStatus.isEmpty()) {
            // The pending row goes in first because the queue row stores its id.
            run(*db,
                QStringLiteral("INSERT INTO pipeline_pending_items (pipeline_run_id, item_path, step_index, reason, "
                               "status, last_activity_at) VALUES (41, '%1', 0, 'r', '%2', %3)")
                    .arg(path, pendingStatus)
                    .arg(at));
            pendingId = QString::number(
                query(*db, QStringLiteral("SELECT MAX(id) FROM pipeline_pending_items")).rows[0][0].integer());
        }
        run(*db, QStringLiteral("INSERT INTO smart_rename_queue_items (item_path, state, source, pipeline_run_id, "
                                "pending_item_id, last_activity_at) VALUES ('%1', '%2', 'pipeline', 41, %3, %4)")
                     .arg(path, state, pendingId)
                     .arg(at));
        return query(*db, QStringLiteral("SELECT MAX(id) FROM smart_rename_queue_items")).rows[0][0].integer();
    }
    QString itemState(qint64 id)
    {
        return query(*db, QStringLiteral("SELECT state FROM smart_rename_queue_items WHERE id = %1").arg(id))
            .rows[0][0]
            .text();
    }
    // The inner join gives no row for an item without a pending item, and rows[0] would then not
    // exist. Call it only for items added with a pending status.
    QString pendingStatusOf(qint64 itemId)
    {
        return query(*db,
                     QStringLiteral("SELECT p.status FROM pipeline_pending_items p JOIN smart_rename_queue_items i "
                                    "ON i.pending_item_id = p.id WHERE i.id = %1")
                         .arg(itemId))
            .rows[0][0]
            .text();
    }
};

// No retention is set, so the default applies; the cases at 59 and 61 days put its limit between
// them. The sweep must cancel old waiting items and write a record only where it also rejected a
// pending item.
TEST(StartupSeeds, TheSweepCancelsStaleHoldsAndRecordsEachRejection)
{
    SweepDb s;
    struct Case {
        const char* path;
        double days;
        const char* state;
        const char* pending;
        const char* stateAfter;
        const char* pendingAfter;
    };
    // Each row changes one thing from the first: a pending item already resolved keeps its status,
    // one item has none, one is too recent, and one is old but no longer awaiting the user.
    const Case cases[] = {
        {"/in/old waiting.mkv", 61, "awaiting_user", "waiting", "cancelled", "cancelled"},
        {"/in/old resolved.mkv", 61, "awaiting_user", "resolved", "cancelled", "resolved"},
        {"/in/old no pending.mkv", 90, "awaiting_user", "", "cancelled", ""},
        {"/in/recent.mkv", 59, "awaiting_user", "waiting", "awaiting_user", "waiting"},
        {"/in/done.mkv", 100, "completed", "waiting", "completed", "waiting"},
    };
    QList<qint64> ids;
    for (const Case& c : cases)
        ids.append(
            s.addItem(QString::fromUtf8(c.path), c.days, QString::fromUtf8(c.state), QString::fromUtf8(c.pending)));
    MemoryPreferences prefs;
    // The sweep gets the same instant that addItem counted back from, so an item of 61 days is
    // exactly 61 days old, and resolved_at can be checked to the second.
    const QDateTime now = s.now;
    test::await(sweepStaleSmartRenameItems(*s.db, prefs, true, [now] { return now; }));
    for (int i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(s.itemState(ids[i]), QString::fromUtf8(cases[i].stateAfter)) << cases[i].path;
        // An empty string starts with its terminating zero, so the case without a pending item
        // skips a lookup that would find no row.
        if (*cases[i].pending) {
            EXPECT_EQ(s.pendingStatusOf(ids[i]), QString::fromUtf8(cases[i].pendingAfter)) << cases[i].path;
        }
    }
    // Three queue items were cancelled, but only one of them had a pending item still waiting,
    // hence a single row.
    const db::QueryResult rejected = query(
        *s.db,
        QStringLiteral("SELECT resolution_json, resolved_at FROM pipeline_pending_items WHERE status = 'cancelled'"));
    ASSERT_EQ(rejected.rows.size(), 1u);
    EXPECT_EQ(rejected.rows[0][0].text(), QStringLiteral(R"({"decision":"reject","cancelReason":"retention_sweep"})"));
    EXPECT_EQ(rejected.rows[0][1].integer(), secondsOf(now));
    EXPECT_EQ(
        query(*s.db, QStringLiteral("SELECT cancel_reason FROM smart_rename_queue_items WHERE id = %1").arg(ids[0]))
            .rows[0][0]
            .text(),
        QStringLiteral("retention_sweep"));

    const db::QueryResult entries = query(*s.db, QStringLiteral("SELECT source_path, target_path, original_file_name, "
                                                                "new_file_name, source_directory, source, change_type, "
                                                                "details FROM track_record_entries"));
    ASSERT_EQ(entries.rows.size(), 1u) << "only the rejected pending item is recorded";
    const db::Values& e = entries.rows[0];
    // Source and target are the same path, and so are the old and new names, since a swept hold
    // moves no file.
    EXPECT_EQ(e[0].text(), QStringLiteral("/in/old waiting.mkv"));
    EXPECT_EQ(e[1].text(), QStringLiteral("/in/old waiting.mkv"));
    EXPECT_EQ(e[2].text(), QStringLiteral("old waiting.mkv"));
    EXPECT_EQ(e[3].text(), QStringLiteral("old waiting.mkv"));
    EXPECT_EQ(e[4].text(), QStringLiteral("/in"));
    EXPECT_EQ(e[5].text(), QStringLiteral("Workflow"));
    EXPECT_EQ(e[6].text(), QStringLiteral("workflow_hold_swept"));
    const qint64 pendingId =
        query(*s.db, QStringLiteral("SELECT pending_item_id FROM smart_rename_queue_items WHERE id = %1").arg(ids[0]))
            .rows[0][0]
            .integer();
    EXPECT_EQ(e[7].text(),
              QStringLiteral(R"({"pendingItemId":%1,"pipelineRunId":41,"ageAtSweepDays":61,"schemaVersion":1})")
                  .arg(pendingId));
}

// The item is only 864 seconds old and would stay under the default retention; with zero days, any
// age before now is enough.
TEST(StartupSeeds, ARetentionOfZeroSweepsEveryWaitingItem)
{
    SweepDb s;
    const qint64 id = s.addItem(QStringLiteral("/in/a.mkv"), 0.01, QStringLiteral("awaiting_user"), {});
    MemoryPreferences prefs;
    prefs.values.insert(QStringLiteral("smart_rename_queue_retention_days"), qint64(0));
    test::await(sweepStaleSmartRenameItems(*s.db, prefs));
    EXPECT_EQ(s.itemState(id), QStringLiteral("cancelled"));
}

// The trigger aborts every update of the queue table, so the sweep fails halfway through an item.
// The pending item's rejection must be rolled back with it, and no record entry may remain.
TEST(StartupSeeds, AnItemWhoseUpdateFailsKeepsItsPendingItemUntouched)
{
    SweepDb s;
    const qint64 first =
        s.addItem(QStringLiteral("/in/a.mkv"), 70, QStringLiteral("awaiting_user"), QStringLiteral("waiting"));
    // The item's own update fails after its pending item was rejected in the same transaction.
    run(*s.db, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON smart_rename_queue_items BEGIN "
                              "SELECT RAISE(ABORT, 'disk full'); END"));
    MemoryPreferences prefs;
    EXPECT_ANY_THROW(test::await(sweepStaleSmartRenameItems(*s.db, prefs)));
    EXPECT_EQ(s.itemState(first), QStringLiteral("awaiting_user"));
    EXPECT_EQ(s.pendingStatusOf(first), QStringLiteral("waiting")) << "both updates or neither";
    EXPECT_EQ(query(*s.db, QStringLiteral("SELECT COUNT(*) FROM track_record_entries")).rows[0][0].integer(), 0);
}

// Passing nullopt stores a series that has never been refreshed.
void addSeries(db::AppDatabase& db, qint64 tvdbId, std::optional<QDateTime> refreshed)
{
    db::CachedSeriesRow row;
    row.tvdbId = tvdbId;
    row.name = QStringLiteral("Series %1").arg(tvdbId);
    row.totalSeasons = 1;
    row.lastRefreshed = refreshed;
    test::await(db.upsertCachedSeries(row));
}

// Series last refreshed 8 and 30 days ago, and one never refreshed, are due; the one from 6 days
// ago is not. Three are tried, but the result is 2 because only successful ones count.
TEST(StartupSeeds, StaleSeriesAreRefreshedAndAFailedOneWaitsAnotherWeek)
{
    StartupDatabase db;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    addSeries(*db, 1, now.addDays(-8));
    addSeries(*db, 2, now.addDays(-6));
    addSeries(*db, 3, std::nullopt);
    addSeries(*db, 4, now.addDays(-30));
    QList<qint64> seeded;
    // The seeder only notes the id and writes nothing to the database, so any new last_refreshed
    // value comes from refreshStaleSeries itself.
    SeriesSeeder seed = [&seeded](qint64 id) -> QCoro::Task<bool> {
        seeded.append(id);
        co_return id != 4;
    };
    MemoryPreferences prefs;
    EXPECT_EQ(test::await(refreshStaleSeries(*db, prefs, seed, [now] { return now; })), 2);
    EXPECT_EQ(seeded, (QList<qint64>{1, 3, 4}));
    // Series 4 started 30 days back and its seeding returned false, yet it is stamped with now.
    // Without that stamp it would be due again at the next call.
    EXPECT_EQ(
        query(*db, QStringLiteral("SELECT last_refreshed FROM cached_series WHERE tvdb_id = 4")).rows[0][0].integer(),
        secondsOf(now));
}

TEST(StartupSeeds, DuplicateCachedEpisodesGoOnceKeepingTheHighestId)
{
    StartupDatabase db;
    // Three copies of the same episode get rising ids, so v2 has the highest. The lone episode 2
    // added after them must not count as a duplicate, which leaves 2 rows to remove.
    for (int i = 0; i < 3; ++i)
        run(*db, QStringLiteral(
                     "INSERT INTO cached_episodes (series_tvdb_id, season, episode, name) VALUES (9, 1, 1, 'v%1')")
                     .arg(i));
    run(*db, QStringLiteral("INSERT INTO cached_episodes (series_tvdb_id, season, episode) VALUES (9, 1, 2)"));
    MemoryPreferences prefs;
    LogCapture log;
    EXPECT_EQ(test::await(dedupeCachedEpisodesOnce(*db, prefs)), std::optional<qint64>(2));
    EXPECT_TRUE(log.contains(QStringLiteral("SeriesMetadataCache: removed 2 duplicate cached episode row(s)")));
    EXPECT_EQ(query(*db, QStringLiteral("SELECT name FROM cached_episodes WHERE episode = 1")).rows[0][0].text(),
              QStringLiteral("v2"));
    // A repeat gives nullopt rather than 0, which tells "already done" apart from "ran and found
    // nothing".
    EXPECT_EQ(test::await(dedupeCachedEpisodesOnce(*db, prefs)), std::nullopt);

    // A seeder that fails ends the refresh and marks no series.
    addSeries(*db, 5, std::nullopt);
    // The co_return is never reached, but it makes the lambda a coroutine, so the exception
    // travels through the task to whoever awaits it.
    SeriesSeeder failing = [](qint64) -> QCoro::Task<bool> {
        throw PelError(QStringLiteral("The metadata service did not answer"));
        co_return false;
    };
    EXPECT_THROW(test::await(refreshStaleSeries(*db, prefs, failing)), PelError);
    // Throwing differs from returning false: a false result stamps the series, while an exception
    // leaves last_refreshed null, so it stays due.
    EXPECT_TRUE(
        query(*db, QStringLiteral("SELECT last_refreshed FROM cached_series WHERE tvdb_id = 5")).rows[0][0].isNull());
}

}  // namespace seeds_test
}  // namespace pel::app
