// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/sqlite/DbErrors.h"
#include "database/sqlite/SqliteConnection.h"
#include "database/schema/TableUpdate.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <variant>

namespace pel::db {

// The value of a job, or its failure; failures never cross threads as Qt
// exceptions, so every kind of exception arrives intact.
template <class T>
struct Outcome {
    std::conditional_t<std::is_void_v<T>, std::monostate, T> value{};
    std::exception_ptr error;
};

// Announces committed changes to every listener, on the listener's thread.
class TableChangeHub : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Applies the cascade rules and announces the result; an empty list announces nothing.
    void announce(const QList<TableUpdate>& updates);

signals:
    void changed(const QList<pel::db::TableUpdate>& updates);
};

// The database worker: one thread that owns the only SQLCipher connection and
// runs every job of every connection in arrival order. While a transaction is
// open, only the jobs of that transaction run; the others wait in line.
class DatabaseWorker : public std::enable_shared_from_this<DatabaseWorker> {
public:
    using Opener = std::function<void(SqliteConnection&)>;

    // Starts the thread, which runs `opener` first; the returned future
    // reports the end of the opening (or its failure, after which the worker
    // has stopped).
    DatabaseWorker(std::shared_ptr<TableChangeHub> hub);
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    QFuture<Outcome<void>> start(Opener opener);
    // Closes the connection after the jobs already queued and joins the
    // thread. Later jobs fail as closed.
    void stop();
    bool isRunning() const;
    // Stops every started worker of this hub. A connection closed while its
    // worker is still opening does not hold that worker yet; this ends it
    // even when the opening's owner never resumes.
    static void stopWorkersOf(const TableChangeHub* hub);
    // How many workers of this hub still run.
    static int runningWorkersOf(const TableChangeHub* hub);
    std::shared_ptr<TableChangeHub> hub() const { return m_hub; }
    // Threads for work that runs off the interface thread and mostly waits on
    // this worker (AppDatabase::runOffMainIsolate). A pool of its own: each
    // such computation holds its thread while it waits, and in the global
    // pool that would stall the file passes.
    QThreadPool* isolatePool() const { return m_isolates.get(); }
    static constexpr int kIsolateThreads = 2;

    enum class Role { Plain, BeginTransaction, EndTransaction };
    // `owner` is 0 outside a transaction, else the transaction's id.
    template <class T>
    QFuture<Outcome<T>> submit(quint64 owner, Role role, std::function<T(SqliteConnection&)> fn)
    {
        auto promise = std::make_shared<QPromise<Outcome<T>>>();
        promise->start();
        QFuture<Outcome<T>> future = promise->future();
        enqueue(Job{owner, role, [promise, fn = std::move(fn)](SqliteConnection* c) {
                        Outcome<T> out;
                        try {
                            if (!c)
                                throw DbClosedError();
                            if constexpr (std::is_void_v<T>)
                                fn(*c);
                            else
                                out.value = fn(*c);
                        } catch (...) {
                            out.error = std::current_exception();
                        }
                        promise->addResult(std::move(out));
                        promise->finish();
                    }});
        return future;
    }

    static quint64 newTransactionId();
    // Workers of this process still running their opener. An opening left
    // under way at exit would run on into the crypto library's exit handlers.
    static int openingsUnderWay();

private:
    struct Job {
        quint64 owner;
        Role role;
        std::function<void(SqliteConnection*)> run;  // null connection: closed
    };
    void enqueue(Job job);
    void loop(Opener opener, std::shared_ptr<QPromise<Outcome<void>>> opened);

    std::shared_ptr<TableChangeHub> m_hub;
    std::unique_ptr<QThreadPool> m_isolates;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    quint64 m_activeTransaction = 0;
    bool m_stopping = false;
    bool m_running = false;
    std::thread m_thread;
};

}  // namespace pel::db
