// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs one file through one pipeline: each step goes to the adapter of its
// kind, heavy steps wait for a lane slot, and the whole run is written to a
// pipeline_runs row (step states rewritten when a step waits, starts and at
// the end) with a Track Record entry for every failed step. Runs live on the
// interface thread's event loop; several may be in progress at once.
//
// The run row's insert is awaited, so the row is stored before any step
// touches a file. Its later rewrites are sent without waiting: the database
// runs statements in arrival order, so each lands before anything a step
// sends after it, and the run checks their outcome at its next step and
// waits for all of them before it reads the row back.

#include "pipelines/model/PipelineLanes.h"
#include "pipelines/model/PipelineTemplate.h"
#include "pipelines/model/StepAdapters.h"

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}

// One event to a run's listener: a step starts (no waitingFor) or waits for
// a lane at a place in its line.
struct PipelineProgress {
    int stepIndex = 0;
    int stepCount = 0;
    QString kind;
    std::optional<QString> waitingFor;
    int queuePosition = 0;
    bool operator==(const PipelineProgress&) const = default;
};

// The text a run left "running" by an earlier session ends with.
inline constexpr const char* kInterruptedRunText =
    "PEL stopped while this run was in progress; each file is where its last finished step left it.";

class PipelineExecutor {
public:
    using ProgressListener = std::function<void(const PipelineProgress&)>;

    // Without lanes the executor makes its own with the default limits.
    PipelineExecutor(std::shared_ptr<db::AppDatabase> database, StepAdapterRegistry adapters,
                     PipelineLanes* lanes = nullptr, std::function<QDateTime()> clock = {});
    ~PipelineExecutor();

    // The finished run row as read back. A failed write of the run row or of
    // a failure record ends the run and propagates: before the next step for
    // a rewrite sent without waiting, at once for the others.
    QCoro::Task<db::PipelineRun> run(PipelineTemplate pipeline, QString sourcePath,
                                     std::optional<QString> startedBy = std::nullopt, ProgressListener onProgress = {},
                                     QPointer<RunCancelToken> token = {});

    // Rows still "running" from an earlier session end as "failed" with the
    // interrupted text; returns them as rewritten. Call once at start, before
    // any run.
    QCoro::Task<QList<db::PipelineRun>> closeInterruptedRuns();

    PipelineLanes& lanes() { return *m_lanes; }
    const StepAdapterRegistry& adapters() const { return m_adapters; }

private:
    struct Run;
    QCoro::Task<PipelineStepResult> runStep(std::shared_ptr<Run> run, int index);
    // Sends the run's path and step states; `required` writes that fail end
    // the run at its next step, the others are logged.
    void saveStepStates(std::shared_ptr<Run> run, bool required = true);
    void writeBehind(std::shared_ptr<Run> run, db::PipelineRunsCompanion row, bool required);
    static QCoro::Task<> sendRowWrite(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<Run> run,
                                      db::PipelineRunsCompanion row, bool required);
    // Waits for every write sent so far; rethrows the first required one that failed.
    static QCoro::Task<> settleRowWrites(std::shared_ptr<Run> run);
    static void throwIfRowWriteFailed(const Run& run);
    bool needsLaneSlot(StepAdapter& adapter, const StepContext& context) const;
    QDateTime now() const;

    std::shared_ptr<db::AppDatabase> m_database;
    StepAdapterRegistry m_adapters;
    std::unique_ptr<PipelineLanes> m_ownLanes;
    PipelineLanes* m_lanes = nullptr;
    std::function<QDateTime()> m_clock;
};

// "2026-03-01T10:00:00.000Z": a step state's time stamp.
QString stepStateTime(const QDateTime& t);

}  // namespace pel
