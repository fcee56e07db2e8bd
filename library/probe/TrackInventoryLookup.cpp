// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/TrackInventoryLookup.h"

#include "database/access/AppDatabase.h"
#include "library/probe/QualityAnalysis.h"

#include <type_traits>

namespace pel {

namespace {

// The tracks stored with the episode (or else film) row at `path`; none when
// there is no row or it cannot be read.
template <class Rec>
QCoro::Task<std::optional<QString>> storedTracks(db::AppDatabase& database, QString path)
{
    try {
        std::optional<Rec> row;
        if constexpr (std::is_same_v<Rec, db::LibraryEpisode>)
            row = co_await database.episodeByPath(path);
        else
            row = co_await database.movieByPath(path);
        if (row)
            co_return row->tracksJson;
    } catch (...) {
    }
    co_return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<TrackInventory>> loadTrackInventoryForPath(db::AppDatabase& database,
                                                                     const QualityAnalysisService& probe, QString path)
{
    std::optional<QString> stored = co_await storedTracks<db::LibraryEpisode>(database, path);
    if (!stored)
        stored = co_await storedTracks<db::LibraryMovie>(database, path);
    if (auto inventory = TrackInventory::decode(stored))
        co_return inventory;
    const QualityAnalysisResult result = co_await probe.scoreFile(path);
    co_return TrackInventory::decode(result.tracksJson);
}

}  // namespace pel
