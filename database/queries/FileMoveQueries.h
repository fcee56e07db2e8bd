// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements that make the library rows follow a file the program
// moved. Each runs on the database worker and throws as `AppDatabase::select`
// does; the callbacks run there too.

#include "database/schema/Tables.h"
#include "database/schema/TableUpdate.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// One file's move, as its rows take it.
struct FollowedMove {
    QString oldPath;
    QString newPath;  // canonical
    QString newName;
    std::optional<QString> newExtension;  // set when the extension changed
    // A row's display path after the move, from the one before.
    std::function<std::optional<QString>(const std::optional<QString>&)> followDisplay;
    // Whether the new path lies in the library root of this path. When set and
    // the library has roots but none of them holds the new path, the file has
    // left the library: its rows go instead of following it.
    std::function<bool(const QString& rootPath)> landsUnder;
};

// Moves the rows of every library table from the old path to the new one, or
// drops them where a row already holds the new path or the new path lies
// outside every library root (with the rows that hang on the old path), and
// points subtitle paths at the new path; all or nothing. The tables changed.
QCoro::Task<QList<TableUpdate>> followMovedFile(AppDatabase& database, FollowedMove move);
// The same in one transaction with marking a track record entry undone at
// `revertedAtSeconds`; a follow that fails is logged and leaves the rows as
// they were, and the entry is marked all the same.
QCoro::Task<QList<TableUpdate>> followMovedFileAndMarkUndone(AppDatabase& database, FollowedMove move, qint64 entryId,
                                                             qint64 revertedAtSeconds);

// The display path (and, when asked, the subtitle path) of one row of `table`.
QCoro::Task<QueryResult> movedRowPaths(AppDatabase& database, Table table, bool withSubtitle, qint64 id);
// Sets the path, display path and name of one row of `table`, and its
// subtitle path when one is given.
QCoro::Task<> setMovedRowPaths(AppDatabase& database, Table table, qint64 id, QString path,
                               std::optional<QString> display, QString name, std::optional<QString> subtitle);

}  // namespace pel::db
