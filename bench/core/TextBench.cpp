// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include "core/text/TextSanitizer.h"

namespace {

// Target: under 5 ms for 100 KB of error text with paths in it.
void BM_LogSafeText100KB(benchmark::State& state)
{
    QString text;
    int i = 0;
    while (text.size() < 100 * 1024) {
        text += QStringLiteral(
                    "Error %1: Cannot open file, path = '/media/films/Film %1 (2019)/Film.mkv' "
                    "(OS Error: No such file or directory, errno = 2) at /home/user/x/y.cpp line %1\n")
                    .arg(i++);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(pel::logSafeText(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_LogSafeText100KB)->Unit(benchmark::kMillisecond);

// One long line without line breaks: the path patterns must stay linear.
void BM_LogSafeText100KBOneLine(benchmark::State& state)
{
    QString text;
    while (text.size() < 100 * 1024)
        text += QStringLiteral("a/b/c d '/x/y' ");
    for (auto _ : state)
        benchmark::DoNotOptimize(pel::logSafeText(text));
}
BENCHMARK(BM_LogSafeText100KBOneLine)->Unit(benchmark::kMillisecond);

}  // namespace
