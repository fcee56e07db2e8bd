// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file's audio and subtitle tracks: the inventory the library stored for
// it (its episode row, else its film row), else a probe of the file.

#include "library/probe/ProbeOutput.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace pel::db {
class AppDatabase;
}

namespace pel {

class QualityAnalysisService;

// Nothing when neither a stored nor a probed inventory can be read. A failed
// database read counts as nothing stored.
QCoro::Task<std::optional<TrackInventory>> loadTrackInventoryForPath(db::AppDatabase& database,
                                                                     const QualityAnalysisService& probe, QString path);

}  // namespace pel
