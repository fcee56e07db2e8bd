// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/InventoryLookup.h"

#include "database/access/AppDatabase.h"

namespace pel {

// Asks the episode row, then the film row, and runs a probe only if the text found does not
// decode.
QCoro::Task<InventoryLookup> lookupTrackInventory(db::AppDatabase& database, const QualityAnalysisService& quality,
                                                  QString path, bool emptyFallsThrough)
{
    std::optional<QString> stored;
    if (const auto episode = co_await database.episodeByPath(path))
        stored = episode->tracksJson;
    // Episode text that is present but undecodable does not lead to the film row; it goes straight
    // to the probe. Without a film row, stored keeps its value.
    const bool moveOn = !stored || (emptyFallsThrough && stored->isEmpty());
    if (moveOn) {
        if (const auto movie = co_await database.movieByPath(path))
            stored = movie->tracksJson;
    }
    InventoryLookup result;
    result.inventory = TrackInventory::decode(stored);
    if (result.inventory)
        co_return result;
    const QualityAnalysisResult probe = co_await quality.scoreFile(path);
    result.inventory = TrackInventory::decode(probe.tracksJson);
    result.probe = probe;
    co_return result;
}

}  // namespace pel
