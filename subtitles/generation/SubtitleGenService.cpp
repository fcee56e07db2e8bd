// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/generation/SubtitleGenService.h"

#include "core/log/Log.h"
#include "subtitles/engine/InferenceWorker.h"
#include "subtitles/engine/SpeechEngine.h"
#include "subtitles/generation/SubtitleGenJobStore.h"
#include "subtitles/generation/TranscriptCleanup.h"

namespace pel {

namespace {

using Kind = SubtitleGenEvent::Kind;

SubtitleGenEvent event(Kind kind, qint64 jobId, QString text = {}, int number = 0)
{
    SubtitleGenEvent e;
    e.kind = kind;
    e.jobId = jobId;
    e.text = std::move(text);
    e.number = number;
    return e;
}

}  // namespace

// Named, not anonymous: its values live in coroutine frames.
namespace generation_run {

// The item's open job, or a new one for this run.
QCoro::Task<db::SubtitleGenJob> openJobOrNew(db::AppDatabase* database, QString videoPath, qint64 mediaItemId,
                                             SubtitleGenJobSettings settings, qint64 durationMs)
{
    // Built from a pointer inside the coroutine, so the frame holds the store across both awaits.
    // The string and settings parameters come by value for the same reason: a reference could
    // outlive what it names.
    SubtitleGenJobStore store(*database);
    const std::optional<db::SubtitleGenJob> open = co_await store.findOpenJob(mediaItemId, videoPath);
    if (open)
        co_return *open;
    const db::SubtitleGenJob created =
        co_await store.createJob(videoPath, mediaItemId, settings.modelProfileId, settings.toJsonText(), durationMs);
    co_return created;
}

// What the engine expects the load to take; none when it cannot say.
QCoro::Task<std::optional<LoadOutlook>> loadOutlookIfKnown(GenerationEngine* engine, ModelProfile profile)
{
    std::optional<LoadOutlook> outlook;
    // The outlook only words the waiting message, so a failure here is dropped and the run goes on
    // with none. A model that truly cannot be loaded shows up in `loadModel`.
    try {
        outlook = co_await engine->loadOutlook(profile);
    } catch (const std::exception&) {
    }
    co_return outlook;
}

// None once the model is loaded, else why it was not.
QCoro::Task<std::optional<QString>> loadModel(GenerationEngine* engine, ModelProfile profile, QString modelPath)
{
    // An unreadable model passes its own text on unchanged, while other errors get the
    // `load_model: ` prefix. Either way the caller receives a value instead of an exception and
    // can mark the job failed.
    std::optional<QString> failure;
    try {
        co_await engine->load(profile, modelPath);
    } catch (const SpeechModelUnreadable& error) {
        failure = errorText(error);
    } catch (const std::exception& error) {
        failure = QStringLiteral("load_model: ") + errorText(error);
    }
    co_return failure;
}

// One super-chunk transcribed and its transcript stored: a failure to store
// it counts as the chunk's own failure.
struct ChunkAttempt {
    std::optional<SuperChunkResult> result;
    bool cancelled = false;
    std::optional<QString> modelFailure;
    std::optional<QString> chunkFailure;
};

QCoro::Task<ChunkAttempt> transcribeAndSaveChunk(db::AppDatabase* database, std::shared_ptr<bool> alive,
                                                 SampleSource samples, GenerationEngine* engine,
                                                 CancelledJobTest cancelledTest, QString videoPath, qint64 jobId,
                                                 SubtitleGenJobSettings settings, SuperChunk chunk)
{
    // Turns exceptions into fields, so the loop in `run` can choose between ending the job and
    // skipping the chunk. The handler for `std::exception` must stay last, since it would also
    // take whatever derives from it. At most one field is set on return.
    ChunkAttempt attempt;
    try {
        const SuperChunkResult r =
            co_await transcribeSuperChunk(samples, *engine, cancelledTest, videoPath, jobId, settings, chunk);
        // With the service gone nothing more is written: the attempt goes back with no field set,
        // and `run` makes the same check before reading it.
        if (!*alive)
            co_return attempt;
        SubtitleGenJobStore store(*database);
        co_await store.saveChunkResult(jobId, r, chunk.index);
        // Set only after the save has returned, so a result that reaches the subtitle is also in
        // the store for a later resume.
        attempt.result = r;
    } catch (const GenerationCancelled&) {
        attempt.cancelled = true;
    } catch (const SpeechModelUnreadable& error) {
        attempt.modelFailure = errorText(error);
    } catch (const std::exception& error) {
        attempt.chunkFailure = errorText(error);
    }
    co_return attempt;
}

// What the run's extractions gave: a run whose every extraction failed heard
// nothing because it read nothing, which is no silence to report.
struct ExtractionTally {
    int read = 0;
    int failed = 0;
    std::optional<QString> lastFailure;
};

QCoro::Task<QList<float>> tallySamples(GenerationAudio* audio, std::shared_ptr<ExtractionTally> tally, QString path,
                                       SubChunk chunk)
{
    // The failure is read straight after this await because it describes the latest extraction
    // only; another suspension in between could let a different one replace it.
    QList<float> got = co_await audio->samples(path, chunk);
    // Empty samples alone are no failure: silence gives none either and counts as read. Only empty
    // samples together with a reported reason count as failed.
    if (const std::optional<QString> failure = audio->lastSampleFailure(); got.isEmpty() && failure) {
        ++tally->failed;
        tally->lastFailure = failure;
    } else {
        ++tally->read;
    }
    co_return got;
}

// What a job says when FFmpeg cannot be found.
QString noFfmpegText()
{
    return QStringLiteral(
        "FFmpeg not available — subtitle generation needs FFmpeg/ffprobe to read the audio. Install FFmpeg or "
        "bundle it (desktop: see README.md \"Bundling FFmpeg\", then rebuild).");
}

QString audioFailureText(const QString& videoPath, const QString& reason)
{
    // An empty reason is how `lastSampleFailure` says that FFmpeg is missing, so there is nothing
    // to quote.
    if (reason.isEmpty())
        return noFfmpegText();
    return QStringLiteral("Couldn't read the audio of ") + videoPath +
           QStringLiteral(", so no subtitle was made. FFmpeg said: ") + reason;
}

// The kept transcripts stitched, cleaned and timed as subtitle text.
QString finishedSubtitleText(const ChunkPlan& plan, const QList<SuperChunkResult>& kept, const QList<Silence>& silences,
                             const SubtitleTimingOptions& cueTiming, qint64 durationMs)
{
    // The order matters: chunks are joined first, cleanup then sees the whole file against its
    // silences, and cue timing works on the lines that cleanup left. A failed chunk is simply
    // absent from `kept`, so its stretch has no cues.
    const QList<TranscriptSegment> segments = stitchFile(resultsInPlanOrder(plan, kept));
    const TranscriptCleanupResult cleaned = cleanTranscript(segments, silences);
    if (!cleanupChangedNothing(cleaned.summary))
        logLine(QStringLiteral("[SubtitleGen]"),
                QStringLiteral("cleanup: ") + subtitleCleanupSummaryLines(cleaned.summary).join(QStringLiteral("; ")));
    // Timing may lengthen a cue; none may outlast the audio.
    const QList<TranscriptSegment> timed = keepWithinAudio(applyCueTiming(cleaned.segments, cueTiming), durationMs);
    return buildSrtText(timed);
}

// Asked at every step where a run can be stopped: a cancelled job is marked
// so, unless the service itself has gone.
QCoro::Task<bool> endedByCancel(db::AppDatabase* database, std::shared_ptr<bool> alive,
                                const SubtitleGenService* service, qint64 jobId,
                                std::function<bool(const SubtitleGenEvent&)> emitEvent)
{
    // The flag comes first because `service` is a plain pointer that dangles once the service is
    // destroyed. True covers both endings, so a caller only has to return.
    if (!*alive)
        co_return true;
    if (!service->isCancelled(jobId))
        co_return false;
    SubtitleGenJobStore store(*database);
    // The row is marked before the event goes out, so a sink that looks the job up finds it
    // cancelled already. The sink's answer does not matter here, as the run ends anyway.
    co_await store.markCancelled(jobId);
    emitEvent(event(Kind::jobCancelled, jobId));
    co_return true;
}

}  // namespace generation_run

using namespace generation_run;

QCoro::Task<std::optional<LoadOutlook>> WorkerGenerationEngine::loadOutlook(ModelProfile profile)
{
    const std::optional<LoadOutlook> outlook = co_await m_service->loadOutlook(profile);
    co_return outlook;
}

QCoro::Task<> WorkerGenerationEngine::load(ModelProfile profile, QString modelPath)
{
    // `transcribe` hands this key back to the shared service, so `load` must have finished before
    // the first transcription; until then the key is none.
    m_key = co_await m_service->load(profile, modelPath);
}

QCoro::Task<QList<TranscriptSegment>> WorkerGenerationEngine::transcribe(QList<float> samples,
                                                                         TranscriptionParams params)
{
    const QList<TranscriptSegment> segments = co_await m_service->transcribe(std::move(samples), params, m_key);
    co_return segments;
}

bool ExtractionAudio::probeAvailable() const
{
    // An unset resolver, a resolver that finds nothing and an empty path all count as no ffprobe.
    if (!m_ffprobe)
        return false;
    const std::optional<QString> path = m_ffprobe();
    return path && !path->isEmpty();
}

// A missing tool gets the install text, since blaming the file would mislead. Otherwise ffprobe's
// own words are quoted; no error and an empty one, as after a time-out, both read as "returned
// nothing".
QString durationFailureText(const QString& videoPath, bool probeAvailable, const std::optional<QString>& probeError)
{
    if (!probeAvailable)
        return noFfmpegText();
    QString text = QStringLiteral("Couldn't read the audio duration of ") + videoPath + QLatin1Char('.');
    if (probeError && !probeError->isEmpty())
        text += QStringLiteral(" ffprobe said: ") + *probeError;
    else
        text += QStringLiteral(" ffprobe returned nothing.");
    return text + QStringLiteral(
                      " The file may be truncated or still copying — a partial MP4 reports \"moov atom not "
                      "found\" — or it may use an unsupported codec.");
}

SubtitleGenService::SubtitleGenService(db::AppDatabase& database, GenerationAudio& audio,
                                       GenerationEngineFactory engines)
    : m_db(database), m_audio(audio), m_engines(std::move(engines))
{}

SubtitleGenService::~SubtitleGenService()
{
    *m_alive = false;
    // Only signals whose run has not yet taken them out of the hash are left here. The `QPointer`s
    // given out earlier turn null on deletion.
    for (CancelSignal* signal : std::as_const(m_signals))
        delete signal;
}

void SubtitleGenService::cancel(qint64 jobId)
{
    // The id is remembered even when no signal exists yet, so `cancelSignal` and the checks in
    // `run` still see an early cancel. Nothing in this class removes it again: a later run of the
    // same job on this service ends as cancelled.
    m_cancelled.insert(jobId);
    if (CancelSignal* signal = m_signals.value(jobId))
        signal->cancel();
}

QPointer<CancelSignal> SubtitleGenService::cancelSignal(qint64 jobId)
{
    // A reference into the hash, so the new signal is stored by assigning through it. It holds
    // only while nothing else is inserted into `m_signals`.
    CancelSignal*& signal = m_signals[jobId];
    if (!signal)
        signal = new CancelSignal;
    if (m_cancelled.contains(jobId))
        signal->cancel();
    return QPointer<CancelSignal>(signal);
}

QCoro::Task<> SubtitleGenService::run(QString videoPath, qint64 mediaItemId, QString modelPath, ModelProfile profile,
                                      SubtitleGenJobSettings settings, std::optional<qint64> resumeJobId,
                                      SubtitleGenEventSink sink)
{
    // The run can resume after the service has been destroyed. This copy keeps the flag readable
    // then; once it is false, no member may be touched.
    const std::shared_ptr<bool> alive = m_alive;
    SubtitleGenJobStore store(m_db);

    const qint64 duration = co_await m_audio.durationMs(videoPath);
    if (!*alive)
        co_return;
    // Thrown rather than sent as an event, because no job row has been looked up or created yet
    // and so there is no job to mark failed.
    if (duration < 1)
        throw PelError(durationFailureText(videoPath, m_audio.probeAvailable(), m_audio.lastProbeError()));

    std::optional<db::SubtitleGenJob> job;
    // A cancelled row ends the run at once and an open one is continued. A missing row, or one
    // with another status, falls through to the item's open job or a new one.
    if (resumeJobId) {
        const std::optional<db::SubtitleGenJob> row = co_await store.getJob(*resumeJobId);
        if (row && row->status == genstatus::cancelled) {
            sink(event(Kind::jobCancelled, row->id));
            co_return;
        }
        if (row && isOpenJobStatus(row->status))
            job = row;
    }
    if (!job)
        job = co_await openJobOrNew(&m_db, videoPath, mediaItemId, settings, duration);
    const qint64 jobId = job->id;

    bool stopped = false;
    // Once the sink has answered false it is not called again through here, and each later call
    // returns false too. Both lambdas capture this frame by reference, so they must not outlive
    // the run.
    const std::function<bool(const SubtitleGenEvent&)> emitEvent = [&](const SubtitleGenEvent& e) {
        if (!stopped && !sink(e))
            stopped = true;
        return !stopped;
    };
    const std::function<QCoro::Task<bool>()> endIfCancelled = [&] {
        return endedByCancel(&m_db, alive, this, jobId, emitEvent);
    };

    if (co_await endIfCancelled())
        co_return;
    if (!emitEvent(event(Kind::stageText, jobId, QStringLiteral("Listening for the gaps between lines…"))))
        co_return;

    // Made before the scan so that `cancel` can interrupt it while it is awaited. Afterwards the
    // signal is taken out of the hash, and later cancels are noticed through `isCancelled`.
    const QPointer<CancelSignal> signal = cancelSignal(jobId);
    const QList<Silence> silences = co_await m_audio.silences(videoPath, signal);
    if (!*alive)
        co_return;
    if (CancelSignal* held = m_signals.take(jobId))
        held->deleteLater();

    // The plan is computed anew on a resume, while finished chunks are matched by index alone. A
    // resumed job therefore relies on getting the same chunk settings and silences as before.
    const ChunkPlan plan = planSuperChunks(settings.chunkPlan, silences, duration);
    // Zero totals mean that no plan has been stored yet. A resumed job skips this and keeps its
    // totals and chunk rows.
    if (job->totalSuperChunks == 0) {
        co_await store.setPlanTotals(jobId, duration, plan.superChunks.size());
        job = co_await store.getJob(jobId);
        co_await store.ensureChunkRows(jobId, plan);
        if (!*alive)
            co_return;
    }
    const int total = job ? int(job->totalSuperChunks) : int(plan.superChunks.size());

    if (co_await endIfCancelled())
        co_return;
    if (!emitEvent(event(Kind::jobStarted, jobId, {}, total)))
        co_return;

    const std::unique_ptr<GenerationEngine> engine = m_engines();
    const std::optional<LoadOutlook> outlook = co_await loadOutlookIfKnown(engine.get(), profile);
    if (!*alive)
        co_return;
    if (!emitEvent(event(Kind::stageText, jobId, LoadOutlook::waitingText(outlook))))
        co_return;
    if (co_await endIfCancelled())
        co_return;

    const std::optional<QString> loadFailure = co_await loadModel(engine.get(), profile, modelPath);
    if (!*alive)
        co_return;
    // Without a model no chunk can succeed, so the whole job fails here, before it is marked
    // running.
    if (loadFailure) {
        co_await store.markFailed(jobId, loadFailure);
        emitEvent(event(Kind::jobFailed, jobId, *loadFailure));
        co_return;
    }

    co_await store.markRunning(jobId);
    const QSet<int> done = co_await store.completedChunkIndices(jobId);
    if (!*alive)
        co_return;

    GenerationAudio* audio = &m_audio;
    const auto tally = std::make_shared<ExtractionTally>();
    // A plain lambda that calls a named coroutine: the pointer and the tally are copied into that
    // coroutine's frame, so nothing depends on the closure living on.
    const SampleSource samples = [audio, tally](QString path, SubChunk chunk) {
        return tallySamples(audio, tally, std::move(path), chunk);
    };
    const std::weak_ptr<bool> weak = alive;
    SubtitleGenService* self = this;
    const CancelledJobTest cancelledTest = [weak, self](qint64 id) {
        const std::shared_ptr<bool> live = weak.lock();
        // A vanished service counts as cancelled. The order of the tests keeps `self` from being
        // used after its destruction.
        return !live || !*live || self->isCancelled(id);
    };

    QList<SuperChunkResult> kept;
    for (const SuperChunk& chunk : plan.superChunks) {
        if (co_await endIfCancelled())
            co_return;
        // Finished chunks are loaded, not skipped, because the subtitle is built from the whole
        // plan. With two of five done, those two come from the store without chunk events and the
        // other three are transcribed.
        if (done.contains(chunk.index)) {
            const std::optional<SuperChunkResult> stored = co_await store.loadChunkResult(jobId, chunk.index);
            if (stored)
                kept << *stored;
            continue;
        }
        if (!emitEvent(event(Kind::chunkStarted, jobId, {}, chunk.index)))
            co_return;
        co_await store.markChunkRunning(jobId, chunk.index);
        const ChunkAttempt attempt = co_await transcribeAndSaveChunk(&m_db, alive, samples, engine.get(), cancelledTest,
                                                                     videoPath, jobId, settings, chunk);
        if (!*alive)
            co_return;
        if (attempt.cancelled) {
            co_await store.markCancelled(jobId);
            emitEvent(event(Kind::jobCancelled, jobId));
            co_return;
        }
        // An unreadable model would spoil the remaining chunks as well, so it ends the job. A
        // chunk's own failure, handled below, is recorded and the loop moves on, so a job can
        // complete with gaps.
        if (attempt.modelFailure) {
            co_await store.markFailed(jobId, attempt.modelFailure);
            if (*alive)
                emitEvent(event(Kind::jobFailed, jobId, *attempt.modelFailure));
            co_return;
        }
        if (attempt.chunkFailure) {
            co_await store.markChunkFailed(jobId, chunk.index, *attempt.chunkFailure);
            if (!emitEvent(event(Kind::chunkError, jobId, *attempt.chunkFailure)))
                co_return;
            continue;
        }
        if (attempt.result)
            kept << *attempt.result;
        if (!emitEvent(event(Kind::chunkDone, jobId, {}, chunk.index)))
            co_return;
    }
    if (co_await endIfCancelled())
        co_return;
    // Four extractions that all failed give `failed` 4 and `read` 0, and the job fails. If one of
    // the four was read, even as silence, it completes. Chunks done in an earlier run also prevent
    // the failure, since their transcripts are there to use.
    if (tally->failed > 0 && tally->read == 0 && done.isEmpty()) {
        const QString failure = audioFailureText(videoPath, tally->lastFailure.value_or(QString()));
        logLine(QStringLiteral("[SubtitleGen]"), QStringLiteral("no audio could be read: ") + failure);
        co_await store.markFailed(jobId, failure);
        if (*alive)
            emitEvent(event(Kind::jobFailed, jobId, failure));
        co_return;
    }

    // Built before the row is marked completed, so an exception here leaves the job unfinished.
    // The text is not stored by this method: it leaves only in the final event, and the sink has
    // to keep it.
    const QString srt = finishedSubtitleText(plan, kept, silences, settings.cueTiming, duration);
    co_await store.markCompleted(jobId);
    if (!*alive)
        co_return;
    emitEvent(event(Kind::jobCompleted, jobId, srt));
}

}  // namespace pel
