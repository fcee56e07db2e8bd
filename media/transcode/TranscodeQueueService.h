// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one queue of conversion jobs: enqueue with a probe of the file, the
// rows of `transcode_queue_items`, adoption of rows written by others, the
// pump that starts waiting jobs, and the body of one job: FFmpeg run,
// verification of the copy, and only then the exchange with the original.
// Interface thread.

#include "core/json/Json.h"
#include "core/types/PelError.h"
#include "library/probe/ProbeOutput.h"
#include "library/probe/ToolPaths.h"
#include "media/analysis/ConversionActivity.h"
#include "media/encoding/GpuCapabilities.h"
#include "media/encoding/TranscodeProfile.h"
#include "media/transcode/OriginalsTrash.h"
#include "media/transcode/TranscodeJob.h"
#include "media/tracks/TrackPlan.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pel {

class ChildProcesses;
class FfmpegEngine;
class GpuLoadPoller;
class MoveJournal;
class NotificationSink;
class PathLockRegistry;
class PreferencesAccess;
class TranscodeQueueState;
namespace db {
class AppDatabase;
struct TranscodeQueueItem;
}  // namespace db

// A second enqueue of a file that is already waiting or converting.
class AlreadyQueuedError : public PelError {
public:
    using PelError::PelError;
};
// The conversion would drop the source's HDR and the caller did not accept it.
class HdrLossRefused : public PelError {
public:
    using PelError::PelError;
};

// What ffprobe says about an input at enqueue.
struct TranscodeSourceFacts {
    std::optional<double> durationSeconds;
    std::optional<qint64> bitrateKbps;
    std::optional<QString> codec;
    std::optional<double> fps;
    std::optional<qint64> height;
    std::optional<QString> resolutionLabel;
};
TranscodeSourceFacts parseSourceFacts(const QString& ffprobeOutput);

// The row of a job, every column written; estimated_size_bytes stays empty.
db::TranscodeQueueItem queueItemFromJob(const TranscodeJob& job);
// A job made from a stored row (adoption and restore share it).
TranscodeJob jobFromQueueItem(const db::TranscodeQueueItem& row);

// "512 B", "1.5 KB", "3.2 MB", "1.25 GB".
QString formatBytes(qint64 bytes);
QString missingEncoderMessage(const QString& codec);

// The checks of a finished output before it may touch the original: it is
// there and not empty, ffprobe reads it, its length matches the source's, it
// has the source's video and (unless the profile strips audio) as many audio
// tracks, and its first and last seconds decode. The failure text, or none.
struct OutputVerification {
    QString ffprobe;
    QString ffmpeg;
    ChildProcesses* children = nullptr;
};
// ffprobe's streams and format of the source, read while the encode runs; a
// finished `stop` kills the probe (it answers none).
QCoro::Task<std::optional<Json>> probeForVerification(OutputVerification tools, QString path,
                                                      std::optional<QFuture<void>> stop = std::nullopt);
QCoro::Task<std::optional<QString>> verifyTranscodeOutput(OutputVerification tools, std::optional<Json> source,
                                                          QString outputPath, TranscodeProfile profile);
// What a replacing transcode's copy lacks of the source's audio and subtitle
// tracks ("only 1 of 2 audio tracks"), counting the picture subtitles saved
// beside it; none when nothing is missing.
std::optional<QString> missingTracksText(const TrackInventory& source, const TrackInventory& output,
                                         const TranscodeProfile& profile, int writtenSidecars);

// After a remux: the library row of `path` takes the tracks read back from
// the new file (tracks_json, and the first audio track's codec and channels).
// Never throws.
QCoro::Task<> refreshTrackColumns(db::AppDatabase& database, QString path, TrackInventory tracks);

class MediaServerRescan;

struct TranscodeQueueSetup {
    TranscodeQueueState* state = nullptr;
    db::AppDatabase* database = nullptr;
    FfmpegEngine* engine = nullptr;
    MoveJournal* journal = nullptr;            // none: the exchange is not noted (tests only)
    PathLockRegistry* locks = nullptr;         // none: a registry of the service's own
    PreferencesAccess* preferences = nullptr;  // retention of kept originals
    ChildProcesses* children = nullptr;
    GpuLoadPoller* loadPoller = nullptr;
    // The program's trash (originals the user wants trashed, unfinished
    // outputs); none: originals to trash are kept in "_originals" and
    // outputs go to a trash folder without a Track Record entry.
    OriginalsTrash trash;
    NotificationSink* notifications = nullptr;  // "transcodeComplete"; none: not raised
    // Asked to rescan after converted films, when the user wants that.
    MediaServerRescan* servers = nullptr;
    std::chrono::milliseconds rescanDelay = std::chrono::seconds(30);
    ToolResolver ffprobe = appFfprobePath;
    ToolResolver ffmpeg = resolveBundledFfmpegPath;
    std::chrono::milliseconds probeLimit = std::chrono::seconds(15);
    // A built-in by negative id, a stored profile by row id; none when gone.
    std::function<QCoro::Task<std::optional<TranscodeProfile>>(qint64 id, QString name)> profileFor;
    std::function<QCoro::Task<GpuCapabilities>()> capabilities;
    std::function<QCoro::Task<std::optional<TrackInventory>>(QString path)> inventoryFor;
    std::function<QCoro::Task<std::optional<QString>>(QString path)> hdrFormatOf;
    std::function<void(const QString& encoder)> promoteEncoder;
    // Tests stop the process at named steps of a run: "started", "encoded",
    // "verified", then the exchange's "noted", "aside", "placed", "trashed"
    // (originals to trash only), "recorded".
    std::function<void(const QString& step)> step;
};

// A job's kept partial output, as the queue lists them.
struct PartialOutputRecord {
    int jobNumber = 0;
    QString path;
    qint64 sizeBytes = 0;
    TranscodeStatus status = TranscodeStatus::queued;
};

struct EnqueueOptions {
    bool acceptHdrLoss = false;
    OriginalsPolicy originalsPolicy;
    std::optional<QString> audioPreset;
};

class TranscodeQueueService : public QObject, public ConversionActivity {
    Q_OBJECT
public:
    explicit TranscodeQueueService(TranscodeQueueSetup setup, QObject* parent = nullptr);
    ~TranscodeQueueService() override;

    QCoro::Task<TranscodeJob> enqueue(QString inputPath, TranscodeOutputMode mode, TranscodeProfile profile,
                                      std::optional<QString> versionTag, EnqueueOptions options = {});
    // A track surgery by its plan, replacing the file; no probe and no
    // duplicate check. Throws PelError when there is no file at `path`.
    QCoro::Task<TranscodeJob> enqueueTrackSurgery(QString path, QString profileName, TrackPlan plan,
                                                  OriginalsPolicy policy);
    // The job's plan; none when it has none or it is unreadable.
    static std::optional<TrackPlan> decodeTrackPlan(const TranscodeJob& job);
    // What ffprobe says of the file's streams; none when it cannot be read.
    QCoro::Task<std::optional<StreamReadout>> readStreams(QString path);

    // Adds stored "queued" rows the queue does not hold, then starts. Never throws.
    QCoro::Task<> adoptPersisted();

    void resume();
    void startIfIdle() { resume(); }
    void pump();
    void setConcurrencyLimit(int limit);
    int concurrencyLimit() const { return m_limit; }
    bool isActive() const override { return m_active; }
    bool autoStartPending() const;
    bool isRunning(int jobNumber) const { return m_running.contains(jobNumber); }

    // A running job stops (its body ends it cancelled); a waiting one leaves
    // the queue with its row saved as cancelled. False when nothing changed.
    bool cancel(int jobNumber);
    // The given jobs leave the queue, except running ones; waiting ones are
    // saved as cancelled (their unfinished output goes to the trash),
    // finished ones keep their rows. How many left.
    int removeJobs(const QList<int>& jobNumbers);
    // Every waiting job that no runner holds, as removeJobs does.
    void removeWaitingJobs();
    // Finished (or failed) jobs leave the queue; with the flag set their
    // partial outputs are deleted first.
    QCoro::Task<> clearFinished(bool deletePartialOutputs = false);
    QCoro::Task<> clearFailed(bool deletePartialOutputs = false);
    // The job stops remembering its partial output; the file stays.
    void forgetPartialOutput(int jobNumber);
    QList<PartialOutputRecord> partialOutputs() const;
    // Deletes the file (and its trash sidecar when it lies in a trash
    // folder); false when that failed (logged).
    static QCoro::Task<bool> deletePartialOutputFile(QString path);
    // The job's partial output, which it then forgets; true when there was
    // nothing to delete.
    QCoro::Task<bool> deletePartialOutputOfJob(int jobNumber);

    QList<TranscodeJob> snapshot() const;
    std::optional<TranscodeJob> job(int jobNumber) const;
    std::optional<QString> statusLabel(const QString& path) const;
    // The input paths whose job is still being made, in path order.
    QStringList startingPaths() const;
    std::optional<QString> followThroughPath(const TranscodeJob& job) const;
    QString outputPathFor(const QString& inputPath, const TranscodeProfile& profile, TranscodeOutputMode mode,
                          const std::optional<QString>& versionTag) const;

    // Saves the job's row; a job without id gets one. Never throws.
    QCoro::Task<> persist(int jobNumber);
    // Saves the rows of every job in one transaction; jobs without id get
    // one. Never throws.
    QCoro::Task<> persistAll();
    // Saves started and not finished yet.
    int pendingSaves() const { return m_saving; }

    // (Re)starts the one rescan timer when the user wants servers rescanned;
    // conversions close together lead to one pass after the last. Never throws.
    void scheduleServerRescan();
    bool rescanPending() const;
    // Asks every saved server, one after another, to rescan. Never throws.
    QCoro::Task<> rescanServers();

signals:
    void queueChanged(const QList<pel::TranscodeJob>& jobs);
    // A job ended (completed, failed or cancelled).
    void jobFinished(const pel::TranscodeJob& job);

private:
    QCoro::Task<TranscodeJob> createJob(QString inputPath, TranscodeOutputMode mode, TranscodeProfile profile,
                                        std::optional<QString> versionTag, EnqueueOptions options);
    // Puts a made job at the end of the queue, saves it and starts the queue;
    // the job as the queue holds it then.
    QCoro::Task<TranscodeJob> queueNewJob(TranscodeJob job);
    QCoro::Task<TranscodeSourceFacts> probe(QString path);
    QCoro::Task<> runStartedJob(int jobNumber, QFuture<void> cancel);
    QCoro::Task<> runJob(int jobNumber, GpuCapabilities caps, QFuture<void> cancel);
    // The steps of one run; each answers false when the job ended there.
    struct JobRun;
    QCoro::Task<bool> prepareJob(std::shared_ptr<JobRun> run);
    QCoro::Task<bool> encodeJob(std::shared_ptr<JobRun> run);
    QCoro::Task<bool> checkCopy(std::shared_ptr<JobRun> run);
    QCoro::Task<bool> putCopyInPlace(std::shared_ptr<JobRun> run);
    QCoro::Task<bool> recordNewVersion(std::shared_ptr<JobRun> run);
    QCoro::Task<bool> announceCompletion(std::shared_ptr<JobRun> run);
    // True when the encode was cancelled: the job is marked so, what it wrote
    // is kept aside and the change is told.
    QCoro::Task<bool> endedByCancel(std::shared_ptr<JobRun> run);
    QCoro::Task<> keepPartialOutput(int jobNumber);
    // Moves a removed waiting replace job's temporary output to the trash.
    // Never throws.
    QCoro::Task<> clearUnfinishedOutput(TranscodeJob job);
    // Status cancelled, the row saved, the unfinished output cleared; none
    // of it awaited.
    void markCancelled(TranscodeJob& job);
    QCoro::Task<> clearJobs(bool failedOnly, bool deletePartialOutputs);
    // Copies each picture subtitle track beside the job's output and records
    // it; the sidecars written.
    QCoro::Task<QStringList> extractPictureSubtitles(int jobNumber, QString source, QList<MediaTrack> tracks);
    QCoro::Task<> trashSidecars(QStringList sidecars);
    void notifyChanged(std::optional<int> jobNumber = std::nullopt);
    void publish();
    TranscodeJob* find(int jobNumber);
    const TranscodeJob* find(int jobNumber) const;
    void alignLoadPoller();
    void step(const char* name) const;

    TranscodeQueueSetup m_setup;
    std::unique_ptr<PathLockRegistry> m_ownLocks;
    QSet<int> m_running;
    QHash<int, std::shared_ptr<QPromise<void>>> m_cancels;
    QSet<QString> m_startingPaths;
    QSet<QString> m_pendingKeys;
    int m_saving = 0;
    int m_limit = 1;
    bool m_active = false;
    QTimer* m_rescanTimer = nullptr;
};

}  // namespace pel
