// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/explorer/LiveRows.h"

namespace pel::views {

// Builds the watcher on the heap, handing on the waits and moving the busy check in. The returned
// pointer is its one owner, so dropping it destroys the watcher.
std::unique_ptr<db::WatchedRows<db::LibraryMediaItem>> watchAllLibraryMediaItems(db::AppDatabase& database,
                                                                                 std::function<bool()> isBusy,
                                                                                 db::TableWatchWaits waits)
{
    return std::make_unique<db::WatchedRows<db::LibraryMediaItem>>(database, std::move(isBusy), waits);
}

}  // namespace pel::views
