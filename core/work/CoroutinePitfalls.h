// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Forms that GCC 12 with QCoro 0.8 miscompiles (seen under
// AddressSanitizer); everything else about coroutines behaves as written.
//
// 1. A braced aggregate bound to a `const&` parameter of an awaited coroutine
//    is freed before the coroutine is done with it:
//        co_await run(Options{path, 5});       // use after free
//        const Options options{path, 5};
//        co_await run(options);                // fine
// 2. A capturing coroutine lambda passed straight into an awaited call loses
//    its captures when the temporary lambda dies at the first suspension:
//        co_await retry([this]() -> QCoro::Task<> { ... });   // use after free
//        const auto step = [this]() -> QCoro::Task<> { ... };
//        co_await retry(step);                                 // fine
// 3. `co_return member;` moves the member out of the object:
//        co_return m_cache;                    // leaves m_cache empty
//        co_return Cache(m_cache);             // returns a copy
// 4. A `co_await` inside a conditional expression destroys a temporary twice:
//        Caps caps = gpu ? co_await gpu->get() : Caps();   // double free
//        Caps caps; if (gpu) caps = co_await gpu->get();   // fine
// 5. `co_return co_await f(a, b);` whose arguments are copies of locals may
//    destroy those copies twice (seen under Valgrind with QString arguments):
//        co_return co_await test(flag, token);        // double free
//        const auto r = co_await test(flag, token);   // fine
//        co_return r;
// 6. An argument of an awaited call that is converted on the way in (a value
//    to the parameter's `std::optional`, say) is destroyed twice:
//        co_await save(update);                       // update -> optional: double free
//        const std::optional<TableUpdate> u(update);
//        co_await save(u);                            // fine
// 7. A conditional expression as an argument of an awaited call may destroy
//    the temporary it yields twice (a backup freed the key text it held):
//        co_await pack(file, key ? *key : std::nullopt);      // double free
//        const std::optional<QString> k = key ? *key : std::nullopt;
//        co_await pack(file, k);                              // fine
// 8. An awaited value used straight as the right side of `+=` or `<<` (seen
//    in the optimised build only: undoing entries read in chunks crashed):
//        out += co_await readChunk(ids);              // crash when optimised
//        auto chunk = co_await readChunk(ids);        // fine
//        out += std::move(chunk);
//
// Not a miscompile but QCoro's design: `co_await qCoro(obj, &T::signal)`
// connects only when it suspends, so a signal emitted by another thread
// between starting the work and the co_await is missed for good:
//        thread->quit(); co_await qCoro(thread, &QThread::finished);   // may hang
// Connect a QPromise to the signal before starting, and await its future.
