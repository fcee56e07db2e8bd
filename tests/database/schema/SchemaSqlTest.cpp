// SPDX-License-Identifier: GPL-3.0-or-later
#include "SchemaTestDb.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSet>

using namespace pel::db;
using pel::db::testing::SchemaTestDb;

namespace {

// Entry i has to be the statement for the table at position i of allTables(), since two tests pair
// them by index alone. One compares it with createSql(), the other with what SQLite stored, so a
// statement put in the wrong place fails both.
const char* const kExpectedCreate[] = {
#include "ExpectedCreateStatements.inc"
};

// Table names in the order allTables() must return them. Positions count from one, so
// "media_items" must carry 1 and "library_roots" 2, and a table inserted in the middle moves the
// position of each one after it.
const char* const kTableOrder[] = {
    "media_items",
    "library_roots",
    "indexed_series",
    "library_episodes",
    "library_movies",
    "subtitle_review_items",
    "ignored_files",
    "stats_snapshots",
    "server_connections",
    "metadata_bundles",
    "watch_events",
    "storage_tiers",
    "file_tier_assignments",
    "library_media_items",
    "playlists",
    "server_match_issues",
    "cached_series",
    "cached_episodes",
    "proxy_season_caches",
    "storage_source_configs",
    "watchfolder_configs",
    "track_record_entries",
    "preserved_originals",
    "rename_profiles",
    "indexed_files",
    "file_tags",
    "audit_log_entries",
    "transcode_profiles",
    "transcode_queue_items",
    "offline_reports",
    "subtitle_gen_jobs",
    "subtitle_gen_chunks",
    "audio_balance_reports",
    "library_snapshot_entries",
    "media_item_segments",
    "workflow_rules",
    "pipeline_templates",
    "pipeline_runs",
    "pipeline_triggers",
    "pipeline_pending_items",
    "media_relations",
    "smart_rename_queue_items",
    "identify_attempts",
    "server_audit_caches",
    "duplicate_scan_snapshots",
    "home_move_snapshots",
    "title_overrides",
};

// Pins the order of the registry and its totals. The sums run over all descriptors, so adding or
// dropping a single column, unique set or flag changes a total here even when the table list stays
// the same.
TEST(SchemaRegistry, HoldsTheTablesInListOrderWithTheirCounts)
{
    const auto tables = allTables();
    // Stops the test on a length mismatch, because the loop below indexes kTableOrder with the
    // registry's size.
    ASSERT_EQ(tables.size(), std::size(kTableOrder));
    size_t columns = 0, booleans = 0, autoKeys = 0, uniqueSets = 0, valueRecords = 0, companions = 0;
    for (size_t i = 0; i < tables.size(); ++i) {
        EXPECT_STREQ(tables[i]->name, kTableOrder[i]);
        EXPECT_EQ(tables[i]->position, int(i) + 1);
        // This compares pointers: a lookup by name must hand back the same descriptor object that
        // the list holds, not an equal copy.
        EXPECT_EQ(tableNamed(QString::fromLatin1(kTableOrder[i])), tables[i]);
        columns += tables[i]->columns.size();
        uniqueSets += tables[i]->uniqueSets.size();
        valueRecords += tables[i]->isValueRecord() ? 1 : 0;
        companions += tables[i]->hasCompanion() ? 1 : 0;
        for (const ColumnDescriptor& c : tables[i]->columns) {
            booleans += c.kind == ColumnKind::Boolean ? 1 : 0;
            autoKeys += c.isAutoIncrement() ? 1 : 0;
        }
    }
    EXPECT_EQ(columns, 571u);
    EXPECT_EQ(booleans, 34u);
    // One less than the 47 tables, because home_move_snapshots is keyed by its text column
    // file_path and has no auto-increment id.
    EXPECT_EQ(autoKeys, 46u);
    EXPECT_EQ(uniqueSets, 14u);
    EXPECT_EQ(valueRecords, 17u);
    // Also one less than the number of tables: MetadataBundle has a null companion name, as the
    // naming test checks.
    EXPECT_EQ(companions, 46u);
    // Pinned as a literal, so changing the schema version means changing this line as well.
    EXPECT_EQ(kSchemaVersion, 54);
    EXPECT_EQ(tableNamed(u"no_such_table"), nullptr);
}

// Checks which form each table's record takes, by record name. The two sets do not overlap, and a
// record found in neither must be neither a value record nor mutable.
TEST(SchemaRegistry, RecordKindsFollowTheRecordLists)
{
    const QSet<QString> valueRecords{"OfflineReport",       "SubtitleGenJob",       "SubtitleGenChunk",
                                     "AudioBalanceReport",  "LibrarySnapshotEntry", "MediaItemSegment",
                                     "WorkflowRule",        "PipelineRun",          "PipelineTriggerRow",
                                     "PipelinePendingItem", "MediaRelation",        "SmartRenameQueueItem",
                                     "IdentifyAttempt",     "ServerAuditCache",     "DuplicateScanSnapshot",
                                     "HomeMoveSnapshotRow", "TitleOverrideRow"};
    // Records converted to insert/update records by a whole-record save.
    const QSet<QString> savedWhole{
        "LibraryMovie",       "LibraryEpisode",      "AuditLogEntry",     "TranscodeProfileRow", "LibraryMediaItem",
        "FileTierAssignment", "StorageTier",         "FileTag",           "IndexedFile",         "PlaylistRow",
        "WatchfolderConfig",  "RenameProfile",       "TrackRecordEntry",  "WatchEvent",          "StatsSnapshotRow",
        "IgnoredFile",        "ServerConnectionRow", "IndexedSeriesRow",  "LibraryRoot",         "CachedEpisode",
        "ProxySeasonCache",   "CachedSeriesRow",     "PreservedOriginal", "TranscodeQueueItem",  "SubtitleReviewItem",
        "MediaItem",          "StorageSourceConfig"};
    for (const TableDescriptor* t : allTables()) {
        const QString record = QString::fromLatin1(t->recordName);
        // Comparing two booleans checks both directions: a listed record that is not a value
        // record fails, and so does a value record that is not listed.
        EXPECT_EQ(t->isValueRecord(), valueRecords.contains(record)) << t->name;
        EXPECT_EQ(t->form == RecordForm::Mutable, savedWhole.contains(record)) << t->name;
        // HomeMoveSnapshotRow is also in valueRecords, so isValueRecord() has to be true for the
        // ValueUnhashed form too.
        EXPECT_EQ(t->form == RecordForm::ValueUnhashed, record == QLatin1String("HomeMoveSnapshotRow")) << t->name;
    }
}

// Rebuilds each field name from its column name and compares the two, then spot-checks class,
// companion and accessor names and both kinds of primary key.
TEST(SchemaRegistry, NamesFollowTheNamingRules)
{
    for (const TableDescriptor* t : allTables()) {
        for (const ColumnDescriptor& c : t->columns) {
            // Field name: underscores dropped, the letter after each upper-cased.
            QString expected;
            // Starts false so the first letter keeps its case: "file_path" copies "file", the
            // underscore sets the flag, "p" becomes "P", and the result is "filePath".
            bool upper = false;
            for (QChar ch : QString::fromLatin1(c.name)) {
                if (ch == QLatin1Char('_')) {
                    upper = true;
                    continue;
                }
                expected += upper ? ch.toUpper() : ch;
                // Cleared after one letter, so the rest of the word is copied unchanged.
                upper = false;
            }
            EXPECT_EQ(QString::fromLatin1(c.field), expected) << t->name << "." << c.name;
        }
    }
    // The companion is named with "Table" where the record name has "Row", so it can't be formed
    // by just appending to the record name.
    EXPECT_STREQ(IndexedSeriesRow::table().companionName, "IndexedSeriesTableCompanion");
    EXPECT_STREQ(CachedSeriesRow::table().companionName, "CachedSeriesTableCompanion");
    EXPECT_EQ(MetadataBundle::table().companionName, nullptr);
    EXPECT_STREQ(LibraryEpisode::table().definitionName, "LibraryEpisodesTable");
    EXPECT_STREQ(TitleOverrideRow::table().accessorName, "titleOverrides");
    // A table keyed by a text column reports that column, while LibraryRoot reports its id. Both
    // come back as a list of column names.
    EXPECT_EQ(HomeMoveSnapshotRow::table().primaryKey(), QStringList{QStringLiteral("file_path")});
    EXPECT_EQ(LibraryRoot::table().primaryKey(), QStringList{QStringLiteral("id")});
}

// Compares whole strings, so spacing, quoting and column order all count.
TEST(SchemaSql, EveryCreateStatementIsWrittenOutExactly)
{
    const auto tables = allTables();
    ASSERT_EQ(tables.size(), std::size(kExpectedCreate));
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports each
    // table that differs.
    for (size_t i = 0; i < tables.size(); ++i)
        EXPECT_EQ(tables[i]->createSql(), QString::fromUtf8(kExpectedCreate[i])) << tables[i]->name;
}

// Spells out the SQL for one whole table, for single columns of different kinds, and for adding a
// column to an existing table.
TEST(SchemaSql, ColumnAndTableSqlMatchTheWrittenExamples)
{
    // The two raw strings join into one statement. The text key is written as a separate PRIMARY
    // KEY clause at the end, unlike the id columns below, which carry it in the column definition.
    EXPECT_EQ(
        HomeMoveSnapshotRow::table().createSql(),
        QStringLiteral(
            R"(CREATE TABLE IF NOT EXISTS "home_move_snapshots" ("file_path" TEXT NOT NULL, "source" TEXT NOT NULL, )"
            R"("row_json" TEXT NOT NULL, "moved_at" INTEGER NOT NULL, PRIMARY KEY ("file_path"));)"));
    struct Case {
        const TableDescriptor& table;
        const char* column;
        const char* sql;
    };
    // Booleans are stored as INTEGER with a CHECK that allows 0 and 1. A nullable column says NULL
    // outright, but the nullable reference leaves it out. The "now" default is in parentheses
    // because SQLite requires them around an expression default, and the CAST is there because
    // strftime returns text.
    const Case cases[] = {
        {LibraryEpisode::table(), "id", R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"},
        {LibraryEpisode::table(), "is_missing",
         R"("is_missing" INTEGER NOT NULL DEFAULT 0 CHECK ("is_missing" IN (0, 1)))"},
        {PipelineTriggerRow::table(), "enabled", R"("enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("enabled" IN (0, 1)))"},
        {LibraryEpisode::table(), "integrity_status", R"("integrity_status" TEXT NOT NULL DEFAULT 'Unknown')"},
        {LibrarySnapshotEntry::table(), "file_size", R"("file_size" INTEGER NOT NULL DEFAULT 0)"},
        {AudioBalanceReport::table(), "audio_path", R"("audio_path" TEXT NOT NULL UNIQUE)"},
        {LibraryEpisode::table(), "added_at", R"("added_at" INTEGER NULL)"},
        {LibraryEpisode::table(), "frame_rate", R"("frame_rate" REAL NULL)"},
        {MediaRelation::table(), "created_at",
         R"("created_at" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)))"},
        {SmartRenameQueueItem::table(), "pipeline_run_id",
         R"("pipeline_run_id" INTEGER REFERENCES pipeline_runs(id) ON DELETE SET NULL)"},
    };
    for (const Case& c : cases) {
        const ColumnDescriptor* column = c.table.column(QString::fromLatin1(c.column));
        // Ends the test if the lookup finds no such column, before the pointer is dereferenced on
        // the next line.
        ASSERT_NE(column, nullptr) << c.column;
        EXPECT_EQ(column->definitionSql(), QString::fromUtf8(c.sql));
    }
    // The column text is the same as in the CREATE statement. SQLite refuses to add a NOT NULL
    // column without a non-null default, so the DEFAULT 0 is what lets this statement run.
    EXPECT_EQ(
        LibraryEpisode::table().addColumnSql(*LibraryEpisode::table().column(u"is_missing")),
        QStringLiteral(
            R"(ALTER TABLE "library_episodes" ADD COLUMN "is_missing" INTEGER NOT NULL DEFAULT 0 CHECK ("is_missing" IN (0, 1));)"));
}

TEST(SchemaSql, NewDatabaseHoldsEveryTableAsDeclared)
{
    SchemaTestDb db;
    db.createAll();
    // Creating everything a second time changes nothing.
    db.createAll();

    // SQLite makes sqlite_sequence itself once a table uses AUTOINCREMENT, so it is filtered out.
    // Ordering by rowid gives creation order, which is what lets row i be compared with
    // allTables()[i].
    const auto master = db.query(QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY rowid"));
    ASSERT_EQ(master.size(), allTables().size());
    for (size_t i = 0; i < master.size(); ++i) {
        const TableDescriptor& t = *allTables()[i];
        EXPECT_EQ(master[i].values[0].text(), QString::fromLatin1(t.name));
        // SQLite keeps the statement from the table name on, without IF NOT EXISTS and the semicolon.
        QString stored = QString::fromUtf8(kExpectedCreate[i]);
        stored.replace(QStringLiteral("CREATE TABLE IF NOT EXISTS "), QStringLiteral("CREATE TABLE "));
        stored.chop(1);
        EXPECT_EQ(master[i].values[1].text(), stored) << t.name;

        // The name notnull is quoted because NOTNULL is an SQLite keyword.
        const auto info =
            db.query(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('%1')")
                         .arg(QLatin1String(t.name)));
        ASSERT_EQ(info.size(), t.columns.size()) << t.name;
        for (size_t c = 0; c < info.size(); ++c) {
            const ColumnDescriptor& col = t.columns[c];
            EXPECT_EQ(info[c].values[0].text(), QString::fromLatin1(col.name));
            EXPECT_EQ(info[c].values[1].text(), QString::fromLatin1(sqlTypeName(col.kind)));
            EXPECT_EQ(info[c].values[2].integer() != 0, !col.nullable) << t.name << "." << col.name;
            // dflt_value is SQL NULL when the column has no DEFAULT clause, so this checks that a
            // default exists, not what it is.
            EXPECT_EQ(!info[c].values[3].isNull(), col.hasDefault()) << t.name << "." << col.name;
            // pk is the column's one-based place in the primary key and 0 outside it, so a
            // non-zero value covers both the id columns and the text key.
            EXPECT_EQ(info[c].values[4].integer() != 0, col.role != ColumnRole::Plain) << t.name << "." << col.name;
        }
    }

    // Joins each table to its own foreign key list. The keywords "from" and "table" are quoted,
    // and the ordering makes the result comparable with a fixed list.
    const auto fks = db.query(QStringLiteral(
        "SELECT m.name, f.\"from\", f.\"table\", f.on_delete FROM sqlite_master m, pragma_foreign_key_list(m.name) f "
        "WHERE m.type = 'table' ORDER BY m.name, f.\"from\""));
    QStringList found;
    for (const ResultRow& r : fks)
        found << QStringLiteral("%1.%2->%3 %4")
                     .arg(r.values[0].text(), r.values[1].text(), r.values[2].text(), r.values[3].text());
    // This is the complete list, so a foreign key added to any table must be added here in sorted
    // place. Columns that look like references but are not listed, such as a trigger's template
    // id, are not enforced by the database.
    EXPECT_EQ(found, (QStringList{
                         QStringLiteral("media_relations.child_item_id->media_items CASCADE"),
                         QStringLiteral("media_relations.parent_item_id->media_items CASCADE"),
                         QStringLiteral("media_relations.pipeline_run_id->pipeline_runs SET NULL"),
                         QStringLiteral("pipeline_pending_items.pipeline_run_id->pipeline_runs CASCADE"),
                         QStringLiteral("smart_rename_queue_items.pending_item_id->pipeline_pending_items SET NULL"),
                         QStringLiteral("smart_rename_queue_items.pipeline_run_id->pipeline_runs SET NULL"),
                     }));
}

// Inserts rows through companions that set just a few fields, then reads them back as records to
// see the database defaults arrive in the typed fields.
TEST(SchemaSql, DefaultsApplyToAbsentColumns)
{
    SchemaTestDb db;
    db.createAll();
    // Taken before the inserts so that it is a lower bound for the timestamp checked at the end.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const qint64 id = db.insert(
        LibraryEpisodesCompanion{.filePath = "/tv/a.mkv", .fileName = "a.mkv", .extension = ".mkv"}.columnValues());
    const LibraryEpisode ep = LibraryEpisode::readRow(db.rowById("library_episodes", id));
    EXPECT_EQ(ep.matchStatus, QStringLiteral("Unknown"));
    EXPECT_EQ(ep.integrityStatus, QStringLiteral("Unknown"));
    EXPECT_EQ(ep.qualityVerdict, QStringLiteral("unknown"));
    EXPECT_FALSE(ep.hasSubtitle);
    EXPECT_FALSE(ep.isHdr);
    EXPECT_FALSE(ep.isMissing);
    // Nullable columns without a default come back as empty optionals, not as empty strings or
    // zero times.
    EXPECT_FALSE(ep.displayPath.has_value());
    EXPECT_FALSE(ep.addedAt.has_value());

    // No template with id 1 exists, yet the insert works because template_id has no foreign key.
    // The point is enabled, which is left out and must read as true, the opposite of the episode
    // flags above.
    const qint64 trigger = db.insert(PipelineTriggersCompanion{
        .templateId = 1, .kind = "manual", .configJson = "{}", .createdAt = QDateTime::currentDateTime()}
                                         .columnValues());
    EXPECT_TRUE(PipelineTriggerRow::readRow(db.rowById("pipeline_triggers", trigger)).enabled);

    // A "now" default stores the current UTC second.
    const qint64 media1 = db.insert(
        MediaItemsCompanion{.originalPath = "/in/a.mkv", .fileName = "a.mkv", .extension = ".mkv"}.columnValues());
    const qint64 media2 = db.insert(
        MediaItemsCompanion{.originalPath = "/in/b.mkv", .fileName = "b.mkv", .extension = ".mkv"}.columnValues());
    EXPECT_EQ(MediaItem::readRow(db.rowById("media_items", media1)).status, QStringLiteral("Pending"));
    const qint64 rel =
        db.insert(MediaRelationsCompanion{.parentItemId = media1, .childItemId = media2, .relationKind = "subtitle"}
                      .columnValues());
    const MediaRelation relation = MediaRelation::readRow(db.rowById("media_relations", rel));
    // The stored value has whole seconds, so both bounds are compared in seconds and may be equal
    // to it.
    EXPECT_GE(relation.createdAt.toSecsSinceEpoch(), before);
    EXPECT_LE(relation.createdAt.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());
    // The column holds epoch seconds, but readRow must return a local time: the spec is not UTC,
    // and the offset equals the machine's own offset at that moment.
    EXPECT_NE(relation.createdAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(relation.createdAt.offsetFromUtc(), relation.createdAt.toLocalTime().offsetFromUtc());
}

// Runs pairs of statements against one database, the first of which must work and the second be
// refused. Rows pile up from case to case, so a new case must not clash with earlier ones.
TEST(SchemaSql, ConstraintsOfTheSchemaRefuseBadRows)
{
    SchemaTestDb db;
    db.createAll();
    struct Case {
        const char* what;
        const char* first;
        const char* second;  // refused after `first` succeeded
    };
    // "SELECT 1" fills the first slot where the second statement is refused on its own. The update
    // case does need its insert, since an UPDATE that touches no rows breaks no CHECK. The title
    // override pairs differ in name, which shows that the id is what collides. Run 99 in the last
    // case does not exist.
    const Case cases[] = {
        {"unique audio path",
         "INSERT INTO audio_balance_reports (audio_path, report_json, measured_at) VALUES ('/a.wav', '{}', 1)",
         "INSERT INTO audio_balance_reports (audio_path, report_json, measured_at) VALUES ('/a.wav', '{}', 2)"},
        {"unique preserved path",
         "INSERT INTO preserved_originals (source_feature, original_path, preserved_path, size_bytes, created_at) "
         "VALUES ('x', '/o', '/p', 1, 1)",
         "INSERT INTO preserved_originals (source_feature, original_path, preserved_path, size_bytes, created_at) "
         "VALUES ('x', '/o2', '/p', 1, 1)"},
        {"title override by tvdb id",
         "INSERT INTO title_overrides (kind, tvdb_id, name, origin, updated_at) VALUES ('show', 7, 'A', 'user', 1)",
         "INSERT INTO title_overrides (kind, tvdb_id, name, origin, updated_at) VALUES ('show', 7, 'B', 'user', 1)"},
        {"title override by tmdb id",
         "INSERT INTO title_overrides (kind, tmdb_id, name, origin, updated_at) VALUES ('movie', 9, 'A', 'user', 1)",
         "INSERT INTO title_overrides (kind, tmdb_id, name, origin, updated_at) VALUES ('movie', 9, 'B', 'user', 1)"},
        {"boolean check on update",
         "INSERT INTO library_episodes (file_path, file_name, extension) VALUES ('/b', 'b', '.mkv')",
         "UPDATE library_episodes SET is_missing = 2"},
        {"boolean check on insert", "SELECT 1",
         "INSERT INTO library_episodes (file_path, file_name, extension, is_missing) VALUES ('/a', 'a', '.mkv', 2)"},
        {"not null", "SELECT 1",
         "INSERT INTO library_episodes (file_path, file_name, extension, is_hdr) VALUES ('/a', 'a', '.mkv', NULL)"},
        {"foreign key", "SELECT 1",
         "INSERT INTO pipeline_pending_items (pipeline_run_id, item_path, step_index, reason, status, created_at, "
         "last_activity_at) VALUES (99, '/x', 0, 'r', 'open', 1, 1)"},
    };
    for (const Case& c : cases) {
        // tryExec returns an empty string on success and a non-empty one when the statement is
        // refused.
        EXPECT_TRUE(db.tryExec(QString::fromUtf8(c.first)).isEmpty()) << c.what;
        EXPECT_FALSE(db.tryExec(QString::fromUtf8(c.second)).isEmpty()) << c.what;
    }
    // NULL keys never collide in a unique set.
    db.exec(
        QStringLiteral("INSERT INTO title_overrides (kind, name, origin, updated_at) VALUES ('show', 'A', 'user', 1)"));
    db.exec(
        QStringLiteral("INSERT INTO title_overrides (kind, name, origin, updated_at) VALUES ('show', 'B', 'user', 1)"));
    // The same event goes in twice and both must be accepted, so a unique set over just these
    // three columns would break this.
    db.exec(QStringLiteral(
        "INSERT INTO watch_events (media_type, watched_at, server_source) VALUES ('episode', 1, 'plex')"));
    db.exec(QStringLiteral(
        "INSERT INTO watch_events (media_type, watched_at, server_source) VALUES ('episode', 1, 'plex')"));
}

// Builds a small graph of linked rows, then deletes a run and a media item to see which rows go,
// which stay and which just lose their link.
TEST(SchemaSql, DeletesCascadeAlongTheForeignKeys)
{
    SchemaTestDb db;
    db.createAll();
    // Ids are given explicitly so later rows can name them, and parent rows go in before the rows
    // that point at them so the foreign keys hold.
    db.exec(
        QStringLiteral("INSERT INTO media_items (id, original_path, file_name, extension) VALUES (1, '/a', 'a', "
                       "'.mkv'), (2, '/b', 'b', '.srt'), (3, '/c', 'c', '.nfo')"));
    db.exec(
        QStringLiteral("INSERT INTO pipeline_runs (id, template_name_snapshot, source_path, current_path, status, "
                       "step_statuses_json, started_at) VALUES (10, 't', '/a', '/a', 'running', '[]', 1)"));
    db.exec(
        QStringLiteral("INSERT INTO pipeline_pending_items (id, pipeline_run_id, item_path, step_index, reason, "
                       "status, created_at, last_activity_at) VALUES (20, 10, '/a', 0, 'r', 'open', 1, 1)"));
    db.exec(
        QStringLiteral("INSERT INTO media_relations (parent_item_id, child_item_id, relation_kind, pipeline_run_id) "
                       "VALUES (1, 2, 'subtitle', 10), (3, 1, 'sidecar', NULL)"));
    // This relation does not name item 1, so it is the one that must outlive both deletes.
    db.exec(
        QStringLiteral("INSERT INTO media_relations (parent_item_id, child_item_id, relation_kind, pipeline_run_id) "
                       "VALUES (3, 2, 'sidecar', 10)"));
    // Points at run 10 directly and also at pending item 20, which itself belongs to run 10.
    db.exec(
        QStringLiteral("INSERT INTO smart_rename_queue_items (id, item_path, state, source, pipeline_run_id, "
                       "pending_item_id) VALUES (30, '/a', 'held', 'pipeline', 10, 20)"));

    // One delete works in two steps: pending item 20 goes with its run by cascade, and its removal
    // then clears pending_item_id in the queue row. The queue row's own pipeline_run_id is cleared
    // directly, so the row stays with both links NULL.
    db.exec(QStringLiteral("DELETE FROM pipeline_runs WHERE id = 10"));
    EXPECT_TRUE(db.query(QStringLiteral("SELECT * FROM pipeline_pending_items")).empty());
    const auto queue =
        db.query(QStringLiteral("SELECT pipeline_run_id, pending_item_id FROM smart_rename_queue_items"));
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_TRUE(queue[0].values[0].isNull());
    EXPECT_TRUE(queue[0].values[1].isNull());
    // Relations lose their run but are kept. An empty result alone would not prove that, but the
    // row still found after the next delete does.
    EXPECT_TRUE(db.query(QStringLiteral("SELECT * FROM media_relations WHERE pipeline_run_id IS NOT NULL")).empty());

    // Deleting an item takes every relation that names it, as parent or child.
    db.exec(QStringLiteral("DELETE FROM media_items WHERE id = 1"));
    const auto left = db.query(QStringLiteral("SELECT parent_item_id, child_item_id FROM media_relations"));
    // Relation (1, 2) goes because its parent is 1 and (3, 1) because its child is 1, which leaves
    // (3, 2).
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].values[0].integer(), 3);
    EXPECT_EQ(left[0].values[1].integer(), 2);
}

}  // namespace
