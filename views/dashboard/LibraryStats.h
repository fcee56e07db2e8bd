// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Builds the summary behind the statistics provider from the cache file,
// and renews both whenever library rows change.

#include "database/state/DatabaseProviders.h"
#include "views/dashboard/StatsSummary.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace pel::db {

class LibraryStats {
public:
    // `cache` is the one the providers' summary loader reads.
    LibraryStats(DatabaseProviders& providers, std::shared_ptr<StatsCacheService> cache);
    ~LibraryStats();

    StatsCacheService& cache() { return *m_cache; }

    // Recomputes the summary and has every provider that somebody read
    // rebuilt; never fails outward (logged).
    QCoro::Task<> refreshStatsCache();
    // The same, started without waiting; for the hooks of row changes.
    void refreshLater();

private:
    DatabaseProviders& m_providers;
    std::shared_ptr<StatsCacheService> m_cache;
    std::shared_ptr<bool> m_alive;
};

// The provider's build: the cached summary at once (renewed in the
// background when stale), or a fresh computation when there is no cache.
class CachedStatsLoader final : public StatsSummaryLoader {
public:
    explicit CachedStatsLoader(std::shared_ptr<StatsCacheService> cache) : m_cache(std::move(cache)) {}
    QCoro::Task<StatsSummaryValue> loadStatsSummary(DatabaseProviders& providers) override;

private:
    std::shared_ptr<StatsCacheService> m_cache;
    // A renewal still running when the loader goes rebuilds nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel::db
