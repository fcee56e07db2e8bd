// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/AppDatabase.h"
#include "database/sqlite/SqlText.h"
#include "database/migrate/SchemaIndexes.h"
#include "database/migrate/SchemaUpgrade.h"
#include "database/queries/IdentifyQueries.h"
#include "database/queries/ScanQueries.h"
#include "database/schema/Schema.h"
#include "tests/database/access/DbTestHelpers.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;

namespace {

// The version at which the upgrade ladder brings each table and column; a
// file of an older version lacks them.
const QHash<QString, int> kTableSince = {{"transcode_profiles", 3},
                                         {"transcode_queue_items", 3},
                                         {"offline_reports", 4},
                                         {"proxy_season_caches", 6},
                                         {"preserved_originals", 9},
                                         {"subtitle_gen_jobs", 10},
                                         {"subtitle_gen_chunks", 10},
                                         {"audio_balance_reports", 11},
                                         {"library_snapshot_entries", 15},
                                         {"media_item_segments", 16},
                                         {"workflow_rules", 17},
                                         {"pipeline_templates", 18},
                                         {"pipeline_runs", 18},
                                         {"pipeline_pending_items", 19},
                                         {"media_relations", 19},
                                         {"smart_rename_queue_items", 19},
                                         {"pipeline_triggers", 19},
                                         {"identify_attempts", 25},
                                         {"server_audit_caches", 25},
                                         {"duplicate_scan_snapshots", 29},
                                         {"home_move_snapshots", 42},
                                         {"title_overrides", 46}};
// Keys are "table.column". schemaAt takes a name that is not listed as 0, that is, present in a
// file of any version. A column that came with its table needs no entry here, while one that came
// later does: pipeline_runs dates from 18 and its cancel_reason from 19, so schemaAt(18) builds
// the table without that column. A new ladder step that adds a column needs its line here, or the
// fixtures of older versions would already contain it.
const QHash<QString, int> kColumnSince = {{"library_episodes.quality_verdict", 5},
                                          {"library_episodes.quality_score", 5},
                                          {"library_movies.quality_verdict", 5},
                                          {"library_movies.quality_score", 5},
                                          {"library_episodes.file_created_at", 7},
                                          {"library_episodes.file_modified_at", 7},
                                          {"library_movies.file_created_at", 7},
                                          {"library_movies.file_modified_at", 7},
                                          {"transcode_queue_items.audio_preset", 12},
                                          {"media_items.version_tag", 13},
                                          {"track_record_entries.details", 14},
                                          {"watchfolder_configs.pipeline_template_id", 18},
                                          {"pipeline_runs.cancel_reason", 19},
                                          {"pipeline_runs.partial_success_pending_count", 19},
                                          {"server_connections.allow_self_signed_cert", 20},
                                          {"server_connections.pinned_cert_sha256", 21},
                                          {"server_connections.pending_cert_sha256", 21},
                                          {"subtitle_review_items.segment_confidence_json", 22},
                                          {"library_episodes.is_missing", 23},
                                          {"library_movies.is_missing", 23},
                                          {"library_episodes.removal_due_at", 24},
                                          {"library_movies.removal_due_at", 24},
                                          {"library_episodes.file_identity", 27},
                                          {"library_episodes.link_count", 27},
                                          {"library_movies.file_identity", 27},
                                          {"library_movies.link_count", 27},
                                          {"library_episodes.tracks_json", 28},
                                          {"library_movies.tracks_json", 28},
                                          {"transcode_queue_items.kind", 28},
                                          {"transcode_queue_items.surgery_json", 28},
                                          {"transcode_queue_items.source_bitrate_kbps", 30},
                                          {"transcode_queue_items.source_duration_sec", 30},
                                          {"transcode_queue_items.source_codec", 30},
                                          {"transcode_queue_items.source_fps", 30},
                                          {"transcode_queue_items.source_height", 30},
                                          {"library_episodes.frame_rate", 31},
                                          {"library_movies.frame_rate", 31},
                                          {"library_episodes.integrity_detail", 34},
                                          {"library_movies.integrity_detail", 34},
                                          {"server_match_issues.local_file_path", 35},
                                          {"library_episodes.file_data_checked_at", 36},
                                          {"library_movies.file_data_checked_at", 36},
                                          {"library_movies.overview", 38},
                                          {"library_movies.runtime_minutes", 38},
                                          {"playlists.server_links_json", 39},
                                          {"library_movies.genres_json", 41},
                                          {"library_episodes.match_confidence", 40},
                                          {"library_episodes.match_source", 40},
                                          {"library_movies.match_confidence", 40},
                                          {"library_movies.match_source", 40},
                                          {"track_record_entries.batch_id", 45},
                                          {"media_items.name_parts_json", 47},
                                          {"transcode_queue_items.hdr_lost", 49},
                                          {"library_media_items.is_missing", 50},
                                          {"library_episodes.display_path", 51},
                                          {"library_movies.display_path", 51},
                                          {"library_media_items.display_path", 51},
                                          {"identify_attempts.attempt_count", 52},
                                          {"identify_attempts.next_due_at", 52},
                                          {"identify_attempts.file_name", 52},
                                          {"pipeline_runs.started_by", 53},
                                          {"cached_series.imdb_id", 54},
                                          {"cached_series.remote_ids_checked_at", 54}};

// The tables of a file at `version`, as an older build left them.
QString schemaAt(int version)
{
    // Works backwards from today's descriptors by leaving out what came later. schemaAt(17) keeps
    // workflow_rules (17) and skips pipeline_templates (18). A column that is kept has its present
    // definition, and no index is made, so a test that depends on an old index or an old table
    // form has to add it in its own script.
    QStringList statements;
    for (const TableDescriptor* t : allTables()) {
        const QString name = QString::fromLatin1(t->name);
        if (kTableSince.value(name, 0) > version)
            continue;
        QStringList defs;
        for (const ColumnDescriptor& c : t->columns)
            if (kColumnSince.value(name + QLatin1Char('.') + QString::fromLatin1(c.name), 0) <= version)
                defs << c.definitionSql();
        statements << QStringLiteral("CREATE TABLE \"%1\" (%2);").arg(name, defs.join(QStringLiteral(", ")));
    }
    return statements.join(QLatin1Char('\n'));
}

// The lowest version in either map is 3, so this leaves out every table and column listed there.
QString versionOneSchema()
{
    return schemaAt(1);
}

}  // namespace

// Each test writes a file of some older, current or higher version directly, then sends a first
// statement through `db`. That statement opens the file and runs the upgrade, so what follows
// looks at the result. The file must be in place before `db` is used, because the opening happens
// once and would otherwise create a new file.
class LadderTest : public ::testing::Test {
protected:
    dbtest::StartupDatabase db;
    // Set by fixture(), in the hex form that applyKey takes. Tests use it to open the same file
    // through a connection of their own, past the upgrade.
    QString hex;

    // Writes an encrypted file at the given version made by `script`, and stores its key.
    void fixture(int version, const QString& script)
    {
        // Nothing has been opened yet, so the directory of the database file has to be made here.
        QDir().mkpath(db.dir.filePath(QStringLiteral("app")));
        const QByteArray key(32, '\x2a');
        hex = keyHex(key);
        // The same key goes two ways: as base64 into the store, where the opening looks for it,
        // and as hex to the connection below.
        syncWait(db.store.write(QStringLiteral("app_db_key"), QString::fromLatin1(key.toBase64())));
        SqliteConnection c;
        c.open(db.path());
        // Has to come before the first statement, so that the file is encrypted from its first
        // page on.
        c.applyKey(hex);
        c.executeScript(script);
        c.executeScript(QStringLiteral("PRAGMA user_version = %1;").arg(version));
    }
    // Reads through a second connection after the database object is closed.
    QueryResult afterwards(const QString& sql)
    {
        db->close();
        SqliteConnection c;
        c.open(db.path());
        c.applyKey(hex);
        return c.query(sql);
    }
    qint64 scalar(const QString& sql) { return syncWait(db->select(sql)).rows.at(0).at(0).integer(); }
    QSet<QString> columnsOf(const QString& table)
    {
        QSet<QString> out;
        for (const auto& row :
             syncWait(db->select(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table))).rows)
            out << row[0].text();
        return out;
    }
};

TEST_F(LadderTest, VersionOneFileReachesTheFullSchemaKeepingItsRows)
{
    // The episode has a series id but the status Unknown, and one rename profile exists. These are
    // the two things the ladder has to convert, besides adding tables and columns.
    fixture(1, versionOneSchema() +
                   QStringLiteral("INSERT INTO library_episodes (file_path, file_name, extension, match_status, "
                                  "integrity_status, series_tvdb_id) VALUES ('/tv/a.mkv', 'a.mkv', 'mkv', 'Unknown', "
                                  "'Unknown', 81189);"
                                  "INSERT INTO rename_profiles (name, description, rules_json, created_at, "
                                  "updated_at) VALUES ('Mine', '', '[]', 0, 0);"));
    dbtest::LogCapture log;
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), kSchemaVersion);
    for (const TableDescriptor* t : allTables()) {
        QSet<QString> declared;
        for (const ColumnDescriptor& c : t->columns)
            declared << QString::fromLatin1(c.name);
        // Compares the sets both ways: a column the ladder forgot fails, and so does one left over
        // that the descriptors do not name.
        EXPECT_EQ(columnsOf(QString::fromLatin1(t->name)), declared) << t->name;
    }
    QSet<QString> indexes;
    for (const auto& row :
         syncWait(db->select(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index'"))).rows)
        indexes << row[0].text();
    // The ladder made the unique file-path indexes, so the plain ones they supersede are gone, and
    // so are the single-column ones that a longer standard index begins with.
    for (const IndexSpec& i : standardIndexes())
        EXPECT_EQ(indexes.contains(QString::fromLatin1(i.name)), i.supersededBy == nullptr) << i.name;
    for (const IndexSpec& i : ladderIndexes())
        EXPECT_TRUE(indexes.contains(QString::fromLatin1(i.name))) << i.name;
    // The row carried a series id, so the upgrade turned its status from Unknown to Matched.
    EXPECT_EQ(syncWait(db->select(QStringLiteral("SELECT match_status FROM library_episodes"))).rows[0][0].text(),
              QStringLiteral("Matched"));
    // The profile 'Mine' became a pipeline template with a single step. The 1 in the step's
    // settings is the id of that profile, the first row of its table.
    const auto templates =
        syncWait(db->select(QStringLiteral("SELECT name, description, steps_json FROM pipeline_templates")));
    ASSERT_EQ(templates.rows.size(), 1u);
    EXPECT_EQ(templates.rows[0][0].text(), QStringLiteral("Regex Rename — Mine"));
    EXPECT_EQ(templates.rows[0][1].text(), QStringLiteral("Auto-converted from an existing rename profile."));
    EXPECT_EQ(templates.rows[0][2].text(),
              QStringLiteral("[{\"kind\":\"regex_rename\",\"settings\":{\"renameProfileId\":1}}]"));
}

TEST_F(LadderTest, FailedLaterStepDoesNotConvertProfilesTwice)
{
    // A version-17 file whose step below 20 cannot run: a view stands where a table should.
    fixture(17,
            schemaAt(17) +
                QStringLiteral("INSERT INTO rename_profiles (name, description, rules_json, created_at, updated_at) "
                               "VALUES ('A', 'd', '[]', 0, 0);"
                               "DROP TABLE server_connections; CREATE VIEW server_connections AS SELECT 1 AS id;"));
    // The first statement runs the upgrade, which stops at the view, and the caller gets the
    // database error.
    EXPECT_THROW(syncWait(db->runStatement(QStringLiteral("SELECT 1"))), DbError);
    {
        // The scope ends this second connection before `db` tries the file again.
        SqliteConnection c;
        c.open(db.path());
        c.applyKey(hex);
        // The failed upgrade left the stamp at 17, so the next opening walks the same steps again,
        // the profile conversion among them.
        EXPECT_EQ(c.query(QStringLiteral("PRAGMA user_version")).rows[0][0].integer(), 17);
        c.executeScript(QStringLiteral("DROP VIEW server_connections;"));
        // Repairs the file by hand with the present form of the table, so the steps that add
        // columns to it find them already there.
        c.executeScript(tableNamed(QStringLiteral("server_connections"))->createSql());
    }
    // The same database object opens the file again after its failure. One profile must give one
    // template: had the failed run left its template in the file and the second run added another,
    // the count would be 2.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pipeline_templates")), 1);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), kSchemaVersion);
}

TEST_F(LadderTest, Version53AddsOnlyTheLastColumnsAndLogsPresentOnes)
{
    {
        // A full current schema at 53 that already has imdb_id.
        SqliteConnection c;
        QDir().mkpath(db.dir.filePath(QStringLiteral("app")));
        // Makes an empty encrypted file stamped 53; the tables are added below through `c`, past
        // the upgrade.
        fixture(53, QString());
        c.open(db.path());
        c.applyKey(hex);
        for (const TableDescriptor* t : allTables()) {
            QStringList defs;
            // Every present column but remote_ids_checked_at is written. Of the two columns that
            // came with 54, imdb_id is therefore there already and the other one is lacking.
            for (const ColumnDescriptor& col : t->columns)
                if (QLatin1String(col.name) != QLatin1String("remote_ids_checked_at"))
                    defs << col.definitionSql();
            c.executeScript(
                QStringLiteral("CREATE TABLE \"%1\" (%2);").arg(QString::fromLatin1(t->name), defs.join(", ")));
        }
    }
    // Set up before the first statement, since the upgrade runs, and logs, within that statement.
    dbtest::LogCapture log;
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), kSchemaVersion);
    EXPECT_TRUE(columnsOf(QStringLiteral("cached_series")).contains(QStringLiteral("remote_ids_checked_at")));
    // A step that finds its column in place logs the fact and goes on to the next column, so a
    // partly upgraded file does not stop the ladder.
    EXPECT_TRUE(log.contains(QStringLiteral("[db-migrate] cached_series.imdb_id already present — skipping")));
}

TEST_F(LadderTest, Version54GainsTheIndexesThatServeTheRescanReads)
{
    // The stamp is already the current one and schemaAt makes no indexes, so whatever is found
    // below was made by an ordinary opening. The rows are an ordinary episode, a junk file, an
    // episode whose file_name differs from the end of its path, and a film without a modification
    // time.
    fixture(54, schemaAt(54) +
                    QStringLiteral("INSERT INTO library_episodes (file_path, file_name, extension, match_status, "
                                   "integrity_status, file_size, file_modified_at) VALUES "
                                   "('/tv/a.mkv', 'a.mkv', '.mkv', 'Unknown', 'Unknown', 7, 1700000000),"
                                   "('/tv/Thumbs.db', 'Thumbs.db', '.db', 'Unknown', 'Unknown', 1, 1700000000),"
                                   "('/tv/c.mkv', 'old.mkv', '.mkv', 'Unknown', 'Unknown', 3, 1700000000);"
                                   "INSERT INTO library_movies (file_path, file_name, extension, match_status, "
                                   "integrity_status, file_size) VALUES "
                                   "('/films/b.mkv', 'b.mkv', '.mkv', 'Unknown', 'Unknown', 9);"));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), kSchemaVersion);
    for (const char* table : {"library_episodes", "library_movies"}) {
        const QString index = QStringLiteral("idx_%1_file_stamp").arg(QString::fromLatin1(table));
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name = '%1'").arg(index)),
            1);
        QString plan;
        // The last column of an EXPLAIN QUERY PLAN row holds the readable description, so the
        // joined text names every index the statement would use.
        for (const Values& row : syncWait(db->select(QStringLiteral("EXPLAIN QUERY PLAN ") +
                                                     knownVideoFilesSql(QString::fromLatin1(table))))
                                     .rows)
            plan += row.back().text();
        // COVERING means that the read takes all its columns from the index and never visits the
        // table rows. Selecting one more column in knownVideoFilesSql would lose that unless the
        // index gains it too.
        EXPECT_TRUE(plan.contains(QStringLiteral("COVERING INDEX ") + index)) << plan.toStdString();
    }
    // The scan's purge and display-path count read the partial indexes, which
    // hold only the rows those statements look for.
    for (const char* table : {"library_episodes", "library_movies", "library_media_items"}) {
        const QString name = QString::fromLatin1(table);
        // EXPLAIN QUERY PLAN plans a statement without running it, so the DELETE checked below
        // removes nothing here.
        const auto planOf = [&](const QString& sql, const Values& args) {
            QString plan;
            for (const Values& row : syncWait(db->select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, args)).rows)
                plan += row.back().text();
            return plan;
        };
        // SQLite uses a partial index when the statement's condition implies the index's own. The
        // shared condition text keeps the two alike; a change on one side alone would turn the
        // purge into a full scan.
        const QString purge =
            planOf(QStringLiteral("DELETE FROM %1 WHERE %2").arg(name, QLatin1String(kJunkFileNameCondition)), {});
        EXPECT_TRUE(purge.contains(QStringLiteral("idx_%1_junk_names").arg(name))) << purge.toStdString();
        // The character after '/' is '0', so the bounds '/tv/' and '/tv0' enclose exactly the
        // paths that begin with '/tv/'.
        const QString missing =
            planOf(missingDisplayPathsCountSql(name), {Value(QStringLiteral("/tv/")), Value(QStringLiteral("/tv0"))});
        EXPECT_TRUE(missing.contains(QStringLiteral("idx_%1_no_display_path").arg(name))) << missing.toStdString();
    }
    // Now the purge really runs: Thumbs.db goes and two of the three episodes stay.
    syncWait(db->purgeJunkFileRows());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM library_episodes WHERE file_name = 'Thumbs.db'")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM library_episodes")), 2);
    // Gathers both tables into one map by path: two episodes and one film give three entries.
    const KnownVideoFiles known = syncWait(knownVideoFiles(*db));
    ASSERT_EQ(known.size(), 3);
    EXPECT_TRUE(known.value(QStringLiteral("/tv/a.mkv")).namedAsPath);
    EXPECT_FALSE(known.value(QStringLiteral("/tv/c.mkv")).namedAsPath) << "a row whose name is not its path's";
    EXPECT_TRUE(known.value(QStringLiteral("/tv/a.mkv")).isEpisode);
    EXPECT_EQ(known.value(QStringLiteral("/tv/a.mkv")).fileSize, 7);
    // The column holds seconds since the epoch, and the value comes back unchanged.
    EXPECT_EQ(known.value(QStringLiteral("/tv/a.mkv")).modifiedAt->toSecsSinceEpoch(), 1700000000);
    EXPECT_TRUE(known.value(QStringLiteral("/films/b.mkv")).namedAsPath);
    // The film was inserted without file_modified_at, and the missing value stays empty instead of
    // turning into a date.
    EXPECT_FALSE(known.value(QStringLiteral("/films/b.mkv")).modifiedAt);
}

// A file at the current version, as a build before the partial indexes left
// it: the ordinary opening rebuilds them.
TEST_F(LadderTest, CurrentFileSeasonIndexesHoldOnlyIdentifiedRows)
{
    // The two indexes bear the right names but cover all rows. CREATE INDEX IF NOT EXISTS goes by
    // name alone and would leave them so, hence the opening has to notice the old form and replace
    // it. One of the two episodes has ids and the other has none.
    fixture(54, schemaAt(54) +
                    QStringLiteral("CREATE INDEX idx_episodes_tvdb_season_ep ON library_episodes (series_tvdb_id, "
                                   "season, episode);"
                                   "CREATE INDEX idx_episodes_tmdb_season_ep ON library_episodes (series_tmdb_id, "
                                   "season, episode);"
                                   "INSERT INTO library_episodes (file_path, file_name, extension, match_status, "
                                   "integrity_status, series_tvdb_id, series_tmdb_id, season, episode) VALUES "
                                   "('/tv/a.mkv', 'a.mkv', '.mkv', 'Matched', 'Unknown', 81, 7, 1, 2),"
                                   "('/tv/b.mkv', 'b.mkv', '.mkv', 'Unknown', 'Unknown', NULL, NULL, 1, 2);"));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), kSchemaVersion);
    // Rebuilding the indexes must not touch the rows.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM library_episodes")), 2);
    struct Case {
        const char* index;
        const char* column;
        qint64 series;
    };
    // The series numbers are those of the identified episode: 81 in one id column and 7 in the
    // other.
    for (const Case& c : {Case{"idx_episodes_tvdb_season_ep", "series_tvdb_id", 81},
                          Case{"idx_episodes_tmdb_season_ep", "series_tmdb_id", 7}}) {
        const char* index = c.index;
        const char* column = c.column;
        const QString name = QString::fromLatin1(index);
        const QString id = QString::fromLatin1(column);
        // An unidentified row is not in the index at all.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM library_episodes INDEXED BY %1 WHERE %2 IS NOT NULL")
                             .arg(name, id)),
                  1);
        // A look-up by series, season and episode still goes through it.
        const QString lookup =
            QStringLiteral("SELECT id FROM library_episodes WHERE %1 = ? AND season = ? AND episode = ?").arg(id);
        // A comparison with = cannot be true for NULL, so SQLite sees that the look-up implies the
        // index's condition and may use the partial index without an extra IS NOT NULL in the
        // statement.
        QString plan;
        for (const Values& row : syncWait(db->select(QStringLiteral("EXPLAIN QUERY PLAN ") + lookup,
                                                     {Value(c.series), Value(qint64(1)), Value(qint64(2))}))
                                     .rows)
            plan += row.back().text();
        // Matches both "USING INDEX" and "USING COVERING INDEX", as either one goes through the
        // index.
        EXPECT_TRUE(plan.contains(QStringLiteral("INDEX ") + name)) << plan.toStdString();
    }
}

namespace {

// Both path indexes of a version-56 file, with or without the unique ones.
QString pathIndexes(bool withUnique)
{
    QString sql;
    // Gives each table a plain index on file_path and, when asked, a unique one on the same
    // column, whose name differs by its ending.
    for (const char* table : {"library_episodes", "library_movies"}) {
        const QString name = QString::fromLatin1(table);
        sql += QStringLiteral("CREATE INDEX idx_%1_file_path ON %1 (file_path);").arg(name);
        if (withUnique)
            sql += QStringLiteral("CREATE UNIQUE INDEX idx_%1_file_path_unique ON %1 (file_path);").arg(name);
    }
    return sql;
}

}  // namespace

TEST_F(LadderTest, Version56DropsThePlainPathIndexesTheUniqueOnesSupersede)
{
    // The stamp lies above the current version, so the version ladder alone would have nothing to
    // do. The file still has to lose its redundant indexes and come back with the current stamp.
    fixture(56,
            schemaAt(56) + pathIndexes(true) +
                QStringLiteral("INSERT INTO library_episodes (file_path, file_name, extension, match_status, "
                               "integrity_status) VALUES ('/tv/a.mkv', 'a.mkv', '.mkv', 'Unknown', 'Unknown'),"
                               "('/tv/b.mkv', 'b.mkv', '.mkv', 'Matched', 'Unknown');"
                               "INSERT INTO library_movies (file_path, file_name, extension, match_status, "
                               "integrity_status) VALUES ('/films/c.mkv', 'c.mkv', '.mkv', 'Unknown', 'Unknown');"));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), kSchemaVersion);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM library_episodes")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM library_movies")), 1);
    for (const char* table : {"library_episodes", "library_movies"}) {
        const QString name = QString::fromLatin1(table);
        const auto count = [&](const QString& index) {
            return scalar(
                QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name = '%1'").arg(index));
        };
        // The opening after the upgrade step did not make the plain one again either.
        EXPECT_EQ(count(QStringLiteral("idx_%1_file_path").arg(name)), 0) << table;
        // The unique index answers every look-up the plain one could and also guards the column,
        // so it is the one that stays.
        EXPECT_EQ(count(QStringLiteral("idx_%1_file_path_unique").arg(name)), 1) << table;
        // A look-up by path still reads an index, and a taken path is still refused.
        QString plan;
        // The path is bound, not written into the text, as a real look-up would do it.
        for (const Values& row :
             syncWait(db->select(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM %1 WHERE file_path = ?").arg(name),
                                 {Value(QStringLiteral("/tv/a.mkv"))}))
                 .rows)
            plan += row.back().text();
        EXPECT_TRUE(plan.contains(QStringLiteral("INDEX idx_%1_file_path_unique").arg(name))) << plan.toStdString();
        // For episodes the path is already there, so the unique index makes SQLite ignore the row.
        // For films the path is new and the row goes in. Either way the table ends with one row
        // for this path.
        syncWait(db->runStatement(QStringLiteral("INSERT OR IGNORE INTO %1 (file_path, file_name, extension) "
                                                 "VALUES ('/tv/a.mkv', 'x', '.mkv')")
                                      .arg(name)));
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE file_path = '/tv/a.mkv'").arg(name)), 1)
            << table;
    }
}

TEST_F(LadderTest, Version56WithoutUniquePathIndexesKeepsThePlainOnes)
{
    // The same file without the unique indexes. The plain ones are then the sole indexes on the
    // path, and dropping them would leave look-ups by path to scan the table.
    fixture(56, schemaAt(56) + pathIndexes(false) +
                    QStringLiteral("INSERT INTO library_episodes (file_path, file_name, extension, match_status, "
                                   "integrity_status) VALUES ('/tv/a.mkv', 'a.mkv', '.mkv', 'Unknown', 'Unknown');"));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), kSchemaVersion);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM library_episodes")), 1);
    // One plain index for each of the two tables.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name IN "
                                    "('idx_library_episodes_file_path', 'idx_library_movies_file_path')")),
              2);
}

TEST_F(LadderTest, DuplicatePathsKeepTheSmallestIdAndBecomeUnique)
{
    // Three films share one path, and the ids are inserted as 7, 3, 9, so that keeping the first
    // row written and keeping the smallest id give different results.
    fixture(25, schemaAt(25) +
                    QStringLiteral("INSERT INTO library_movies (id, file_path, file_name, extension, match_status, "
                                   "integrity_status) VALUES (7, '/m/a.mkv', 'a', 'mkv', 'Unknown', 'Unknown'), "
                                   "(3, '/m/a.mkv', 'a', 'mkv', 'Unknown', 'Unknown'), (9, '/m/a.mkv', 'a', 'mkv', "
                                   "'Unknown', 'Unknown');"));
    const auto rows = syncWait(db->select(QStringLiteral("SELECT id FROM library_movies")));
    ASSERT_EQ(rows.rows.size(), 1u);
    // Id 3 is the smallest, though it was inserted second.
    EXPECT_EQ(rows.rows[0][0].integer(), 3);
    // With the duplicates gone the unique index could be made. It is what makes SQLite ignore this
    // second row for the path; without it the count below would be 2.
    syncWait(
        db->runStatement(QStringLiteral("INSERT OR IGNORE INTO library_movies (file_path, file_name, extension) "
                                        "VALUES ('/m/a.mkv', 'b', 'mkv')")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM library_movies")), 1);
}

TEST_F(LadderTest, LegacyTitleOverridesAreRebuilt)
{
    // schemaAt(45) leaves title_overrides out, as that table dates from 46, so the old form can be
    // created here. Of the seven rows two survive: 'Newer' repeats the key of 'Older', '8a1', '0'
    // and the empty text are no usable ids, and 'season' is not a kind that is carried over.
    fixture(45, schemaAt(45) + QStringLiteral("CREATE TABLE title_overrides (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                              "kind TEXT, key_type TEXT, key_value TEXT, "
                                              "name TEXT, origin TEXT, original_name TEXT, updated_at INTEGER);"
                                              "INSERT INTO title_overrides (kind, key_type, key_value, name, origin, "
                                              "original_name, updated_at) VALUES "
                                              "('show', 'tvdb', '812', '  Older  ', 'weird', '  ', 5),"
                                              "('show', 'tvdb', '812', 'Newer', 'english', 'Orig', 6),"
                                              "('show', 'tvdb', '8a1', 'Letter', 'typed', NULL, 7),"
                                              "('show', 'tvdb', '0', 'Zero', 'typed', NULL, 7),"
                                              "('show', 'tvdb', '', 'Empty', 'typed', NULL, 7),"
                                              "('season', 'tvdb', '5', 'Other kind', 'typed', NULL, 7),"
                                              "('movie', 'tmdb', '603', 'Film', 'alias', 'Svc', 8);"));
    const auto rows = syncWait(db->select(
        QStringLiteral("SELECT kind, tvdb_id, tmdb_id, name, origin, service_name FROM title_overrides ORDER BY id")));
    ASSERT_EQ(rows.rows.size(), 2u);
    // The old pair of key type and text value becomes a number in the column of its own service,
    // and the other id column stays null.
    EXPECT_EQ(rows.rows[0][1].integer(), 812);
    EXPECT_TRUE(rows.rows[0][2].isNull());
    // The blanks around the name are trimmed. Of the two rows for 812 the earlier one is kept,
    // although the later has the higher updated_at.
    EXPECT_EQ(rows.rows[0][3].text(), QStringLiteral("Older"));
    // 'weird' is not a known origin and falls back to 'typed'.
    EXPECT_EQ(rows.rows[0][4].text(), QStringLiteral("typed"));
    // An original name of blanks alone counts as none and is stored as null.
    EXPECT_TRUE(rows.rows[0][5].isNull());
    EXPECT_EQ(rows.rows[1][2].integer(), 603);
    EXPECT_EQ(rows.rows[1][5].text(), QStringLiteral("Svc"));
    // The old table is set aside under this name during the rebuild and must be gone afterwards.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'title_overrides_legacy'")), 0);
}

TEST_F(LadderTest, SeasonCacheWithoutLanguageIsRebuiltOnce)
{
    // Version 5 is the last one before proxy_season_caches, so the old form without a language
    // column can be added by hand.
    QString schema = schemaAt(5);
    fixture(55,
            schema +
                QStringLiteral(
                    "CREATE TABLE proxy_season_caches (id INTEGER PRIMARY KEY AUTOINCREMENT, tvdb_id INTEGER NOT NULL, "
                    "season INTEGER NOT NULL, data_json TEXT NOT NULL, cached_at INTEGER NOT NULL, expires_at INTEGER "
                    "NOT NULL);"
                    "INSERT INTO proxy_season_caches (tvdb_id, season, data_json, cached_at, expires_at) VALUES (1, 1, "
                    "'{}', 0, 0);"));
    dbtest::LogCapture log;
    // The cached row is given up: without a language it cannot be told which one its data was in.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM proxy_season_caches")), 0);
    EXPECT_TRUE(columnsOf(QStringLiteral("proxy_season_caches")).contains(QStringLiteral("language")));
    int rebuilt = 0;
    // contains() gives a bool, so the sum counts the matching lines. Exactly one shows that the
    // rebuild was not repeated within the same opening.
    for (const QString& l : log.lines())
        rebuilt += l.contains(QStringLiteral("proxy_season_caches has no language column"));
    EXPECT_EQ(rebuilt, 1);
}

TEST_F(LadderTest, StepBelow40RunsAfterStepBelow43AndFilmAttemptsAreRekeyed)
{
    // Film attempts are keyed by row id here. Film 12 exists, 99 has no row in library_movies, and
    // the show's key has nothing to do with films.
    fixture(39,
            schemaAt(39) +
                QStringLiteral("INSERT INTO library_movies (id, file_path, file_name, extension, match_status, "
                               "integrity_status) VALUES "
                               "(12, '/media/a.mkv', 'a', 'mkv', 'Unknown', 'Unknown');"
                               "INSERT INTO identify_attempts (kind, item_key, attempted_at) VALUES ('movie', '12', 0),"
                               "('movie', '99', 0), ('show', '5', 0);"));
    dbtest::LogCapture log;
    const auto rows = syncWait(db->select(QStringLiteral("SELECT kind, item_key FROM identify_attempts ORDER BY id")));
    // Of the three attempts the one for film 99 is dropped, since there is no path to give it.
    // Film 12 now has its path as key and the show keeps '5'.
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0][1].text(), QStringLiteral("/media/a.mkv"));
    EXPECT_EQ(rows.rows[1][1].text(), QStringLiteral("5"));
    // match_source dates from version 40, so the step that adds it ran as well and was not passed
    // over on the way.
    EXPECT_TRUE(columnsOf(QStringLiteral("library_movies")).contains(QStringLiteral("match_source")));
}

TEST_F(LadderTest, CurrentFileGetsOnlyTheLaterIndexesAndNewerFileGetsThemAll)
{
    // An empty file that already bears the current stamp; the next block gives it its tables.
    fixture(kSchemaVersion, QString());
    {
        SqliteConnection c;
        c.open(db.path());
        c.applyKey(hex);
        // Makes tables and no indexes, so each index found later was made by the opening.
        SchemaMigrator(c, nullptr).createAllTables();
    }
    // Takes the database as an argument because two of them are compared. The pattern leaves out
    // the automatic indexes that SQLite makes for unique constraints, whose names begin with
    // sqlite_.
    const auto indexNames = [](dbtest::StartupDatabase& d) {
        QSet<QString> names;
        for (const auto& row :
             syncWait(d->select(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE "
                                               "'idx_%'")))
                 .rows)
            names << row[0].text();
        return names;
    };
    // An ordinary start runs none of the standard statements, only the index
    // set that no schema version stands for.
    const QSet<QString> later{QStringLiteral("idx_library_episodes_file_stamp"),
                              QStringLiteral("idx_library_movies_file_stamp"),
                              QStringLiteral("idx_library_episodes_no_display_path"),
                              QStringLiteral("idx_library_movies_no_display_path"),
                              QStringLiteral("idx_library_media_items_no_display_path"),
                              QStringLiteral("idx_library_episodes_junk_names"),
                              QStringLiteral("idx_library_movies_junk_names"),
                              QStringLiteral("idx_library_media_items_junk_names"),
                              QStringLiteral("idx_episodes_tvdb_season_ep"),
                              QStringLiteral("idx_episodes_tmdb_season_ep")};
    EXPECT_EQ(indexNames(db), later);
    // Written as a number on purpose of the check: raising kSchemaVersion makes this line fail,
    // and the expectations around it then need another look.
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), 54);
    // Closed before the copy below, so that the file is complete and nobody writes to it
    // meanwhile.
    db->close();

    dbtest::StartupDatabase newer;
    // The copied file is still encrypted with the first database's key, so the second store needs
    // that same key.
    newer.store.write(QStringLiteral("app_db_key"), db.store.entries().value(QStringLiteral("app_db_key")));
    QDir().mkpath(newer.dir.filePath(QStringLiteral("app")));
    QFile::copy(db.path(), newer.path());
    {
        SqliteConnection c;
        c.open(newer.path());
        c.applyKey(hex);
        // Stamps the copy above the current version, the one difference between the two files.
        c.executeScript(QStringLiteral("PRAGMA user_version = 60;"));
    }
    // The higher stamp is brought back to 54. That file also gets the whole standard set, which
    // the ordinary opening above skipped.
    EXPECT_EQ(syncWait(newer->select(QStringLiteral("PRAGMA user_version"))).rows[0][0].integer(), 54);
    const QSet<QString> all = indexNames(newer);
    // 64 - 4 + 8 = 68. The set `later` has ten names: the eight counted here (two file_stamp,
    // three no_display_path, three junk_names) and the two season indexes, which belong to the 64.
    EXPECT_EQ(all.size(), 68) << "the 64 standard ones but the four single-column indexes that a longer one begins "
                                 "with, and the eight later ones";
    EXPECT_TRUE(all.contains(later));
}

TEST_F(LadderTest, Version57FileDropsTheIndexesALongerOneBeginsWithAndAnswersAsBefore)
{
    // The file as a development build stamped 57 left it: every index of both
    // lists, the single-column status, show-name and title ones among them.
    fixture(57, QString());
    {
        SqliteConnection c;
        c.open(db.path());
        c.applyKey(hex);
        SchemaMigrator(c, nullptr).createAllTables();
        // Makes every index of both lists, also those that a longer one supersedes, since the
        // opening is to find and drop them.
        for (const auto list : {standardIndexes(), ladderIndexes()})
            for (const IndexSpec& i : list)
                c.execute(i.sql());
        // Shows A and B with three and one episodes. Episode 2 has a series id but is still
        // Unknown, and episode 3 is Matched without an id. Of the two films, x has an id and y has
        // none.
        c.executeScript(QStringLiteral(
            "INSERT INTO library_episodes (id, file_path, file_name, extension, show_name, match_status, "
            "integrity_status, series_tvdb_id) VALUES "
            "(1, '/tv/A/a1.mkv', 'a1.mkv', '.mkv', 'A', 'Unknown', 'Unknown', NULL),"
            "(2, '/tv/A/a2.mkv', 'a2.mkv', '.mkv', 'A', 'Unknown', 'Unknown', 81189),"
            "(3, '/tv/B/b1.mkv', 'b1.mkv', '.mkv', 'B', 'Matched', 'Unknown', NULL),"
            "(4, '/tv/A/a3.mkv', 'a3.mkv', '.mkv', 'A', 'Unknown', 'Unknown', NULL);"
            "INSERT INTO library_movies (file_path, file_name, extension, title, match_status, integrity_status, "
            "tmdb_id) VALUES ('/films/x.mkv', 'x.mkv', '.mkv', 'X', 'Unknown', 'Unknown', 603),"
            "('/films/y.mkv', 'y.mkv', '.mkv', 'Y', 'Unknown', 'Unknown', NULL);"));
    }
    // The stamp 57 lies above the current version and is brought back to it, as in the tests of 56
    // and 60.
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), kSchemaVersion);
    QSet<QString> indexes;
    for (const auto& row :
         syncWait(db->select(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index'"))).rows)
        indexes << row[0].text();
    for (const char* gone : {"idx_library_episodes_match_status", "idx_library_movies_match_status",
                             "idx_episodes_show_name", "idx_movies_title"}) {
        EXPECT_FALSE(indexes.contains(QString::fromLatin1(gone))) << gone;
        // Each dropped index names its replacement, and that one must be there, or the look-ups it
        // served would be left without an index.
        EXPECT_TRUE(indexes.contains(QString::fromLatin1(findIndex(gone)->supersededBy))) << gone;
    }
    for (const IndexSpec& i : standardIndexes())
        EXPECT_EQ(indexes.contains(QString::fromLatin1(i.name)), i.supersededBy == nullptr) << i.name;
    for (const IndexSpec& i : ladderIndexes())
        EXPECT_TRUE(indexes.contains(QString::fromLatin1(i.name))) << i.name;

    // The statements those indexes served read the longer ones now, with the same answers.
    QList<QList<qint64>> unmatched(2);
    // The reader hands its rows to these callbacks. The film callback ignores its rows and
    // wantFiles declines the file rows, which leaves the episodes to compare.
    RoutingReadSteps steps;
    // `show` is the position of the name in the list passed below, so A fills the first list and B
    // the second.
    steps.episode = [&](qsizetype show, const Values& row) { unmatched[show] << row[0].integer(); };
    steps.film = [](const Values&) {};
    steps.wantFiles = [] { return false; };
    // Has to come before the two changes further down, which alter the statuses and the show name
    // it reads by.
    syncWait(readRoutingRows(*db, {QStringLiteral("A"), QStringLiteral("B")}, {}, steps));
    // What counts is the missing id and not the status text: episode 2 is left out though it is
    // Unknown, and episode 3 is listed though it is Matched.
    EXPECT_EQ(unmatched, (QList<QList<qint64>>{{1, 4}, {3}})) << "each show's unmatched episodes in id order";
    // Needs the raw connection, so it is sent to the worker, the thread on which that connection
    // is used.
    std::function<qint64(SqliteConnection&)> promote = [](SqliteConnection& c) {
        return SchemaMigrator(c, nullptr).promoteIdentifiedToMatched();
    };
    // Episodes 1 and 4 and film y have no id and stay Unknown; episode 3 was Matched before and is
    // not counted.
    EXPECT_EQ(syncWait(db->onWorker(std::move(promote))), 2) << "episode 2 and film x";
    // The new spelling comes first and the old one second. Episodes 1, 2 and 4 belonged to A,
    // hence 3.
    EXPECT_EQ(syncWait(respellShowName(*db, QStringLiteral("Alpha"), QStringLiteral("A"))), 3);
    const auto rows =
        syncWait(db->select(QStringLiteral("SELECT id, show_name, match_status FROM library_episodes ORDER BY id")));
    ASSERT_EQ(rows.rows.size(), 4u);
    // One entry for each id from 1 to 4, joining name and status: episode 2 shows both changes, 1
    // and 4 just the new name, and 3 neither.
    const QStringList expected{QStringLiteral("Alpha Unknown"), QStringLiteral("Alpha Matched"),
                               QStringLiteral("B Matched"), QStringLiteral("Alpha Unknown")};
    for (size_t i = 0; i < rows.rows.size(); ++i)
        EXPECT_EQ(rows.rows[i][1].text() + QLatin1Char(' ') + rows.rows[i][2].text(), expected[qsizetype(i)]) << i;
    // Film x was promoted and film y was not.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM library_movies WHERE match_status = 'Matched'")), 1);
}

TEST(SchemaIndexes, StatementForms)
{
    // Pins the first entry of the list, so an index put before it makes this line fail.
    EXPECT_EQ(
        standardIndexes()[0].sql(),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_media_items_original_path ON media_items (original_path)"));
    // A partial index: its condition goes after the column list.
    EXPECT_EQ(findIndex("idx_preserved_retention")->sql(),
              QStringLiteral("CREATE INDEX IF NOT EXISTS idx_preserved_retention ON preserved_originals "
                             "(retention_until) WHERE user_marked_keep = 0"));
    // A unique index taken from the ladder's names, where the word UNIQUE comes before INDEX.
    EXPECT_EQ(findIndex("idx_library_movies_file_path_unique")->sql(),
              QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_library_movies_file_path_unique ON "
                             "library_movies (file_path)"));
    // The names come back in index order, which matters because SQLite can search by the leading
    // column alone but not by the second one in the same way.
    EXPECT_EQ(findIndex("idx_watch_events_type_time")->columnNames(), (QStringList{"media_type", "watched_at"}));
}
