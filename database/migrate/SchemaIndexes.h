// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <span>

namespace pel::db {

// One index of the schema: columns may end in " DESC"; `where` makes it partial.
struct IndexSpec {
    const char* name;
    const char* table;
    const char* columns;  // comma-separated
    const char* where;    // nullptr: every row
    bool unique = false;

    QString sql() const;
    QStringList columnNames() const;  // without DESC
};

// The 64 standard indexes, created on a new or changed file, in this order.
std::span<const IndexSpec> standardIndexes();
// The indexes that only the upgrade ladder creates (the last three unique).
std::span<const IndexSpec> ladderIndexes();
const IndexSpec* findIndex(const char* name);

}  // namespace pel::db
