// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of the home boundary sweep, which turns episode and film
// rows under a Home root into home videos and keeps a full copy of each row
// first. Each runs on the database worker and throws as `AppDatabase::select`
// does; the callbacks run there too.

#include "core/json/Json.h"
#include "database/schema/Records.h"
#include "database/sqlite/SqliteConnection.h"
#include "database/schema/Value.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pel::db {

class AppDatabase;

// One column's value as plain JSON: integers, finite reals and texts as
// themselves, anything else (blobs, nulls, reals that are not finite) as null.
Json plainValueJson(const Value& v);
// Every column of a row as a JSON object of plain values under the column
// names (reals that are not finite as null); `keys` are the labels as UTF-8.
Json plainRowJson(const std::vector<std::string>& keys, const Values& values);
// The same object as compact JSON text, as the library writes it, without
// building the object first.
std::string plainRowJsonText(const std::vector<std::string>& keys, const Values& values);
// Fills `keys` from the labels unless it holds them already (one query's rows
// share their labels).
void columnKeys(const QStringList& labels, std::vector<std::string>& keys);

// Ids of the episode rows and of the film rows not matched by hand whose path
// `moves` accepts.
QCoro::Task<std::pair<QList<qint64>, QList<qint64>>> unmatchedVideoRowIds(AppDatabase& database,
                                                                          std::function<bool(const QString&)> moves);

// Hands each row of `table` with one of these ids, with its labels, to `take`
// in the order SQLite gives them, 500 ids per statement.
QCoro::Task<> eachRowById(AppDatabase& database, Table table, QList<qint64> ids,
                          std::function<void(const QStringList& labels, const Values& row)> take);

struct HomeMoveCounts {
    int moved[2] = {0, 0};  // episodes, films
    bool madeHomeVideos = false;
};
// The whole move in one job on the worker: the copies, the home videos and
// the deletes, without a round trip per row. Each row whose path `moves`
// accepts (and that was not matched by hand) is copied under its path in the
// form `canonical` gives, and given the home video `homeVideoFor` makes unless
// one holds its path already; the tables are apart, so the rows and ids come
// out as when every copy was stored first. Send it inside a transaction.
QCoro::Task<HomeMoveCounts> moveVideoRowsToHome(
    AppDatabase& tx, QDateTime movedAt, std::function<bool(const QString&)> moves,
    std::function<QString(const QString&)> canonical,
    std::function<LibraryMediaItem(const QStringList& labels, const Values& row)> homeVideoFor);

// What putting back the copies of the rows once moved to home media did.
struct HomeRestore {
    bool hadSnapshots = false;
    int episodes = 0;
    int films = 0;
    int keptUserMatch = 0;
    int noLonger = 0;
    bool rowsDeleted[2] = {false, false};
    bool rowsInserted[2] = {false, false};
    bool homeVideosDeleted = false;
};

// Puts the copies kept under paths in [prefix, upper) back into their
// tables in one job on the worker, where their files still have rows and none
// of those was matched by hand, deleting the file's present rows and home
// videos; then deletes every copy in the range. `canonical` gives a path's
// canonical form. Send it inside a transaction; announces nothing.
QCoro::Task<HomeRestore> restoreRowsFromHome(AppDatabase& tx, QString prefix, QString upper,
                                             std::function<QString(const QString&)> canonical);

// Deletes the copies kept under paths in [prefix, upper).
QCoro::Task<> deleteHomeMoveSnapshotsIn(AppDatabase& tx, QString prefix, QString upper);

}  // namespace pel::db
