// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/schema/Tables.h"
#include "database/schema/Value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pel::db {

struct TableDescriptor;

// The SQL default of a column: a literal (`0`, `'Pending'`) or an expression,
// which the column SQL wraps in round brackets.
struct SqlDefault {
    const char* sql = nullptr;
    bool expression = false;
};

enum class ColumnRole : std::uint8_t {
    Plain,
    AutoKey,   // the `id` key: PRIMARY KEY AUTOINCREMENT inside the column
    TableKey,  // a key written as the table constraint PRIMARY KEY (...)
};

struct ColumnDescriptor {
    const char* name;   // SQL name, snake case
    const char* field;  // record field name, camel case
    ColumnKind kind;
    bool nullable;
    SqlDefault defaultValue;
    const char* constraintText;  // replaces nullability, default and fixed constraint
    ColumnRole role;
    int minLength;  // text length check in UTF-16 units; 0/0 = none
    int maxLength;

    bool isAutoIncrement() const { return role == ColumnRole::AutoKey; }
    bool hasDefault() const { return defaultValue.sql != nullptr; }
    bool hasLengthCheck() const { return maxLength > 0; }
    // Not nullable, no default and not the autoincrement key.
    bool isRequired() const { return !nullable && !hasDefault() && !isAutoIncrement(); }
    // PRIMARY KEY AUTOINCREMENT for the key, the 0/1 CHECK of a Boolean, else empty.
    QString fixedConstraint() const;
    // The column's definition inside CREATE TABLE / ALTER TABLE ADD COLUMN.
    QString definitionSql() const;
};

// One unique set: up to four column names, the unused places null.
struct UniqueSet {
    const char* names[4] = {};

    std::span<const char* const> columns() const;
};

enum class RecordForm : std::uint8_t {
    Plain,          // mutable record without a conversion to its insert/update record
    Mutable,        // mutable record with toCompanion
    Value,          // immutable value: equality, hash, text form, column map
    ValueUnhashed,  // as Value, without a hash
};

// Present entries of a write in column order; one entry per column of the table,
// nullopt where the slot is absent. A present null is a Value that isNull().
struct ColumnMap {
    const TableDescriptor* table = nullptr;
    std::vector<std::optional<Value>> entries;

    bool isEmpty() const;
    int presentCount() const;
    // SQL names of the present columns, in column order.
    QStringList presentColumns() const;
    // Values of the present columns, in the same order as presentColumns().
    std::vector<Value> presentValues() const;
    const std::optional<Value>* slot(QStringView columnName) const;

    bool operator==(const ColumnMap& other) const { return table == other.table && entries == other.entries; }
};

size_t qHash(const ColumnMap& map, size_t seed = 0);

// A failure of write validation, keyed by the column's field name.
struct FieldFailure {
    QString field;
    QString message;
    bool operator==(const FieldFailure&) const = default;
};

namespace messages {
inline constexpr const char* kNotNullable =
    "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";
inline constexpr const char* kRequired = "This value was required, but isn't present";
}  // namespace messages

// The text of the invalid-data error of a refused write: the record by its
// text form, then one line per failure with field name and message.
QString invalidDataMessage(const QString& recordText, const QList<FieldFailure>& failures);

// One result row of a query: column labels with their values. Joined queries
// label columns as "<prefix>.<column>".
struct ResultRow {
    QStringList labels;
    std::vector<Value> values;

    const Value* find(QStringView label) const;
};

struct TableDescriptor {
    int position;                // 1-based place in the table list
    const char* name;            // SQL name
    const char* definitionName;  // e.g. LibraryRootsTable
    const char* recordName;      // e.g. LibraryRoot
    const char* companionName;   // nullptr for the one table without one
    const char* accessorName;    // e.g. libraryRoots
    RecordForm form;
    bool supportsExcludedAlias;
    std::span<const ColumnDescriptor> columns;
    std::span<const UniqueSet> uniqueSets;

    bool hasCompanion() const { return companionName != nullptr; }
    Table handle() const { return Table(name); }
    bool isValueRecord() const { return form == RecordForm::Value || form == RecordForm::ValueUnhashed; }
    int columnIndex(QStringView sqlName) const;  // -1 when unknown
    const ColumnDescriptor* column(QStringView sqlName) const;
    // `id`, or `file_path` for the table keyed by path.
    QStringList primaryKey() const;
    // The CREATE TABLE IF NOT EXISTS statement.
    QString createSql() const;
    // "ALTER TABLE ... ADD COLUMN ...;" for one of this table's columns.
    QString addColumnSql(const ColumnDescriptor& column) const;

    // Failures of one write, in column order, at most one per column; empty
    // when the write may go ahead.
    QList<FieldFailure> validateWrite(const ColumnMap& map, bool inserting) const;

    // Values in column order from a labelled result row; a missing label gives
    // NULL (the record conversion then refuses it for a column that needs a value).
    std::vector<Value> valuesFromResult(const QStringList& labels, const std::vector<Value>& values,
                                        QStringView prefix = {}) const;
    // The place of each column among `labels` ("<prefix>.<name>" with a
    // prefix), -1 where missing. Remembered for the label list itself, so the
    // rows of one query share one look-up; valid until this thread's next call.
    std::span<const int> resultPositions(const QStringList& labels, QStringView prefix = {}) const;
};

// A table as used in one statement: the table, the alias it goes by (if any)
// and the database object it belongs to.
class TableRef {
public:
    TableRef(const TableDescriptor& table, const void* database = nullptr, QString alias = {});

    const TableDescriptor& table() const { return *m_table; }
    const QString& alias() const { return m_alias; }
    const void* database() const { return m_database; }
    QString nameInQueries() const;
    // A second reference to the same table under an alias; for "excluded",
    // nothing for the four tables that receive no upserts.
    std::optional<TableRef> withAlias(const QString& alias) const;

    bool operator==(const TableRef& other) const;

private:
    const TableDescriptor* m_table;
    const void* m_database;
    QString m_alias;
};

size_t qHash(const TableRef& ref, size_t seed = 0);

}  // namespace pel::db
