// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The live list of every home-media row, read on a background connection
// and again after each change of its table; a sibling of the live episode
// and film lists, for the home media browser and the Explorer.

#include "database/access/TableWatch.h"
#include "database/schema/Records.h"

#include <functional>
#include <memory>

namespace pel::views {

// Not started: the caller connects to its watch's loaded signal first.
std::unique_ptr<db::WatchedRows<db::LibraryMediaItem>> watchAllLibraryMediaItems(
    db::AppDatabase& database, std::function<bool()> isBusy = {}, db::TableWatchWaits waits = db::TableWatchWaits());

}  // namespace pel::views
