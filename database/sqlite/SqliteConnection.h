// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/schema/Value.h"

#include <QByteArray>
#include <QHash>
#include <QVarLengthArray>
#include <QStringList>
#include <QString>

#include <chrono>
#include <functional>
#include <span>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pel::db {

using Values = std::vector<Value>;

struct ExecResult {
    qint64 changes = 0;
    qint64 lastInsertRowId = 0;
};

// Rows of one query; all rows share the column labels.
struct QueryResult {
    QStringList labels;
    std::vector<Values> rows;

    bool isEmpty() const { return rows.empty(); }
    int columnIndex(const QString& label) const { return int(labels.indexOf(label)); }
};

// One SQLCipher connection, used from one thread at a time. Prepared
// statements are cached by their text. Failures throw DbError with SQLite's
// message, never with the statement's text.
class SqliteConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens (creating when missing) the file in SQLite's default mode.
    void open(const QString& path);
    // Opens an existing file; fails when there is none.
    void openExisting(const QString& path);
    bool isOpen() const { return m_db != nullptr; }
    void close();

    // How long a statement waits for another connection's lock (a second copy
    // of the program on the same file) before it fails as busy. Set on every
    // opening; changeable while open.
    static constexpr std::chrono::milliseconds kBusyTimeout{5000};
    void setBusyTimeout(std::chrono::milliseconds timeout);

    // Runs the raw-key statement; its failure never echoes the key.
    void applyKey(const QString& hex);

    // Grows the page cache to hold the whole file with room to spare, within
    // these bounds: a read of a table larger than the cache finds none of its
    // pages there and reads and decrypts every one again, each time. Never
    // shrinks it. Returns the cache's size in bytes.
    static constexpr qint64 kPageCacheFloor = qint64(64) << 20;
    static constexpr qint64 kPageCacheCeiling = qint64(256) << 20;
    qint64 fitPageCacheToFile();

    ExecResult execute(const QString& sql, const Values& args = {});
    QueryResult query(const QString& sql, const Values& args = {});
    // Hands each row to `row` as it is stepped, reusing one buffer: for
    // large results that are turned into records straight away.
    void queryEach(const QString& sql, const Values& args,
                   const std::function<void(const QStringList& labels, const Values& values)>& row);
    // Runs several statements without arguments (no caching, no results).
    void executeScript(const QString& sql);

    // A statement prepared once and kept until the connection closes, for
    // many writes of one shape: run() binds, steps and resets it without
    // looking its text up again. Only for statements that execute() caches.
    sqlite3_stmt* prepared(const QString& sql);
    ExecResult run(sqlite3_stmt* stmt, std::span<const Value> args);

    // Runs `work` between BEGIN and COMMIT; rolls back and rethrows when it
    // (or the commit) fails.
    void transact(const std::function<void()>& work);
    // `work` as one unit that either lands whole or not at all: a transaction
    // of its own outside one, a savepoint named `name` inside one. Any
    // failure, its release or commit too, undoes it and is rethrown, and the
    // connection is left as it was found.
    void atomically(const QString& name, const std::function<void()>& work);

    qint64 lastInsertRowId() const;
    bool inTransaction() const;
    sqlite3* handle() const { return m_db; }

private:
    void openWith(const QString& path, int flags);
    sqlite3_stmt* prepare(const QString& sql, bool cache);
    // UTF-8 forms of bound texts, kept until the statement is reset.
    using BoundTexts = QVarLengthArray<QByteArray, 48>;
    void bindAll(sqlite3_stmt* stmt, std::span<const Value> args, BoundTexts& texts);
    // Binds, steps to the end and resets (or, uncached, finalises) `stmt`.
    ExecResult runToEnd(sqlite3_stmt* stmt, bool cached, std::span<const Value> args);
    [[noreturn]] void fail(int rc) const;

    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_cache;
    qint64 m_pageCacheBytes = 0;  // as last set by fitPageCacheToFile()
};

}  // namespace pel::db
