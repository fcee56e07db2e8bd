// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/sqlite/SqliteConnection.h"
#include "database/sqlite/DbErrors.h"
#include "database/sqlite/SqlText.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace pel::db {

namespace {

// Finalises an uncached statement, or resets a cached one, on every way out.
struct StatementScope {
    sqlite3_stmt* stmt;
    bool cached;
    ~StatementScope()
    {
        if (cached) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        } else {
            sqlite3_finalize(stmt);
        }
    }
};

Value columnValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return Value(qint64(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT: return Value(sqlite3_column_double(stmt, i));
        case SQLITE_TEXT: {
            auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return Value(QString::fromUtf8(p, sqlite3_column_bytes(stmt, i)));
        }
        case SQLITE_BLOB: {
            auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            return Value(QByteArray(p, sqlite3_column_bytes(stmt, i)));
        }
        default: return Value();
    }
}

// A connection is only ever used by one thread at a time, so SQLite's lock
// around every call (each column read included) is left out.
constexpr int kOneThreadAtATime = SQLITE_OPEN_NOMUTEX;

// Texts that repeat, from row to row in one column (a show's name, a codec,
// a status) or across columns of one row (a display path equal to the path),
// share one string instead of each decoding its own.
class RepeatedTexts {
public:
    explicit RepeatedTexts(int columns) : m_columns(size_t(columns)) {}

    void startRow()
    {
        ++m_row;
        m_textsInRow.clear();
    }

    // Reads column `i`. When its text repeats the previous row's text in this
    // column (`previous`) or an earlier column's text of this row (`row`,
    // indexed by column), returns that value; otherwise returns null and
    // leaves the newly read value in `fresh`.
    const Value* read(sqlite3_stmt* stmt, int i, const Value& previous, std::span<const Value> row, Value& fresh)
    {
        Column& column = m_columns[size_t(i)];
        if (sqlite3_column_type(stmt, i) != SQLITE_TEXT) {
            column.row = 0;
            fresh = columnValue(stmt, i);
            return nullptr;
        }
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        const size_t n = size_t(sqlite3_column_bytes(stmt, i));
        if (n > kLongest) {
            column.row = 0;  // long texts rarely repeat; not worth comparing
            fresh = Value(QString::fromUtf8(p, qsizetype(n)));
            return nullptr;
        }
        if (column.row == m_row - 1 && previous.isText() && column.bytes.size() == n &&
            std::memcmp(column.bytes.data(), p, n) == 0) {
            column.row = m_row;
            m_textsInRow.push_back(i);
            return &previous;
        }
        column.bytes.assign(p, n);
        column.row = m_row;
        for (int earlier : m_textsInRow) {
            const std::string& bytes = m_columns[size_t(earlier)].bytes;
            if (bytes.size() == n && std::memcmp(bytes.data(), p, n) == 0 && size_t(earlier) < row.size()) {
                m_textsInRow.push_back(i);
                return &row[size_t(earlier)];
            }
        }
        m_textsInRow.push_back(i);
        fresh = Value(QString::fromUtf8(p, qsizetype(n)));
        return nullptr;
    }

private:
    static constexpr size_t kLongest = 256;
    struct Column {
        std::string bytes;  // of this column's text in row `row`
        quint64 row = 0;    // 0: no text kept
    };
    std::vector<Column> m_columns;
    std::vector<int> m_textsInRow;
    quint64 m_row = 0;
};

// Statements that are cached: the ones that repeat. Pragmas, DDL and one-off
// texts with inlined literals are not kept.
bool worthCaching(const QString& sql)
{
    return sql.size() < 4000 && !sql.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive) &&
           !sql.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive) &&
           !sql.startsWith(QLatin1String("ALTER"), Qt::CaseInsensitive) &&
           !sql.startsWith(QLatin1String("DROP"), Qt::CaseInsensitive) &&
           !sql.startsWith(QLatin1String("ATTACH"), Qt::CaseInsensitive);
}

}  // namespace

SqliteConnection::~SqliteConnection()
{
    close();
}

void SqliteConnection::open(const QString& path)
{
    openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void SqliteConnection::openExisting(const QString& path)
{
    openWith(path, SQLITE_OPEN_READWRITE);
}

void SqliteConnection::openWith(const QString& path, int flags)
{
    close();
    const QByteArray p = path.toUtf8();
    int rc = sqlite3_open_v2(p.constData(), &m_db, flags | kOneThreadAtATime, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        close();
        throw DbError(rc, msg);
    }
    sqlite3_extended_result_codes(m_db, 1);
    setBusyTimeout(kBusyTimeout);
}

void SqliteConnection::setBusyTimeout(std::chrono::milliseconds timeout)
{
    if (!m_db)
        throw DbClosedError();
    sqlite3_busy_timeout(m_db, int(timeout.count()));
}

void SqliteConnection::close()
{
    for (auto* stmt : std::as_const(m_cache))
        sqlite3_finalize(stmt);
    m_cache.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_pageCacheBytes = 0;
}

qint64 SqliteConnection::fitPageCacheToFile()
{
    // SQLCipher answers the page size itself, as text.
    const auto number = [this](const QString& pragma) -> qint64 {
        const QueryResult r = query(pragma);
        if (r.rows.empty() || r.rows.front().empty())
            return 0;
        const Value& v = r.rows.front().front();
        return v.isInteger() ? v.integer() : v.isText() ? v.text().toLongLong() : 0;
    };
    const qint64 fileBytes = number(QStringLiteral("PRAGMA page_count")) * number(QStringLiteral("PRAGMA page_size"));
    // A quarter more than the file, so that it grows for a while before the
    // cache is set again.
    const qint64 wanted = std::clamp(fileBytes + fileBytes / 4, kPageCacheFloor, kPageCacheCeiling);
    if (wanted > m_pageCacheBytes) {
        // A negative size is in KiB rather than in pages.
        execute(QStringLiteral("PRAGMA cache_size=-") + QString::number(wanted >> 10));
        m_pageCacheBytes = wanted;
    }
    return m_pageCacheBytes;
}

void SqliteConnection::applyKey(const QString& hex)
{
    if (!m_db)
        throw DbClosedError();
    const QByteArray sql = keyPragma(hex).toUtf8();
    int rc = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DbError(rc, QStringLiteral("The database key could not be applied"));
}

void SqliteConnection::fail(int rc) const
{
    throw DbError(rc, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("connection closed"));
}

sqlite3_stmt* SqliteConnection::prepare(const QString& sql, bool cache)
{
    if (!m_db)
        throw DbClosedError();
    if (cache) {
        if (auto it = m_cache.constFind(sql); it != m_cache.constEnd())
            return *it;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), cache ? SQLITE_PREPARE_PERSISTENT : 0, &stmt,
                                &tail);
    if (rc != SQLITE_OK)
        fail(rc);
    if (!stmt)  // only white space or a comment
        throw DbError(SQLITE_MISUSE, QStringLiteral("Empty statement"));
    if (cache)
        m_cache.insert(sql, stmt);
    return stmt;
}

void SqliteConnection::bindAll(sqlite3_stmt* stmt, std::span<const Value> args, BoundTexts& texts)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != int(args.size()))
        throw DbError(SQLITE_RANGE,
                      QStringLiteral("Statement expects %1 arguments, %2 given").arg(expected).arg(args.size()));
    for (int i = 0; i < int(args.size()); ++i) {
        const Value& v = args[size_t(i)];
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else if (v.isInteger()) {
            rc = sqlite3_bind_int64(stmt, i + 1, v.integer());
        } else if (v.isReal()) {
            rc = sqlite3_bind_double(stmt, i + 1, v.real());
        } else if (v.isText()) {
            // The bytes stay in `texts` until the statement is reset, so
            // SQLite reads them where they are instead of copying them.
            texts.append(v.text().toUtf8());
            const QByteArray& u = texts.back();
            rc = sqlite3_bind_text64(stmt, i + 1, u.constData(), sqlite3_uint64(u.size()), SQLITE_STATIC, SQLITE_UTF8);
        } else {
            const QByteArray& b = v.blob();
            rc = sqlite3_bind_blob64(stmt, i + 1, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            fail(rc);
    }
}

ExecResult SqliteConnection::execute(const QString& sql, const Values& args)
{
    const bool cache = worthCaching(sql);
    return runToEnd(prepare(sql, cache), cache, args);
}

sqlite3_stmt* SqliteConnection::prepared(const QString& sql)
{
    return prepare(sql, true);
}

ExecResult SqliteConnection::run(sqlite3_stmt* stmt, std::span<const Value> args)
{
    return runToEnd(stmt, true, args);
}

ExecResult SqliteConnection::runToEnd(sqlite3_stmt* stmt, bool cached, std::span<const Value> args)
{
    BoundTexts texts;  // outlives the scope, which resets the statement
    StatementScope scope{stmt, cached};
    bindAll(stmt, args, texts);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(rc);
    return {sqlite3_changes64(m_db), sqlite3_last_insert_rowid(m_db)};
}

QueryResult SqliteConnection::query(const QString& sql, const Values& args)
{
    const bool cache = worthCaching(sql);
    sqlite3_stmt* stmt = prepare(sql, cache);
    BoundTexts texts;  // outlives the scope, which resets the statement
    StatementScope scope{stmt, cache};
    bindAll(stmt, args, texts);
    QueryResult result;
    const int n = sqlite3_column_count(stmt);
    result.labels.reserve(n);
    for (int i = 0; i < n; ++i)
        result.labels << QString::fromUtf8(sqlite3_column_name(stmt, i));
    int rc;
    RepeatedTexts repeated(n);
    const Value none;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        repeated.startRow();
        Values row;
        row.reserve(size_t(n));
        const Values* before = result.rows.empty() ? nullptr : &result.rows.back();
        for (int i = 0; i < n; ++i) {
            Value fresh;
            const Value* same = repeated.read(stmt, i, before ? (*before)[size_t(i)] : none, row, fresh);
            row.push_back(same ? *same : std::move(fresh));
        }
        result.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        fail(rc);
    return result;
}

void SqliteConnection::queryEach(const QString& sql, const Values& args,
                                 const std::function<void(const QStringList&, const Values&)>& row)
{
    const bool cache = worthCaching(sql);
    sqlite3_stmt* stmt = prepare(sql, cache);
    BoundTexts texts;  // outlives the scope, which resets the statement
    StatementScope scope{stmt, cache};
    bindAll(stmt, args, texts);
    const int n = sqlite3_column_count(stmt);
    QStringList labels;
    labels.reserve(n);
    for (int i = 0; i < n; ++i)
        labels << QString::fromUtf8(sqlite3_column_name(stmt, i));
    Values values;
    values.resize(static_cast<size_t>(n));
    int rc;
    RepeatedTexts repeated(n);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        repeated.startRow();
        for (int i = 0; i < n; ++i) {
            Value& v = values[size_t(i)];
            Value fresh;
            const Value* same = repeated.read(stmt, i, v, std::span<const Value>(values).first(size_t(i)), fresh);
            if (!same)
                v = std::move(fresh);
            else if (same != &v)
                v = *same;  // an earlier column's text; the previous row's is in place already
        }
        row(labels, values);
    }
    if (rc != SQLITE_DONE)
        fail(rc);
}

void SqliteConnection::executeScript(const QString& sql)
{
    if (!m_db)
        throw DbClosedError();
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

void SqliteConnection::transact(const std::function<void()>& work)
{
    execute(QStringLiteral("BEGIN"));
    try {
        work();
        execute(QStringLiteral("COMMIT"));
    } catch (...) {
        // A commit that failed may leave the transaction open; the first
        // failure is the one to report, whatever the rollback says.
        try {
            if (inTransaction())
                execute(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

void SqliteConnection::atomically(const QString& name, const std::function<void()>& work)
{
    if (!inTransaction()) {
        transact(work);
        return;
    }
    execute(QStringLiteral("SAVEPOINT ") + name);
    try {
        work();
        execute(QStringLiteral("RELEASE ") + name);
    } catch (...) {
        try {
            execute(QStringLiteral("ROLLBACK TO ") + name);
            execute(QStringLiteral("RELEASE ") + name);
        } catch (...) {
        }
        throw;
    }
}

qint64 SqliteConnection::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

bool SqliteConnection::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

}  // namespace pel::db
