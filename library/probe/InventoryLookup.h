// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file's track inventory: the one stored with its library row, else a fresh
// probe. The transcode engine and the track list view both read it this way.

#include "library/probe/ProbeOutput.h"
#include "library/probe/QualityAnalysis.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace pel {

namespace db {
class AppDatabase;
}

struct InventoryLookup {
    std::optional<TrackInventory> inventory;
    // Set when the stored text gave nothing and the file was probed.
    std::optional<QualityAnalysisResult> probe;
};

// The episode row's tracks_json, else the film row's; a stored text that
// decodes wins, otherwise the file is probed. With `emptyFallsThrough` an
// empty episode text also moves on to the film row (otherwise only a missing
// one does). Database failures reach the caller.
QCoro::Task<InventoryLookup> lookupTrackInventory(db::AppDatabase& database, const QualityAnalysisService& quality,
                                                  QString path, bool emptyFallsThrough);

}  // namespace pel
