// SPDX-License-Identifier: GPL-3.0-or-later
// A process's first web request, as the update check makes one at start-up:
// the longest interface-thread block from just before the request until its
// answer (target 16 ms). Qt loads its network and TLS plug-ins and the TLS
// library on that first request, so each case runs in a fresh child of this
// program: once as it comes, once with the network prepared at start.

#include "bench/support/BenchSupport.h"
#include "bench/support/FreshChild.h"
#include "bench/support/BusyWatch.h"
#include "bench/support/WidgetApplication.h"
#include "core/net/HttpClient.h"
#include "core/work/PoolRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <cstdio>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

constexpr char kFreshChildVariable[] = "PEL_FIRST_REQUEST_BENCH_FRESH_CHILD";
constexpr char kFreshFiguresPrefix[] = "fresh-child-figures ";

struct Figures {
    double blockMs = 0;
    double cpuMs = 0;
};

// A loopback port nothing listens on: the request fails at once without a
// network, after everything a first request loads.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

Figures firstRequest(bool prepared)
{
    bench::widgetApplication();
    if (prepared) {
        net::prepareNetworking();
        workPool()->waitForDone();
    }
    net::HttpClient client;
    net::HttpRequest request;
    request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/manifest.json").arg(closedPort()));
    bench::BusyWatch watch;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoro::Task<net::HttpResponse> answer = client.send(request);
    clock.restart();
    while (!answer.isReady() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return Figures{watch.longestMs(), watch.longestCpuMs()};
}

std::optional<Figures> inFreshChild(const std::string& name)
{
    const std::optional<QList<double>> f =
        bench::figuresOfFreshChild(kFreshChildVariable, QStringLiteral("^%1").arg(QString::fromStdString(name)),
                                   kFreshFiguresPrefix, 2, 5 * 60 * 1000);
    if (!f)
        return std::nullopt;
    return Figures{(*f)[0], (*f)[1]};
}

void BM_FirstWebRequest(benchmark::State& state)
{
    const bool prepared = state.range(0) != 0;
    const bool inChild = qEnvironmentVariableIsSet(kFreshChildVariable);
    if (!inChild)
        bench::widgetApplication();
    for (auto _ : state) {
        const std::optional<Figures> f =
            inChild ? std::optional(firstRequest(prepared))
                    : inFreshChild("BM_FirstWebRequest/prepared:" + std::to_string(int(prepared)) + "/");
        if (!f) {
            state.SkipWithError("the fresh child printed no figures");
            return;
        }
        state.counters["longest_block_ms"] = f->blockMs;
        state.counters["longest_own_cpu_ms"] = f->cpuMs;
        if (inChild) {
            std::printf("%s%.3f %.3f\n", kFreshFiguresPrefix, f->blockMs, f->cpuMs);
            std::fflush(stdout);
        } else {
            const std::string what = std::string("a process's first web request") +
                                     (prepared ? ", the network prepared at start" : ", nothing prepared") +
                                     ", longest interface-thread block";
            bench::printTarget(what.c_str(), "<= 16", f->blockMs, "ms");
        }
    }
}
BENCHMARK(BM_FirstWebRequest)->ArgNames({"prepared"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
