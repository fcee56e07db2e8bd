// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/queries/PipelineQueries.h"

#include "database/access/AppDatabase.h"

namespace pel::db {

namespace {

// Holds the SQL for pipelines: saved templates, the triggers that belong to them, past runs,
// workflow rules, and the queue and index rows they work on. Small helpers turn ids, optional
// times and optional texts into bound values, and the statements below use them so that missing
// values are stored as NULL in one way. Writes name the table and kind of change along with the
// SQL, and several return the new row id or the number of rows removed. Two functions await
// nothing and only add statements to a caller's WriteBatch, where their order matters.
Values pipelineIdArgs(qint64 id)
{
    Values args;
    args.push_back(Value(id));
    return args;
}

// An absent time and an invalid one both become NULL, so an invalid QDateTime is never converted
// to a number.
Value storedTriggerTime(const std::optional<QDateTime>& t)
{
    if (!t || !t->isValid())
        return Value(nullptr);
    return Value(dateTimeToStoredSeconds(*t));
}

// Absent text becomes NULL, which keeps it distinct from a result that is present but empty.
Value storedTriggerText(const std::optional<QString>& t)
{
    return t ? Value(*t) : Value(nullptr);
}

// Keeps the table name in one place for the statements that change triggers; only the kind
// differs.
TableUpdate triggersChange(UpdateKind kind)
{
    return TableUpdate{QStringLiteral("pipeline_triggers"), kind};
}

}  // namespace

QCoro::Task<QueryResult> renameProfileRows(AppDatabase& database)
{
    auto rows = co_await database.select(QStringLiteral("SELECT id, name, description FROM rename_profiles"));
    co_return rows;
}

// Same columns as renameProfileRows. The result has no rows when the profile is gone.
QCoro::Task<QueryResult> renameProfileRow(AppDatabase& database, qint64 id)
{
    auto rows = co_await database.select(
        QStringLiteral("SELECT id, name, description FROM rename_profiles WHERE id = ?"), pipelineIdArgs(id));
    co_return rows;
}

// The id settles ties between templates with the same updated_at, so the higher id comes first and
// the order stays stable.
QCoro::Task<QList<PipelineTemplateRow>> savedPipelineTemplates(AppDatabase& database)
{
    auto rows =
        co_await database.selectRecords<PipelineTemplateRow>(QStringLiteral("ORDER BY updated_at DESC, id DESC"));
    co_return rows;
}

QCoro::Task<std::optional<PipelineTemplateRow>> pipelineTemplateById(AppDatabase& database, qint64 id)
{
    auto row = co_await database.selectSingle<PipelineTemplateRow>(QStringLiteral("WHERE id = ?"), pipelineIdArgs(id));
    co_return row;
}

// Overwrites the whole row, created_at included, so pass the stored creation time to keep it.
// is_built_in becomes 0 whatever it was. An unknown id changes nothing and is not reported.
QCoro::Task<> updatePipelineTemplate(AppDatabase& database, qint64 id, QString name, QString description,
                                     QString stepsJson, QDateTime createdAt, QDateTime updatedAt)
{
    Values args;
    args.push_back(Value(name));
    args.push_back(Value(description));
    args.push_back(Value(stepsJson));
    args.push_back(Value(dateTimeToStoredSeconds(createdAt)));
    args.push_back(Value(dateTimeToStoredSeconds(updatedAt)));
    // The id comes last because its mark is in the WHERE clause, after the five columns being set.
    args.push_back(Value(id));
    const std::optional<TableUpdate> update = TableUpdate{QStringLiteral("pipeline_templates"), UpdateKind::Update};
    co_await database.execute(
        QStringLiteral("UPDATE pipeline_templates SET name = ?, description = ?, steps_json = ?, is_built_in = 0, "
                       "created_at = ?, updated_at = ? WHERE id = ?"),
        std::move(args), update);
}

// is_built_in is a literal 0 in the statement, so six columns take five bound values. The result
// is the id of the new row.
QCoro::Task<qint64> insertPipelineTemplate(AppDatabase& database, QString name, QString description, QString stepsJson,
                                           QDateTime createdAt, QDateTime updatedAt)
{
    Values args;
    args.push_back(Value(name));
    args.push_back(Value(description));
    args.push_back(Value(stepsJson));
    args.push_back(Value(dateTimeToStoredSeconds(createdAt)));
    args.push_back(Value(dateTimeToStoredSeconds(updatedAt)));
    const std::optional<TableUpdate> update = TableUpdate{QStringLiteral("pipeline_templates"), UpdateKind::Insert};
    const ExecResult r = co_await database.execute(
        QStringLiteral("INSERT INTO pipeline_templates (name, description, steps_json, is_built_in, created_at, "
                       "updated_at) VALUES (?, ?, ?, 0, ?, ?)"),
        std::move(args), update);
    co_return r.lastInsertRowId;
}

// Returns how many rows went, so 0 tells the caller there was no such template. Triggers are
// removed by template through deletePipelineTriggersOf.
QCoro::Task<qint64> deletePipelineTemplate(AppDatabase& database, qint64 id)
{
    const std::optional<TableUpdate> update = TableUpdate{QStringLiteral("pipeline_templates"), UpdateKind::Delete};
    const ExecResult r = co_await database.execute(QStringLiteral("DELETE FROM pipeline_templates WHERE id = ?"),
                                                   pipelineIdArgs(id), update);
    co_return r.changes;
}

// Sets only the switch and the configuration. Unlike setPipelineTriggerEnabled, it leaves
// last_fired_at alone even when it turns the trigger on.
QCoro::Task<> updatePipelineTrigger(AppDatabase& database, qint64 id, bool enabled, QString configJson)
{
    Values args;
    args.push_back(Value(qint64(enabled ? 1 : 0)));
    args.push_back(Value(configJson));
    args.push_back(Value(id));
    const std::optional<TableUpdate> update = triggersChange(UpdateKind::Update);
    co_await database.execute(QStringLiteral("UPDATE pipeline_triggers SET enabled = ?, config_json = ? WHERE id = ?"),
                              std::move(args), update);
}

QCoro::Task<qint64> pipelineTriggerCountOf(AppDatabase& database, qint64 templateId)
{
    const QueryResult counted = co_await database.select(
        QStringLiteral("SELECT count(*) FROM pipeline_triggers WHERE template_id = ?"), pipelineIdArgs(templateId));
    // count(*) gives one row even when nothing matches. The check for an empty result is there
    // because calling front() on an empty list is undefined.
    co_return counted.rows.empty() ? 0 : counted.rows.front().front().integer();
}

QCoro::Task<qint64> insertPipelineTrigger(AppDatabase& database, qint64 templateId, QString kind, bool enabled,
                                          QString configJson, QDateTime createdAt, std::optional<QDateTime> lastFiredAt,
                                          std::optional<QString> lastResult)
{
    Values args;
    args.push_back(Value(templateId));
    args.push_back(Value(kind));
    args.push_back(Value(qint64(enabled ? 1 : 0)));
    args.push_back(Value(configJson));
    // The plain QDateTime is wrapped in an optional on the way in, so an invalid creation time is
    // stored as NULL too.
    args.push_back(storedTriggerTime(createdAt));
    // A trigger that has not fired yet passes no time and no result, and both columns are then
    // NULL.
    args.push_back(storedTriggerTime(lastFiredAt));
    args.push_back(storedTriggerText(lastResult));
    const std::optional<TableUpdate> update = triggersChange(UpdateKind::Insert);
    const ExecResult r = co_await database.execute(
        QStringLiteral("INSERT INTO pipeline_triggers (template_id, kind, enabled, config_json, created_at, "
                       "last_fired_at, last_result) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        std::move(args), update);
    co_return r.lastInsertRowId;
}

// Includes triggers that are switched off, so callers who want active ones must check that
// themselves.
QCoro::Task<QList<PipelineTriggerRow>> allPipelineTriggers(AppDatabase& database)
{
    auto rows = co_await database.selectRecords<PipelineTriggerRow>(QStringLiteral("ORDER BY id ASC"));
    co_return rows;
}

QCoro::Task<QList<PipelineTriggerRow>> pipelineTriggersOf(AppDatabase& database, qint64 templateId)
{
    auto rows = co_await database.selectRecords<PipelineTriggerRow>(
        QStringLiteral("WHERE template_id = ? ORDER BY id ASC"), pipelineIdArgs(templateId));
    co_return rows;
}

// Time and result are written in one statement, so a reader does not see a new time beside an old
// result.
QCoro::Task<> recordPipelineTriggerRun(AppDatabase& database, qint64 id, QDateTime at, QString result)
{
    const std::optional<TableUpdate> update = triggersChange(UpdateKind::Update);
    Values args;
    args.push_back(storedTriggerTime(at));
    args.push_back(Value(result));
    args.push_back(Value(id));
    co_await database.execute(
        QStringLiteral("UPDATE pipeline_triggers SET last_fired_at = ?, last_result = ? WHERE id = ?"), std::move(args),
        update);
}

// Turning a trigger on also sets last_fired_at to `now`. One that last fired yesterday and is
// switched on at noon then reads noon, while last_result still describes the earlier run. Turning
// it off keeps the old time.
QCoro::Task<> setPipelineTriggerEnabled(AppDatabase& database, qint64 id, bool on, QDateTime now)
{
    const std::optional<TableUpdate> update = triggersChange(UpdateKind::Update);
    Values args;
    args.push_back(Value(qint64(on ? 1 : 0)));
    QString sql = QStringLiteral("UPDATE pipeline_triggers SET enabled = ?");
    if (on) {
        sql += QStringLiteral(", last_fired_at = ?");
        // Must be pushed between the switch and the id, because the marks are filled from left to
        // right.
        args.push_back(storedTriggerTime(now));
    }
    args.push_back(Value(id));
    co_await database.execute(sql + QStringLiteral(" WHERE id = ?"), std::move(args), update);
}

QCoro::Task<qint64> deletePipelineTrigger(AppDatabase& database, qint64 id)
{
    const std::optional<TableUpdate> update = triggersChange(UpdateKind::Delete);
    const ExecResult r = co_await database.execute(QStringLiteral("DELETE FROM pipeline_triggers WHERE id = ?"),
                                                   pipelineIdArgs(id), update);
    co_return r.changes;
}

// Returns the number of triggers removed, which is 0 for a template that had none.
QCoro::Task<qint64> deletePipelineTriggersOf(AppDatabase& database, qint64 templateId)
{
    const std::optional<TableUpdate> update = triggersChange(UpdateKind::Delete);
    const ExecResult r = co_await database.execute(
        QStringLiteral("DELETE FROM pipeline_triggers WHERE template_id = ?"), pipelineIdArgs(templateId), update);
    co_return r.changes;
}

// The stored paths are lowered but `keys` are not, so the caller must pass them already lowered.
// SQLite's built-in lower() changes ASCII letters only: "/TV/Élan" becomes "/tv/Élan", and a key
// with "é" would not match it.
QCoro::Task<QueryResult> pipelineRunPathsAmong(AppDatabase& database, std::optional<qint64> templateId,
                                               QString templateName, QStringList keys)
{
    QString marks;
    for (qsizetype i = 0; i < keys.size(); ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    Values args;
    QString owner;
    // With an id, the name is ignored. Without one, only runs that have no template id are
    // considered, and the name saved with the run identifies them.
    if (templateId) {
        owner = QStringLiteral("template_id = ?");
        args.push_back(Value(*templateId));
    } else {
        owner = QStringLiteral("template_id IS NULL AND template_name_snapshot = ?");
        args.push_back(Value(templateName));
    }
    // The list of marks appears twice in the statement, once for each path column, so the keys are
    // bound twice. Template 7 with keys a and b binds 7, a, b, a, b.
    for (int round = 0; round < 2; ++round)
        for (const QString& k : keys)
            args.push_back(Value(k));
    // The outer brackets around the OR are needed: AND binds tighter, so without them a match on
    // current_path would bring in runs of other templates.
    const QString sql = QStringLiteral("SELECT source_path, current_path FROM pipeline_runs WHERE ") + owner +
                        QStringLiteral(" AND (lower(source_path) IN (") + marks +
                        QStringLiteral(") OR lower(current_path) IN (") + marks + QStringLiteral("))");
    auto rows = co_await database.select(sql, std::move(args));
    co_return rows;
}

QCoro::Task<std::optional<PipelineRun>> pipelineRunById(AppDatabase& database, qint64 id)
{
    auto row = co_await database.selectSingle<PipelineRun>(QStringLiteral("WHERE id = ?"), pipelineIdArgs(id));
    co_return row;
}

// The lowest id comes first, so runs are listed in the order of their ids.
QCoro::Task<QList<PipelineRun>> runningPipelineRuns(AppDatabase& database)
{
    auto rows = co_await database.selectRecords<PipelineRun>(QStringLiteral("WHERE status = 'running' ORDER BY id"));
    co_return rows;
}

QCoro::Task<QList<WorkflowRule>> enabledWorkflowRulesOf(AppDatabase& database, QString trigger)
{
    Values args;
    args.push_back(Value(trigger));
    // "trigger" is an SQL keyword, hence the double quotes around the column name. Rules that are
    // switched off are left out.
    auto rows = co_await database.selectRecords<WorkflowRule>(
        QStringLiteral("WHERE \"trigger\" = ? AND enabled = 1 ORDER BY id"), std::move(args));
    co_return rows;
}

QCoro::Task<QList<WorkflowRule>> allWorkflowRules(AppDatabase& database)
{
    auto rows = co_await database.selectRecords<WorkflowRule>(QStringLiteral("ORDER BY id"));
    co_return rows;
}

// Returns a list and not an optional, so a row that is gone shows up as an empty list.
QCoro::Task<QList<MediaItem>> queueRowsWithId(AppDatabase& database, qint64 id)
{
    auto rows = co_await database.selectRecords<MediaItem>(QStringLiteral("WHERE id = ?"), pipelineIdArgs(id));
    co_return rows;
}

// IS NOT gives true or false even when one side is NULL, where <> would give NULL and skip the
// row. If `keepId` belongs to no row of this path, all of the path's rows are removed.
QCoro::Task<qint64> removeOtherQueueRows(AppDatabase& database, QString path, qint64 keepId)
{
    const std::optional<TableUpdate> update = TableUpdate{QStringLiteral("media_items"), UpdateKind::Delete};
    Values args;
    args.push_back(Value(path));
    args.push_back(Value(keepId));
    const ExecResult r = co_await database.execute(
        QStringLiteral("DELETE FROM media_items WHERE original_path = ? AND id IS NOT ?"), std::move(args), update);
    co_return r.changes;
}

// Removes every queue row at the old path. In a batch that also uses addQueueRowFollow for that
// path, add this one afterwards, or there is no row left to follow.
void addQueueRowsDrop(WriteBatch& batch, QString oldPath)
{
    Values args;
    args.push_back(Value(oldPath));
    batch.add(QStringLiteral("DELETE FROM media_items WHERE original_path = ?"), std::move(args),
              TableUpdate{QStringLiteral("media_items"), UpdateKind::Delete});
}

// Only the newest row follows the file to its new path. If rows 3 and 8 both hold the old path,
// row 8 is updated and row 3 keeps it until something such as addQueueRowsDrop removes it.
void addQueueRowFollow(WriteBatch& batch, QString oldPath, QString newPath, QString fileName, QString extension)
{
    Values args;
    args.push_back(Value(newPath));
    args.push_back(Value(fileName));
    args.push_back(Value(extension));
    // The old path is bound last, since its mark sits in the subquery after the three new values.
    args.push_back(Value(oldPath));
    batch.add(QStringLiteral("UPDATE media_items SET original_path = ?, file_name = ?, extension = ? WHERE id = "
                             "(SELECT id FROM media_items WHERE original_path = ? ORDER BY id DESC LIMIT 1)"),
              std::move(args), TableUpdate{QStringLiteral("media_items"), UpdateKind::Update});
}

// Entries already undone do not count, so the same move can be recorded again after an undo.
QCoro::Task<bool> openChangeEntryExists(AppDatabase& database, QString changeType, QString from, QString to)
{
    Values args;
    args.push_back(Value(changeType));
    args.push_back(Value(from));
    args.push_back(Value(to));
    const QueryResult r = co_await database.select(
        QStringLiteral("SELECT 1 FROM track_record_entries WHERE change_type = ? AND source_path = ? AND "
                       "target_path = ? AND reverted_at IS NULL LIMIT 1"),
        std::move(args));
    co_return !r.rows.empty();
}

// The marks are part of the contract with newIndexRows: time, range start, range end and limit
// with a folder, but just time and limit without one.
QString newIndexRowsSql(const QString& table, bool withFolder)
{
    // With a folder, the unary plus keeps the planner on the file_path range
    // (the one selective term) instead of the added_at or is_missing indexes.
    if (withFolder)
        return QStringLiteral("SELECT added_at, display_path, file_path FROM ") + table +
               QStringLiteral(
                   " WHERE +is_missing = 0 AND +added_at > ? AND file_path >= ? AND file_path < ?"
                   " ORDER BY +added_at ASC LIMIT ?");
    // Without one, the added_at range in its index order: the is_missing index
    // would read nearly every row and sort them.
    return QStringLiteral("SELECT added_at, display_path, file_path FROM ") + table +
           QStringLiteral(" WHERE +is_missing = 0 AND added_at > ? ORDER BY added_at ASC LIMIT ?");
}

// `since` is exclusive. The range includes its first path and excludes its second, so "/tv/" up to
// "/tv0" covers everything under "/tv/", as '0' directly follows '/' in ASCII.
QCoro::Task<QueryResult> newIndexRows(AppDatabase& database, Table table, QDateTime since,
                                      std::optional<std::pair<QString, QString>> pathRange, int limit)
{
    Values args;
    args.push_back(Value(dateTimeToStoredSeconds(since)));
    // The same has_value test picks the SQL below, so the number of values agrees with the number
    // of marks.
    if (pathRange) {
        args.push_back(Value(pathRange->first));
        args.push_back(Value(pathRange->second));
    }
    args.push_back(Value(qint64(limit)));
    auto rows = co_await database.select(newIndexRowsSql(table.name(), pathRange.has_value()), std::move(args));
    co_return rows;
}

// Uses the same half-open range as newIndexRows but does not look at is_missing, so a row marked
// missing still counts as held. LIMIT 1 lets the search stop at the first hit.
QCoro::Task<bool> indexHoldsPathIn(AppDatabase& database, Table table, QString from, QString upTo)
{
    Values args;
    args.push_back(Value(from));
    args.push_back(Value(upTo));
    const QString sql = QStringLiteral("SELECT 1 FROM ") + table.name() +
                        QStringLiteral(" WHERE file_path >= ? AND file_path < ? LIMIT 1");
    const QueryResult hit = co_await database.select(sql, std::move(args));
    co_return !hit.rows.empty();
}

}  // namespace pel::db
