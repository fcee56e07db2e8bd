// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Films that are really episodes, and episodes that are really films: a row
// changes kind by leaving one table and entering the other (a new id), so the
// new row starts unmatched and the identification pass matches it again.

#include "core/json/Json.h"
#include "database/schema/Records.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}

struct ReclassifyServices {
    db::AppDatabase* database = nullptr;
    // none: logged as not written
    std::function<QCoro::Task<>(QString operation, std::optional<QString> target, Json details)> audit;
    std::function<void()> refreshStatsCache;  // none: nothing refreshed
};

db::LibraryMovie movieRowFromEpisode(const db::LibraryEpisode& episode);
db::LibraryEpisode episodeRowFromMovie(const db::LibraryMovie& film);

// The folder that stands for a show's files: the file's folder, or the one
// above it when that is a season, series, specials, disc, part or volume folder.
QString showFolderForPath(const QString& filePath);
// Whether `path` lies inside `folder` at any depth (a path test, not a prefix).
bool pathIsInsideFolder(const QString& path, const QString& folder);

QCoro::Task<> reclassifyToMovie(ReclassifyServices services, qint64 episodeId);
QCoro::Task<> reclassifyToEpisode(ReclassifyServices services, qint64 movieId);
// In one transaction: the film rows go, in chunks of 500 ids, and their episode
// rows come; a file that already has an episode row keeps it.
QCoro::Task<> convertMoviesToEpisodes(db::AppDatabase& database, QList<db::LibraryMovie> films);

struct FilmsOfShowFolder {
    QString folder;
    QList<db::LibraryMovie> films;  // the asked-for film first
};
QCoro::Task<FilmsOfShowFolder> filmsOfShowFolder(db::AppDatabase& database, qint64 filmId);
// The films of the film's show folder, at most `limit`, become episodes;
// answers how many.
QCoro::Task<int> reclassifyShowFolder(ReclassifyServices services, qint64 filmId, int limit);

// "Moved <n> item(s) to TV episodes".
QString movedToEpisodesNotice(int moved);

}  // namespace pel
