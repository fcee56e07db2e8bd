// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The few calls of the program's trash that the undo makes: the retention
// setting, moving a file into a library root's trash folder, and putting back
// the library row saved with a trashed file.

#include "core/json/Json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <optional>

namespace pel {

class PreferencesAccess;
namespace db {
class AppDatabase;
}

// Setting `trash_retention_days`, 30 when unset or not above 0.
qint64 trashRetentionDays(PreferencesAccess& preferences);

// Renames the file, never replacing anything, into the day folder
// (yyyy-MM-dd) of ".pel-trash" under the longest root that holds it (beside
// the file when none does), with a time-stamp prefix when the name is taken,
// and writes its sidecar (new path + ".meta.json"). Nothing when no file is
// at the path; a failed rename raises PelError. Blocking.
std::optional<QString> moveIntoTrashFolder(const QString& path, const QStringList& roots,
                                           std::optional<qint64> itemId = std::nullopt,
                                           std::optional<QString> originalPath = std::nullopt);

// Where moveIntoTrashFolder would put the file now, so that a move can be
// noted before it happens. Blocking.
QString plannedTrashPath(const QString& path, const QStringList& roots);
// Moves the file to exactly that path, never replacing (PelError otherwise),
// and writes its sidecar; nothing when no file is at the path. Blocking.
std::optional<QString> moveIntoTrashAt(const QString& path, const QString& target,
                                       std::optional<qint64> itemId = std::nullopt);
// The trash's sidecar of a trashed file: where it came from and when. False
// (logged) when it could not be written.
bool writeTrashSidecar(const QString& trashedPath, const QString& originalPath, std::optional<qint64> itemId,
                       const QDateTime& deletedAt);
// The path moveIntoTrashFolder tries at `attempt` (0: the plain name, then
// time-stamped ones) for a file recorded as `original`.
QString trashTargetFor(const QString& original, const QStringList& roots, const QDateTime& now, int attempt);

// Puts back the row saved under "libraryRow" ({"table", "row"}) of a trash
// entry's details, its file path, name and display path following the
// restored path. False when the details hold no usable row or on an error
// (logged).
QCoro::Task<bool> restoreTrashedLibraryRow(db::AppDatabase& database, QString details, QString restoredPath);

}  // namespace pel
