// SPDX-License-Identifier: GPL-3.0-or-later
// Word scores of a long subtitle text against a season's episodes.
#include "library/content/ContentText.h"

#include <benchmark/benchmark.h>

namespace {

using pel::Json;

// Range 0: a season whose episodes share many words; 1: no word shared.
void BM_ScoreEpisodesByWords40k(benchmark::State& state)
{
    QList<Json> episodes;
    for (int i = 1; i <= 30; ++i) {
        Json e = Json::object();
        e["episode_number"] = i;
        if (state.range(0) == 0) {
            e["name"] = "The Night of the Long Harbour Lights Part " + std::to_string(i);
            e["overview"] = "A keeper, a storm and a ship called number " + std::to_string(i * 7) +
                            " meet the coast guard when the lighthouse fails again";
        } else {
            std::string words;
            for (int w = 0; w < 16; ++w)
                // Appended in parts: GCC 12 warns (-Wrestrict) on "literal" + a
                // temporary string here, wrongly.
                words.append("w").append(std::to_string(i)).append("x").append(std::to_string(w)).append(" ");
            e["name"] = "Title " + std::to_string(i);
            e["overview"] = words;
        }
        episodes.append(e);
    }
    QString text;
    const QString line = QStringLiteral("where were you when the storm came over the harbour last night ");
    while (text.size() < 40000)
        text += line;
    text.truncate(40000);
    for (auto _ : state) {
        QString log;
        benchmark::DoNotOptimize(pel::scoreEpisodesByWords(text, episodes, log));
    }
}
BENCHMARK(BM_ScoreEpisodesByWords40k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
