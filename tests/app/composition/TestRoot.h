// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/composition/CompositionRoot.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/DatabaseFiles.h"
#include "tests/support/TestSupport.h"

#include <memory>

namespace pel::app {

// The program's root over a temporary data folder, an in-memory keyring and
// in-memory settings, its database checked; the test creates and opens it.
inline std::unique_ptr<CompositionRoot> makeTestRoot(const test::TempDir& data, MemoryPreferences** settings = nullptr)
{
    CompositionRoot::Options o;
    db::DatabaseLocations locations;
    locations.appDataDir = data.path();
    locations.legacyDataDir = data.filePath(QStringLiteral("legacy"));
    o.locations = locations;
    o.secureStore = std::make_unique<test::InMemorySecureStore>();
    auto preferences = std::make_unique<MemoryPreferences>();
    if (settings)
        *settings = preferences.get();
    o.settings = std::move(preferences);
    auto root = std::make_unique<CompositionRoot>(std::move(o));
    test::await(root->preflightDatabase());
    return root;
}

}  // namespace pel::app
