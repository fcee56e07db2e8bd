// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The trash service as one call, for the parts below it that move files of
// their own into the trash (converted originals, unfinished outputs, kept
// originals).

#include "media/transcode/OriginalsTrash.h"

namespace pel {

class PreferencesAccess;
namespace db {
class AppDatabase;
}

// TrashService.trashFile, or moveToTrashRecorded for a request that must
// not be deleted for good. Both must outlive the call.
OriginalsTrash programTrash(db::AppDatabase& database, const PreferencesAccess& preferences);

}  // namespace pel
