// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "jobs/backup/LibraryEnvelope.h"
#include "jobs/backup/LibraryRestore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::backup;

namespace {

// Checks that restoring a library envelope rebuilds the database from it, or changes nothing when
// the envelope is malformed. Tests seed tables through sql(), pass an envelope to restore(), and
// look at the outcome with count() and text() or by exporting again and comparing. The envelope
// comes either from exported() or is written by hand to carry bad values, clashing ids or an older
// version number. Everything passes as JSON in memory, so no backup file is involved. The
// envelope's version matters throughout: it decides which tables are emptied and whose certificate
// trust wins.
class RestoreTest : public ::testing::Test {
protected:
    RestoreTest()
    {
        db::DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                            dir.filePath(QStringLiteral("old"))};
        config.store = &store;
        config.timings = {std::chrono::milliseconds(50), std::chrono::milliseconds(1)};
        database = std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
    }
    ~RestoreTest() override { database->close(); }

    void sql(const QString& statement) { test::await(database->execute(statement)); }
    // Reads the first column of the first row, so the query must return a row; it serves for
    // fetching single ids too.
    qint64 count(const QString& query) { return test::await(database->select(query)).rows[0][0].integer(); }
    QString text(const QString& query)
    {
        const db::QueryResult r = test::await(database->select(query));
        if (r.rows.empty() || r.rows[0][0].isNull())
            return QStringLiteral("<none>");
        return r.rows[0][0].isText() ? r.rows[0][0].text() : QString::number(r.rows[0][0].integer());
    }
    // Takes the envelope by value because it is moved into the document; the caller's copy stays
    // intact for later comparison.
    void restore(Json envelope)
    {
        LibraryExportDocument document{std::move(envelope)};
        test::await(restoreLibrary(*database, std::move(document), {[this] { return now; }, {}}));
    }
    Json exported() { return test::await(buildLibraryEnvelope(*database, now)); }

    // One row in each table a backup holds.
    void fillEveryTable()
    {
        // Order matters where rows refer to each other: series 11 comes before its episode,
        // pipeline 7 before the watch folder using it, and the storage tier before the assignment
        // that expects it to have id 1. The timestamps run from 1700000000 to 1700000010 without
        // repeating, so a time restored into the wrong column shows up in a comparison.
        for (
            const std::string& statement : std::vector<std::string>{
                "INSERT INTO library_roots (path, type, last_scan) VALUES ('/tv', 'TV', 1700000000)",
                "INSERT INTO indexed_series (tmdb_id, name, folder_path, year, tvdb_id, episode_count, season_count, "
                "poster_url) VALUES (11, 'Show', '/tv/Show', '2001', 77, 3, 1, 'https://img/p.jpg')",
                "INSERT INTO library_episodes (file_path, file_name, extension, series_tmdb_id, season, episode, "
                "file_size, frame_rate, has_subtitle, added_at, quality_verdict, is_missing) VALUES "
                "('/tv/Show/e1.mkv', 'e1.mkv', '.mkv', 11, 1, 1, 1234, 23.976, 1, 1700000001, 'good', 0)",
                "INSERT INTO library_movies (file_path, file_name, extension, tmdb_id, title, year, runtime_minutes, "
                "genres_json) VALUES ('/films/x.mkv', 'x.mkv', '.mkv', 5, 'X', '1999', 120, '[\"Drama\"]')",
                "INSERT INTO server_connections (server_type, name, url, token_key, allow_self_signed_cert, "
                "pinned_cert_sha256) VALUES ('plex', 'Home', 'https://plex:32400', 'tok1', 1, '" +
                    std::string(64, 'a') + "')",
                "INSERT INTO ignored_files (file_path, reason, ignored_at) VALUES ('/tv/junk.txt', 'junk', 1700000002)",
                "INSERT INTO stats_snapshots (date, tv_file_count, movie_file_count, tv_total_size_bytes, "
                "movie_total_size_bytes) VALUES (1700000003, 1, 1, 1234, 99)",
                "INSERT INTO watch_events (media_type, show_name, title, season, episode, watched_at, completed, "
                "server_source, external_id) VALUES ('episode', 'Show', 'Pilot', 1, 1, 1700000004, 1, 'plex', 'w1')",
                "INSERT INTO track_record_entries (source_path, target_path, original_file_name, new_file_name, "
                "source_directory, changed_at, source, change_type, batch_id) VALUES ('/a/b.mkv', '/a/c.mkv', "
                "'b.mkv', 'c.mkv', '/a', 1700000005, 'manual', 'rename', 'B1')",
                "INSERT INTO rename_profiles (name, description, extension_filters, rules_json, auto_apply, "
                "is_built_in) VALUES ('Mine', 'd', '[\"*.mkv\"]', '[]', 1, 0)",
                "INSERT INTO pipeline_templates (id, name, description, steps_json, is_built_in, created_at, "
                "updated_at) VALUES (7, 'Flow', 'does things', '[{\"kind\":\"lookup\"}]', 0, 1700000006, 1700000007)",
                "INSERT INTO watchfolder_configs (source_path, enabled, pipeline_template_id, quiet_period_seconds) "
                "VALUES ('/in', 1, 7, 30)",
                "INSERT INTO playlists (name, media_type, items_json, item_count, server_links_json) VALUES "
                "('Fav', 'Mixed', '[]', 0, '[{\"s\":1}]')",
                "INSERT INTO indexed_files (file_path, file_name, extension, category, tags_json, rating) VALUES "
                "('/docs/a.pdf', 'a.pdf', '.pdf', 'document', '[]', 4)",
                "INSERT INTO file_tags (id, name, category, color) VALUES (4, 'Red', 'custom', 4294901760)",
                "INSERT INTO audit_log_entries (timestamp, operation, target_path, details) VALUES (1700000008, "
                "'settings_change', '/x', '{\"setting\":\"a\"}')",
                "INSERT INTO storage_tiers (name, mount_path, tier_type, sort_order, is_default) VALUES ('Fast', "
                "'/fast', 'ssd', 1, 1)",
                "INSERT INTO file_tier_assignments (file_path, tier_id, move_pending) VALUES ('/tv/Show/e1.mkv', 1, 0)",
                "INSERT INTO library_media_items (file_path, file_name, extension, media_type, title, file_size, "
                "is_missing) VALUES ('/home/p.jpg', 'p.jpg', '.jpg', 'Image', 'Beach', 10, 0)",
                "INSERT INTO transcode_profiles (id, name, is_built_in, engine_id, quality_value, tone_map) VALUES "
                "(40, 'Small', 0, 'ffmpeg_bundled', 23, 1)",
                "INSERT INTO home_move_snapshots (file_path, source, row_json, moved_at) VALUES ('/tv/m.mkv', "
                "'episode', '{\"file_path\":\"/tv/m.mkv\"}', 1700000009)",
                "INSERT INTO title_overrides (kind, tvdb_id, name, origin, updated_at) VALUES ('show', 77, 'Show', "
                "'typed', 1700000010)",
            })
            sql(QString::fromStdString(statement));
    }

    // The export without what a restore hands out anew: ids outside the
    // sections that keep them.
    static Json comparable(Json envelope)
    {
        envelope.erase("exportedAt");
        for (auto& [key, section] : envelope.items()) {
            // Tags, pipelines and transcode profiles keep their ids through a restore, so theirs
            // stay in the comparison. Entries that are not lists, such as the version, have no
            // records to strip.
            if (!section.is_array() || key == "fileTags" || key == "pipelineTemplates" || key == "transcodeProfiles")
                continue;
            for (Json& record : section)
                record.erase("id");
        }
        // Each exported pipeline carries its own export time inside the nested template, out of
        // reach of the erase at the top.
        for (Json& record : envelope["pipelineTemplates"])
            record["template"].erase("exportedAt");
        return envelope;
    }

    test::TempDir dir;
    test::InMemorySecureStore store;
    std::shared_ptr<db::AppDatabase> database;
    QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(9, 5, 0));
};

TEST_F(RestoreTest, AnExportRestoresToTheSameLibraryAfterTheLibraryChanged)
{
    fillEveryTable();
    const Json before = exported();
    // Guards the comparison below: a section that fillEveryTable missed would be empty before and
    // after, and would match without proving anything.
    for (const Json& section : before) {
        if (section.is_array()) {
            ASSERT_EQ(section.size(), 1u) << "every section holds its row";
        }
    }
    // The library now differs by an added row, a deleted row, an edited row and a deleted
    // override, so the restore has to remove, bring back and overwrite.
    sql(
        QStringLiteral("INSERT INTO library_episodes (file_path, file_name, extension) VALUES ('/tv/new.mkv', 'n', "
                       "'.mkv')"));
    sql(QStringLiteral("DELETE FROM library_movies"));
    sql(QStringLiteral("UPDATE file_tags SET name = 'Blue'"));
    sql(QStringLiteral("DELETE FROM title_overrides"));
    restore(before);
    // Indented dumps put one value on each line, which makes a mismatch readable in the failure
    // output.
    EXPECT_EQ(comparable(exported()).dump(1), comparable(before).dump(1));
    // The token itself stays in the secure store under the kept key.
    EXPECT_EQ(text(QStringLiteral("SELECT token_key FROM server_connections")), QStringLiteral("tok1"));
}

TEST_F(RestoreTest, AWrongTypeAnywhereLeavesEveryTableAsItWas)
{
    fillEveryTable();
    const Json before = exported();
    struct Case {
        const char* name;
        const char* section;
        Json record;
    };
    // Unlike the lenient values in the next test, these must abort the whole restore: a size given
    // as the text "12", a flag given as the number 1, a change time that is no date, and an audit
    // entry lacking its operation.
    const Case cases[] = {
        {"file size as text", "libraryEpisodes", {{"filePath", "/a.mkv"}, {"fileSize", "12"}}},
        {"boolean as number", "libraryMovies", {{"filePath", "/b.mkv"}, {"hasSubtitle", 1}}},
        {"track record without a change time",
         "trackRecordEntries",
         {{"sourcePath", "/a"},
          {"targetPath", "/b"},
          {"originalFileName", "a"},
          {"newFileName", "b"},
          {"sourceDirectory", "/"},
          {"changedAt", "yesterday"},
          {"source", "manual"},
          {"changeType", "rename"}}},
        {"audit entry without an operation", "auditLogEntries", {{"timestamp", "2026-01-01T00:00:00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json envelope = before;
        // The bad record follows a good one in an otherwise valid envelope, so the check after it
        // also covers the tables whose sections had nothing wrong.
        envelope[c.section].push_back(c.record);
        EXPECT_ANY_THROW(restore(envelope));
        EXPECT_EQ(comparable(exported()).dump(1), comparable(before).dump(1));
    }
    Json notAList = before;
    // Here the section itself has the wrong type: text where a list of records belongs.
    notAList["ignoredFiles"] = "many";
    EXPECT_ANY_THROW(restore(notAList));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM library_episodes")), 1);
}

TEST_F(RestoreTest, LenientValuesAndSkippedRecordsDoNotStopTheRestore)
{
    // A built-in profile has to survive the restore, and its id is claimed by a record further
    // down.
    sql(QStringLiteral("INSERT INTO transcode_profiles (name, is_built_in) VALUES ('Built in', 1)"));
    const qint64 builtInId = count(QStringLiteral("SELECT id FROM transcode_profiles"));
    Json e = {{"version", 5}};
    // Two records share a path and must end up as one row. A frame rate of "fast" becomes NULL and
    // a numeric verdict becomes unknown, without stopping the restore.
    e["libraryEpisodes"] = {{{"filePath", "/tv/a.mkv"}, {"frameRate", "fast"}, {"qualityVerdict", 3}},
                            {{"filePath", "/tv/a.mkv"}, {"fileName", "second"}}};
    // The profile marked built-in is skipped. Mine has no extension filters and gets the default
    // list holding just "*".
    e["renameProfiles"] = {{{"name", "Built"}, {"isBuiltIn", true}}, {{"name", "Mine"}}};
    // The 5000-character path and the bare string are dropped. The middle record gives no name or
    // type, so the name is taken from the end of its path, beach.jpg, and the type becomes Other.
    e["libraryMediaItems"] = {
        {{"filePath", std::string(5000, 'p')}}, {{"filePath", "/home/trip/beach.jpg"}}, "not a record"};
    // The first record asks for an id the built-in row already holds, so it is stored under a new
    // one; the blank name is skipped. One built-in plus one restored makes the two rows expected
    // below.
    e["transcodeProfiles"] = {{{"id", builtInId}, {"name", "Takes no built-in id"}}, {{"name", "  "}}};
    // One of four survives. CON is a reserved device name on Windows, film is not a known kind,
    // and -4 is no usable id. Good Name stays, with its unknown origin replaced by typed.
    e["titleOverrides"] = {{{"kind", "show"}, {"tvdbId", 1}, {"name", "CON"}},
                           {{"kind", "show"}, {"tvdbId", 2}, {"name", "Good Name"}, {"origin", "odd"}},
                           {{"kind", "film"}, {"tvdbId", 3}, {"name", "Wrong kind"}},
                           {{"kind", "movie"}, {"tmdbId", -4}, {"name", "No id"}}};
    // The source must be episode or movie, which rules out /y, and /z holds a list where the saved
    // row should be an object.
    e["homeMoveSnapshots"] = {
        {{"filePath", "/x"}, {"source", "episode"}, {"rowJson", "{\"file_path\":\"/x\"}"}, {"movedAt", "2026-01-01"}},
        {{"filePath", "/y"}, {"source", "other"}, {"rowJson", "{\"file_path\":\"/y\"}"}, {"movedAt", "2026-01-01"}},
        {{"filePath", "/z"}, {"source", "movie"}, {"rowJson", "[]"}, {"movedAt", "2026-01-01"}}};
    restore(e);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM library_episodes")), 1);
    EXPECT_EQ(text(QStringLiteral("SELECT frame_rate FROM library_episodes")), QStringLiteral("<none>"));
    EXPECT_EQ(text(QStringLiteral("SELECT quality_verdict FROM library_episodes")), QStringLiteral("unknown"));
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(name) FROM rename_profiles")), QStringLiteral("Mine"));
    EXPECT_EQ(text(QStringLiteral("SELECT extension_filters FROM rename_profiles")), QStringLiteral("[\"*\"]"));
    EXPECT_EQ(text(QStringLiteral("SELECT file_name || '|' || media_type FROM library_media_items")),
              QStringLiteral("beach.jpg|Other"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM transcode_profiles WHERE is_built_in = 1")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM transcode_profiles WHERE name = 'Takes no built-in id' AND "
                                   "id <> %1")
                        .arg(builtInId)),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM transcode_profiles")), 2);
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(name || ':' || origin) FROM title_overrides")),
              QStringLiteral("Good Name:typed"));
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(file_path) FROM home_move_snapshots")), QStringLiteral("/x"));
}

TEST_F(RestoreTest, OlderVersionsEmptyOnlyTheTablesTheyHold)
{
    fillEveryTable();
    // An envelope without a version counts as an old one. The version, not the sections present,
    // decides what is emptied: movies and roots are cleared below although the envelope never
    // mentions them.
    restore(Json{{"libraryEpisodes", Json::array({{{"filePath", "/tv/b.mkv"}}})}});
    EXPECT_EQ(text(QStringLiteral("SELECT file_path FROM library_episodes")), QStringLiteral("/tv/b.mkv"));
    // Tables that this old version did not hold yet; clearing them would lose data the backup
    // cannot give back.
    for (const char* kept : {"watch_events", "track_record_entries", "audit_log_entries", "playlists", "file_tags",
                             "pipeline_templates", "transcode_profiles", "title_overrides", "library_media_items"})
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(kept)), 1) << kept;
    for (const char* emptied : {"library_movies", "library_roots", "indexed_series", "ignored_files", "stats_snapshots",
                                "server_connections"})
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(emptied)), 0) << emptied;

    // Version 4 keeps the overrides and adds the backup's next to them.
    restore(
        Json{{"version", 4}, {"titleOverrides", Json::array({{{"kind", "movie"}, {"tmdbId", 9}, {"name", "Other"}}})}});
    // The override for Show from fillEveryTable plus the one named Other.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM title_overrides")), 2);
    // Pipelines survived the restore without a version, but version 4 does hold them, so their
    // missing section now means an empty table.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pipeline_templates")), 0);
}

TEST_F(RestoreTest, ServerConnectionsKeepTokensAndTrustAsTheVersionSays)
{
    const std::string lower(64, 'b');
    const std::string upper(64, 'B');
    // Runs before each case, because a restore replaces the rows. Two rows share one address, and
    // just the second has a token, a pin and the permission, so the restore must not settle for
    // the first match.
    const auto seed = [&] {
        sql(QStringLiteral("DELETE FROM server_connections"));
        sql(QStringLiteral("INSERT INTO server_connections (server_type, name, url, token_key, allow_self_signed_cert, "
                           "pinned_cert_sha256) VALUES ('plex', 'A', 'https://a', NULL, 0, NULL), ('plex', 'A2', "
                           "'https://a', 'tokA', 1, '%1')")
                .arg(QString::fromStdString(std::string(64, 'c'))));
    };
    struct Case {
        const char* name;
        int version;
        Json pin;  // the record's pinnedCertSha256
        bool allow;
        QString storedPin;
        bool storedAllow;
    };
    // From version 5 on the record decides. A valid pin is stored; an upper-case one is refused
    // and takes the permission with it, so that no self-signed certificate is accepted without the
    // pin that was meant to limit it; a record with no pin keeps its permission. In the version 3
    // case the record's pin and its refusal are both ignored, and the current pin of c's and the
    // permission stay.
    const Case cases[] = {
        {"valid pin of a new backup", 5, lower, true, QString::fromStdString(lower), true},
        {"upper-case pin clears both", 5, upper, true, QStringLiteral("<none>"), false},
        {"no pin keeps the permission", 5, nullptr, true, QStringLiteral("<none>"), true},
        {"old backup keeps the current trust", 3, lower, false, QString::fromStdString(std::string(64, 'c')), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed();
        Json a = {{"serverType", "plex"}, {"name", "A"}, {"url", "https://a"}, {"allowSelfSignedCert", c.allow}};
        if (!c.pin.is_null())
            a["pinnedCertSha256"] = c.pin;
        const Json duplicate = {{"serverType", "plex"}, {"name", "Again"}, {"url", "https://a"}};
        const Json fresh = {{"serverType", "jellyfin"}, {"name", "B"}, {"url", "https://b"}};
        restore(Json{{"version", c.version}, {"serverConnections", Json::array({a, duplicate, fresh})}});
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM server_connections")), 2);
        // The records carry no token key, so tokA can come only from the row that was in the
        // database before the restore.
        EXPECT_EQ(text(QStringLiteral("SELECT token_key FROM server_connections WHERE url = 'https://a'")),
                  QStringLiteral("tokA"));
        EXPECT_EQ(text(QStringLiteral("SELECT token_key FROM server_connections WHERE url = 'https://b'")),
                  QStringLiteral("<none>"));
        EXPECT_EQ(text(QStringLiteral("SELECT pinned_cert_sha256 FROM server_connections WHERE url = 'https://a'")),
                  c.storedPin);
        EXPECT_EQ(
            count(QStringLiteral("SELECT allow_self_signed_cert FROM server_connections WHERE url = 'https://a'")),
            c.storedAllow ? 1 : 0);
    }
}

TEST_F(RestoreTest, KeptIdsLinkWatchFoldersToTheirPipelines)
{
    const Json pipeline = {{"schema", "pel-pipeline-template"},
                           {"version", 7},
                           {"name", "P"},
                           {"steps", Json::array({{{"kind", "lookup"}}})}};
    Json e = {{"version", 5}};
    // Kept ids are settled before new ones are handed out, so the record without an id cannot take
    // 2 or 3 from those that ask for them. Four rows result: ids 2 and 3, plus two new ones.
    e["pipelineTemplates"] = {{{"template", pipeline}},                    // no id: placed after the kept ones
                              {{"id", 3}, {"template", pipeline}},         // takes 3
                              {{"id", 3}, {"template", pipeline}},         // 3 is taken: a new id
                              {{"id", 2}, {"template", pipeline}},         // takes 2
                              {{"id", 9}, {"template", Json::object()}}};  // unreadable: 9 is not claimed
    // A link to 3 holds because that id was kept. A link to 9 is cleared, since no pipeline was
    // restored under it. The negative id -2 names a built-in pipeline and passes through
    // unchanged, with no row of its own needed.
    e["watchfolderConfigs"] = {{{"sourcePath", "/in/3"}, {"pipelineTemplateId", 3}},
                               {{"sourcePath", "/in/9"}, {"pipelineTemplateId", 9}},
                               {{"sourcePath", "/in/builtin"}, {"pipelineTemplateId", -2}}};
    // Inserted in list order, first would be given id 1 in an empty table and collide with the
    // record that asks for it; kept must still end up with 1.
    e["fileTags"] = {{{"name", "first"}}, {{"id", 1}, {"name", "kept"}}};
    restore(e);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pipeline_templates")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pipeline_templates WHERE id IN (2, 3)")), 2);
    EXPECT_EQ(text(QStringLiteral("SELECT pipeline_template_id FROM watchfolder_configs WHERE source_path = '/in/3'")),
              QStringLiteral("3"));
    EXPECT_EQ(text(QStringLiteral("SELECT pipeline_template_id FROM watchfolder_configs WHERE source_path = '/in/9'")),
              QStringLiteral("<none>"));
    EXPECT_EQ(text(QStringLiteral("SELECT pipeline_template_id FROM watchfolder_configs WHERE source_path = "
                                  "'/in/builtin'")),
              QStringLiteral("-2"));
    EXPECT_EQ(text(QStringLiteral("SELECT name FROM file_tags WHERE id = 1")), QStringLiteral("kept"));
}

}  // namespace
