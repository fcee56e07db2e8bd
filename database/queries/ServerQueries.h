// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named statements of the media-server features: the connections'
// certificate pins, the Match Checker's issues and audit snapshot, and the
// playlists. Each runs on the database worker and throws as
// `AppDatabase::select` does.

#include "database/schema/Records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel::db {

class AppDatabase;

// --- connections -------------------------------------------------------------
// Every saved media server connection, by id.
QCoro::Task<QList<ServerConnectionRow>> serverConnectionsById(AppDatabase& database);

// --- certificate pins ------------------------------------------------------
// Pins `fingerprint` on the connection only while it has no pin.
QCoro::Task<> pinCertificateWhenNone(AppDatabase& database, qint64 connectionId, QString fingerprint);
// Pins `fingerprint` and clears the pending one.
QCoro::Task<> pinPendingCertificate(AppDatabase& database, qint64 connectionId, QString fingerprint);

// --- Match Checker -----------------------------------------------------------
// The stored audit snapshot: the first row by id, or none.
QCoro::Task<QList<ServerAuditCache>> firstAuditCacheRow(AppDatabase& database);
QCoro::Task<> setAuditCacheResults(AppDatabase& database, QString serverKey, QString resultsJson);
QCoro::Task<std::optional<ServerMatchIssue>> matchIssueById(AppDatabase& database, qint64 id);
QCoro::Task<QList<ServerMatchIssue>> matchIssuesWithStatus(AppDatabase& database, QString status);
// The open and the ignored issues, by id.
QCoro::Task<QList<ServerMatchIssue>> openMatchIssues(AppDatabase& database);
QCoro::Task<QList<ServerMatchIssue>> ignoredMatchIssues(AppDatabase& database);
// Marks these issues cleared, 400 at a time.
QCoro::Task<> clearMatchIssues(AppDatabase& database, QList<qint64> ids);
// The first episode and the first film (by id) at `path`, in a list of at most one.
QCoro::Task<QList<LibraryEpisode>> firstEpisodeAtPath(AppDatabase& database, QString path);
QCoro::Task<QList<LibraryMovie>> firstMovieAtPath(AppDatabase& database, QString path);
QCoro::Task<QList<CachedSeriesRow>> cachedSeriesByTvdbId(AppDatabase& database, qint64 tvdbId);

// --- playlists ------------------------------------------------------------------
// The file path of row `id` of `table` (one of the three library tables).
QCoro::Task<std::optional<QString>> libraryFilePathById(AppDatabase& database, Table table, qint64 id);
QCoro::Task<> deletePlaylistById(AppDatabase& database, qint64 id);

// The episode, film and home-media rows at these paths (one statement per
// table, so at most 400 paths).
struct LibraryRowsAtPaths {
    QList<LibraryEpisode> episodes;
    QList<LibraryMovie> films;
    QList<LibraryMediaItem> media;
};
QCoro::Task<LibraryRowsAtPaths> libraryRowsAtPaths(AppDatabase& database, QStringList paths);

}  // namespace pel::db
