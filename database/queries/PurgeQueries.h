// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of the smart purge, which follows the library's files on
// disk. Each runs on the database worker and throws as `AppDatabase::select`
// does; the callbacks run there too.

#include "database/schema/Tables.h"
#include "database/sqlite/SqliteConnection.h"
#include "database/schema/Value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pel::db {

class AppDatabase;
class WriteBatch;
struct QueryResult;

// For the episodes, then the films: `reserve` with how many rows the table
// holds, then each row to `take` (id, file path, display path, file name,
// file size, file hash, is missing, removal date, subtitle path); in one job
// on the worker.
QCoro::Task<> readPurgeRows(AppDatabase& database, std::function<void(bool episodes, qint64 rows)> reserve,
                            std::function<void(bool episodes, const Values& row)> take);

// Id, path and the missing mark of every home media item.
QCoro::Task<QueryResult> homeMediaPresence(AppDatabase& database);

// Marks one row of `table` present again, without a removal date.
QCoro::Task<> markRowPresent(AppDatabase& database, Table table, qint64 id);

// The path and display path of one row of `table`.
QCoro::Task<QueryResult> rowPathAndDisplay(AppDatabase& database, Table table, qint64 id);

// Points one row of `table` at where its file is now and marks it present.
QCoro::Task<> repointRow(AppDatabase& database, Table table, qint64 id, std::optional<QString> display, QString path,
                         QString name);

// The subtitle fields a repointed row takes from its new place.
struct RepointedSubtitle {
    bool has = false;
    std::optional<QString> language;
    std::optional<QString> path;
};
// The same as one statement of a batch, with the subtitle fields when given.
void addRepointRow(WriteBatch& batch, Table table, qint64 id, std::optional<QString> display, QString path,
                   QString name, std::optional<RepointedSubtitle> subtitle);

// Marks the rows of `table` missing, removal due at `dueSeconds`, 500 ids a
// statement; the rows changed.
QCoro::Task<qint64> scheduleRowRemovals(AppDatabase& database, Table table, QList<qint64> ids, qint64 dueSeconds);

}  // namespace pel::db
