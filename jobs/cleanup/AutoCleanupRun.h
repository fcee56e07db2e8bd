// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The steps of the clean-up that runs without asking each time the library
// browser opens: expired preserved originals, old subtitle backups, orphan
// subtitles, subtitles in languages the user does not keep.

#include "jobs/maintenance/LibraryBrowserOpen.h"

#include <memory>

namespace pel {

class NotificationSink;
class PreferencesAccess;
namespace db {
class AppDatabase;
}

OpenTimeCleanupSteps automaticCleanupSteps(std::shared_ptr<db::AppDatabase> database, PreferencesAccess* preferences,
                                           NotificationSink* notifications);

}  // namespace pel
