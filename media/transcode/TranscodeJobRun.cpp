// SPDX-License-Identifier: GPL-3.0-or-later
// One queued job run to its end: its inputs read, the encode (with a software
// retry after a failed GPU encode), the checks of the copy, and the copy put
// in the original's place or recorded as a new version.
#include "media/transcode/TranscodeQueueService.h"

#include "core/fs/FileOperations.h"
#include "core/fs/PathLocks.h"
#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "core/types/Enum.h"
#include "core/settings/RenameFollowUps.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/TranscodeQueries.h"
#include "library/storage/IntegrityService.h"
#include "library/storage/StorageProbe.h"
#include "media/transcode/FfmpegEngine.h"
#include "media/transcode/GpuLoadPoller.h"
#include "media/transcode/PreservedRetention.h"
#include "media/transcode/SubtitleSidecars.h"
#include "media/transcode/TranscodeNfo.h"
#include "media/transcode/TranscodeJobStatus.h"
#include "media/transcode/TranscodeQueueState.h"
#include "media/transcode/TranscodeReplace.h"
#include "naming/sortbay/run/RenameRunParts.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "naming/track_record/TrashCalls.h"
#include "naming/track_record/TranscodeUndo.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <cmath>

namespace pel {

namespace transcode_queue {

// Drives a job through steps that share one `JobRun`: `runStartedJob` fetches the GPU capabilities
// and calls `runJob`, which prepares, encodes, checks, places or records the copy, and announces
// it. A step returns false when the job has already ended or the service is gone, and throws to
// fail the job. The service can be destroyed and its job list can change during any wait, so code
// resuming from one tests `self` before touching members and looks the job up again by number.
// Whatever the outcome, `runStartedJob` frees the slot and starts the next job if the service
// still exists.
QCoro::Task<std::optional<Json>> noSourceProbe()
{
    co_return std::nullopt;
}

}  // namespace transcode_queue

using namespace transcode_queue;

// What a job's steps hand on to the next ones.
struct TranscodeQueueService::JobRun {
    int jobNumber = 0;
    GpuCapabilities caps = GpuCapabilities::empty();
    // A finished future means the job was cancelled; `endedByCancel` reads it and the engine is
    // handed the same one.
    QFuture<void> cancel;
    QString source;
    bool surgery = false;
    // Set by `prepareJob`, and replaced by the software variant if the GPU encode fails, so the
    // checks compare against the profile that really wrote the file.
    std::optional<TranscodeProfile> profile;
    // Filled only for track surgery, as are `before` and `after`, the streams read from the source
    // and from the finished copy.
    std::optional<TrackPlan> plan;
    std::optional<StreamReadout> before;
    std::optional<StreamReadout> after;
    // Stays empty for surgery, and also when the setup has no inventory callback; `checkCopy` then
    // falls back to the source probe.
    std::optional<TrackInventory> inventory;
    OutputVerification tools;
    // Subtitle files that were really written. Their number is weighed against the tracks needed
    // and passed on to the missing-track check.
    QStringList sidecars;
    std::optional<Json> sourceFacts;
    QString output;
    // A failure from here on keeps what was written, to look at.
    bool keepPartial = false;
};

QCoro::Task<> TranscodeQueueService::runJob(int jobNumber, GpuCapabilities caps, QFuture<void> cancel)
{
    // A guarded pointer turns null when the service is deleted, which is the one thing that can be
    // tested after a wait without touching `this`.
    QPointer<TranscodeQueueService> self(this);
    TranscodeJob* job = find(jobNumber);
    if (!job)
        co_return;
    job->status = TranscodeStatus::running;
    job->startedAt = QDateTime::currentDateTime();
    job->onNetworkShare = isNetworkPath(job->inputPath);
    notifyChanged();
    step("started");

    // Shared, so the run data lives as long as any step still holds it.
    const auto run = std::make_shared<JobRun>();
    run->jobNumber = jobNumber;
    run->caps = caps;
    run->cancel = cancel;
    // Outside the try block: an exception from the preparation goes up to `runStartedJob`, which
    // fails the job there.
    if (!co_await prepareJob(run))
        co_return;
    try {
        // False leaves without the clean-up below, because a cancelled job has already dealt with
        // its partial output.
        if (!co_await encodeJob(run))
            co_return;
        if (!co_await checkCopy(run))
            co_return;
        if (find(jobNumber)->outputMode == TranscodeOutputMode::replaceOriginal) {
            if (!co_await putCopyInPlace(run))
                co_return;
        } else if (!co_await recordNewVersion(run)) {
            co_return;
        }
        if (!co_await announceCompletion(run))
            co_return;
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        logLine(kTranscodeQueueLog, QStringLiteral("job failed: ") + errorText(error));
        // Looked up anew, since the pointer from before the steps may no longer be valid.
        if (TranscodeJob* j = find(jobNumber))
            failJob(*j, errorText(error));
    }
    if (!self)
        co_return;
    // Both conditions are needed: the flag says a file worth keeping was written, the status that
    // the job really failed. This wait stands outside the handler because C++ forbids `co_await`
    // inside a catch block.
    if (run->keepPartial && find(jobNumber) && find(jobNumber)->status == TranscodeStatus::failed)
        co_await keepPartialOutput(jobNumber);
    if (self)
        notifyChanged();
}

// The input found (or followed to where an earlier job put it) and the
// profile and plan to run it with; false when the job ended here.
QCoro::Task<bool> TranscodeQueueService::prepareJob(std::shared_ptr<JobRun> run)
{
    QPointer<TranscodeQueueService> self(this);
    const int jobNumber = run->jobNumber;
    TranscodeJob* job = find(jobNumber);
    // An earlier job of this queue may have put its copy under a new name.
    if (!QFileInfo(job->inputPath).isFile()) {
        if (const std::optional<QString> moved = followThroughPath(*job); moved && QFileInfo(*moved).isFile()) {
            job->inputPath = lexicalCanonicalPath(*moved);
            job->fileName = QFileInfo(*moved).fileName();
            job->inputSizeBytes = QFileInfo(*moved).size();
            // Size and bitrate must describe the file now found: 1,500,000,000 bytes over 6,000
            // seconds give 2,000 kbps. An unknown or zero duration leaves the old bitrate alone.
            if (job->sourceDurationSec && *job->sourceDurationSec > 0)
                job->sourceBitrateKbps = std::llround(job->inputSizeBytes * 8.0 / *job->sourceDurationSec / 1000.0);
            notifyChanged();
        }
    }
    // Tested again because the job may have no follow-up path, or one that is missing too.
    if (!QFileInfo(job->inputPath).isFile()) {
        failJob(*job, QStringLiteral("Input file no longer exists"));
        notifyChanged();
        co_return false;
    }
    run->source = job->inputPath;
    run->surgery = job->kind == QLatin1String("trackSurgery");
    if (run->surgery) {
        run->profile = trackSurgeryProfile(run->source, job->profileName);
        run->plan = decodeTrackPlan(*job);
        if (!run->plan) {
            failJob(*job, QStringLiteral("The track plan for this file is unreadable. Queue it again from Tracks."));
            notifyChanged();
            co_return false;
        }
        // An empty plan ends the job as complete with a note. Returning false skips the steps
        // after it, so no copy is made and no completion notice goes out.
        if (run->plan->isNoop()) {
            job->note = QStringLiteral("Nothing to remove");
            completeJob(*job);
            notifyChanged();
            co_return false;
        }
        // The plan was stored when the job was queued, so the file is read again now and compared
        // with it; a file changed since then must not be cut by an outdated plan.
        run->before = co_await readStreams(run->source);
        if (!self)
            co_return false;
        job = find(jobNumber);
        if (!job)
            co_return false;
        if (!run->before) {
            failJob(*job, QStringLiteral("PEL could not read the file's tracks just now, so nothing was changed. "
                                         "Check that the file opens, then queue it again."));
            notifyChanged();
            co_return false;
        }
        if (const std::optional<QString> changed = tracksChangedText(*run->plan, *run->before)) {
            failJob(*job, *changed);
            notifyChanged();
            co_return false;
        }
    } else if (usesAudioTuneProfile(job->profileId, job->audioPreset, job->profileName))
        run->profile = audioTuneProfile(run->source, job->profileName);
    else if (m_setup.profileFor) {
        // Copied out first, so the awaited call does not depend on a job that may vanish while it
        // runs.
        const qint64 profileId = job->profileId;
        const QString profileName = job->profileName;
        run->profile = co_await m_setup.profileFor(profileId, profileName);
    } else
        run->profile = builtInTranscodeProfile(job->profileId);
    if (!self)
        co_return false;
    job = find(jobNumber);
    if (!job)
        co_return false;
    // Reached for any kind of job whose profile could not be resolved.
    if (!run->profile) {
        failJob(*job, QStringLiteral("The profile \"%1\" was deleted after this file was queued. Queue it again with "
                                     "another profile.")
                          .arg(job->profileName));
        notifyChanged();
        co_return false;
    }
    // Surgery is exempt, as it runs remux arguments and needs no encoder. Other jobs stop here,
    // before any folder or file is created.
    if (!run->surgery && run->profile->encoderFor(run->caps).isEmpty()) {
        failJob(*job, missingEncoderMessage(run->profile->codec()));
        notifyChanged();
        co_return false;
    }
    co_return true;
}

// The picture subtitles saved beside the output, then the encode while the
// source is probed for the checks; false when the job ended here.
QCoro::Task<bool> TranscodeQueueService::encodeJob(std::shared_ptr<JobRun> run)
{
    QPointer<TranscodeQueueService> self(this);
    const int jobNumber = run->jobNumber;
    TranscodeJob* job = find(jobNumber);
    makeFolders(QFileInfo(job->outputPath).path());
    std::optional<QString> hdr;
    // Surgery needs neither lookup: its plan and the streams read in `prepareJob` take their
    // place.
    if (m_setup.inventoryFor && !run->surgery)
        run->inventory = co_await m_setup.inventoryFor(run->source);
    if (m_setup.hdrFormatOf && !run->surgery)
        hdr = co_await m_setup.hdrFormatOf(run->source);
    if (!self)
        co_return false;
    // Captures the guarded pointer and the job number, not the job itself, because progress can
    // still arrive after either is gone.
    const FfmpegProgressObserver observer = [self, jobNumber](const FfmpegProgress& p) {
        if (!self)
            return;
        TranscodeJob* j = self->find(jobNumber);
        if (!j)
            return;
        j->progress = p.fraction;
        // Scales the size so far by the share done: 300 MB at 0.2 projects 1,500 MB. Below five
        // percent the guess would swing widely, and at zero it would divide by zero.
        if (p.sizeBytes && *p.sizeBytes > 0 && p.fraction >= 0.05)
            j->projectedSizeBytes = std::llround(*p.sizeBytes / p.fraction);
        j->speed = p.speed;
        self->notifyChanged(jobNumber);
    };
    // A tool that is not found becomes an empty string, which `checkCopy` later refuses to go on
    // with.
    run->tools.ffprobe = m_setup.ffprobe ? m_setup.ffprobe().value_or(QString()) : QString();
    run->tools.ffmpeg = m_setup.ffmpeg ? m_setup.ffmpeg().value_or(QString()) : QString();
    run->tools.children = m_setup.children;
    // The source is read for the check while FFmpeg encodes.
    const QList<MediaTrack> pictureSubtitles =
        run->surgery ? QList<MediaTrack>() : pictureSubtitleTracksToExtract(*run->profile, run->inventory);
    // Done ahead of the encode, so a job that would lose subtitles is refused before hours are
    // spent on it.
    if (!pictureSubtitles.isEmpty()) {
        run->sidecars = co_await extractPictureSubtitles(jobNumber, run->source, pictureSubtitles);
        if (!self)
            co_return false;
        job = find(jobNumber);
        if (const std::optional<QString> shortfall = pictureSubtitlesNotSavedText(
                static_cast<int>(pictureSubtitles.size()), static_cast<int>(run->sidecars.size()))) {
            // Replacing the original would lose the tracks that were not saved, so the job stops
            // and the sidecars already written go to the trash. `keepPartial` is still false here,
            // as no output exists yet.
            if (job->outputMode == TranscodeOutputMode::replaceOriginal) {
                logLine(kTranscodeQueueLog,
                        QStringLiteral("refused replace-original for %1 — %2").arg(run->source, *shortfall));
                co_await trashSidecars(run->sidecars);
                throw PelError(QStringLiteral("Kept your original: %1, and MP4 cannot hold them, so converting "
                                              "would lose them. Nothing was changed. Convert this file to MKV "
                                              "instead, which keeps them.")
                                   .arg(*shortfall));
            }
            // With a new version the original stays and still holds the tracks, so a note is
            // enough and the encode goes ahead.
            job->note =
                shortfall->left(1).toUpper() + shortfall->mid(1) + QStringLiteral(". The original still has them.");
            notifyChanged(jobNumber);
        }
    }
    // A remux is checked against its plan instead.
    // A cancel stops it with the encode.
    const std::optional<QFuture<void>> probeStop(run->cancel);
    // The probe starts with this call and runs beside the encode; the task is only awaited further
    // down.
    QCoro::Task<std::optional<Json>> sourceProbe =
        run->surgery ? noSourceProbe() : probeForVerification(run->tools, run->source, probeStop);
    run->output = find(jobNumber)->outputPath;
    const std::optional<QString> preset = find(jobNumber)->audioPreset;
    int code = 0;
    // An encode error is held here instead of leaving at once, because the probe must be awaited
    // first and that cannot be done inside the catch block.
    std::exception_ptr encodeFailure;
    try {
        if (run->surgery) {
            const QStringList remux = trackSurgeryRemuxArgs(run->source, run->output, *run->plan);
            code = co_await m_setup.engine->run(remux, observer, run->cancel, run->source, run->output);
        } else {
            code = co_await m_setup.engine->transcode(*run->profile, run->source, run->output, preset, run->cancel,
                                                      run->caps, run->inventory, observer, hdr);
        }
    } catch (...) {
        encodeFailure = std::current_exception();
    }
    // Awaited before any way out of the job, so the probe never outlives
    // it; it is long done by the time an encode ends.
    run->sourceFacts = co_await std::move(sourceProbe);
    if (encodeFailure)
        std::rethrow_exception(encodeFailure);
    if (!self)
        co_return false;
    // Comes before the exit code is looked at: a stopped FFmpeg would otherwise count as a failed
    // encode and set off the software retry.
    if (co_await endedByCancel(run))
        co_return false;
    job = find(jobNumber);
    // Reported only after a clean exit with a hardware encoder, so a success in software says
    // nothing about the GPU.
    if (code == 0 && run->profile->useGpuAcceleration && m_setup.promoteEncoder &&
        isHardwareEncoder(run->profile->encoderFor(run->caps)))
        m_setup.promoteEncoder(run->profile->encoderFor(run->caps));
    // This and the next code are sorted out before the general failure branch, since a software
    // retry helps neither a missing FFmpeg nor a full drive.
    if (code == FfmpegEngine::kFfmpegMissing)
        throw PelError(
            QStringLiteral("FFmpeg is not installed — transcoding needs it. Install it from the "
                           "Dashboard (Install FFmpeg) and retry."));
    if (code == FfmpegEngine::kNoRoom)
        throw PelError(
            QStringLiteral("Not enough free space on the destination drive to write the result. Free "
                           "some space and retry."));
    if (code != 0) {
        // Set before the throws below, so what FFmpeg wrote is kept when the job fails for good.
        run->keepPartial = true;
        // Without GPU use there is no second way to encode, so the first failure is final.
        if (!run->profile->useGpuAcceleration)
            throw PelError(QStringLiteral("FFmpeg exited with code %1").arg(code));
        if (!run->caps.softwareEncoderFor(run->profile->codec()))
            throw PelError(QStringLiteral("The graphics card encoder failed (exit %1). ").arg(code) +
                           missingEncoderMessage(run->profile->codec()));
        logLine(kTranscodeQueueLog,
                QStringLiteral("GPU encode failed (exit %1), retrying with software encoder").arg(code));
        // Clears what the first attempt left on the job, so the retry does not start with an old
        // percentage or size.
        job->errorMessage.reset();
        job->progress = 0;
        job->projectedSizeBytes.reset();
        // The retry writes to the same path, so the failed attempt's file is removed first.
        removeFile(run->output);
        const TranscodeProfile software = run->profile->withoutGpu();
        // The software encoder may be unable to keep HDR even if the GPU one could. The loss is
        // only marked here and travels on into the exchange or the new version's record.
        if (hdrLossMessage(software.encoderFor(run->caps), software, hdr)) {
            job->hdrLost = true;
            notifyChanged(jobNumber);
        }
        const int second = co_await m_setup.engine->transcode(software, run->source, run->output, preset, run->cancel,
                                                              run->caps, run->inventory, observer, hdr);
        if (!self)
            co_return false;
        if (co_await endedByCancel(run))
            co_return false;
        // `keepPartial` is still true at this point, so the second attempt's output is kept as
        // well.
        if (second != 0)
            throw PelError(QStringLiteral("FFmpeg failed with both GPU (exit %1) and software (exit %2) encoders")
                               .arg(code)
                               .arg(second));
        // The later checks must measure the copy against the settings that produced it, and the
        // failed first attempt no longer counts.
        run->profile = software;
        run->keepPartial = false;
    }
    step("encoded");
    co_return true;
}

// Runs from the cheapest check to the dearest: the file exists, is not empty, is sound in
// structure, matches its plan or profile, and, when it is to replace the original, has lost no
// tracks. A failed check throws, and `runJob` then fails the job while the original is still
// untouched.
QCoro::Task<bool> TranscodeQueueService::checkCopy(std::shared_ptr<JobRun> run)
{
    QPointer<TranscodeQueueService> self(this);
    const int jobNumber = run->jobNumber;
    TranscodeJob* job = find(jobNumber);
    // Nothing touches the original before the copy has passed every check.
    if (!QFileInfo(run->output).isFile())
        throw PelError(QStringLiteral("Output file was not created"));
    job->outputSizeBytes = QFileInfo(run->output).size();
    // Set once a file is known to exist, so every refusal below keeps it. An empty one is still
    // deleted by `keepPartialOutput`.
    run->keepPartial = true;
    if (*job->outputSizeBytes == 0)
        throw PelError(QStringLiteral("Output file is empty (0 bytes)"));
    if (run->tools.ffprobe.isEmpty() || run->tools.ffmpeg.isEmpty())
        throw PelError(
            QStringLiteral("Kept your original: PEL could not check the converted file without "
                           "FFmpeg. The converted file is still on disk if you want to check it "
                           "yourself."));
    // The same check the library runs on its files: a copy whose end
    // cannot be read, or that holds far too little for its length, is no
    // copy to put in the original's place.
    const IntegrityCheckResult integrity =
        co_await IntegrityService(m_setup.ffprobe, m_setup.probeLimit, m_setup.children).hashFile(run->output);
    if (!self)
        co_return false;
    job = find(jobNumber);
    // Only a structural error stops the job here; any other status passes on to the checks below.
    if (integrity.status == IntegrityStatus::structuralError)
        throw PelError(QStringLiteral("Output failed structural integrity check: ") +
                       integrity.detail.value_or(QStringLiteral("the file could not be read")));
    if (run->surgery) {
        run->after = co_await readStreams(run->output);
        if (!self)
            co_return false;
        job = find(jobNumber);
        // Starts as a failure, so a copy whose streams cannot be read is refused. A successful
        // read replaces it with the comparison's answer, which is empty when plan and copy agree.
        std::optional<QString> wrong = QStringLiteral("could not be read back");
        if (run->after)
            wrong = surgeryMismatchText(*run->after, *run->plan, *run->before);
        if (wrong) {
            logLine(kTranscodeQueueLog, QStringLiteral("refused track surgery on %1 — %2").arg(run->source, *wrong));
            throw PelError(QStringLiteral("Kept your original: the new file %1. Nothing was replaced. The new "
                                          "file is kept if you want to look at it.")
                               .arg(*wrong));
        }
    }
    std::optional<QString> problem;
    // Surgery has been compared with its plan above and has no source probe to go by.
    if (!run->surgery)
        problem = co_await verifyTranscodeOutput(run->tools, run->sourceFacts, run->output, *run->profile);
    if (!self)
        co_return false;
    job = find(jobNumber);
    if (problem) {
        logLine(kTranscodeQueueLog, QStringLiteral("refused replace-original for %1 — %2").arg(run->source, *problem));
        throw PelError(*problem);
    }
    // A new version leaves the original in place, so missing tracks cost nothing there and this
    // comparison is skipped.
    if (!run->surgery && job->outputMode == TranscodeOutputMode::replaceOriginal) {
        // Without knowing what the source held, nothing can say the copy
        // kept it all.
        std::optional<TrackInventory> sourceTracks = run->inventory;
        // Falls back on the probe made during the encode if no inventory was read beforehand.
        if (!sourceTracks && run->sourceFacts && run->sourceFacts->contains("streams")) {
            // Unreadable probe data is logged and leaves the source tracks unknown, which the next
            // test turns into a refusal.
            try {
                sourceTracks = TrackInventory::fromProbe(*run->sourceFacts);
            } catch (const std::exception& error) {
                logLine(kTranscodeQueueLog,
                        QStringLiteral("unreadable tracks of %1: %2").arg(run->source, errorText(error)));
            }
        }
        if (!sourceTracks) {
            logLine(kTranscodeQueueLog, QStringLiteral("refused replace-original for %1 — the source could not be "
                                                       "probed")
                                            .arg(run->source));
            throw PelError(QStringLiteral(
                "Kept your original: PEL could not read what was in it, so it cannot tell whether the converted "
                "file kept everything. The converted file is still on disk if you want to check it yourself."));
        }
        std::optional<TrackInventory> outputTracks;
        if (m_setup.inventoryFor)
            outputTracks = co_await m_setup.inventoryFor(run->output);
        if (!self)
            co_return false;
        // A second way to read the copy, for when the inventory callback is missing or gives
        // nothing.
        if (!outputTracks) {
            const std::optional<StreamReadout> readBack = co_await readStreams(run->output);
            if (!self)
                co_return false;
            if (readBack)
                outputTracks = readBack->tracks;
        }
        job = find(jobNumber);
        if (outputTracks) {
            if (const std::optional<QString> missing = missingTracksText(*sourceTracks, *outputTracks, *run->profile,
                                                                         static_cast<int>(run->sidecars.size()))) {
                logLine(kTranscodeQueueLog,
                        QStringLiteral("refused replace-original for %1 — %2").arg(run->source, *missing));
                throw PelError(QStringLiteral("Kept your original: the converted file is missing %1. Nothing "
                                              "was replaced. The converted file is still on disk if you want to "
                                              "look at it.")
                                   .arg(*missing));
            }
        }
    }
    step("verified");
    co_return true;
}

// The original moved aside as its policy says and the copy put under its
// name, with the library, the NFO and the servers told.
QCoro::Task<bool> TranscodeQueueService::putCopyInPlace(std::shared_ptr<JobRun> run)
{
    QPointer<TranscodeQueueService> self(this);
    const int jobNumber = run->jobNumber;
    TranscodeJob* job = find(jobNumber);
    const QFileInfo in(run->source);
    // The copy takes the original's folder and base name with the new container's extension:
    // "Film.avi" encoded to mkv becomes "Film.mkv".
    QString finalPath = in.path() + u'/' + in.completeBaseName() + u'.' + run->profile->outputContainer;
    PathLease lease;
    // If the name stays the same, exactly that path must be locked, so a busy lock is waited for:
    // 50 tries, 100 ms apart, about five seconds. No other name would do, as the copy is to stand
    // where the original stood.
    if (samePath(finalPath, run->source)) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (std::optional<PathLease> taken = m_setup.locks->tryAcquire(finalPath)) {
                lease = std::move(*taken);
                break;
            }
            // Awaiting a timer yields to the event loop, so the interface keeps running while the
            // lock is busy.
            QTimer timer;
            timer.start(100);
            co_await timer;
            if (!self)
                co_return false;
        }
        if (!lease.isHeld())
            throw PelError(QStringLiteral("Another task was writing \"%1\" at the same moment, so the "
                                          "converted copy was not put in its place. The original is "
                                          "unchanged.")
                               .arg(QFileInfo(finalPath).fileName()));
    } else {
        lease = co_await m_setup.locks->acquireFreeSibling(finalPath);
        // The lock service picks the free name, which may differ from the one asked for, so the
        // path is read back from the lease.
        finalPath = lease.path();
    }
    std::optional<QString> mount;
    const OriginalsPolicy policy = find(jobNumber)->originalsPolicy;
    // Only these two policies name a place in the database; the others go into the exchange
    // without a mount path.
    if (policy.retention == OriginalRetention::moveToTier || policy.retention == OriginalRetention::moveToSource) {
        const std::optional<qint64> id =
            policy.retention == OriginalRetention::moveToTier ? policy.storageTierId : policy.storageSourceId;
        const db::Table table = policy.retention == OriginalRetention::moveToTier ? db::tables::storageTiers
                                                                                  : db::tables::storageSourceConfigs;
        if (id) {
            const db::QueryResult rows = co_await db::mountPathOf(*m_setup.database, table, *id);
            if (!rows.rows.empty() && !rows.rows[0][0].isNull())
                mount = rows.rows[0][0].text();
        }
        // A missing id or row does not fail the job; the plan is made without a mount.
        if (!mount)
            logLine(kTranscodeQueueLog,
                    QStringLiteral("%1 %2 not found, falling back to _originals")
                        .arg(policy.retention == OriginalRetention::moveToTier ? QStringLiteral("tier")
                                                                               : QStringLiteral("source"))
                        .arg(id.value_or(0)));
    }
    if (!self)
        co_return false;
    job = find(jobNumber);
    // Captures plain copies, because it runs on a pool thread and must not reach into the job or
    // the service.
    std::function<TranscodeExchange()> plan = [source = run->source, output = run->output, finalPath, policy, mount] {
        return planExchange(source, output, finalPath, policy, mount);
    };
    TranscodeExchange exchange = co_await runInPool(std::move(plan));
    if (!self)
        co_return false;
    job = find(jobNumber);
    exchange.jobId = job->id;
    exchange.sourceLabel = sourceLabelOf(*job);
    exchange.profileName = job->profileName;
    exchange.hdrLost = job->hdrLost;
    // Without preferences the exchange keeps its own default retention.
    if (m_setup.preferences)
        exchange.retention = media::preservedOriginalsRetentionFor(*m_setup.preferences, QStringLiteral("transcoder"));
    const ExchangeStepHook hook = m_setup.step;
    OriginalOutcome outcome;
    // Caught so that the lease is given back on success and failure alike before the error goes
    // on.
    std::exception_ptr failed;
    try {
        outcome = co_await exchangeOriginal(*m_setup.database, m_setup.journal, exchange, hook, m_setup.trash);
    } catch (...) {
        failed = std::current_exception();
    }
    lease.release();
    if (failed)
        std::rethrow_exception(failed);
    if (!self)
        co_return false;
    job = find(jobNumber);
    job->outputPath = finalPath;
    // From here the copy is the library's file. Were this still true, a failure in a later step
    // would send the finished copy to the trash as a partial one.
    run->keepPartial = false;
    co_await updateTranscodedLibraryRows(*m_setup.database, run->source, finalPath);
    // A remux changed only the tracks: they are read back at once, so
    // the file stays in the lists that go by them.
    if (run->surgery && run->after)
        co_await refreshTrackColumns(*m_setup.database, lexicalCanonicalPath(finalPath), run->after->tracks);
    if (!self)
        co_return false;
    co_await autoWriteNfoAfterTranscode(*m_setup.database, m_setup.preferences, nullptr, finalPath);
    // Servers are asked after films and unknown files; episodes are left to their shows' own scans.
    bool episode = false;
    try {
        const QString canonical = lexicalCanonicalPath(finalPath);
        const db::QueryResult rows = co_await db::episodeRowAt(*m_setup.database, canonical);
        episode = !rows.rows.empty();
    } catch (const std::exception& error) {
        logLine(kTranscodeQueueLog, QStringLiteral("rescan-schedule failed: ") + errorText(error));
        // If the lookup fails, the file is treated as an episode, so no rescan is asked for on a
        // guess.
        episode = true;
    }
    if (!self)
        co_return false;
    if (!episode)
        scheduleServerRescan();
    job = find(jobNumber);
    co_return true;
}

// The copy kept beside the original as a version of it.
QCoro::Task<bool> TranscodeQueueService::recordNewVersion(std::shared_ptr<JobRun> run)
{
    QPointer<TranscodeQueueService> self(this);
    const int jobNumber = run->jobNumber;
    TranscodeJob* job = find(jobNumber);
    // The copy has passed its checks, so a database error below may fail the job but must not move
    // the finished file to the trash.
    run->keepPartial = false;
    const bool episode = co_await addLibraryRowForVersion(*m_setup.database, m_setup.preferences, run->source,
                                                          run->output, job->outputSizeBytes);
    if (!self)
        co_return false;
    job = find(jobNumber);
    // Attached only when HDR was lost; otherwise the entry carries no details.
    Json details = Json::object();
    details["schemaVersion"] = 1;
    details["hdrLost"] = true;
    TrackRecordEntry created = makeTrackRecordEntry(
        run->source, run->output, change_type::transcodeCreate, sourceLabelOf(*job),
        job->hdrLost ? std::optional<QString>(QString::fromUtf8(dumpJson(details, -1))) : std::nullopt);
    // Not caught here: a failed write reaches `runJob` and fails the job.
    co_await m_setup.database->upsertTrackRecordEntry(created);
    if (!self)
        co_return false;
    if (!episode)
        scheduleServerRescan();
    co_return true;
}

// The job marked done, the completion notice sent and the audit entry written.
QCoro::Task<bool> TranscodeQueueService::announceCompletion(std::shared_ptr<JobRun> run)
{
    QPointer<TranscodeQueueService> self(this);
    const int jobNumber = run->jobNumber;
    TranscodeJob* job = find(jobNumber);
    // Marked done before anything is sent, so a failing notice or audit entry below is merely
    // logged and cannot undo the result.
    completeJob(*job);
    if (NotificationSink* notices = m_setup.notifications) {
        QVariantMap details;
        details.insert(QStringLiteral("file"), job->outputPath);
        details.insert(QStringLiteral("kind"), job->kind);
        try {
            co_await notices->notify(QStringLiteral("transcodeComplete"), details);
        } catch (const std::exception& error) {
            logLine(kTranscodeQueueLog, QStringLiteral("completion notice failed: ") + errorText(error));
        }
        if (!self)
            co_return false;
        // The job may have been removed from the list while the notice was being sent, and the
        // audit entry below needs it.
        job = find(jobNumber);
        if (!job)
            co_return false;
    }
    try {
        db::AuditLogEntry audit;
        audit.operation = run->surgery ? QStringLiteral("track_surgery") : QStringLiteral("transcode");
        audit.targetPath = job->outputPath;
        audit.timestamp = QDateTime::currentDateTime();
        // Reads "Transcoded Film.avi → Film.mkv (profile, old size → new size)"; an unknown output
        // size is written as zero bytes.
        audit.details =
            QStringLiteral("%1 %2 → %3 (%4, %5 → %6)")
                .arg(run->surgery ? QStringLiteral("Remuxed") : QStringLiteral("Transcoded"),
                     QFileInfo(run->source).fileName(), QFileInfo(job->outputPath).fileName(), job->profileName,
                     formatBytes(job->inputSizeBytes), formatBytes(job->outputSizeBytes.value_or(0)));
        co_await m_setup.database->upsertAuditLogEntry(audit);
    } catch (const std::exception& error) {
        logLine(kTranscodeQueueLog, QStringLiteral("audit log failed: ") + errorText(error));
    }
    co_return true;
}

// The outermost step of a started job. Exceptions derived from `std::exception` end here, so the
// clean-up below still runs and one failed job does not hold up the queue.
QCoro::Task<> TranscodeQueueService::runStartedJob(int jobNumber, QFuture<void> cancel)
{
    QPointer<TranscodeQueueService> self(this);
    try {
        // Without a capabilities callback the job runs with an empty set.
        GpuCapabilities caps = GpuCapabilities::empty();
        if (m_setup.capabilities)
            caps = co_await m_setup.capabilities();
        if (!self)
            co_return;
        co_await runJob(jobNumber, caps, cancel);
    } catch (const std::exception& error) {
        logLine(kTranscodeQueueLog, QStringLiteral("job %1 stopped: %2").arg(jobNumber).arg(errorText(error)));
        if (self)
            if (TranscodeJob* job = find(jobNumber);
                job && (job->status == TranscodeStatus::running || job->status == TranscodeStatus::queued)) {
                failJob(*job, errorText(error));
                notifyChanged();
            }
    }
    if (!self)
        co_return;
    // Sent while the job still counts as running and still has its load figures; both are cleared
    // just below.
    if (const TranscodeJob* job = find(jobNumber))
        emit jobFinished(*job);
    m_running.remove(jobNumber);
    m_cancels.remove(jobNumber);
    // Looked up again, as a slot connected to `jobFinished` may have changed the list.
    if (TranscodeJob* job = find(jobNumber)) {
        job->encoderLoadPercent.reset();
        job->decoderLoadPercent.reset();
    }
    alignLoadPoller();
    // Comes last, because the next job can only take the slot once this one has left `m_running`.
    pump();
}

// Extracts the tracks one after another and returns the files that were really written. A failed
// track is skipped and not thrown, so the caller judges the shortfall by comparing counts.
QCoro::Task<QStringList> TranscodeQueueService::extractPictureSubtitles(int jobNumber, QString source,
                                                                        QList<MediaTrack> tracks)
{
    QPointer<TranscodeQueueService> self(this);
    QStringList written;
    const TranscodeJob* job = find(jobNumber);
    if (!job)
        co_return written;
    const QString folder = QFileInfo(job->outputPath).path();
    const QString label = sourceLabelOf(*job);
    for (const MediaTrack& track : tracks) {
        // Named inside the loop, after the previous file is on disk, so two English tracks become
        // ".eng.mks" and ".eng.2.mks".
        const QString sidecar = subtitleSidecarPath(folder, source, track.language);
        const QStringList args = subtitleExtractArgs(source, track.index, sidecar);
        const int code = co_await m_setup.engine->run(args);
        if (!self)
            co_return written;
        // A zero exit code alone is not enough; the file must also exist and hold at least one
        // byte.
        if (code == 0 && QFileInfo(sidecar).isFile() && QFileInfo(sidecar).size() >= 1) {
            written << sidecar;
            try {
                // A sidecar stays in the result even if its record cannot be written, because the
                // subtitles themselves are saved.
                TrackRecordEntry entry =
                    makeTrackRecordEntry(source, sidecar, change_type::transcodeExtractSubtitle, label);
                co_await m_setup.database->upsertTrackRecordEntry(entry);
            } catch (const std::exception& error) {
                logLine(kTranscodeQueueLog, QStringLiteral("could not record %1: %2").arg(sidecar, errorText(error)));
            }
            if (!self)
                co_return written;
            continue;
        }
        logLine(kTranscodeQueueLog,
                QStringLiteral("subtitle extract failed (stream %1, exit %2)").arg(track.index).arg(code));
        // Removes the leftover of a failed extract, which also frees the name for the next track
        // in that language.
        if (QFileInfo::exists(sidecar))
            removeFile(sidecar);
    }
    co_return written;
}

QCoro::Task<> TranscodeQueueService::trashSidecars(QStringList sidecars)
{
    QStringList roots;
    // Without the library roots the move is still tried, with an empty list.
    try {
        for (const db::LibraryRoot& root : co_await m_setup.database->allLibraryRoots())
            roots << root.path;
    } catch (const std::exception& error) {
        logLine(kTranscodeQueueLog, QStringLiteral("library roots unavailable: ") + errorText(error));
    }
    for (const QString& sidecar : sidecars) {
        std::function<void()> move = [sidecar, roots] { moveIntoTrashFolder(sidecar, roots); };
        // Caught file by file, so one sidecar that cannot be moved does not keep the others from
        // the trash.
        try {
            co_await runInPool(std::move(move));
        } catch (const std::exception& error) {
            logLine(kTranscodeQueueLog, QStringLiteral("sidecar %1 stays — %2").arg(sidecar, errorText(error)));
        }
    }
}

// True when the cancel future has finished, after marking the job cancelled and putting its
// partial output away. It also answers true if the service went away meanwhile, so the caller
// leaves without touching members.
QCoro::Task<bool> TranscodeQueueService::endedByCancel(std::shared_ptr<JobRun> run)
{
    if (!run->cancel.isFinished())
        co_return false;
    QPointer<TranscodeQueueService> self(this);
    find(run->jobNumber)->status = TranscodeStatus::cancelled;
    co_await keepPartialOutput(run->jobNumber);
    if (self)
        notifyChanged();
    co_return true;
}

// Puts away what an unfinished job left behind and notes its place and size on the job. Used after
// a cancel and after a failure with `keepPartial` set.
QCoro::Task<> TranscodeQueueService::keepPartialOutput(int jobNumber)
{
    TranscodeJob* job = find(jobNumber);
    if (!job)
        co_return;
    // Copied, because the job is looked up again after the wait and may be gone by then.
    const QString output = job->outputPath;
    // No library row stays for a copy that never finished, wherever the
    // file itself goes.
    QPointer<TranscodeQueueService> self(this);
    co_await dropUnfinishedOutputRows(m_setup.database, output, job->inputPath);
    if (!self)
        co_return;
    job = find(jobNumber);
    if (!job)
        co_return;
    const QFileInfo info(output);
    if (!info.isFile())
        co_return;
    // An empty file has nothing to look at or restore, so it is deleted outright.
    if (info.size() == 0) {
        removeFile(output);
        co_return;
    }
    // Noted before the move, so that if trashing fails the job still points at the file where it
    // lies.
    job->partialOutputPath = output;
    job->partialOutputSize = info.size();
    // Into the trash, so that a half-written copy (a new version carries its
    // final name) is neither indexed nor taken for a finished one; it can
    // still be restored from there.
    std::optional<QString> trashed;
    try {
        trashed = co_await trashUnfinishedOutput(m_setup.trash, m_setup.database, output, QStringLiteral("Trash"));
    } catch (const std::exception& error) {
        logLine(kTranscodeQueueLog, QStringLiteral("partial output for job %1 stays in place — %2: %3")
                                        .arg(jobNumber)
                                        .arg(output, errorText(error)));
        co_return;
    }
    if (!self)
        co_return;
    job = find(jobNumber);
    // Overwritten only when the move reported a new place; otherwise the path noted above stands.
    if (job && trashed)
        job->partialOutputPath = *trashed;
}

// Stores the new track list along with the codec and channel count of the first audio track, or
// null where there is none or the value is unknown. Errors are logged and not passed on, as the
// copy is already in place and the job should not fail over these columns.
QCoro::Task<> refreshTrackColumns(db::AppDatabase& database, QString path, TrackInventory tracks)
{
    try {
        const QList<MediaTrack> audio = tracks.audioTracks();
        const db::Value codec =
            audio.isEmpty() || audio[0].codec.isEmpty() ? db::Value(nullptr) : db::Value(audio[0].codec);
        const db::Value channels =
            audio.isEmpty() || !audio[0].channels ? db::Value(nullptr) : db::Value(qint64(*audio[0].channels));
        co_await db::refreshLibraryTrackColumns(database, path, tracks.toJson(), codec, channels);
    } catch (const std::exception& error) {
        logLine(kTranscodeQueueLog, QStringLiteral("track refresh failed for %1: %2").arg(path, errorText(error)));
    }
}

}  // namespace pel
