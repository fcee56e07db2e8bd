// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/access/DbConnection.h"
#include "core/log/Log.h"
#include "database/sqlite/DbErrors.h"
#include "database/sqlite/SqlText.h"
#include "database/migrate/OpeningPlan.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>

namespace pel::db {

// Hands database workers to coroutines and opens the start-up one on first demand. The first
// caller of the lazy connection runs the opener, which resolves the file, loads the key, starts a
// worker and runs the opening plan on it; callers that arrive meanwhile await a shared future for
// the same outcome. The mutex guards the stored worker against a close on another thread, and a
// separately owned flag tells resumed coroutines that the connection object is gone.
LazyDatabaseConnection::LazyDatabaseConnection(Opener opener)
    : m_opener(std::move(opener)), m_hub(std::make_shared<TableChangeHub>())
{}

LazyDatabaseConnection::~LazyDatabaseConnection()
{
    // Set before close(), which returns early if the connection was closed already; a suspended
    // opening reads its own copy of this flag.
    m_gone->store(true);
    close();
}

QCoro::Task<std::shared_ptr<DatabaseWorker>> LazyDatabaseConnection::worker()
{
    if (isClosed())
        throw DbClosedError();
    std::shared_ptr<DatabaseWorker> running;  // a copy: co_return of a member may move it
    {
        const std::lock_guard lock(m_workerMutex);
        running = m_worker;
    }
    if (running)
        co_return running;
    // m_opening is read and set without a lock, so calls to worker() must not overlap on different
    // threads.
    if (!m_opening) {
        auto promise = std::make_shared<QPromise<Outcome<std::shared_ptr<DatabaseWorker>>>>();
        promise->start();
        m_opening = promise->future();
        std::exception_ptr error;
        std::shared_ptr<DatabaseWorker> opened;
        const std::shared_ptr<std::atomic<bool>> gone = m_gone;
        try {
            opened = co_await m_opener(m_hub);
        } catch (...) {
            error = std::current_exception();
        }
        // Tested before any member is touched, because the object may have been destroyed during
        // the await.
        if (gone->load()) {
            // Destroyed while opening: its close() found no worker to stop.
            stopWorker(opened);
            // Waiting calls hold only the future, so they get the failure through it before this
            // call throws.
            Outcome<std::shared_ptr<DatabaseWorker>> out;
            out.error = std::make_exception_ptr(DbClosedError());
            promise->addResult(out);
            promise->finish();
            throw DbClosedError();
        }
        bool closedWhileOpening = false;
        if (error) {
            // Reset before the promise finishes: a waiter that retries starts a new opening, while
            // its copied future still delivers this error.
            m_opening.reset();  // the next statement tries again
        } else {
            const std::lock_guard lock(m_workerMutex);
            // Asked under the lock. close() sets m_closed before taking it, so either the closing
            // is seen here or close() finds the stored worker.
            closedWhileOpening = isClosed();
            if (!closedWhileOpening)
                m_worker = opened;
        }
        if (closedWhileOpening) {
            // close() found no worker to stop: this one would otherwise run on
            // as the process's worker after the database was closed.
            stopWorker(opened);
            opened.reset();
        }
        // After a close during the opening, both value and error are empty; waiters then throw
        // through their own isClosed() test.
        Outcome<std::shared_ptr<DatabaseWorker>> out;
        out.value = opened;
        out.error = error;
        promise->addResult(out);
        promise->finish();
        if (error)
            std::rethrow_exception(error);
        if (isClosed())
            throw DbClosedError();
        co_return opened;
    }
    // Both copies are taken before suspending, as the members may be gone on resuming.
    const std::shared_ptr<std::atomic<bool>> gone = m_gone;
    const QFuture<Outcome<std::shared_ptr<DatabaseWorker>>> opening = *m_opening;
    const auto out = co_await opening;
    if (out.error)
        std::rethrow_exception(out.error);
    // The flag comes first: when it is set, the short circuit keeps isClosed() from reading a
    // destroyed object.
    if (gone->load() || isClosed())
        throw DbClosedError();
    co_return out.value;
}

std::shared_ptr<DatabaseWorker> LazyDatabaseConnection::runningWorker() const
{
    if (isClosed())
        return nullptr;
    const std::lock_guard lock(m_workerMutex);
    return m_worker;
}

void LazyDatabaseConnection::close()
{
    // The exchange lets one call do the stopping; later or concurrent ones return at once.
    if (m_closed.exchange(true))
        return;
    std::shared_ptr<DatabaseWorker> running;
    {
        const std::lock_guard lock(m_workerMutex);
        // Taken out under the lock but stopped after it, so the mutex is not held while the worker
        // ends.
        running = std::move(m_worker);
    }
    stopWorker(running);
    // A worker still opening is not held here yet. Its opening's owner may
    // never resume (the program ends, or no event loop runs again), and the
    // worker would then run into the program's exit: it is stopped now.
    if (!running && m_hub)
        DatabaseWorker::stopWorkersOf(m_hub.get());
}

void LazyDatabaseConnection::stopWorker(const std::shared_ptr<DatabaseWorker>& worker)
{
    // A failed opening passes no worker.
    if (!worker)
        return;
    worker->stop();
}

QCoro::Task<std::shared_ptr<DatabaseWorker>> WorkerConnection::worker()
{
    if (isClosed())
        throw DbClosedError();
    std::shared_ptr<DatabaseWorker> bound = m_worker;
    co_return bound;
}

DatabaseWorker::Opener openKeyedDatabaseOnWorker(const QString& path, const QString& keyHex)
{
    // Captured by value, since the lambda runs after this function has returned. The key goes in
    // directly after the open, before a statement reads an encrypted page.
    return [path, keyHex](SqliteConnection& connection) {
        connection.open(path);
        connection.applyKey(keyHex);
    };
}

QCoro::Task<std::shared_ptr<DatabaseWorker>> openDatabaseIsolate(DatabaseOpenConfig config,
                                                                 std::shared_ptr<TableChangeHub> hub)
{
    if (!config.store)
        throw DbKeyUnavailableException(QStringLiteral("No secure store is configured"));
    DatabaseFiles files(config.locations);
    const QString path = files.resolveDatabaseFile();
    DatabaseKeyService keys(*config.store, config.timings);
    // Looks at the disk when the key service asks, not when this is built.
    DatabaseExistsTest fileThere = [path]() -> QCoro::Task<bool> { co_return QFileInfo::exists(path); };
    const QByteArray key = co_await keys.loadDatabaseKey(std::move(fileThere));
    const QString hex = keyHex(key);  // masked in the log by the key service

    auto worker = std::make_shared<DatabaseWorker>(hub);
    DatabaseWorker::Opener keyed = openKeyedDatabaseOnWorker(path, hex);
    // A raw pointer is enough: this coroutine's own hub parameter stays alive across the awaited
    // start.
    auto* hubPtr = hub.get();
    DatabaseWorker::Opener fullOpener = [keyed, hubPtr](SqliteConnection& c) {
        keyed(c);
        runOpeningPlan(c, *hubPtr);
    };
    const auto opened = co_await worker->start(std::move(fullOpener));
    // The worker is stopped before the error is passed on, so a failed opening leaves none
    // running.
    if (opened.error) {
        worker->stop();
        std::rethrow_exception(opened.error);
    }
    co_return worker;
}

std::shared_ptr<DbConnection> createLazyDatabaseConnection(DatabaseOpenConfig config)
{
    // Nothing is opened here. The lambda keeps its own config, so a retry after a failure begins
    // with the same settings.
    return std::make_shared<LazyDatabaseConnection>(
        [config](std::shared_ptr<TableChangeHub> hub) { return openDatabaseIsolate(config, std::move(hub)); });
}

}  // namespace pel::db
