// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of identifying the library's files and of routing what
// stays unmatched to home videos. Each runs on the database worker and throws
// as `AppDatabase::select` does; the callbacks run there too.

#include "database/schema/Records.h"
#include "database/schema/Value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel::db {

class AppDatabase;
class WriteBatch;
struct QueryResult;

// The episode and film rows with these ids, in id order.
QCoro::Task<QList<LibraryEpisode>> episodesByIdsInOrder(AppDatabase& database, QList<qint64> ids);
QCoro::Task<QList<LibraryMovie>> filmsByIdsInOrder(AppDatabase& database, QList<qint64> ids);

// What routing reads before its first move, in one job on the worker so that
// every test sees the library as it was.
struct RoutingReadSteps {
    // Each unmatched episode of the show at `show` in the names, in id order:
    // id, file name, path.
    std::function<void(qsizetype show, const Values& row)> episode;
    // Each unmatched film of the ids, in id order: id, file name, path, title.
    std::function<void(const Values& row)> film;
    // Asked once the candidates are in: whether the file rows are wanted.
    std::function<bool()> wantFiles;
    // Before each pass over the file rows: the episodes', then the films'.
    std::function<void()> beginFiles;
    // Each file row of the pass: path, file name and the two match ids.
    std::function<void(const Values& row)> file;
};
QCoro::Task<> readRoutingRows(AppDatabase& database, QStringList showNames, QList<qint64> filmIds,
                              RoutingReadSteps steps);

// The TVDB ids of the series with episodes present in the library, once each.
QCoro::Task<QueryResult> presentSeriesTvdbIds(AppDatabase& database);

// Fills one film's overview, running time and genres where given, keeping
// what the row holds at the time of writing otherwise, as one statement of
// the batch.
void addFilmFactsUpdate(WriteBatch& batch, qint64 id, std::optional<QString> overview,
                        std::optional<qint64> runtimeMinutes, std::optional<QString> genresJson);

}  // namespace pel::db
