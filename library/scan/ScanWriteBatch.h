// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows a scan gathers before it writes them in one go.

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

namespace pel {

struct ScanWriteBatch {
    QList<db::LibraryEpisode> episodes;
    QList<db::LibraryMovie> movies;
    QList<db::LibraryMediaItem> mediaItems;
    QStringList mediaItemPathsToDrop;
    QDateTime lastFlushAt = QDateTime::currentDateTimeUtc();
    bool closed = false;
    int pending() const { return int(episodes.size() + movies.size() + mediaItems.size()); }
    void clear();
};

// Writes the batch when at least one row waited 1.5 s, when 200 rows wait, or
// when forced. Rows are dropped once the batch is closed.
QCoro::Task<> flushScanBatch(db::AppDatabase& db, ScanWriteBatch& batch, bool force = false);

}  // namespace pel
