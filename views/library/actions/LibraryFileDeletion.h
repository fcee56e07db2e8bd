// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Deleting the files of films and episodes from the library tabs: each file
// goes through the program's trash (or for good when the trash is off) with
// its Track Record entry and the row it had, then its row leaves the library
// and the deletion is audited.

#include "core/json/Json.h"
#include "core/types/LibraryEnums.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel {

class PreferencesAccess;
namespace db {
class AppDatabase;
}

struct LibraryFileDeletionServices {
    db::AppDatabase* database = nullptr;
    PreferencesAccess* preferences = nullptr;
    std::function<QCoro::Task<bool>(QString entry)> checkPromptedPin;  // none: no lock
    // none: logged as not written
    std::function<QCoro::Task<>(QString operation, QString target, Json details)> audit;
    // Called after each step of a file ("trashed", "row removed"); tests stop there.
    std::function<void(const QString& step, qint64 id)> stepHook;
};

struct LibraryFileItem {
    qint64 id = 0;
    LibraryRemovalTable kind = LibraryRemovalTable::episode;  // films and episodes only
};

struct LibraryFileDeletion {
    int deleted = 0;
    QStringList failures;  // one line per file that stayed
};

// None when the PIN or password is refused; nothing changes then. The files
// of one call share a Track Record batch, and their audit entries name what
// was deleted as a whole: "selection", or "series" for a show's files.
QCoro::Task<std::optional<LibraryFileDeletion>> deleteLibraryFiles(LibraryFileDeletionServices services,
                                                                   QList<LibraryFileItem> items, QString entry,
                                                                   QString batch = QStringLiteral("selection"));

}  // namespace pel
