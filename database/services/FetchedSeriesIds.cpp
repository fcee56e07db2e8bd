// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/services/FetchedSeriesIds.h"

namespace pel::db {

// A set of series ids shared across threads: each method holds the mutex for its single operation,
// so contains followed by insert is not atomic.
bool FetchedSeriesIds::contains(qint64 seriesId) const
{
    QMutexLocker lock(&m_mutex);
    return m_ids.contains(seriesId);
}

void FetchedSeriesIds::insert(qint64 seriesId)
{
    QMutexLocker lock(&m_mutex);
    m_ids.insert(seriesId);
}

qsizetype FetchedSeriesIds::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_ids.size();
}

FetchedSeriesIds& fetchedSeriesIds()
{
    // Constructed on the first call, which C++ guarantees happens once even with concurrent
    // callers.
    static FetchedSeriesIds ids;
    return ids;
}

}  // namespace pel::db
