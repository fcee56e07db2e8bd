// SPDX-License-Identifier: GPL-3.0-or-later
// Starting a child from a program that holds a large resident set, as the
// program does with a big library open. Target: the interface thread's
// longest turn while a child is started stays within 16 ms with ~1 GB touched.
#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "bench/support/BusyWatch.h"
#include "core/process/ProcessStart.h"
#include "core/work/PoolRun.h"
#include "core/work/PreciseDeadline.h"

#include <QElapsedTimer>
#include <QProcess>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kResidentBytes = size_t(1) << 30;

// Touched page by page, so that every page is resident and mapped.
struct ResidentBlock {
    void* data = nullptr;
    ResidentBlock()
    {
        data = ::mmap(nullptr, kResidentBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) {
            data = nullptr;
            return;
        }
        // Small pages, as a heap of many allocations has them.
        ::madvise(data, kResidentBytes, MADV_NOHUGEPAGE);
        std::memset(data, 1, kResidentBytes);
    }
    ~ResidentBlock()
    {
        if (data)
            ::munmap(data, kResidentBytes);
    }
};

ResidentBlock& residentBlock()
{
    static ResidentBlock block;
    return block;
}

// Started as the program starts its children; `startCallMs` takes the time
// of QProcess::start itself, the part no wait can take off the thread.
QCoro::Task<bool> startAndEnd(double* startCallMs)
{
    QProcess process;
    process.setProgram(QStringLiteral("/bin/true"));
    std::optional<QString> failure;
    if (startCallMs) {
        QElapsedTimer clock;
        clock.start();
        process.start(QIODevice::ReadOnly);
        *startCallMs = double(clock.nsecsElapsed()) / 1e6;
        failure = co_await pel::processStartFailure(process, std::chrono::milliseconds(5000));
    } else {
        failure = co_await pel::startProcess(process, QIODevice::ReadOnly, std::chrono::milliseconds(5000));
    }
    if (failure)
        co_return false;
    const bool ended = co_await pel::processFinishedWithin(process, std::chrono::milliseconds(5000));
    co_return ended;
}

void BM_StartChildWithLargeResidentSet(benchmark::State& state)
{
    pel::bench::application();
    if (!residentBlock().data) {
        state.SkipWithError("could not map the resident block");
        return;
    }
    double longest = 0;
    double longestCpu = 0;
    double longestCall = 0;
    for (auto _ : state) {
        pel::bench::BusyWatch watch;
        if (!pel::syncWait(startAndEnd(nullptr)))
            state.SkipWithError("/bin/true did not start or end");
        longest = std::max(longest, watch.longestMs());
        longestCpu = std::max(longestCpu, watch.longestCpuMs());
        state.PauseTiming();
        double call = 0;
        if (!pel::syncWait(startAndEnd(&call)))
            state.SkipWithError("/bin/true did not start or end");
        longestCall = std::max(longestCall, call);
        state.ResumeTiming();
    }
    // For comparison: a plain fork of this process, which copies its page tables.
    QElapsedTimer clock;
    clock.start();
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    const double forkMs = double(clock.nsecsElapsed()) / 1e6;
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    pel::bench::printTarget("start of /bin/true with 1 GB resident, longest interface-thread turn", "16 ms", longest,
                            "ms");
    std::printf(
        "  (its own processor time %.2f ms; the longest QProcess::start call %.2f ms; a plain fork of the "
        "same process %.2f ms)\n",
        longestCpu, longestCall, forkMs);
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_StartChildWithLargeResidentSet)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
