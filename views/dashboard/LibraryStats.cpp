// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/dashboard/LibraryStats.h"

#include "core/log/Log.h"

namespace pel::db {

namespace {

// Started without waiting: when the fresh summary is written, the provider
// is rebuilt from it; a failure is dropped, the cached value stands.
QCoro::Task<> renewInBackground(std::shared_ptr<StatsCacheService> cache, std::shared_ptr<AppDatabase> database,
                                DatabaseProviders* providers, std::weak_ptr<bool> alive)
{
    // The shared pointers are taken by value, so the coroutine's frame keeps the cache service and
    // the database alive until the computation ends.
    try {
        co_await cache->compute(*database);
    } catch (...) {
        co_return;
    }
    if (alive.lock())
        providers->statsSummary().invalidate();
}

QCoro::Task<> refreshDetached(LibraryStats* stats, std::weak_ptr<bool> alive)
{
    if (!alive.lock())
        co_return;
    co_await stats->refreshStatsCache();
}

}  // namespace

// Returns a stale summary rather than making the caller wait. A cache that does not parse leaves
// `cached` empty and falls through to a full computation, whose failure reaches the caller.
QCoro::Task<StatsSummaryValue> CachedStatsLoader::loadStatsSummary(DatabaseProviders& providers)
{
    const std::shared_ptr<AppDatabase> database = providers.database.read();
    std::optional<StatsSummary> cached;
    if (const std::optional<Json> object = m_cache->read()) {
        try {
            cached = StatsSummary::fromJson(*object);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("StatsSummary"),
                    QStringLiteral("StatsSummary cache parse error, rebuilding: ") + QString::fromUtf8(e.what()));
        }
    }
    if (cached) {
        if (!m_cache->isFresh())
            renewInBackground(m_cache, database, &providers, m_alive);
        co_return std::make_shared<const StatsSummary>(*cached);
    }
    const StatsSummary fresh = co_await m_cache->compute(*database);
    co_return std::make_shared<const StatsSummary>(fresh);
}

LibraryStats::LibraryStats(DatabaseProviders& providers, std::shared_ptr<StatsCacheService> cache)
    : m_providers(providers), m_cache(std::move(cache)), m_alive(std::make_shared<bool>(true))
{}

LibraryStats::~LibraryStats()
{
    m_alive.reset();
}

QCoro::Task<> LibraryStats::refreshStatsCache()
{
    // This object may be destroyed while the computation is awaited. The token and the cache are
    // therefore held locally, and no member is touched afterwards until the token proves the
    // object still exists.
    const std::weak_ptr<bool> alive = m_alive;
    try {
        const std::shared_ptr<AppDatabase> database = m_providers.database.read();
        const std::shared_ptr<StatsCacheService> cache = m_cache;
        co_await cache->compute(*database);
        if (!alive.lock())
            co_return;
        // Reached only after a successful computation; on failure the providers keep the values
        // they had.
        m_providers.statsSummary().invalidate();
        m_providers.statsSnapshots().invalidate();
        m_providers.libraryChanges().invalidate();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("LibraryScanController"),
                QStringLiteral("refreshStatsCache skipped (container/DB unavailable): ") + QString::fromUtf8(e.what()));
    }
}

void LibraryStats::refreshLater()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The token passes as a weak pointer, so it does not prolong its own life.
    refreshDetached(this, m_alive);
}

}  // namespace pel::db
