// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/schema/TableDescriptor.h"

#include <span>

namespace pel::db {

// The schema version this program writes as SQLite's user version. Later
// index changes need no version of their own: every opening makes the index
// set (SchemaMigrator::ensureIndexSet), so a file a development build stamped
// 55 to 58 opens, gets the same indexes, and is stamped 54 again.
inline constexpr int kSchemaVersion = 54;

// The 47 tables in the order of the table list; new databases get their
// tables created in this order.
std::span<const TableDescriptor* const> allTables();
const TableDescriptor* tableNamed(QStringView sqlName);

}  // namespace pel::db
