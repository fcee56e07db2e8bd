// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/schema/TableDescriptor.h"

#include <array>

#include <QHashFunctions>

namespace pel::db {

namespace {

// Turns the constant table descriptions into SQL text, checks writes against them and matches
// result columns to table columns. Positions tie it together: the entries of a ColumnMap, the
// values from valuesFromResult and the places from resultPositions all follow the order of
// `columns`. createSql and addColumnSql both build on definitionSql, so a column is declared alike
// in a new table and in an added one. Names are put in double quotes as they are, so a declared
// name must not contain one.
QString schemaQuotedName(const char* name)
{
    return QLatin1Char('"') + QString::fromUtf8(name) + QLatin1Char('"');
}

QString schemaQuotedNames(std::span<const char* const> names)
{
    QStringList parts;
    for (const char* n : names)
        parts << schemaQuotedName(n);
    return parts.join(QStringLiteral(", "));
}

}  // namespace

QString ColumnDescriptor::fixedConstraint() const
{
    if (isAutoIncrement())
        return QStringLiteral("PRIMARY KEY AUTOINCREMENT");
    // The column's SQL type is INTEGER, so this CHECK is what keeps other numbers out. NULL still
    // passes it, because SQLite refuses a row only when a CHECK comes out false.
    if (kind == ColumnKind::Boolean)
        return QStringLiteral("CHECK (%1 IN (0, 1))").arg(schemaQuotedName(name));
    return {};
}

QString ColumnDescriptor::definitionSql() const
{
    QString sql = schemaQuotedName(name) + QLatin1Char(' ') + QLatin1String(sqlTypeName(kind));
    // A null pointer means the usual constraints are built below. A pointer to an empty text is
    // different: the column then gets its name and type alone, without NOT NULL, default or CHECK.
    if (constraintText) {
        if (*constraintText)
            sql += QLatin1Char(' ') + QString::fromUtf8(constraintText);
        return sql;
    }
    sql += nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    if (hasDefault()) {
        const QString literal = QString::fromUtf8(defaultValue.sql);
        sql += QStringLiteral(" DEFAULT ") +
               (defaultValue.expression ? QLatin1Char('(') + literal + QLatin1Char(')') : literal);
    }
    const QString fixed = fixedConstraint();
    if (!fixed.isEmpty())
        sql += QLatin1Char(' ') + fixed;
    return sql;
}

std::span<const char* const> UniqueSet::columns() const
{
    size_t n = 0;
    // The first null ends the set, so names must be filled from the front; with all four used, the
    // size bound stops the scan. The span points into this object and must not outlive it.
    while (n < std::size(names) && names[n])
        ++n;
    return {names, n};
}

bool ColumnMap::isEmpty() const
{
    return presentCount() == 0;
}

int ColumnMap::presentCount() const
{
    int n = 0;
    for (const auto& s : entries)
        n += s.has_value() ? 1 : 0;
    return n;
}

QStringList ColumnMap::presentColumns() const
{
    QStringList names;
    for (size_t i = 0; i < entries.size(); ++i) {
        // An entry holding a NULL value counts as present and is listed; only a nullopt is left
        // out. `table` must be set once any entry is present.
        if (entries[i])
            names << QString::fromUtf8(table->columns[i].name);
    }
    return names;
}

std::vector<Value> ColumnMap::presentValues() const
{
    std::vector<Value> values;
    for (const auto& s : entries) {
        if (s)
            values.push_back(*s);
    }
    return values;
}

const std::optional<Value>* ColumnMap::slot(QStringView columnName) const
{
    // The result tells two cases apart: nullptr for an unknown column or a map without a table,
    // and a pointer to an empty optional for a known column the write leaves out. The index is
    // used unchecked, so `entries` needs one place per column.
    const int i = table ? table->columnIndex(columnName) : -1;
    return i < 0 ? nullptr : &entries[size_t(i)];
}

size_t qHash(const ColumnMap& map, size_t seed)
{
    QtPrivate::QHashCombine combine;
    // Equality compares table pointers while the hash takes the name; equal maps share the pointer
    // and so the name, which keeps their hashes equal. Absent entries mix in -1 so that the
    // position of a value counts too.
    seed = combine(seed, map.table ? QByteArrayView(map.table->name) : QByteArrayView());
    for (const auto& s : map.entries)
        seed = s ? combine(seed, *s) : combine(seed, -1);
    return seed;
}

QString invalidDataMessage(const QString& recordText, const QList<FieldFailure>& failures)
{
    QString text = QStringLiteral("Invalid data: ") + recordText + QStringLiteral(" cannot be written because:");
    for (const FieldFailure& f : failures)
        text += QLatin1Char('\n') + f.field + QStringLiteral(": ") + f.message;
    return text;
}

const Value* ResultRow::find(QStringView label) const
{
    // The shorter list bounds the search, so a label without a value is not found. When a label
    // occurs twice, the first one wins.
    const qsizetype n = std::min<qsizetype>(labels.size(), qsizetype(values.size()));
    for (qsizetype i = 0; i < n; ++i) {
        if (labels[i] == label)
            return &values[size_t(i)];
    }
    return nullptr;
}

int TableDescriptor::columnIndex(QStringView sqlName) const
{
    for (size_t i = 0; i < columns.size(); ++i) {
        if (sqlName == QLatin1String(columns[i].name))
            return int(i);
    }
    return -1;
}

const ColumnDescriptor* TableDescriptor::column(QStringView sqlName) const
{
    const int i = columnIndex(sqlName);
    return i < 0 ? nullptr : &columns[size_t(i)];
}

QStringList TableDescriptor::primaryKey() const
{
    QStringList key;
    for (const ColumnDescriptor& c : columns) {
        if (c.role != ColumnRole::Plain)
            key << QString::fromUtf8(c.name);
    }
    return key;
}

QString TableDescriptor::createSql() const
{
    QStringList defs;
    bool autoKey = false;
    std::vector<const char*> tableKey;
    for (const ColumnDescriptor& c : columns) {
        defs << c.definitionSql();
        autoKey = autoKey || c.isAutoIncrement();
        if (c.role == ColumnRole::TableKey)
            tableKey.push_back(c.name);
    }
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + schemaQuotedName(name) + QStringLiteral(" (") +
                  defs.join(QStringLiteral(", "));
    // An autoincrement column already says PRIMARY KEY in its own definition, and SQLite accepts
    // one primary key per table, so the table constraint is left out then.
    if (!tableKey.empty() && !autoKey)
        sql += QStringLiteral(", PRIMARY KEY (") + schemaQuotedNames(tableKey) + QLatin1Char(')');
    for (const UniqueSet& u : uniqueSets)
        sql += QStringLiteral(", UNIQUE (") + schemaQuotedNames(u.columns()) + QLatin1Char(')');
    sql += QStringLiteral(");");
    return sql;
}

QString TableDescriptor::addColumnSql(const ColumnDescriptor& c) const
{
    // SQLite cannot add a PRIMARY KEY column this way, and a NOT NULL column needs a default that
    // is not NULL once the table has rows. Unique sets are not part of this statement.
    return QStringLiteral("ALTER TABLE ") + schemaQuotedName(name) + QStringLiteral(" ADD COLUMN ") +
           c.definitionSql() + QLatin1Char(';');
}

QList<FieldFailure> TableDescriptor::validateWrite(const ColumnMap& map, bool inserting) const
{
    QList<FieldFailure> failures;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnDescriptor& c = columns[i];
        const std::optional<Value>* slot = i < map.entries.size() ? &map.entries[i] : nullptr;
        const QString field = QString::fromUtf8(c.field);
        if (slot && slot->has_value()) {
            const Value& v = **slot;
            // A present NULL is judged by nullability alone: a default does not excuse it, since
            // SQLite applies defaults only to columns left out of the insert.
            if (v.isNull()) {
                if (!c.nullable)
                    failures.append({field, QString::fromUtf8(messages::kNotNullable)});
                continue;
            }
            // Both bounds are inclusive: with limits 1 and 50, a text of 50 units passes and one
            // of 51 fails. A character outside the basic plane counts as two units.
            if (c.hasLengthCheck() && v.isText()) {
                const qsizetype len = v.text().size();  // UTF-16 units
                if (len < c.minLength)
                    failures.append({field, QStringLiteral("Must at least be %1 characters long.").arg(c.minLength)});
                else if (len > c.maxLength)
                    failures.append({field, QStringLiteral("Must at most be %1 characters long.").arg(c.maxLength)});
            }
        } else if (inserting && c.isRequired()) {
            // An update may leave a required column out, because the row keeps its stored value;
            // only an insert fails here.
            failures.append({field, QString::fromUtf8(messages::kRequired)});
        }
    }
    return failures;
}

std::vector<Value> TableDescriptor::valuesFromResult(const QStringList& labels, const std::vector<Value>& values,
                                                     QStringView prefix) const
{
    const qsizetype n = std::min<qsizetype>(labels.size(), qsizetype(values.size()));
    // SELECT * gives the columns in declaration order: take them as they are.
    if (prefix.isEmpty() && n == qsizetype(columns.size())) {
        bool inOrder = true;
        for (qsizetype i = 0; i < n && inOrder; ++i)
            inOrder = labels[i] == QLatin1String(columns[size_t(i)].name);
        if (inOrder)
            return std::vector<Value>(values.begin(), values.begin() + n);
    }
    std::vector<Value> out;
    out.reserve(columns.size());
    for (const ColumnDescriptor& c : columns) {
        const QString label = prefix.isEmpty() ? QString::fromUtf8(c.name)
                                               : prefix.toString() + QLatin1Char('.') + QString::fromUtf8(c.name);
        // With prefix `a`, column `id` is looked up as `a.id`. The check against `n` covers a
        // label beyond the end of the values, which gives NULL like a missing label.
        const qsizetype i = labels.indexOf(label);
        out.push_back(i >= 0 && i < n ? values[size_t(i)] : Value());
    }
    return out;
}

std::span<const int> TableDescriptor::resultPositions(const QStringList& labels, QStringView prefix) const
{
    struct Remembered {
        const TableDescriptor* table = nullptr;
        QStringList labels;  // held, so an equal data pointer means the same labels
        QString prefix;
        std::vector<int> positions;
    };
    // The eight places are shared by all tables on this thread and reused in turn, 7 being
    // followed by 0. Reuse rewrites `positions`, which is why a returned span must not be kept
    // across calls.
    thread_local std::array<Remembered, 8> remembered;
    thread_local size_t nextSlot = 0;
    for (const Remembered& r : remembered) {
        // A list with equal texts but its own storage misses here and is looked up afresh, with
        // the same positions as result.
        if (r.table == this && r.labels.constData() == labels.constData() && r.labels.size() == labels.size() &&
            r.prefix == prefix)
            return r.positions;
    }
    Remembered& r = remembered[nextSlot];
    nextSlot = (nextSlot + 1) % remembered.size();
    r.table = this;
    r.labels = labels;
    r.prefix = prefix.toString();
    r.positions.assign(columns.size(), -1);
    // SELECT * gives the columns in declaration order.
    bool inOrder = prefix.isEmpty() && labels.size() == qsizetype(columns.size());
    for (qsizetype i = 0; i < labels.size() && inOrder; ++i)
        inOrder = labels[i] == QLatin1String(columns[size_t(i)].name);
    for (size_t c = 0; c < columns.size(); ++c) {
        if (inOrder) {
            r.positions[c] = int(c);
            continue;
        }
        const QString label = prefix.isEmpty()
                                  ? QString::fromUtf8(columns[c].name)
                                  : prefix.toString() + QLatin1Char('.') + QString::fromUtf8(columns[c].name);
        r.positions[c] = int(labels.indexOf(label));
    }
    return r.positions;
}

TableRef::TableRef(const TableDescriptor& table, const void* database, QString alias)
    : m_table(&table), m_database(database), m_alias(std::move(alias))
{}

QString TableRef::nameInQueries() const
{
    return m_alias.isEmpty() ? QString::fromUtf8(m_table->name) : m_alias;
}

std::optional<TableRef> TableRef::withAlias(const QString& alias) const
{
    // `excluded` is SQLite's name for the row an upsert tried to insert, so it makes sense only
    // for tables that receive upserts.
    if (alias == QLatin1String("excluded") && !m_table->supportsExcludedAlias)
        return std::nullopt;
    return TableRef(*m_table, m_database, alias);
}

bool TableRef::operator==(const TableRef& other) const
{
    // The effective name is compared, not the alias: a reference aliased to its table's own name
    // equals one without an alias. The hash below uses the same name to agree with this.
    return m_table == other.m_table && m_database == other.m_database && nameInQueries() == other.nameInQueries();
}

size_t qHash(const TableRef& ref, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, ref.nameInQueries());
    seed = combine(seed, QByteArrayView(ref.table().name));
    return combine(seed, quintptr(ref.database()));
}

}  // namespace pel::db
