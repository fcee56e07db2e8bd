// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of the backup, maintenance and post-index jobs. Each runs
// on the database worker and throws as `AppDatabase::select` does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// Every row of `table` (and only those `where` admits, when it is not empty),
// every column, for a library export.
QCoro::Task<QueryResult> tableRowsForExport(AppDatabase& database, Table table, QString where);

// The id and path of at most `limit` present films after `afterId` without a
// poster, in id order.
QCoro::Task<QueryResult> filmsWithoutPosterAfter(AppDatabase& database, qint64 afterId, qint64 limit);
// Writes each (film id, poster) in one batch.
QCoro::Task<> setFilmPosters(AppDatabase& database, QList<QPair<qint64, QString>> posters);

// The id and path of at most `limit` rows of `table` after `afterId` without
// a subtitle, in id order.
QCoro::Task<QueryResult> rowsWithoutSubtitleAfter(AppDatabase& database, Table table, qint64 afterId, qint64 limit);
// One subtitle found beside a video.
struct FoundSubtitle {
    qint64 id = 0;
    QString path;
    std::optional<QString> language;
};
// Writes each found subtitle to its row of `table`, in one batch.
QCoro::Task<> setFoundSubtitles(AppDatabase& database, Table table, QList<FoundSubtitle> found);

// The id, path and subtitle path of the present rows of `table` with a
// subtitle, in id order.
QCoro::Task<QueryResult> subtitledRowsOf(AppDatabase& database, Table table);

}  // namespace pel::db
