// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/triggers/PipelineTriggerRunner.h"

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/types/ProcessingSteps.h"
#include "pipelines/triggers/NewFileSelection.h"
#include "pipelines/triggers/TriggerSchedule.h"
#include "pipelines/triggers/TriggerText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace pel {

namespace trigger_runner_detail {

const QString kRunnerLog = QStringLiteral("PipelineTriggerRunner");
const QString kStopped =
    QStringLiteral("Stopped by an unexpected error. Nothing more was run; it tries again at the next check.");
const QString kNoPipeline = QStringLiteral("Skipped: the pipeline this trigger starts no longer exists.");

QString taskId(const PipelineTrigger& t)
{
    return QStringLiteral("pipeline_trigger_") + QString::number(t.id);
}

// A schedule older versions kept in the preferences, per pipeline id.
constexpr TextPreferences kSavedScheduleMode{"pel_pipeline_sched_", "_mode"};
constexpr IntPreferences kSavedScheduleIntervalHours{"pel_pipeline_sched_", "_interval_hours"};
constexpr IntPreferences kSavedScheduleDailyMinutes{"pel_pipeline_sched_", "_daily_minutes"};
constexpr TextPreferences kSavedScheduleFolder{"pel_pipeline_sched_", "_source_dir"};
constexpr IntPreferences kSavedScheduleLastRunMs{"pel_pipeline_sched_", "_last_run_ms"};
constexpr TextPreferences kSavedScheduleLastResult{"pel_pipeline_sched_", "_last_result"};

}  // namespace trigger_runner_detail

using namespace trigger_runner_detail;

std::optional<QStringList> listSweepFiles(const QString& folder, int limit)
{
    QStringList files;
    QStringList stack{folder};
    while (!stack.isEmpty()) {
        const QString current = stack.takeLast();
        QDir dir(current);
        if (!dir.exists() || !dir.isReadable()) {
            logLine(kRunnerLog, QStringLiteral("cannot list ") + folder + QStringLiteral(": ") + current +
                                    QStringLiteral(" cannot be opened"));
            return std::nullopt;
        }
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (isSkippedFolderEntry(entry.fileName()))
                continue;
            if (entry.isSymLink())
                continue;
            if (entry.isDir()) {
                stack << entry.filePath();
            } else if (entry.isFile()) {
                files << entry.filePath();
                if (files.size() > limit)
                    return files;
            }
        }
    }
    return files;
}

void BatchCounts::count(const QString& outcome)
{
    if (outcome == QLatin1String("succeeded")) {
        ++done;
    } else if (outcome == QLatin1String("handled")) {
        ++done;
        ++fallback;
    } else if (outcome == QLatin1String("review")) {
        ++review;
    } else if (outcome == QLatin1String("cancelled")) {
        ++cancelled;
    } else {
        ++failed;
    }
}

QString BatchCounts::resultLine() const
{
    QStringList parts{QString::number(done) + QStringLiteral(" of ") + QString::number(total) +
                      QStringLiteral(" done")};
    if (fallback > 0)
        parts << QString::number(fallback) + QStringLiteral(" with a fallback");
    if (failed > 0)
        parts << QString::number(failed) + QStringLiteral(" failed");
    if (review > 0)
        parts << QString::number(review) + QStringLiteral(" need review");
    if (cancelled > 0)
        parts << QString::number(cancelled) + QStringLiteral(" cancelled");
    return parts.join(QStringLiteral(" · "));
}

PipelineTriggerRunner::PipelineTriggerRunner(Options options) : m_options(std::move(options)) {}

QDateTime PipelineTriggerRunner::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTime();
}

QCoro::Task<> PipelineTriggerRunner::checkTriggers(bool newFilesOnly)
{
    if (!m_schedulesMoved) {
        m_schedulesMoved = true;
        std::optional<QString> failure;
        try {
            const int moved = co_await moveSavedSchedules();
            if (moved > 0)
                logLine(QStringLiteral("pipeline triggers"),
                        QStringLiteral("moved ") + QString::number(moved) + QStringLiteral(" saved schedules"));
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (failure) {
            m_schedulesMoved = false;
            logLine(QStringLiteral("pipeline triggers"), QStringLiteral("moving saved schedules failed: ") + *failure);
        }
    }
    if (m_checking) {
        m_checkAgain = true;
        m_pendingNewFilesOnly = m_pendingNewFilesOnly && newFilesOnly;
        co_return;
    }
    m_checking = true;
    bool onlyNew = newFilesOnly;
    try {
        for (;;) {
            co_await checkOnce(onlyNew);
            if (!m_checkAgain)
                break;
            onlyNew = m_pendingNewFilesOnly;
            m_checkAgain = false;
            m_pendingNewFilesOnly = true;
        }
    } catch (...) {
        m_checking = false;
        throw;
    }
    m_checking = false;
}

QCoro::Task<> PipelineTriggerRunner::checkOnce(bool newFilesOnly)
{
    QList<PipelineTrigger> triggers;
    try {
        triggers = co_await m_options.services->listAll();
    } catch (...) {
        logLine(kRunnerLog, QStringLiteral("could not read triggers: ") + errorText(std::current_exception()));
        co_return;
    }
    for (const PipelineTrigger& trigger : triggers) {
        if (!trigger.enabled)
            continue;
        if (newFilesOnly && trigger.kind != PipelineTriggerKind::newFiles)
            continue;
        if (trigger.kind == PipelineTriggerKind::driveAttached)
            continue;
        std::optional<QString> failure;
        try {
            if (trigger.kind == PipelineTriggerKind::newFiles)
                co_await checkNewFiles(trigger);
            else if (triggerIsDue(trigger, now()))
                co_await runSchedule(trigger);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (!failure)
            continue;
        logLine(kRunnerLog,
                QStringLiteral("trigger ") + QString::number(trigger.id) + QStringLiteral(" failed: ") + *failure);
        try {
            co_await m_options.services->recordRun(trigger.id, now(), kStopped);
        } catch (...) {
            logLine(kRunnerLog, QStringLiteral("trigger ") + QString::number(trigger.id) + QStringLiteral(" failed: ") +
                                    errorText(std::current_exception()));
        }
    }
}

QCoro::Task<> PipelineTriggerRunner::checkNewFiles(PipelineTrigger trigger)
{
    TriggerServices& services = *m_options.services;
    const QDateTime at = now();
    const QString last = trigger.lastResult.value_or(QString());
    const std::optional<PipelineTemplate> pipeline = co_await services.findPipeline(trigger.templateId);
    if (!pipeline) {
        if (!last.contains(QLatin1String("no longer")))
            co_await services.recordRun(trigger.id, at, kNoPipeline);
        co_return;
    }
    QStringList files;
    bool tooMany = false;
    try {
        files = co_await services.newFilesOf(trigger, *pipeline, 21);
    } catch (const TooManyFiles&) {
        tooMany = true;
    }
    if (tooMany) {
        if (!last.contains(QLatin1String("too many files")))
            co_await services.recordRun(trigger.id, at,
                                        QStringLiteral("Skipped: the folder holds too many files to check every 15 "
                                                       "minutes. Use a schedule for a folder this large."));
        co_return;
    }
    if (files.isEmpty())
        co_return;
    co_await runBatch(trigger, *pipeline, files, at);
}

QCoro::Task<> PipelineTriggerRunner::runSchedule(PipelineTrigger trigger)
{
    TriggerServices& services = *m_options.services;
    const QDateTime at = now();
    const std::optional<PipelineTemplate> pipeline = co_await services.findPipeline(trigger.templateId);
    if (!pipeline) {
        co_await services.recordRun(trigger.id, at, kNoPipeline);
        co_return;
    }
    if (trigger.folder.isEmpty()) {
        co_await services.recordRun(trigger.id, at, QStringLiteral("Skipped: no folder is chosen for this schedule."));
        co_return;
    }
    if (!QFileInfo(trigger.folder).isDir()) {
        co_await services.recordRun(trigger.id, at, QStringLiteral("Skipped: folder not found: ") + trigger.folder);
        co_return;
    }
    std::optional<QStringList> listed = listSweepFiles(trigger.folder, 20);
    if (!listed) {
        co_await services.recordRun(trigger.id, at,
                                    QStringLiteral("Skipped: PEL could not read the folder. Check it is reachable "
                                                   "and that PEL may open it."));
        co_return;
    }
    if (listed->isEmpty()) {
        co_await services.recordRun(trigger.id, at, QStringLiteral("Nothing to do: the folder had no files."));
        co_return;
    }
    QStringList files = *listed;
    std::sort(files.begin(), files.end());
    // A sweep at every due time would otherwise run the pipeline again on its
    // own results (an in-place transcode re-encoding its output daily). A
    // folder too large to run stays too large whatever ran before.
    if (files.size() <= 20) {
        files = co_await services.unseenPaths(*pipeline, files);
        if (files.isEmpty()) {
            co_await services.recordRun(
                trigger.id, at,
                QStringLiteral("Nothing to do: every file in the folder already went through this pipeline."));
            co_return;
        }
    }
    co_await runBatch(trigger, *pipeline, files, at);
}

QCoro::Task<> PipelineTriggerRunner::runBatch(PipelineTrigger trigger, PipelineTemplate pipeline, QStringList files,
                                              QDateTime at)
{
    TriggerServices& services = *m_options.services;
    const int n = int(files.size());
    if (n > 20) {
        co_await services.recordRun(trigger.id, at,
                                    QStringLiteral("Skipped: more than 20 files. Triggered runs never process a "
                                                   "batch this large without you; drop the files on the run card to "
                                                   "run them."));
        co_return;
    }
    co_await services.recordRun(trigger.id, at,
                                QStringLiteral("Running ") + QString::number(n) + QStringLiteral(" files…"));
    const QString startedBy = describeTrigger(trigger);
    const QString id = taskId(trigger);
    ProcessingCenter* processing = m_options.processing;
    if (processing)
        startProcessing(*processing, id, pipeline.name + QStringLiteral(" · Started by: ") + startedBy);
    const std::shared_ptr<void> batch = services.holdOverBatch();
    BatchCounts counts;
    counts.total = n;
    for (int i = 0; i < n; ++i) {
        const QString file = files[i];
        if (processing)
            updateProcessing(*processing, id,
                             QString::number(i + 1) + QStringLiteral(" of ") + QString::number(n) +
                                 QStringLiteral(": ") + QFileInfo(file).fileName(),
                             qint64(i), qint64(n));
        QString outcome;
        try {
            outcome = co_await services.runPipelineOnFile(pipeline, file, startedBy);
        } catch (...) {
            logLine(kRunnerLog, QStringLiteral("run failed for ") + file + QStringLiteral(": ") +
                                    errorText(std::current_exception()));
            outcome = QStringLiteral("failed");
        }
        counts.count(outcome);
    }
    const QString result = counts.resultLine();
    co_await services.recordRun(trigger.id, at, result);
    if (processing) {
        std::optional<QString> error;
        if (counts.failed > 0)
            error = QString::number(counts.failed) + QStringLiteral(" of ") + QString::number(n) +
                    QStringLiteral(" failed");
        finishProcessing(*processing, id, result, error);
    }
}

QCoro::Task<int> PipelineTriggerRunner::moveSavedSchedules()
{
    PreferencesAccess* prefs = m_options.preferences;
    if (!prefs)
        co_return 0;
    static const QRegularExpression modeKey(QStringLiteral("^pel_pipeline_sched_(-?\\d+)_mode$"));
    int moved = 0;
    const QStringList keys = prefs->keys();
    for (const QString& key : keys) {
        const QRegularExpressionMatch m = modeKey.match(key);
        if (!m.hasMatch())
            continue;
        using namespace trigger_runner_detail;
        const QString id = m.captured(1);
        const QString mode = kSavedScheduleMode.at(id).stored(*prefs).value_or(QString());
        if (mode == QLatin1String("intervalHours") || mode == QLatin1String("dailyAt")) {
            PipelineTrigger t;
            t.templateId = m.captured(1).toLongLong();
            t.kind = PipelineTriggerKind::schedule;
            t.enabled = true;
            t.cadence = mode == QLatin1String("dailyAt") ? ScheduleCadence::dailyAt : ScheduleCadence::intervalHours;
            t.intervalHours =
                int(std::clamp<qint64>(kSavedScheduleIntervalHours.at(id).stored(*prefs).value_or(24), 1, 168));
            t.dailyAtMinutes =
                int(std::clamp<qint64>(kSavedScheduleDailyMinutes.at(id).stored(*prefs).value_or(180), 0, 1439));
            t.folder = kSavedScheduleFolder.at(id).stored(*prefs).value_or(QString());
            t.partition = 0;
            t.createdAt = now();
            if (const std::optional<qint64> last = kSavedScheduleLastRunMs.at(id).stored(*prefs))
                t.lastFiredAt = QDateTime::fromMSecsSinceEpoch(*last);
            t.lastResult = kSavedScheduleLastResult.at(id).stored(*prefs);
            co_await m_options.services->addTrigger(t);
            ++moved;
        }
        co_await kSavedScheduleMode.at(id).remove(*prefs);
        co_await kSavedScheduleIntervalHours.at(id).remove(*prefs);
        co_await kSavedScheduleDailyMinutes.at(id).remove(*prefs);
        co_await kSavedScheduleFolder.at(id).remove(*prefs);
        co_await kSavedScheduleLastRunMs.at(id).remove(*prefs);
        co_await kSavedScheduleLastResult.at(id).remove(*prefs);
    }
    co_return moved;
}

void checkTriggersAfterScan(PipelineTriggerRunner& runner, int newFiles)
{
    if (newFiles <= 0)
        return;
    // Started now, finished whenever; the caller does not wait for it.
    [](PipelineTriggerRunner* r) -> QCoro::Task<> {
        try {
            co_await r->checkTriggers(true);
        } catch (...) {
            logLine(QStringLiteral("pipeline triggers"),
                    QStringLiteral("after-scan check failed: ") + errorText(std::current_exception()));
        }
    }(&runner);
}

}  // namespace pel
