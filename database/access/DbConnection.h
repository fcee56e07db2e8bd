// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/access/DatabaseFiles.h"
#include "database/access/DatabaseKey.h"
#include "database/sqlite/DatabaseWorker.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <mutex>

namespace pel::db {

// A database object's way to the worker. The start-up object holds a lazily
// opening one; short-lived objects hold one bound to the running worker.
class DbConnection {
public:
    virtual ~DbConnection() = default;
    // The running worker, opening the database first when needed. Throws
    // DbClosedError once closed, or the failure of the opening.
    virtual QCoro::Task<std::shared_ptr<DatabaseWorker>> worker() = 0;
    // This connection's worker when it already runs, else none; never opens.
    virtual std::shared_ptr<DatabaseWorker> runningWorker() const = 0;
    virtual std::shared_ptr<TableChangeHub> hub() const = 0;
    // Ends this connection; the start-up one also stops the worker.
    virtual void close() = 0;
    virtual bool isShortLived() const = 0;
    bool isClosed() const { return m_closed.load(); }

protected:
    std::atomic<bool> m_closed{false};
};

// Opens the worker on the first statement: the opener runs once (again after
// a failure), and statements that arrive meanwhile wait for it.
class LazyDatabaseConnection final : public DbConnection {
public:
    using Opener = std::function<QCoro::Task<std::shared_ptr<DatabaseWorker>>(std::shared_ptr<TableChangeHub>)>;
    explicit LazyDatabaseConnection(Opener opener);
    ~LazyDatabaseConnection() override;

    QCoro::Task<std::shared_ptr<DatabaseWorker>> worker() override;
    std::shared_ptr<DatabaseWorker> runningWorker() const override;
    std::shared_ptr<TableChangeHub> hub() const override { return m_hub; }
    void close() override;
    bool isShortLived() const override { return false; }

private:
    static void stopWorker(const std::shared_ptr<DatabaseWorker>& worker);

    Opener m_opener;
    std::shared_ptr<TableChangeHub> m_hub;
    mutable std::mutex m_workerMutex;  // close() may run on another thread than the opening
    std::shared_ptr<DatabaseWorker> m_worker;
    std::optional<QFuture<Outcome<std::shared_ptr<DatabaseWorker>>>> m_opening;
    // Set when this object is destroyed. An opening finishing can start work
    // that frees the database, and the statements still waiting on it then
    // resume after this object is gone: they read this flag, not a member.
    std::shared_ptr<std::atomic<bool>> m_gone = std::make_shared<std::atomic<bool>>(false);
};

// A connection to a running worker, for a short-lived database object.
class WorkerConnection final : public DbConnection {
public:
    explicit WorkerConnection(std::shared_ptr<DatabaseWorker> worker) : m_worker(std::move(worker)) {}
    QCoro::Task<std::shared_ptr<DatabaseWorker>> worker() override;
    std::shared_ptr<DatabaseWorker> runningWorker() const override { return isClosed() ? nullptr : m_worker; }
    std::shared_ptr<TableChangeHub> hub() const override { return m_worker->hub(); }
    void close() override { m_closed = true; }
    bool isShortLived() const override { return true; }

private:
    std::shared_ptr<DatabaseWorker> m_worker;
};

// What the start-up opener needs: where the files are and the keyring.
struct DatabaseOpenConfig {
    DatabaseLocations locations = DatabaseLocations::platform();
    SecureStore* store = nullptr;
    KeyReadTimings timings = {};
};

// Opens the database file with its key on a new worker and runs the opening
// plan there: PRAGMA key first, then the schema steps and the settings.
DatabaseWorker::Opener openKeyedDatabaseOnWorker(const QString& path, const QString& keyHex);

// The opener of the start-up connection: resolves the file, obtains the key
// (a new one only when no file exists) and starts the worker.
QCoro::Task<std::shared_ptr<DatabaseWorker>> openDatabaseIsolate(DatabaseOpenConfig config,
                                                                 std::shared_ptr<TableChangeHub> hub);

std::shared_ptr<DbConnection> createLazyDatabaseConnection(DatabaseOpenConfig config);

}  // namespace pel::db
