// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/steps/QueuedSubtitleJobs.h"

#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "subtitles/generation/SubtitleGenQueue.h"
#include "subtitles/models/InstalledModels.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>

namespace pel {

namespace {

// Runs a pipeline's subtitle jobs through the shared generation queue. Starting one picks a speech
// profile, checks that its model file is on disk, adds a request and finds the new entry to learn
// its job id. That id is the only link afterwards: watching and cancelling both look the entry up
// again in the queue's current state. Progress comes from the queue's change signal, translated
// into the phases the step understands.
const QString kStreamGone = QStringLiteral("Subtitle job stream is no longer available (already completed?)");

// Gives back a copy, so the result stays usable after the queue's list changes.
std::optional<SubtitleGenQueueEntry> entryOfJob(const SubtitleGenQueue& queue, qint64 jobId)
{
    const SubtitleGenQueueState& state = queue.state();
    // A job row can come back in a later entry (a resume); the newest one speaks for it.
    for (auto it = state.crbegin(); it != state.crend(); ++it)
        if (it->jobId == jobId)
            return *it;
    return std::nullopt;
}

SubtitleJobUpdate updateOf(const SubtitleGenQueueEntry& e)
{
    switch (e.status) {
        case SubtitleGenRunStatus::completed:
            // A finished run without a saved path is reported as failed, since the step needs a
            // file to go on with.
            if (!e.savedPath || e.savedPath->isEmpty())
                return {SubtitleGenPhase::failed,
                        QStringLiteral("Generation finished but no subtitle file was written"),
                        {}};
            return {SubtitleGenPhase::completed, {}, *e.savedPath};
        case SubtitleGenRunStatus::failed: return {SubtitleGenPhase::failed, e.message.value_or(QString()), {}};
        case SubtitleGenRunStatus::cancelled: return {SubtitleGenPhase::cancelled, {}, {}};
        // Every status not named above counts as running, which keeps a watcher attached until an
        // end state arrives.
        default: return {SubtitleGenPhase::running, {}, {}};
    }
}

}  // namespace

std::optional<ModelProfile> pipelineSpeechProfile(const QList<ModelProfile>& profiles,
                                                  const std::optional<QString>& profileId)
{
    QList<ModelProfile> usable;
    for (const ModelProfile& p : profiles)
        if (p.hasVerifiedDownload())
            usable << p;
    if (usable.isEmpty())
        return std::nullopt;
    // An id that is unknown, or whose profile has no verified download, is no error: the choice
    // falls through to the recommended tier.
    if (profileId)
        for (const ModelProfile& p : usable)
            if (p.profileId == *profileId)
                return p;
    for (const ModelProfile& p : usable)
        if (p.tier == ModelTier::recommended)
            return p;
    return usable.front();
}

QCoro::Task<qint64> QueuedSubtitleJobs::start(QString videoPath, QString language,
                                              std::optional<QString> modelProfileId)
{
    SubtitleGenQueue* queue = m_links.queue ? m_links.queue() : nullptr;
    QList<ModelProfile> profiles;
    // A catalogue that throws is treated like an empty one, so the caller gets the missing-profile
    // error below instead of the catalogue's own.
    try {
        if (m_links.asrProfiles)
            profiles = m_links.asrProfiles();
    } catch (const std::exception&) {
    }
    const std::optional<ModelProfile> profile = pipelineSpeechProfile(profiles, modelProfileId);
    InstalledModels* models = m_links.installed ? m_links.installed() : nullptr;
    if (!queue || !profile || !models || !m_links.database)
        throw PelError(QString::fromUtf8(kNoSpeechModelProfile));
    const QString modelPath = co_await models->installedPathPublic(*profile);
    // The disk check runs in the pool, with its own copy of the path, so a slow drive does not
    // hold up the calling thread.
    std::function<bool()> present = [modelPath] { return QFileInfo(modelPath).isFile(); };
    const bool installed = co_await runInPool(std::move(present));
    if (!installed)
        throw PelError(QStringLiteral("ASR model \"") + profile->displayName +
                       QStringLiteral("\" is not installed on disk. Download it from Settings → AI Models before "
                                      "running this pipeline."));

    SubtitleGenRequest request;
    const QString unknown = QStringLiteral("Unknown");
    const QString pending = QStringLiteral("Pending");
    request.itemId = co_await queueRowOfPath(*m_links.database, videoPath, unknown, pending);
    request.path = videoPath;
    request.label = QFileInfo(videoPath).fileName();
    request.languageCode = language;
    request.languageLabel = language.toUpper();
    request.modelProfileId = profile->profileId;

    // The keys present before the request are kept because the queue may already hold an entry for
    // the same video. Only an entry with a new key and this path can be the one just added.
    QSet<QString> before;
    for (const SubtitleGenQueueEntry& e : queue->state())
        before.insert(e.key);
    // The queue can be destroyed while the coroutine is suspended in enqueue(). The guarded
    // pointer then turns null, and the check after the wait stops before touching it.
    QPointer<SubtitleGenQueue> held(queue);
    QList<SubtitleGenRequest> requests{request};
    co_await queue->enqueue(std::move(requests), false);
    if (!held)
        throw PelError(QStringLiteral("Subtitle generation stopped before the job started"));
    for (const SubtitleGenQueueEntry& e : queue->state()) {
        if (before.contains(e.key) || e.request.path != videoPath)
            continue;
        if (e.jobId)
            co_return *e.jobId;
        // Without its row the job could not be followed or resumed.
        queue->cancel(e.key);
        // Leaves for the throw below, so the caller gets an error and not a job without an id.
        break;
    }
    throw PelError(QStringLiteral("The subtitle job could not be stored"));
}

// Reports the job's present state before returning, then again at each queue change until it ends.
// The last update is followed by one onEnd call. Both callbacks can run inside this call, before
// the caller holds the subscription.
PipelineSubtitleJobs::Subscription QueuedSubtitleJobs::watch(qint64 jobId,
                                                             std::function<void(const SubtitleJobUpdate&)> onUpdate,
                                                             StreamEnd onEnd)
{
    QPointer<SubtitleGenQueue> queue(m_links.queue ? m_links.queue() : nullptr);
    if (!queue || !entryOfJob(*queue, jobId)) {
        onUpdate({SubtitleGenPhase::failed, kStreamGone, {}});
        onEnd(std::nullopt);
        return {};
    }
    // Shared by the signal handler and the returned subscription, so whichever finishes first
    // stops the other.
    struct Follow {
        bool over = false;
        QMetaObject::Connection connection;
    };
    auto follow = std::make_shared<Follow>();
    const auto check = [queue, jobId, follow, onUpdate, onEnd] {
        if (follow->over || !queue)
            return;
        const std::optional<SubtitleGenQueueEntry> e = entryOfJob(*queue, jobId);
        const SubtitleJobUpdate update =
            e ? updateOf(*e) : SubtitleJobUpdate{SubtitleGenPhase::failed, kStreamGone, {}};
        if (update.phase == SubtitleGenPhase::running) {
            onUpdate(update);
            return;
        }
        // Set before the callbacks run: if one of them makes the queue change again, the nested
        // call returns at once and the end is not reported twice.
        follow->over = true;
        QObject::disconnect(follow->connection);
        onUpdate(update);
        onEnd(std::nullopt);
    };
    // Connecting comes before the first check, so no change falls between the two. With the queue
    // as context, the connection goes when the queue does.
    follow->connection = QObject::connect(queue.data(), &SubtitleGenQueue::stateChanged, queue.data(), check);
    check();
    // A shared_ptr runs its deleter even for a null pointer. Dropping the last copy therefore ends
    // the updates, but the job itself goes on.
    return std::shared_ptr<void>(nullptr, [follow](void*) {
        follow->over = true;
        QObject::disconnect(follow->connection);
    });
}

QCoro::Task<> QueuedSubtitleJobs::cancel(qint64 jobId)
{
    SubtitleGenQueue* queue = m_links.queue ? m_links.queue() : nullptr;
    if (!queue)
        co_return;
    // An unknown or already finished job is left alone, so cancelling twice does no harm.
    if (const std::optional<SubtitleGenQueueEntry> e = entryOfJob(*queue, jobId); e && !e->terminal())
        queue->cancel(e->key);
}

}  // namespace pel
