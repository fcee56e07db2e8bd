// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/scan/ScanWiring.h"

namespace pel {

ReachabilityCheck reachabilityCheckOf(const StorageHealth& health)
{
    const StorageHealth* h = &health;
    return [h](const QString& path) -> std::optional<UnreachableRoot> {
        const std::optional<StorageHealthEntry> entry = h->unreachableRootFor(path);
        if (!entry)
            return std::nullopt;
        return UnreachableRoot{entry->shortLabel(), entry->description()};
    };
}

FileEnrichment::Options fileEnrichmentOptionsFrom(const ScanServices& services)
{
    FileEnrichment::Options o;
    o.database = services.database;
    o.quality = services.quality;
    o.waitWhilePaused = services.waitWhilePaused;
    o.refreshStatsCache = services.hooks.refreshStatsCache;
    return o;
}

ProbeBacklog::Options probeBacklogOptionsFrom(const ScanServices& services, PreferencesAccess& preferences)
{
    ProbeBacklog::Options o;
    o.database = services.database;
    o.quality = services.quality;
    o.preferences = &preferences;
    o.refreshStatsCache = services.hooks.refreshStatsCache;
    return o;
}

}  // namespace pel
