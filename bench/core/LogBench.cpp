// SPDX-License-Identifier: GPL-3.0-or-later
// Lines logged on the interface thread in a burst, as a batch of searches
// does when the metadata service cannot be reached. Target: 1,000 lines take
// the interface thread at most 16 ms, standard error going to a file.
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "core/log/Log.h"

#include <QElapsedTimer>
#include <QTemporaryFile>

#include <unistd.h>

#include <algorithm>

namespace {

void BM_LogBurstOnInterfaceThread(benchmark::State& state)
{
    pel::bench::application();
    QTemporaryFile file;
    if (!file.open()) {
        state.SkipWithError("no temporary file");
        return;
    }
    pel::flushLog();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
    const QString tag = QStringLiteral("PelProxy");
    const QString message = QStringLiteral(
        "searchSeries failed: ProxyException(circuit_open): Hosted metadata "
        "paused after repeated failures — retrying shortly.");
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 1000; ++i)
            pel::logTagged(tag, message);
        longest = std::max(longest, double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        pel::flushLog();
        state.ResumeTiming();
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    pel::bench::printTarget("1,000 log lines on the interface thread, longest burst", "16 ms", longest, "ms");
}
BENCHMARK(BM_LogBurstOnInterfaceThread)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
