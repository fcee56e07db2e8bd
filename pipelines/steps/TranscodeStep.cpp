// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/steps/TranscodeStep.h"

#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "library/probe/FileRules.h"

#include <QCoro/QCoroTimer>
#include <QFileInfo>

namespace pel {

namespace transcode_step {

// Turns a transcode step's settings into one job on the conversion queue and follows that job to
// its end. The step's run checks the settings first and stops at the first problem with a message
// for the user, then resolves the profile, enqueues, and leaves the waiting to watchJob, which
// polls the queue's snapshot. The choice of what happens to the original is read in one place,
// transcodeOriginalAfter, on which the output mode, the originals policy and the trash check all
// build. The queue is fetched through a getter that may give null, so it is asked for again at
// each poll.
bool videoCheckOn(const Json& settings)
{
    const auto it = settings.find("skipIfNotVideo");
    // On unless the setting is a real boolean false; a missing or wrongly typed value keeps the
    // check on.
    return it == settings.end() || !it->is_boolean() || it->get<bool>();
}

std::optional<qint64> integerSetting(const Json& settings, const char* key)
{
    const auto it = settings.find(key);
    if (it == settings.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    // A number stored as a float is cut towards zero, so 3.0 and 3.7 both give 3. Text such as "3"
    // is not converted and counts as missing.
    if (it->is_number_float())
        return qint64(it->get<double>());
    return std::nullopt;
}

// Asks the disk from the pool, so the step's thread does not block on it. A folder at that path
// counts as no file.
QCoro::Task<bool> sourceExists(QString path)
{
    std::function<bool()> check = [path] { return QFileInfo(path).isFile(); };
    const bool exists = co_await runInPool(std::move(check));
    co_return exists;
}

}  // namespace transcode_step

using namespace transcode_step;

QCoro::Task<TranscodeJob> ServiceTranscodeQueue::enqueue(QString path, TranscodeOutputMode mode,
                                                         TranscodeProfile profile, std::optional<QString> versionTag,
                                                         EnqueueOptions options)
{
    const TranscodeJob job = co_await m_service.enqueue(path, mode, profile, versionTag, options);
    co_return job;
}

// A non-empty originalAfter decides alone, and a word outside the four gives nothing, which `run`
// reports as an unknown choice. Only when it is empty does outputMode count: "spawnVersion" means
// "version", and whatever else it holds means "keep".
std::optional<QString> transcodeOriginalAfter(const Json& settings)
{
    const QString after = jsonText(settings, "originalAfter");
    if (!after.isEmpty()) {
        for (const char* word : {"keep", "version", "move", "trash"})
            if (after == QLatin1String(word))
                return after;
        return std::nullopt;
    }
    return jsonText(settings, "outputMode") == QLatin1String("spawnVersion") ? QStringLiteral("version")
                                                                             : QStringLiteral("keep");
}

// Nothing is returned only for a move whose destination is missing or unknown. An unknown
// originalAfter yields the default policy here, so a caller must check that word first, as `run`
// does.
std::optional<OriginalsPolicy> originalsPolicyFromStep(const Json& settings)
{
    const std::optional<QString> after = transcodeOriginalAfter(settings);
    OriginalsPolicy p;
    if (!after || *after == QLatin1String("keep") || *after == QLatin1String("version"))
        return p;
    if (*after == QLatin1String("trash")) {
        p.retention = OriginalRetention::trash;
        return p;
    }
    const QString to = jsonText(settings, "moveTo");
    const auto keep = settings.find("keepFolders");
    // Set before the destination is looked at because it applies to all three kinds of move; only
    // a stored false turns it off.
    p.keepFolderStructure = keep == settings.end() || !keep->is_boolean() || keep->get<bool>();
    if (to == QLatin1String("tier")) {
        p.storageTierId = integerSetting(settings, "moveTierId");
        // The retention is set only once the id is known, so no policy asks for a move without
        // saying where to.
        if (!p.storageTierId)
            return std::nullopt;
        p.retention = OriginalRetention::moveToTier;
        return p;
    }
    if (to == QLatin1String("source")) {
        p.storageSourceId = integerSetting(settings, "moveSourceId");
        if (!p.storageSourceId)
            return std::nullopt;
        p.retention = OriginalRetention::moveToSource;
        return p;
    }
    if (to == QLatin1String("folder")) {
        const QString folder = jsonText(settings, "moveFolder").trimmed();
        if (folder.isEmpty())
            return std::nullopt;
        p.customFolder = folder;
        p.retention = OriginalRetention::moveToCustomPath;
        return p;
    }
    // Reached when moveTo is empty or is none of "tier", "source" and "folder".
    return std::nullopt;
}

// False for two cases in which `run` ends without queueing a job: no integer profileId, or a path
// that is not a video while the video check is on.
bool TranscodeStepAdapter::needsLane(const StepContext& context) const
{
    const auto id = context.step.settings.find("profileId");
    if (id == context.step.settings.end() || !id->is_number_integer())
        return false;
    return !(videoCheckOn(context.step.settings) && !isIndexableVideoPath(context.path));
}

// The sign of the id picks the source: -1 is looked up among the built-in profiles, 7 in the
// database, and 0 also goes to the database. An id found in neither place throws, and `run` turns
// that into its "Could not enqueue" result.
QCoro::Task<TranscodeProfile> TranscodeStepAdapter::resolveProfile(qint64 id)
{
    if (id < 0) {
        const std::optional<TranscodeProfile> builtIn = builtInTranscodeProfile(id);
        if (!builtIn)
            throw PelError(QStringLiteral("Unknown built-in transcode profile id ") + QString::number(id));
        co_return *builtIn;
    }
    const std::optional<db::TranscodeProfileRow> row = co_await m_services.database->transcodeProfileById(id);
    if (!row)
        throw PelError(QStringLiteral("Custom transcode profile ") + QString::number(id) +
                       QStringLiteral(" was not found in the database"));
    co_return TranscodeProfile::fromRow(*row);
}

QCoro::Task<PipelineStepResult> TranscodeStepAdapter::run(StepContext context)
{
    const Json settings = context.step.settings;
    const QString path = context.path;
    const auto idSetting = settings.find("profileId");
    if (idSetting == settings.end() || !idSetting->is_number_integer())
        co_return PipelineStepResult::failed(QStringLiteral(
            "Transcode step is missing its compute profile. Open Settings → Pipelines, edit this step, and pick a "
            "transcode profile from the dropdown. Save the pipeline and run again."));
    const qint64 profileId = idSetting->get<qint64>();
    // Comes before the disk check, so a non-video path is skipped rather than failed even when its
    // file is gone.
    if (videoCheckOn(settings) && !isIndexableVideoPath(path))
        co_return PipelineStepResult::skipped(QStringLiteral("Not a video file — transcode skipped per §9.2"));
    if (!co_await sourceExists(path))
        co_return PipelineStepResult::failed(QStringLiteral("Source file no longer exists: ") + path);
    const std::optional<QString> after = transcodeOriginalAfter(settings);
    if (!after)
        co_return PipelineStepResult::failed(
            QStringLiteral("This transcode step has an unknown \"After transcoding\" choice (\"") +
            jsonText(settings, "originalAfter") +
            QStringLiteral("\"). Open Settings → Pipelines, edit this step, and pick what happens to the original "
                           "file."));
    // The queue knows only two modes, so the four choices fold into them: "version" becomes
    // spawnVersion, while "keep", "move" and "trash" become replaceOriginal and differ only in the
    // policy set below. With "trash" the mode is replaceOriginal and the retention is trash.
    QString mode;
    if (!jsonText(settings, "originalAfter").isEmpty())
        mode = *after == QLatin1String("version") ? QStringLiteral("spawnVersion") : QStringLiteral("replaceOriginal");
    else
        mode = jsonText(settings, "outputMode").isEmpty() ? QStringLiteral("replaceOriginal")
                                                          : jsonText(settings, "outputMode");
    // Only an outputMode taken directly from the settings can fail here, as the values derived
    // from originalAfter are always one of the two.
    if (mode != QLatin1String("replaceOriginal") && mode != QLatin1String("spawnVersion"))
        co_return PipelineStepResult::failed(QStringLiteral("Unknown outputMode \"") + mode +
                                             QStringLiteral("\" — expected \"replaceOriginal\" or \"spawnVersion\""));
    const QString tag = jsonText(settings, "versionTag");
    const bool spawn = mode == QLatin1String("spawnVersion");
    if (spawn && tag.isEmpty())
        co_return PipelineStepResult::failed(QStringLiteral(
            "This transcode step keeps the original as a second version but has no version tag (e.g. \"1080p\", "
            "\"Direct Play\"). Open Settings → Pipelines, edit this step, and fill in the Version tag, or pick "
            "another \"After transcoding\" choice."));
    EnqueueOptions options;
    // A spawned version leaves the options' originals policy at its default; the step's own policy
    // matters only when the output replaces the original.
    if (!spawn) {
        const std::optional<OriginalsPolicy> policy = originalsPolicyFromStep(settings);
        if (!policy)
            co_return PipelineStepResult::failed(QStringLiteral(
                "This transcode step is set to move the original but names no place to move it. Open Settings → "
                "Pipelines, edit this step, and pick a storage tier, a remote storage or a folder."));
        options.originalsPolicy = *policy;
    }
    const QString audio = jsonText(settings, "audioPresetId");
    if (!audio.isEmpty())
        options.audioPreset = audio;
    // The last point where stopping leaves nothing to undo. A cancellation that arrives while the
    // job is being enqueued is seen by the first pass of watchJob.
    if (context.token && context.token->isCancelled())
        co_return PipelineStepResult::cancelled();
    PipelineTranscodeQueue* queue = m_queue ? m_queue() : nullptr;
    if (!queue)
        co_return PipelineStepResult::failed(QStringLiteral(
            "Converting from a pipeline needs the conversion queue, which is not running yet. Run the pipeline "
            "again in a moment."));

    std::optional<qint64> jobId;
    QString failure;
    try {
        const TranscodeProfile profile = co_await resolveProfile(profileId);
        const std::optional<QString> versionTag = tag.isEmpty() ? std::nullopt : std::optional<QString>(tag);
        const TranscodeJob job = co_await queue->enqueue(
            path, spawn ? TranscodeOutputMode::spawnVersion : TranscodeOutputMode::replaceOriginal, profile, versionTag,
            options);
        jobId = job.id;
        // watchJob finds its job by this id, so a job without one could not be followed and is
        // reported as a failure.
        if (!jobId)
            failure = QStringLiteral("Queue did not assign a dbId for the new job");
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!failure.isEmpty())
        co_return PipelineStepResult::failed(QStringLiteral("Could not enqueue transcode: ") + failure);
    const PipelineStepResult watched = co_await watchJob(context, *jobId);
    co_return watched;
}

// Polls until the job reaches a terminal phase, leaves the snapshot or the run is cancelled. There
// is no time limit, so a paused job keeps the step waiting.
QCoro::Task<PipelineStepResult> TranscodeStepAdapter::watchJob(StepContext context, qint64 jobId)
{
    for (;;) {
        PipelineTranscodeQueue* queue = m_queue ? m_queue() : nullptr;
        std::optional<TranscodeJob> job;
        if (queue)
            for (const TranscodeJob& j : queue->snapshot())
                if (j.id == jobId)
                    job = j;
        // A queue that is no longer available ends here too, since no job can then be found.
        if (!job)
            co_return PipelineStepResult::cancelled();  // it left the queue
        const TranscodeJobUpdate update = transcodeJobUpdateOf(*job);
        // The job's state is looked at before the run's token, so a job that has already finished
        // reports its real result even if cancellation was requested meanwhile.
        switch (update.phase) {
            case TranscodeRunPhase::cancelled: co_return PipelineStepResult::cancelled();
            case TranscodeRunPhase::failed: co_return PipelineStepResult::failed(update.error);
            case TranscodeRunPhase::completed:
                // The output path is handed on with the result; an empty one becomes no path
                // rather than an empty string.
                co_return PipelineStepResult::succeeded(
                    update.outputPath.isEmpty() ? std::nullopt : std::optional<QString>(update.outputPath));
            case TranscodeRunPhase::queued:
            case TranscodeRunPhase::running: break;
        }
        if (context.token && context.token->isCancelled()) {
            // The queue cancels by jobNumber, not by the database id used for the search. `queue`
            // cannot be null here because the job was found through it. The step returns at once
            // and does not wait for the job to stop.
            queue->cancel(job->jobNumber);
            co_return PipelineStepResult::cancelled();
        }
        co_await QCoro::sleepFor(m_poll);
    }
}

// Reduces the queue's statuses to the phases watchJob acts on. Pending, analyzing and paused all
// count as queued, meaning not finished yet, and a failed job without a message gets a general one
// so the user never sees a missing error.
TranscodeJobUpdate transcodeJobUpdateOf(const TranscodeJob& job)
{
    switch (job.status) {
        case TranscodeStatus::queued:
        case TranscodeStatus::pending:
        case TranscodeStatus::analyzing:
        case TranscodeStatus::paused: return {TranscodeRunPhase::queued, {}, {}};
        case TranscodeStatus::running: return {TranscodeRunPhase::running, {}, {}};
        case TranscodeStatus::completed: return {TranscodeRunPhase::completed, {}, job.outputPath};
        case TranscodeStatus::failed:
            return {TranscodeRunPhase::failed, job.errorMessage.value_or(QStringLiteral("Transcode failed")), {}};
        case TranscodeStatus::cancelled: return {TranscodeRunPhase::cancelled, {}, {}};
    }
    return {};
}

// Disabled steps do not count. The test uses the same reading of the settings as the run itself;
// an unknown choice gives nothing and so never equals "trash", nor can the outputMode fallback
// produce it.
bool sendsOriginalsToTrash(const QList<PipelineStep>& steps)
{
    for (const PipelineStep& step : steps)
        if (step.enabled && step.kind == QLatin1String("transcode") &&
            transcodeOriginalAfter(step.settings) == QStringLiteral("trash"))
            return true;
    return false;
}

}  // namespace pel
