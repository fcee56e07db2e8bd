// SPDX-License-Identifier: GPL-3.0-or-later
// One keystroke in the documentation's search box: the section list for the
// new query and the selected section's text filtered by it.

#include "views/docs/DocsContent.h"

#include <benchmark/benchmark.h>

namespace {

void BM_DocsSearchKeystroke(benchmark::State& state)
{
    const QStringList typed = {QStringLiteral("t"), QStringLiteral("tr"), QStringLiteral("tra"), QStringLiteral("tras"),
                               QStringLiteral("trash")};
    pel::DocsSection selected = pel::DocsSection::gettingStarted;
    qsizetype i = 0;
    for (auto _ : state) {
        const QString& query = typed[i++ % typed.size()];
        const QList<pel::DocsSection> visible = pel::visibleSections(query);
        selected = pel::sectionAfterQuery(selected, query);
        const QList<pel::DocBlock> shown = pel::filterBlocksForQuery(pel::sectionBlocks(selected), query);
        benchmark::DoNotOptimize(visible.size() + shown.size());
    }
}
BENCHMARK(BM_DocsSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
