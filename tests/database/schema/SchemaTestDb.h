// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small in-memory SQLCipher database for the schema tests: runs the CREATE
// statements and moves Values in and out of statements.

#include "database/schema/Records.h"
#include "database/schema/Schema.h"

#include <sqlcipher/sqlite3.h>

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace pel::db::testing {

// Owns one connection for its whole life, so each instance starts with an empty database that
// vanishes with it. createAll has to run before insert, update and rowById can reach the schema's
// tables; those three build SQL text from a ColumnMap or a table name and pass it on to exec or
// query. bindAll carries the arguments into a statement on both paths, and columnValue turns the
// cells of query's rows back into Values. exec throws the message that tryExec merely returns, so
// a check on a statement that must be rejected goes through tryExec.
class SchemaTestDb {
public:
    SchemaTestDb()
    {
        if (sqlite3_open(":memory:", &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open in-memory database");
        // SQLite normally leaves foreign keys unenforced, and the setting belongs to the
        // connection, so it is switched on here before any table exists.
        exec(QStringLiteral("PRAGMA foreign_keys = ON;"));
    }
    ~SchemaTestDb() { sqlite3_close(m_db); }
    // A copy would hold the same handle, and the second destructor would close it again.
    SchemaTestDb(const SchemaTestDb&) = delete;
    SchemaTestDb& operator=(const SchemaTestDb&) = delete;

    sqlite3* handle() const { return m_db; }

    void createAll()
    {
        // SQLite accepts a foreign key to a table that does not exist yet, so a parent may come
        // later in this order than the table that refers to it.
        for (const TableDescriptor* t : allTables())
            exec(t->createSql());
    }

    // Runs one statement; returns the error text, empty on success.
    QString tryExec(const QString& sql, const std::vector<Value>& args = {})
    {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        // A failed prepare leaves stmt null, so there is nothing to finalize on this early return.
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(m_db));
        bindAll(stmt, args);
        int rc;
        // Rows are stepped over and dropped: a statement that yields some, such as a SELECT, still
        // has to run to its end to reach SQLITE_DONE.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        QString error;
        // The message belongs to the connection and later calls may replace it, so it is copied
        // before the statement is finalized.
        if (rc != SQLITE_DONE)
            error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(stmt);
        return error;
    }

    void exec(const QString& sql, const std::vector<Value>& args = {})
    {
        const QString error = tryExec(sql, args);
        if (!error.isEmpty())
            throw std::runtime_error((error + QStringLiteral(" in ") + sql).toStdString());
    }

    std::vector<ResultRow> query(const QString& sql, const std::vector<Value>& args = {})
    {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        bindAll(stmt, args);
        std::vector<ResultRow> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ResultRow row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                // Labels and values grow together, so index i names and holds the same column in
                // both lists.
                row.labels << QString::fromUtf8(sqlite3_column_name(stmt, i));
                row.values.push_back(columnValue(stmt, i));
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return rows;
    }

    // Inserts the present columns of a column map; returns the new row id.
    qint64 insert(const ColumnMap& map)
    {
        const QStringList names = map.presentColumns();
        QStringList quoted, marks;
        for (const QString& n : names) {
            quoted << QLatin1Char('"') + n + QLatin1Char('"');
            marks << QStringLiteral("?");
        }
        const QString table = QString::fromUtf8(map.table->name);
        // An empty column list is not valid SQL, so a map with no present column takes the DEFAULT
        // VALUES form, which has no markers to bind. With columns a and b the other form gives
        // ("a", "b") VALUES (?, ?).
        const QString sql = names.isEmpty()
                                ? QStringLiteral("INSERT INTO \"%1\" DEFAULT VALUES").arg(table)
                                : QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                      .arg(table, quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        exec(sql, map.presentValues());
        return sqlite3_last_insert_rowid(m_db);
    }

    // Updates the present columns of a column map in the row with this id.
    void update(const ColumnMap& map, qint64 id)
    {
        // At least one column must be present, since SQL has no empty SET list. An id that no row
        // has changes nothing and raises no error.
        QStringList sets;
        for (const QString& n : map.presentColumns())
            sets << QLatin1Char('"') + n + QStringLiteral("\" = ?");
        std::vector<Value> args = map.presentValues();
        // The id goes last because the WHERE marker follows those of the SET list: with two
        // present columns, markers 1 and 2 are their values and marker 3 is the id.
        args.push_back(Value(id));
        exec(QStringLiteral("UPDATE \"%1\" SET %2 WHERE id = ?")
                 .arg(QString::fromUtf8(map.table->name), sets.join(QStringLiteral(", "))),
             args);
    }

    ResultRow rowById(const char* table, qint64 id)
    {
        const auto rows =
            query(QStringLiteral("SELECT * FROM \"%1\" WHERE id = ?").arg(QLatin1String(table)), {Value(id)});
        if (rows.size() != 1)
            throw std::runtime_error("row not found");
        return rows.front();
    }

private:
    static void bindAll(sqlite3_stmt* stmt, const std::vector<Value>& args)
    {
        for (size_t i = 0; i < args.size(); ++i) {
            // SQLite numbers parameters from 1, the vector from 0.
            const int idx = int(i) + 1;
            const Value& v = args[i];
            if (v.isNull()) {
                sqlite3_bind_null(stmt, idx);
            } else if (v.isInteger()) {
                sqlite3_bind_int64(stmt, idx, v.integer());
            } else if (v.isReal()) {
                sqlite3_bind_double(stmt, idx, v.real());
            } else if (v.isText()) {
                const QByteArray t = v.text().toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy; t is gone at the end of this
                // branch, before the statement is stepped.
                sqlite3_bind_text(stmt, idx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_blob(stmt, idx, v.blob().constData(), int(v.blob().size()), SQLITE_TRANSIENT);
            }
        }
    }

    static Value columnValue(sqlite3_stmt* stmt, int i)
    {
        // The switch follows the type of the stored value, not the declared type of the column, so
        // one column can give different kinds of Value in different rows. NULL falls to the
        // default branch.
        switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: return Value(qint64(sqlite3_column_int64(stmt, i)));
            case SQLITE_FLOAT: return Value(sqlite3_column_double(stmt, i));
            case SQLITE_TEXT:
                return Value(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                               sqlite3_column_bytes(stmt, i)));
            case SQLITE_BLOB:
                return Value(
                    QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i)));
            default: return Value();
        }
    }

    sqlite3* m_db = nullptr;
};

}  // namespace pel::db::testing
