// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of the duplicate finder. Each runs on the database worker
// and throws as `AppDatabase::select` does; the callbacks run there too.

#include "database/schema/Tables.h"
#include "database/sqlite/SqliteConnection.h"
#include "database/schema/Value.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// Hands each episode row and then each film row that is not missing to
// `take` (id, file path, file name, file size, resolution, file hash, file
// identity, link count, quality verdict, quality score, video codec, bitrate,
// integrity status, tracks, match status, then for episodes show name,
// season, episode, series TVDB and TMDB ids, for films title, year, TVDB and
// TMDB ids), then calls `done`; in one job on the worker.
QCoro::Task<> readPresentVideoRows(AppDatabase& database, std::function<void(bool episodes, const Values& row)> take,
                                   std::function<void()> done);

// Replaces the kept duplicate scan with this one, in one transaction.
QCoro::Task<> replaceDuplicateScanSnapshot(AppDatabase& database, QString payload, qint64 groupCount,
                                           QDateTime scannedAt);

// Every column of one row of `table`.
QCoro::Task<QueryResult> libraryRowById(AppDatabase& database, Table table, qint64 id);

// Id and path of up to 500 rows of `table` after `afterId` without a file
// identity, in id order.
QCoro::Task<QueryResult> rowsWithoutFileIdentity(AppDatabase& database, Table table, qint64 afterId);
struct FileIdentityChange {
    qint64 id = 0;
    QString identity;
    qint64 linkCount = 0;
};
// Stores the identities, in one batch.
QCoro::Task<> setFileIdentities(AppDatabase& database, Table table, QList<FileIdentityChange> changes);

}  // namespace pel::db
