// SPDX-License-Identifier: GPL-3.0-or-later
// Reading rows, stored forms and insert/update records, expanded from the
// table declarations.
#include "database/schema/RecordSupport.h"

namespace pel::db {

#define PEL_DB_ROWS_READ(field, ...) detail::readField(values, i++, t, r.field);
#define PEL_DB_ROWS_READ_AT(field, ...)                                          \
    detail::readValue(detail::valueAt(values, at[i]), t, t.columns[i], r.field); \
    ++i;
#define PEL_DB_ROWS_STORE(field, ...) out.push_back(detail::storeField(field));
#define PEL_DB_ROWS_SLOT_STORE(field, ...) m.entries.push_back(detail::storeSlot(field));
#define PEL_DB_ROWS_ROW_ENTRY(field, ...) m.entries.push_back(detail::rowEntry(field));
#define PEL_DB_ROWS_TO_SLOT(field, sql, Kind, Null, Default, Constraint, Role, ...) \
    c.field = PEL_DB_TO_SLOT_##Role(field);

#define PEL_DB_ROWS_FORM_Plain(Rec, Comp, COLS)
#define PEL_DB_ROWS_FORM_Mutable(Rec, Comp, COLS) \
    Comp Rec::toCompanion() const                 \
    {                                             \
        Comp c;                                   \
        COLS(PEL_DB_ROWS_TO_SLOT)                 \
        detail::finishCompanion(*this, c);        \
        return c;                                 \
    }
#define PEL_DB_ROWS_FORM_ValueUnhashed(Rec, Comp, COLS) \
    ColumnMap Rec::columnValues() const                 \
    {                                                   \
        ColumnMap m{&table(), {}};                      \
        m.entries.reserve(table().columns.size());      \
        COLS(PEL_DB_ROWS_ROW_ENTRY)                     \
        return m;                                       \
    }
#define PEL_DB_ROWS_FORM_Value(Rec, Comp, COLS) PEL_DB_ROWS_FORM_ValueUnhashed(Rec, Comp, COLS)

#define PEL_DB_ROWS_COMPANION_NoCompanion(Rec, Comp, COLS)
#define PEL_DB_ROWS_COMPANION_Companion(Rec, Comp, COLS)                          \
    ColumnMap Comp::columnValues() const                                          \
    {                                                                             \
        ColumnMap m{&table(), {}};                                                \
        m.entries.reserve(table().columns.size());                                \
        COLS(PEL_DB_ROWS_SLOT_STORE)                                              \
        return m;                                                                 \
    }                                                                             \
    QList<FieldFailure> Comp::validateWrite(bool inserting) const                 \
    {                                                                             \
        return table().validateWrite(columnValues(), inserting);                  \
    }                                                                             \
    bool Comp::operator==(const Comp& other) const                                \
    {                                                                             \
        return this == &other || columnValues() == other.columnValues();          \
    }                                                                             \
    Rec Rec::fromCompanion(const Comp& companion)                                 \
    {                                                                             \
        return fromValues(detail::valuesFromColumnMap(companion.columnValues())); \
    }
#define PEL_DB_ROWS_COMPANION_CompanionWithRowid(Rec, Comp, COLS) PEL_DB_ROWS_COMPANION_Companion(Rec, Comp, COLS)

#define PEL_TABLE(pos, sql, Plural, Rec, Comp, acc, Form, HasComp, Alias, COLS, UNIQ)                              \
    Rec Rec::fromValues(const std::vector<Value>& values)                                                          \
    {                                                                                                              \
        const TableDescriptor& t = table();                                                                        \
        if (values.size() != t.columns.size())                                                                     \
            detail::failColumnCount(t, values.size());                                                             \
        Rec r;                                                                                                     \
        size_t i = 0;                                                                                              \
        COLS(PEL_DB_ROWS_READ)                                                                                     \
        return r;                                                                                                  \
    }                                                                                                              \
    Rec Rec::readRow(const ResultRow& row, QStringView prefix)                                                     \
    {                                                                                                              \
        return readRow(row.labels, row.values, prefix);                                                            \
    }                                                                                                              \
    Rec Rec::readRow(const QStringList& labels, const std::vector<Value>& values, QStringView prefix)              \
    {                                                                                                              \
        Rec r;                                                                                                     \
        readRowInto(r, labels, values, prefix);                                                                    \
        return r;                                                                                                  \
    }                                                                                                              \
    void Rec::readRowInto(Rec& r, const QStringList& labels, const std::vector<Value>& values, QStringView prefix) \
    {                                                                                                              \
        const TableDescriptor& t = table();                                                                        \
        const std::span<const int> at = t.resultPositions(labels, prefix);                                         \
        size_t i = 0;                                                                                              \
        COLS(PEL_DB_ROWS_READ_AT)                                                                                  \
    }                                                                                                              \
    std::vector<Value> Rec::toValues() const                                                                       \
    {                                                                                                              \
        std::vector<Value> out;                                                                                    \
        out.reserve(table().columns.size());                                                                       \
        COLS(PEL_DB_ROWS_STORE)                                                                                    \
        return out;                                                                                                \
    }                                                                                                              \
    PEL_DB_ROWS_FORM_##Form(Rec, Comp, COLS) PEL_DB_ROWS_COMPANION_##HasComp(Rec, Comp, COLS)
#include "database/schema/tables/AllTables.def"
#undef PEL_TABLE

HomeMoveSnapshotsCompanion HomeMoveSnapshotsCompanion::insert(const QString& filePath, const QString& source,
                                                              const QString& rowJson, const QDateTime& movedAt)
{
    HomeMoveSnapshotsCompanion c;
    c.filePath = filePath;
    c.source = source;
    c.rowJson = rowJson;
    c.movedAt = movedAt;
    return c;
}

#undef PEL_DB_ROWS_READ
#undef PEL_DB_ROWS_READ_AT
#undef PEL_DB_ROWS_STORE
#undef PEL_DB_ROWS_SLOT_STORE
#undef PEL_DB_ROWS_ROW_ENTRY
#undef PEL_DB_ROWS_TO_SLOT
#undef PEL_DB_ROWS_FORM_Plain
#undef PEL_DB_ROWS_FORM_Mutable
#undef PEL_DB_ROWS_FORM_ValueUnhashed
#undef PEL_DB_ROWS_FORM_Value
#undef PEL_DB_ROWS_COMPANION_NoCompanion
#undef PEL_DB_ROWS_COMPANION_Companion
#undef PEL_DB_ROWS_COMPANION_CompanionWithRowid

}  // namespace pel::db
