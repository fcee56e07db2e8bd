// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/access/AppDatabase.h"
#include "media/transcode/OriginalsTrash.h"
#include "media/transcode/TranscodeJob.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QObject>

#include <memory>
#include <optional>

namespace pel {

class PathAccessGuard;

// Exact, case-sensitive; any other text (paused, analyzing, unknown) is queued.
TranscodeStatus transcodeStatusFromText(const QString& text);

// The temporary name a replacing job writes to: "<name>_transcoding.<ext>",
// or with " (n)" before the extension, in any letter case.
bool isUnfinishedOutputName(const QString& path);
// Moves an output of ours that did not run to the end into the program's
// trash (through `trash` when given, else into the trash folder of its
// library root); where it went, none when nothing was there. Throws when the
// move fails.
QCoro::Task<std::optional<QString>> trashUnfinishedOutput(OriginalsTrash trash, db::AppDatabase* database, QString path,
                                                          QString source);

// Takes the library rows at the output of a conversion that never finished
// off the library (a scan may have found it while FFmpeg wrote it); never
// those of the input. A failure is logged.
QCoro::Task<> dropUnfinishedOutputRows(db::AppDatabase* database, QString output, QString input);

// The transcode queue's state as start-up restores it: the in-memory job
// list, the job counter and the publication of the list. Running the jobs
// belongs to the queue service, which holds this state.
class TranscodeQueueState : public QObject {
    Q_OBJECT
public:
    TranscodeQueueState(std::shared_ptr<db::AppDatabase> database, PathAccessGuard& guard, QObject* parent = nullptr);

    const QList<TranscodeJob>& jobs() const { return m_jobs; }
    // An unmodifiable copy of the current items.
    QList<TranscodeJob> snapshot() const { return m_jobs; }
    int jobCounter() const { return m_counter; }
    int parallelJobs() const { return m_parallel; }
    bool isRunning() const { return m_running; }
    // Jobs restored at start-up start on their own within seconds.
    bool autoStartPending() const { return m_autoStartPending; }
    void setAutoStartPending(bool pending) { m_autoStartPending = pending; }

    // For the queue service, which runs the jobs.
    QList<TranscodeJob>& mutableJobs() { return m_jobs; }
    int takeJobNumber() { return ++m_counter; }
    void publish() { emit queueChanged(m_jobs); }

    // The move journal's recovery may still be finishing or undoing an
    // exchange cut short by the last exit, and writes the job's row when it
    // does: the restore reads the rows only after it (the future ends then).
    void setRecoverySettled(QFuture<void> settled) { m_recoverySettled = std::move(settled); }
    // Where the unfinished output of a replacing job cut short by the last
    // exit goes at the restore.
    void setTrash(OriginalsTrash trash) { m_trash = std::move(trash); }

    // Rebuilds the unfinished jobs from the table after a restart; interrupted
    // jobs go back in the queue from the start, a replacing job's temporary
    // output to the trash and a version's half-written one deleted. The
    // temporary output of a replacing job that ended goes to the trash too, so
    // none stays beside an original that no job owns. Never fails.
    QCoro::Task<> loadFromDb();
    // Deletes the job's half-written output (never its input, and only where
    // the path guard allows it). Never fails.
    QCoro::Task<> deleteInterruptedOutput(TranscodeJob job);
    // Moves a replacing job's temporary output to the trash. Never fails.
    QCoro::Task<> trashInterruptedOutput(TranscodeJob job, bool runsAgain = true);
    // Publishes the list and stores the jobs' state in the table.
    QCoro::Task<> notifyChanged();

signals:
    void queueChanged(const QList<pel::TranscodeJob>& items);

private:
    std::shared_ptr<db::AppDatabase> m_database;
    PathAccessGuard& m_guard;
    QList<TranscodeJob> m_jobs;
    QFuture<void> m_recoverySettled;
    OriginalsTrash m_trash;
    int m_counter = 0;
    int m_parallel = 1;
    bool m_running = false;
    bool m_autoStartPending = false;
};

}  // namespace pel
