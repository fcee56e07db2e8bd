// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/composition/TrackedWork.h"
#include "naming/rules/RenameProfileFeed.h"
#include "naming/rules/RenameProfileStore.h"

#include <memory>

namespace pel::db {
class AppDatabase;
class TableWatch;
}

namespace pel::app {

// The rename profiles of the program: the one profile store over the
// database. Creating it starts the seeding of the built-in profiles, counted
// by the tracked work, so that the database closes only after it has ended.
class RenameProfiles {
public:
    // `onSeedFailure` hears a failed seeding; the store then works with the
    // profiles that are stored.
    RenameProfiles(std::shared_ptr<db::AppDatabase> database, TrackedWork& work, TrackedWork::Failure onSeedFailure);

    RenameProfileStore& store() { return *m_store; }
    // Every profile as the profile screens show it, reloaded on each change of the table.
    RenameProfileFeed& feed() { return *m_feed; }
    ~RenameProfiles();

private:
    std::shared_ptr<db::AppDatabase> m_database;
    std::shared_ptr<RenameProfileRepository> m_repository;
    std::shared_ptr<RenameProfileStore> m_store;
    std::unique_ptr<RenameProfileFeed> m_feed;
    std::unique_ptr<db::TableWatch> m_watch;
};

}  // namespace pel::app
