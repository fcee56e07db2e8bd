// SPDX-License-Identifier: GPL-3.0-or-later
// A missing-episode scan over 50,000 library episodes (500 series of 100; the
// last 50 known only by name, found through the library index) with every
// series record and episode list freshly cached: no request may leave
// (target: < 2 s), and the longest interface-thread block.
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/BusyWatch.h"
#include "bench/support/EmptyAnswerPeer.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/metadata/MissingEpisodes.h"
#include "library/metadata/SeriesMetadataCache.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

constexpr int kSeries = 500;
constexpr int kEpisodes = 100;
constexpr int kListed = 105;  // five missing per series
constexpr int kByName = 50;

void fill(db::AppDatabase& database)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::function<QCoro::Task<>(db::AppDatabase&)> rows = [now](db::AppDatabase& tx) -> QCoro::Task<> {
        for (int s = 0; s < kSeries; ++s) {
            const qint64 id = 70000 + s;
            const QString show = QStringLiteral("Series Number %1").arg(s);
            db::CachedSeriesRow series;
            series.tvdbId = id;
            series.name = show;
            series.lastRefreshed = now;
            co_await tx.upsertCachedSeries(series);
            QList<db::CachedEpisode> listed;
            for (int e = 1; e <= kListed; ++e) {
                db::CachedEpisode c;
                c.seriesTvdbId = id;
                c.season = 1 + (e - 1) / 25;
                c.episode = 1 + (e - 1) % 25;
                c.name = QStringLiteral("Episode %1").arg(e);
                c.firstAired = QStringLiteral("2015-01-01");
                listed << c;
            }
            co_await tx.replaceCachedEpisodes(id, listed);
            if (s >= kSeries - kByName) {
                // The library index knows the folder of the series known only by name.
                db::IndexedSeriesRow indexed;
                indexed.tmdbId = 1 + s;
                indexed.name = show;
                indexed.folderPath = QStringLiteral("/tv/") + show;
                indexed.tvdbId = id;
                co_await tx.upsertIndexedSeries(indexed);
            }
            for (int e = 1; e <= kEpisodes; ++e) {
                db::LibraryEpisode episode;
                const int season = 1 + (e - 1) / 25;
                const int number = 1 + (e - 1) % 25;
                episode.filePath = QStringLiteral("/tv/%1/Season %2/%1 - S%2E%3.mkv").arg(show).arg(season).arg(number);
                episode.fileName = episode.filePath.section(u'/', -1);
                episode.extension = QStringLiteral("mkv");
                episode.matchStatus = QStringLiteral("Unknown");
                episode.integrityStatus = QStringLiteral("Unknown");
                episode.qualityVerdict = QStringLiteral("unknown");
                episode.showName = show;
                if (s < kSeries - kByName)
                    episode.seriesTvdbId = id;
                episode.season = season;
                episode.episode = number;
                co_await tx.upsertLibraryEpisode(episode);
            }
        }
    };
    syncWait(database.transaction(std::move(rows)));
}

void BM_MissingEpisodeScan50000Rows(benchmark::State& state)
{
    bench::application();
    bench::EmptyAnswerPeer peer;
    double best = 1e9;
    double longest = 0;
    int missing = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        bench::MemoryKeyStore keys;
        auto database = std::make_shared<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), keys));
        fill(*database);
        auto preferences = std::make_shared<MemoryPreferences>();
        MetadataProxyClient::Setup clientSetup;
        clientSetup.database = database;
        clientSetup.preferences = preferences;
        clientSetup.endpoint = QUrl(QStringLiteral("http://127.0.0.2:%1/webhook/pel-metadata").arg(peer.serverPort()));
        clientSetup.pacing = std::chrono::milliseconds(0);
        MetadataProxyClient client(std::move(clientSetup));
        SeriesMetadataCache cache(*database, client);
        MissingEpisodeService::Setup setup;
        setup.database = database;
        setup.seriesCache = &cache;
        setup.client = &client;
        setup.preferences = preferences;
        setup.now = [] { return QDateTime::currentDateTime(); };
        MissingEpisodeService service(std::move(setup));
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        MissingEpisodeScanResult result;
        {
            bench::BusyWatch watch;
            result = syncWait(service.scan());
            longest = std::max(longest, watch.longestMs());
        }
        best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        missing = 0;
        for (const QList<MissingEpisode>& list : result.missingBySeries)
            missing += int(list.size());
        state.counters["series_with_missing"] = double(result.missingBySeries.size());
        database->close();
        if (result.offline || result.missingBySeries.size() != kSeries) {
            state.SkipWithError("the scan did not compare every series");
            break;
        }
        state.ResumeTiming();
    }
    if (peer.requests != 0)
        state.SkipWithError("a request left the program");
    state.counters["best_ms"] = best;
    state.counters["missing"] = missing;
    state.counters["requests"] = peer.requests;
    state.counters["longest_block_ms"] = longest;
    bench::printTarget("Missing-episode scan of 50000 episodes, longest interface-thread block", "<= 16", longest,
                       "ms");
}
BENCHMARK(BM_MissingEpisodeScan50000Rows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
