// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Copies a series and its episodes from the metadata service into
// `cached_series` and `cached_episodes`, for identification, confidence
// scoring and missing-episode reports. Holds no state of its own.

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace pel {

class MetadataProxyClient;

class SeriesMetadataCache {
public:
    SeriesMetadataCache(db::AppDatabase& database, MetadataProxyClient& client);

    // True when the series was fetched and stored; never fails (logs instead).
    QCoro::Task<bool> seedSeries(qint64 tvdbId);
    // The stored row, seeded first when missing or 7 or more days old.
    QCoro::Task<std::optional<db::CachedSeriesRow>> ensureFresh(qint64 tvdbId);
    static bool isStale(const db::CachedSeriesRow& row, const QDateTime& now);
    // The clock `ensureFresh` judges freshness by.
    QDateTime now() const;

private:
    QCoro::Task<bool> seed(qint64 tvdbId);
    db::AppDatabase& m_database;
    MetadataProxyClient& m_client;
};

}  // namespace pel
