// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/sqlite/DatabaseWorker.h"
#include "database/sqlite/SqliteConnection.h"

#include <optional>

namespace pel::db {

// The plan that runs on every opening of the worker's connection, right after
// the key: first creation of a new file or the upgrade ladder, then the
// before-open step; the new user version is written only when all succeeded.
void runOpeningPlan(SqliteConnection& connection, TableChangeHub& hub);

}  // namespace pel::db
