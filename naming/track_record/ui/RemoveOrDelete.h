// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Removing selected library items, or deleting their files, from the library
// views and the home-media browser: one dialog, the PIN or password when the
// lock asks for it, the work, and the notice of its outcome.

#include "core/types/LibraryEnums.h"
#include "naming/track_record/AuditBatch.h"
#include "naming/track_record/RemovalTexts.h"
#include "naming/track_record/TitleOverrideUndo.h"
#include "naming/track_record/ui/RemoveOrDeleteDialog.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

class QWidget;

namespace pel {

class PreferencesAccess;
namespace db {
class AppDatabase;
}

struct LibrarySelectionItem {
    qint64 id = 0;
    LibraryRemovalTable kind = LibraryRemovalTable::episode;
};

// What deleting files answered: how many went, and a sentence per failure.
struct DeleteFilesResult {
    int deleted = 0;
    QStringList failures;
};

// What the removal reaches that later parts of the program own. `deleteFiles`
// is required; each other one left unset behaves as the program does without
// that part: no lock set, no audit log ("not installed" in the log).
struct RemoveOrDeleteServices {
    db::AppDatabase* database = nullptr;
    PreferencesAccess* preferences = nullptr;
    std::function<QCoro::Task<std::optional<RemoveOrDeleteAnswer>>(QWidget*, RemoveOrDeleteRequest)> ask =
        confirmDeleteFiles;
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, QString message)> promptPinIfLocked;
    std::function<QCoro::Task<bool>(QString entry)> checkPromptedPin;
    // Required. None when the PIN or password is wrong.
    std::function<QCoro::Task<std::optional<DeleteFilesResult>>(QList<LibrarySelectionItem>, QString entry,
                                                                QString progressTitle)>
        deleteFiles;
    UndoAudit audit;
    // A selection's audit entries in one write; none: `audit` once per entry.
    AuditAll auditAll;
    std::function<void(QDateTime, QList<qint64>)> setLastRemoval;
    std::function<QCoro::Task<>()> refreshStatsCache;
    // The notice after a removal (with Undo while it is fresh): whether the
    // files are kept out of scans, whether it ran (false: wrong PIN), the
    // capitalised noun and the count.
    std::function<void(QWidget*, bool keepOutOfScans, bool ran, QString noun, int count)> announceLibraryRemoval;
    std::function<void(QWidget*, OutcomeNotice)> showNotice;  // none: a bar over the page
};

// The number of rows removed, none when the PIN or password is wrong.
QCoro::Task<std::optional<int>> removeSelectionFromLibrary(RemoveOrDeleteServices services,
                                                           QList<LibrarySelectionItem> selection, QString entry,
                                                           bool keepOutOfScans);

// True when something was attempted (also when it failed part-way).
QCoro::Task<bool> removeOrDelete(RemoveOrDeleteServices services, QWidget* screen, QString consequence,
                                 QList<LibrarySelectionItem> selection, QString name, QString noun);

}  // namespace pel
