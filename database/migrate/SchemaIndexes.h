// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <span>

namespace pel::db {

// The file names the scan's junk purge removes, as a condition on file_name;
// the purge and the partial indexes that serve it share the text, so that the
// planner reads the (normally empty) indexes instead of every row.
inline constexpr const char* kJunkFileNameCondition =
    "SUBSTR(file_name, 1, 2) = '._' OR LOWER(file_name) IN ('thumbs.db', 'desktop.ini', '.ds_store')";

// One index of the schema: columns may end in " DESC"; `where` makes it partial.
struct IndexSpec {
    const char* name;
    const char* table;
    const char* columns;  // comma-separated
    const char* where;    // nullptr: every row
    bool unique = false;
    // An index that serves every query this one does: where it exists this
    // one is not made (and an upgrade drops it), so inserts keep one fewer.
    const char* supersededBy = nullptr;

    QString sql() const;
    QStringList columnNames() const;  // without DESC
};

// The 64 standard indexes, created on a new or changed file, in this order.
std::span<const IndexSpec> standardIndexes();
// The indexes that only the upgrade ladder creates (the last three unique).
std::span<const IndexSpec> ladderIndexes();
const IndexSpec* findIndex(const char* name);

}  // namespace pel::db
