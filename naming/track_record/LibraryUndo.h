// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Library removals and their putting back, and the undo of show merges: the
// change types whose undo works on library rows only.

#include "naming/track_record/ServerMatchRevert.h"
#include "naming/track_record/TitleOverrideUndo.h"
#include "naming/track_record/UndoServices.h"

#include "core/types/LibraryEnums.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace pel {

QString libraryRemovalTableName(LibraryRemovalTable table);  // "episode", "movie", "home"
db::Table libraryRemovalSqlTable(LibraryRemovalTable table);

// The details of a "library_remove" entry as read back.
struct LibraryRemovalChange {
    LibraryRemovalTable table = LibraryRemovalTable::episode;
    Json row = Json::object();
    std::optional<QString> ignoreKind;
    std::optional<QString> ignorePath;
    static std::optional<LibraryRemovalChange> parse(const std::optional<QString>& details);
};

// What putting a saved row back did.
enum class RestoredRow {
    inserted,      // with its own id when free, else a new one
    matchGiven,    // the file was scanned in again unmatched: it got the saved match
    keptOwnMatch,  // scanned in again and matched meanwhile: left as it is
};

// Puts a removed library row back (in the caller's transaction). Only the
// table's own columns are written. Throws on a failed statement.
QCoro::Task<RestoredRow> restoreLibraryRow(db::AppDatabase& tx, LibraryRemovalTable table, Json row);

// Removes the rows of `ids` and writes one "library_remove" entry per row that
// has a file path, in one transaction; afterwards adds the scan exclusions
// asked for. Returns the ids of the entries written.
QCoro::Task<QList<qint64>> removeFromLibrary(db::AppDatabase& database, PreferencesAccess& preferences,
                                             LibraryRemovalTable table, QList<qint64> ids, bool keepOutOfScans,
                                             std::optional<QString> folderToIgnore = std::nullopt);

// Takes the exclusions whose path key (by `key`) is one of the paths' keys
// off the list; saves only when something went.
QCoro::Task<> removeFromScanExclusions(PreferencesAccess& preferences, QStringList paths,
                                       std::function<QString(const QString&)> key);
QString exclusionFileKey(const QString& path);
QString exclusionFolderKey(const QString& path);

class PathAccessGuard;
class PathLockRegistry;
class MoveJournal;

// What the undo reaches beyond the database, filled in by the composition
// root. Left unset: paths count as outside the library, servers as no longer
// connected, and audit entries are logged as not installed.
struct UndoReach {
    PathAccessGuard* guard = nullptr;
    MoveJournal* journal = nullptr;
    std::shared_ptr<ServerMatchClients> servers;
    UndoAudit audit;
    std::function<void(const QString& step)> step;  // the tests' hook at the conversion undos' steps
};

// The undo services this folder builds over the database: library removals,
// show merges, chosen names, subtitle changes, server matches, conversions,
// pictures and the library row of a trashed file; folders are renamed back
// by `folders`.
class DatabaseUndoServices : public TrackRecordUndoServices {
public:
    DatabaseUndoServices(db::AppDatabase& database, PreferencesAccess& preferences, PathLockRegistry& locks,
                         FolderRenameBack& folders);
    void setReach(UndoReach reach) { m_reach = std::move(reach); }

    QCoro::Task<LibraryRemovalUndoOutcome> undoLibraryRemovals(QList<TrackRecordEntry> entries) override;
    QCoro::Task<std::optional<QString>> undoShowMerge(TrackRecordEntry entry) override;
    QCoro::Task<std::optional<QString>> undoTitleOverride(TrackRecordEntry entry) override;
    QCoro::Task<std::optional<QString>> revertServerMatch(TrackRecordEntry entry) override;
    QCoro::Task<bool> undoSubtitleChange(qint64 entryId) override;
    QCoro::Task<bool> undoSubtitleRescue(qint64 entryId) override;
    QCoro::Task<> restoreTrashedLibraryRow(QString details, QString restoredPath) override;
    bool transcodeHandles(const TrackRecordEntry& entry, const QList<TrackRecordEntry>& all) const override;
    QCoro::Task<TranscodeUndoOutcome> undoTranscode(TrackRecordEntry entry, QList<TrackRecordEntry> all) override;
    QCoro::Task<std::optional<QString>> undoPhotoConvert(TrackRecordEntry entry) override;
    QCoro::Task<std::optional<QString>> renameFolderBack(QString folder, QString newName) override;

private:
    db::AppDatabase& m_database;
    PreferencesAccess& m_preferences;
    PathLockRegistry& m_locks;
    FolderRenameBack& m_folders;
    UndoReach m_reach;
};

}  // namespace pel
