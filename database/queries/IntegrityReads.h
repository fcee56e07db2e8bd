// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named reads of the integrity sweep's results: each runs on the database
// worker and throws as `AppDatabase::select` does.

#include "database/schema/Tables.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace pel::db {

class AppDatabase;
class WriteBatch;
struct QueryResult;

// A library file the integrity sweep could not read.
struct UnreadableRow {
    qint64 id = 0;
    bool isEpisode = false;
    QString fileName;
    QString filePath;
    QString status;
    std::optional<QString> detail;
};
// Episodes and films whose status is neither OK nor unknown, by file name.
QCoro::Task<QList<UnreadableRow>> unreadableLibraryFiles(AppDatabase& database);
// Present files not checked since they last changed, counted up to `cap`.
QCoro::Task<int> integrityBacklog(AppDatabase& database, int cap);

// Id and stored integrity hash of the row of `table` for one path.
QCoro::Task<QueryResult> integrityHashByPath(AppDatabase& database, Table table, QString path);

// One file's integrity check result in `table`, as one statement of the batch.
void addIntegrityWrite(WriteBatch& batch, Table table, qint64 id, std::optional<QString> hash, QString status,
                       std::optional<QString> detail, qint64 checkedAtSeconds);

}  // namespace pel::db
