// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/triggers/StoreTriggerServices.h"

#include "pipelines/model/PipelineTemplateStore.h"
#include "pipelines/triggers/NewFileSelection.h"
#include "pipelines/triggers/PipelineTriggerStore.h"

namespace pel {

StoreTriggerServices::StoreTriggerServices(std::shared_ptr<db::AppDatabase> database, PipelineTriggerStore& triggers,
                                           PipelineTemplateStore& templates, FileRunner runFile)
    : m_database(std::move(database)), m_triggers(triggers), m_templates(templates), m_runFile(std::move(runFile))
{}

QCoro::Task<QList<PipelineTrigger>> StoreTriggerServices::listAll()
{
    const QList<PipelineTrigger> all = co_await m_triggers.allTriggers();
    co_return all;
}

QCoro::Task<std::optional<PipelineTemplate>> StoreTriggerServices::findPipeline(qint64 templateId)
{
    const std::optional<PipelineTemplate> found = co_await m_templates.byId(templateId);
    co_return found;
}

QCoro::Task<QStringList> StoreTriggerServices::newFilesOf(PipelineTrigger trigger, PipelineTemplate pipeline, int limit)
{
    const QStringList files = co_await pel::newFilesOf(m_database, m_triggers, trigger, pipeline, limit);
    co_return files;
}

QCoro::Task<QStringList> StoreTriggerServices::unseenPaths(PipelineTemplate pipeline, QStringList paths)
{
    const QStringList unseen = co_await m_triggers.unseenPaths(pipeline, paths);
    co_return unseen;
}

QCoro::Task<QString> StoreTriggerServices::runPipelineOnFile(PipelineTemplate pipeline, QString path, QString startedBy)
{
    const QString status = co_await m_runFile.run(pipeline, path, startedBy);
    co_return status;
}

QCoro::Task<> StoreTriggerServices::recordRun(qint64 triggerId, QDateTime at, QString result)
{
    co_await m_triggers.recordRun(triggerId, at, result);
}

QCoro::Task<> StoreTriggerServices::addTrigger(PipelineTrigger trigger)
{
    co_await m_triggers.save(trigger);
}

}  // namespace pel
