// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

#include "naming/track_record/UndoServices.h"
#include "naming/track_record/TrackRecordEntry.h"

namespace pel {

namespace db {
class AppDatabase;
}
class MoveJournal;
class PathAccessGuard;

struct FolderRenameResult {
    bool ok = false;
    std::optional<TrackRecordEntry> entry;
    std::optional<QString> message;
    int rowsUpdated = 0;
    QString oldPath;
    QString newPath;
};

// Renames one library folder in place and moves the library rows under it
// along. Refuses, with a sentence, anything but a plain rename of an existing,
// allowed folder to a free, valid name. The disk rename is noted in the move
// journal until the rows agree with it; when the rows cannot be rewritten the
// folder is renamed back and the result says so. Interface thread.
class FolderRenameService : public FolderRenameBack {
public:
    FolderRenameService(db::AppDatabase& database, PathAccessGuard& guard, MoveJournal* journal = nullptr);

    QCoro::Task<FolderRenameResult> renameFolder(QString folderPath, QString newName, bool recordInTrackRecord = true);
    // For the Track Record's undo: the entry is the undo's.
    QCoro::Task<std::optional<QString>> renameFolderBack(QString folder, QString newName) override;
    // Renames a folder renamed by this service back; marks its entry reverted.
    QCoro::Task<FolderRenameResult> undoRename(FolderRenameResult done);

    // Rows of library_episodes, library_movies and library_media_items under
    // the old folder get the new one, in one transaction; the count changed.
    static QCoro::Task<int> rewritePathPrefixes(db::AppDatabase& database, QString oldFolder, QString newFolder);

    // Settles a folder rename cut short by the last exit: rows follow the disk.
    static void registerRecovery(MoveJournal& journal, db::AppDatabase& database);

    static inline const QString kJournalKind = QStringLiteral("folder_rename");

private:
    db::AppDatabase& m_database;
    PathAccessGuard& m_guard;
    MoveJournal* m_journal;
};

}  // namespace pel
