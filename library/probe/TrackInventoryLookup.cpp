// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/TrackInventoryLookup.h"

#include "database/access/AppDatabase.h"
#include "library/probe/QualityAnalysis.h"

namespace pel {

namespace {

template <class Rec>
QCoro::Task<std::optional<QString>> storedTracks(db::AppDatabase& database, QString path)
{
    db::Values args;
    args.emplace_back(path);
    try {
        const QList<Rec> rows =
            co_await database.selectRecords<Rec>(QStringLiteral("WHERE file_path = ? LIMIT 1"), std::move(args));
        if (!rows.isEmpty())
            co_return rows.front().tracksJson;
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
