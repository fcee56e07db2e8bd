// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/SqlBuild.h"

namespace pel::db {

// Builds the text of INSERT, upsert and UPDATE statements and leaves the values as ? marks for the
// caller to bind. Table and column names passed in go through quoteIdentifier, which doubles inner
// quotes, so a"b becomes "a""b". The marks follow the order of the column list, and values have to
// be bound in that same order.
QString quoteIdentifier(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString placeholders(qsizetype count)
{
    QString out;
    // Each mark after the first takes three characters, so three marks fill 7 of the 9 reserved; a
    // count of 0 gives an empty string.
    out.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i)
        out += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return out;
}

static QString quotedList(const QStringList& columns)
{
    QStringList quoted;
    quoted.reserve(columns.size());
    for (const QString& c : columns)
        quoted << quoteIdentifier(c);
    return quoted.join(QStringLiteral(", "));
}

QString insertSql(const QString& table, const QStringList& columns, InsertMode mode)
{
    QString verb = QStringLiteral("INSERT INTO ");
    if (mode == InsertMode::OrReplace)
        verb = QStringLiteral("INSERT OR REPLACE INTO ");
    else if (mode == InsertMode::OrIgnore)
        verb = QStringLiteral("INSERT OR IGNORE INTO ");
    if (columns.isEmpty())
        return verb + quoteIdentifier(table) + QStringLiteral(" DEFAULT VALUES");
    return verb + quoteIdentifier(table) + QStringLiteral(" (") + quotedList(columns) + QStringLiteral(") VALUES (") +
           placeholders(columns.size()) + QLatin1Char(')');
}

QString upsertSql(const QString& table, const QStringList& columns, const QStringList& conflictKeys,
                  const QStringList& updates)
{
    QStringList sets;
    // In SQLite, excluded is the row that could not be inserted, so the update part needs no marks
    // of its own.
    for (const QString& c : updates)
        sets << quoteIdentifier(c) + QStringLiteral(" = excluded.") + quoteIdentifier(c);
    QString sql = insertSql(table, columns, InsertMode::Plain) + QStringLiteral(" ON CONFLICT (") +
                  quotedList(conflictKeys) + QStringLiteral(") DO ");
    // The + binds tighter than the ?: choice, so the joined list belongs to the UPDATE branch
    // alone.
    sql += sets.isEmpty() ? QStringLiteral("NOTHING") : QStringLiteral("UPDATE SET ") + sets.join(QStringLiteral(", "));
    return sql;
}

// Expects at least one column, since SET needs an assignment; the id is bound last, after the
// column values.
QString updateByIdSql(const QString& table, const QStringList& columns)
{
    QStringList sets;
    for (const QString& c : columns)
        sets << quoteIdentifier(c) + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE ") + quoteIdentifier(table) + QStringLiteral(" SET ") +
           sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE \"id\" = ?");
}

}  // namespace pel::db
