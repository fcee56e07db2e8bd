// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of the pipelines: their saved templates, triggers, runs and
// workflow rules, and what a pipeline's steps and triggers read or change of
// the queue, the Track Record and the library index. Each runs on the database
// worker and throws as `AppDatabase::execute` does.

#include "database/schema/Records.h"
#include "database/schema/Value.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace pel::db {

class AppDatabase;
class WriteBatch;
struct QueryResult;

// --- templates and the rename profiles offered beside them
// Every rename profile's id, name and description, one a row.
QCoro::Task<QueryResult> renameProfileRows(AppDatabase& database);
// One rename profile's id, name and description, in a row when it is there.
QCoro::Task<QueryResult> renameProfileRow(AppDatabase& database, qint64 id);
// The saved templates, the most recently changed first.
QCoro::Task<QList<PipelineTemplateRow>> savedPipelineTemplates(AppDatabase& database);
QCoro::Task<std::optional<PipelineTemplateRow>> pipelineTemplateById(AppDatabase& database, qint64 id);
QCoro::Task<> updatePipelineTemplate(AppDatabase& database, qint64 id, QString name, QString description,
                                     QString stepsJson, QDateTime createdAt, QDateTime updatedAt);
// The new template's id.
QCoro::Task<qint64> insertPipelineTemplate(AppDatabase& database, QString name, QString description, QString stepsJson,
                                           QDateTime createdAt, QDateTime updatedAt);
// How many rows went.
QCoro::Task<qint64> deletePipelineTemplate(AppDatabase& database, qint64 id);

// --- triggers
QCoro::Task<> updatePipelineTrigger(AppDatabase& database, qint64 id, bool enabled, QString configJson);
QCoro::Task<qint64> pipelineTriggerCountOf(AppDatabase& database, qint64 templateId);
// The new trigger's id. A time that is unset or not valid is stored as null.
QCoro::Task<qint64> insertPipelineTrigger(AppDatabase& database, qint64 templateId, QString kind, bool enabled,
                                          QString configJson, QDateTime createdAt, std::optional<QDateTime> lastFiredAt,
                                          std::optional<QString> lastResult);
// In id order.
QCoro::Task<QList<PipelineTriggerRow>> allPipelineTriggers(AppDatabase& database);
QCoro::Task<QList<PipelineTriggerRow>> pipelineTriggersOf(AppDatabase& database, qint64 templateId);
QCoro::Task<> recordPipelineTriggerRun(AppDatabase& database, qint64 id, QDateTime at, QString result);
// Turning a trigger on also moves its last run to `now`, so it does not fire
// for what arrived while it was off.
QCoro::Task<> setPipelineTriggerEnabled(AppDatabase& database, qint64 id, bool on, QDateTime now);
// How many rows went.
QCoro::Task<qint64> deletePipelineTrigger(AppDatabase& database, qint64 id);
QCoro::Task<qint64> deletePipelineTriggersOf(AppDatabase& database, qint64 templateId);

// --- runs
// The source and current paths of the runs of one template (by id when it
// has one, else by the name a run keeps of it) whose lowered source or
// current path is among `keys`. The caller keeps `keys` under the engine's
// limit of bound values.
QCoro::Task<QueryResult> pipelineRunPathsAmong(AppDatabase& database, std::optional<qint64> templateId,
                                               QString templateName, QStringList keys);
QCoro::Task<std::optional<PipelineRun>> pipelineRunById(AppDatabase& database, qint64 id);
// The runs still marked running, in id order.
QCoro::Task<QList<PipelineRun>> runningPipelineRuns(AppDatabase& database);

// --- workflow rules
// The enabled rules of one trigger, in id order.
QCoro::Task<QList<WorkflowRule>> enabledWorkflowRulesOf(AppDatabase& database, QString trigger);
QCoro::Task<QList<WorkflowRule>> allWorkflowRules(AppDatabase& database);

// --- the queue rows a step works on
QCoro::Task<QList<MediaItem>> queueRowsWithId(AppDatabase& database, qint64 id);
// Deletes the queue rows of `path` other than `keepId` (-1: all of them);
// how many went.
QCoro::Task<qint64> removeOtherQueueRows(AppDatabase& database, QString path, qint64 keepId);
// The queue rows of a changed file, as one statement of the batch: dropped,
// or the newest one following the file to its new path, name and extension.
void addQueueRowsDrop(WriteBatch& batch, QString oldPath);
void addQueueRowFollow(WriteBatch& batch, QString oldPath, QString newPath, QString fileName, QString extension);

// --- the Track Record
// Whether an entry of this change that is not undone is there.
QCoro::Task<bool> openChangeEntryExists(AppDatabase& database, QString changeType, QString from, QString to);

// --- the library index, for the new-files triggers
// Rows of one table ("library_episodes" or "library_movies") that are not
// missing and were added after `since`, with a file path in [first, second)
// of `pathRange` when it is given, oldest first, at most `limit`: added time,
// display path and file path in that order.
QCoro::Task<QueryResult> newIndexRows(AppDatabase& database, Table table, QDateTime since,
                                      std::optional<std::pair<QString, QString>> pathRange, int limit);
// The statement newIndexRows sends, for checking its plan.
QString newIndexRowsSql(const QString& table, bool withFolder);
// Whether one table holds a row whose file path is in [from, upTo).
QCoro::Task<bool> indexHoldsPathIn(AppDatabase& database, Table table, QString from, QString upTo);

}  // namespace pel::db
