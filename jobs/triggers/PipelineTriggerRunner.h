// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Starts pipelines on their own: the scheduler's full check of every trigger
// and the check of new-files triggers after a scan. Each triggered batch is at
// most 20 files, one task of the processing list and one result line on its
// trigger.

#include "pipelines/model/PipelineTemplate.h"
#include "pipelines/model/PipelineTrigger.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class PreferencesAccess;
class ProcessingCenter;

// Drive triggers fire only when this is on; in this build they stay off.
inline constexpr bool driveTriggersEnabled = false;

// What the runner needs of the pipelines logic.
class TriggerServices {
public:
    virtual ~TriggerServices() = default;
    virtual QCoro::Task<QList<PipelineTrigger>> listAll() = 0;
    virtual QCoro::Task<std::optional<PipelineTemplate>> findPipeline(qint64 templateId) = 0;
    // The new files of a new-files trigger, oldest first, without those the
    // pipeline already ran on; throws TooManyFiles for a folder too large to check.
    virtual QCoro::Task<QStringList> newFilesOf(PipelineTrigger trigger, PipelineTemplate pipeline, int limit) = 0;
    // The paths, in order, that the pipeline has not run on.
    virtual QCoro::Task<QStringList> unseenPaths(PipelineTemplate pipeline, QStringList paths) = 0;
    // Runs the pipeline on one file; yields the run's status text.
    virtual QCoro::Task<QString> runPipelineOnFile(PipelineTemplate pipeline, QString path, QString startedBy) = 0;
    // Held over a whole batch: the Sortbay's lookups of the files its runs left waiting start once it is over,
    // never between two of its files.
    virtual std::shared_ptr<void> holdOverBatch() = 0;
    virtual QCoro::Task<> recordRun(qint64 triggerId, QDateTime at, QString result) = 0;
    virtual QCoro::Task<> addTrigger(PipelineTrigger trigger) = 0;
};

// The files of a folder's tree, depth first without following links, names
// a sweep skips left out; stops once it holds more than `limit`. Nothing when
// the folder cannot be listed (logged).
std::optional<QStringList> listSweepFiles(const QString& folder, int limit = 20);

// "<done> of <n> done" with the counts that apply, joined by " · ".
struct BatchCounts {
    int total = 0;
    int done = 0;
    int fallback = 0;
    int failed = 0;
    int review = 0;
    int cancelled = 0;
    void count(const QString& outcome);
    QString resultLine() const;
};

class PipelineTriggerRunner {
public:
    struct Options {
        TriggerServices* services = nullptr;
        PreferencesAccess* preferences = nullptr;  // the saved schedules of older releases
        ProcessingCenter* processing = nullptr;    // none: batches show no task
        std::function<QDateTime()> clock;          // none: the local clock
    };
    explicit PipelineTriggerRunner(Options options);

    // One check at a time; calls during a check fold into one more (a full
    // one unless every such call asked for new files only). Raises only what
    // the check raised.
    QCoro::Task<> checkTriggers(bool newFilesOnly = false);

    // Moves the schedules kept by older releases into triggers; yields how many.
    QCoro::Task<int> moveSavedSchedules();

    bool isChecking() const { return m_checking; }

private:
    QCoro::Task<> checkOnce(bool newFilesOnly);
    QCoro::Task<> checkNewFiles(PipelineTrigger trigger);
    QCoro::Task<> runSchedule(PipelineTrigger trigger);
    QCoro::Task<> runBatch(PipelineTrigger trigger, PipelineTemplate pipeline, QStringList files, QDateTime at);
    QDateTime now() const;

    Options m_options;
    bool m_checking = false;
    bool m_checkAgain = false;
    bool m_pendingNewFilesOnly = true;
    bool m_schedulesMoved = false;
};

// After a scan: a count above 0 starts a new-files check without waiting for
// it; a failure is logged as "pipeline triggers: after-scan check failed: ...".
void checkTriggersAfterScan(PipelineTriggerRunner& runner, int newFiles);

}  // namespace pel
