// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A handle for each table of the library database, generated from the table
// declarations, so that code naming a table names one that exists: a misspelt
// table fails to build. Light on purpose (no record types), for the many
// screens and services that only watch or pass a table.
//
//   database.onTableChanges(this, db::tables::libraryMovies, std::nullopt, [this] { reload(); });

#include <QLatin1String>
#include <QString>

#include <span>

namespace pel::db {

class Table {
public:
    // The table's SQL name, as the schema declares it.
    constexpr const char* sqlName() const { return m_sql; }
    QString name() const { return QString::fromLatin1(m_sql); }

    friend constexpr bool operator==(Table a, Table b)
    {
        const char* x = a.m_sql;
        const char* y = b.m_sql;
        while (*x != 0 && *x == *y) {
            ++x;
            ++y;
        }
        return *x == *y;
    }
    // Whether `name` is this table's SQL name (a change notice carries the name).
    friend bool operator==(const QString& name, Table table) { return name == QLatin1String(table.m_sql); }

    // Every declared table, in the order of the table list.
    static std::span<const Table> all();

private:
    friend struct TableDeclarations;
    friend struct TableDescriptor;
    constexpr explicit Table(const char* sql) : m_sql(sql) {}

    const char* m_sql;
};

// Makes the handles below; only they and the table descriptors make a handle.
struct TableDeclarations {
    static constexpr Table declare(const char* sql) { return Table(sql); }
};

namespace tables {
#define PEL_TABLE(pos, sql, Plural, Rec, Comp, acc, ...) inline constexpr Table acc = TableDeclarations::declare(sql);
#include "database/schema/tables/AllTables.def"
#undef PEL_TABLE
}  // namespace tables

}  // namespace pel::db
