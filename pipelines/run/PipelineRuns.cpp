// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/run/PipelineRuns.h"

#include "pipelines/model/PipelineTemplateStore.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"

namespace pel {

// Sends all runs through one executor, either directly for a single file or by way of the queue.
// Direct runs hold m_sortbayPass while they work and report their row to it, so its pass is kept
// back until they are done. Pipelines given by id are looked up in the template store first. After
// each wait on the executor, a copy of m_alive tells whether members may still be used.
PipelineRuns::PipelineRuns(PipelineStepServices services, PipelineLanes& lanes, PipelineTemplateStore& templates,
                           PipelineEnrichment& enrichment, PipelineSubtitleJobs& subtitleJobs, QObject* parent)
    : QObject(parent),
      m_templates(templates),
      m_executor(std::make_unique<PipelineExecutor>(
          services.database, pipelineStepAdapters(services, enrichment, subtitleJobs), &lanes, services.clock))
{}

PipelineRuns::~PipelineRuns()
{
    *m_alive = false;
}

QCoro::Task<QString> PipelineRuns::runFile(PipelineTemplate pipeline, QString path, QString startedBy)
{
    // A local of the coroutine, so the hold ends on return and on an exception alike, and only
    // after noteRun has seen the row.
    const std::shared_ptr<void> held = m_sortbayPass.hold();
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> by = startedBy;
    const db::PipelineRun run = co_await m_executor->run(pipeline, path, by);
    if (*alive)
        m_sortbayPass.noteRun(run);
    co_return run.status;
}

QCoro::Task<std::optional<QString>> PipelineRuns::templateName(qint64 templateId)
{
    const std::optional<PipelineTemplate> found = co_await m_templates.byId(templateId);
    if (!found)
        co_return std::nullopt;
    co_return found->name;
}

QCoro::Task<db::PipelineRun> PipelineRuns::runTemplate(qint64 templateId, QString path, QString startedBy)
{
    const std::optional<PipelineTemplate> found = co_await m_templates.byId(templateId);
    // An error here, whereas runQueue quietly returns for an unknown id and leaves its files
    // pending.
    if (!found)
        throw PelError(QStringLiteral("Pipeline ") + QString::number(templateId) +
                       QStringLiteral(" was not found (deleted?)"));
    const std::shared_ptr<void> held = m_sortbayPass.hold();
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> by = startedBy;
    const db::PipelineRun run = co_await m_executor->run(*found, path, by);
    if (*alive)
        m_sortbayPass.noteRun(run);
    co_return run;
}

QCoro::Task<> PipelineRuns::runQueue(qint64 templateId)
{
    const std::optional<PipelineTemplate> found = co_await m_templates.byId(templateId);
    if (!found)
        co_return;
    // Completes when the queue's run is over, or at once when the queue refuses to start.
    co_await m_queue.start(*found, m_executor.get());
}

QCoro::Task<QList<db::PipelineRun>> PipelineRuns::closeInterruptedRuns()
{
    const std::shared_ptr<bool> alive = m_alive;
    const QList<db::PipelineRun> closed = co_await m_executor->closeInterruptedRuns();
    // The rows are returned even if this object has gone; only the log, the count and the signal
    // are skipped.
    if (!*alive || closed.isEmpty())
        co_return closed;
    for (const db::PipelineRun& r : closed)
        logLine(QStringLiteral("PipelineRuns"),
                QStringLiteral("run ") + QString::number(r.id) + QStringLiteral(" of ") + r.templateNameSnapshot +
                    QStringLiteral(" on ") + r.sourcePath + QStringLiteral(" was interrupted at ") + r.currentPath);
    // Set before the signal, so that listeners reading interruptedCount see the new number.
    m_interrupted = int(closed.size());
    emit interruptedRunsFound(m_interrupted);
    co_return closed;
}

}  // namespace pel
