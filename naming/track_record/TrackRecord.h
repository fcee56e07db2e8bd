// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/access/TableWatch.h"
#include "naming/track_record/FileMoves.h"
#include "naming/track_record/TrackRecordEntry.h"
#include "naming/track_record/UndoServices.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace pel {

class PathAccessGuard;
class PreferencesAccess;

// Entries by the exact path they start from and the path they end at, newest
// first, leaving out undone entries and those that move no file; built once
// per undo call.
struct TrackRecordPathIndex {
    QHash<QString, QList<const TrackRecordEntry*>> bySource;
    QHash<QString, QList<const TrackRecordEntry*>> byTarget;
    static TrackRecordPathIndex build(const QList<TrackRecordEntry>& all);
};

// What one undo call put back and what it could not, one sentence per entry.
struct TrackRecordUndoResult {
    QStringList failures;
    int undone = 0;
};

// Everything the store works with, handed over by the composition root.
struct TrackRecordServices {
    db::AppDatabase* database = nullptr;
    PreferencesAccess* preferences = nullptr;
    PathAccessGuard* guard = nullptr;
    PathLockRegistry* locks = nullptr;
    MoveJournal* journal = nullptr;                         // none: moves are not journalled
    QString appDataFolder;                                  // holds the older history file
    std::shared_ptr<TrackRecordUndoServices> undoServices;  // required
    // The library refresh and the re-labelling of the rename queue.
    std::function<QCoro::Task<>()> refreshLibrary;
    std::function<QCoro::Task<>()> relabelQueue;
    std::chrono::milliseconds reloadSpacing{400};
    // Runs an undo as counted work of the program, so that the database is
    // not closed under it; none: runs it directly.
    std::function<QCoro::Task<>(std::function<QCoro::Task<>()>)> runTracked;
    // Tests: called with "moved" once an undo put a file back on disk and
    // with "marked" once the records of that move are written.
    std::function<void(const QString& step)> step;
};

// The Track Record store: every entry of `track_record_entries`, in the order
// the database returns them, kept on the interface thread and reloaded after
// each change of the table (reloads start at least `reloadSpacing` apart).
// It is also the one way to undo a recorded change.
class TrackRecord : public QObject {
    Q_OBJECT
public:
    explicit TrackRecord(TrackRecordServices services, QObject* parent = nullptr);
    ~TrackRecord() override;

    // Starts the store: the one-time import, the table subscription and a
    // first reload. Called once by the composition root.
    void start();
    // Told the paths that files of a pipeline's rename or move went back to,
    // once per undo; set by the composition root (none: nobody is told).
    void setPipelineFilesPutBack(std::function<void(QStringList)> told) { m_pipelineFilesPutBack = std::move(told); }
    // Cancels the subscription and any pending reload; later calls do nothing.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    const QList<TrackRecordEntry>& entries() const { return m_entries; }
    bool isLoading() const { return m_loading; }
    QDateTime lastReloadStarted() const { return m_lastReloadStarted; }
    int reloadCount() const { return m_reloadCount; }

    QCoro::Task<> reload();
    void scheduleReload();
    // The older history file "track_record.json" of the data folder, once.
    QCoro::Task<> importFromFile();
    // Deletes entries older than the days set, when clearing is on.
    QCoro::Task<> autoClearOld();
    // Saves new entries in one transaction and appends them to the list.
    QCoro::Task<> addAll(QList<TrackRecordEntry> entries);
    QCoro::Task<> deleteEntries(QSet<qint64> ids);

    // Puts the changes of these entries back; one call at a time (a second
    // waits for the first).
    QCoro::Task<TrackRecordUndoResult> undo(QSet<qint64> ids, bool renamesOnly = false);

    // Moves a media file (with its sidecars and, on request, a film folder's
    // companions) under the target's lease; refusals as MoveBackError. The
    // disk work runs on a pool thread.
    QCoro::Task<FileMoveResult> moveBack(QString from, QString to, bool moveSidecars = true,
                                         bool moveCompanions = false);
    // The same move with its sidecars, each noted in the journal under
    // `noteKind` (a sidecar's payload adds "sidecarOf": the file's new path)
    // and left open: the caller finishes `openIntents` once its records are
    // written, and the kind's finisher writes them after a crash.
    QCoro::Task<FileMoveResult> moveNoted(QString from, QString to, QString noteKind, Json notePayload);

    // Where an entry's file is now, following later changes of the same file
    // (at most 20 steps), as the undo does.
    // It stops where another entry moved a different file onto the path in
    // between, since the later changes from there moved that file.
    static QString resolveCurrentPath(const TrackRecordEntry& entry, const TrackRecordPathIndex& index,
                                      const QSet<qint64>& undoneNow = {});

    // Puts a subtitle review that a trash entry rejected back to "Pending".
    QCoro::Task<> reopenRejectedReview(TrackRecordEntry entry);

    // The journal kind of a file moved back by the undo; its recovery sets
    // the entry undone when the file arrived.
    static const QString kUndoMoveKind;
    // Registers the recovery of undo moves with the journal.
    void registerRecovery(MoveJournal& journal);

signals:
    void entriesChanged();

private:
    QCoro::Task<> replaceWithAll();
    // Puts these entries in place of those with their ids.
    void patchEntries(const QList<TrackRecordEntry>& fresh);
    QCoro::Task<TrackRecordUndoResult> undoNow(QSet<qint64> ids, bool renamesOnly);
    struct UndoCall;
    QCoro::Task<std::optional<QString>> undoOne(TrackRecordEntry entry, std::shared_ptr<UndoCall> call);
    QCoro::Task<std::optional<QString>> moveFileBack(TrackRecordEntry entry, std::shared_ptr<UndoCall> call);
    QCoro::Task<> markUndone(TrackRecordEntry entry);
    TrackRecordUndoServices& undoServices();

    TrackRecordServices m_services;
    std::function<void(QStringList)> m_pipelineFilesPutBack;
    QList<TrackRecordEntry> m_entries;
    std::unique_ptr<db::TableWatch> m_watch;
    QDateTime m_lastReloadStarted;
    bool m_loading = false;
    bool m_disposed = false;
    bool m_undoRunning = false;
    int m_reloadCount = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

signals:
    void undoFinished();
};

}  // namespace pel
