// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every benchmark program needs before it touches Qt or the database.

#include "core/secure/SecureStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace pel::bench {

// The program's one application object, made on first use (queued work and
// timers need it) unless the program made its own first.
inline QCoreApplication& application()
{
    if (QCoreApplication* made = QCoreApplication::instance())
        return *made;
    static int argc = 1;
    static char name[] = "pel_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// What a program's benchmarks keep between runs (screens, databases, the
// files under them) goes before main returns, while Qt is still whole: a
// static torn down among the exit handlers finds Qt's own statics gone.
inline std::vector<std::function<void()>>& endings()
{
    static std::vector<std::function<void()>> list;
    return list;
}
inline void atEndOfBenchmarks(std::function<void()> ending)
{
    endings().push_back(std::move(ending));
}
// Called by main after the last benchmark; the latest kept goes first.
inline void endBenchmarks()
{
    std::vector<std::function<void()>> list = std::exchange(endings(), {});
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        (*it)();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The figure of a benchmark's first iteration (the first time in the
// process, caches cold) apart from the worst of the later ones.
struct FirstAndLater {
    double first = -1;
    double later = 0;
    void take(double value)
    {
        if (first < 0)
            first = value;
        else
            later = std::max(later, value);
    }
};

// Serves the event loop until `condition` holds; false when `ms` passed first.
// It naps between rounds, so the threads it waits on keep their cores.
inline bool waitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// One line to hold against a target: "<what>: target <t> / measured <m>".
inline void printTarget(const char* what, const char* target, double measured, const char* unit)
{
    std::printf("%s: target %s / measured %.2f %s\n", what, target, measured, unit);
    std::fflush(stdout);
}

// A keyring that always answers, from memory, so no benchmark waits on the desktop's.
class MemoryKeyStore final : public SecureStore {
public:
    QCoro::Task<SecureResult> read(const QString& key) override
    {
        if (!m_values.contains(key))
            co_return SecureResult::failure(SecureResult::Status::NotFound, QStringLiteral("none"));
        co_return SecureResult::success(m_values.value(key));
    }
    QCoro::Task<SecureResult> write(const QString& key, const QString& value) override
    {
        m_values.insert(key, value);
        co_return SecureResult::success();
    }
    QCoro::Task<SecureResult> remove(const QString& key) override
    {
        m_values.remove(key);
        co_return SecureResult::success();
    }

private:
    QHash<QString, QString> m_values;
};

}  // namespace pel::bench
