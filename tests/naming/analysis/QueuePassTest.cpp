// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/notify/NotificationSink.h"
#include "naming/analysis/MetadataQueueAnalyser.h"
#include "naming/sortbay/InspectorFacts.h"
#include "naming/sortbay/SortbayListActions.h"
#include "naming/sortbay/SortbayQueue.h"
#include "tests/naming/analysis/AnalysisHarness.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/naming/sortbay/FakeMetadataLookups.h"
#include "tests/naming/sortbay/NoContentAnalysis.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

using namespace pel;
using namespace pel::analysistest;
using namespace std::chrono_literals;

namespace {

class QuietSink : public NotificationSink {
public:
    QCoro::Task<> notify(QString, QVariantMap) override { co_return; }
};

// Nothing in these passes deletes a file.
class UnusedTrash final : public QueueFileTrash {
public:
    QCoro::Task<QString> trashFile(QString path, QString, qint64) override
    {
        throw TrashMoveException(path, QStringLiteral("nothing is deleted here"));
        co_return path;
    }
};

struct QueuePass : AnalysisHarness {
    test::TempDir dir;
    PathAccessGuard guard;
    std::shared_ptr<test::FixedAllowedRoots> roots = std::make_shared<test::FixedAllowedRoots>();
    MemoryPreferences preferences;
    test::NoContentAnalysis noContent;
    test::FakeMetadataLookups lookups;
    NeverInPlace placement;
    QuietSink sink;

    QueuePass()
    {
        roots->roots = {dir.filePath(QStringLiteral("in"))};
        QDir().mkpath(roots->roots.front());
        guard.setRootsSource(roots);
        await(guard.loadAllowedRoots());
        dir.write(QStringLiteral("in/TV Shows/Show Name/Season 1/Show.Name.S01E01.Pilot.mkv"), "one");
        dir.write(QStringLiteral("in/TV Shows/Show Name/Season 1/Show.Name.S01E02.The.Second.One.mkv"), "two");
        dir.write(QStringLiteral("in/Movies/Film.Title.2004.mkv"), "film");
        dir.write(QStringLiteral("in/misc/holiday clip.mkv"), "clip");
        service.setSearch(QStringLiteral("Show Name"), Json::array({series(100, "Show Name", "2010")}));
        service.setSeries(100, seriesRecord("Show Name"));
        service.setSeason(100, 1, episodeList({{1, "Pilot"}, {2, "The Second One"}}));
        service.setSearch(QStringLiteral("Film Title"), Json::array({film(7, "Film Title", 2004)}));
    }

    QHash<QString, db::MediaItem> run(MetadataQueueItemAnalyser& analyser, bool wired = false, int files = 4)
    {
        IntakeEnvironment env = defaultIntakeEnvironment();
        env.limits.perPath = 10s;
        // Wired: the pre-fetch's searches and season batch through the client, as
        // the program wires them.
        MetadataQueueLookups viaClient(*client);
        QueueMetadataLookups& searches = wired ? static_cast<QueueMetadataLookups&>(viaClient) : lookups;
        SortbayQueue queue(database(), guard, analyser, noContent, searches, placement, sink, env);
        SortbayQueueServices services;
        services.preferences = &preferences;
        queue.setServices(services);
        EXPECT_EQ(await(queue.processPaths({dir.filePath(QStringLiteral("in"))})), files);
        await(queue.enrichQueue());
        QHash<QString, db::MediaItem> out;
        for (const db::MediaItem& r : await(database().selectRecords<db::MediaItem>()))
            out.insert(r.fileName, r);
        return out;
    }
};

}  // namespace

TEST(QueueAnalysisPass, EveryVideoOfATreeIsSettledThroughTheService)
{
    QueuePass p;
    p.preferences.values.insert(QStringLiteral("use_tvdb"), true);
    MetadataQueueItemAnalyser analyser(p.database(), p.preferences, p.client.get());
    const QHash<QString, db::MediaItem> rows = p.run(analyser);
    ASSERT_EQ(rows.size(), 4);
    for (const db::MediaItem& r : rows)
        EXPECT_NE(r.status, QStringLiteral("Pending")) << r.fileName.toStdString();

    const db::MediaItem pilot = rows.value(QStringLiteral("Show.Name.S01E01.Pilot.mkv"));
    EXPECT_EQ(pilot.type, QStringLiteral("TV"));
    EXPECT_EQ(pilot.status, QStringLiteral("Ready")) << pilot.matchDebugLog->toStdString();
    EXPECT_EQ(pilot.tvdbId, 100);
    EXPECT_EQ(pilot.newName, QStringLiteral("Show Name - S01E01 - Pilot.mkv"));
    EXPECT_TRUE(pilot.matchDebugLog->contains(QStringLiteral("\n--- SCORING ---\nAnalyzing: ")));

    const db::MediaItem movie = rows.value(QStringLiteral("Film.Title.2004.mkv"));
    EXPECT_EQ(movie.type, QStringLiteral("Movie"));
    EXPECT_EQ(movie.tvdbId, 7);
    EXPECT_EQ(movie.status, QStringLiteral("Ready")) << movie.matchDebugLog->toStdString();

    const db::MediaItem clip = rows.value(QStringLiteral("holiday clip.mkv"));
    EXPECT_EQ(clip.status, QStringLiteral("Review"));

    EXPECT_TRUE(analyser.autoTvProposals().contains(pilot.id));
    EXPECT_EQ(analyser.autoTvProposals().value(pilot.id).tvdbId, 100);
    EXPECT_FALSE(analyser.autoTvProposals().contains(movie.id));
}

TEST(QueueAnalysisPass, WithoutTheServiceEveryVideoIsNamedFromItsFile)
{
    QueuePass p;  // TheTVDB lookups are off by default
    MetadataQueueItemAnalyser analyser(p.database(), p.preferences, p.client.get());
    const QHash<QString, db::MediaItem> rows = p.run(analyser);
    ASSERT_EQ(rows.size(), 4);
    for (const db::MediaItem& r : rows)
        EXPECT_EQ(r.status, QStringLiteral("Review")) << r.fileName.toStdString();
    EXPECT_EQ(rows.value(QStringLiteral("Show.Name.S01E01.Pilot.mkv")).newName,
              QStringLiteral("Show Name - S01E01 - Pilot.mkv"));
    EXPECT_EQ(rows.value(QStringLiteral("Film.Title.2004.mkv")).type, QStringLiteral("Movie"));
    EXPECT_TRUE(p.service.calls().isEmpty());
}

TEST(QueueAnalysisPass, PreFetchLooksEachShowUpOnceAndAsksForAllItsSeasonsInOneRequest)
{
    QueuePass p;
    p.dir.write(QStringLiteral("in/TV Shows/Show Name/Season 2/Show.Name.S02E01.Return.mkv"), "three");
    p.service.setSearch(QStringLiteral("show name"), Json::array({series(100, "Show Name", "2010")}));
    p.service.setSeason(100, 2, episodeList({{1, "Return"}}));
    p.preferences.values.insert(QStringLiteral("use_tvdb"), true);
    MetadataQueueItemAnalyser analyser(p.database(), p.preferences, p.client.get());
    LogCapture log;
    const QHash<QString, db::MediaItem> rows = p.run(analyser, true, 5);

    EXPECT_EQ(rows.value(QStringLiteral("Show.Name.S02E01.Return.mkv")).newName,
              QStringLiteral("Show Name - S02E01 - Return.mkv"));
    QStringList showSearches;
    QList<Json> batches;
    for (const test::FakeMetadataService::Call& call : p.service.calls()) {
        if (call.action == QLatin1String("search_series") &&
            fromJson(call.params["query"]) == QLatin1String("show name"))
            showSearches << call.action;
        if (call.action == QLatin1String("get_seasons_batch"))
            batches << call.params;
    }
    EXPECT_EQ(showSearches.size(), 1);
    ASSERT_GE(batches.size(), 1);
    QStringList asked;
    for (const Json& r : batches.front()["requests"])
        asked << QString::number(r["tvdb_id"].get<qint64>()) + u':' + QString::number(r["season"].get<qint64>());
    asked.sort();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("100:1"), QStringLiteral("100:2")}));
    // The episodes' own lookups are served from the season cache.
    EXPECT_FALSE(p.service.actions().contains(QStringLiteral("get_season")));
    EXPECT_TRUE(log.contains(QStringLiteral("_batchPreFetchPending: pre-fetched 2 season(s) in batch")));
    const QStringList counted = log.lines().filter(QStringLiteral(" unique show(s), "));
    ASSERT_EQ(counted.size(), 1);
    EXPECT_TRUE(counted.front().contains(QStringLiteral(" season(s)")));
}

TEST(QueueAnalysisPass, PreFetchRunsOnlyOnlineWithTheServiceAndItsFailuresAreOnlyLogged)
{
    struct Case {
        const char* name;
        bool useTvdb;
        bool online;
        bool wired;
        bool preFetch;
    };
    const Case cases[] = {
        {"TheTVDB off", false, true, true, false},
        {"offline", true, false, true, false},
        {"searches unreachable", true, true, false, true},
    };
    for (const Case& c : cases) {
        QueuePass p;
        p.preferences.values.insert(QStringLiteral("use_tvdb"), c.useTvdb);
        p.preferences.values.insert(QStringLiteral("use_online_mode"), c.online);
        MetadataQueueItemAnalyser analyser(p.database(), p.preferences, p.client.get());
        LogCapture log;
        const QHash<QString, db::MediaItem> rows = p.run(analyser, c.wired);
        for (const db::MediaItem& r : rows)
            EXPECT_NE(r.status, QStringLiteral("Pending")) << c.name;
        EXPECT_EQ(log.contains(QStringLiteral("_batchPreFetchPending: ")), c.preFetch) << c.name;
        EXPECT_FALSE(p.service.actions().contains(QStringLiteral("get_seasons_batch"))) << c.name;
        if (!c.wired) {
            EXPECT_TRUE(log.contains(QStringLiteral("_batchPreFetchPending: search failed for \"show name\": ") +
                                     test::FakeMetadataLookups::unreachable().toString()))
                << c.name;
            EXPECT_FALSE(log.contains(QStringLiteral("bulk pre-fetch failed"))) << c.name;
        }
    }
}

// Searches refused at once never wait: with hundreds of shows queued the
// pre-fetch still lets the event loop run, and asks about every show.
TEST(QueueAnalysisPass, PreFetchOfSearchesThatNeverWaitLetsTheEventLoopRun)
{
    QueuePass p;
    p.preferences.values.insert(QStringLiteral("use_tvdb"), true);
    p.preferences.values.insert(QStringLiteral("use_online_mode"), true);
    constexpr int kShows = 300;
    for (int i = 0; i < kShows; ++i) {
        const QString name = QStringLiteral("Series %1%2%3")
                                 .arg(QChar(u'A' + i / 100))
                                 .arg(QChar(u'a' + (i / 10) % 10))
                                 .arg(QChar(u'a' + i % 10));
        p.dir.write(QStringLiteral("in/TV Shows/%1/Season 1/%1 S01E01.mkv").arg(name), name.toUtf8());
    }
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(0);
    QList<int> ticksAtSearch;
    QSet<QString> asked;
    const std::function<QCoro::Task<JsonList>(QString)> refused = [&](QString query) -> QCoro::Task<JsonList> {
        ticksAtSearch.append(ticks);
        asked.insert(query);
        // A refusal costs a little: together they outlast a slice.
        QElapsedTimer spent;
        spent.start();
        while (spent.nsecsElapsed() < 40000) {
        }
        throw PelError(QStringLiteral("Hosted metadata paused after repeated failures"));
        co_return JsonList{};
    };
    MetadataQueueItemAnalyser analyser(p.database(), p.preferences, p.client.get());
    IntakeEnvironment env = defaultIntakeEnvironment();
    env.limits.perPath = 10s;
    SortbayQueue queue(p.database(), p.guard, analyser, p.noContent, p.lookups, p.placement, p.sink, env);
    SortbayQueueServices services;
    services.preferences = &p.preferences;
    p.lookups.series = refused;
    p.lookups.movies = refused;
    queue.setServices(services);
    ASSERT_EQ(await(queue.processPaths({p.dir.filePath(QStringLiteral("in"))})), 4 + kShows);
    LogCapture log;
    await(queue.enrichQueue());
    EXPECT_EQ(asked.size(), kShows + 3) << "the shows made here and the harness's three names, each once";
    ASSERT_FALSE(ticksAtSearch.isEmpty());
    EXPECT_GT(ticksAtSearch.back(), ticksAtSearch.front()) << "the event loop ran between the searches";
    EXPECT_TRUE(log.contains(QStringLiteral("_batchPreFetchPending: search failed for ")));
}

TEST(QueueAnalysisPass, AnotherFilmPickedByHandIsLookedUpAndNamed)
{
    QueuePass p;
    p.preferences.values.insert(QStringLiteral("use_tvdb"), true);
    p.service.setSearch(QStringLiteral("Film Title"),
                        Json::array({film(7, "Film Title", 2004), film(8, "Film Title Returns", 2010)}));
    p.service.setMovie(8, *parseJson(QByteArrayLiteral(R"({"name":"Film Title Returns","year":"2010"})")));
    MetadataQueueItemAnalyser analyser(p.database(), p.preferences, p.client.get());
    IntakeEnvironment env = defaultIntakeEnvironment();
    SortbayQueue queue(p.database(), p.guard, analyser, p.noContent, p.lookups, p.placement, p.sink, env);
    SortbayQueueServices services;
    services.preferences = &p.preferences;
    queue.setServices(services);
    await(queue.processPaths({p.dir.filePath(QStringLiteral("in/Movies"))}));
    await(queue.enrichQueue());
    db::MediaItem movie = await(p.database().selectRecords<db::MediaItem>()).first();
    ASSERT_EQ(movie.tvdbId, 7);

    const QList<QJsonObject> ranked = sortbay::rankMatchCandidates(movie);
    ASSERT_EQ(ranked.size(), 2);
    sortbay::SortbayActionServices actionServices;
    actionServices.database = &p.database();
    actionServices.enrichItem = [&queue](qint64 id) { return queue.enrichItemNow(id); };
    UnusedTrash trash;
    sortbay::SortbayListActions actions(actionServices, trash);
    await(actions.applyManualMatch(movie.id, sortbay::candidateAsMatch(ranked[1]), QStringLiteral("Movie"),
                                   std::nullopt, std::nullopt));
    movie = await(p.database().selectRecords<db::MediaItem>()).first();
    EXPECT_EQ(movie.status, QStringLiteral("Ready")) << movie.matchDebugLog.value_or(QString()).toStdString();
    EXPECT_EQ(movie.tvdbId, 8);
    EXPECT_EQ(movie.newName, QStringLiteral("Film Title Returns (2010).mkv"));
}
