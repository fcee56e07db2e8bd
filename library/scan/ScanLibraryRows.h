// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The look-ups a root scan reads before its walk and the repairs it writes
// afterwards, on top of the application database.

#include "database/access/AppDatabase.h"
#include "database/queries/ScanQueries.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <optional>

namespace pel {

using db::ExistingRowInfo;

struct SizeAndDate {
    bool isEpisode = true;
    QDateTime modifiedAt;
    qint64 size = 0;
};

enum class LibraryTable { episodes, movies, mediaItems };
inline constexpr LibraryTable kLibraryTables[] = {LibraryTable::episodes, LibraryTable::movies,
                                                  LibraryTable::mediaItems};
inline constexpr LibraryTable kVideoTables[] = {LibraryTable::episodes, LibraryTable::movies};
inline constexpr LibraryTable kFilmAndMediaTables[] = {LibraryTable::movies, LibraryTable::mediaItems};
inline constexpr bool kEpisodesThenFilms[] = {true, false};

template <class... A>
db::Values sqlArgs(const A&... a)
{
    db::Values v;
    v.reserve(sizeof...(A));
    (v.push_back(db::Value(a)), ...);
    return v;
}
db::Table libraryTableName(LibraryTable table);

// The stem with runs of dots and underscores as one blank, trimmed; the stem
// itself when that leaves nothing.
QString homeVideoTitle(const QString& fileName);

// "file_path >= ? AND file_path < ?" bounds of everything strictly below the root.
std::pair<QString, QString> rootPathRange(const QString& rootPath);

using db::knownMediaItemPaths;
using db::knownVideoFiles;
QCoro::Task<QSet<QString>> untouchedHomeVideoPaths(db::AppDatabase& db, QString rootPath);
QCoro::Task<bool> rootNeedsDisplayPaths(db::AppDatabase& db, QString rootPath);
QCoro::Task<qint64> fillDisplayPaths(db::AppDatabase& db, QHash<QString, QString> displayPaths);
QCoro::Task<> stampSizeAndDate(db::AppDatabase& db, QHash<QString, SizeAndDate> stamps);
QCoro::Task<> stampLastScan(db::AppDatabase& db, qint64 rootId, QDateTime time);
QCoro::Task<qint64> pruneRowsInPelFolders(db::AppDatabase& db, QString rootPath);
using db::deleteEpisodeRowsByIds;
// Sets is_missing on those rows, 500 ids a statement; episode and film rows
// marked present again lose their removal date. The rows changed.
QCoro::Task<qint64> markRowsMissing(db::AppDatabase& db, LibraryTable table, QList<qint64> ids, bool missing);

}  // namespace pel
