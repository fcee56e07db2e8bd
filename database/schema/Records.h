// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Row records and insert/update records of every table of the library
// database. Each table is declared once, in database/schema/tables/<Table>.def;
// this header expands those declarations into plain structs. The bodies of
// their functions are expanded the same way in the Record*.cpp files.
//
// Writing: build a companion with the slots wanted, e.g.
//   LibraryRootsCompanion{.path = path, .type = "TV"}
// (a slot left out is absent; `nullptr` makes it a present null), check it with
// validateWrite(inserting), then bind columnValues(): presentColumns() and
// presentValues() give the column list and the stored values in column order.
// Reading: Record::readRow(labels, values[, prefix]) or fromValues(values in
// column order); both throw RecordError for a row that does not fit.

#include "database/schema/ColumnSlot.h"
#include "database/schema/TableDescriptor.h"
#include "database/schema/Value.h"

#include "core/json/Json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace pel::db {

using pel::Json;

namespace detail {
inline constexpr bool kNullable = true;
inline constexpr bool kNotNull = false;
}  // namespace detail

// Field types by kind: the kind's type, optional when the column is nullable;
// slots hold the kind's type. Spelled out so that the 571 fields need no
// template work of the compiler.
#define PEL_DB_TYPE_Integer qint64
#define PEL_DB_TYPE_Text QString
#define PEL_DB_TYPE_Real double
#define PEL_DB_TYPE_Boolean bool
#define PEL_DB_TYPE_DateTime QDateTime
#define PEL_DB_FIELD_NotNull(Kind) PEL_DB_TYPE_##Kind
#define PEL_DB_FIELD_Nullable(Kind) std::optional<PEL_DB_TYPE_##Kind>
#define PEL_DB_FIELD(field, sql, Kind, Null, ...) PEL_DB_FIELD_##Null(Kind) field{};
#define PEL_DB_SLOT(field, sql, Kind, ...) ColumnSlot<PEL_DB_TYPE_##Kind> field{};

// Forward declarations.
#define PEL_DB_FWD_Companion(Comp) struct Comp;
#define PEL_DB_FWD_CompanionWithRowid(Comp) struct Comp;
#define PEL_DB_FWD_NoCompanion(Comp)
#define PEL_TABLE(pos, sql, Plural, Rec, Comp, acc, Form, HasComp, Alias, COLS, UNIQ) \
    struct Rec;                                                                       \
    PEL_DB_FWD_##HasComp(Comp)
#include "database/schema/tables/AllTables.def"
#undef PEL_TABLE

// Operations that depend on the kind of row record.
#define PEL_DB_FORM_Plain(Rec, Comp)
#define PEL_DB_FORM_Mutable(Rec, Comp)                                \
    /* id absent below 1, every other slot present (null included) */ \
    Comp toCompanion() const;
#define PEL_DB_FORM_ValueUnhashed(Rec, Comp)                  \
    /* every column, except a nullable one that holds null */ \
    ColumnMap columnValues() const;                           \
    QString toString() const;                                 \
    bool operator==(const Rec& other) const;
#define PEL_DB_FORM_Value(Rec, Comp)                                         \
    PEL_DB_FORM_ValueUnhashed(Rec, Comp) size_t hash(size_t seed = 0) const; \
    friend size_t qHash(const Rec& record, size_t seed = 0)                  \
    {                                                                        \
        return record.hash(seed);                                            \
    }

#define PEL_DB_FROM_COMP_Companion(Rec, Comp) static Rec fromCompanion(const Comp& companion);
#define PEL_DB_FROM_COMP_CompanionWithRowid(Rec, Comp) static Rec fromCompanion(const Comp& companion);
#define PEL_DB_FROM_COMP_NoCompanion(Rec, Comp)

// Row records: one field per column, in column order.
#define PEL_TABLE(pos, sql, Plural, Rec, Comp, acc, Form, HasComp, Alias, COLS, UNIQ)                             \
    struct Rec {                                                                                                  \
        static const TableDescriptor& table();                                                                    \
        COLS(PEL_DB_FIELD)                                                                                        \
        /* values in column order; throws RecordError */                                                          \
        static Rec fromValues(const std::vector<Value>& values);                                                  \
        /* columns labelled by SQL name, or "<prefix>.<name>"; throws RecordError */                              \
        static Rec readRow(const ResultRow& row, QStringView prefix = {});                                        \
        static Rec readRow(const QStringList& labels, const std::vector<Value>& values, QStringView prefix = {}); \
        /* the same, into a record in place (a default one, e.g. a list's new last element) */                    \
        static void readRowInto(Rec& r, const QStringList& labels, const std::vector<Value>& values,              \
                                QStringView prefix = {});                                                         \
        /* stored forms in column order, as bound to a statement */                                               \
        std::vector<Value> toValues() const;                                                                      \
        Json toJson() const;                                                                                      \
        /* throws RecordError */                                                                                  \
        static Rec fromJson(const Json& json);                                                                    \
        PEL_DB_FORM_##Form(Rec, Comp) PEL_DB_FROM_COMP_##HasComp(Rec, Comp)                                       \
    };
#include "database/schema/tables/AllTables.def"
#undef PEL_TABLE

// Insert/update records: one slot per column, in column order.
#define PEL_DB_COMPANION_BODY(Comp, COLS)                       \
    static const TableDescriptor& table();                      \
    COLS(PEL_DB_SLOT)                                           \
    ColumnMap columnValues() const;                             \
    QList<FieldFailure> validateWrite(bool inserting) const;    \
    QString toString() const;                                   \
    bool operator==(const Comp& other) const;                   \
    friend size_t qHash(const Comp& companion, size_t seed = 0) \
    {                                                           \
        return qHash(companion.columnValues(), seed);           \
    }

#define PEL_DB_COMPANION_NoCompanion(Comp, COLS)
#define PEL_DB_COMPANION_Companion(Comp, COLS) \
    struct Comp {                              \
        PEL_DB_COMPANION_BODY(Comp, COLS)      \
    };
// A table keyed by path: SQLite's own row number stands as a fifth slot that
// no column map carries.
#define PEL_DB_COMPANION_CompanionWithRowid(Comp, COLS)                                            \
    struct Comp {                                                                                  \
        PEL_DB_COMPANION_BODY(Comp, COLS)                                                          \
        ColumnSlot<qint64> rowid{};                                                                \
        static Comp insert(const QString& filePath, const QString& source, const QString& rowJson, \
                           const QDateTime& movedAt);                                              \
    };
#define PEL_TABLE(pos, sql, Plural, Rec, Comp, acc, Form, HasComp, Alias, COLS, UNIQ) \
    PEL_DB_COMPANION_##HasComp(Comp, COLS)
#include "database/schema/tables/AllTables.def"
#undef PEL_TABLE

#undef PEL_DB_TYPE_Integer
#undef PEL_DB_TYPE_Text
#undef PEL_DB_TYPE_Real
#undef PEL_DB_TYPE_Boolean
#undef PEL_DB_TYPE_DateTime
#undef PEL_DB_FIELD_NotNull
#undef PEL_DB_FIELD_Nullable
#undef PEL_DB_FIELD
#undef PEL_DB_SLOT
#undef PEL_DB_FWD_Companion
#undef PEL_DB_FWD_CompanionWithRowid
#undef PEL_DB_FWD_NoCompanion
#undef PEL_DB_FORM_Plain
#undef PEL_DB_FORM_Mutable
#undef PEL_DB_FORM_ValueUnhashed
#undef PEL_DB_FORM_Value
#undef PEL_DB_FROM_COMP_Companion
#undef PEL_DB_FROM_COMP_CompanionWithRowid
#undef PEL_DB_FROM_COMP_NoCompanion
#undef PEL_DB_COMPANION_BODY
#undef PEL_DB_COMPANION_NoCompanion
#undef PEL_DB_COMPANION_Companion
#undef PEL_DB_COMPANION_CompanionWithRowid

}  // namespace pel::db

// Lists of records grow by moving bytes: every field type is relocatable.
#define PEL_TABLE(pos, sql, Plural, Rec, Comp, acc, Form, HasComp, Alias, COLS, UNIQ) \
    Q_DECLARE_TYPEINFO(pel::db::Rec, Q_RELOCATABLE_TYPE);
#include "database/schema/tables/AllTables.def"
#undef PEL_TABLE
