// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/regex/EcmaRegex.h"

#include <benchmark/benchmark.h>

namespace {

// A pattern that backtracks exponentially must give up within the match limit
// (target: well under 100 ms per call).
void BM_EcmaRegexCatastrophic(benchmark::State& state)
{
    const pel::EcmaRegex re(QStringLiteral("(a+)+$"));
    const QString subject = QString(int(state.range(0)), QLatin1Char('a')) + QLatin1Char('b');
    for (auto _ : state)
        benchmark::DoNotOptimize(re.test(subject));
}
BENCHMARK(BM_EcmaRegexCatastrophic)->Arg(30)->Arg(5000)->Unit(benchmark::kMillisecond);

// A pattern that passes the rules' pattern gate but backtracks a few million
// steps at every start position of a 255-character name: one call shares one
// budget across all of them (target: at most 50 ms per call).
void BM_EcmaRegexGatePassingWorstCase(benchmark::State& state)
{
    // Repeat counts around 12 use nearly the whole budget, higher ones give up
    // at the first position.
    const pel::EcmaRegex re(QStringLiteral("(?:a|.){0,%1}$").arg(state.range(0)));
    const QString subject(255, QLatin1Char('a'));
    for (auto _ : state)
        benchmark::DoNotOptimize(re.replace(subject, QStringLiteral("x"), true));
}
BENCHMARK(BM_EcmaRegexGatePassingWorstCase)->DenseRange(11, 13)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_EcmaRegexFileName(benchmark::State& state)
{
    const pel::EcmaRegex re(QStringLiteral("^(?<show>.+?)[. _-]+S(?<s>\\d{1,2})E(?<e>\\d{2})\\b"), QStringLiteral("i"));
    const QString name = QStringLiteral("The.Long.Show.Name.S03E07.1080p.WEB-DL.x264-GROUP.mkv");
    for (auto _ : state)
        benchmark::DoNotOptimize(re.match(name));
}
BENCHMARK(BM_EcmaRegexFileName);

void BM_EcmaRegexCachedLookup(benchmark::State& state)
{
    const QString pattern = QStringLiteral("\\s+");
    for (auto _ : state)
        benchmark::DoNotOptimize(pel::EcmaRegex::cached(pattern));
}
BENCHMARK(BM_EcmaRegexCachedLookup);

}  // namespace
