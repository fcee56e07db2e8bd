// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's pipeline runs: the one executor with the step adapters of
// this build, the run queue of hand-started files, and the entry points the
// trigger runner and the watch folders start runs through.

#include "pipelines/run/PipelineExecutor.h"
#include "pipelines/run/PipelineRunQueue.h"
#include "pipelines/run/SortbayPassAfterRuns.h"
#include "pipelines/steps/StepKinds.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace pel {

class MoveJournal;
class PipelineTemplateStore;

class PipelineRuns : public QObject {
    Q_OBJECT
public:
    // `lanes`, `templates`, `enrichment` and `subtitleJobs` outlive this object.
    PipelineRuns(PipelineStepServices services, PipelineLanes& lanes, PipelineTemplateStore& templates,
                 PipelineEnrichment& enrichment, PipelineSubtitleJobs& subtitleJobs, QObject* parent = nullptr);
    ~PipelineRuns() override;

    PipelineExecutor& executor() { return *m_executor; }
    PipelineRunQueue& queue() { return m_queue; }
    PipelineTemplateStore& templates() { return m_templates; }

    // Runs one pipeline on one file; the run's status.
    QCoro::Task<QString> runFile(PipelineTemplate pipeline, QString path, QString startedBy);
    // The template's name, or nothing when there is no template of this id.
    QCoro::Task<std::optional<QString>> templateName(qint64 templateId);
    // Runs the template of this id on the file; throws when there is none.
    QCoro::Task<db::PipelineRun> runTemplate(qint64 templateId, QString path, QString startedBy);
    // Runs every pending file of the queue through the template.
    QCoro::Task<> runQueue(qint64 templateId);

    // Called once no run is open any more when one left a file waiting in the Sortbay for its lookup.
    void setOnReviewQueued(std::function<void()> startPass) { m_sortbayPass.setStartPass(std::move(startPass)); }
    // Keeps that call back while held: a triggered batch holds it over all its files, so that no lookup takes
    // up the row of a file the batch has yet to run.
    std::shared_ptr<void> holdReviewPass() { return m_sortbayPass.hold(); }

    // Once at start: the runs an earlier session left open are closed and
    // reported (logged); nothing when there were none.
    QCoro::Task<QList<db::PipelineRun>> closeInterruptedRuns();
    // How many runs the last start found interrupted.
    int interruptedCount() const { return m_interrupted; }

signals:
    // Runs an earlier session left unfinished, found at start.
    void interruptedRunsFound(int count);

private:
    PipelineTemplateStore& m_templates;
    std::unique_ptr<PipelineExecutor> m_executor;
    PipelineRunQueue m_queue;
    SortbayPassAfterRuns m_sortbayPass{m_queue};
    int m_interrupted = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
