// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/TranscodeStep.h"

#include "core/types/PelError.h"
#include "library/probe/FileRules.h"
#include "media/transcode/TranscodeQueueService.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPromise>
#include <QTimer>

#include <cmath>
#include <memory>

namespace pel {

namespace transcode_step {

// Reads a pipeline step's JSON settings, checks them, and carries the resulting job through the
// transcode queue to its end. The small readers at the top treat a setting of the wrong type as
// absent, so the checks after them only deal with usable values. Planning yields either a plan or
// a refusal; the runner queues the plan, then waits on the queue's snapshots until the job ends or
// leaves the queue. Cancellation goes through the queue as well: the step asks for it and still
// waits for the job's own end.
std::optional<QString> textSetting(const Json& settings, const char* key)
{
    if (!settings.is_object() || !settings.contains(key) || !settings.at(key).is_string())
        return std::nullopt;
    return fromJson(settings.at(key));
}

// Treats an empty text like a missing one, so a field left blank in the settings cannot pass as a
// version tag or an audio preset.
std::optional<QString> nonEmptyText(const Json& settings, const char* key)
{
    std::optional<QString> text = textSetting(settings, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// Only an explicit false turns a switch off.
bool switchOn(const Json& settings, const char* key)
{
    return !(settings.is_object() && settings.contains(key) && settings.at(key).is_boolean() &&
             !settings.at(key).get<bool>());
}

// A whole number, or a real one converted to it.
std::optional<qint64> numberSetting(const Json& settings, const char* key)
{
    if (!settings.is_object() || !settings.contains(key))
        return std::nullopt;
    const Json& value = settings.at(key);
    if (const std::optional<qint64> whole = jsonInteger(value))
        return whole;
    if (value.is_number_float()) {
        // The cast drops the fraction, so 7.9 gives 7. Infinite and not-a-number values are turned
        // away, and the bound keeps the value well inside the range of `qint64`, outside of which
        // the cast would be undefined.
        const double d = value.get<double>();
        if (std::isfinite(d) && std::abs(d) < 9.0e15)
            return static_cast<qint64>(d);
    }
    return std::nullopt;
}

// Leaves the decision to `jsonInteger` alone, without the fallback for real numbers that
// `numberSetting` has. Planning, the lane check and the relation details all read the id through
// here, so they agree on whether a profile is set.
std::optional<qint64> profileIdOf(const Json& settings)
{
    if (!settings.is_object() || !settings.contains("profileId"))
        return std::nullopt;
    return jsonInteger(settings.at("profileId"));
}

}  // namespace transcode_step

using namespace transcode_step;

std::optional<QString> transcodeOriginalAfter(const Json& settings)
{
    const std::optional<QString> after = textSetting(settings, "originalAfter");
    // A value that is not text also lands here, since `textSetting` gives none for it. A missing
    // `outputMode` compares unequal and so leads to "keep".
    if (!after || after->isEmpty())
        return textSetting(settings, "outputMode") == QStringLiteral("spawnVersion") ? QStringLiteral("version")
                                                                                     : QStringLiteral("keep");
    // The match is exact, including case: "Move" is not "move" and gives none, which planning
    // reports as an unknown choice.
    for (const char* known : {"keep", "version", "move", "trash"})
        if (*after == QLatin1String(known))
            return after;
    return std::nullopt;
}

std::optional<OriginalsPolicy> originalsPolicyFromStep(const Json& settings)
{
    const std::optional<QString> after = transcodeOriginalAfter(settings);
    if (!after)
        return std::nullopt;
    OriginalsPolicy policy;
    if (*after == QLatin1String("trash")) {
        policy.retention = OriginalRetention::trash;
        return policy;
    }
    // "keep" and "version" both get the policy with its defaults untouched.
    if (*after != QLatin1String("move"))
        return policy;
    const QString to = textSetting(settings, "moveTo").value_or(QString());
    // Read before the destination is known, because it is set for all three kinds of place. It is
    // on unless the setting is an explicit false.
    policy.keepFolderStructure = switchOn(settings, "keepFolders");
    if (to == QLatin1String("tier")) {
        policy.retention = OriginalRetention::moveToTier;
        policy.storageTierId = numberSetting(settings, "moveTierId");
        // A tier without a usable id gives no policy at all, so that planning refuses the step
        // before anything is queued. The source and folder branches follow the same rule.
        if (!policy.storageTierId)
            return std::nullopt;
    } else if (to == QLatin1String("source")) {
        policy.retention = OriginalRetention::moveToSource;
        policy.storageSourceId = numberSetting(settings, "moveSourceId");
        if (!policy.storageSourceId)
            return std::nullopt;
    } else if (to == QLatin1String("folder")) {
        // Trimmed before the test, so a folder made only of spaces counts as missing.
        const QString folder = textSetting(settings, "moveFolder").value_or(QString()).trimmed();
        if (folder.isEmpty())
            return std::nullopt;
        policy.retention = OriginalRetention::moveToCustomPath;
        policy.customFolder = folder;
    } else {
        return std::nullopt;
    }
    return policy;
}

std::optional<Json> relationDetailsFromStep(const Json& settings)
{
    Json details = Json::object();
    for (const char* key : {"resolution", "codec"})
        if (const std::optional<QString> text = nonEmptyText(settings, key))
            details[key] = toJsonString(*text);
    if (const std::optional<qint64> id = profileIdOf(settings))
        details["profileId"] = *id;
    // An empty object is turned into none, so a caller can tell "no details" without looking
    // inside.
    if (details.empty())
        return std::nullopt;
    return details;
}

TranscodeJobUpdate jobUpdateOf(const TranscodeJob& job)
{
    TranscodeJobUpdate update;
    // The four waiting states fold into `queued`, which is not terminal, so a paused job keeps its
    // step waiting. Only a completed job hands over its output path, and only a failed one its
    // error.
    switch (job.status) {
        case TranscodeStatus::queued:
        case TranscodeStatus::pending:
        case TranscodeStatus::analyzing:
        case TranscodeStatus::paused: update.phase = TranscodeRunPhase::queued; break;
        case TranscodeStatus::running: update.phase = TranscodeRunPhase::running; break;
        case TranscodeStatus::completed:
            update.phase = TranscodeRunPhase::completed;
            update.outputPath = job.outputPath;
            break;
        case TranscodeStatus::failed:
            update.phase = TranscodeRunPhase::failed;
            update.error = job.errorMessage.value_or(QString());
            // Covers both a missing message and an empty one, so a failed step has some text to
            // show.
            if (update.error.isEmpty())
                update.error = QStringLiteral("Transcode failed");
            break;
        case TranscodeStatus::cancelled: update.phase = TranscodeRunPhase::cancelled; break;
    }
    return update;
}

// Must agree with the first two checks of `planTranscodeStep`, which end the step for the same
// reasons. The later checks are not repeated here, so a step whose file is missing still asks for
// a lane.
bool transcodeStepNeedsLane(const QString& path, const Json& settings)
{
    if (!profileIdOf(settings))
        return false;
    return !switchOn(settings, "skipIfNotVideo") || isIndexableVideoPath(path);
}

// The checks run in a fixed order and the first that fails sets the refusal. `plan` is filled only
// at the very end, so a result without a plan always carries a refusal to return.
TranscodeStepCheck planTranscodeStep(const QString& path, const Json& settings)
{
    TranscodeStepCheck check;
    const std::optional<qint64> profileId = profileIdOf(settings);
    if (!profileId) {
        check.refusal = TranscodeStepOutcome::failed(QStringLiteral(
            "Transcode step is missing its compute profile. Open Settings → Pipelines, edit this step, and pick a "
            "transcode profile from the dropdown. Save the pipeline and run again."));
        return check;
    }
    // Comes before the look at the disk, so a path that is not a video is skipped even when the
    // file is gone, instead of failing the step.
    if (switchOn(settings, "skipIfNotVideo") && !isIndexableVideoPath(path)) {
        check.refusal = TranscodeStepOutcome::skipped(QStringLiteral("Not a video file — transcode skipped per §9.2"));
        return check;
    }
    if (!QFileInfo::exists(path)) {
        check.refusal = TranscodeStepOutcome::failed(QStringLiteral("Source file no longer exists: ") + path);
        return check;
    }
    const std::optional<QString> choice = transcodeOriginalAfter(settings);
    if (!choice) {
        check.refusal = TranscodeStepOutcome::failed(
            QStringLiteral("This transcode step has an unknown \"After transcoding\" choice (\"%1\"). Open Settings → "
                           "Pipelines, edit this step, and pick what happens to the original file.")
                .arg(textSetting(settings, "originalAfter").value_or(QString())));
        return check;
    }
    QString mode;
    // A filled-in `originalAfter` wins over the older `outputMode`: "trash" together with
    // "spawnVersion" gives "replaceOriginal". Without it the raw `outputMode` is taken, so a
    // misspelt one reaches the check below; `transcodeOriginalAfter` alone would have read it as
    // "keep".
    if (nonEmptyText(settings, "originalAfter"))
        mode = *choice == QLatin1String("version") ? QStringLiteral("spawnVersion") : QStringLiteral("replaceOriginal");
    else
        mode = nonEmptyText(settings, "outputMode").value_or(QStringLiteral("replaceOriginal"));
    if (mode != QLatin1String("replaceOriginal") && mode != QLatin1String("spawnVersion")) {
        check.refusal = TranscodeStepOutcome::failed(
            QStringLiteral("Unknown outputMode \"%1\" — expected \"replaceOriginal\" or \"spawnVersion\"").arg(mode));
        return check;
    }
    TranscodeStepPlan plan;
    plan.profileId = *profileId;
    plan.versionTag = nonEmptyText(settings, "versionTag");
    plan.audioPresetId = nonEmptyText(settings, "audioPresetId");
    if (mode == QLatin1String("spawnVersion")) {
        if (!plan.versionTag) {
            check.refusal = TranscodeStepOutcome::failed(QStringLiteral(
                "This transcode step keeps the original as a second version but has no version tag (e.g. \"1080p\", "
                "\"Direct Play\"). Open Settings → Pipelines, edit this step, and fill in the Version tag, or pick "
                "another \"After transcoding\" choice."));
            return check;
        }
        plan.mode = TranscodeOutputMode::spawnVersion;
        plan.policy = OriginalsPolicy();
    } else {
        // The choice is known to be valid by now, so none can only mean a "move" without a usable
        // place, which is what the message says.
        const std::optional<OriginalsPolicy> policy = originalsPolicyFromStep(settings);
        if (!policy) {
            check.refusal = TranscodeStepOutcome::failed(QStringLiteral(
                "This transcode step is set to move the original but names no place to move it. Open Settings → "
                "Pipelines, edit this step, and pick a storage tier, a remote storage or a folder."));
            return check;
        }
        plan.mode = TranscodeOutputMode::replaceOriginal;
        plan.policy = *policy;
    }
    check.plan = plan;
    return check;
}

QCoro::Task<TranscodeStepOutcome> TranscodeStepRunner::run(QString path, Json settings, std::function<bool()> cancelled)
{
    // The settings are checked afresh on each run, and a refusal is returned as the outcome before
    // the queue is touched.
    const TranscodeStepCheck check = planTranscodeStep(path, settings);
    if (!check.plan)
        co_return check.refusal;
    // The last chance to stop without leaving a job behind. A cancel that arrives during the
    // enqueue is noticed by the poll in `watchJob`.
    if (cancelled && cancelled())
        co_return TranscodeStepOutcome::cancelled();
    qint64 jobId = 0;
    // A missing profile and an error from the queue both arrive as exceptions; here they become a
    // failed outcome, so the caller of `run` gets a text instead.
    try {
        jobId = co_await enqueue(path, *check.plan);
    } catch (...) {
        co_return TranscodeStepOutcome::failed(QStringLiteral("Could not enqueue transcode: ") +
                                               errorText(std::current_exception()));
    }
    const TranscodeStepOutcome outcome = co_await watchJob(path, settings, jobId, cancelled);
    co_return outcome;
}

QCoro::Task<TranscodeProfile> TranscodeStepRunner::resolveProfile(qint64 profileId)
{
    // Zero is not negative, so it is looked up as a stored profile.
    if (profileId < 0) {
        for (const TranscodeProfile& p : builtInTranscodeProfiles())
            if (p.id == profileId)
                co_return p;
        throw PelError(QStringLiteral("Unknown built-in transcode profile id %1").arg(profileId));
    }
    std::optional<TranscodeProfile> stored;
    // Without this link `stored` stays empty, and the id is reported as not found just like a
    // deleted row.
    if (m_links.storedProfile)
        stored = co_await m_links.storedProfile(profileId);
    if (!stored)
        throw PelError(QStringLiteral("Custom transcode profile %1 was not found in the database").arg(profileId));
    co_return *stored;
}

QCoro::Task<qint64> TranscodeStepRunner::enqueue(QString path, TranscodeStepPlan plan)
{
    const TranscodeProfile profile = co_await resolveProfile(plan.profileId);
    EnqueueOptions options;
    options.originalsPolicy = plan.policy;
    options.audioPreset = plan.audioPresetId;
    const TranscodeJob job = co_await m_links.queue->enqueue(path, plan.mode, profile, plan.versionTag, options);
    // `watchJob` finds the job in the snapshots by its row id, so a job without one could not be
    // followed.
    if (!job.id)
        throw PelError(QStringLiteral("Queue did not assign a dbId for the new job"));
    co_return *job.id;
}

QCoro::Task<TranscodeStepOutcome> TranscodeStepRunner::watchJob(QString path, Json settings, qint64 jobId,
                                                                std::function<bool()> cancelled)
{
    TranscodeQueueService* queue = m_links.queue;
    // The first terminal update settles the wait; later ones are ignored.
    auto promise = std::make_shared<QPromise<TranscodeJobUpdate>>();
    promise->start();
    // Shared, since the callbacks below are copied into connections and must all see the same
    // flag. It keeps a second terminal update from adding another result to a finished promise.
    auto settled = std::make_shared<bool>(false);
    const std::function<void(const TranscodeJobUpdate&)> settle = [promise, settled](const TranscodeJobUpdate& update) {
        if (*settled || !update.isTerminal())
            return;
        *settled = true;
        promise->addResult(update);
        promise->finish();
    };
    const std::function<void(const QList<TranscodeJob>&)> look = [jobId, settle](const QList<TranscodeJob>& jobs) {
        for (const TranscodeJob& job : jobs)
            if (job.id == jobId) {
                settle(jobUpdateOf(job));
                return;
            }
        // The job left the queue (a person removed it): the step ends.
        TranscodeJobUpdate gone;
        gone.phase = TranscodeRunPhase::cancelled;
        settle(gone);
    };
    // Receiver of both connections. It lives in the coroutine's frame, so if the coroutine is
    // destroyed early the connections go with it, and no callback runs on locals that are gone.
    QObject context;
    // Connected before the first snapshot is read below, so no change can fall between the two.
    QObject::connect(queue, &TranscodeQueueService::queueChanged, &context, look);
    QTimer poll;
    poll.setInterval(m_links.cancelPoll);
    QObject::connect(&poll, &QTimer::timeout, &context, [&poll, queue, jobId, cancelled, settled] {
        if (*settled) {
            poll.stop();
            return;
        }
        // An empty `cancelled` function means the run cannot be cancelled; the timer then merely
        // waits for the job to settle.
        if (!cancelled || !cancelled())
            return;
        // Stopped first, so the cancel is requested once. The step does not end here: it ends when
        // a queue snapshot shows the job as cancelled, finished or gone.
        poll.stop();
        // The job is known by its row id, but `cancel` takes the queue's job number, so the
        // snapshot is searched to get from one to the other.
        for (const TranscodeJob& job : queue->snapshot())
            if (job.id == jobId)
                queue->cancel(job.jobNumber);
    });
    poll.start();
    // A job not in the first snapshot may not be published yet; only a later
    // snapshot without it means it left the queue.
    for (const TranscodeJob& job : queue->snapshot())
        if (job.id == jobId)
            settle(jobUpdateOf(job));
    // If the first snapshot already showed the job as ended, the promise holds its result by now
    // and the wait finishes without another queue change.
    const QFuture<TranscodeJobUpdate> future = promise->future();
    const TranscodeJobUpdate update = co_await future;
    // The timer and the queue connection are shut down before the relation is recorded, since that
    // suspends again and neither has anything left to do.
    poll.stop();
    QObject::disconnect(queue, nullptr, &context, nullptr);

    // Only terminal phases get this far, so the default branch stands for a cancelled job or one
    // that left the queue.
    switch (update.phase) {
        case TranscodeRunPhase::failed: co_return TranscodeStepOutcome::failed(update.error);
        case TranscodeRunPhase::completed: break;
        default: co_return TranscodeStepOutcome::cancelled();
    }
    if (!update.outputPath.isEmpty() && m_links.recordRelation) {
        const std::optional<Json> details = relationDetailsFromStep(settings);
        try {
            co_await m_links.recordRelation(path, update.outputPath, QStringLiteral("transcode_of"), details);
        } catch (...) {
            // The relation is a convenience; the conversion itself is done.
        }
    }
    co_return TranscodeStepOutcome::succeeded(update.outputPath);
}

}  // namespace pel
