// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/schema/TableDescriptor.h"

#include <span>

namespace pel::db {

// The schema version this program writes as SQLite's user version.
inline constexpr int kSchemaVersion = 58;

// The 47 tables in the order of the table list; new databases get their
// tables created in this order.
std::span<const TableDescriptor* const> allTables();
const TableDescriptor* tableNamed(QStringView sqlName);

}  // namespace pel::db
