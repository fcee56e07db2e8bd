// SPDX-License-Identifier: GPL-3.0-or-later
// The identification pass over 10,000 films and 2,000 shows against a peer
// on the loopback that answers every search at once with no results, the
// client unpaced: what the pass itself costs per lookup (target >= 300
// lookups/s), and the longest stretch it keeps the interface thread busy;
// then the same pass with every request refused before it leaves.
#include "bench/support/BenchSupport.h"
#include "bench/support/BusyWatch.h"
#include "bench/support/EmptyAnswerPeer.h"
#include "core/settings/OnlineMode.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "library/identify/LibraryIdentify.h"
#include "library/metadata/MetadataProxyClient.h"
#include "library/metadata/SeriesMetadataCache.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace pel;

namespace {

// Thumbnails for a pass that makes none.
struct NoThumbnails final : VideoThumbnailMaker, PictureThumbnailRenderer {
    // Reports every thumbnail as present; if one is requested anyway, the two methods below answer
    // that nothing was made.
    bool hasThumbnail(const QString&) override { return true; }
    QCoro::Task<bool> makeThumbnail(QString) override { co_return false; }
    QCoro::Task<int> renderBatch(QStringList, std::function<bool()>) override { co_return 0; }
};

// A filled database, a local peer and the pass wired to both. The pass gets the client and the
// gate by plain pointer and the series cache and thumbnails by reference, so it is declared after
// them and goes before them. The database and preferences are shared.
struct PassSetup {
    QTemporaryDir dir;
    bench::MemoryKeyStore store;
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    bench::EmptyAnswerPeer peer;
    std::unique_ptr<MetadataProxyClient> client;
    std::unique_ptr<SeriesMetadataCache> series;
    BackgroundJobGate gate;
    NoThumbnails thumbnails;
    std::unique_ptr<LibraryIdentify> pass;
    // The client's own settings: with online mode off there, every request is
    // refused before it leaves, while the pass itself still runs.
    std::shared_ptr<MemoryPreferences> clientPreferences = std::make_shared<MemoryPreferences>();

    PassSetup(int films, int shows, bool clientRefuses = false)
    {
        db::DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), std::nullopt, QString()};
        config.store = &store;
        database = std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        QList<db::LibraryMovie> movies;
        for (int i = 0; i < films; ++i) {
            db::LibraryMovie m;
            const QString title = QStringLiteral("Unheard Film %1").arg(i);
            // Years run from 1950 to 2019 and then repeat: film 75 gets 1950 + 75 % 70 = 1955. The
            // number in the title keeps films of the same year apart.
            const QString year = QString::number(1950 + i % 70);
            m.title = title;
            m.year = year;
            m.fileName = title + QStringLiteral(" (") + year + QStringLiteral(").mkv");
            m.filePath = QStringLiteral("/media/films/%1/%2").arg(i).arg(m.fileName);
            m.extension = QStringLiteral(".mkv");
            movies.push_back(m);
        }
        syncWait(database->saveLibraryMovies(movies));
        QList<db::LibraryEpisode> episodes;
        // One episode per show, so the number of rows equals the number of shows to look up.
        for (int s = 0; s < shows; ++s) {
            db::LibraryEpisode e;
            const QString show = QStringLiteral("Unheard Show %1").arg(s);
            e.showName = show;
            e.fileName = show + QStringLiteral(" S01E01.mkv");
            // Giving both strings to one call fills the two places at once, so a percent sign
            // inside the show name would not be taken for a place marker.
            e.filePath = QStringLiteral("/media/tv/%1/Season 01/%2").arg(show, e.fileName);
            e.extension = QStringLiteral(".mkv");
            e.season = 1;
            e.episode = 1;
            episodes.push_back(e);
        }
        syncWait(database->saveLibraryEpisodes(episodes));

        MetadataProxyClient::Setup setup;
        setup.database = database;
        if (clientRefuses)
            syncWait(storeOnlineMode(*clientPreferences, false));
        // Only the client sees the preferences with online mode off. The pass below is given the
        // other set, so the setting does not stop it at its own start.
        setup.preferences = clientRefuses ? clientPreferences : preferences;
        setup.endpoint = QUrl(QStringLiteral("http://127.0.0.2:%1/webhook/pel-metadata").arg(peer.serverPort()));
        // No gap between requests; otherwise the result would measure the pacing and not the pass.
        setup.pacing = std::chrono::milliseconds(0);
        client = std::make_unique<MetadataProxyClient>(std::move(setup));
        series = std::make_unique<SeriesMetadataCache>(*database, *client);
        LibraryIdentify::Setup s;
        s.database = database;
        s.preferences = preferences;
        s.client = client.get();
        s.gate = &gate;
        // Any wait the pass asks for through this hook ends at once and adds nothing to the
        // measured time.
        s.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        // The same object is handed over twice because it implements both thumbnail interfaces.
        pass = std::make_unique<LibraryIdentify>(
            std::move(s), HomeVideoHooks([](const QString&, const std::optional<QString>&, const Json&) {}, [] {}),
            *series, IdentifyThumbnails{thumbnails, thumbnails});
    }
    ~PassSetup()
    {
        // The pass goes first so that it can't use a database that is already closed; the other
        // members follow once this body has ended.
        pass.reset();
        database->close();
    }
};

void BM_IdentifyPassOverhead(benchmark::State& state)
{
    bench::application();
    double longest = 0;
    int requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new setup for each iteration, so the pass never meets titles that an earlier run has
        // already dealt with.
        PassSetup setup(10000, 2000);
        QElapsedTimer clock;
        qint64 last = 0;
        // Declared after the clock and the last tick time, which its callback uses by reference,
        // so it is destroyed before them.
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            // The 5 is the interval given to the ticker below and must change with it. Ticks at
            // 100 and 130 ms count as a block of 130 - 100 - 5 = 25 ms.
            longest = std::max(longest, double(now - last - 5));
            last = now;
        });
        state.ResumeTiming();
        // Started only now, so the time spent filling the database is not part of the first tick's
        // distance from zero.
        clock.start();
        ticker.start(5);
        syncWait(setup.pass->run());
        // Stopped before the checks, so no later tick can add to the longest block.
        ticker.stop();
        state.PauseTiming();
        requests = setup.peer.requests;
        // At least one lookup for each of the 10,000 films and 2,000 shows. More are accepted,
        // since a title may be searched more than once.
        if (requests < 12000)
            state.SkipWithError(qPrintable(QStringLiteral("only %1 lookups reached the peer").arg(requests)));
        state.ResumeTiming();
    }
    state.counters["lookups"] = requests;
    // The request count is that of the last iteration, so it is multiplied by the iterations
    // before the library divides by the elapsed time: 12,500 requests in 25 s would show as 500
    // per second.
    state.counters["lookups/s"] =
        benchmark::Counter(double(requests) * double(state.iterations()), benchmark::Counter::kIsRate);
    // Counts titles where the rate above counts requests, so the two part when a title takes more
    // than one lookup.
    state.counters["items/s"] = benchmark::Counter(12000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["longest_busy_ms"] = longest;
    bench::printTarget("Identification of 10000 films and 2000 shows, longest interface-thread block", "<= 16", longest,
                       "ms");
}
// Wall clock time, so waiting for the peer's answers counts as well as this thread's own work.
BENCHMARK(BM_IdentifyPassOverhead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same pass with every request refused before it leaves (as when the
// client is offline or its circuit is open after repeated failures): no
// lookup waits for anything, and each one ends in a failure.
void BM_IdentifyPassRefused(benchmark::State& state)
{
    bench::application();
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PassSetup setup(10000, 2000, true);
        state.ResumeTiming();
        {
            // Lives only inside this block, so it covers the pass and neither the setup nor the
            // check after it.
            bench::BusyWatch watch;
            syncWait(setup.pass->run());
            longest = std::max(longest, watch.longestMs());
            longestCpu = std::max(longestCpu, watch.longestCpuMs());
        }
        state.PauseTiming();
        // A single request at the peer would mean the refusal did not hold and the timing includes
        // real answers.
        if (setup.peer.requests != 0)
            state.SkipWithError("a refused request reached the peer");
        state.ResumeTiming();
    }
    state.counters["longest_block_ms"] = longest;
    state.counters["longest_block_cpu_ms"] = longestCpu;
    bench::printTarget("Identification with every request refused, longest interface-thread block", "<= 16", longest,
                       "ms");
}
BENCHMARK(BM_IdentifyPassRefused)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
