// SPDX-License-Identifier: GPL-3.0-or-later
// Column descriptors and the table list, expanded from the table declarations.
#include "database/schema/Records.h"
#include "database/schema/Schema.h"

#include <iterator>

namespace pel::db {

namespace {

#define PEL_DEFAULT(literal) \
    SqlDefault               \
    {                        \
        literal, false       \
    }
// The current UTC time in whole seconds.
#define PEL_DEFAULT_NOW                                            \
    SqlDefault                                                     \
    {                                                              \
        "CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)", true \
    }
#define PEL_NO_DEFAULT \
    SqlDefault {}
#define PEL_NO_CONSTRAINT nullptr

#define PEL_DB_DESC_COLUMN(field, sql, Kind, Null, Default, Constraint, Role, MinLength, MaxLength) \
    ColumnDescriptor{sql,        #field,           ColumnKind::Kind, detail::k##Null, Default,      \
                     Constraint, ColumnRole::Role, MinLength,        MaxLength},
#define PEL_DB_DESC_UNIQUE(...) UniqueSet{{__VA_ARGS__}},
#define PEL_DB_DESC_COMPANION_Companion(Comp) #Comp
#define PEL_DB_DESC_COMPANION_CompanionWithRowid(Comp) #Comp
#define PEL_DB_DESC_COMPANION_NoCompanion(Comp) nullptr
#define PEL_DB_DESC_ALIAS_Excluded true
#define PEL_DB_DESC_ALIAS_NoExcluded false

// The unique sets end with an empty set so that tables without any still
// have an array; the span leaves it out.
#define PEL_TABLE(pos, sql, Plural, Rec, Comp, acc, Form, HasComp, Alias, COLS, UNIQ)  \
    constexpr ColumnDescriptor k##Plural##Columns[] = {COLS(PEL_DB_DESC_COLUMN)};      \
    constexpr UniqueSet k##Plural##Uniques[] = {UNIQ(PEL_DB_DESC_UNIQUE) UniqueSet{}}; \
    constexpr TableDescriptor k##Plural##Table{pos,                                    \
                                               sql,                                    \
                                               #Plural "Table",                        \
                                               #Rec,                                   \
                                               PEL_DB_DESC_COMPANION_##HasComp(Comp),  \
                                               #acc,                                   \
                                               RecordForm::Form,                       \
                                               PEL_DB_DESC_ALIAS_##Alias,              \
                                               k##Plural##Columns,                     \
                                               {k##Plural##Uniques, std::size(k##Plural##Uniques) - 1}};
#include "database/schema/tables/AllTables.def"
#undef PEL_TABLE

#define PEL_TABLE(pos, sql, Plural, ...) &k##Plural##Table,
constexpr const TableDescriptor* kAllTables[] = {
#include "database/schema/tables/AllTables.def"
};
#undef PEL_TABLE

}  // namespace

#define PEL_DB_DESC_COMP_TABLE_Companion(Plural, Comp) \
    const TableDescriptor& Comp::table()               \
    {                                                  \
        return k##Plural##Table;                       \
    }
#define PEL_DB_DESC_COMP_TABLE_CompanionWithRowid(Plural, Comp) PEL_DB_DESC_COMP_TABLE_Companion(Plural, Comp)
#define PEL_DB_DESC_COMP_TABLE_NoCompanion(Plural, Comp)
#define PEL_TABLE(pos, sql, Plural, Rec, Comp, acc, Form, HasComp, ...) \
    const TableDescriptor& Rec::table()                                 \
    {                                                                   \
        return k##Plural##Table;                                        \
    }                                                                   \
    PEL_DB_DESC_COMP_TABLE_##HasComp(Plural, Comp)
#include "database/schema/tables/AllTables.def"
#undef PEL_TABLE

std::span<const TableDescriptor* const> allTables()
{
    return kAllTables;
}

const TableDescriptor* tableNamed(QStringView sqlName)
{
    for (const TableDescriptor* t : kAllTables) {
        if (sqlName == QLatin1String(t->name))
            return t;
    }
    return nullptr;
}

#undef PEL_DEFAULT
#undef PEL_DEFAULT_NOW
#undef PEL_NO_DEFAULT
#undef PEL_NO_CONSTRAINT
#undef PEL_DB_DESC_COLUMN
#undef PEL_DB_DESC_UNIQUE
#undef PEL_DB_DESC_COMPANION_Companion
#undef PEL_DB_DESC_COMPANION_CompanionWithRowid
#undef PEL_DB_DESC_COMPANION_NoCompanion
#undef PEL_DB_DESC_ALIAS_Excluded
#undef PEL_DB_DESC_ALIAS_NoExcluded
#undef PEL_DB_DESC_COMP_TABLE_Companion
#undef PEL_DB_DESC_COMP_TABLE_CompanionWithRowid
#undef PEL_DB_DESC_COMP_TABLE_NoCompanion

}  // namespace pel::db
