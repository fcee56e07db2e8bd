// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/MissingEpisodes.h"
#include "library/metadata/SeriesMetadataCache.h"
#include "tests/library/metadata/MetadataHarness.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

using test::await;
using test::FakeMetadataService;

struct MissingHarness : metatest::Harness {
    SeriesMetadataCache cache{*db.database, *client};
    QDateTime localNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
    std::unique_ptr<MissingEpisodeService> missing;

    MissingHarness()
    {
        MissingEpisodeService::Setup setup;
        setup.database = std::shared_ptr<db::AppDatabase>(db.database.get(), [](db::AppDatabase*) {});
        setup.seriesCache = &cache;
        setup.client = client.get();
        setup.preferences = preferences;
        setup.journal = &journal;
        setup.now = [this] { return localNow; };
        missing = std::make_unique<MissingEpisodeService>(std::move(setup));
    }
    db::AppDatabase& database() { return *db.database; }

    qint64 addEpisode(const QString& path, std::optional<QString> show, std::optional<int> season,
                      std::optional<int> episode, std::optional<qint64> seriesId = std::nullopt,
                      const QString& status = QStringLiteral("Unknown"), bool missing = false)
    {
        db::LibraryEpisode row = dbtest::libraryEpisode(path);
        row.showName = show;
        row.season = season;
        row.episode = episode;
        row.seriesTvdbId = seriesId;
        row.matchStatus = status;
        row.isMissing = missing;
        return await(database().upsertLibraryEpisode(row));
    }
    // A cached series fresh at the test's clock, with (season, episode, air date) rows.
    void cacheSeries(qint64 id, const QString& name, const QList<std::tuple<int, int, const char*>>& episodes)
    {
        db::CachedSeriesRow s;
        s.tvdbId = id;
        s.name = name;
        s.lastRefreshed = clock;
        await(database().upsertCachedSeries(s));
        QList<db::CachedEpisode> list;
        for (const auto& [season, episode, aired] : episodes) {
            db::CachedEpisode e;
            e.seriesTvdbId = id;
            e.season = season;
            e.episode = episode;
            e.name = QStringLiteral("Title %1x%2").arg(season).arg(episode);
            if (aired)
                e.firstAired = QString::fromLatin1(aired);
            list << e;
        }
        await(database().replaceCachedEpisodes(id, list));
    }
    void indexSeries(qint64 tmdb, const QString& name, const QString& folder, std::optional<qint64> tvdb)
    {
        db::IndexedSeriesRow r;
        r.tmdbId = tmdb;
        r.name = name;
        r.folderPath = folder;
        r.year = QString();
        r.tvdbId = tvdb;
        await(database().upsertIndexedSeries(r));
    }
    const MissingEpisodesSummary* summary(const MissingEpisodeScanResult& r, const QString& name)
    {
        for (const MissingEpisodesSummary& s : r.summaries)
            if (s.name == name)
                return &s;
        return nullptr;
    }
    QHash<qint64, db::LibraryEpisode> rows()
    {
        QHash<qint64, db::LibraryEpisode> out;
        for (const db::LibraryEpisode& r : await(database().allLibraryEpisodes()))
            out.insert(r.id, r);
        return out;
    }
};

TEST(MissingEpisodeRules, SuffixKeysAndMultiEpisodeFiles)
{
    const struct {
        const char* name;
        const char* key;
    } keys[] = {
        {"Show Name - E01", "show name"},
        {"show name \xe2\x80\x93 e12", "show name"},
        {"Show \xe2\x80\x94"
         "E7 Extra",
         "show extra"},
        {"Show - E1234", "show - e1234"},
        {"   ", ""},
        {"Plain", "plain"},
    };
    for (const auto& k : keys)
        EXPECT_EQ(stripEpisodeSuffix(QString::fromUtf8(k.name)), QString::fromLatin1(k.key)) << k.name;

    const struct {
        const char* file;
        int season;
        int episode;
        std::optional<int> end;
    } files[] = {
        {"Show.S01E01-E03.mkv", 1, 1, 3},
        {"Show.S01E01-E03.mkv", 2, 1, std::nullopt},
        {"Show.S01E01-E03.mkv", 1, 2, std::nullopt},
        {"Show.S01E01-E11.mkv", 1, 1, std::nullopt},
        {"Show.S01E01-E10.mkv", 1, 1, 10},
        {"Show.S01E01.mkv", 1, 1, std::nullopt},
    };
    for (const auto& f : files)
        EXPECT_EQ(MissingEpisodeService::multiEpisodeEnd(QString::fromLatin1(f.file), f.season, f.episode), f.end)
            << f.file << " " << f.season << "x" << f.episode;
}

TEST(MissingEpisodeRules, IndexFoldersClaimOnlyFilesInsideThem)
{
    auto row = [](qint64 tvdb, const char* name, const char* folder) {
        db::IndexedSeriesRow r;
        r.tvdbId = tvdb;
        r.name = QString::fromLatin1(name);
        r.folderPath = QString::fromLatin1(folder);
        return r;
    };
    const QList<db::IndexedSeriesRow> index = {row(0, "Zero", "/tv/Zero"), row(5, "Lost Coast", "/tv/Lost"),
                                               row(6, "Harbour Lights", "/tv/Harbour/")};
    const struct {
        const char* group;
        const char* path;
        std::optional<qint64> id;
    } cases[] = {
        {"Something", "/tv/Lost/S01E01.mkv", 5},
        {"Something", "/TV/LOST/S01E01.mkv", 5},
        {"Something", "/tv/Lost Girl/S01E01.mkv", std::nullopt},
        {"Something", "/tv/Harbour/S01E01.mkv", 6},
        {"Something", "/tv/Zero/S01E01.mkv", std::nullopt},
        {"Lost Coast - E02", "/elsewhere/a.mkv", 5},
        {"harbour lights", "/elsewhere/a.mkv", 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MissingEpisodeService::findSeriesIdInIndex(index, QString::fromLatin1(c.group),
                                                             {QString::fromLatin1(c.path)}),
                  c.id)
            << c.group << " " << c.path;
    EXPECT_FALSE(MissingEpisodeService::findSeriesIdInIndex({}, QStringLiteral("Lost Coast"), {}));
}

TEST(MissingEpisodeScan, StatusesRangesSpecialsAndUpcoming)
{
    MissingHarness h;
    h.preferences->values.insert(QStringLiteral("use_online_mode"), false);
    // Two spellings of one show, matched by the cached series' name.
    h.cacheSeries(10, QStringLiteral("Show Name"),
                  {{0, 1, "2020-01-01"},
                   {1, 1, "2020-01-01"},
                   {1, 2, "2020-01-08"},
                   {1, 3, "2020-01-15"},
                   {1, 4, "2020-01-22"},
                   {1, 5, "2026-03-10"},
                   {1, 6, "2026-03-11"},
                   {1, 7, "2026-03-10T18:00:00"},
                   {1, 8, ""},
                   {1, 9, "soon"},
                   {1, 10, nullptr}});
    const qint64 a =
        h.addEpisode(QStringLiteral("/tv/Show Name/Show.S01E01-E03.mkv"), QStringLiteral("Show Name - E01"), 1, 1);
    const qint64 b = h.addEpisode(QStringLiteral("/tv/Show Name/x.mkv"), QStringLiteral("show name \u2013 e12"), 1, 4,
                                  std::nullopt, QStringLiteral("Suspect"));
    h.addEpisode(QStringLiteral("/tv/Show Name/gone.mkv"), QStringLiteral("Show Name"), 1, 5, 10,
                 QStringLiteral("Matched"), true);
    // An id group whose list was never cached, one with all present.
    h.addEpisode(QStringLiteral("/tv/Other/a.mkv"), std::nullopt, 1, 1, 20);
    h.cacheSeries(30, QStringLiteral("Complete"), {{1, 1, "2020-01-01"}});
    h.addEpisode(QStringLiteral("/tv/Complete/a.mkv"), QStringLiteral("Complete"), 1, 1, 30);
    h.addEpisode(QStringLiteral("/tv/Nowhere/a.mkv"), QStringLiteral("Nowhere Show"), 1, 1);
    h.addEpisode(QStringLiteral("/tv/blank.mkv"), QStringLiteral("  "), 1, 1);

    const MissingEpisodeScanResult r = await(h.missing->scan());
    EXPECT_TRUE(r.offline);
    EXPECT_TRUE(h.service.calls().isEmpty());

    QStringList names;
    for (const MissingEpisodesSummary& s : r.summaries)
        names << s.name;
    EXPECT_EQ(names, (QStringList{"Complete", "Nowhere Show", "Series 20", "Show Name - E01"}));
    const struct {
        const char* name;
        SeriesCompareStatus status;
        std::optional<qint64> id;
        int local;
        int missing;
    } expected[] = {
        {"Complete", SeriesCompareStatus::allPresent, 30, 1, 0},
        {"Nowhere Show", SeriesCompareStatus::noSeriesMatch, std::nullopt, 1, 0},
        {"Series 20", SeriesCompareStatus::episodeListNotCached, 20, 1, 0},
        {"Show Name - E01", SeriesCompareStatus::hasMissing, 10, 2, 6},
    };
    for (const auto& e : expected) {
        const MissingEpisodesSummary* s = h.summary(r, QString::fromLatin1(e.name));
        ASSERT_TRUE(s) << e.name;
        EXPECT_EQ(s->status, e.status) << e.name;
        EXPECT_EQ(s->seriesId, e.id) << e.name;
        EXPECT_EQ(s->localEpisodeCount, e.local) << e.name;
        EXPECT_EQ(s->missingCount, e.missing) << e.name;
        EXPECT_FALSE(s->errorKind) << e.name;
    }
    ASSERT_EQ(r.missingBySeries.keys(), QStringList{QStringLiteral("Show Name - E01")});
    // 1x1..1x3 from the range, 1x4 present; 1x5 aired this morning, 1x6 tomorrow,
    // 1x7 tonight; the rest have no readable date. No special.
    QStringList listed;
    for (const MissingEpisode& m : r.missingBySeries.value(QStringLiteral("Show Name - E01"))) {
        listed << QStringLiteral("%1x%2%3").arg(m.season).arg(m.episode).arg(m.upcoming ? "+" : "");
        EXPECT_EQ(m.seriesName, QStringLiteral("Show Name"));
        EXPECT_EQ(m.seriesId, 10);
    }
    EXPECT_EQ(listed, (QStringList{"1x5", "1x6+", "1x7+", "1x8", "1x9", "1x10"}));

    const QHash<qint64, db::LibraryEpisode> rows = h.rows();
    EXPECT_EQ(rows.value(a).seriesTvdbId, 10);
    EXPECT_EQ(rows.value(a).matchStatus, QStringLiteral("Matched"));
    EXPECT_EQ(rows.value(b).seriesTvdbId, 10);
    EXPECT_EQ(rows.value(b).matchStatus, QStringLiteral("Suspect"));
}

TEST(MissingEpisodeScan, EmptyLibrariesAndUnnamedRowsGiveNothing)
{
    MissingHarness h;
    h.addEpisode(QStringLiteral("/tv/a.mkv"), std::nullopt, 1, 1);
    h.addEpisode(QStringLiteral("/tv/b.mkv"), QStringLiteral(""), 1, 2);
    const MissingEpisodeScanResult r = await(h.missing->scan());
    EXPECT_TRUE(r.summaries.isEmpty());
    EXPECT_TRUE(r.missingBySeries.isEmpty());
    EXPECT_FALSE(r.offline);
    EXPECT_TRUE(h.service.calls().isEmpty());
}

// The newest result takes the place of the one before, which is let go of
// later on the pool: a page that still shows the one before keeps it whole,
// even when the service is gone first, and nothing of it is left once the
// page lets go too.
TEST(MissingEpisodeScan, KeptResultReplacesTheOneBeforeWithoutTakingItFromItsHolders)
{
    MissingHarness h;
    // A text of the test's own: once nothing else holds a copy, it is alone again.
    const QString title = QString::number(0xfeedfacecafeULL, 16);
    ASSERT_TRUE(title.isDetached());
    QList<MissingEpisode> lost{MissingEpisode{7, QStringLiteral("Lost"), 1, 2, title, std::nullopt, false}};
    std::optional<LastMissingEpisodeScan> shown;
    {
        MissingEpisodeScanResult first;
        first.missingBySeries.insert(QStringLiteral("Lost"), lost);
        h.missing->keepResult(first);
        shown = h.missing->last();
    }
    MissingEpisodeScanResult second;
    second.offline = true;
    h.localNow = h.localNow.addSecs(60);
    h.missing->keepResult(second);
    ASSERT_TRUE(h.missing->last().result);
    EXPECT_TRUE(h.missing->last().result->offline);
    EXPECT_TRUE(h.missing->last().result->missingBySeries.isEmpty());
    EXPECT_EQ(h.missing->last().storedAt, h.localNow);

    h.missing.reset();
    test::drainPendingWork();
    ASSERT_TRUE(shown && shown->result);
    EXPECT_EQ(shown->result->missingBySeries.value(QStringLiteral("Lost")), lost);
    EXPECT_EQ(shown->storedAt, h.localNow.addSecs(-60));
    shown.reset();
    lost.clear();
    EXPECT_TRUE(title.isDetached());
}

TEST(MissingEpisodeScan, OnlineSearchesSeedAndClassifyFailures)
{
    MissingHarness h;
    h.addEpisode(QStringLiteral("/tv/Broken/a.mkv"), QStringLiteral("Broken Show"), 1, 1);
    h.addEpisode(QStringLiteral("/tv/Refused/a.mkv"), QStringLiteral("Refused Show"), 1, 1);
    const qint64 found = h.addEpisode(QStringLiteral("/tv/Searchable/a.mkv"), QStringLiteral("Searchable"), 1, 1);
    h.addEpisode(QStringLiteral("/tv/Weak/a.mkv"), QStringLiteral("Weak"), 1, 1);
    // The searches run in group order: a 503, then a refusal of the service.
    h.service.script(FakeMetadataService::failure(503, QStringLiteral("upstream")));
    h.service.script(FakeMetadataService::failure(404, QStringLiteral("not_found")));
    Json hit = Json::object();
    hit["tvdb_id"] = 40;
    hit["name"] = "Searchable";
    h.service.setSearch(QStringLiteral("Searchable"), Json::array({hit}));
    Json weak = Json::object();
    weak["tvdb_id"] = 41;
    weak["name"] = "Entirely Different";
    h.service.setSearch(QStringLiteral("Weak"), Json::array({weak}));
    Json series = Json::object();
    series["name"] = "Searchable";
    series["seasons"] = Json::parse(R"([{"number":1,"type":{"id":1}}])");
    h.service.setSeries(40, series);
    h.service.setSeason(40, 1, metatest::episodes({1, 2}));

    const MissingEpisodeScanResult r = await(h.missing->scan());
    EXPECT_FALSE(r.offline);
    const MissingEpisodesSummary* broken = h.summary(r, QStringLiteral("Broken Show"));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, SeriesCompareStatus::lookupFailed);
    EXPECT_EQ(broken->errorKind, NetworkFailureKind::serverError);
    EXPECT_TRUE(broken->errorText && broken->errorText->contains(QStringLiteral("503")));
    EXPECT_TRUE(h.journalText().contains(QStringLiteral("missing episodes lookup: "))) << h.journalText().toStdString();
    EXPECT_TRUE(h.journalText().contains(QStringLiteral("serverError")));
    EXPECT_EQ(h.summary(r, QStringLiteral("Refused Show"))->status, SeriesCompareStatus::noSeriesMatch);
    EXPECT_EQ(h.summary(r, QStringLiteral("Weak"))->status, SeriesCompareStatus::noSeriesMatch);
    const MissingEpisodesSummary* searchable = h.summary(r, QStringLiteral("Searchable"));
    ASSERT_TRUE(searchable);
    EXPECT_EQ(searchable->status, SeriesCompareStatus::hasMissing);
    EXPECT_EQ(searchable->seriesId, 40);
    EXPECT_EQ(searchable->missingCount, 1);
    EXPECT_EQ(h.rows().value(found).seriesTvdbId, 40);
    EXPECT_EQ(h.rows().value(found).episodeTitle, QStringLiteral("Ep 1"))
        << "a row given its series here takes its episode's title from the list the scan cached";

    // A second scan with fresh caches fetches no list again; it only
    // searches for the names still unknown.
    const qsizetype before = h.service.calls().size();
    const MissingEpisodeScanResult again = await(h.missing->scan());
    for (const FakeMetadataService::Call& c : h.service.calls().mid(before))
        EXPECT_EQ(c.action, QStringLiteral("search_series"));
    EXPECT_EQ(h.summary(again, QStringLiteral("Searchable"))->missingCount, 1);

    // Eight days on, the record is stale and the scan fetches it again.
    h.advance(std::chrono::hours(24 * 8));
    const qsizetype later = h.service.calls().size();
    await(h.missing->scan());
    QStringList actions;
    for (const FakeMetadataService::Call& c : h.service.calls().mid(later))
        actions << c.action;
    EXPECT_TRUE(actions.contains(QStringLiteral("get_series"))) << actions.join(u',').toStdString();
}

}  // namespace
}  // namespace pel
