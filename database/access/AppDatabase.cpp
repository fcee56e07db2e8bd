// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/AppDatabase.h"

#include <QMutex>

#include <sys/mman.h>

#include <cstdint>

namespace pel::db {

void preferLargePages(void* data, std::size_t bytes)
{
    constexpr std::uintptr_t span = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + span - 1) & ~(span - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(span - 1);
    if (!data || bytes < (std::size_t(32) << 20) || end <= begin)
        return;
    // Only advice: refused (no large pages here), the block is paged as usual.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

QString cachedInsertSql(const ColumnMap& map, InsertMode mode)
{
    static QMutex mutex;
    static QHash<QByteArray, QString> cache;
    QByteArray key;
    key.reserve(qsizetype(map.entries.size()) + 40);
    key.append(map.table->name).append(char('0' + int(mode)));
    for (const auto& slot : map.entries)
        key.append(slot ? '1' : '0');
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const QString sql = insertSql(QString::fromLatin1(map.table->name), map.presentColumns(), mode);
    cache.insert(key, sql);
    return sql;
}

void WriteBatch::add(const QString& sql, Values args, const TableUpdate& update)
{
    auto it = m_positions.constFind(sql);
    int position;
    if (it == m_positions.constEnd()) {
        position = int(m_texts.size());
        m_texts << sql;
        m_positions.insert(sql, position);
    } else {
        position = *it;
    }
    m_sets.emplace_back(position, std::move(args));
    if (!m_updates.contains(update))
        m_updates << update;
}

AppDatabase::AppDatabase(std::shared_ptr<DbConnection> connection) : m_connection(std::move(connection)) {}

QCoro::Task<> AppDatabase::runStatement(QString sql, Values args)
{
    std::function<void(SqliteConnection&)> fn = [sql, args = std::move(args)](SqliteConnection& c) {
        c.execute(sql, args);
    };
    co_await onWorker(std::move(fn));
}

QCoro::Task<QueryResult> AppDatabase::select(QString sql, Values args)
{
    std::function<QueryResult(SqliteConnection&)> fn = [sql, args = std::move(args)](SqliteConnection& c) {
        return c.query(sql, args);
    };
    auto awaitedValue = co_await onWorker(std::move(fn));
    co_return awaitedValue;
}

QCoro::Task<ExecResult> AppDatabase::execute(QString sql, Values args, std::optional<TableUpdate> update)
{
    std::function<ExecResult(SqliteConnection&)> fn = [sql, args = std::move(args)](SqliteConnection& c) {
        return c.execute(sql, args);
    };
    const Announcer announce = announcer();
    const ExecResult r = co_await onWorker(std::move(fn));
    if (update && (update->kind == UpdateKind::Insert || r.changes > 0))
        announce({*update});
    co_return r;
}

QCoro::Task<qint64> AppDatabase::insertMap(QString table, ColumnMap map, InsertMode mode, QStringList lookupKeys,
                                           QStringList upsertKeys, QStringList upsertUpdates)
{
    const QStringList columns = map.presentColumns();
    const Values values = map.presentValues();
    const QString sql = upsertKeys.isEmpty()
                            ? insertSql(table, columns, mode)
                            : upsertSql(table, columns, upsertKeys, upsertUpdates.isEmpty() ? columns : upsertUpdates);
    // The key lookup runs in the same job, so no other statement can slip in
    // between the insert and the look at what it did.
    Values keyArgs;
    QStringList keyTests;
    for (const QString& key : std::as_const(lookupKeys)) {
        const qsizetype i = columns.indexOf(key);
        if (i < 0 || values[size_t(i)].isNull()) {
            keyTests.clear();
            break;
        }
        keyTests << quoteIdentifier(key) + QStringLiteral(" = ?");
        keyArgs.push_back(values[size_t(i)]);
    }
    const QString lookup = keyTests.isEmpty() ? QString()
                                              : QStringLiteral("SELECT \"id\" FROM ") + quoteIdentifier(table) +
                                                    QStringLiteral(" WHERE ") + keyTests.join(QStringLiteral(" AND "));
    std::function<qint64(SqliteConnection&)> fn = [sql, values, lookup, keyArgs](SqliteConnection& c) -> qint64 {
        const ExecResult r = c.execute(sql, values);
        const bool stored = r.changes > 0;
        if (stored && lookup.isEmpty())
            return r.lastInsertRowId;
        if (lookup.isEmpty())
            return 0;
        const QueryResult found = c.query(lookup, keyArgs);
        if (found.rows.empty() || found.rows[0].empty() || !found.rows[0][0].isInteger())
            return stored ? r.lastInsertRowId : 0;
        return found.rows[0][0].integer();
    };
    const Announcer announce = announcer();
    const qint64 id = co_await onWorker(std::move(fn));
    announce({TableUpdate{table, UpdateKind::Insert}});
    co_return id;
}

QCoro::Task<> AppDatabase::batch(std::function<void(WriteBatch&)> fill)
{
    auto batch = std::make_shared<WriteBatch>();
    fill(*batch);
    if (batch->isEmpty())
        co_return;
    const bool ownTransaction = m_transaction == 0;
    std::function<void(SqliteConnection&)> fn = [batch, ownTransaction](SqliteConnection& c) {
        const auto runAll = [&c, &batch] {
            for (const auto& [position, args] : batch->m_sets)
                c.execute(batch->m_texts[position], args);
        };
        if (ownTransaction)
            c.transact(runAll);
        else
            runAll();
    };
    const Announcer announce = announcer();
    co_await onWorker(std::move(fn));
    announce(batch->m_updates);
}

void AppDatabase::Announcer::operator()(const QList<TableUpdate>& updates) const
{
    if (updates.isEmpty())
        return;
    if (transaction != 0 && pending) {
        for (const TableUpdate& u : updates)
            if (!pending->contains(u))
                pending->append(u);
        return;
    }
    if (auto hub = connection->hub())
        hub->announce(updates);
}

QMetaObject::Connection AppDatabase::onTableChanges(QObject* context, Table watched, std::optional<UpdateKind> kind,
                                                    std::function<void()> callback) const
{
    auto hub = m_connection->hub();
    return QObject::connect(
        hub.get(), &TableChangeHub::changed, context,
        [table = watched.name(), kind, callback = std::move(callback)](const QList<TableUpdate>& updates) {
            for (const TableUpdate& u : updates) {
                if (u.matches(table, kind)) {
                    callback();
                    return;
                }
            }
        });
}

void AppDatabase::close()
{
    m_connection->close();
}

}  // namespace pel::db
