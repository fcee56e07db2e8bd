// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/TestSupport.h"
#include "views/dashboard/LibraryStats.h"
#include "views/dashboard/StatsSummary.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::db;

namespace statstest {

// Rows are written positionally, as in {"/tv/a.mkv", "1080p", "hevc", 6, ...}, so the order of the
// fields here is part of each test's data: swapping two of a like type would silently change rows.
// Trailing fields may be left out, and then stand for a plain file with nothing known about it.
struct Media {
    QString path;
    std::optional<QString> resolution = std::nullopt;
    std::optional<QString> codec = std::nullopt;
    std::optional<qint64> channels = std::nullopt;
    bool hdr = false;
    std::optional<QString> hdrFormat = std::nullopt;
    bool subtitle = false;
    qint64 size = 0;
    std::optional<double> score = std::nullopt;
};

// Starts from the shared helper's episode for the path and overwrites the fields that the figures
// are drawn from. Waiting for the upsert puts the row in place before the next statement of the
// test runs.
void addEpisode(AppDatabase& db, const Media& m)
{
    LibraryEpisode e = dbtest::libraryEpisode(m.path);
    e.resolution = m.resolution;
    e.videoCodec = m.codec;
    e.audioChannels = m.channels;
    e.isHdr = m.hdr;
    e.hdrFormat = m.hdrFormat;
    e.hasSubtitle = m.subtitle;
    e.fileSize = m.size;
    e.qualityScore = m.score;
    syncWait(db.upsertLibraryEpisode(e));
}

// Film counterpart of addEpisode. It stores the audio channels too, although films are left out of
// that breakdown: without stored values the test could not show that they are skipped.
void addMovie(AppDatabase& db, const Media& m)
{
    LibraryMovie f = dbtest::libraryMovie(m.path);
    f.resolution = m.resolution;
    f.videoCodec = m.codec;
    f.audioChannels = m.channels;
    f.isHdr = m.hdr;
    f.hdrFormat = m.hdrFormat;
    f.hasSubtitle = m.subtitle;
    f.fileSize = m.size;
    f.qualityScore = m.score;
    syncWait(db.upsertLibraryMovie(f));
}

// Inserts directly with SQL; `watchedAt` is in seconds since the epoch, not milliseconds as in the
// cache's time stamp. The values are bound in the order of the question marks, and `completed` is
// fixed at 0.
void addWatch(AppDatabase& db, const QString& type, qint64 watchedAt, qint64 seconds)
{
    Values args;
    args.push_back(Value(type));
    args.push_back(Value(watchedAt));
    args.push_back(Value(seconds));
    syncWait(db.runStatement(QStringLiteral("INSERT INTO watch_events (media_type, watched_at, play_duration_seconds, "
                                            "completed) VALUES (?, ?, ?, 0)"),
                             std::move(args)));
}

// Needs a query that yields at least one row, because front() on an empty list is undefined. COUNT
// and SUM without GROUP BY give exactly one row, even over an empty table.
qint64 sqlCount(AppDatabase& db, const QString& sql)
{
    const QueryResult r = syncWait(db.select(sql));
    return r.rows.front()[0].integer();
}

QStringList labels(const CountBreakdown& b)
{
    return b.labels();
}

// Collects log lines for as long as it lives, so a test creates it just before the step whose
// messages matter. The listener holds `this`, which ties the registration to this one object.
struct LogLines {
    LogLines()
        : id(addLogListener([this](const QString& l) {
              QMutexLocker lock(&mutex);
              lines << l;
          }))
    {}
    // The listener goes before the members are destroyed, so no later log line can reach a dead
    // list or mutex.
    ~LogLines() { removeLogListener(id); }
    bool contains(const QString& part)
    {
        QMutexLocker lock(&mutex);
        for (const QString& l : lines)
            if (l.contains(part))
                return true;
        return false;
    }
    // Members are initialised in declaration order, whatever the constructor lists. The mutex and
    // the list must stay above `id`, since registering the listener happens while `id` is
    // initialised and the listener uses both.
    QMutex mutex;
    QStringList lines;
    int id;
};

// Local time, so its epoch value depends on the machine's time zone. The tests therefore derive
// their stamps from this constant instead of writing epoch numbers down.
const QDateTime kStatsNow = QDateTime(QDate(2026, 6, 15), QTime(12, 0));

}  // namespace statstest

using namespace statstest;

TEST(StatsSummary, AnEmptyLibraryHasOnlyZerosAndEmptyBreakdowns)
{
    dbtest::StartupDatabase db;
    const StatsSummary s = syncWait(computeStatsSummary(*db, kStatsNow));
    EXPECT_EQ(s, StatsSummary());
}

// The figures of a small library on a real (encrypted) file, each checked
// against its own SQL count and the labelling rules of the breakdowns.
TEST(StatsSummary, FiguresAgreeWithTheRowsOfTheSameFile)
{
    dbtest::StartupDatabase db;
    addEpisode(*db, {"/tv/a.mkv", "1080p", "hevc", 6, true, "HDR10", true, 1000, 80.0});
    addEpisode(*db, {"/tv/b.mkv", "720p", std::nullopt, 2, true, std::nullopt, false, 500, std::nullopt});
    addEpisode(*db, {"/tv/c.mkv", std::nullopt, "h264", std::nullopt, false, "DV", false, 250, 40.0});
    addMovie(*db, {"/mv/x.mkv", "1080p", std::nullopt, 8, true, "DV", true, 4000, 60.0});
    addMovie(*db, {"/mv/y.mkv", "2160p", "av1", 6, false, std::nullopt, false, 9000, std::nullopt});
    // The recent window reaches back 30 * 86400 = 2592000 seconds and includes its edge. The first
    // event falls exactly on it and counts; the second, one second older, must be missing from
    // both the summary and the watch time.
    addWatch(*db, QStringLiteral("Episode"), kStatsNow.toSecsSinceEpoch() - 30LL * 86400, 100);       // exactly 30 days
    addWatch(*db, QStringLiteral("Episode"), kStatsNow.toSecsSinceEpoch() - 30LL * 86400 - 1, 1000);  // a second older
    addWatch(*db, QStringLiteral("Movie"), kStatsNow.toSecsSinceEpoch() - 60, 7);

    const StatsSummary s = syncWait(computeStatsSummary(*db, kStatsNow));

    EXPECT_EQ(s.episodeCount, sqlCount(*db, QStringLiteral("SELECT COUNT(*) FROM library_episodes")));
    EXPECT_EQ(s.movieCount, sqlCount(*db, QStringLiteral("SELECT COUNT(*) FROM library_movies")));
    EXPECT_EQ(s.episodeTotalBytes, sqlCount(*db, QStringLiteral("SELECT SUM(file_size) FROM library_episodes")));
    // 4000 + 9000 from the two films.
    EXPECT_EQ(s.movieTotalBytes, 13000);
    EXPECT_EQ(s.episodeHdrCount,
              sqlCount(*db, QStringLiteral("SELECT COUNT(*) FROM library_episodes WHERE is_hdr = 1")));
    EXPECT_EQ(s.episodeSubCount, 1);
    EXPECT_EQ(s.movieSubCount, 1);
    EXPECT_EQ(s.movieHdrCount, 1);

    // Labels in the order SQLite groups them; a shared label sums; a film-only
    // label comes after the episode labels.
    EXPECT_EQ(labels(s.resolutionBreakdown), (QStringList{"Unknown", "1080p", "720p", "2160p"}));
    // One episode (a.mkv) and one film (x.mkv) share the label. "Unknown" leads the list above
    // because SQLite sorts NULL before text; the word itself would sort after the digits.
    EXPECT_EQ(s.resolutionBreakdown.value("1080p"), 2);
    EXPECT_EQ(s.resolutionBreakdown.total(), s.episodeCount + s.movieCount);
    // One from each table: b.mkv and x.mkv have no codec.
    EXPECT_EQ(s.codecBreakdown.value("Unknown"), 2);
    // Only HDR rows, a missing format labelled "HDR"; the non-HDR "DV" episode is left out.
    EXPECT_EQ(s.hdrFormatBreakdown.value("HDR"), 1);
    // This one is the film x.mkv. With "HDR10" from a.mkv and "HDR" from b.mkv the total is 3,
    // matching two HDR episodes and one HDR film.
    EXPECT_EQ(s.hdrFormatBreakdown.value("DV"), 1);
    EXPECT_EQ(s.hdrFormatBreakdown.total(), s.episodeHdrCount + s.movieHdrCount);
    // Films never count towards audio channels.
    EXPECT_EQ(labels(s.audioChannelBreakdown), (QStringList{"Unknown", "2", "6"}));
    EXPECT_EQ(s.audioChannelBreakdown.total(), s.episodeCount);
    // Bytes add up across both tables: 1000 from a.mkv and 4000 from x.mkv.
    EXPECT_EQ(s.storageByResolution.value("1080p"), 5000);
    EXPECT_EQ(s.storageByResolution.value("Unknown"), 250);
    // The helpers set no verdict, match status or integrity, so all five rows fall under the
    // fallback label. It is lower case for the verdict and capitalised for the other two.
    EXPECT_EQ(s.qualityVerdictBreakdown.value("unknown"), 5);
    EXPECT_EQ(s.matchStatusBreakdown.value("Unknown"), 5);
    EXPECT_EQ(s.integrityBreakdown.value("Unknown"), 5);
    // No label for a resolution whose rows all lack a score.
    EXPECT_EQ(s.avgQualityByResolution.labels(), (QStringList{"Unknown", "1080p"}));
    // The mean of 80 for the episode and 60 for the film. The rows at 720p and 2160p have no score
    // and so give no label, rather than an average of 0.
    EXPECT_DOUBLE_EQ(s.avgQualityByResolution.value("1080p"), 70.0);
    EXPECT_EQ(s.recentWatchSummary.value("Episode"), 1);
    EXPECT_EQ(s.recentWatchSummary.value("Movie"), 1);
    // 100 + 7 seconds; the 1000 seconds of the event outside the window are not added.
    EXPECT_EQ(s.totalWatchTimeSeconds, 107);
    EXPECT_EQ(s.snapshotCount, 0);
}

TEST(StatsSummary, JsonKeepsEveryFieldAndItsOrder)
{
    StatsSummary s;
    s.episodeCount = 3;
    // 2 to the power of 40 does not fit in 32 bits, so a narrowing anywhere on the way through
    // JSON would show up in the comparison.
    s.movieTotalBytes = 1LL << 40;
    s.resolutionBreakdown.add("720p", 2);
    s.resolutionBreakdown.add("1080p", 1);
    s.avgQualityByResolution.add("720p", 61.5);
    s.snapshotCount = 9;
    const Json j = s.toJson();
    // A field added to or dropped from the JSON changes this number. It is an ASSERT because the
    // checks below step to the first and last entry, which an empty object does not have.
    ASSERT_EQ(j.size(), 23u);
    EXPECT_EQ(j.begin().key(), "episodeCount");
    EXPECT_EQ((--j.end()).key(), "snapshotCount");
    EXPECT_EQ(StatsSummary::fromJson(j), s);
    // Goes through text as well. "720p" was added before "1080p", so a parser or container that
    // sorts its keys would turn the order round.
    EXPECT_EQ(StatsSummary::fromJson(Json::parse(j.dump())).resolutionBreakdown.labels(),
              (QStringList{"720p", "1080p"}));
}

TEST(StatsSummary, ReadingJsonTruncatesDefaultsAndRefusesWrongKinds)
{
    struct Case {
        const char* text;
        bool fails;
        qint64 episodes;
        qint64 hd;
    };
    // Absent and null both read as zero or empty, and fractions are cut off rather than rounded:
    // 4.9 gives 4 and 2.7 gives 2. Text is refused even when it holds digits, inside a breakdown
    // too, as is an array where an object belongs.
    const Case cases[] = {
        {R"({})", false, 0, 0},
        {R"({"episodeCount": null, "resolutionBreakdown": null})", false, 0, 0},
        {R"({"episodeCount": 4.9, "resolutionBreakdown": {"1080p": 2.7}})", false, 4, 2},
        {R"({"episodeCount": "4"})", true, 0, 0},
        {R"({"resolutionBreakdown": [1]})", true, 0, 0},
        {R"({"resolutionBreakdown": {"1080p": "2"}})", true, 0, 0},
        {R"([1, 2])", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Json j = Json::parse(c.text);
        // The expected numbers of a failing case are placeholders and are not compared.
        if (c.fails) {
            EXPECT_ANY_THROW(StatsSummary::fromJson(j));
            continue;
        }
        const StatsSummary s = StatsSummary::fromJson(j);
        EXPECT_EQ(s.episodeCount, c.episodes);
        EXPECT_EQ(s.resolutionBreakdown.value("1080p"), c.hd);
    }
}

TEST(StatsCache, ReadsWhatItWroteAndTreatsDamageAsNoCache)
{
    test::TempDir dir;
    QDateTime now = kStatsNow;
    // The clock is passed in by reference, so `now` has to outlive the cache, and the stamp
    // written below is known exactly.
    StatsCacheService cache(dir.path(), [&now] { return now; });
    EXPECT_FALSE(cache.read());
    EXPECT_FALSE(cache.isFresh());

    StatsSummary s;
    s.movieCount = 2;
    cache.write(s.toJson());
    const std::optional<Json> back = cache.read();
    ASSERT_TRUE(back);
    // Writing adds the stamp, in milliseconds, to the JSON it is given. The summary's reader must
    // put up with this extra key, as the last check of this group shows.
    EXPECT_EQ((*back)["_cachedAt"].get<qint64>(), kStatsNow.toMSecsSinceEpoch());
    EXPECT_FALSE(back->contains("schema"));
    EXPECT_EQ(StatsSummary::fromJson(*back).movieCount, 2);

    struct Damage {
        QByteArray text;
        bool logged;
    };
    // Empty or blank text counts quietly as no cache. Cut-off JSON and valid JSON that is not an
    // object are also no cache, but leave an error line in the log.
    const Damage damages[] = {{"", false}, {"  \n", false}, {"{\"episodeCount\": 1", true}, {"[1]", true}};
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.text.toStdString());
        QFile f(cache.filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(d.text);
        // Closing flushes the text to disk before the cache opens the same path.
        f.close();
        // A new collector for each case keeps an earlier case's error line from satisfying this
        // one.
        LogLines log;
        EXPECT_FALSE(cache.read());
        EXPECT_FALSE(cache.isFresh());
        EXPECT_EQ(log.contains("StatsCacheService.read error: "), d.logged);
    }
}

TEST(StatsCache, InvalidateRemovesTheFileAndLogsWhatItCouldNotRemove)
{
    test::TempDir dir;
    StatsCacheService cache(dir.path());
    {
        LogLines log;
        cache.invalidate();  // no file: nothing to do, nothing to say
        EXPECT_FALSE(log.contains("StatsCacheService.invalidate error: "));
    }
    StatsSummary s;
    cache.write(s.toJson());
    ASSERT_TRUE(QFile::exists(cache.filePath()));
    // Besides being checked itself, this removal frees the path: the directory made below could
    // not be created over an existing file.
    cache.invalidate();
    EXPECT_FALSE(QFile::exists(cache.filePath()));

    // Something that cannot be removed as a file stands at the cache's path.
    ASSERT_TRUE(QDir().mkpath(cache.filePath() + QStringLiteral("/held")));
    LogLines log;
    cache.invalidate();
    EXPECT_TRUE(log.contains("StatsCacheService.invalidate error: "));
}

TEST(StatsCache, FreshForThirtyMinutesAfterItsTimeStamp)
{
    test::TempDir dir;
    QDateTime now = kStatsNow;
    StatsCacheService cache(dir.path(), [&now] { return now; });
    struct Case {
        const char* stamp;  // the `_cachedAt` text, or none
        qint64 minutesLater;
        bool fresh;
    };
    const QByteArray stamp = QByteArray::number(kStatsNow.toMSecsSinceEpoch());
    const Case cases[] = {
        {"stamp", 29, true}, {"stamp", 31, false}, {nullptr, 0, false}, {"\"1\"", 0, false}, {"1.5", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp ? c.stamp : "none");
        QByteArray text = "{\"episodeCount\": 1";
        if (c.stamp)
            text += ", \"_cachedAt\": " + (QByteArray(c.stamp) == "stamp" ? stamp : QByteArray(c.stamp));
        text += "}";
        QFile f(cache.filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        // Moves the clock of the existing cache, which reads `now` through the reference. The
        // cases at 29 and 31 minutes lie on either side of the limit; those with no stamp, a text
        // or a fraction are not fresh even with the clock unmoved.
        now = kStatsNow.addSecs(c.minutesLater * 60);
        EXPECT_EQ(cache.isFresh(), c.fresh);
    }
}

namespace statstest {

// A provider scope over a real database and a cache folder of its own.
struct StatsScope {
    StatsScope()
    {
        db::AppDatabase* raw = &*database;
        // The empty deleter leaves ownership with the `database` member; a normal shared_ptr would
        // delete the object a second time.
        providers.database.install(std::shared_ptr<AppDatabase>(raw, [](AppDatabase*) {}));
    }
    // Disposes the providers while the database, the cache and the loader they work with still
    // exist.
    ~StatsScope() { providers.dispose(); }
    StatsSummary read() { return *syncWait(providers.statsSummary().read()); }

    // The order of the members matters. Later ones refer to earlier ones, and destruction runs
    // backwards, so the database goes last. The cache's clock reads `now` through `this`, so a
    // scope has to stay where it was built.
    dbtest::StartupDatabase database;
    test::TempDir dir;
    QDateTime now = kStatsNow;
    std::shared_ptr<StatsCacheService> cache = std::make_shared<StatsCacheService>(dir.path(), [this] { return now; });
    CachedStatsLoader summaries{cache};
    DatabaseProviders providers{summaries};
    LibraryStats stats{providers, cache};
};

}  // namespace statstest

TEST(StatsProvider, ShowsTheCacheAtOnceAndRenewsItWhenStale)
{
    StatsScope scope;
    addEpisode(*scope.database, {"/tv/a.mkv"});
    // No cache: computed and written.
    EXPECT_EQ(scope.read().episodeCount, 1);
    EXPECT_TRUE(scope.stats.cache().read());

    // A fresh cache is shown as it stands, even though the rows changed.
    addEpisode(*scope.database, {"/tv/b.mkv"});
    scope.now = kStatsNow.addSecs(29 * 60);
    // Drops the held value so that the next read goes through the loader again. At 29 minutes the
    // loader finds the cache still fresh and answers 1, though the table now has two rows.
    scope.providers.statsSummary().invalidate();
    EXPECT_EQ(scope.read().episodeCount, 1);

    // A stale one is shown first; the renewal then rebuilds the entry.
    scope.now = kStatsNow.addSecs(31 * 60);
    bool rebuilt = false;
    QObject::connect(&scope.providers.statsSummary(), &FutureProviderBase::invalidated, [&rebuilt] { rebuilt = true; });
    scope.providers.statsSummary().invalidate();
    // Cleared after the manual invalidate, so that only the signal caused by the renewal can set
    // it.
    rebuilt = false;
    EXPECT_EQ(scope.read().episodeCount, 1);
    // The renewal runs after the read has returned its stale value, so the event loop has to turn
    // before the signal can arrive.
    dbtest::spinUntil([&rebuilt] { return rebuilt; });
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(scope.read().episodeCount, 2);
}

TEST(StatsProvider, AWronglyTypedCacheIsRebuiltWithTheErrorLogged)
{
    StatsScope scope;
    addMovie(*scope.database, {"/mv/a.mkv"});
    QFile f(scope.stats.cache().filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Well-formed JSON that the cache itself can read; the text in place of a number only fails
    // when the summary is built from it. The count must then come from the database.
    f.write("{\"episodeCount\": \"many\", \"_cachedAt\": 1}");
    f.close();
    LogLines log;
    EXPECT_EQ(scope.read().movieCount, 1);
    EXPECT_TRUE(log.contains("StatsSummary cache parse error, rebuilding: "));
}

TEST(StatsProvider, RefreshRebuildsOnlyWhatWasReadAndNeverFails)
{
    {
        test::TempDir dir;
        const auto cache = std::make_shared<StatsCacheService>(dir.path());
        CachedStatsLoader summaries(cache);
        // No database is installed here, so the refresh has nothing to compute from. It must still
        // finish without throwing, leave a log line and write no cache.
        DatabaseProviders bare(summaries);
        LibraryStats stats(bare, cache);
        LogLines log;
        syncWait(stats.refreshStatsCache());
        EXPECT_TRUE(log.contains("refreshStatsCache skipped (container/DB unavailable): "));
        EXPECT_FALSE(stats.cache().read());
    }
    StatsScope scope;
    EXPECT_EQ(scope.read().episodeCount, 0);
    addEpisode(*scope.database, {"/tv/a.mkv"});
    syncWait(scope.stats.refreshStatsCache());
    EXPECT_TRUE(scope.providers.statsSummary().holdsValue() == false);
    // Nothing has read this provider, and the refresh must not start it.
    EXPECT_FALSE(scope.providers.libraryChanges().holdsValue());
    // The clock has not moved since the first read cached a count of 0. Getting 1 shows that the
    // refresh did not leave that still fresh cache to answer.
    EXPECT_EQ(scope.read().episodeCount, 1);
}
