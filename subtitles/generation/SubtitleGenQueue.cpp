// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/SubtitleGenQueue.h"

#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/settings/OnlineMode.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "subtitles/engine/SpeechEngine.h"
#include "subtitles/generation/GeneratedSubtitleSaver.h"
#include "subtitles/generation/SubtitleGenJobStore.h"
#include "subtitles/generation/SubtitleGenService.h"
#include "subtitles/generation/SubtitleGenSettings.h"
#include "subtitles/models/InstalledModels.h"
#include "subtitles/models/ModelDownload.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace pel {

namespace {

// Runs subtitle generation requests through a queue of entries and shows their progress as a state
// list that is replaced whole on each change. enqueue and resumePersisted turn requests or stored
// jobs into entries and start workers; a worker takes one key at a time into runEntry, whose steps
// fetch the model, run the service, feed its events through applyRunEvent and save the text.
// Cancelling leaves a mark in m_cancelRequested that the running steps check between waits.
// Coroutines can outlive the queue, so those that use members after a wait hold m_alive and check
// it first.
const QString kLog = QStringLiteral("[subtitle-queue]");

// Runs on by itself once dropped; a failure is only logged.
QCoro::Task<> detached(std::function<QCoro::Task<>()> work)
{
    // Nobody awaits this task, so an exception that left it would go unseen. work is a by-value
    // parameter and stays in the coroutine frame, which keeps the lambda and its captures alive
    // until the awaited task ends.
    try {
        co_await work();
    } catch (const std::exception& error) {
        logLine(kLog, errorText(error));
    }
}

}  // namespace

// Maps both an empty code and auto to nullopt. resumePersisted relies on the empty case, since it
// puts a missing language into the request as an empty string.
std::optional<QString> engineLanguage(const SubtitleGenRequest& request)
{
    if (request.languageCode.isEmpty() || request.languageCode == QStringLiteral("auto"))
        return std::nullopt;
    return request.languageCode;
}

bool isTerminal(SubtitleGenRunStatus status)
{
    return status == SubtitleGenRunStatus::completed || status == SubtitleGenRunStatus::failed ||
           status == SubtitleGenRunStatus::cancelled;
}

SubtitleGenQueueEntry applyRunEvent(SubtitleGenQueueEntry entry, const SubtitleGenEvent& event, const QDateTime& now)
{
    using Kind = SubtitleGenEvent::Kind;
    // Taken from every event, so an entry whose job could not be stored at enqueue time gets its
    // id with the first event.
    entry.jobId = event.jobId;
    switch (event.kind) {
        case Kind::jobStarted:
            entry.status = SubtitleGenRunStatus::running;
            entry.totalChunks = event.number;
            // jobStarted and stageText may come in either order; whichever is first sets the start
            // time and later ones leave it.
            if (!entry.startedAt)
                entry.startedAt = now;
            break;
        case Kind::stageText:
            entry.stageText = event.text;
            if (!entry.startedAt)
                entry.startedAt = now;
            break;
        case Kind::chunkStarted:
            entry.currentChunk = event.number;
            entry.stageText.reset();
            break;
        // The event carries a zero-based index: chunk 0 finished makes 1 done, chunk 4 makes 5.
        case Kind::chunkDone: entry.chunksDone = event.number + 1; break;
        case Kind::chunkError: entry.message = event.text; break;
        case Kind::jobCompleted:
            entry.status = SubtitleGenRunStatus::completed;
            entry.finishedAt = now;
            entry.stageText.reset();
            break;
        case Kind::jobFailed:
            entry.status = SubtitleGenRunStatus::failed;
            entry.finishedAt = now;
            entry.message = event.text;
            entry.stageText.reset();
            break;
        case Kind::jobCancelled:
            entry.status = SubtitleGenRunStatus::cancelled;
            entry.finishedAt = now;
            entry.stageText.reset();
            break;
    }
    return entry;
}

// The ids are those of job rows, not of media items. Entries without a stored job add nothing, and
// ended entries no longer hold theirs.
QSet<qint64> activeSubtitleJobItemIds(const SubtitleGenQueueState& state)
{
    QSet<qint64> ids;
    for (const SubtitleGenQueueEntry& e : state)
        if (!e.terminal() && e.jobId)
            ids.insert(*e.jobId);
    return ids;
}

// Tries the requested id, then the first recommended profile, then the first of the list, so
// nullopt means an empty list. With A and B in the list, B recommended, a request for an unknown C
// gives B.
std::optional<ModelProfile> resolveAsrProfile(const QList<ModelProfile>& asrProfiles,
                                              const std::optional<QString>& profileId)
{
    if (asrProfiles.isEmpty())
        return std::nullopt;
    if (profileId)
        for (const ModelProfile& p : asrProfiles)
            if (p.profileId == *profileId)
                return p;
    for (const ModelProfile& p : asrProfiles)
        if (p.tier == ModelTier::recommended)
            return p;
    return asrProfiles.front();
}

SubtitleGenJobSettings jobSettingsFor(const SubtitleGenRequest& request, const QString& modelId,
                                      const SubtitleTimingOptions& cueTiming)
{
    SubtitleGenJobSettings settings;
    settings.modelProfileId = modelId;
    settings.transcribe.language = engineLanguage(request);
    settings.transcribe.translate = request.translateToEnglish;
    settings.chunkPlan = SuperChunkPlanOptions{};
    settings.forceRegenerate = false;
    settings.cueTiming = cueTiming;
    return settings;
}

// The keys of one startWorkers call, shared by its workers. position is the next key to hand out;
// a worker reads and advances it without suspending in between, so on one thread no key is taken
// twice.
struct SubtitleGenQueue::WorkList {
    QStringList keys;
    int position = 0;
};

SubtitleGenQueue::SubtitleGenQueue(SubtitleGenQueueLinks links, QObject* parent)
    : QObject(parent), m_links(std::move(links))
{}

// Coroutines still waiting hold their own reference to this flag and leave without touching the
// queue when they wake.
SubtitleGenQueue::~SubtitleGenQueue()
{
    *m_alive = false;
}

void SubtitleGenQueue::publish(SubtitleGenQueueState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

std::optional<SubtitleGenQueueEntry> SubtitleGenQueue::entry(const QString& key) const
{
    for (const SubtitleGenQueueEntry& e : m_state)
        if (e.key == key)
            return e;
    return std::nullopt;
}

// Changes a copy of the state and publishes it once the change is complete, so listeners see no
// half-made entry. An unknown key changes nothing and sends no signal. The callback runs before
// this returns, which lets callers pass references to locals and read results out of it.
void SubtitleGenQueue::replace(const QString& key, const std::function<void(SubtitleGenQueueEntry&)>& change)
{
    SubtitleGenQueueState next = m_state;
    for (SubtitleGenQueueEntry& e : next)
        if (e.key == key) {
            change(e);
            publish(std::move(next));
            return;
        }
}

SubtitleTimingOptions SubtitleGenQueue::currentCueTiming() const
{
    return SubtitleGenSettings::fromPrefs(*m_links.preferences).cueTiming();
}

QCoro::Task<int> SubtitleGenQueue::enqueue(QList<SubtitleGenRequest> requests, bool severalAtATime)
{
    if (requests.isEmpty())
        co_return 0;
    const std::shared_ptr<bool> alive = m_alive;
    const SubtitleTimingOptions cueTiming = currentCueTiming();
    // Jobs already held by an entry. The set grows in the loop: for two equal requests with job 7
    // open, the first adopts 7 and the second finds it taken and gets a new job.
    QSet<qint64> taken = activeSubtitleJobItemIds(m_state);
    QList<SubtitleGenQueueEntry> added;
    for (const SubtitleGenRequest& request : requests) {
        std::optional<qint64> jobId;
        try {
            SubtitleGenJobStore store(*m_links.database);
            const std::optional<db::SubtitleGenJob> open = co_await store.findOpenJob(request.itemId, request.path);
            if (!*alive)
                co_return 0;
            // An open job is continued only when its stored settings match this language and
            // translation choice, since its saved chunks were made with them.
            if (open && !taken.contains(open->id) &&
                SubtitleGenJobSettings::matchesRequest(open->settingsJson, request.languageCode,
                                                       request.translateToEnglish)) {
                jobId = open->id;
            } else {
                std::optional<ModelProfile> profile;
                try {
                    profile = resolveAsrProfile(m_links.asrProfiles(), request.modelProfileId);
                } catch (const std::exception&) {
                }
                // A catalogue that cannot be read does not stop the queueing: the requested id, or
                // an empty one, is stored, and runEntrySteps resolves the profile again before the
                // run.
                const QString modelId = profile ? profile->profileId : request.modelProfileId.value_or(QString());
                const SubtitleGenJobSettings settings = jobSettingsFor(request, modelId, cueTiming);
                const db::SubtitleGenJob created =
                    co_await store.createJob(request.path, request.itemId, modelId, settings.toJsonText(), 0);
                if (!*alive)
                    co_return 0;
                jobId = created.id;
            }
        } catch (const std::exception& error) {
            if (!*alive)
                co_return 0;
            // Losing the stored job does not lose the request: the entry is queued below without a
            // jobId.
            logLine(kLog, QStringLiteral("could not persist the queued job for ") + request.label +
                              QStringLiteral(": ") + errorText(error));
        }
        if (jobId)
            taken.insert(*jobId);
        SubtitleGenQueueEntry e;
        e.key = QStringLiteral("r") + QString::number(m_counter++);
        e.request = request;
        e.jobId = jobId;
        added << e;
    }
    // m_state is copied only now because other calls may have changed it during the waits above.
    SubtitleGenQueueState next = m_state;
    QStringList keys;
    for (const SubtitleGenQueueEntry& e : added) {
        next << e;
        keys << e.key;
    }
    publish(std::move(next));
    const int count = severalAtATime ? SubtitleGenSettings::fromPrefs(*m_links.preferences).filesAtOnce : 1;
    startWorkers(keys, count);
    co_return int(requests.size());
}

void SubtitleGenQueue::startWorkers(QStringList keys, int count)
{
    auto list = std::make_shared<WorkList>();
    list->keys = std::move(keys);
    // No more workers than keys: 5 files with a count of 2 start 2, a single file with a count of
    // 3 starts 1.
    const int workers = std::min<int>(count, int(list->keys.size()));
    for (int i = 0; i < workers; ++i) {
        // Counted before the start, because the task begins to run at once and may reach its own
        // decrement before detached returns.
        ++m_workers;
        SubtitleGenQueue* self = this;
        detached([self, list]() { return self->worker(list); });
    }
}

void SubtitleGenQueue::spawn(std::function<QCoro::Task<>()> work)
{
    // Background work is counted apart from the workers, and before it starts, because it may
    // finish within the call.
    ++m_background;
    tracked(std::move(work));
}

QCoro::Task<> SubtitleGenQueue::tracked(std::function<QCoro::Task<>()> work)
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        co_await work();
    } catch (const std::exception& error) {
        logLine(kLog, errorText(error));
    }
    if (!*alive)
        co_return;
    --m_background;
    leftBusy();
}

void SubtitleGenQueue::leftBusy()
{
    if (idle())
        emit becameIdle();
}

QCoro::Task<> SubtitleGenQueue::worker(std::shared_ptr<WorkList> list)
{
    const std::shared_ptr<bool> alive = m_alive;
    while (*alive && list->position < list->keys.size()) {
        const QString key = list->keys.at(list->position++);
        co_await runEntry(key);
    }
    if (!*alive)
        co_return;
    --m_workers;
    leftBusy();
}

QCoro::Task<> SubtitleGenQueue::runEntry(QString key)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<SubtitleGenQueueEntry> current = entry(key);
    if (m_cancelRequested.contains(key) || !current || current->terminal())
        co_return;
    replace(key, [](SubtitleGenQueueEntry& e) { e.status = SubtitleGenRunStatus::starting; });
    // The error is kept as text because a coroutine cannot await inside a catch handler, and
    // failPendingJob has to be awaited.
    std::optional<QString> failure;
    try {
        co_await runEntrySteps(key);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!*alive)
        co_return;
    m_activeRuns.remove(key);
    if (!failure)
        co_return;
    const std::optional<SubtitleGenQueueEntry> now = entry(key);
    // After a cancel request an error ends the entry as cancelled, not as failed.
    if (m_cancelRequested.contains(key) && now && !now->terminal()) {
        cancelQueued(key);
        co_return;
    }
    replace(key, [&failure](SubtitleGenQueueEntry& e) {
        e.status = SubtitleGenRunStatus::failed;
        e.message = failure;
        e.stageText.reset();
    });
    co_await failPendingJob(key, *failure);
}

QCoro::Task<> SubtitleGenQueue::runEntrySteps(QString key)
{
    const std::shared_ptr<bool> alive = m_alive;
    SubtitleGenService* service = co_await m_links.service();
    if (!*alive)
        co_return;
    const std::optional<SubtitleGenQueueEntry> start = entry(key);
    if (!start)
        co_return;
    const SubtitleGenRequest request = start->request;

    std::optional<ModelProfile> profile;
    try {
        profile = resolveAsrProfile(m_links.asrProfiles(), request.modelProfileId);
    } catch (const std::exception&) {
    }
    if (!profile) {
        const QString text = QStringLiteral("No ASR profile available in the catalog.");
        replace(key, [&text](SubtitleGenQueueEntry& e) {
            e.status = SubtitleGenRunStatus::failed;
            e.message = text;
        });
        co_await failPendingJob(key, text);
        co_return;
    }

    // Connected just while the model is fetched. Left in place, a later download of the same model
    // would set this entry back to downloading.
    QMetaObject::Connection following;
    if (m_links.downloads) {
        const QString modelId = profile->profileId;
        following = connect(
            m_links.downloads, &ModelDownloadService::event, this, [this, key, modelId](const ModelDownloadEvent& e) {
                if (e.profileId != modelId || e.status == ModelDownloadStatus::done ||
                    e.status == ModelDownloadStatus::errored || e.status == ModelDownloadStatus::cancelled)
                    return;
                const std::optional<SubtitleGenQueueEntry> now = entry(key);
                if (!now || now->terminal())
                    return;
                replace(key, [&e](SubtitleGenQueueEntry& x) {
                    x.status = SubtitleGenRunStatus::downloading;
                    x.bytesReceived = e.received;
                    x.bytesExpected = e.expected;
                    // A total below 1 gives 0 instead of a division by zero; 50 of 200 bytes gives
                    // 0.25.
                    x.downloadFraction = e.expected >= 1 ? double(e.received) / double(e.expected) : 0;
                });
            });
    }
    QString modelPath;
    try {
        modelPath = co_await ensureModelFile(*profile);
    } catch (...) {
        if (*alive)
            disconnect(following);
        throw;
    }
    if (!*alive)
        co_return;
    disconnect(following);

    const SubtitleGenJobSettings settings = jobSettingsFor(request, profile->profileId, currentCueTiming());
    // A cancel during the fetch found no active run to stop, so it is honoured here before the
    // service starts.
    if (m_cancelRequested.contains(key)) {
        cancelQueued(key);
        co_return;
    }
    m_activeRuns.insert(key, service);
    const std::optional<qint64> jobId = entry(key) ? entry(key)->jobId : std::nullopt;

    std::optional<SubtitleGenEvent> completion;
    SubtitleGenQueue* self = this;
    const std::weak_ptr<bool> weak = alive;
    // The sink refers to completion in this coroutine's frame, which stays in place while run() is
    // awaited. The weak pointer keeps it off a queue that is gone. It answers false once the queue
    // is gone or the event ends the job.
    const SubtitleGenEventSink sink = [self, weak, key, service, &completion](const SubtitleGenEvent& e) {
        const std::shared_ptr<bool> live = weak.lock();
        if (!live || !*live)
            return false;
        // cancel() cannot call the service for an entry that has no job id yet. Each event brings
        // the id, so the request is passed on here.
        if (self->m_cancelRequested.contains(key))
            service->cancel(e.jobId);
        // Completion is held back: the entry must not show as completed before the file is saved.
        if (e.kind == SubtitleGenEvent::Kind::jobCompleted) {
            completion = e;
            return false;
        }
        const QDateTime now = QDateTime::currentDateTime();
        self->replace(key, [&e, &now](SubtitleGenQueueEntry& x) { x = applyRunEvent(x, e, now); });
        return !(e.kind == SubtitleGenEvent::Kind::jobFailed || e.kind == SubtitleGenEvent::Kind::jobCancelled);
    };
    co_await service->run(request.path, request.itemId, modelPath, *profile, settings, jobId, sink);
    if (!*alive || !completion)
        co_return;

    // The cancel came too late to stop the run, so the finished text is dropped unsaved and a
    // cancel event is applied in place of the completion.
    if (m_cancelRequested.contains(key)) {
        co_await markStoreCancelled(completion->jobId);
        if (!*alive)
            co_return;
        SubtitleGenEvent cancelled;
        cancelled.kind = SubtitleGenEvent::Kind::jobCancelled;
        cancelled.jobId = completion->jobId;
        const QDateTime now = QDateTime::currentDateTime();
        replace(key, [&cancelled, &now](SubtitleGenQueueEntry& x) { x = applyRunEvent(x, cancelled, now); });
        co_return;
    }
    std::optional<QString> saveFailure;
    QString savedPath;
    try {
        const SubtitleGenJobSettings fresh = jobSettingsFor(request, profile->profileId, currentCueTiming());
        const GeneratedSubtitle generated{completion->jobId, completion->text};
        savedPath = co_await m_links.saver->save(generated, fresh, request.path);
    } catch (const SubtitleGenUserError& error) {
        saveFailure = error.toString();
    } catch (const std::exception& error) {
        saveFailure = QStringLiteral("The subtitle was made but could not be kept (") + errorText(error) +
                      QStringLiteral("). Generate it again.");
    }
    if (!*alive)
        co_return;
    if (saveFailure) {
        const qint64 failedJob = completion->jobId;
        replace(key, [&saveFailure, failedJob](SubtitleGenQueueEntry& x) {
            x.jobId = failedJob;
            x.status = SubtitleGenRunStatus::failed;
            x.message = saveFailure;
            x.stageText.reset();
        });
        try {
            SubtitleGenJobStore store(*m_links.database);
            co_await store.markFailed(failedJob, saveFailure);
        } catch (const std::exception&) {
        }
        co_return;
    }
    if (NotificationSink* notifications = m_links.notifications) {
        QVariantMap details;
        details.insert(QStringLiteral("file"), request.path);
        // Sent in the background so a slow or failing notification does not hold up or fail the
        // entry; it still counts in m_background until it ends.
        spawn([notifications, details]() {
            return notifications->notify(QStringLiteral("subtitleGenerationComplete"), details);
        });
    }
    const QDateTime now = QDateTime::currentDateTime();
    const SubtitleGenEvent done = *completion;
    // The status and the saved path go out in one change, so no listener sees a completed entry
    // without its path.
    replace(key, [&done, &now, &savedPath](SubtitleGenQueueEntry& x) {
        x = applyRunEvent(x, done, now);
        x.savedPath = savedPath;
    });
}

// A file on disk is checked against the pinned digest; without a file a download is tried, which
// needs a source and online mode. The path returned after the queue is gone is not used, as the
// caller checks for itself.
QCoro::Task<QString> SubtitleGenQueue::ensureModelFile(ModelProfile profile)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QString path = co_await m_links.installed->installedPathPublic(profile);
    if (!*alive)
        co_return path;
    const QFileInfo info(path);
    if (info.isFile()) {
        // A file put in the models folder by hand never passed the download's
        // check: it is checked once per size and time, as a download is.
        const std::pair<qint64, QDateTime> stamp{info.size(), info.lastModified()};
        const QString pinned = profile.sha256.value_or(QString());
        // Without a pinned digest there is nothing to compare, and an unchanged size and time mean
        // this file was already accepted.
        if (pinned.isEmpty() || m_verifiedModels.value(path) == stamp)
            co_return path;
        const QString digest = co_await sha256OfFile(path);
        if (!*alive)
            co_return path;
        if (digest.compare(pinned, Qt::CaseInsensitive) != 0) {
            logLine(kLog,
                    QStringLiteral("model file %1 has sha256 %2, the catalogue pins %3").arg(path, digest, pinned));
            throw SpeechModelUnreadable(
                QStringLiteral("its contents are not those of the published %1 model").arg(profile.displayName));
        }
        m_verifiedModels.insert(path, stamp);
        co_return path;
    }
    if (profile.hasVerifiedDownload()) {
        const bool online = onlineModeOn(*m_links.preferences);
        if (!online)
            throw PelError(profile.displayName +
                           QStringLiteral(" needs to download first, which requires online mode. Enable Online Mode "
                                          "(or download it from Settings → AI Models) and try again."));
        if (!m_links.downloads)
            throw PelError(kModelNotInstalledText);
        QString downloaded;
        try {
            downloaded = co_await m_links.downloads->start(profile);
        } catch (const Cancelled&) {
            // Passed on as it is, so a cancelled download is not reported as a missing model.
            throw;
        } catch (const std::exception& error) {
            // The transport's own words are for the log; the user is told what is missing.
            logLine(kLog, QStringLiteral("could not download %1: %2").arg(profile.profileId, errorText(error)));
            throw PelError(kModelNotInstalledText);
        }
        if (!*alive)
            co_return downloaded;
        const QFileInfo fetched(downloaded);
        m_verifiedModels.insert(downloaded, {fetched.size(), fetched.lastModified()});
        co_return downloaded;
    }
    throw PelError(profile.displayName + QStringLiteral(" has no download source configured yet. Set one up in "
                                                        "Settings → AI Models, then start generation."));
}

// Ends the entry at once. Its key stays in m_cancelRequested, so a worker that comes to it later
// passes over it.
void SubtitleGenQueue::cancelQueued(const QString& key)
{
    std::optional<qint64> jobId;
    replace(key, [&jobId](SubtitleGenQueueEntry& e) {
        e.status = SubtitleGenRunStatus::cancelled;
        e.cancelRequested = false;
        e.stageText.reset();
        jobId = e.jobId;
    });
    if (jobId) {
        SubtitleGenQueue* self = this;
        const qint64 id = *jobId;
        spawn([self, id]() { return self->markStoreCancelled(id); });
    }
}

QCoro::Task<> SubtitleGenQueue::markStoreCancelled(qint64 jobId)
{
    try {
        SubtitleGenJobStore store(*m_links.database);
        const std::optional<db::SubtitleGenJob> row = co_await store.getJob(jobId);
        // A job that already ended keeps its status; only pending, running and paused rows turn
        // cancelled.
        if (row && isOpenJobStatus(row->status))
            co_await store.markCancelled(jobId);
    } catch (const std::exception& error) {
        logLine(kLog, QStringLiteral("could not mark job ") + QString::number(jobId) + QStringLiteral(" cancelled: ") +
                          errorText(error));
    }
}

QCoro::Task<> SubtitleGenQueue::failPendingJob(QString key, QString text)
{
    const std::optional<SubtitleGenQueueEntry> e = entry(key);
    if (!e || !e->jobId)
        co_return;
    try {
        SubtitleGenJobStore store(*m_links.database);
        const std::optional<db::SubtitleGenJob> row = co_await store.getJob(*e->jobId);
        // Only a job that never got past pending is failed here; a row in another status is left
        // as it stands.
        if (row && row->status == genstatus::pending)
            co_await store.markFailed(row->id, text);
    } catch (const std::exception&) {
    }
}

void SubtitleGenQueue::cancel(const QString& key)
{
    const std::optional<SubtitleGenQueueEntry> e = entry(key);
    if (!e || e->terminal())
        return;
    // Noted before anything else, so the worker, the sink and the steps between waits see the
    // request whichever gets there first.
    m_cancelRequested.insert(key);
    if (e->status == SubtitleGenRunStatus::queued) {
        cancelQueued(key);
        return;
    }
    replace(key, [](SubtitleGenQueueEntry& x) { x.cancelRequested = true; });
    if (e->jobId) {
        if (SubtitleGenService* service = m_activeRuns.value(key))
            service->cancel(*e->jobId);
        SubtitleGenQueue* self = this;
        const qint64 id = *e->jobId;
        // The row is marked now, not when the run stops, so a program that closes first does not
        // find the job open again.
        spawn([self, id]() { return self->markStoreCancelled(id); });
    }
}

void SubtitleGenQueue::cancelAll()
{
    // Keys are collected first because cancel() replaces m_state, which would break a loop over
    // it.
    QStringList keys;
    for (const SubtitleGenQueueEntry& e : m_state)
        if (!e.terminal())
            keys << e.key;
    // Queued entries go first, so a worker freed by a stopped run finds nothing left to start.
    // With r0 running and r1, r2 waiting, r1 and r2 end before r0 is told. The second pass returns
    // early for them.
    for (const QString& key : keys)
        if (const auto e = entry(key); e && e->status == SubtitleGenRunStatus::queued)
            cancel(key);
    for (const QString& key : keys)
        cancel(key);
}

void SubtitleGenQueue::clearFinished()
{
    SubtitleGenQueueState kept;
    for (const SubtitleGenQueueEntry& e : m_state) {
        if (e.terminal())
            m_cancelRequested.remove(e.key);
        else
            kept << e;
    }
    publish(std::move(kept));
}

QCoro::Task<int> SubtitleGenQueue::resumePersisted(std::optional<QList<db::SubtitleGenJob>> given)
{
    const std::shared_ptr<bool> alive = m_alive;
    SubtitleGenJobStore store(*m_links.database);
    QList<db::SubtitleGenJob> rows;
    if (given)
        rows = *given;
    else
        rows = co_await store.listOpenJobs();
    if (!*alive)
        co_return 0;
    std::stable_sort(rows.begin(), rows.end(), [](const db::SubtitleGenJob& a, const db::SubtitleGenJob& b) {
        return a.createdAt < b.createdAt;
    });
    const QSet<qint64> active = activeSubtitleJobItemIds(m_state);
    QList<SubtitleGenQueueEntry> added;
    for (const db::SubtitleGenJob& row : rows) {
        // Already held by a live entry; a second one would run the same job twice.
        if (active.contains(row.id))
            continue;
        if (!QFileInfo::exists(row.audioPath)) {
            // Failed rather than skipped, so a file that is gone does not come up again at the
            // next resume.
            co_await store.markFailed(row.id, QStringLiteral("The file is no longer at ") + row.audioPath);
            if (!*alive)
                co_return 0;
            continue;
        }
        // Settings that do not decode still allow a resume: automatic language, no translation and
        // the profile id of the row.
        const std::optional<SubtitleGenJobSettings> settings = decodeJobSettings(row.settingsJson);
        SubtitleGenRequest request;
        request.itemId = row.mediaItemId;
        request.path = row.audioPath;
        request.label = QFileInfo(row.audioPath).fileName();
        request.languageCode = settings ? settings->transcribe.language.value_or(QString()) : QString();
        request.languageLabel =
            request.languageCode.isEmpty() ? QStringLiteral("Auto") : request.languageCode.toUpper();
        request.translateToEnglish = settings && settings->transcribe.translate;
        const QString profileId = settings ? settings->modelProfileId : row.modelProfileId;
        // Left unset when empty, so resolveAsrProfile goes straight to the recommended profile.
        if (!profileId.isEmpty())
            request.modelProfileId = profileId;
        SubtitleGenQueueEntry e;
        e.key = QStringLiteral("r") + QString::number(m_counter++);
        e.request = request;
        e.jobId = row.id;
        added << e;
    }
    if (added.isEmpty())
        co_return 0;
    logLine(kLog,
            QStringLiteral("resuming ") + QString::number(added.size()) + QStringLiteral(" persisted subtitle job(s)"));
    SubtitleGenQueueState next = m_state;
    QStringList keys;
    for (const SubtitleGenQueueEntry& e : added) {
        next << e;
        keys << e.key;
    }
    publish(std::move(next));
    startWorkers(keys, 1);
    co_return int(added.size());
}

QCoro::Task<> SubtitleGenQueue::dismissPersistedJob(db::SubtitleGenJob row)
{
    // Works on the stored row alone: the status is not checked first and entries in the queue are
    // not touched.
    SubtitleGenJobStore store(*m_links.database);
    co_await store.markCancelled(row.id);
}

}  // namespace pel
