// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/ProgramTrash.h"

#include "jobs/cleanup/TrashService.h"

namespace pel {

// Wraps the trash service in one callable that copies a request's details into the move options,
// picks the service call by deleteWhenOff, and holds plain pointers to both arguments, which a
// coroutine it has started uses until it ends.
OriginalsTrash programTrash(db::AppDatabase& database, const PreferencesAccess& preferences)
{
    db::AppDatabase* db = &database;
    const PreferencesAccess* settings = &preferences;
    return [db, settings](OriginalsTrashRequest request) -> QCoro::Task<std::optional<QString>> {
        TrashMoveOptions options;
        options.source = request.source;
        options.originalPath = request.originalPath;
        options.batchId = request.batchId;
        if (request.deleteWhenOff) {
            const std::optional<QString> moved =
                co_await TrashService::trashFile(*db, *settings, request.path, options);
            co_return moved;
        }
        const std::optional<QString> moved = co_await TrashService::moveToTrashRecorded(*db, request.path, options);
        co_return moved;
    };
}

}  // namespace pel
