// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one list of files waiting for a hand-started pipeline run: files and
// folders are added from the run card, a run takes every waiting file through
// one pipeline, several at once up to the lanes' files-at-once limit, shows
// each file's progress and can be stopped. Nothing of it is stored: the
// outcome of each file is its pipeline_runs row.

#include "pipelines/run/PipelineExecutor.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

struct RunQueueEntry {
    QString path;
    QString state = QStringLiteral("pending");  // pending, running, done, failed, cancelled, review, handled
    bool expanded = false;
    std::optional<QString> message;
    std::optional<QString> note;
    // What a finished run did to the file: "Renamed to “…” and moved to …".
    std::optional<QString> outcome;
    QList<QPair<int, QString>> fallbacks;
    std::optional<int> stepIndex;
    std::optional<int> stepCount;
    std::optional<QString> stepKind;
    std::optional<QString> waitingFor;
    int queuePosition = 0;
    // The pipeline whose run took the file; none while it waits. Only that pipeline's card lists it then.
    std::optional<qint64> runUnder;
    std::shared_ptr<RunCancelToken> cancelToken;
    quint64 key = 0;  // stays with the entry while others come and go
};

inline constexpr int kRunQueueLimit = 5000;
inline constexpr const char* kManualRun = "Manual run";

class PipelineRunQueue : public QObject {
    Q_OBJECT
public:
    explicit PipelineRunQueue(QObject* parent = nullptr);
    ~PipelineRunQueue() override;

    // Files, and the regular files of folders (links not followed), at most
    // up to the list's limit. Reads the disk on the calling thread.
    void addPaths(const QStringList& paths);
    // Appends pending entries; a path already listed in any state is skipped.
    void enqueue(const QStringList& paths);
    // Runs every pending file through the pipeline; completes when the run is over.
    QCoro::Task<> start(PipelineTemplate pipeline, PipelineExecutor* executor);
    void stop();
    void clear();
    // Clears what the card of this pipeline lists (see indexesShownFor); another pipeline's rows stay.
    void clearShownFor(qint64 templateId);
    // Files whose pipeline rename or move was undone, back at these paths:
    // their "done" and "fallback used" rows no longer hold and go.
    void forgetUndone(const QStringList& paths);
    void removeAt(int index);
    void toggleExpanded(int index);

    const QList<RunQueueEntry>& entries() const { return m_entries; }
    bool isRunning() const { return m_running; }
    bool stopRequested() const { return m_stopRequested; }
    std::optional<qint64> templateId() const { return m_templateId; }
    int doneCount() const { return m_doneCount; }
    int failedCount() const { return m_failedCount; }
    int handledCount() const { return m_handledCount; }
    int activeCount() const;
    int waitingCount() const;
    int pendingCount() const;
    QList<RunQueueEntry> entriesOfThisRun() const;
    // The indexes of the entries the card of this pipeline lists: those waiting for a run and those its own
    // runs took.
    QList<int> indexesShownFor(qint64 templateId) const;
    QStringList runningPathsSnapshot() const { return m_runningPaths.values(); }

    // Called with the file's path after a run that succeeded or was handled,
    // one call after the other.
    void setOnSucceeded(std::function<QCoro::Task<>(QString)> callback) { m_onSucceeded = std::move(callback); }
    // Called once when a run is over, all its files done, in which at least one
    // file was left in the Sortbay waiting for its lookup ("Pending"). The
    // Sortbay's own pass must not start before: it would take up a row the
    // run is still enriching.
    void setOnReviewQueued(std::function<void()> callback) { m_onReviewQueued = std::move(callback); }

    // Whether a run stopped for review left its file's Sortbay row waiting for a lookup: every review does but
    // the one for a person to choose the file's kind.
    static bool leftWaitingInSortbay(const db::PipelineRun& run);
    static QStringList notesOf(const db::PipelineRun& run);
    // Why the step that stopped a run for review did so; none when it said nothing.
    static std::optional<QString> reviewReasonOf(const db::PipelineRun& run);
    // The new name and folder a run gave its file; none when it kept both.
    static std::optional<QString> outcomeOf(const db::PipelineRun& run);
    static QList<QPair<int, QString>> fallbacksOf(const db::PipelineRun& run);

signals:
    void changed();

private:
    struct RunState;
    void pump();
    QCoro::Task<> runOne(std::shared_ptr<RunState> run, quint64 key);
    QCoro::Task<> callSucceeded();
    int indexOfKey(quint64 key) const;
    void notify() { emit changed(); }

    QList<RunQueueEntry> m_entries;
    quint64 m_nextKey = 1;
    bool m_running = false;
    bool m_stopRequested = false;
    std::optional<qint64> m_templateId;
    int m_doneCount = 0;
    int m_failedCount = 0;
    int m_handledCount = 0;
    QSet<quint64> m_runScope;
    QSet<QString> m_runningPaths;
    std::function<QCoro::Task<>(QString)> m_onSucceeded;
    std::function<void()> m_onReviewQueued;
    bool m_reviewQueued = false;   // this run left a "Pending" row in the Sortbay
    QStringList m_succeededPaths;  // waiting for their call
    bool m_callingSucceeded = false;
    std::shared_ptr<RunState> m_run;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// "." and ".." resolved, repeated separators collapsed.
QString runQueueKeyOf(const QString& path);

}  // namespace pel
