// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one way to run blocking work off the interface thread and await it.
//
// Which way for which work:
// - Database statements go to the database worker through `AppDatabase`
//   (and its short-lived pool readers); never wrap a connection in
//   `runInPool`.
// - Blocking work inside this process that a coroutine waits for (reading,
//   hashing, parsing or listing files; a pure computation over a large list)
//   goes through `runInPool` below. It runs on `workPool()` unless it waits
//   in an event loop of its own (`syncWait`): such work takes a pool of its
//   own. A pass over many files takes its slot from `BackgroundJobGate` first.
//   Never Qt's global pool: the raster painter splits its gradient and
//   translucent fills and larger blits across that pool and waits for them
//   on the interface thread, so any work of ours queued there holds a paint.
// - Decoding the small pictures of what is on screen (tiles, rows) goes to
//   `pictureDecodePool()`, so that a long file pass never holds them back.
// - Work done by another program (ffmpeg, ffprobe, tesseract, the speech
//   probe) or that may crash or hang runs as a child process: `QProcess`
//   registered with `ChildProcesses`, with a time-out that kills it.
// Raw `QtConcurrent::run(workPool(), …)` is for fire-and-forget writes that
// nobody awaits.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace pel {

namespace pool_run_detail {
template <class T>
struct PoolOutcome {
    std::conditional_t<std::is_void_v<T>, std::monostate, T> value{};
    std::exception_ptr error;
};
}  // namespace pool_run_detail

// Awaits a future and moves its one result out. Awaiting it directly copies
// the result, and the future's own copy then lets go on whichever thread
// drops the future last: for a large list, a pool thread freeing it while
// the next read runs. Moved out, the awaiting side is its only holder.
// QFuture::takeResult is not used: it resets the future's state, and a
// QPromise its thread drops afterwards then reports a second finish, which
// would resume this frame again after it has gone.
template <class T>
QCoro::Task<T> takeResult(QFuture<T> future)
{
    co_await QFuture<void>(future);
    if (future.resultCount() < 1)
        throw std::runtime_error("The work ended without an answer.");
    // The store holds the result as a non-const object; only this side reads it.
    co_return std::move(const_cast<T&>(*future.constBegin()));
}

// The pool of on-screen picture decodes: one thread short of the cores, so
// that one is left for the interface thread and the fills it hands out.
inline QThreadPool* pictureDecodePool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("picture-decodes"));
        made->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return made;
    }();
    return pool;
}

// The pool of the program's own blocking work, as many threads as cores.
inline QThreadPool* workPool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("work"));
        made->setMaxThreadCount(QThread::idealThreadCount());
        // As for Qt's own pool: the application object waits for the work
        // under way as it goes, so that no job runs on into the destructors
        // of the exit.
        qAddPostRoutine([] { workPool()->waitForDone(); });
        return made;
    }();
    return pool;
}

// The pool of blocking calls a stalled mount may hold for ever: listing or
// reading files under a folder the user picked, where the caller waits with a
// time-out and, when it passes, goes on without the answer. Apart from the
// work pool so that a hung call never holds a file pass behind it, and
// allowed far more threads than cores, since a thread left to a hung call
// never comes back. Idle threads are reused (and with them their memory
// arenas), so a walk costs no thread start per folder or file.
inline QThreadPool* stallablePool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("stallable-calls"));
        made->setMaxThreadCount(256);
        return made;
    }();
    return pool;
}

// Runs a blocking function on a pool thread and awaits it without blocking
// the caller; a failure comes back as the same exception. A function that
// waits in an event loop of its own (syncWait) holds its thread throughout:
// such work goes to a pool of its own, not to the work pool that file
// passes share.
template <class Fn, class T = std::invoke_result_t<Fn>>
QCoro::Task<T> runInPool(Fn fn, QThreadPool* pool = workPool())
{
    QFuture<pool_run_detail::PoolOutcome<T>> future = QtConcurrent::run(pool, [fn = std::move(fn)]() mutable {
        pool_run_detail::PoolOutcome<T> out;
        try {
            if constexpr (std::is_void_v<T>)
                fn();
            else
                out.value = fn();
        } catch (...) {
            out.error = std::current_exception();
        }
        // A pool thread runs no event loop of its own: what the function's
        // awaits left for deletion (QCoro's watchers and helpers) would wait
        // there until the thread ends, or for ever.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return out;
    });
    pool_run_detail::PoolOutcome<T> out = co_await takeResult(std::move(future));
    if (out.error)
        std::rethrow_exception(out.error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(out.value);
}

// Runs a task to its end on the current thread's event loop and returns its
// value or rethrows its failure. For threads that are not the interface thread
// (and tests).
template <class T>
T syncWait(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                value.emplace();
            } else {
                value.emplace(co_await task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

}  // namespace pel
