// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one list of every piece of background work: rows built live from each
// service's own progress, merged with the processing list's entries and
// ordered running, queued, then the newest finished. Derived at each read;
// nothing of it is stored.

#include "core/types/BackgroundJobEntry.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}
class PipelineRunQueue;
class SortbayQueue;
struct AudioBalanceBatchState;
struct FileDataRefreshState;
struct IdentifyProgress;
struct QueueItemProgress;
struct RenameProgress;
struct ScanState;
struct SubtitleGenQueueEntry;
struct SubtitleSyncBatchState;
struct TranscodeAnalysisSnapshot;
struct TranscodeJob;
namespace matchcheck {
struct BackgroundTaskState;
}

// The sources in the order of their rows.
enum class TaskSource {
    rootScans,
    transcodeQueue,
    transcodeSetup,
    subtitleGeneration,
    audioBalance,
    fileData,
    transcodeAnalysis,
    sortbayLookups,
    subtitleSync,
    sortbayIntake,
    matchCheck,
    identify,
    pipelineRun,
    rename,
};
inline constexpr int kTaskSourceCount = int(TaskSource::rename) + 1;

using TaskRows = std::function<QList<BackgroundJobEntry>()>;

// Live rows first, then the stored entries whose id no live row has; sorted
// running, queued, then finished by finish time, latest first (none last);
// equal ranks keep their order.
QList<BackgroundJobEntry> mergeProcessingTasks(QList<BackgroundJobEntry> live, const QList<BackgroundJobEntry>& stored);

// Row builders of the sources in this build.
QList<BackgroundJobEntry> rootScanRows(const ScanState& scans);
QList<BackgroundJobEntry> transcodeQueueRows(const QList<TranscodeJob>& jobs);
// The input paths whose queue job is still being made.
QList<BackgroundJobEntry> transcodeSetupRows(const QStringList& startingPaths);
QList<BackgroundJobEntry> subtitleGenerationRows(const QList<SubtitleGenQueueEntry>& jobs);
QList<BackgroundJobEntry> audioBalanceRows(const AudioBalanceBatchState& state);
QList<BackgroundJobEntry> fileDataRows(const FileDataRefreshState& state);
QList<BackgroundJobEntry> transcodeAnalysisRows(const TranscodeAnalysisSnapshot& state);
// One row per Sortbay lookup in flight.
QList<BackgroundJobEntry> sortbayLookupRows(const QList<QueueItemProgress>& lookups);
QList<BackgroundJobEntry> subtitleSyncRows(const SubtitleSyncBatchState& state);
QList<BackgroundJobEntry> matchCheckRows(const matchcheck::BackgroundTaskState& state);
QList<BackgroundJobEntry> identifyRows(const IdentifyProgress& progress);
QList<BackgroundJobEntry> renameRows(const RenameProgress& progress);
QList<BackgroundJobEntry> pipelineRunRows(const PipelineRunQueue& queue);

// The Sortbay intake's counters: files pending a lookup (a live count of the
// table), the size of the current intake batch, the title lookups' progress,
// and when the present burst of pending lookups began. Their row stands only
// while the Sortbay's pass runs: rows left waiting with no pass to take them
// are no work in progress.
class SortbayIntakeCounters : public QObject {
    Q_OBJECT
public:
    explicit SortbayIntakeCounters(std::function<QDateTime()> now = {}, QObject* parent = nullptr);

    int pendingCount() const { return m_pending; }
    int batchTotal() const { return m_batchTotal; }
    std::optional<std::pair<int, int>> titleLookupProgress() const { return m_titleLookups; }
    std::optional<QDateTime> lookupStartedAt() const { return m_startedAt; }

    // A missing count reads as 0.
    void setPendingCount(std::optional<int> count);
    void setBatchTotal(int total);
    void setTitleLookupProgress(std::optional<std::pair<int, int>> doneOfTotal);
    // Whether the Sortbay's pass, which takes the pending rows, runs.
    void setLookupsRunning(bool running);
    bool lookupsRunning() const { return m_lookupsRunning; }

    QList<BackgroundJobEntry> rows() const;

signals:
    void changed();

private:
    std::function<QDateTime()> m_now;
    int m_pending = 0;
    int m_batchTotal = 0;
    std::optional<std::pair<int, int>> m_titleLookups;
    std::optional<QDateTime> m_startedAt;
    bool m_lookupsRunning = false;
};

// Feeds the counters from the library and the Sortbay: the live count of
// pending rows, whether the queue's pass runs, the title look-ups of its
// pre-fetch, and, as the batch, the most files pending since the present
// burst began.
class SortbayIntakeFeed : public QObject {
    Q_OBJECT
public:
    // The counters and the queue outlive the feed.
    SortbayIntakeFeed(SortbayIntakeCounters& counters, std::shared_ptr<db::AppDatabase> database, SortbayQueue* queue,
                      QObject* parent = nullptr);
    ~SortbayIntakeFeed() override;
    // Counts the pending rows again (the table announced a change).
    QCoro::Task<> recount();

private:
    SortbayIntakeCounters& m_counters;
    std::shared_ptr<db::AppDatabase> m_database;
    int m_generation = 0;
    int m_burstMost = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class ProcessingTasks : public QObject {
    Q_OBJECT
public:
    // The list outlives this object.
    explicit ProcessingTasks(ProcessingCenter& center, QObject* parent = nullptr);

    // Plugs a source in (replacing the one in its slot); `changes` is the
    // object whose `signal` tells that the source changed.
    template <typename Sender, typename Signal>
    void setSource(TaskSource source, TaskRows rows, Sender* changes, Signal signal)
    {
        setSource(source, std::move(rows));
        if (changes)
            connect(changes, signal, this, &ProcessingTasks::changed);
    }
    void setSource(TaskSource source, TaskRows rows);
    bool hasSource(TaskSource source) const { return bool(m_sources[std::size_t(source)]); }

    QList<BackgroundJobEntry> processingTasks() const;
    int runningTaskCount() const;

signals:
    void changed();

private:
    ProcessingCenter& m_center;
    std::array<TaskRows, kTaskSourceCount> m_sources;
};

}  // namespace pel
