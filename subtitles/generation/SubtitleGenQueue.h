// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application's one list of subtitle generation work in memory: each
// request gets a job row (reused when an unfinished one fits), a speech model
// (downloaded when missing), a generation run and finally the saved subtitle.
// What survives a restart is the job rows; `resumePersisted` turns the
// unfinished ones back into entries.

#include "core/types/SubtitleEnums.h"
#include "database/access/AppDatabase.h"
#include "subtitles/generation/TranscriptRecords.h"
#include "subtitles/models/CuratedModels.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pel {

class GeneratedSubtitleSaver;
class InstalledModels;
class ModelDownloadService;
class NotificationSink;
class PreferencesAccess;
class SubtitleGenService;
struct SubtitleGenEvent;

struct SubtitleGenRequest {
    qint64 itemId = 0;
    QString path;
    QString label;
    QString languageCode;  // "auto" or empty: detected
    QString languageLabel;
    bool translateToEnglish = false;
    std::optional<QString> modelProfileId;  // none: the recommended model
};

std::optional<QString> engineLanguage(const SubtitleGenRequest& request);
bool isTerminal(SubtitleGenRunStatus status);

struct SubtitleGenQueueEntry {
    QString key;
    SubtitleGenRequest request;
    SubtitleGenRunStatus status = SubtitleGenRunStatus::queued;
    bool cancelRequested = false;
    std::optional<qint64> jobId;
    int totalChunks = 0;
    int chunksDone = 0;
    std::optional<int> currentChunk;
    std::optional<QString> message;
    double downloadFraction = 0;
    qint64 bytesReceived = 0;
    qint64 bytesExpected = 0;
    std::optional<QString> stageText;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> finishedAt;  // when it completed, failed or was cancelled
    std::optional<QString> savedPath;     // completed: the subtitle written beside the video
    bool terminal() const { return isTerminal(status); }
};

using SubtitleGenQueueState = QList<SubtitleGenQueueEntry>;

// The entry after one run event (whatever its status).
SubtitleGenQueueEntry applyRunEvent(SubtitleGenQueueEntry entry, const SubtitleGenEvent& event, const QDateTime& now);
// The job ids of the entries that are not finished.
QSet<qint64> activeSubtitleJobItemIds(const SubtitleGenQueueState& state);
// The requested profile, else the first recommended one, else the first.
std::optional<ModelProfile> resolveAsrProfile(const QList<ModelProfile>& asrProfiles,
                                              const std::optional<QString>& profileId);
// The job settings of a request run with that model and cue timing.
SubtitleGenJobSettings jobSettingsFor(const SubtitleGenRequest& request, const QString& modelId,
                                      const SubtitleTimingOptions& cueTiming);

// What a job says when its speech model is not on disk and cannot be fetched now.
inline const QString kModelNotInstalledText = QStringLiteral(
    "The speech model is not installed. Download it from Settings → AI Models, or work offline with a model file "
    "you add.");

struct SubtitleGenQueueLinks {
    db::AppDatabase* database = nullptr;
    PreferencesAccess* preferences = nullptr;
    // The one generation service, built on first use.
    std::function<QCoro::Task<SubtitleGenService*>()> service;
    // The catalogue's speech profiles; throws before the catalogue is loaded.
    std::function<QList<ModelProfile>()> asrProfiles;
    InstalledModels* installed = nullptr;
    ModelDownloadService* downloads = nullptr;  // none: nothing can be downloaded
    GeneratedSubtitleSaver* saver = nullptr;
    NotificationSink* notifications = nullptr;  // none: nothing is announced
};

class SubtitleGenQueue : public QObject {
    Q_OBJECT
public:
    explicit SubtitleGenQueue(SubtitleGenQueueLinks links, QObject* parent = nullptr);
    ~SubtitleGenQueue() override;

    const SubtitleGenQueueState& state() const { return m_state; }
    // Returns once the entries are listed; they then run in the background.
    QCoro::Task<int> enqueue(QList<SubtitleGenRequest> requests, bool severalAtATime);
    void cancel(const QString& key);
    void cancelAll();
    void clearFinished();
    // The unfinished rows (all of them when none are given), oldest first, one at a time.
    QCoro::Task<int> resumePersisted(std::optional<QList<db::SubtitleGenJob>> rows = std::nullopt);
    // Marks the row cancelled: the Dismiss of an unfinished job.
    QCoro::Task<> dismissPersistedJob(db::SubtitleGenJob row);

    // No worker runs and no write of the job rows is under way (tests,
    // shutdown): what must end before the database may close.
    bool idle() const { return m_workers == 0 && m_background == 0; }

signals:
    void stateChanged();
    void becameIdle();

private:
    struct WorkList;
    void publish(SubtitleGenQueueState state);
    std::optional<SubtitleGenQueueEntry> entry(const QString& key) const;
    void replace(const QString& key, const std::function<void(SubtitleGenQueueEntry&)>& change);
    void startWorkers(QStringList keys, int count);
    // Fire-and-forget work of the queue, counted until it ends.
    void spawn(std::function<QCoro::Task<>()> work);
    QCoro::Task<> tracked(std::function<QCoro::Task<>()> work);
    void leftBusy();
    QCoro::Task<> worker(std::shared_ptr<WorkList> list);
    QCoro::Task<> runEntry(QString key);
    QCoro::Task<> runEntrySteps(QString key);
    QCoro::Task<QString> ensureModelFile(ModelProfile profile);
    void cancelQueued(const QString& key);
    QCoro::Task<> markStoreCancelled(qint64 jobId);
    QCoro::Task<> failPendingJob(QString key, QString text);
    SubtitleTimingOptions currentCueTiming() const;

    SubtitleGenQueueLinks m_links;
    SubtitleGenQueueState m_state;
    qint64 m_counter = 0;
    QSet<QString> m_cancelRequested;
    // Model files whose digest matched, with the size and time they had then.
    QHash<QString, std::pair<qint64, QDateTime>> m_verifiedModels;
    QHash<QString, SubtitleGenService*> m_activeRuns;
    int m_workers = 0;
    int m_background = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
