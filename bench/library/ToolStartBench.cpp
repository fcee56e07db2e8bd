// SPDX-License-Identifier: GPL-3.0-or-later
// Twenty tools started at once through the one runner, each tracked with the
// child list and its record file, as a batch of probes or a queue of
// conversions would: the longest stretch the interface thread is kept from
// its event loop, from the first start until every run has ended. Beside it,
// for reference, the same batch started the blocking way (wait for each
// start, then read /proc and queue the record file, all on the calling thread).

#include "core/process/ChildProcessRecords.h"
#include "core/process/ChildProcesses.h"
#include "core/process/ProcFs.h"
#include "core/work/PoolRun.h"
#include "library/probe/ToolPaths.h"

#include "bench/support/BenchSupport.h"
#include "bench/support/BusyWatch.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

constexpr int kTools = 20;

ToolRun shortTool(ChildProcesses& children)
{
    ToolRun run;
    run.executable = QStringLiteral("/bin/sh");
    run.arguments = {QStringLiteral("-c"), QStringLiteral("exit 0")};
    run.limit = std::chrono::seconds(30);
    run.children = &children;
    return run;
}

QCoro::Task<int> startBatch(ChildProcesses* children)
{
    std::vector<QCoro::Task<ToolRunResult>> runs;
    runs.reserve(kTools);
    for (int i = 0; i < kTools; ++i)
        runs.push_back(runTool(shortTool(*children)));
    int clean = 0;
    for (QCoro::Task<ToolRunResult>& run : runs) {
        const ToolRunResult result = co_await std::move(run);
        if (result.exitCode == 0)
            ++clean;
    }
    co_return clean;
}

struct Tracking {
    QTemporaryDir dir;
    std::shared_ptr<ChildProcessRecords> records;
    ChildProcesses children;
    Tracking()
    {
        records = std::make_shared<ChildProcessRecords>(
            QDir(dir.path()).filePath(QString::fromLatin1(ChildProcessRecords::kFileName)));
        children.setRecords(records);
    }
};

// Starts one batch per iteration under a busy watch: `start` is timed (false:
// a tool did not run cleanly), `finish` waits for the batch untimed.
void timeBatches(benchmark::State& state, const std::function<bool()>& start, const std::function<void()>& finish,
                 Tracking& tracking, const char* what, const char* target)
{
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        bench::BusyWatch watch;
        const bool clean = start();
        longest = std::max(longest, watch.longestMs());
        longestCpu = std::max(longestCpu, watch.longestCpuMs());
        if (!clean) {
            state.SkipWithError("a tool did not run cleanly");
            break;
        }
        finish();
        tracking.records->waitForWrites();
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["longest_block_cpu_ms"] = longestCpu;
    bench::printTarget(what, target, longest, "ms");
    bench::printTarget("  of it the interface thread's own processor time", target, longestCpu, "ms");
}

void BM_TwentyToolStartsAtOnce(benchmark::State& state)
{
    bench::application();
    Tracking tracking;
    timeBatches(
        state, [&tracking] { return syncWait(startBatch(&tracking.children)) == kTools; }, [] {}, tracking,
        "longest interface-thread block while 20 tools start at once", "16 ms");
}
BENCHMARK(BM_TwentyToolStartsAtOnce)->Iterations(20)->Unit(benchmark::kMillisecond);

// The reference: what one start held the calling thread for before it was awaited.
void BM_TwentyToolStartsBlocking(benchmark::State& state)
{
    bench::application();
    Tracking tracking;
    std::vector<std::unique_ptr<QProcess>> started;
    const auto start = [&tracking, &started] {
        for (int i = 0; i < kTools; ++i) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
            if (process->waitForStarted(5000)) {
                const qint64 pid = process->processId();
                benchmark::DoNotOptimize(procfs::readStat(QStringLiteral("/proc"), pid));
                benchmark::DoNotOptimize(procfs::executable(QStringLiteral("/proc"), pid));
                tracking.children.track(process.get());
            }
            started.push_back(std::move(process));
        }
        return true;
    };
    const auto finish = [&started] {
        for (const auto& process : started)
            process->waitForFinished(5000);
        started.clear();
    };
    timeBatches(state, start, finish, tracking, "reference: 20 blocking starts, longest block", "-");
}
BENCHMARK(BM_TwentyToolStartsBlocking)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
