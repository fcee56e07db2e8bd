// SPDX-License-Identifier: GPL-3.0-or-later
// The queue's analysis of 1,000 TV episodes (100 shows of 10) through the
// metadata client against a peer on 127.0.0.2 that answers at once, pacing
// set to zero, on a real SQLCipher library; with the longest stretch the
// interface thread was kept busy (targets: >= 100 items/s, <= 16 ms).
#include <benchmark/benchmark.h>

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/EmptyAnswerPeer.h"
#include "core/guard/PathAccessGuard.h"
#include "core/json/Json.h"
#include "core/notify/NotificationSink.h"
#include "database/access/AppDatabase.h"
#include "library/metadata/MetadataProxyClient.h"
#include "naming/analysis/MetadataQueueAnalyser.h"
#include "naming/sortbay/SortbayQueue.h"
#include "tests/naming/sortbay/NoContentAnalysis.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

using namespace pel;

namespace queue_analysis_bench {

class Quiet : public NotificationSink {
public:
    QCoro::Task<> notify(QString, QVariantMap) override { co_return; }
};

// The service's six actions answered at once: a search finds the show it was
// asked for, under an id made from the name; every season has ten episodes.
class InstantService : public bench::EmptyAnswerPeer {
protected:
    QByteArray answer(const QByteArray& body) override { return dumpJson(answerFor(body), -1); }

private:
    static qint64 idOf(const QString& name) { return 1000 + name.section(u' ', -1).toLongLong(); }

    Json episodes() const
    {
        Json list = Json::array();
        for (int n = 1; n <= 10; ++n)
            list.push_back(Json{{"number", n}, {"name", "Chapter " + std::to_string(n)}, {"aired", "2020-01-01"}});
        return list;
    }

    Json answerFor(const QByteArray& body)
    {
        const Json request = parseJson(body).value_or(Json::object());
        const std::string action = request.value("action", std::string());
        const Json params = request.value("params", Json::object());
        Json out{{"ok", true}};
        if (action == "search_series") {
            const QString query = fromJson(params.value("query", Json("")));
            const QString name = query.section(u' ', 0, 0) == QLatin1String("show")
                                     ? QStringLiteral("Show ") + query.section(u' ', 1)
                                     : query;
            m_names.insert(idOf(name), name);
            out["results"] = Json::array(
                {Json{{"tvdb_id", std::to_string(idOf(name))}, {"name", toJsonString(name)}, {"year", "2020"}}});
            out["tried_languages"] = Json::array({"eng"});
        } else if (action == "search_movie") {
            out["results"] = Json::array();
            out["tried_languages"] = Json::array({"eng"});
        } else if (action == "get_series") {
            const qint64 id = params.value("tvdb_id", qint64(0));
            out["series"] =
                Json{{"name", toJsonString(m_names.value(id, QStringLiteral("Show")))}, {"originalLanguage", "eng"}};
        } else if (action == "get_season") {
            out["episodes"] = episodes();
        } else if (action == "get_seasons_batch") {
            Json results = Json::array();
            for (const Json& r : params.value("requests", Json::array()))
                results.push_back(Json{{"tvdb_id", r["tvdb_id"]}, {"season", r["season"]}, {"episodes", episodes()}});
            out["results"] = std::move(results);
        } else {
            out["episode"] = Json::object();
        }
        return out;
    }

    QHash<qint64, QString> m_names;
};

void BM_QueueAnalysis1000Episodes(benchmark::State& state)
{
    bench::application();
    QTemporaryDir files(QStringLiteral("/dev/shm/pel-analysis-bench-XXXXXX"));
    QStringList paths;
    for (int show = 0; show < 100; ++show) {
        const QString folder = files.path() + QStringLiteral("/Show %1/Season 1").arg(show);
        QDir().mkpath(folder);
        for (int e = 1; e <= 10; ++e) {
            const QString path =
                folder +
                QStringLiteral("/Show %1 - S01E%2 - Chapter %3.mkv").arg(show).arg(e, 2, 10, QLatin1Char('0')).arg(e);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray("episode ") + path.toUtf8());
            paths << path;
        }
    }
    double itemsPerSecond = 0;
    double longestBusy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        bench::MemoryKeyStore keys;
        auto database = std::make_shared<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), keys));
        std::function<QCoro::Task<>(db::AppDatabase&)> fill = [paths](db::AppDatabase& tx) -> QCoro::Task<> {
            for (const QString& path : paths) {
                db::MediaItem row;
                row.originalPath = path;
                row.fileName = QFileInfo(path).fileName();
                row.extension = QStringLiteral(".mkv");
                row.type = QStringLiteral("TV");
                row.status = QStringLiteral("Pending");
                co_await tx.putMediaItem(row);
            }
        };
        syncWait(database->transaction(std::move(fill)));
        InstantService service;
        MetadataProxyClient::Setup setup;
        setup.database = database;
        setup.endpoint = QUrl(QStringLiteral("http://127.0.0.2:%1/webhook/pel-metadata").arg(service.serverPort()));
        setup.pacing = std::chrono::milliseconds(0);
        MetadataProxyClient client(std::move(setup));
        MemoryPreferences preferences;
        preferences.values.insert(QStringLiteral("use_tvdb"), true);
        MetadataQueueItemAnalyser analyser(*database, preferences, &client);
        PathAccessGuard guard;
        test::NoContentAnalysis noContent;
        // The pre-fetch's searches and season batch through the client, as the program wires them.
        MetadataQueueLookups lookups(client);
        NeverInPlace placement;
        Quiet sink;
        SortbayQueue queue(*database, guard, analyser, noContent, lookups, placement, sink);
        SortbayQueueServices services;
        services.preferences = &preferences;
        queue.setServices(services);

        // Ticks every 5 ms on the interface thread; a late tick is a busy stretch.
        QElapsedTimer watch;
        qint64 last = 0;
        double longest = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = watch.elapsed();
            longest = std::max(longest, double(now - last - 5));
            last = now;
        });
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        watch.start();
        ticker.start();
        syncWait(queue.enrichQueue());
        ticker.stop();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        itemsPerSecond = std::max(itemsPerSecond, double(paths.size()) / seconds);
        longestBusy = std::max(longestBusy, longest);
        const db::QueryResult ready =
            syncWait(database->select(QStringLiteral("SELECT count(*) FROM media_items WHERE status = 'Ready'")));
        const db::QueryResult pending =
            syncWait(database->select(QStringLiteral("SELECT count(*) FROM media_items WHERE status = 'Pending'")));
        state.counters["ready"] = double(ready.rows[0][0].integer());
        if (pending.rows[0][0].integer() != 0)
            state.SkipWithError("items were left waiting");
        state.counters["requests"] = service.requests;
        database->close();
        state.ResumeTiming();
    }
    state.counters["items_per_s"] = itemsPerSecond;
    state.counters["longest_busy_ms"] = longestBusy;
}
BENCHMARK(BM_QueueAnalysis1000Episodes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace queue_analysis_bench
