// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The library export envelope: the library's tables as one JSON document,
// section by section, as a backup or an export stores it.

#include "core/json/Json.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QSet>
#include <QString>

namespace pel::db {
class AppDatabase;
}

namespace pel::backup {

// ISO 8601 local time without a zone, with milliseconds.
QString exportTimeText(const QDateTime& at);

// Reads the sections one after the other, without a transaction.
QCoro::Task<Json> buildLibraryEnvelope(db::AppDatabase& database, QDateTime now);

struct BackupKeySets {
    QSet<QString> episodes;  // file paths
    QSet<QString> movies;    // file paths
    QSet<QString> series;    // TMDB ids as text
};
BackupKeySets backupKeySets(const Json& envelope);

struct BackupDiff {
    int episodesAdded = 0, episodesRemoved = 0, moviesAdded = 0, moviesRemoved = 0, seriesAdded = 0, seriesRemoved = 0,
        totalEpisodes = 0, totalMovies = 0, totalSeries = 0;
    Json toJson() const;
};
BackupDiff computeBackupDiff(const BackupKeySets& previous, const BackupKeySets& current);

}  // namespace pel::backup
