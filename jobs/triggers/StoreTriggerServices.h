// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The trigger runner's services over the trigger and template stores.

#include "jobs/triggers/PipelineTriggerRunner.h"

#include <memory>

namespace pel {

namespace db {
class AppDatabase;
}
class PipelineTemplateStore;
class PipelineTriggerStore;

class StoreTriggerServices final : public TriggerServices {
public:
    struct FileRunner {
        // Runs one pipeline on one file and yields the run's status.
        std::function<QCoro::Task<QString>(PipelineTemplate, QString path, QString startedBy)> run;
        // A hold over a batch of runs (see TriggerServices::holdOverBatch).
        std::function<std::shared_ptr<void>()> holdOverBatch;
    };

    // The stores outlive this object.
    StoreTriggerServices(std::shared_ptr<db::AppDatabase> database, PipelineTriggerStore& triggers,
                         PipelineTemplateStore& templates, FileRunner runFile);

    QCoro::Task<QList<PipelineTrigger>> listAll() override;
    QCoro::Task<std::optional<PipelineTemplate>> findPipeline(qint64 templateId) override;
    QCoro::Task<QStringList> newFilesOf(PipelineTrigger trigger, PipelineTemplate pipeline, int limit) override;
    QCoro::Task<QStringList> unseenPaths(PipelineTemplate pipeline, QStringList paths) override;
    QCoro::Task<QString> runPipelineOnFile(PipelineTemplate pipeline, QString path, QString startedBy) override;
    std::shared_ptr<void> holdOverBatch() override { return m_runFile.holdOverBatch(); }
    QCoro::Task<> recordRun(qint64 triggerId, QDateTime at, QString result) override;
    QCoro::Task<> addTrigger(PipelineTrigger trigger) override;

private:
    std::shared_ptr<db::AppDatabase> m_database;
    PipelineTriggerStore& m_triggers;
    PipelineTemplateStore& m_templates;
    FileRunner m_runFile;
};

}  // namespace pel
