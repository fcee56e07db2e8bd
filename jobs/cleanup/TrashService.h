// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's trash: files set aside in a ".pel-trash" folder inside their
// library root, in a folder per day, beside a ".meta.json" sidecar. It keeps
// no state; every call works on the disk, the settings and the database.

#include "core/json/Json.h"
#include "database/schema/Tables.h"
#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace pel {

class MoveJournal;
class PreferencesAccess;
namespace db {
class AppDatabase;
}

// A failed move into the trash: the file was left where it is.
class TrashMoveFailure : public std::runtime_error {
public:
    TrashMoveFailure(QString path, QString reason);
    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    QString text() const;

private:
    QString m_path;
    QString m_reason;
};

// A move into or out of the trash that was made, but whose records (the
// trash's note, the Track Record entry, the library row) were not all
// written. Its journal note stays, and the next start writes them.
class TrashRecordFailure : public std::runtime_error {
public:
    TrashRecordFailure(QString path, QString reason, bool restoring);
    const QString& path() const { return m_path; }
    QString text() const;

private:
    QString m_path;
};

// The library row that goes with a trashed file: removed with its entry.
struct TrashRowRemoval {
    db::Table table;  // library episodes, films or home media
    qint64 id = 0;
};

struct TrashMoveOptions {
    Json details = Json::object();   // extra keys of the Track Record details
    std::optional<QString> batchId;  // the Track Record batch
    std::optional<qint64> itemId;    // the library item's id
    QString source = QStringLiteral("Trash");
    std::optional<QString> originalPath;  // the path to record and restore to
    std::optional<TrashRowRemoval> removeRow;
};

// One file in a trash folder, as listed.
struct TrashEntry {
    QString path;
    std::optional<QString> originalPath;
    QDateTime deletedAt;
    std::optional<qint64> itemId;
    qint64 size = 0;
    // Listed before its note was read: the deletion time is the file's own
    // change time (the move into the trash), and where it came from is not known yet.
    bool noteUnread = false;

    QString name() const;
    QString sidecarPath() const { return path + QStringLiteral(".meta.json"); }
};

using TrashClock = std::function<QDateTime()>;

// True when a folder component (not the last) is exactly ".pel-trash".
bool isInTrashFolder(const QString& path);

namespace TrashService {

// Journal kinds of moves into and out of the trash.
inline const QString kTrashMoveKind = QStringLiteral("trash-move");
inline const QString kTrashRestoreKind = QStringLiteral("trash-restore");

// The journal notes each move into or out of the trash before it happens,
// and its start-up recovery writes the records a stop left unwritten (or
// finds the file never moved). Set at start-up, before any move; until then
// moves are not noted. forgetJournal undoes it when that journal goes.
void registerRecovery(MoveJournal& journal, db::AppDatabase& database);
void forgetJournal(const MoveJournal& journal);
// Tests only: told at each step of a move into or out of the trash and of
// emptying it ("noted", "moved", "sidecar", "recorded", "removed"), with the
// file's path, on whichever thread runs the step. None: nothing is told.
void setStepHookForTests(std::function<void(const QString& step, const QString& path)> hook);

bool isEnabled(const PreferencesAccess& preferences);
qint64 retentionDays(const PreferencesAccess& preferences);

// Into the trash with a Track Record entry, or deleted for good when the
// trash is off (then the path itself comes back). None when no file is there.
// Throws TrashMoveFailure when the move fails, TrashRecordFailure when its
// records could not be written, the system's failure when a deletion for
// good does.
QCoro::Task<std::optional<QString>> trashFile(db::AppDatabase& database, const PreferencesAccess& preferences,
                                              QString path, TrashMoveOptions options = {});
// Always into the trash, with its Track Record entry; failures pass through.
QCoro::Task<std::optional<QString>> moveToTrashRecorded(db::AppDatabase& database, QString path,
                                                        TrashMoveOptions options);

// The trash folders of the roots, newest deletion first (blocking).
QList<TrashEntry> listEntries(const QStringList& rootPaths);
// The same files from the folders alone, without opening their notes: the
// entries with a note are `noteUnread` (blocking). readNotes reads those
// notes and puts the list in order again.
QList<TrashEntry> listEntriesUnread(const QStringList& rootPaths);
void readNotes(QList<TrashEntry>& entries);
// The same two on the pool, where the files' sizes and the notes are taken
// in two halves at once when the pool has threads to spare. `alongside`, when
// given, runs on the pool with the finished list before it is handed back,
// for work over it that would otherwise wait for a pool thread of its own.
using EntriesAlongside = std::function<void(const QList<TrashEntry>&)>;
QCoro::Task<QList<TrashEntry>> listEntriesUnreadOnPool(QStringList rootPaths, EntriesAlongside alongside = {});
QCoro::Task<QList<TrashEntry>> readNotesOnPool(QList<TrashEntry> entries, EntriesAlongside alongside = {});
TrashEntry readEntry(const QString& file);
// Puts the file back (beside a taken name with "(restored)"), its library row
// and a "trash_restore" entry when a database is given. None when not
// restored; TrashRecordFailure when it is back but its entry is not written.
QCoro::Task<std::optional<QString>> restore(TrashEntry entry, db::AppDatabase* database);
bool deleteForGood(const TrashEntry& entry);
int emptyAll(const QStringList& rootPaths);
// Removes the day folders at or before now minus the retention; counts their
// files. Throws when a trash folder cannot be listed.
int purgeExpired(const QStringList& rootPaths, qint64 retentionDays, const QDateTime& now);
// Removes what stopped writes and deletions left in the trash folders: the
// temporaries of sidecar writes and sidecars whose file is gone. Returns how
// many. Blocking.
int removeLeftovers(const QStringList& rootPaths);

// The name a restore takes when the original path is taken.
QString freeRestoreTarget(const QString& originalPath);

}  // namespace TrashService

// The body of the scheduler's "trash_cleanup" job.
jobs::JobBody trashCleanupJobBody(std::shared_ptr<db::AppDatabase> database,
                                  std::shared_ptr<PreferencesAccess> preferences, TrashClock now = {});

// "1023 B", "1 KB", "1.0 MB", "1.00 GB".
QString formatFileSize(qint64 bytes);

}  // namespace pel
