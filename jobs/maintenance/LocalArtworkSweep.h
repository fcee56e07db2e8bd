// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Gives films without a poster the poster picture that lies beside them, 1000
// rows a run, going on where the last run stopped.

#include "core/settings/PreferenceKey.h"
#include "jobs/maintenance/FolderListings.h"
#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"

#include <memory>

namespace pel {

namespace db {
class AppDatabase;
}
class PreferencesAccess;

class LocalArtworkSweep {
public:
    static constexpr int kBatch = 250;
    static constexpr int kBudget = 1000;
    static constexpr IntPreference kCursorKey{"pel_local_artwork_sweep_after_id"};

    LocalArtworkSweep(db::AppDatabase& database, PreferencesAccess& preferences);

    // The posters adopted; a failure ends the run before the cursor is saved.
    QCoro::Task<int> run();
    int folderListings() const { return m_folders.listings(); }

private:
    db::AppDatabase& m_database;
    PreferencesAccess& m_preferences;
    FolderListings m_folders;
};

// The job's work: nothing before the first-run setup is finished. Counts nothing.
jobs::JobBody localArtworkSweepJobBody(std::shared_ptr<db::AppDatabase> database,
                                       std::shared_ptr<PreferencesAccess> preferences);

}  // namespace pel
