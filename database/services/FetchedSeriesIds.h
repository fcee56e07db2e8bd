// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMutex>
#include <QSet>

namespace pel::db {

// Series whose metadata the match-confidence backfill fetched in this run of
// the program, so that each is fetched at most once per process.
class FetchedSeriesIds {
public:
    bool contains(qint64 seriesId) const;
    void insert(qint64 seriesId);
    qsizetype size() const;

private:
    mutable QMutex m_mutex;
    QSet<qint64> m_ids;
};

// The one set of the process, empty at start.
FetchedSeriesIds& fetchedSeriesIds();

}  // namespace pel::db
