// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/migrate/SchemaUpgrade.h"
#include "database/sqlite/DbErrors.h"
#include "database/sqlite/DbLog.h"
#include "database/migrate/OpeningPlan.h"
#include "database/migrate/SchemaIndexes.h"
#include "database/schema/Schema.h"

#include "core/json/Json.h"

#include <QDateTime>
#include <QHash>

namespace pel::db {

namespace {

// Brings a database file to the current schema when it is opened. runOpeningPlan reads
// user_version, creates all tables for a new file or runs the version steps for an older one, then
// the before-open step, and writes the new version last. If something throws on the way, the old
// version stays and the same steps run again at the next opening, so a step has to cope with work
// it has already done. That is why columns are looked up in the file before they are added. Tables
// are made from the declared descriptors, while some columns are spelled out by their step.
const TableDescriptor& declaredTable(const QString& name)
{
    const TableDescriptor* t = tableNamed(name);
    if (!t)
        throw DbError(1, QStringLiteral("Unknown table ") + name);
    return *t;
}

QString errorMessage(const std::exception& e)
{
    return errorText(e);
}

}  // namespace

// For profile 7 this gives [{"kind":"regex_rename","settings":{"renameProfileId":7}}].
// convertRenameProfilesToTemplates recognises earlier results by comparing this text, so a change
// to its keys or layout would make a repeated run insert converted profiles a second time.
QString regexRenameStepsJson(qint64 renameProfileId)
{
    Json step;
    step["kind"] = "regex_rename";
    step["settings"] = Json{{"renameProfileId", renameProfileId}};
    return QString::fromStdString(Json::array({step}).dump());
}

// Takes the layout from the descriptor, so even an old step makes the table as it is declared
// today. Later steps that add one of its columns then find it present and skip it. A name without
// a descriptor throws DbError.
void SchemaMigrator::createTable(const QString& table)
{
    exec(declaredTable(table).createSql());
}

// Makes tables only; the indexes of a new file follow in createStandardIndexes.
void SchemaMigrator::createAllTables()
{
    for (const TableDescriptor* t : allTables())
        exec(t->createSql());
}

bool SchemaMigrator::columnExists(const QString& table, const QString& column)
{
    const QueryResult r =
        m_c.query(QStringLiteral("SELECT 1 FROM pragma_table_info('") + table + QStringLiteral("') WHERE name = ?"),
                  {Value(column)});
    return !r.rows.empty();
}

bool SchemaMigrator::tableExists(const QString& table)
{
    const QueryResult r =
        m_c.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {Value(table)});
    return !r.rows.empty();
}

// Reads all names with one query, for callers that test several columns. A missing table gives an
// empty set.
QSet<QString> SchemaMigrator::tableColumnNames(const QString& table)
{
    const QueryResult r = m_c.query(QStringLiteral("PRAGMA table_info('") + table + QStringLiteral("')"));
    QSet<QString> names;
    const int i = r.columnIndex(QStringLiteral("name"));
    for (const Values& row : r.rows)
        if (i >= 0 && row[size_t(i)].isText())
            names.insert(row[size_t(i)].text());
    return names;
}

// Looks in the file first and in the descriptor second, so an undeclared column throws only where
// the file lacks it. The check is needed because SQLite's ADD COLUMN fails on a column that is
// already there, which a repeated ladder would run into.
void SchemaMigrator::addColumnIfMissing(const QString& table, const QString& column)
{
    if (columnExists(table, column)) {
        dbLog(QStringLiteral("[db-migrate] ") + table + QLatin1Char('.') + column +
              QStringLiteral(" already present — skipping"));
        return;
    }
    const TableDescriptor& t = declaredTable(table);
    const ColumnDescriptor* c = t.column(column);
    if (!c)
        throw DbError(1, QStringLiteral("Unknown column ") + column);
    exec(t.addColumnSql(*c));
}

// For columns whose text the caller gives instead of the descriptor. The column argument serves
// only the check and the log line, so the definition has to begin with the same name, as in
// "quality_score REAL".
void SchemaMigrator::addColumnSqlIfMissing(const QString& table, const QString& column, const QString& definition)
{
    if (columnExists(table, column)) {
        dbLog(QStringLiteral("[db-migrate] ") + table + QLatin1Char('.') + column +
              QStringLiteral(" already present — skipping"));
        return;
    }
    exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + definition);
}

// Expects a name from one of the two index tables and a table that already has the columns. An
// error is not caught here and stops the ladder.
void SchemaMigrator::runIndex(const char* name)
{
    exec(findIndex(name)->sql());
}

// A missing key column ends in a log line instead of an error. idx_track_record_batch_id, for
// example, needs batch_id, which the step to version 45 adds: a file without that column passes
// the step to version 4 without the index and gets it later from createStandardIndexes.
void SchemaMigrator::runIndexIfColumnsExist(const char* name)
{
    const IndexSpec* index = findIndex(name);
    const QSet<QString> have = tableColumnNames(QString::fromLatin1(index->table));
    for (const QString& c : index->columnNames()) {
        if (!have.contains(c)) {
            dbLog(QStringLiteral("[db-migrate] ") + QString::fromLatin1(name) +
                  QStringLiteral(" deferred — its column is not there yet"));
            return;
        }
    }
    exec(index->sql());
}

// Adds one pipeline template per rename profile. Name and steps text together identify a template:
// two profiles with the same name still differ by the id inside their steps, so both are
// converted.
void SchemaMigrator::convertRenameProfilesToTemplates()
{
    // Whole seconds, read once, so that the templates of one run share the same time.
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
    const QueryResult profiles = m_c.query(QStringLiteral("SELECT id, name, description FROM rename_profiles"));
    for (const Values& row : profiles.rows) {
        // An id that is not stored as an integer is read from its text.
        const qint64 id = row[0].isInteger() ? row[0].integer() : row[0].text().toLongLong();
        const QString name = QStringLiteral("Regex Rename — ") + (row[1].isText() ? row[1].text() : QString());
        const QString description = row[2].isText() && !row[2].text().isEmpty()
                                        ? row[2].text()
                                        : QStringLiteral("Auto-converted from an existing rename profile.");
        const QString steps = regexRenameStepsJson(id);
        // A ladder stopped by a later step runs again from its old version;
        // a profile converted then is not converted twice.
        if (!m_c.query(QStringLiteral("SELECT 1 FROM pipeline_templates WHERE name = ? AND steps_json = ?"),
                       {Value(name), Value(steps)})
                 .rows.empty())
            continue;
        m_c.execute(QStringLiteral("INSERT INTO pipeline_templates (name, description, steps_json, is_built_in, "
                                   "created_at,  updated_at) VALUES (?, ?, ?, 0, ?, ?)"),
                    {Value(name), Value(description), Value(steps), Value(now), Value(now)});
    }
}

// Marks rows as Matched that are still Unknown although they carry a TVDB or TMDB id; one of the
// two is enough. Rows with another status are left alone, so a second run finds nothing to change
// and returns 0.
qint64 SchemaMigrator::promoteIdentifiedToMatched()
{
    const qint64 episodes =
        m_c.execute(QStringLiteral("UPDATE library_episodes SET match_status = 'Matched' WHERE match_status = "
                                   "'Unknown' AND (series_tvdb_id IS NOT NULL OR series_tmdb_id IS NOT NULL)"))
            .changes;
    const qint64 movies =
        m_c.execute(QStringLiteral("UPDATE library_movies SET match_status = 'Matched' WHERE match_status = "
                                   "'Unknown' AND (tmdb_id IS NOT NULL OR tvdb_id IS NOT NULL)"))
            .changes;
    // The hub may be absent. A table goes into the list only if some of its rows changed, so that
    // a table left as it was is not announced.
    if (m_hub) {
        QList<TableUpdate> updates;
        if (episodes > 0)
            updates << TableUpdate{QStringLiteral("library_episodes"), UpdateKind::Update};
        if (movies > 0)
            updates << TableUpdate{QStringLiteral("library_movies"), UpdateKind::Update};
        m_hub->announce(updates);
    }
    return episodes + movies;
}

// The column key_type marks the old layout. Without it and without a legacy table, title_overrides
// is either missing or already in the new layout; this case comes up at ordinary openings, so the
// create statement has to tolerate an existing table. Otherwise the rows travel through
// title_overrides_legacy. If only that table is left from an earlier rebuild, the rename is
// skipped and the rows are copied straight from it.
void SchemaMigrator::repairTitleOverrides()
{
    const bool oldLayout = columnExists(QStringLiteral("title_overrides"), QStringLiteral("key_type"));
    const bool legacy = tableExists(QStringLiteral("title_overrides_legacy"));
    if (!oldLayout && !legacy) {
        createTable(QStringLiteral("title_overrides"));
        return;
    }
    // One transaction for rename, create, copy and drop, because in between the old rows sit only
    // in the legacy table.
    m_c.transact([&] {
        if (oldLayout) {
            // The rename needs this name to be free. When both tables exist, the live one is the
            // source and the rows of the older legacy table are given up.
            if (legacy)
                exec(QStringLiteral("DROP TABLE title_overrides_legacy"));
            exec(QStringLiteral("ALTER TABLE title_overrides RENAME TO title_overrides_legacy"));
        }
        createTable(QStringLiteral("title_overrides"));
        // Splits key_type and key_value into two id columns: ('tvdb', '0815') becomes tvdb_id 815
        // with tmdb_id NULL. Keys with a character other than a digit, such as '12a', keys of 0
        // and blank names are left out. An origin outside the four listed becomes 'typed', and a
        // blank original_name becomes a NULL service_name. Rows are read by ascending id, so when
        // two meet on a unique key, OR IGNORE keeps the one with the lower id.
        exec(QStringLiteral(
            "INSERT OR IGNORE INTO title_overrides (kind, tvdb_id, tmdb_id, name, origin, service_name, updated_at) "
            "SELECT kind, CASE WHEN key_type = 'tvdb' THEN CAST(key_value AS INTEGER) END, CASE WHEN key_type = "
            "'tmdb' THEN CAST(key_value AS INTEGER) END, trim(name), CASE WHEN origin IN ('english', 'original', "
            "'alias', 'typed') THEN origin ELSE 'typed' END, NULLIF(trim(original_name), ''), updated_at FROM "
            "title_overrides_legacy WHERE kind IN ('show', 'movie') AND key_type IN ('tvdb', 'tmdb') AND trim(name) "
            "!= '' AND key_value NOT GLOB '*[^0-9]*' AND key_value != '' AND CAST(key_value AS INTEGER) > 0 ORDER "
            "BY id"));
        exec(QStringLiteral("DROP TABLE title_overrides_legacy"));
    });
}

// A table without the language column is dropped and made anew, and its rows are lost, which a
// cache can bear. A table that has the column is left untouched, so repeated calls keep the cached
// rows.
void SchemaMigrator::repairProxySeasonCaches()
{
    const QString table = QStringLiteral("proxy_season_caches");
    if (!tableExists(table)) {
        createTable(table);
        return;
    }
    if (columnExists(table, QStringLiteral("language")))
        return;
    dbLog(
        QStringLiteral("[db-migrate] proxy_season_caches has no language column (a build of the abandoned first "
                       "#779 attempt) — rebuilding the cache"));
    m_c.transact([&] {
        exec(QStringLiteral("DROP TABLE IF EXISTS proxy_season_caches"));
        createTable(table);
    });
}

// Called by the steps to versions 46 and 47 and again at each opening, so both repairs have to
// keep the rows of tables that are already in the current layout.
void SchemaMigrator::repairRebuiltTables()
{
    repairTitleOverrides();
    repairProxySeasonCaches();
}

// Runs at every opening, whatever version the file has. Each column is tried by itself, and a
// failure is logged without stopping the opening. A missing table reads as one without columns:
// both additions are then tried, fail and are logged.
void SchemaMigrator::repairQualityColumns()
{
    struct Target {
        const char* table;
        const char* word;
    };
    for (const Target& t : {Target{"library_episodes", "episodes"}, Target{"library_movies", "movies"}}) {
        const QString table = QString::fromLatin1(t.table);
        const QSet<QString> names = tableColumnNames(table);
        if (!names.contains(QStringLiteral("quality_verdict"))) {
            try {
                // SQLite accepts NOT NULL in ADD COLUMN only with a default other than NULL; rows
                // already in the table then read 'unknown'. The step to version 5 adds the column
                // with the same definition, so the two have to stay alike.
                exec(QStringLiteral("ALTER TABLE ") + table +
                     QStringLiteral(" ADD COLUMN quality_verdict TEXT NOT NULL DEFAULT 'unknown'"));
            } catch (const std::exception& e) {
                dbLog(QStringLiteral("Schema repair: quality_verdict on ") + QString::fromLatin1(t.word) +
                      QStringLiteral(" skipped — ") + errorMessage(e));
            }
        }
        if (!names.contains(QStringLiteral("quality_score"))) {
            try {
                addColumnSqlIfMissing(table, QStringLiteral("quality_score"), QStringLiteral("quality_score REAL"));
            } catch (const std::exception& e) {
                dbLog(QStringLiteral("Schema repair: quality_score on ") + QString::fromLatin1(t.word) +
                      QStringLiteral(" skipped — ") + errorMessage(e));
            }
        }
    }
}

// Works in three passes: standard indexes without a successor, then for a new file the ladder
// indexes, then the superseded ones. The last pass depends on the first two, because it asks which
// successors really exist.
void SchemaMigrator::createStandardIndexes(bool newFile)
{
    // An index that cannot be built, such as a unique one over duplicate paths, is logged and does
    // not keep the others from being made.
    auto guarded = [&](const IndexSpec& index) {
        try {
            exec(index.sql());
        } catch (const std::exception& e) {
            dbLog(QStringLiteral("Index creation skipped (safe): ") + errorMessage(e));
        }
    };
    // Held back because the successor may be made later. idx_library_episodes_match_status is
    // entry 7 of the standard table and its successor is entry 60, while the successors of the
    // file_path indexes stand in the ladder table.
    QList<const IndexSpec*> superseded;
    for (const IndexSpec& index : standardIndexes()) {
        if (index.supersededBy)
            superseded << &index;
        else
            guarded(index);
    }
    if (newFile) {
        // A new file gets every index an upgraded file has, the unique
        // file-path ones last.
        for (const IndexSpec& index : ladderIndexes())
            guarded(index);
    }
    // Only a file that lacks what supersedes them still needs these; every
    // other file drops them, so that inserts no longer keep them up to date.
    for (const IndexSpec* index : superseded) {
        // Asks the file itself, since guarded may have logged and passed over a failure to build
        // the successor; the plain index is then made in its place. Where the successor exists,
        // the drop also clears superseded indexes that the steps to versions 2 and 4 have just
        // made. The drop is not guarded, so an error there stops the opening.
        if (!indexExists(index->supersededBy))
            guarded(*index);
        else
            exec(QStringLiteral("DROP INDEX IF EXISTS ") + QString::fromLatin1(index->name));
    }
}

// Runs at every opening, also when the version has not changed, so that an index added to kKept
// reaches existing files without a new schema version. It makes the indexes that are missing,
// replaces full ones that should be partial, and drops superseded ones.
void SchemaMigrator::ensureIndexSet()
{
    // The rescan's covering path indexes, the partial ones of the scan's
    // purge and display-path count, and the season-and-episode indexes that
    // hold only identified rows.
    static constexpr const char* kKept[] = {
        "idx_library_episodes_file_stamp",
        "idx_library_movies_file_stamp",
        "idx_library_episodes_no_display_path",
        "idx_library_movies_no_display_path",
        "idx_library_media_items_no_display_path",
        "idx_library_episodes_junk_names",
        "idx_library_movies_junk_names",
        "idx_library_media_items_junk_names",
        "idx_episodes_tvdb_season_ep",
        "idx_episodes_tmdb_season_ep",
    };
    QHash<QString, QString> present;  // index name -> its statement
    // SQLite stores no statement for the indexes it makes itself for UNIQUE and PRIMARY KEY, so
    // the second column may be NULL.
    for (const Values& row : m_c.query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index'")).rows)
        present.insert(row[0].text(), row[1].isNull() ? QString() : row[1].text());
    for (const char* name : kKept) {
        const IndexSpec* index = findIndex(name);
        const auto it = present.constFind(QString::fromLatin1(name));
        // An existing index stays if its entry has no condition or if its stored statement has
        // one. Only the presence of WHERE is tested, not the text after it, so an edited condition
        // under the same name does not lead to a rebuild.
        if (it != present.cend()) {
            // An index of that name that holds every row would otherwise be kept as it is.
            if (index->where == nullptr || it->contains(QLatin1String(" WHERE "), Qt::CaseInsensitive))
                continue;
            // Reached for a full index whose entry is partial, such as an
            // idx_episodes_tvdb_season_ep made without series_tvdb_id IS NOT NULL. Without the
            // drop, IF NOT EXISTS would find the name taken and keep the full index.
            exec(QStringLiteral("DROP INDEX IF EXISTS ") + QString::fromLatin1(name));
        }
        // Key columns are checked before building, but the statement can still fail. The file then
        // opens without this index, and the next opening tries again.
        try {
            runIndexIfColumnsExist(name);
        } catch (const std::exception& e) {
            dbLog(QStringLiteral("Index creation skipped (safe): ") + errorMessage(e));
        }
    }
    // The list read above is asked first, so an index that is already gone costs no further query.
    // Without its successor in the file the old index stays, so that queries are not left without
    // either.
    for (const IndexSpec& index : standardIndexes()) {
        if (index.supersededBy && present.contains(QString::fromLatin1(index.name)) && indexExists(index.supersededBy))
            exec(QStringLiteral("DROP INDEX IF EXISTS ") + QString::fromLatin1(index.name));
    }
}

bool SchemaMigrator::indexExists(const char* name)
{
    return !m_c.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"),
                      {Value(QString::fromLatin1(name))})
                .rows.empty();
}

// Sets up the connection, makes sure that encryption is active, repairs tables and then sees to
// the indexes. The tables have to exist by now. It has to run outside a transaction, because
// SQLite ignores foreign_keys inside one and cannot switch to WAL there.
void SchemaMigrator::beforeOpenStep(std::optional<qint64> stored, qint64 current)
{
    m_c.query(QStringLiteral("PRAGMA journal_mode=WAL"));
    // Unlike WAL mode, which the file remembers, foreign_keys, temp_store and synchronous hold
    // only for this connection and have to be set at each opening.
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    m_c.fitPageCacheToFile();
    exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // This serves query planning only, so a failure is logged and the opening goes on.
    try {
        m_c.query(QStringLiteral("PRAGMA optimize=0x10002"));
    } catch (const std::exception& e) {
        dbLog(QStringLiteral("PRAGMA optimize unavailable: ") + errorMessage(e));
    }
    // Without SQLCipher the key pragma is silently ignored and the file would
    // be written in the clear: refuse to open instead.
    QString cipher;
    // An empty answer and a query that throws are both only logged here and leave cipher empty.
    // The test after this block then refuses to open in either case, so the throw stands in one
    // place.
    try {
        const QueryResult r = m_c.query(QStringLiteral("PRAGMA cipher_version"));
        const int i = r.columnIndex(QStringLiteral("cipher_version"));
        if (!r.rows.empty() && i >= 0 && !r.rows[0][size_t(i)].isNull())
            cipher = r.rows[0][size_t(i)].isText() ? r.rows[0][size_t(i)].text() : r.rows[0][size_t(i)].debugText();
        if (cipher.isEmpty())
            dbLog(QStringLiteral("Database encryption: WARNING — cipher_version empty; database may NOT be encrypted"));
    } catch (const std::exception&) {
        dbLog(
            QStringLiteral("Database encryption: WARNING — SQLCipher not available (plain sqlite3 linked?); "
                           "database may NOT be encrypted"));
    }
    if (cipher.isEmpty())
        throw DbError(26, QStringLiteral("SQLCipher is not active; the database is not opened without encryption"));
    dbLog(QStringLiteral("Database encryption: SQLCipher ") + cipher + QStringLiteral(" active"));

    // Comes before createStandardIndexes, which builds two indexes on quality_verdict and would
    // otherwise have to skip them in a file that lacks the column.
    repairQualityColumns();
    // The same repair that the step to version 46 runs, hence the bound on the program's schema
    // version.
    if (current >= 46)
        repairRebuiltTables();
    // The costly part is kept for new files and changed versions, since the integrity check reads
    // through the whole database. An empty stored version means a new file, which also gets the
    // ladder indexes. A bad verdict is logged and does not stop the opening.
    if (!stored || *stored != current) {
        createStandardIndexes(!stored.has_value());
        const QueryResult r = m_c.query(QStringLiteral("PRAGMA integrity_check"));
        const int i = r.columnIndex(QStringLiteral("integrity_check"));
        // Stays "null" when the check gives no usable row, which then counts as not ok and is
        // logged as well.
        QString verdict = QStringLiteral("null");
        if (!r.rows.empty() && i >= 0 && !r.rows[0][size_t(i)].isNull())
            verdict = r.rows[0][size_t(i)].text();
        if (verdict != QLatin1String("ok"))
            dbLog(QStringLiteral("WARNING: database integrity check returned: ") + verdict);
    }
    ensureIndexSet();
}

// One function per version step: toVersionN brings a file below version N
// up to it. The steps reach the migrator's own helpers as a derived class.
struct SchemaMigrator::UpgradeSteps : SchemaMigrator {
    // The steps work on a copy of the migrator, so a plain member that a step changed would keep
    // its old value in the original.
    explicit UpgradeSteps(const SchemaMigrator& migrator) : SchemaMigrator(migrator) {}

    // For columns that have a descriptor. Those already present are skipped one by one, so a step
    // that stopped halfway through its list can be repeated.
    void addAll(const char* table, std::initializer_list<const char*> columns)
    {
        for (const char* c : columns)
            addColumnIfMissing(QString::fromLatin1(table), QString::fromLatin1(c));
    }
    void addSql(const char* table, const char* column, const char* definition)
    {
        addColumnSqlIfMissing(QString::fromLatin1(table), QString::fromLatin1(column), QString::fromLatin1(definition));
    }
    void create(const char* table) { createTable(QString::fromLatin1(table)); }

    void toVersion2()
    {
        // Files of the first versions may lack columns that later steps add;
        // those indexes come with the before-open step once the columns exist.
        const auto standard = standardIndexes();
        // Positions in kStandard, counted from 0. Entry 0, idx_media_items_original_path, is not
        // among them and comes with createStandardIndexes. Superseded entries such as 4 and 7 may
        // be made here for the time being and are dropped there once their successors exist.
        for (size_t i = 1; i <= 33; ++i)
            runIndexIfColumnsExist(standard[i].name);
    }

    void toVersion3()
    {
        create("transcode_profiles");
        create("transcode_queue_items");
        // These are entries 34 and 35 of kStandard, which the ranges of the steps to versions 2
        // and 4 leave out. Their tables come first, since runIndex does not check for columns.
        runIndex("idx_transcode_profiles_is_built_in");
        runIndex("idx_transcode_queue_items_status");
    }

    void toVersion4()
    {
        create("offline_reports");
        const auto standard = standardIndexes();
        // Entries 36 to 52 of kStandard, up to idx_movies_title. The two indexes of
        // offline_reports stand at 55 and 56, outside this range, and come with
        // createStandardIndexes.
        for (size_t i = 36; i <= 52; ++i)
            runIndexIfColumnsExist(standard[i].name);
    }

    void toVersion5()
    {
        addSql("library_episodes", "quality_verdict", "quality_verdict TEXT NOT NULL DEFAULT 'unknown'");
        addSql("library_episodes", "quality_score", "quality_score REAL");
        addSql("library_movies", "quality_verdict", "quality_verdict TEXT NOT NULL DEFAULT 'unknown'");
        addSql("library_movies", "quality_score", "quality_score REAL");
        // After the columns above, because runIndex would throw on a table without
        // quality_verdict.
        runIndex("idx_episodes_quality_verdict");
        runIndex("idx_movies_quality_verdict");
    }

    void toVersion6() { create("proxy_season_caches"); }

    void toVersion7()
    {
        addSql("library_episodes", "file_created_at", "file_created_at INTEGER");
        addSql("library_episodes", "file_modified_at", "file_modified_at INTEGER");
        addSql("library_movies", "file_created_at", "file_created_at INTEGER");
        addSql("library_movies", "file_modified_at", "file_modified_at INTEGER");
    }

    void toVersion9() { create("preserved_originals"); }

    void toVersion10()
    {
        create("subtitle_gen_jobs");
        create("subtitle_gen_chunks");
        runIndex("idx_subtitle_jobs_status");
        runIndex("idx_subtitle_jobs_media_item");
        runIndex("idx_subtitle_chunks_job");
    }

    void toVersion11()
    {
        create("audio_balance_reports");
        runIndex("idx_audio_balance_severity");
        runIndex("idx_audio_balance_media_item");
    }

    void toVersion12() { addAll("transcode_queue_items", {"audio_preset"}); }

    void toVersion13() { addAll("media_items", {"version_tag"}); }

    void toVersion14() { addAll("track_record_entries", {"details"}); }

    void toVersion15()
    {
        create("library_snapshot_entries");
        runIndex("idx_library_snapshot_entries_batch");
        runIndex("idx_library_snapshot_entries_path");
    }

    void toVersion16()
    {
        create("media_item_segments");
        runIndex("idx_media_item_segments_file");
        runIndex("idx_media_item_segments_kind");
    }

    void toVersion17()
    {
        create("workflow_rules");
        runIndex("idx_workflow_rules_trigger");
        runIndex("idx_workflow_rules_enabled");
    }

    void toVersion18()
    {
        create("pipeline_templates");
        create("pipeline_runs");
        addSql("watchfolder_configs", "pipeline_template_id", "pipeline_template_id INTEGER");
        runIndex("idx_pipeline_runs_status");
        runIndex("idx_pipeline_runs_started_at");
        runIndex("idx_pipeline_runs_template");
        // Comes last, because it writes into pipeline_templates, which this step has created at
        // its start. It skips profiles already converted, so the step can be repeated.
        convertRenameProfilesToTemplates();
    }

    void toVersion19()
    {
        create("pipeline_pending_items");
        create("media_relations");
        create("smart_rename_queue_items");
        // pipeline_runs may have been created by the step to version 18 in this same run, from the
        // present descriptor, or long ago without these columns; the check in addSql covers both.
        addSql("pipeline_runs", "cancel_reason", "cancel_reason TEXT");
        addSql("pipeline_runs", "partial_success_pending_count", "partial_success_pending_count INTEGER");
        for (const char* i : {"idx_pending_items_status", "idx_pending_items_run", "idx_media_relations_parent",
                              "idx_media_relations_child", "idx_media_relations_run", "idx_queue_state",
                              "idx_queue_source", "idx_queue_run"})
            runIndex(i);
    }

    void toVersion20() { addAll("server_connections", {"allow_self_signed_cert"}); }

    void toVersion21() { addAll("server_connections", {"pinned_cert_sha256", "pending_cert_sha256"}); }

    void toVersion22() { addAll("subtitle_review_items", {"segment_confidence_json"}); }

    void toVersion23()
    {
        addAll("library_episodes", {"is_missing"});
        addAll("library_movies", {"is_missing"});
    }

    void toVersion24()
    {
        addAll("library_episodes", {"removal_due_at"});
        addAll("library_movies", {"removal_due_at"});
    }

    void toVersion25()
    {
        create("identify_attempts");
        create("server_audit_caches");
    }

    void toVersion26()
    {
        for (const char* t : {"library_episodes", "library_movies", "library_media_items"}) {
            const QString table = QString::fromLatin1(t);
            // The unique index below cannot be built while two rows share a path. The row with the
            // lowest id stays: of ids 3, 8 and 9 with one file_path, 8 and 9 are deleted.
            exec(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id NOT IN (SELECT MIN(id) FROM ") +
                 table + QStringLiteral(" GROUP BY file_path)"));
            // The resulting name, for example idx_library_movies_file_path_unique, has to equal
            // the one in kLadder. indexExists looks for it to decide whether the plain file_path
            // index may go.
            exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_") + table +
                 QStringLiteral("_file_path_unique ON ") + table + QStringLiteral(" (file_path)"));
        }
    }

    void toVersion27()
    {
        addAll("library_episodes", {"file_identity", "link_count"});
        addAll("library_movies", {"file_identity", "link_count"});
    }

    void toVersion28()
    {
        addAll("library_episodes", {"tracks_json"});
        addAll("library_movies", {"tracks_json"});
        addAll("transcode_queue_items", {"kind", "surgery_json"});
    }

    void toVersion29() { create("duplicate_scan_snapshots"); }

    void toVersion30()
    {
        addAll("transcode_queue_items",
               {"source_bitrate_kbps", "source_duration_sec", "source_codec", "source_fps", "source_height"});
    }

    void toVersion31()
    {
        addAll("library_episodes", {"frame_rate"});
        addAll("library_movies", {"frame_rate"});
    }

    void toVersion32()
    {
        // The step to version 2 defers these two in a file without is_missing, a column that only
        // the step to version 23 adds.
        runIndex("idx_library_episodes_is_missing");
        runIndex("idx_library_movies_is_missing");
    }

    void toVersion33()
    {
        // The condition of these indexes reads tracks_json and frame_rate, which the steps to
        // versions 28 and 31 add, so this step has to come after both.
        runIndex("idx_library_episodes_needs_probe");
        runIndex("idx_library_movies_needs_probe");
    }

    void toVersion34()
    {
        addAll("library_episodes", {"integrity_detail"});
        addAll("library_movies", {"integrity_detail"});
    }

    void toVersion35() { addAll("server_match_issues", {"local_file_path"}); }

    void toVersion36()
    {
        addAll("library_episodes", {"file_data_checked_at"});
        addAll("library_movies", {"file_data_checked_at"});
    }

    void toVersion37()
    {
        // These supersede idx_episodes_show_name and idx_movies_title, whose key column is the
        // first one here. The old two are dropped later, in the before-open step.
        runIndex("idx_episodes_show_summary");
        runIndex("idx_movies_title_summary");
    }

    void toVersion38() { addAll("library_movies", {"overview", "runtime_minutes"}); }

    void toVersion39() { addAll("playlists", {"server_links_json"}); }

    void toVersion41() { addAll("library_movies", {"genres_json"}); }

    void toVersion42() { create("home_move_snapshots"); }

    void toVersion43() { promoteIdentifiedToMatched(); }

    // Runs after the step to version 43, by its place in kSteps. The two do not depend on each
    // other: the other one reads ids and sets match_status, this one only adds match_confidence
    // and match_source.
    void toVersion40()
    {
        addAll("library_episodes", {"match_confidence", "match_source"});
        addAll("library_movies", {"match_confidence", "match_source"});
    }

    void toVersion44()
    {
        // The cached rows are thrown away and the table is made as declared, so there is no need
        // to alter it column by column.
        exec(QStringLiteral("DROP TABLE IF EXISTS proxy_season_caches"));
        create("proxy_season_caches");
    }

    void toVersion45() { addAll("track_record_entries", {"batch_id"}); }

    void toVersion46() { repairRebuiltTables(); }

    void toVersion47()
    {
        // Files that stopped at version 46 do not run that step again, so the repair is repeated
        // here. For a file that comes from further below it is the second call in one run.
        repairRebuiltTables();
        addAll("media_items", {"name_parts_json"});
    }

    void toVersion49() { addAll("transcode_queue_items", {"hdr_lost"}); }

    void toVersion50() { addAll("library_media_items", {"is_missing"}); }

    void toVersion51()
    {
        addAll("library_episodes", {"display_path"});
        addAll("library_movies", {"display_path"});
        addAll("library_media_items", {"display_path"});
    }

    void toVersion52()
    {
        addAll("identify_attempts", {"attempt_count", "next_due_at", "file_name"});
        // Movie attempts were keyed by the row id as text and are now keyed by file path: key '17'
        // becomes the file_path of the movie with id 17. On a repeated run the keys are paths
        // already and no longer match an id, so they stay as they are.
        exec(
            QStringLiteral("UPDATE identify_attempts SET item_key = (SELECT file_path FROM library_movies WHERE "
                           "CAST(library_movies.id AS TEXT) = identify_attempts.item_key) WHERE kind = 'movie' AND "
                           "item_key IN (SELECT CAST(id AS TEXT) FROM library_movies)"));
        // Has to follow the update, or it would delete the attempts still keyed by id. What
        // remains without a matching path belongs to no movie in the library; attempts of other
        // kinds are not touched.
        exec(
            QStringLiteral("DELETE FROM identify_attempts WHERE kind = 'movie' AND item_key NOT IN (SELECT "
                           "file_path FROM library_movies)"));
    }

    void toVersion53()
    {
        if (!tableExists(QStringLiteral("pipeline_triggers")))
            create("pipeline_triggers");
        addAll("pipeline_runs", {"started_by"});
    }

    void toVersion54() { addAll("cached_series", {"imdb_id", "remote_ids_checked_at"}); }
};

// Runs the steps whose target version lies above the stored one, in table order. A file at 51 gets
// the steps to 52, 53 and 54; a file at 39 gets 41, 42, 43, then 40, then 44 and onwards. Versions
// 8 and 48 have no step, so a file at 7 goes on with the one to 9. A new step needs a row here as
// well as its function.
void SchemaMigrator::upgradeStep(qint64 from)
{
    struct Step {
        // The version that the step leads to; files below it need the step.
        qint64 below;
        void (UpgradeSteps::*run)();
    };
    // In the order they have always run: the step to 40 comes after the one to 43.
    static constexpr Step kSteps[] = {
        {2, &UpgradeSteps::toVersion2},   {3, &UpgradeSteps::toVersion3},   {4, &UpgradeSteps::toVersion4},
        {5, &UpgradeSteps::toVersion5},   {6, &UpgradeSteps::toVersion6},   {7, &UpgradeSteps::toVersion7},
        {9, &UpgradeSteps::toVersion9},   {10, &UpgradeSteps::toVersion10}, {11, &UpgradeSteps::toVersion11},
        {12, &UpgradeSteps::toVersion12}, {13, &UpgradeSteps::toVersion13}, {14, &UpgradeSteps::toVersion14},
        {15, &UpgradeSteps::toVersion15}, {16, &UpgradeSteps::toVersion16}, {17, &UpgradeSteps::toVersion17},
        {18, &UpgradeSteps::toVersion18}, {19, &UpgradeSteps::toVersion19}, {20, &UpgradeSteps::toVersion20},
        {21, &UpgradeSteps::toVersion21}, {22, &UpgradeSteps::toVersion22}, {23, &UpgradeSteps::toVersion23},
        {24, &UpgradeSteps::toVersion24}, {25, &UpgradeSteps::toVersion25}, {26, &UpgradeSteps::toVersion26},
        {27, &UpgradeSteps::toVersion27}, {28, &UpgradeSteps::toVersion28}, {29, &UpgradeSteps::toVersion29},
        {30, &UpgradeSteps::toVersion30}, {31, &UpgradeSteps::toVersion31}, {32, &UpgradeSteps::toVersion32},
        {33, &UpgradeSteps::toVersion33}, {34, &UpgradeSteps::toVersion34}, {35, &UpgradeSteps::toVersion35},
        {36, &UpgradeSteps::toVersion36}, {37, &UpgradeSteps::toVersion37}, {38, &UpgradeSteps::toVersion38},
        {39, &UpgradeSteps::toVersion39}, {41, &UpgradeSteps::toVersion41}, {42, &UpgradeSteps::toVersion42},
        {43, &UpgradeSteps::toVersion43}, {40, &UpgradeSteps::toVersion40}, {44, &UpgradeSteps::toVersion44},
        {45, &UpgradeSteps::toVersion45}, {46, &UpgradeSteps::toVersion46}, {47, &UpgradeSteps::toVersion47},
        {49, &UpgradeSteps::toVersion49}, {50, &UpgradeSteps::toVersion50}, {51, &UpgradeSteps::toVersion51},
        {52, &UpgradeSteps::toVersion52}, {53, &UpgradeSteps::toVersion53}, {54, &UpgradeSteps::toVersion54},
    };
    // One object serves all steps. An exception leaves the loop at once, and the steps after it do
    // not run.
    UpgradeSteps steps(*this);
    for (const Step& step : kSteps)
        if (from < step.below)
            (steps.*step.run)();
}

// The order is the rule here: tables first, then the before-open step that repairs and indexes
// them, and the version at the very end. A file whose first creation failed therefore still reads
// 0 and is treated as new again.
void runOpeningPlan(SqliteConnection& connection, TableChangeHub& hub)
{
    const QueryResult v = connection.query(QStringLiteral("PRAGMA user_version;"));
    // SQLite reports 0 for a file in which user_version was never set; a missing or non-integer
    // answer is taken the same way.
    const qint64 raw = v.rows.empty() || !v.rows[0][0].isInteger() ? 0 : v.rows[0][0].integer();
    // From here on an empty value means a new file, and beforeOpenStep relies on that to choose
    // the indexes.
    const std::optional<qint64> stored = raw == 0 ? std::nullopt : std::optional<qint64>(raw);
    const qint64 current = kSchemaVersion;
    if (!stored)
        SchemaMigrator(connection, &hub).createAllTables();
    else if (*stored != current)
        SchemaMigrator(connection, &hub).upgradeStep(*stored);
    // Runs for files that are already current too, since connection settings, repairs and the
    // index check are due at each opening.
    SchemaMigrator(connection, &hub).beforeOpenStep(stored, current);
    if (stored != current)
        connection.execute(QStringLiteral("PRAGMA user_version = %1;").arg(current));
}

}  // namespace pel::db
