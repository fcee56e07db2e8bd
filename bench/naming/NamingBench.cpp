// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <QtConcurrent/QtConcurrentRun>

#include "bench/support/BenchSupport.h"
#include "core/work/PoolRun.h"
#include "naming/engine/ComplianceReport.h"
#include "naming/engine/MediaFileName.h"
#include "naming/rules/BuiltInProfiles.h"
#include "naming/rules/RenameProfile.h"

using namespace pel;

namespace {

// 100k standard names: episodes with titles and ranges, and films.
void BM_BuildMediaFileName100k(benchmark::State& state)
{
    MediaNameRequest ep;
    ep.title = QStringLiteral("Example Show Name - E05");
    ep.season = 2;
    ep.episodeTitle = QStringLiteral("the long goodbye of it all");
    ep.extension = QStringLiteral(".mkv");
    ep.capitalization = QStringLiteral("title_case");
    MediaNameRequest film;
    film.kind = QStringLiteral("Movie");
    film.title = QStringLiteral("Film: The Title?");
    film.year = QStringLiteral("2010");
    film.edition = QStringLiteral("Director's Cut");
    film.extension = QStringLiteral(".mkv");
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) {
            if (i % 4 == 3) {
                benchmark::DoNotOptimize(buildMediaFileName(film));
            } else {
                ep.episode = i % 30 + 1;
                ep.episodeEnd = (i % 3 == 0) ? std::optional<int>(i % 30 + 2) : std::nullopt;
                benchmark::DoNotOptimize(buildMediaFileName(ep));
            }
        }
    }
}
BENCHMARK(BM_BuildMediaFileName100k)->Unit(benchmark::kMillisecond);

// 10k names through a profile of five rules of different types.
void BM_ApplyRenameProfile10kx5(benchmark::State& state)
{
    RenameRule dots;
    dots.pattern = QStringLiteral("[._]+");
    dots.replacement = QStringLiteral(" ");
    RenameRule tags;
    tags.pattern = QStringLiteral("\\s(?:1080p|720p|x264|BluRay)\\b");
    tags.replacement = QString();
    tags.caseSensitive = false;
    RenameRule title;
    title.type = RenameRuleType::caseTransform;
    title.replacement = QStringLiteral("title");
    RenameRule counter;
    counter.type = RenameRuleType::template_;
    counter.scope = RenameRuleScope::fullName;
    counter.replacement = QStringLiteral("{counter:3} - {name}{ext}");
    RenameRule ext;
    ext.type = RenameRuleType::caseTransform;
    ext.replacement = QStringLiteral("lower");
    ext.scope = RenameRuleScope::extensionOnly;
    RenameProfile profile;
    profile.setRules({dots, tags, title, counter, ext});
    QStringList names;
    for (int i = 0; i < 10000; ++i)
        names << QStringLiteral("some.show_name.S01E%1.1080p.BluRay.x264.MKV").arg(i % 100, 2, 10, QLatin1Char('0'));
    for (auto _ : state) {
        qint64 index = 1;
        for (const QString& name : names)
            benchmark::DoNotOptimize(applyRenameProfile(profile, name, index++));
    }
}
BENCHMARK(BM_ApplyRenameProfile10kx5)->Unit(benchmark::kMillisecond);

// A compliance pass over 50k library rows, run off the calling thread.
void BM_Compliance50k(benchmark::State& state)
{
    pel::bench::application();
    NamingSettings settings;
    for (auto _ : state) {
        const ComplianceReport report = syncWait(runComplianceInBackground(
            [](const ExpectedNameBuilder& expected) {
                ComplianceReport r;
                for (int i = 0; i < 50000; ++i) {
                    MediaNameFacts facts;
                    facts.title = QStringLiteral("Library Show %1").arg(i % 500);
                    facts.season = i % 10 + 1;
                    facts.episode = i % 24 + 1;
                    facts.episodeTitle = QStringLiteral("Episode Title");
                    facts.extension = QStringLiteral(".mkv");
                    const QString name = expected(facts);
                    const bool ok = (i % 2 == 0);
                    ++r.totalFiles;
                    ok ? ++r.compliantFiles : ++r.deviatingFiles;
                    if (!ok)
                        r.deviations.append({QStringLiteral("/lib/x.mkv"), QStringLiteral("x.mkv"), name, false,
                                             QStringLiteral("episode"), i});
                }
                return r;
            },
            settings));
        benchmark::DoNotOptimize(report.toJson().size());
    }
}
BENCHMARK(BM_Compliance50k)->Unit(benchmark::kMillisecond);

}  // namespace
