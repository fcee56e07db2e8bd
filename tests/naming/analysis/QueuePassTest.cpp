// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/guard/PathAccessGuard.h"
#include "core/notify/NotificationSink.h"
#include "naming/analysis/MetadataQueueAnalyser.h"
#include "naming/sortbay/SortbayQueue.h"
#include "tests/naming/analysis/AnalysisHarness.h"
#include "tests/support/FixedAllowedRoots.h"

#include <QDir>

using namespace pel;
using namespace pel::analysistest;
using namespace std::chrono_literals;

namespace {

class MapPreferences : public NamingPreferences {
public:
    QHash<QString, bool> flags;
    std::optional<QString> readText(const QString&) const override { return std::nullopt; }
    std::optional<bool> readBool(const QString& key) const override
    {
        return flags.contains(key) ? std::optional<bool>(flags.value(key)) : std::nullopt;
    }
    std::optional<QStringList> readStringList(const QString&) const override { return std::nullopt; }
};

class QuietSink : public NotificationSink {
public:
    QCoro::Task<> notify(QString, QVariantMap) override { co_return; }
};

struct QueuePass : AnalysisHarness {
    test::TempDir dir;
    PathAccessGuard guard;
    std::shared_ptr<test::FixedAllowedRoots> roots = std::make_shared<test::FixedAllowedRoots>();
    MapPreferences preferences;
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

    QHash<QString, db::MediaItem> run(MetadataQueueItemAnalyser& analyser)
    {
        IntakeEnvironment env = defaultIntakeEnvironment();
        env.limits.perPath = 10s;
        SortbayQueue queue(database(), guard, analyser, placement, sink, env);
        SortbayQueueServices services;
        services.preferences = &preferences;
        queue.setServices(services);
        EXPECT_EQ(await(queue.processPaths({dir.filePath(QStringLiteral("in"))})), 4);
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
    p.preferences.flags.insert(QStringLiteral("use_tvdb"), true);
    MetadataQueueItemAnalyser analyser(p.database(), &p.preferences, p.client.get());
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
    MetadataQueueItemAnalyser analyser(p.database(), &p.preferences, p.client.get());
    const QHash<QString, db::MediaItem> rows = p.run(analyser);
    ASSERT_EQ(rows.size(), 4);
    for (const db::MediaItem& r : rows)
        EXPECT_EQ(r.status, QStringLiteral("Review")) << r.fileName.toStdString();
    EXPECT_EQ(rows.value(QStringLiteral("Show.Name.S01E01.Pilot.mkv")).newName,
              QStringLiteral("Show Name - S01E01 - Pilot.mkv"));
    EXPECT_EQ(rows.value(QStringLiteral("Film.Title.2004.mkv")).type, QStringLiteral("Movie"));
    EXPECT_TRUE(p.service.calls().isEmpty());
}
