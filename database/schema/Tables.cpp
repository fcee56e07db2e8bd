// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/schema/Tables.h"

#include <array>

namespace pel::db {

namespace {

// Expands each table declaration to its handle, giving Table::all() a constant array in the order
// of the declarations.
constexpr std::array kTableHandles = {
#define PEL_TABLE(pos, sql, Plural, Rec, Comp, acc, ...) tables::acc,
#include "database/schema/tables/AllTables.def"
#undef PEL_TABLE
};

}  // namespace

std::span<const Table> Table::all()
{
    return kTableHandles;
}

}  // namespace pel::db
