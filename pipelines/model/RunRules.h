// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which step of a run runs, the sentences that explain every outcome, and the
// records a run writes. `PipelineRunBook` keeps the bookkeeping of one run; the
// executor drives it step by step with the results of the adapters.

#include "pipelines/model/PipelineStep.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

namespace db {
struct TrackRecordEntry;
struct PipelineRun;
}  // namespace db
struct PipelineTemplate;

// What an adapter reports for one step.
struct PipelineStepResult {
    QString status;  // "succeeded", "skipped", "failed", "review" or "cancelled"
    std::optional<QString> newPath;
    std::optional<QString> error;
    std::optional<QString> note;

    static PipelineStepResult succeeded(std::optional<QString> newPath = std::nullopt,
                                        std::optional<QString> note = std::nullopt)
    {
        return {QStringLiteral("succeeded"), std::move(newPath), std::nullopt, std::move(note)};
    }
    static PipelineStepResult failed(QString error)
    {
        return {QStringLiteral("failed"), std::nullopt, std::move(error), std::nullopt};
    }
    static PipelineStepResult skipped(std::optional<QString> reason = std::nullopt)
    {
        return {QStringLiteral("skipped"), std::nullopt, std::move(reason), std::nullopt};
    }
    static PipelineStepResult review(std::optional<QString> reason = std::nullopt)
    {
        return {QStringLiteral("review"), std::nullopt, std::move(reason), std::nullopt};
    }
    static PipelineStepResult cancelled() { return {QStringLiteral("cancelled"), {}, {}, {}}; }
    bool operator==(const PipelineStepResult&) const = default;
};

using ResolvedInputs = QList<QList<int>>;

ResolvedInputs resolveStepInputs(const QList<PipelineStep>& steps);
std::optional<QString> notTakenReason(int index, const QList<PipelineStep>& steps, const ResolvedInputs& inputs,
                                      const QStringList& outcomes, const QList<int>& failedSteps);
QList<int> fallbacksOf(int index, const QList<PipelineStep>& steps, const ResolvedInputs& inputs);
// In the order they were found.
QList<int> stepsCoveredByFallback(int index, const QList<PipelineStep>& steps, const ResolvedInputs& inputs);
QString failedRunErrorText(int index, const QList<PipelineStep>& steps, const ResolvedInputs& inputs,
                           const QStringList& outcomes, const QHash<int, QString>& errors);
QString fallbackNote(const QList<int>& fallbacks, const QStringList& outcomes);
bool fallbackRan(const QStringList& outcomes);
bool hasForwardInput(const PipelineStep& step, int index, int stepCount);
Json initialStepRecords(const QList<PipelineStep>& steps);
void cancelPendingSteps(QStringList& outcomes, Json& records);

db::TrackRecordEntry pipelineFailureEntry(const QDateTime& finishedAt, const QString& details,
                                          const QString& sourcePath, const QString& pathAtFailure);
db::PipelineRun pipelineRunStartRecord(const PipelineTemplate& t, const QString& sourcePath,
                                       const std::optional<QString>& startedBy, const QString& stepList,
                                       const QDateTime& startedAt);

// The bookkeeping of one run. For each step the executor calls `decide`;
// when it says run, it runs the adapter and hands the result to `finish`,
// which says whether the run goes on. `outcome` gives the end values.
class PipelineRunBook {
public:
    PipelineRunBook(QList<PipelineStep> steps, QString sourcePath);

    enum class Decision { run, notTaken, switchedOff, forwardInput };
    // Marks a step that does not run (its outcome and record are set).
    Decision decide(int index);
    // False when the run ends here.
    bool finish(int index, const PipelineStepResult& result);
    // The run was stopped between steps.
    void cancel();

    struct Outcome {
        QString status;
        std::optional<int> failedStepIndex;
        std::optional<QString> errorMessage;
    };
    Outcome outcome() const;

    // The details text of each failure record, in order: every failed step
    // (standing, handled or under review), then a dependency failure.
    struct FailureRecord {
        int stepIndex;
        QString pathAtFailure;
        Json details;
    };
    QList<FailureRecord> failureRecords(qint64 runId, qint64 templateId, const QString& templateName) const;

    const QList<PipelineStep>& steps() const { return m_steps; }
    const ResolvedInputs& inputs() const { return m_inputs; }
    const QStringList& outcomes() const { return m_outcomes; }
    const Json& records() const { return m_records; }
    const QString& currentPath() const { return m_path; }
    const QList<int>& failedSteps() const { return m_failed; }
    const QList<int>& handledSteps() const { return m_handled; }

private:
    QList<PipelineStep> m_steps;
    ResolvedInputs m_inputs;
    QStringList m_outcomes;
    Json m_records;
    QString m_path;
    QHash<int, QString> m_errors;
    QHash<int, QString> m_failurePaths;
    QList<int> m_failedInOrder;
    QList<int> m_failed;
    QList<int> m_handled;
    QList<int> m_reviewCovered;
    QString m_mark;  // "", "cancelled", "failed" (dependency), "review"
    int m_forwardIndex = -1;
    QString m_forwardError;
};

}  // namespace pel
