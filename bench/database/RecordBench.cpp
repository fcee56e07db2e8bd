// SPDX-License-Identifier: GPL-3.0-or-later
// Converting episode rows (45 columns) between stored values and records: the
// work every provider reload and batch save does per row.
#include "database/schema/Records.h"

#include <benchmark/benchmark.h>

namespace {

// Times the two directions of episode conversion on one fully built sample: stored values to a
// record, and a record to its column map. Both benchmarks build the sample before their loop, so
// filling its strings and dates is not measured. Each result goes through DoNotOptimize, so the
// compiler can't drop the conversion as unused.
pel::db::LibraryEpisode sampleEpisode()
{
    pel::db::LibraryEpisode e;
    e.id = 12345;
    e.filePath = QStringLiteral("/media/tv/Some Show/Season 01/Some.Show.S01E02.1080p.mkv");
    e.displayPath = e.filePath;
    e.fileName = QStringLiteral("Some.Show.S01E02.1080p.mkv");
    e.extension = QStringLiteral(".mkv");
    e.seriesTvdbId = 81189;
    e.showName = QStringLiteral("Some Show");
    e.season = 1;
    e.episode = 2;
    // The cast comes before the shift: 2 << 30 is 2147483648 (2 GiB), one more than a 32-bit int
    // can hold.
    e.fileSize = qint64(2) << 30;
    e.tracksJson = QStringLiteral(
        R"({"schema":"pel-track-inventory","version":1,"tracks":[{"i":1,"k":"audio","c":"eac3","ch":6}]})");
    e.frameRate = 23.976;
    e.matchStatus = QStringLiteral("Matched");
    e.videoCodec = QStringLiteral("hevc");
    e.qualityScore = 30.8;
    const QDateTime t = pel::db::localDateTimeFromMSecs(1'700'000'000'000);
    e.addedAt = t;
    e.fileCreatedAt = t;
    e.fileModifiedAt = t;
    e.integrityCheckedAt = t;
    e.fileDataCheckedAt = t;
    return e;
}

void BM_ReadEpisodeRow(benchmark::State& state)
{
    const pel::db::LibraryEpisode e = sampleEpisode();
    const std::vector<pel::db::Value> values = e.toValues();
    QStringList labels;
    // Labels come from the record's own table definition, so a column added there reaches this
    // benchmark without an edit here.
    for (const auto& c : pel::db::LibraryEpisode::table().columns)
        labels << QString::fromLatin1(c.name);
    for (auto _ : state)
        benchmark::DoNotOptimize(pel::db::LibraryEpisode::readRow(labels, values));
}
BENCHMARK(BM_ReadEpisodeRow);

void BM_EpisodeToColumnMap(benchmark::State& state)
{
    const pel::db::LibraryEpisode e = sampleEpisode();
    // toCompanion() runs inside the loop, so its cost is measured along with columnValues().
    for (auto _ : state)
        benchmark::DoNotOptimize(e.toCompanion().columnValues());
}
BENCHMARK(BM_EpisodeToColumnMap);

}  // namespace
