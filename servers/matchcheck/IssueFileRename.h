// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pieces of a comparison row's "Rename the file" that do not talk to the
// user: where the file goes, whether that name is free, and the library row
// following the file. The rename itself and its Track Record entry are the
// library's own steps, handed in by the screen's links.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace pel::db {
class AppDatabase;
}

namespace pel::matchcheck {

// The current path's folder joined with the cleaned suggested name; none when
// the name cleans to nothing or the result would leave that folder.
std::optional<QString> issueRenameTarget(const QString& currentPath, const QString& suggestedName);

// Whether something other than the file itself (a file, folder, link or any
// other entry; links not followed) is at `newPath`. Blocking.
bool isOtherEntryAt(const QString& currentPath, const QString& newPath);

// The library row of the file at `currentPath` (an episode row first, else a
// film row) takes its new path, name and display path. False when neither
// table has the file.
QCoro::Task<bool> followRenameInLibrary(db::AppDatabase& database, QString currentPath, QString newPath,
                                        QString newName);

}  // namespace pel::matchcheck
