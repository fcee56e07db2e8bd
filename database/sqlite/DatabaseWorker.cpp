// SPDX-License-Identifier: GPL-3.0-or-later
#include "database/sqlite/DatabaseWorker.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <vector>

namespace pel::db {

namespace {
std::atomic<quint64> g_nextTransaction{1};
std::atomic<int> g_openings{0};
// Every worker started from a shared object, for stopWorkersOf.
std::mutex g_startedMutex;
std::vector<std::weak_ptr<DatabaseWorker>> g_started;
}  // namespace

void TableChangeHub::announce(const QList<TableUpdate>& updates)
{
    if (updates.isEmpty())
        return;
    emit changed(applyTableUpdateRules(updates));
}

quint64 DatabaseWorker::newTransactionId()
{
    return g_nextTransaction.fetch_add(1);
}

DatabaseWorker::DatabaseWorker(std::shared_ptr<TableChangeHub> hub)
    : m_hub(std::move(hub)), m_isolates(std::make_unique<QThreadPool>())
{
    m_isolates->setMaxThreadCount(kIsolateThreads);
    m_isolates->setObjectName(QStringLiteral("DatabaseIsolates"));
}

DatabaseWorker::~DatabaseWorker()
{
    stop();
    if (m_isolates->contains(QThread::currentThread())) {
        // The last holder let go on one of the pool's own threads, which the
        // pool cannot wait for: it ends on the application's thread.
        QThreadPool* pool = m_isolates.release();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [pool] { delete pool; }, Qt::QueuedConnection);
    }
}

QFuture<Outcome<void>> DatabaseWorker::start(Opener opener)
{
    auto opened = std::make_shared<QPromise<Outcome<void>>>();
    opened->start();
    QFuture<Outcome<void>> future = opened->future();
    {
        std::lock_guard lock(m_mutex);
        m_running = true;
        m_stopping = false;
    }
    m_thread = std::thread([this, opener = std::move(opener), opened]() mutable { loop(std::move(opener), opened); });
    if (std::weak_ptr<DatabaseWorker> self = weak_from_this(); !self.expired()) {
        std::lock_guard lock(g_startedMutex);
        std::erase_if(g_started, [](const std::weak_ptr<DatabaseWorker>& w) { return w.expired(); });
        g_started.push_back(std::move(self));
    }
    return future;
}

bool DatabaseWorker::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running && !m_stopping;
}

void DatabaseWorker::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void DatabaseWorker::stopWorkersOf(const TableChangeHub* hub)
{
    std::vector<std::shared_ptr<DatabaseWorker>> matching;
    {
        std::lock_guard lock(g_startedMutex);
        for (const std::weak_ptr<DatabaseWorker>& w : g_started)
            if (std::shared_ptr<DatabaseWorker> worker = w.lock(); worker && worker->m_hub.get() == hub)
                matching.push_back(std::move(worker));
    }
    for (const std::shared_ptr<DatabaseWorker>& worker : matching)
        worker->stop();
}

int DatabaseWorker::runningWorkersOf(const TableChangeHub* hub)
{
    std::lock_guard lock(g_startedMutex);
    return int(std::count_if(g_started.begin(), g_started.end(), [hub](const std::weak_ptr<DatabaseWorker>& w) {
        const std::shared_ptr<DatabaseWorker> worker = w.lock();
        return worker && worker->m_hub.get() == hub && worker->isRunning();
    }));
}

void DatabaseWorker::enqueue(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_running && !m_stopping) {
            m_jobs.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
    }
    job.run(nullptr);  // closed: the job fails at once
}

int DatabaseWorker::openingsUnderWay()
{
    return g_openings.load();
}

void DatabaseWorker::loop(Opener opener, std::shared_ptr<QPromise<Outcome<void>>> opened)
{
    SqliteConnection connection;
    Outcome<void> openResult;
    ++g_openings;
    try {
        opener(connection);
    } catch (...) {
        openResult.error = std::current_exception();
    }
    --g_openings;
    const bool openFailed = openResult.error != nullptr;
    if (openFailed) {
        connection.close();
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_stopping = true;
    }
    opened->addResult(std::move(openResult));
    opened->finish();

    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            auto pick = [this]() -> std::deque<Job>::iterator {
                if (m_activeTransaction == 0)
                    return m_jobs.begin();
                for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it)
                    if (it->owner == m_activeTransaction)
                        return it;
                return m_jobs.end();
            };
            // Stopping ends the loop once nothing can run: a transaction whose owner
            // waits on a thread that is itself waiting for this close never sends
            // its next statement, so the statements queued behind it fail now.
            m_wake.wait(lock, [&] { return pick() != m_jobs.end() || m_stopping; });
            auto it = pick();
            if (it == m_jobs.end()) {
                // Stopping: fail whatever still waits behind an unfinished transaction.
                std::deque<Job> rest;
                rest.swap(m_jobs);
                m_running = false;
                lock.unlock();
                for (Job& j : rest)
                    j.run(nullptr);
                break;
            }
            job = std::move(*it);
            m_jobs.erase(it);
            if (job.role == Role::BeginTransaction)
                m_activeTransaction = job.owner;
            else if (job.role == Role::EndTransaction)
                m_activeTransaction = 0;
        }
        job.run(openFailed ? nullptr : &connection);
        // A job outside a transaction, or the end of one, that leaves one
        // open (a commit that failed and was not undone) would hold every
        // later write in it, never committed: it ends here.
        const bool outside = (job.owner == 0 && job.role == Role::Plain) || job.role == Role::EndTransaction;
        if (!openFailed && outside && connection.inTransaction()) {
            try {
                connection.execute(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
    }
    if (connection.inTransaction()) {
        try {
            connection.execute(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
    }
    connection.close();
}

}  // namespace pel::db
