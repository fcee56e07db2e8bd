// SPDX-License-Identifier: GPL-3.0-or-later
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

// Named, not anonymous: its values live in coroutine frames.
namespace transcode_queue {

// Runs the list of conversion jobs held in the queue state. enqueue turns away duplicates,
// createJob probes the file and fills in the job, queueNewJob appends and saves it, and pump hands
// waiting jobs to runStartedJob up to the limit. A running job is stopped through the promise kept
// for it in `m_cancels`. Jobs are known by number: a pointer from find is good only while the list
// is unchanged, so code looks the job up again after a wait. The free functions convert jobs to
// rows and back, and check a finished output against its source.
QString modeName(TranscodeOutputMode mode)
{
    return mode == TranscodeOutputMode::spawnVersion ? QStringLiteral("spawnVersion")
                                                     : QStringLiteral("replaceOriginal");
}

QString tagText(const std::optional<QString>& tag)
{
    return tag.value_or(QString());
}

QString sourceLabelOf(const TranscodeJob& job)
{
    return job.kind == QLatin1String("trackSurgery") ? QStringLiteral("Dazev Avezizi") : QStringLiteral("Transcode");
}

void completeJob(TranscodeJob& job)
{
    job.status = TranscodeStatus::completed;
    job.completedAt = QDateTime::currentDateTime();
    job.progress = 1.0;
}

// Leaves progress and completedAt alone, so a failed job keeps the progress it had reached.
void failJob(TranscodeJob& job, const QString& message)
{
    job.status = TranscodeStatus::failed;
    job.errorMessage = message;
}

// Brings the spellings of one codec to one display name, so `h265` and `HEVC` both give "HEVC". A
// codec outside the list is just put in capitals, so `mpeg2video` gives "MPEG2VIDEO".
QString codecName(const QString& codec)
{
    const QString c = codec.toLower();
    if (c == QLatin1String("hevc") || c == QLatin1String("h265"))
        return QStringLiteral("HEVC");
    if (c == QLatin1String("h264") || c == QLatin1String("avc"))
        return QStringLiteral("H.264");
    if (c == QLatin1String("av1"))
        return QStringLiteral("AV1");
    if (c == QLatin1String("vp9"))
        return QStringLiteral("VP9");
    return codec.toUpper();
}

// ffprobe's streams and format of a file as JSON, or none; a finished `stop`
// kills the probe.
QCoro::Task<std::optional<Json>> probeJson(QString ffprobe, QString path, ChildProcesses* children,
                                           std::optional<QFuture<void>> stop = std::nullopt)
{
    // With a stop that has already come, no process is started at all.
    if (stop && stop->isFinished())
        co_return std::nullopt;
    // Lives in the coroutine's frame, since the started callback below holds a reference to it.
    QFutureWatcher<void> stopWatch;
    ToolRun run;
    run.executable = ffprobe;
    run.arguments = {QStringLiteral("-v"),
                     QStringLiteral("error"),
                     QStringLiteral("-print_format"),
                     QStringLiteral("json"),
                     QStringLiteral("-show_streams"),
                     QStringLiteral("-show_format"),
                     path};
    run.children = children;
    if (stop)
        run.started = [&stopWatch, stop](QProcess& process) {
            // Tied to the process, which ends before this frame does.
            QObject::connect(&stopWatch, &QFutureWatcher<void>::finished, &process, [&process] { process.kill(); });
            // Set after the connection is made, so a stop that finishes in between still reaches
            // the kill.
            stopWatch.setFuture(*stop);
        };
    try {
        const ToolRunResult result = co_await runTool(std::move(run));
        // A probe that timed out or ended with an error code gives none, even if it had already
        // printed something.
        if (result.exitCode != 0 || result.timedOut)
            co_return std::nullopt;
        const std::optional<Json> parsed = parseJson(result.output);
        co_return parsed;
    } catch (const std::exception& error) {
        logLine(kTranscodeQueueLog, QStringLiteral("ffprobe of %1 failed: %2").arg(path, errorText(error)));
        co_return std::nullopt;
    }
}

std::optional<double> durationOf(const Json& probe)
{
    if (!probe.contains("format") || !probe.at("format").contains("duration"))
        return std::nullopt;
    bool ok = false;
    // ffprobe writes the duration as text inside its JSON, such as "5400.040000", so it goes
    // through a conversion that can fail.
    const double d = fromJson(probe.at("format").at("duration")).toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// ffprobe lists cover art as a video stream with `attached_pic` set to 1. Leaving it out means a
// film with a cover counts 1 and a file with just the cover counts 0, so compareWithSource can
// tell that the film itself is missing.
int streamCount(const Json& probe, const char* type)
{
    int n = 0;
    if (probe.contains("streams"))
        for (const Json& s : probe.at("streams"))
            if (s.value("codec_type", std::string()) == type &&
                !(s.contains("disposition") && s.at("disposition").value("attached_pic", 0) == 1))
                ++n;
    return n;
}

// Decodes a stretch of the file and reports whether FFmpeg met an error.
QCoro::Task<bool> decodes(QString ffmpeg, QStringList arguments, ChildProcesses* children)
{
    ToolRun run;
    run.executable = ffmpeg;
    run.arguments = QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-xerror")} + arguments;
    run.children = children;
    run.keepStandardOutput = false;
    try {
        const ToolRunResult result = co_await runTool(std::move(run));
        // With `-v error` whatever reaches the error output is a complaint, so a run with exit
        // code 0 still counts as failed once it has printed something there.
        co_return result.exitCode == 0 && !result.timedOut && result.errorOutput.trimmed().isEmpty();
    } catch (const std::exception&) {
        co_return false;
    }
}

// Length and tracks of the output against the source's; the problem or none.
std::optional<QString> compareWithSource(const Json& source, const Json& out, const TranscodeProfile& profile)
{
    const std::optional<double> outSeconds = durationOf(out);
    const std::optional<double> sourceSeconds = durationOf(source);
    if (sourceSeconds && *sourceSeconds > 0) {
        // Containers round their lengths differently; a cut-short file is
        // off by far more than this.
        const double allowed = std::max(1.0, *sourceSeconds * 0.02);
        if (!outSeconds || std::abs(*outSeconds - *sourceSeconds) > allowed)
            return QStringLiteral(
                       "Kept your original: the converted file is %1 long but the original is %2 s. "
                       "Nothing was replaced. The converted file is still on disk if you want to look at "
                       "it.")
                .arg(outSeconds ? QString::number(*outSeconds, 'f', 1) + QStringLiteral(" s")
                                : QStringLiteral("of unknown length"),
                     QString::number(*sourceSeconds, 'f', 1));
    }
    // Audio and subtitle tracks are counted for a replace by missingTracksText.
    Q_UNUSED(profile);
    // Losing one of several video streams passes, losing the last one does not. A source without
    // video asks for none.
    const int videoIn = streamCount(source, "video"), videoOut = streamCount(out, "video");
    if (videoIn > 0 && videoOut == 0)
        return QStringLiteral(
            "Kept your original: the converted file is missing its video. Nothing was replaced. The "
            "converted file is still on disk if you want to look at it.");
    return std::nullopt;
}

// The jobs a clearing takes: finished ones, or failed ones only.
bool clearedBy(const TranscodeJob& job, bool failedOnly)
{
    return failedOnly ? job.status == TranscodeStatus::failed : job.isFinal();
}

// A folder of the path, not its last part, is the program's trash.
bool isInTrashFolderPath(const QString& path)
{
    // The loop stops before the last part: `/v/.pel-trash/a.mkv` is in the trash, while
    // `/v/.pel-trash` itself is not.
    const QStringList parts = QDir::cleanPath(path).split(u'/');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (parts[i] == QLatin1String(".pel-trash"))
            return true;
    return false;
}

}  // namespace transcode_queue

using namespace transcode_queue;

std::optional<TrackPlan> TranscodeQueueService::decodeTrackPlan(const TranscodeJob& job)
{
    if (!job.surgeryJson || job.surgeryJson->isEmpty())
        return std::nullopt;
    return TrackPlan::fromJson(*job.surgeryJson);
}

QCoro::Task<std::optional<StreamReadout>> TranscodeQueueService::readStreams(QString path)
{
    const std::optional<QString> ffprobe = m_setup.ffprobe ? m_setup.ffprobe() : std::nullopt;
    if (!ffprobe)
        co_return std::nullopt;
    const std::optional<Json> probe = co_await probeJson(*ffprobe, path, m_setup.children);
    // Valid JSON that is not an object is treated like no answer, so fromProbe is handed an
    // object.
    if (!probe || !probe->is_object()) {
        logLine(kTranscodeQueueLog,
                QStringLiteral("could not read the streams of %1: no readable ffprobe answer").arg(path));
        co_return std::nullopt;
    }
    co_return StreamReadout::fromProbe(*probe);
}

// Appends the job before saving it, so that persist can find it by number and write its new row id
// back. The returned copy is read after resume and may therefore show a job that has already
// started; if the job has left the list by then, it is returned as it was queued.
QCoro::Task<TranscodeJob> TranscodeQueueService::queueNewJob(TranscodeJob job)
{
    QPointer<TranscodeQueueService> self(this);
    m_setup.state->mutableJobs().append(job);
    co_await persist(job.jobNumber);
    // The service may be destroyed while the save waits. Its members are not touched after that,
    // and the caller gets Cancelled.
    if (!self)
        throw Cancelled(QStringLiteral("The transcode queue closed"));
    notifyChanged();
    resume();
    const TranscodeJob* now = find(job.jobNumber);
    TranscodeJob result = now ? *now : job;
    co_return result;
}

// Takes a shorter way than enqueue: no probe, no HDR check and no duplicate check, so the source
// facts are not filled in. Two such jobs on one file can both be queued, and pump keeps them from
// running at the same time. The plan travels as JSON in `surgeryJson`, where decodeTrackPlan reads
// it back.
QCoro::Task<TranscodeJob> TranscodeQueueService::enqueueTrackSurgery(QString path, QString profileName, TrackPlan plan,
                                                                     OriginalsPolicy policy)
{
    if (!QFileInfo(path).isFile())
        throw PelError(QStringLiteral("Input file does not exist: ") + path);
    const TranscodeProfile profile = trackSurgeryProfile(path, profileName);
    TranscodeJob job;
    job.jobNumber = m_setup.state->takeJobNumber();
    job.inputPath = path;
    job.fileName = QFileInfo(path).fileName();
    job.outputPath = outputPathFor(path, profile, TranscodeOutputMode::replaceOriginal, std::nullopt);
    job.profileId = TranscodeProfile::kTrackSurgeryId;
    job.profileName = profileName;
    job.status = TranscodeStatus::queued;
    job.outputMode = TranscodeOutputMode::replaceOriginal;
    job.originalsPolicy = policy;
    job.inputSizeBytes = QFileInfo(path).size();
    job.kind = QStringLiteral("trackSurgery");
    job.surgeryJson = plan.toJson();
    job.queuedAt = QDateTime::currentDateTime();
    const TranscodeJob queued = co_await queueNewJob(job);
    co_return queued;
}

TranscodeSourceFacts parseSourceFacts(const QString& output)
{
    TranscodeSourceFacts facts;
    for (const QString& raw : output.split(u'\n')) {
        // Trimmed first, so a carriage return at the end of a line does not become part of the
        // codec name.
        const QString line = raw.trimmed();
        const QString value = line.section(u'=', -1);
        if (line.startsWith(QLatin1String("duration="))) {
            bool ok = false;
            const double d = value.toDouble(&ok);
            facts.durationSeconds = ok ? std::optional<double>(d) : std::nullopt;
        } else if (line.startsWith(QLatin1String("bit_rate="))) {
            bool ok = false;
            const qint64 b = value.toLongLong(&ok);
            // Bits become whole kilobits: 4567890 gives 4567. Zero and `N/A` leave the field
            // unset.
            if (ok && b > 0)
                facts.bitrateKbps = b / 1000;
        } else if (line.startsWith(QLatin1String("codec_name="))) {
            facts.codec = value;
        } else if (line.startsWith(QLatin1String("r_frame_rate="))) {
            const QStringList parts = value.split(u'/');
            // The rate comes as a fraction: `24000/1001` gives about 23.976. A zero denominator,
            // as in `0/0`, is turned away before the division, and a plain number counts as over
            // 1.
            bool okN = false, okD = true;
            const double n = parts.value(0).toDouble(&okN);
            const double d = parts.size() > 1 ? parts.value(1).toDouble(&okD) : 1.0;
            if (okN && okD && d > 0)
                facts.fps = n / d;
        } else if (line.startsWith(QLatin1String("height="))) {
            bool ok = false;
            const qint64 h = value.toLongLong(&ok);
            if (ok) {
                facts.height = h;
                // Heights fall into classes down to 720: 1600 lines give "1080p" and 800 give
                // "720p", while 576 gives "576p".
                facts.resolutionLabel = h >= 2160   ? QStringLiteral("4k")
                                        : h >= 1080 ? QStringLiteral("1080p")
                                        : h >= 720  ? QStringLiteral("720p")
                                                    : QString::number(h) + u'p';
            }
        }
    }
    return facts;
}

db::TranscodeQueueItem queueItemFromJob(const TranscodeJob& job)
{
    db::TranscodeQueueItem row;
    // 0 stands for a job that has no row yet; persistAll tells new rows from existing ones by it.
    row.id = job.id.value_or(0);
    row.inputPath = job.inputPath;
    row.outputPath = job.outputPath;
    row.profileId = job.profileId;
    row.profileName = job.profileName;
    row.status = enumName(job.status);
    row.outputMode = modeName(job.outputMode);
    row.versionTag = job.versionTag;
    row.progress = job.progress;
    row.speed = job.speed;
    row.errorMessage = job.errorMessage;
    row.inputSizeBytes = job.inputSizeBytes;
    row.outputSizeBytes = job.outputSizeBytes;
    row.startedAt = job.startedAt;
    row.completedAt = job.completedAt;
    row.queuedAt = job.queuedAt;
    row.audioPreset = job.audioPreset;
    row.sourceBitrateKbps = job.sourceBitrateKbps;
    row.sourceDurationSec = job.sourceDurationSec;
    row.sourceCodec = job.sourceCodec;
    row.sourceFps = job.sourceFps;
    row.sourceHeight = job.sourceHeight;
    row.kind = job.kind;
    row.surgeryJson = job.surgeryJson;
    row.hdrLost = job.hdrLost;
    return row;
}

// Builds a job that starts over: it is queued with progress 0 whatever the row says, and the row's
// error, start time and output size are not taken along. The job number is not set here, because
// numbers come from the queue state; adoptPersisted assigns it.
TranscodeJob jobFromQueueItem(const db::TranscodeQueueItem& row)
{
    TranscodeJob job;
    job.id = row.id;
    job.inputPath = row.inputPath;
    job.outputPath = row.outputPath;
    job.profileId = row.profileId;
    job.profileName = row.profileName;
    job.versionTag = row.versionTag;
    job.audioPreset = row.audioPreset;
    job.kind = row.kind;
    job.surgeryJson = row.surgeryJson;
    job.hdrLost = row.hdrLost;
    job.queuedAt = row.queuedAt;
    job.sourceBitrateKbps = row.sourceBitrateKbps;
    job.sourceDurationSec = row.sourceDurationSec;
    job.durationSeconds = row.sourceDurationSec;
    job.sourceCodec = row.sourceCodec;
    job.sourceFps = row.sourceFps;
    job.sourceHeight = row.sourceHeight;
    job.status = TranscodeStatus::queued;
    job.progress = 0;
    // modeName wrote this text. Anything but an exact `replaceOriginal` becomes a new version, so
    // an unknown text does not lead to an original being replaced.
    job.outputMode = row.outputMode == QLatin1String("replaceOriginal") ? TranscodeOutputMode::replaceOriginal
                                                                        : TranscodeOutputMode::spawnVersion;
    job.inputSizeBytes = row.inputSizeBytes.value_or(0);
    job.fileName = QFileInfo(row.inputPath).fileName();
    return job;
}

// Steps are powers of 1024, with one decimal up to MB and two for GB: 1536 gives "1.5 KB" and
// 1610612736 gives "1.50 GB".
QString formatBytes(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1073741824)
        return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(bytes / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

QString missingEncoderMessage(const QString& codec)
{
    const QString c = codec.toLower();
    const QString name = codecName(codec);
    // For these codecs the text names the hardware that is needed; others get the plain sentence.
    // A single `arg` fills both `%1` places of the first text.
    if (c == QLatin1String("h264") || c == QLatin1String("avc") || c == QLatin1String("hevc") ||
        c == QLatin1String("h265"))
        return QStringLiteral("Converting to %1 needs an NVIDIA, Intel or AMD graphics card that can encode %1.")
            .arg(name);
    return QStringLiteral("This computer has no way to encode %1.").arg(name);
}

QCoro::Task<std::optional<Json>> probeForVerification(OutputVerification tools, QString path,
                                                      std::optional<QFuture<void>> stop)
{
    const std::optional<Json> probe = co_await probeJson(tools.ffprobe, path, tools.children, stop);
    co_return probe;
}

// Works out how many tracks the profile should have let through and names the kinds that fall
// short, for example "only 1 of 2 audio tracks and 2 of 3 subtitle tracks". More tracks than
// expected are not a problem.
std::optional<QString> missingTracksText(const TrackInventory& source, const TrackInventory& output,
                                         const TranscodeProfile& profile, int writtenSidecars)
{
    const int audioExpected =
        profile.audioHandling == AudioHandling::strip ? 0 : static_cast<int>(source.audioTracks().size());
    int subtitleExpected = 0;
    if (profile.subtitleHandling == SubtitleHandling::copy) {
        const int pictures = static_cast<int>(pictureSubtitleTracksToExtract(profile, source).size());
        // Picture subtitles written as files beside the video need not be inside it. The clamp
        // keeps the deduction within those tracks: with 5 subtitle tracks, 2 of them to extract
        // and 3 files written, 5 - 2 = 3 are expected in the output.
        subtitleExpected = static_cast<int>(source.subtitleTracks().size()) - std::clamp(writtenSidecars, 0, pictures);
    }
    QStringList phrases;
    const auto shortBy = [&phrases](int have, int expected, const char* kind) {
        if (have < expected)
            phrases << QStringLiteral("%1 of %2 %3 %4")
                           .arg(have)
                           .arg(expected)
                           .arg(QLatin1String(kind))
                           .arg(expected == 1 ? QStringLiteral("track") : QStringLiteral("tracks"));
    };
    shortBy(static_cast<int>(output.audioTracks().size()), audioExpected, "audio");
    shortBy(static_cast<int>(output.subtitleTracks().size()), subtitleExpected, "subtitle");
    if (phrases.isEmpty())
        return std::nullopt;
    return QStringLiteral("only ") + phrases.join(QStringLiteral(" and "));
}

QCoro::Task<std::optional<QString>> verifyTranscodeOutput(OutputVerification tools, std::optional<Json> source,
                                                          QString outputPath, TranscodeProfile profile)
{
    // One FFmpeg reads the file twice: its first half second decoded in full,
    // and the key frames of its last two seconds (a cut-short file already
    // fails on its length). It runs beside the probe, so the check costs
    // little next to the encode.
    // One decoder thread each: spinning up frame threads costs more than
    // these few frames.
    const QStringList both{QStringLiteral("-threads"),
                           QStringLiteral("1"),
                           QStringLiteral("-t"),
                           QStringLiteral("0.5"),
                           QStringLiteral("-i"),
                           outputPath,
                           QStringLiteral("-threads"),
                           QStringLiteral("1"),
                           QStringLiteral("-skip_frame"),
                           QStringLiteral("nokey"),
                           QStringLiteral("-sseof"),
                           QStringLiteral("-2"),
                           QStringLiteral("-i"),
                           outputPath,
                           QStringLiteral("-map"),
                           QStringLiteral("0:v:0?"),
                           QStringLiteral("-map"),
                           QStringLiteral("0:a?"),
                           QStringLiteral("-map"),
                           QStringLiteral("1:v:0?"),
                           QStringLiteral("-f"),
                           QStringLiteral("null"),
                           QStringLiteral("-")};
    // Both tasks start as soon as they are created, so the probe and the decode run side by side
    // and the awaits below just collect the answers. Both are awaited before any verdict, so
    // neither is still reading the file when the result is returned.
    QCoro::Task<std::optional<Json>> outProbe = probeJson(tools.ffprobe, outputPath, tools.children);
    QCoro::Task<bool> decoded = decodes(tools.ffmpeg, both, tools.children);
    const std::optional<Json> out = co_await std::move(outProbe);
    const bool decodesWell = co_await std::move(decoded);
    std::optional<QString> problem;
    // The first problem found is the one reported: unreadable, then wrong length or no video, then
    // not decodable. Without a source the comparison is left out.
    if (!out || !out->contains("format")) {
        problem = QString::fromLatin1("Output failed structural integrity check: ffprobe cannot read it");
        co_return problem;
    }
    if (source)
        problem = compareWithSource(*source, *out, profile);
    if (problem)
        co_return problem;
    if (!decodesWell)
        problem = QString::fromLatin1("Output failed structural integrity check: FFmpeg cannot decode it");
    co_return problem;
}

TranscodeQueueService::TranscodeQueueService(TranscodeQueueSetup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup))
{
    // Without a registry from outside the service makes its own, so `m_setup.locks` is set from
    // here on.
    if (!m_setup.locks) {
        m_ownLocks = std::make_unique<PathLockRegistry>();
        m_setup.locks = m_ownLocks.get();
    }
    connect(m_setup.state, &TranscodeQueueState::queueChanged, this, &TranscodeQueueService::queueChanged);
}

TranscodeQueueService::~TranscodeQueueService()
{
    // Finishing a promise is the stop signal for its job, whose runner was given the promise's
    // future in pump.
    for (const auto& promise : std::as_const(m_cancels))
        promise->finish();
}

TranscodeJob* TranscodeQueueService::find(int jobNumber)
{
    for (TranscodeJob& job : m_setup.state->mutableJobs())
        if (job.jobNumber == jobNumber)
            return &job;
    return nullptr;
}

const TranscodeJob* TranscodeQueueService::find(int jobNumber) const
{
    for (const TranscodeJob& job : m_setup.state->jobs())
        if (job.jobNumber == jobNumber)
            return &job;
    return nullptr;
}

bool TranscodeQueueService::autoStartPending() const
{
    return m_setup.state->autoStartPending();
}

QList<TranscodeJob> TranscodeQueueService::snapshot() const
{
    return m_setup.state->snapshot();
}

std::optional<TranscodeJob> TranscodeQueueService::job(int jobNumber) const
{
    const TranscodeJob* j = find(jobNumber);
    return j ? std::optional<TranscodeJob>(*j) : std::nullopt;
}

void TranscodeQueueService::step(const char* name) const
{
    if (m_setup.step)
        m_setup.step(QString::fromLatin1(name));
}

void TranscodeQueueService::publish()
{
    m_setup.state->publish();
}

// Tells listeners first and saves afterwards. Without a number the running jobs are saved, not the
// queued ones, so a new job needs a save of its own, as in queueNewJob.
void TranscodeQueueService::notifyChanged(std::optional<int> jobNumber)
{
    publish();
    // Started, not awaited: saves run on the database worker in the order
    // they were started, each from the job's state at its start.
    const auto save = [](QPointer<TranscodeQueueService> self, int number) -> QCoro::Task<> {
        // Service and number are parameters, not captures: parameters live in the coroutine's
        // frame, while captures would be gone together with the lambda.
        if (self)
            co_await self->persist(number);
    };
    if (jobNumber) {
        save(this, *jobNumber);
        return;
    }
    for (int number : std::as_const(m_running))
        save(this, number);
}

// Saves the row of one job and gives the job its row id after the first save. The row is built
// before the wait, so it holds the state at the call even if the job changes or leaves the list
// meanwhile. Database errors are logged and not thrown, so the job goes on without being saved.
QCoro::Task<> TranscodeQueueService::persist(int jobNumber)
{
    const TranscodeJob* job = find(jobNumber);
    if (!job || !m_setup.database)
        co_return;
    QPointer<TranscodeQueueService> self(this);
    db::TranscodeQueueItem row = queueItemFromJob(*job);
    const bool hadId = job->id.has_value();
    // Counts the saves under way. The matching decrement stands after the try, so a failed save is
    // counted down as well.
    ++m_saving;
    try {
        const qint64 id = co_await m_setup.database->upsertTranscodeQueueItem(row);
        if (!self)
            co_return;
        // Looked up again, as the list may have changed during the wait. An id that another save
        // has set meanwhile is kept.
        if (!hadId)
            if (TranscodeJob* now = find(jobNumber); now && !now->id)
                now->id = id;
    } catch (const std::exception& error) {
        logLine(kTranscodeQueueLog, QStringLiteral("_persistItem failed: ") + errorText(error));
    }
    if (self)
        --m_saving;
}

// Saves a copy of the list, taken at the start, within one transaction, so an error undoes the
// whole round instead of leaving part of the list written.
QCoro::Task<> TranscodeQueueService::persistAll()
{
    if (!m_setup.database)
        co_return;
    QPointer<TranscodeQueueService> self(this);
    const QList<TranscodeJob> jobs = m_setup.state->jobs();
    std::function<QCoro::Task<QList<qint64>>(db::AppDatabase&)> body =
        [jobs](db::AppDatabase& tx) -> QCoro::Task<QList<qint64>> {
        // Rows that exist are rewritten in one batch on the worker; only new
        // rows wait, one by one, for the ids they get.
        QList<qint64> ids(jobs.size(), 0);
        const std::function<void(db::WriteBatch&)> rewrite = [&jobs, &ids](db::WriteBatch& batch) {
            // `ids` runs parallel to `jobs`. An entry still 0 after this batch marks a job without
            // a row, which the loop below inserts.
            for (qsizetype i = 0; i < jobs.size(); ++i) {
                const db::TranscodeQueueItem row = queueItemFromJob(jobs[i]);
                if (row.id > 0) {
                    batch.updateById(row.toCompanion(), row.id);
                    ids[i] = row.id;
                }
            }
        };
        co_await tx.batch(rewrite);
        for (qsizetype i = 0; i < jobs.size(); ++i) {
            if (ids[i] > 0)
                continue;
            db::TranscodeQueueItem row = queueItemFromJob(jobs[i]);
            ids[i] = co_await tx.upsertTranscodeQueueItem(row);
        }
        co_return ids;
    };
    ++m_saving;
    try {
        const QList<qint64> ids = co_await m_setup.database->transaction<QList<qint64>>(std::move(body));
        if (!self)
            co_return;
        // Ids go back by job number and not by position, since jobs may have been added or removed
        // while the transaction ran.
        for (qsizetype i = 0; i < jobs.size() && i < ids.size(); ++i)
            if (TranscodeJob* now = find(jobs[i].jobNumber); now && !now->id)
                now->id = ids[i];
    } catch (const std::exception& error) {
        logLine(kTranscodeQueueLog, QStringLiteral("_persistItem failed: ") + errorText(error));
    }
    if (self)
        --m_saving;
}

// The first unfinished job for the path decides. Progress is clamped and rounded to whole percent,
// so 0.456 reads as 46%.
std::optional<QString> TranscodeQueueService::statusLabel(const QString& path) const
{
    for (const TranscodeJob& job : m_setup.state->jobs()) {
        if (!samePath(job.inputPath, path) || job.isFinal())
            continue;
        switch (job.status) {
            case TranscodeStatus::running:
                return QStringLiteral("Converting · %1%").arg(std::lround(std::clamp(job.progress * 100, 0.0, 100.0)));
            case TranscodeStatus::paused: return QStringLiteral("Paused");
            default: return QStringLiteral("Queued");
        }
    }
    // Covers the time in which enqueue is still probing the file and no job for it exists yet.
    if (m_startingPaths.contains(lexicalCanonicalPath(path)))
        return QStringLiteral("Starting…");
    return std::nullopt;
}

QStringList TranscodeQueueService::startingPaths() const
{
    // A QSet has no fixed order; sorting gives callers the same order for the same paths.
    QStringList paths(m_startingPaths.cbegin(), m_startingPaths.cend());
    paths.sort();
    return paths;
}

// Finds where the target's input has gone through earlier replacements. If an earlier job turned
// `a.avi` into `a.mkv`, a later job on `a.avi` gets `a.mkv`; a further replacement of `a.mkv`
// before the target is followed too. Gives nothing when no earlier job moved the file.
std::optional<QString> TranscodeQueueService::followThroughPath(const TranscodeJob& target) const
{
    QString current = target.inputPath;
    std::optional<QString> found;
    for (const TranscodeJob& job : m_setup.state->jobs()) {
        if (job.jobNumber == target.jobNumber)
            break;
        if (job.status == TranscodeStatus::completed && job.outputMode == TranscodeOutputMode::replaceOriginal &&
            samePath(job.inputPath, current) && !samePath(job.outputPath, current)) {
            current = job.outputPath;
            found = current;
        }
    }
    return found;
}

// Names the output in the input's folder. For `Film.2020.avi`, container mkv and a profile called
// "HEVC Small", a new version without a tag becomes `Film.2020 [HEVC-Small].mkv` and a replacement
// becomes `Film.2020_transcoding.mkv`, a working name beside the original.
QString TranscodeQueueService::outputPathFor(const QString& inputPath, const TranscodeProfile& profile,
                                             TranscodeOutputMode mode, const std::optional<QString>& versionTag) const
{
    const QFileInfo info(inputPath);
    const QString folder = info.path();
    const QString base = info.completeBaseName();
    const QString container = profile.outputContainer;
    QString name;
    if (mode == TranscodeOutputMode::spawnVersion) {
        QString tag = versionTag.value_or(QString());
        if (tag.isEmpty())
            tag = QString(profile.name).replace(u' ', u'-');
        name = base + QStringLiteral(" [") + tag + QStringLiteral("].") + container;
    } else {
        name = base + QStringLiteral("_transcoding.") + container;
    }
    // A name is taken by a file on disk or by the output of a listed job, which may not have
    // written its file yet.
    const auto taken = [this](const QString& path) {
        if (QFileInfo(path).isFile())
            return true;
        for (const TranscodeJob& job : m_setup.state->jobs())
            if (job.outputPath == path)
                return true;
        return false;
    };
    const QString first = folder + u'/' + name;
    if (!taken(first))
        return first;
    const QFileInfo nameInfo(name);
    // Numbering starts at 2, so the second `Film_transcoding.mkv` becomes `Film_transcoding
    // (2).mkv`.
    for (int n = 2; n <= 999; ++n) {
        const QString candidate =
            folder + u'/' + nameInfo.completeBaseName() + QStringLiteral(" (%1).").arg(n) + nameInfo.suffix();
        if (!taken(candidate))
            return candidate;
    }
    // Every numbered name is taken: a name no job or file can have yet.
    return folder + u'/' + nameInfo.completeBaseName() +
           QStringLiteral(" (%1).").arg(QDateTime::currentMSecsSinceEpoch()) + nameInfo.suffix();
}

QCoro::Task<TranscodeSourceFacts> TranscodeQueueService::probe(QString path)
{
    const std::optional<QString> ffprobe = m_setup.ffprobe ? m_setup.ffprobe() : std::nullopt;
    if (!ffprobe)
        co_return TranscodeSourceFacts{};
    ToolRun run;
    run.executable = *ffprobe;
    run.arguments = {QStringLiteral("-v"),
                     QStringLiteral("quiet"),
                     QStringLiteral("-print_format"),
                     QStringLiteral("default=noprint_wrappers=1"),
                     QStringLiteral("-show_entries"),
                     QStringLiteral("format=duration,bit_rate:stream=width,height,codec_name,r_frame_rate"),
                     QStringLiteral("-select_streams"),
                     QStringLiteral("v:0"),
                     path};
    run.limit = m_setup.probeLimit;
    run.children = m_setup.children;
    try {
        const ToolRunResult result = co_await runTool(std::move(run));
        // A probe that runs out of time gives empty facts instead of an error, so the file can
        // still be queued, just without an estimate.
        if (result.timedOut)
            co_return TranscodeSourceFacts{};
        co_return parseSourceFacts(QString::fromUtf8(result.output));
    } catch (const std::exception& error) {
        logLine(kTranscodeQueueLog, QStringLiteral("probe of %1 failed: %2").arg(path, errorText(error)));
        co_return TranscodeSourceFacts{};
    }
}

QCoro::Task<TranscodeJob> TranscodeQueueService::enqueue(QString inputPath, TranscodeOutputMode mode,
                                                         TranscodeProfile profile, std::optional<QString> versionTag,
                                                         EnqueueOptions options)
{
    const QString normal = lexicalCanonicalPath(inputPath);
    // The same file may be queued again for another profile, mode or tag; all four parts have to
    // match for a duplicate.
    const QString key =
        normal + u'|' + QString::number(profile.id) + u'|' + modeName(mode) + u'|' + tagText(versionTag);
    // A job enters the list after createJob has done its probing, so the pending keys cover the
    // time before. Nothing is awaited between this check and the inserts below, so two calls in
    // quick succession cannot both pass.
    bool duplicate = m_pendingKeys.contains(key);
    for (const TranscodeJob& job : m_setup.state->jobs())
        if (job.profileId == profile.id && job.outputMode == mode && tagText(job.versionTag) == tagText(versionTag) &&
            samePath(job.inputPath, inputPath) && job.isActive())
            duplicate = true;
    if (duplicate)
        throw AlreadyQueuedError(QStringLiteral("This file is already being converted (") +
                                 statusLabel(inputPath).value_or(QStringLiteral("Starting…")).toLower() + u')');
    m_startingPaths.insert(normal);
    m_pendingKeys.insert(key);
    publish();
    QPointer<TranscodeQueueService> self(this);
    std::exception_ptr failure;
    TranscodeJob created;
    try {
        created = co_await createJob(inputPath, mode, profile, versionTag, options);
    } catch (...) {
        // Kept and thrown again further down, so that success and failure share one cleanup. A key
        // left behind would make later calls for this file fail as duplicates.
        failure = std::current_exception();
    }
    if (self) {
        m_startingPaths.remove(normal);
        m_pendingKeys.remove(key);
        publish();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return created;
}

// Gathers the facts and refuses what cannot be done before it takes a job number, so a refused
// file leaves no job in the queue.
QCoro::Task<TranscodeJob> TranscodeQueueService::createJob(QString inputPath, TranscodeOutputMode mode,
                                                           TranscodeProfile profile, std::optional<QString> versionTag,
                                                           EnqueueOptions options)
{
    if (!QFileInfo(inputPath).isFile())
        throw PelError(QStringLiteral("Input file does not exist: ") + inputPath);
    QPointer<TranscodeQueueService> self(this);
    const qint64 size = QFileInfo(inputPath).size();
    const TranscodeSourceFacts facts = co_await probe(inputPath);
    GpuCapabilities caps = GpuCapabilities::empty();
    if (m_setup.capabilities)
        caps = co_await m_setup.capabilities();
    std::optional<QString> hdr;
    if (m_setup.hdrFormatOf) {
        // An HDR format that cannot be read does not stop the job: `hdr` stays empty and the
        // checks below go on without it.
        try {
            hdr = co_await m_setup.hdrFormatOf(inputPath);
        } catch (const std::exception& error) {
            logLine(kTranscodeQueueLog,
                    QStringLiteral("HDR format unavailable for %1: %2").arg(inputPath, errorText(error)));
        }
    }
    // Once the service is gone no number is taken and no job is made; the caller gets Cancelled.
    if (!self)
        throw Cancelled(QStringLiteral("The transcode queue closed"));
    // The refusal looks at the encoder from verifiedEncoderFor, while `hdrLost` further down is
    // worked out for the one from encoderFor, which the time estimate uses as well. The two can
    // differ, so they are not interchangeable.
    const std::optional<QString> hdrLoss = hdrLossMessage(profile.verifiedEncoderFor(caps), profile, hdr);
    if (hdrLoss && !options.acceptHdrLoss)
        throw HdrLossRefused(*hdrLoss);
    const QString encoder = profile.encoderFor(caps);
    TranscodeJob job;
    job.jobNumber = m_setup.state->takeJobNumber();
    job.inputPath = inputPath;
    job.fileName = QFileInfo(inputPath).fileName();
    job.profileId = profile.id;
    job.profileName = profile.name;
    job.status = TranscodeStatus::queued;
    job.outputMode = mode;
    job.versionTag = versionTag;
    job.originalsPolicy = options.originalsPolicy;
    job.audioPreset = options.audioPreset;
    job.inputSizeBytes = size;
    job.sourceDurationSec = facts.durationSeconds;
    job.durationSeconds = facts.durationSeconds;
    job.sourceBitrateKbps = facts.bitrateKbps;
    job.sourceCodec = facts.codec;
    job.sourceFps = facts.fps;
    job.sourceHeight = facts.height;
    job.hdrLost = hdrLossMessage(encoder, profile, hdr).has_value();
    if (facts.durationSeconds && *facts.durationSeconds > 0)
        job.estimatedRunTime = estimateEncodeDuration(encoder, facts.resolutionLabel, *facts.durationSeconds);
    // Nothing is awaited between choosing this name and queueNewJob appending the job, so no other
    // job can be given the same path in between.
    job.outputPath = outputPathFor(inputPath, profile, mode, versionTag);
    job.queuedAt = QDateTime::currentDateTime();
    const TranscodeJob queued = co_await queueNewJob(job);
    co_return queued;
}

// Brings back the jobs that were still waiting when their rows were last saved, then starts the
// queue. A database error is logged, and the queue is started with the jobs it already has.
QCoro::Task<> TranscodeQueueService::adoptPersisted()
{
    QPointer<TranscodeQueueService> self(this);
    try {
        QSet<qint64> known;
        for (const TranscodeJob& job : m_setup.state->jobs())
            if (job.id)
                known.insert(*job.id);
        const QList<db::TranscodeQueueItem> rows = co_await m_setup.database->selectRecords<db::TranscodeQueueItem>();
        if (!self)
            co_return;
        for (const db::TranscodeQueueItem& row : rows) {
            // Rows in another state are left alone, and so are rows whose id a listed job already
            // carries, which would otherwise appear twice.
            if (row.status != QLatin1String("queued") || known.contains(row.id))
                continue;
            TranscodeJob job = jobFromQueueItem(row);
            job.jobNumber = m_setup.state->takeJobNumber();
            m_setup.state->mutableJobs().append(job);
        }
    } catch (const std::exception& error) {
        logLine(kTranscodeQueueLog, QStringLiteral("adoptPersisted failed: ") + errorText(error));
    }
    if (!self)
        co_return;
    notifyChanged();
    resume();
}

// Wakes a resting queue. pump clears `m_active` when nothing runs, so new jobs need this call
// rather than pump alone.
void TranscodeQueueService::resume()
{
    m_active = true;
    pump();
}

void TranscodeQueueService::setConcurrencyLimit(int limit)
{
    // Kept from 1 to 4: 0 becomes 1 and 9 becomes 4. A higher limit takes effect at once if the
    // queue is active, while a lower one lets running jobs finish.
    m_limit = std::clamp(limit, 1, 4);
    if (m_active)
        pump();
}

// Fills the free places with the first queued jobs that share no file with a running one. With a
// limit of 2, job 1 running on `a.mkv`, job 2 waiting on the same file and job 3 on `b.mkv`, job 3
// starts ahead of job 2, which is looked at again at the next pump.
void TranscodeQueueService::pump()
{
    while (m_active && m_running.size() < m_limit) {
        const TranscodeJob* next = nullptr;
        for (const TranscodeJob& job : m_setup.state->jobs()) {
            if (job.status != TranscodeStatus::queued || m_running.contains(job.jobNumber))
                continue;
            bool shares = false;
            // Input and output are compared both ways, because a job may read what another is
            // about to replace, or write to the same place.
            for (int number : std::as_const(m_running)) {
                const TranscodeJob* other = find(number);
                if (other &&
                    (samePath(job.inputPath, other->inputPath) || samePath(job.inputPath, other->outputPath) ||
                     samePath(job.outputPath, other->inputPath) || samePath(job.outputPath, other->outputPath)))
                    shares = true;
            }
            if (!shares) {
                next = &job;
                break;
            }
        }
        if (!next)
            break;
        // Copied now, as `next` points into a list that may change once the runner has started.
        const int number = next->jobNumber;
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        // Entered before the runner starts, so the next round of the loop counts this place and
        // this job's files as taken.
        m_running.insert(number);
        m_cancels.insert(number, promise);
        alignLoadPoller();
        // Started, not awaited: the runner ends the job and pumps again.
        runStartedJob(number, promise->future());
    }
    // With nothing running and nothing to start the queue rests, and a change of the limit alone
    // does not wake it.
    if (m_running.isEmpty())
        m_active = false;
}

// Polls while jobs run. Nothing needs doing when a second job joins, because the callback goes
// through `m_running` at each sample and so reaches jobs that started later.
void TranscodeQueueService::alignLoadPoller()
{
    GpuLoadPoller* poller = m_setup.loadPoller;
    if (!poller)
        return;
    if (m_running.isEmpty()) {
        poller->stop();
    } else if (m_running.size() == 1) {
        QPointer<TranscodeQueueService> self(this);
        poller->start([self](const GpuLoadSample& sample) {
            if (!self)
                return;
            // There is one reading for the whole card, so the running jobs all show the same load.
            for (int number : std::as_const(self->m_running))
                if (TranscodeJob* job = self->find(number)) {
                    job->encoderLoadPercent = sample.encoderPercent;
                    job->decoderLoadPercent = sample.decoderPercent;
                }
        });
    }
}

// A running job is just told to stop: its promise is finished and its status is left for the
// runner to set. A waiting job is marked and taken off the list here. False means the job is
// unknown or no longer waiting.
bool TranscodeQueueService::cancel(int jobNumber)
{
    if (m_running.contains(jobNumber)) {
        if (const auto promise = m_cancels.value(jobNumber); promise && !promise->future().isFinished())
            promise->finish();
        return true;
    }
    TranscodeJob* job = find(jobNumber);
    if (!job || !job->isWaiting())
        return false;
    markCancelled(*job);
    QList<TranscodeJob>& jobs = m_setup.state->mutableJobs();
    jobs.removeIf([jobNumber](const TranscodeJob& j) { return j.jobNumber == jobNumber; });
    publish();
    return true;
}

// Takes the job by value, because callers remove it from the list while this still runs. The name
// check and the comparison with the input keep a finished file and the original out of the trash.
QCoro::Task<> TranscodeQueueService::clearUnfinishedOutput(TranscodeJob job)
{
    // The temporary output of a replace job that never ran to the end; a
    // version's output is never touched here.
    if (job.outputMode != TranscodeOutputMode::replaceOriginal || !isUnfinishedOutputName(job.outputPath) ||
        samePath(job.outputPath, job.inputPath))
        co_return;
    const QString path = job.outputPath;
    QString failure;
    std::optional<QString> moved;
    try {
        if (!QFileInfo(path).isFile())
            co_return;
        moved = co_await trashUnfinishedOutput(m_setup.trash, m_setup.database, path, sourceLabelOf(job));
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!failure.isEmpty()) {
        logLine(kTranscodeQueueLog, QStringLiteral("could not clear the unfinished %1: %2").arg(path, failure));
        co_return;
    }
    logLine(kTranscodeQueueLog, QStringLiteral("moved the unfinished %1 to %2")
                                    .arg(QFileInfo(path).fileName(), moved.value_or(QStringLiteral("nowhere"))));
}

// Needs the job to be still in the list, as persist finds it by number. persist copies the row
// before it first waits, so the caller may remove the job right after this returns. The saved
// status is then cancelled, and adoptPersisted, which takes queued rows, does not bring the job
// back.
void TranscodeQueueService::markCancelled(TranscodeJob& job)
{
    job.status = TranscodeStatus::cancelled;
    if (job.id)
        QCoro::connect(persist(job.jobNumber), this, [] {});
    QCoro::connect(clearUnfinishedOutput(job), this, [] {});
}

// Running jobs are passed over even when chosen; they have to be stopped with cancel. Unknown
// numbers are ignored, and the result counts the jobs that were really taken out.
int TranscodeQueueService::removeJobs(const QList<int>& jobNumbers)
{
    const QSet<int> chosen(jobNumbers.begin(), jobNumbers.end());
    QList<TranscodeJob>& jobs = m_setup.state->mutableJobs();
    int removed = 0;
    for (qsizetype i = 0; i < jobs.size();) {
        TranscodeJob& job = jobs[i];
        // Both tests are needed: a job just handed to its runner is in `m_running` and may not
        // have the running status yet.
        if (!chosen.contains(job.jobNumber) || job.status == TranscodeStatus::running ||
            m_running.contains(job.jobNumber)) {
            ++i;
            continue;
        }
        if (job.isWaiting())
            markCancelled(job);
        // The next job moves into place `i`, so the index stays where it is. The reference `job`
        // must not be used after this.
        jobs.removeAt(i);
        ++removed;
    }
    if (removed > 0)
        notifyChanged();
    return removed;
}

void TranscodeQueueService::removeWaitingJobs()
{
    QList<TranscodeJob>& jobs = m_setup.state->mutableJobs();
    for (qsizetype i = 0; i < jobs.size();) {
        if (m_running.contains(jobs[i].jobNumber) || !jobs[i].isWaiting()) {
            ++i;
            continue;
        }
        // Marked before it is removed, since the save inside needs to find the job in the list.
        markCancelled(jobs[i]);
        jobs.removeAt(i);
    }
    notifyChanged();
}

QCoro::Task<> TranscodeQueueService::clearFinished(bool deletePartialOutputs)
{
    co_await clearJobs(false, deletePartialOutputs);
}

QCoro::Task<> TranscodeQueueService::clearFailed(bool deletePartialOutputs)
{
    co_await clearJobs(true, deletePartialOutputs);
}

// Deletes the partial files first, while the jobs that name them are still listed, and then drops
// the jobs.
QCoro::Task<> TranscodeQueueService::clearJobs(bool failedOnly, bool deletePartialOutputs)
{
    QPointer<TranscodeQueueService> self(this);
    if (deletePartialOutputs) {
        // Numbers are gathered up front because each deletion waits and the list may change under
        // a running loop.
        QList<int> numbers;
        for (const TranscodeJob& j : m_setup.state->jobs())
            if (clearedBy(j, failedOnly) && j.partialOutputPath)
                numbers << j.jobNumber;
        for (const int n : numbers) {
            co_await deletePartialOutputOfJob(n);
            if (!self)
                co_return;
        }
    }
    // The test is made afresh here, so a job that ended while files were being deleted goes as
    // well.
    m_setup.state->mutableJobs().removeIf([failedOnly](const TranscodeJob& j) { return clearedBy(j, failedOnly); });
    notifyChanged();
}

// Drops the record alone; the file stays on disk. deletePartialOutputOfJob is the way to remove
// both.
void TranscodeQueueService::forgetPartialOutput(int jobNumber)
{
    TranscodeJob* job = find(jobNumber);
    if (!job)
        return;
    job->partialOutputPath.reset();
    job->partialOutputSize.reset();
    notifyChanged();
}

QList<PartialOutputRecord> TranscodeQueueService::partialOutputs() const
{
    QList<PartialOutputRecord> out;
    for (const TranscodeJob& j : m_setup.state->jobs())
        if (j.partialOutputPath)
            out.append({j.jobNumber, *j.partialOutputPath, j.partialOutputSize.value_or(0), j.status});
    return out;
}

// The file work runs in the pool and reports through a text: empty for success, otherwise the
// reason. A file that is already gone counts as deleted, so calling this twice gives true both
// times.
QCoro::Task<bool> TranscodeQueueService::deletePartialOutputFile(QString path)
{
    std::function<QString()> remove = [path]() -> QString {
        if (QFileInfo::exists(path)) {
            const FsResult removed = removeFile(path);
            if (!removed.ok())
                return removed.message();
        }
        // A file in the trash has its record beside it: `a.mkv` goes together with
        // `a.mkv.meta.json`. Outside the trash a file of that name is left alone.
        if (isInTrashFolderPath(path)) {
            const QString sidecar = path + QStringLiteral(".meta.json");
            if (QFileInfo::exists(sidecar)) {
                const FsResult removed = removeFile(sidecar);
                if (!removed.ok())
                    return removed.message();
            }
        }
        return QString();
    };
    const QString failure = co_await runInPool(std::move(remove));
    if (failure.isEmpty())
        co_return true;
    logLine(kTranscodeQueueLog, QStringLiteral("failed to delete partial output %1: %2").arg(path, failure));
    co_return false;
}

// Gives true when there is nothing to delete, including for an unknown job. If the deletion fails
// the job keeps its record, so it can be tried again.
QCoro::Task<bool> TranscodeQueueService::deletePartialOutputOfJob(int jobNumber)
{
    const TranscodeJob* job = find(jobNumber);
    if (!job || !job->partialOutputPath)
        co_return true;
    QPointer<TranscodeQueueService> self(this);
    const bool deleted = co_await deletePartialOutputFile(*job->partialOutputPath);
    if (!self)
        co_return deleted;
    // The job may have left the list during the deletion, so it is looked up again before its
    // record is cleared.
    if (deleted)
        if (TranscodeJob* still = find(jobNumber)) {
            still->partialOutputPath.reset();
            still->partialOutputSize.reset();
            notifyChanged();
        }
    co_return deleted;
}

// Puts off the rescan so that several conversions ending close together lead to one. Without
// servers, preferences or the setting no timer is started, though one already running goes on.
void TranscodeQueueService::scheduleServerRescan()
{
    try {
        // Read when the timer starts, not when it fires.
        if (!m_setup.servers || !m_setup.preferences || !RenameFollowUps::rescanServers.read(*m_setup.preferences))
            return;
        if (!m_rescanTimer) {
            m_rescanTimer = new QTimer(this);
            m_rescanTimer->setSingleShot(true);
            connect(m_rescanTimer, &QTimer::timeout, this, [this] { QCoro::connect(rescanServers(), this, [] {}); });
        }
        // Starting a running timer sets it back to the full delay, so the rescan comes that long
        // after the last call, not the first.
        m_rescanTimer->start(m_setup.rescanDelay);
    } catch (const std::exception& error) {
        logLine(kTranscodeQueueLog, QStringLiteral("rescan-schedule failed: ") + errorText(error));
    }
}

bool TranscodeQueueService::rescanPending() const
{
    return m_rescanTimer && m_rescanTimer->isActive();
}

// Asks the servers one after another, with a check after each answer that the service still
// exists. Errors end in the log, as the timer that starts this has no one to report them to.
QCoro::Task<> TranscodeQueueService::rescanServers()
{
    if (!m_setup.servers || !m_setup.database)
        co_return;
    MediaServerRescan* servers = m_setup.servers;
    QPointer<TranscodeQueueService> self(this);
    try {
        const QList<db::ServerConnectionRow> rows = co_await m_setup.database->allServerConnections();
        for (const db::ServerConnectionRow& row : rows) {
            // No connection: no token for it, or a kind of server that has no library to rescan.
            const std::optional<bool> accepted = co_await servers->refreshLibrary(row);
            if (!self)
                co_return;
            // An empty answer is not a failure: nothing was asked of that server, so nothing is
            // logged for it.
            if (!accepted)
                continue;
            logLine(kTranscodeQueueLog, QStringLiteral("post-transcode rescan on %1 (%2): %3")
                                            .arg(row.name, row.serverType,
                                                 *accepted ? QStringLiteral("success") : QStringLiteral("failed")));
        }
    } catch (const std::exception& error) {
        logLine(kTranscodeQueueLog, QStringLiteral("post-transcode rescan failed: ") + errorText(error));
    }
}

}  // namespace pel
