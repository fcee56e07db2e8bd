// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of the edits made from the library screens: moving and
// reclassifying files, merging shows, chosen names, file deletion and the
// counts of what the library still lacks. Each runs on the database worker
// and throws as `AppDatabase::select` does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel::db {

class AppDatabase;
struct QueryResult;

// --- moves and reclassification
// Points the subtitle paths of every episode and film from each `first` to
// its `second`, in one transaction.
QCoro::Task<> repointSubtitlePaths(AppDatabase& database, QList<QPair<QString, QString>> moved);
// A row when `table` holds a row at `path`.
QCoro::Task<QueryResult> rowAtPath(AppDatabase& database, Table table, QString path);
QCoro::Task<> deleteEpisodeRow(AppDatabase& database, qint64 id);
// Deletes the film rows with these ids, 500 a statement.
QCoro::Task<> deleteFilmRows(AppDatabase& database, QList<qint64> ids);
// The films whose path matches `like`.
QCoro::Task<QList<LibraryMovie>> filmsWithPathLikeAny(AppDatabase& database, QString like);

// --- deletion
// Every column of one row of `table`.
QCoro::Task<QueryResult> wholeRowById(AppDatabase& database, Table table, qint64 id);
QCoro::Task<> deleteRowById(AppDatabase& database, Table table, qint64 id);

// --- what the library lacks
// The count (in column "n") of matched films without a description.
QCoro::Task<QueryResult> filmsWithoutDescriptionCount(AppDatabase& database);
// The count of unmatched titled films (or named shows) that were looked up
// before (`tried`) or not yet.
QCoro::Task<QueryResult> unmatchedFilmCount(AppDatabase& database, bool tried);
QCoro::Task<QueryResult> unmatchedShowCount(AppDatabase& database, bool tried);

// --- show merge
// The id, path, show name, series ids and match columns of the episodes of
// these shows.
QCoro::Task<QueryResult> episodesOfShows(AppDatabase& database, QStringList shows);
// The most common automatic match of a show (tvdb, tmdb, n), in a row when it has one.
QCoro::Task<QueryResult> commonMatchOfShow(AppDatabase& database, QString show);
// Renames the episodes of `shows` to `into`, with the kept match (tvdb, tmdb)
// written as the user's when given; the rows changed.
QCoro::Task<qint64> renameShows(AppDatabase& database, QString into, std::optional<QPair<Value, Value>> kept,
                                QStringList shows);

// --- chosen names
// The id, tvdb_id, tmdb_id, name, origin and service name of the chosen names of a kind, by id.
QCoro::Task<QueryResult> titleOverridesOfKind(AppDatabase& database, QString kind);
struct TitleOverrideWrite {
    QString kind;
    Value tvdbId;
    Value tmdbId;
    QString name;
    QString origin;
    QString serviceName;
    Value updatedAt;
};
QCoro::Task<> updateTitleOverride(AppDatabase& database, TitleOverrideWrite values, qint64 id);
QCoro::Task<> insertTitleOverride(AppDatabase& database, TitleOverrideWrite values);
QCoro::Task<> deleteTitleOverride(AppDatabase& database, qint64 id);
// "(series_tvdb_id = ? OR series_tmdb_id = ?)" for a show, "tvdb_id"/"tmdb_id"
// for a film, with the ids above 0 as its values; none when neither is.
struct ProviderIdClause {
    QString sql;
    QList<qint64> values;
};
std::optional<ProviderIdClause> providerIdClause(const QString& kind, std::optional<qint64> tvdbId,
                                                 std::optional<qint64> tmdbId);
// Whether a library row of the kind ("show": library_episodes, else
// library_movies) still carries one of the ids.
QCoro::Task<bool> isProviderIdStillUsed(AppDatabase& database, QString kind, std::optional<qint64> tvdbId,
                                        std::optional<qint64> tmdbId);
// The cached name of a series, in a row when it is cached.
QCoro::Task<QueryResult> cachedSeriesName(AppDatabase& database, qint64 tvdbId);

}  // namespace pel::db
