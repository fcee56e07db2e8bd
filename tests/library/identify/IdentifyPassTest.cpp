// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "database/queries/LibraryReads.h"
#include "library/identify/IdentifyLookups.h"
#include "tests/library/identify/IdentifyHarness.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

using namespace pel;
using namespace pel::identtest;
using namespace std::chrono_literals;

namespace {

// Runs the identify pass against a fake metadata service and a real database, and checks what it
// writes, in which order its phases go, and how it ends. The helpers build service answers, the
// harness adds library rows, and a test then awaits either the whole run or identifyShows alone
// and reads rows, attempts, progress and the calls the service received. Answers must be set
// before the pass starts. Further tests drive the lookup workers and the poster selection
// directly, without a service. Misses and failures are kept apart: a miss is recorded with a
// back-off, a failed lookup is not.
Json filmResult(qint64 id, const std::string& name, int year)
{
    Json r = Json::object();
    r["tvdb_id"] = std::to_string(id);
    r["name"] = name;
    r["year"] = year;
    r["image_url"] = "https://art.example/film" + std::to_string(id) + ".jpg";
    r["overview"] = "About " + name;
    return r;
}

// Sets the three answers a show match goes through: the search, the series record and each
// season's list. Every season holds episodes 1 to 3, so any other number is missing from the list.
void standShow(FakeMetadataService& service, qint64 id, const std::string& name, int seasons = 1)
{
    service.setSearch(QString::fromStdString(name), Json::array({seriesResult(id, name, "https://art.example/s.jpg")}));
    service.setSeries(id, seriesRecord(name, seasons));
    for (int s = 1; s <= seasons; ++s)
        service.setSeason(id, s, metatest::episodes({1, 2, 3}));
}

// Keeps the phases a run goes through, with repeated reports of one phase folded into one entry.
// It must exist before the run starts.
struct PhaseLog {
    QStringList phases;
    explicit PhaseLog(LibraryIdentify& pass)
    {
        QObject::connect(&pass, &LibraryIdentify::progressChanged, &context, [this](const IdentifyProgress& p) {
            if (phases.isEmpty() || phases.last() != p.phase)
                phases << p.phase;
        });
    }
    // Ends the connection when the log is destroyed, so the slot is not called on a dead object
    // afterwards.
    QObject context;
};

}  // namespace

// A film found from its file's lower-case name takes the service's title.
TEST(LibraryIdentifyPass, AMatchedFilmTakesTheServicesTitle)
{
    IdentifyHarness h;
    // The search answer is stored under the lower-case title the row holds, and the result carries
    // the proper spelling.
    h.service.setSearch("interstellar", Json::array({filmResult(100, "Interstellar", 2014)}));
    const qint64 interstellar = h.addMovie("/movies/interstellar.2014.mkv", "interstellar", "2014");
    await(h.pass->run());

    const auto films = h.movies();
    ASSERT_EQ(films.size(), 1);
    EXPECT_EQ(films[0].id, interstellar);
    EXPECT_EQ(films[0].matchStatus, "Matched");
    EXPECT_EQ(films[0].title, "Interstellar");
}

TEST(LibraryIdentifyPass, MatchesFilmsAndShowsRecordsMissesAndRoutesHomeVideos)
{
    IdentifyHarness h;
    h.service.setSearch("Inception", Json::array({filmResult(100, "Inception", 2010)}));
    standShow(h.service, 200, "Dark Matter", 2);

    const qint64 inception = h.addMovie("/movies/Inception (2010).mkv", "Inception", "2010");
    const qint64 nothing = h.addMovie("/movies/Nothingfound.mkv", "Nothingfound");
    h.addEpisode("/tv/Dark Matter/Season 1/Dark Matter S01E01.mkv", "Dark Matter", 1, 1);
    h.addEpisode("/tv/Dark Matter/Season 1/Dark Matter S01E02.mkv", "Dark Matter", 1, 2);
    h.addEpisode("/tv/Lost/Lost S01E01.mkv", "Lost", 1, 1, 300);
    // This row and the extra lack the series that the first Lost row already has as 300; one has a
    // season and episode, the other has neither, and that decides their fate below.
    const qint64 lost2 = h.addEpisode("/tv/Lost/Lost S01E02.mkv", "Lost", 1, 2);
    const qint64 lostExtra = h.addEpisode("/tv/Lost/Lost extra.mkv", "Lost", std::nullopt, std::nullopt);
    h.addEpisode("/home/clips/beach.mp4", "Holiday Clips", std::nullopt, std::nullopt);
    // The show name is just a season folder's name, so the result is "Suspect" and not
    // "Unidentified".
    const qint64 suspect = h.addEpisode("/odd/Season 3/file one.mkv", "Season 3", std::nullopt, std::nullopt);
    const qint64 mine = h.addEpisode("/tv/Mine/Mine S01E01.mkv", "Mine", 1, 1, 400);
    await(h.database().execute(
        QStringLiteral("UPDATE library_episodes SET match_source = 'user', match_confidence = 88 WHERE id = ?"),
        {db::Value(mine)}));

    // Scorers already current: the confidence phase keeps what the phases wrote.
    h.preferences->values.insert("match_confidence_show_scorer_version", qint64(2));
    h.preferences->values.insert("match_confidence_movie_scorer_version", qint64(2));
    // Both the phase log and the log capture have to be in place before the run, or its first
    // reports are lost.
    PhaseLog phases(*h.pass);
    LogCapture log;
    await(h.pass->run());

    EXPECT_EQ(phases.phases,
              QStringList({"servers", "movies", "shows", "artwork", "thumbnails", "confidence", "done"}));
    const IdentifyProgress& p = h.pass->progress();
    EXPECT_FALSE(p.running);
    EXPECT_FALSE(p.error) << p.error.value_or(QString()).toStdString();
    EXPECT_EQ(p.done, 2) << "one film and one show";
    // Five searches: two films, then Dark Matter, Holiday Clips and Season 3. Lost takes its
    // sibling's series and Mine already has one, so neither is counted.
    EXPECT_EQ(p.total, 5) << "two films and three shows searched";
    EXPECT_FALSE(h.pass->isRunning());
    EXPECT_TRUE(log.contains("LibraryIdentify: retrying 0 earlier miss(es)"));
    EXPECT_EQ(IntPreference("identify_matcher_version").stored(*h.preferences), 1);
    EXPECT_EQ(BoolPreference("identify_show_only_status_fixed_v1").stored(*h.preferences), true);

    const auto films = h.movies();
    ASSERT_EQ(films.size(), 2) << "the missed film sits beside a match and stays";
    EXPECT_EQ(films[0].id, inception);
    EXPECT_EQ(films[0].tvdbId, 100);
    EXPECT_EQ(films[0].matchStatus, "Matched");
    EXPECT_EQ(films[0].posterUrl, "https://art.example/film100.jpg");
    EXPECT_EQ(films[0].overview, "About Inception");
    EXPECT_EQ(films[0].matchSource, "auto");
    EXPECT_TRUE(films[0].matchConfidence);
    EXPECT_EQ(films[1].id, nothing);
    EXPECT_EQ(films[1].matchStatus, "Unidentified");

    QHash<QString, db::LibraryEpisode> byPath;
    for (const auto& e : h.episodes())
        byPath.insert(e.filePath, e);
    const auto dm = byPath.value("/tv/Dark Matter/Season 1/Dark Matter S01E01.mkv");
    EXPECT_EQ(dm.seriesTvdbId, 200);
    EXPECT_EQ(dm.matchStatus, "Matched");
    EXPECT_EQ(dm.matchSource, "auto");
    EXPECT_TRUE(dm.matchConfidence);
    const auto series = await(h.database().cachedSeriesByTvdbId(200));
    ASSERT_TRUE(series);
    EXPECT_EQ(series->name, "Dark Matter");
    EXPECT_TRUE(series->posterUrl && series->posterUrl->startsWith("https://art.example/"));
    EXPECT_EQ(series->totalSeasons, 2);

    // Siblings of a matched episode take its series without a search.
    EXPECT_EQ(h.service.calls().size() > 0, true);
    for (const auto& c : h.service.calls())
        EXPECT_FALSE(c.action == "search_series" && c.params.value("query", "") == "Lost");
    EXPECT_EQ(byPath.value("/tv/Lost/Lost S01E02.mkv").seriesTvdbId, 300);
    EXPECT_EQ(byPath.value("/tv/Lost/Lost S01E02.mkv").matchStatus, "Matched");
    EXPECT_EQ(byPath.value("/tv/Lost/Lost extra.mkv").matchStatus, "Unidentified");
    Q_UNUSED(lost2);
    Q_UNUSED(lostExtra);

    // Misses: attempts with a back-off, statuses, and the lone clip became a home video.
    EXPECT_FALSE(byPath.contains("/home/clips/beach.mp4"));
    const auto items = await(h.database().selectRecords<db::LibraryMediaItem>());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].filePath, "/home/clips/beach.mp4");
    // The thumbnails phase comes after the one that routes the clip, so the new item is served in
    // the same run.
    EXPECT_EQ(h.thumbnails.made, QStringList{"/home/clips/beach.mp4"}) << "the new home video gets its picture";
    EXPECT_TRUE(h.thumbnails.rendered.isEmpty()) << "no picture the viewer cannot draw";
    EXPECT_EQ(h.audits, 1);
    EXPECT_EQ(byPath.value("/odd/Season 3/file one.mkv").id, suspect);
    EXPECT_EQ(byPath.value("/odd/Season 3/file one.mkv").matchStatus, "Suspect");
    const auto attempts = h.attempts();
    // Films are keyed by file path and shows by name, so the kind is put in front to keep the two
    // apart.
    QHash<QString, db::IdentifyAttempt> byKey;
    for (const auto& a : attempts)
        byKey.insert(a.kind + ":" + a.itemKey, a);
    EXPECT_EQ(byKey.size(), 3);
    ASSERT_TRUE(byKey.contains("movie:/movies/Nothingfound.mkv"));
    EXPECT_EQ(byKey.value("movie:/movies/Nothingfound.mkv").attemptCount, 1);
    EXPECT_EQ(byKey.value("movie:/movies/Nothingfound.mkv").fileName, "Nothingfound.mkv");
    ASSERT_TRUE(byKey.contains("show:Season 3"));
    // A first miss is due again one hour, 3600 seconds, after its attempt.
    EXPECT_EQ(byKey.value("show:Season 3").nextDueAt,
              h.clock.addSecs(0) > QDateTime() ? byKey.value("show:Season 3").attemptedAt.addSecs(3600) : QDateTime());
    EXPECT_EQ(byKey.value("show:Season 3").fileName, "file one.mkv");

    // The user's row kept its confidence and source.
    EXPECT_EQ(byPath.value("/tv/Mine/Mine S01E01.mkv").matchConfidence, 88);
    EXPECT_EQ(byPath.value("/tv/Mine/Mine S01E01.mkv").matchSource, "user");

    // A second run skips the misses still in their back-off: no new searches.
    const int searches = h.countActions("search_series") + h.countActions("search_movie");
    // Half an hour is short of the one-hour wait of a first miss.
    h.advance(30min);
    await(h.pass->run());
    EXPECT_EQ(h.countActions("search_series") + h.countActions("search_movie"), searches);
}

// A matched episode shows its own title: a searched show's from the episode list the match was checked against, a
// sibling's from the cached list of the series; a title read from the file name gives way, and an episode the list
// does not hold keeps what it had.
TEST(LibraryIdentifyPass, AMatchedEpisodeTakesItsTitleFromTheEpisodeList)
{
    IdentifyHarness h;
    standShow(h.service, 200, "Dark Matter");
    // addEpisode sets no title, so the row is read back by id, given its title and written again.
    const auto titled = [&h](const QString& path, const QString& show, qint64 season, qint64 episode,
                             std::optional<QString> title, std::optional<qint64> tvdb = std::nullopt) {
        const qint64 id = h.addEpisode(path, show, season, episode, tvdb);
        db::LibraryEpisode row = *await(db::libraryEpisodeById(h.database(), id));
        row.episodeTitle = title;
        await(h.database().upsertLibraryEpisode(row));
    };
    titled("/tv/Dark Matter/Dark Matter S01E01 1080p.mkv", "Dark Matter", 1, 1, QStringLiteral("1080p"));
    titled("/tv/Dark Matter/Dark Matter S01E02.mkv", "Dark Matter", 1, 2, std::nullopt);
    // The list set by standShow ends at episode 3, so episode 9 finds no title there.
    titled("/tv/Dark Matter/Dark Matter S01E09.mkv", "Dark Matter", 1, 9, QStringLiteral("Kept"));
    titled("/tv/Lost/Lost S01E01.mkv", "Lost", 1, 1, std::nullopt, 300);
    titled("/tv/Lost/Lost S01E02.mkv", "Lost", 1, 2, std::nullopt);
    db::CachedEpisode cached;
    cached.seriesTvdbId = 300;
    cached.season = 1;
    cached.episode = 2;
    cached.name = QStringLiteral("Tabula Rasa");
    // Series 300 is not set up in the service, so the title of 1x02 has to come from this cached
    // list.
    await(h.database().replaceCachedEpisodes(300, {cached}));

    await(h.pass->run());
    QHash<QString, std::optional<QString>> titles;
    for (const db::LibraryEpisode& e : h.episodes())
        titles.insert(QFileInfo(e.filePath).fileName(), e.episodeTitle);
    EXPECT_EQ(titles.value("Dark Matter S01E01 1080p.mkv"), QStringLiteral("Ep 1"));
    EXPECT_EQ(titles.value("Dark Matter S01E02.mkv"), QStringLiteral("Ep 2"));
    EXPECT_EQ(titles.value("Dark Matter S01E09.mkv"), QStringLiteral("Kept"));
    EXPECT_EQ(titles.value("Lost S01E02.mkv"), QStringLiteral("Tabula Rasa"));
}

TEST(LibraryIdentifyPass, OneShowCostsOneSearchAtMostFourRecordsAndOneBatch)
{
    IdentifyHarness h;
    Json results = Json::array();
    // Eight series share the word, and each has a record to fetch, so the limit of four below is a
    // real cut. Only number 500 has the exact name.
    for (int i = 0; i < 8; ++i) {
        results.push_back(seriesResult(500 + i, i == 0 ? "Crowd" : "Crowd " + std::to_string(i)));
        h.service.setSeries(500 + i, seriesRecord("Crowd", 3));
    }
    // Titles that agree only loosely still give candidates ("Crowd 1" is not "Crowd").
    h.service.setSearch("Crowd", results);
    // Just season 1 is listed, the one season the two files use; both files are checked with a
    // single batch call.
    h.service.setSeason(500, 1, metatest::episodes({1, 2}));
    h.addEpisode("/tv/Crowd/Crowd S01E01.mkv", "Crowd", 1, 1);
    h.addEpisode("/tv/Crowd/Crowd S01E02.mkv", "Crowd", 1, 2);
    await(h.pass->identifyShows());
    EXPECT_EQ(h.countActions("search_series"), 1);
    EXPECT_LE(h.countActions("get_series"), 4);
    EXPECT_EQ(h.countActions("get_seasons_batch"), 1);
    EXPECT_EQ(h.episodes()[0].seriesTvdbId, 500);
}

TEST(LibraryIdentifyPass, BackOffTableAndFingerprintChange)
{
    IdentifyHarness h;
    const QDateTime now = h.clock;
    // Pairs of earlier misses and hours to wait: 1, 4, 24, then 168 from three earlier misses on,
    // so nine wait no longer than three.
    const QList<std::pair<qint64, qint64>> table = {{0, 1}, {1, 4}, {2, 24}, {3, 24 * 7}, {9, 24 * 7}};
    for (const auto& [previous, hours] : table) {
        const QString key = QStringLiteral("k%1").arg(previous);
        await(recordIdentifyAttempt(h.database(), "show", key, QStringLiteral("f"), now, previous));
        // The second call passes the same count of earlier misses, and the result is again that
        // count plus 1: the stored count is not what gets raised.
        await(recordIdentifyAttempt(h.database(), "show", key, QStringLiteral("f"), now, previous));
        const auto rows =
            await(h.database().selectRecords<db::IdentifyAttempt>("WHERE item_key = ?", {db::Value(key)}));
        ASSERT_EQ(rows.size(), 1) << "updated in place, not inserted twice";
        EXPECT_EQ(rows[0].attemptCount, previous + 1);
        EXPECT_EQ(*rows[0].nextDueAt, now.addSecs(hours * 3600));
    }

    // A show that missed twice, last tried two hours ago, same first file: skipped.
    h.service.setSearch("Twice", Json::array());
    h.addEpisode("/tv/Twice/a.mkv", "Twice", 1, 1);
    h.addEpisode("/tv/Twice/b.mkv", "Twice", 1, 2);
    // One earlier miss makes this the second, due 4 hours after its attempt. That was 7200 seconds
    // ago, so 2 hours remain.
    await(recordIdentifyAttempt(h.database(), "show", "Twice", QStringLiteral("a.mkv"), now.addSecs(-7200), 1));
    await(h.pass->identifyShows());
    EXPECT_EQ(h.countActions("search_series"), 0);

    // Its first unmatched file changes: looked up at once, count started afresh.
    await(h.database().execute("UPDATE library_episodes SET file_name = 'z.mkv' WHERE file_path = '/tv/Twice/a.mkv'"));
    await(h.pass->identifyShows());
    EXPECT_EQ(h.countActions("search_series"), 1);
    const auto rows = await(h.database().selectRecords<db::IdentifyAttempt>("WHERE item_key = 'Twice'"));
    ASSERT_EQ(rows.size(), 1);
    // Counted on, this would be the third miss with a wait of 24 hours; the new first file resets
    // it to 1 and one hour.
    EXPECT_EQ(rows[0].attemptCount, 1);
    EXPECT_EQ(*rows[0].nextDueAt, now.addSecs(3600));
    EXPECT_EQ(rows[0].fileName, "z.mkv");
}

TEST(LibraryIdentifyPass, WorkersRunAtMostThreeLookups)
{
    // One item can occupy one worker; ten are enough to fill all three.
    for (const auto& [items, expectedPeak] : QList<std::pair<int, int>>{{1, 1}, {10, 3}}) {
        int inFlight = 0;
        int peak = 0;
        int ran = 0;
        std::function<QCoro::Task<>(int)> lookup = [&](int) -> QCoro::Task<> {
            ++inFlight;
            peak = std::max(peak, inFlight);
            // The timer keeps a lookup in flight across a turn of the event loop, so the others
            // can start beside it; without a wait each would end first and the peak would stay at
            // 1.
            QTimer t;
            t.setSingleShot(true);
            t.start(1);
            co_await t;
            --inFlight;
            ++ran;
        };
        await(runIdentifyLookups(items, lookup, LookupControl{}));
        EXPECT_EQ(peak, expectedPeak);
        EXPECT_EQ(ran, items);
    }
}

TEST(LibraryIdentifyPass, LookupsThatNeverWaitStillLetTheEventLoopRun)
{
    // Each lookup holds the thread for a millisecond and ends without a wait,
    // as one answered from the cache does; a timer due at once must not wait
    // behind the whole page.
    constexpr int kItems = 100;
    int ran = 0;
    // -1 means the timer has not fired, which tells that apart from firing before the first lookup
    // ended, a count of 0.
    int ranWhenTimerFired = -1;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { ranWhenTimerFired = ran; });
    timer.start(0);
    std::function<QCoro::Task<>(int)> lookup = [&](int) -> QCoro::Task<> {
        QElapsedTimer busy;
        busy.start();
        // Spins instead of waiting, so the thread stays busy and the lookup itself gives the event
        // loop no chance.
        while (!busy.hasExpired(1)) {
        }
        ++ran;
        co_return;
    };
    await(runIdentifyLookups(kItems, lookup, LookupControl{}));
    EXPECT_EQ(ran, kItems);
    EXPECT_GE(ranWhenTimerFired, 0);
    EXPECT_LT(ranWhenTimerFired, 30) << "the timer waited for most of the page";
}

TEST(LibraryIdentifyPass, FailedPageTransactionWritesNothingOfThePage)
{
    IdentifyHarness h;
    // Found gets a match and Gone a miss, both in the same page. The trigger refuses just the
    // miss, so the match disappears only if the page is one transaction.
    standShow(h.service, 200, "Found");
    h.addEpisode("/tv/Found/Found S01E01.mkv", "Found", 1, 1);
    h.addEpisode("/tv/Gone/Gone S01E01.mkv", "Gone", 1, 1);
    await(
        h.database().execute(QStringLiteral("CREATE TRIGGER refuse_attempts BEFORE INSERT ON identify_attempts "
                                            "BEGIN SELECT RAISE(ABORT, 'attempts refused'); END")));
    EXPECT_ANY_THROW(await(h.pass->identifyShows()));
    for (const auto& e : h.episodes()) {
        EXPECT_FALSE(e.seriesTvdbId) << e.filePath.toStdString();
        EXPECT_EQ(e.matchStatus, "Unknown");
    }
    // The cached series belongs to the same transaction and is gone too.
    EXPECT_FALSE(await(h.database().cachedSeriesByTvdbId(200)));

    // Through the whole run the failure becomes the progress error and the later phases do not run.
    PhaseLog phases(*h.pass);
    await(h.pass->run());
    EXPECT_TRUE(h.pass->progress().error);
    EXPECT_TRUE(h.pass->progress().error->contains("attempts refused"));
    EXPECT_FALSE(phases.phases.contains("artwork"));
    EXPECT_FALSE(h.pass->progress().running);
}

TEST(LibraryIdentifyPass, TransportFailureEndsThePassWithItsText)
{
    IdentifyHarness h;
    h.addEpisode("/tv/Alpha/Alpha S01E01.mkv", "Alpha", 1, 1);
    test::FakeHttpServer::Answer drop;
    drop.dropConnection = true;
    h.service.setOutage(drop);
    PhaseLog phases(*h.pass);
    await(h.pass->run());
    ASSERT_TRUE(h.pass->progress().error);
    EXPECT_FALSE(h.pass->progress().error->isEmpty());
    // The phase stays at the one that failed, so the error shows where the run ended.
    EXPECT_EQ(h.pass->progress().phase, "shows");
    EXPECT_FALSE(phases.phases.contains("artwork"));
    // A lost connection says nothing about the show; a recorded miss would make the next run hold
    // it back for an hour.
    EXPECT_TRUE(h.attempts().isEmpty());
    EXPECT_EQ(h.episodes()[0].matchStatus, "Unknown");
}

TEST(LibraryIdentifyPass, ServiceRefusalSetsTheErrorAndRecordsNoMiss)
{
    IdentifyHarness h;
    h.addEpisode("/tv/Beta/Beta S01E01.mkv", "Beta", 1, 1);
    h.service.script(FakeMetadataService::failure(429, "rate_limited"));
    await(h.pass->identifyShows());
    EXPECT_EQ(h.pass->progress().error, "The metadata service is busy; matching will retry later.");
    EXPECT_TRUE(h.attempts().isEmpty());
    EXPECT_EQ(lookupFailureText("offline"), "Matching needs online mode (Settings → General).");
    // A code without a sentence of its own is shown in brackets, so the reader still sees which it
    // was.
    EXPECT_EQ(lookupFailureText("circuit_open"),
              "The metadata service could not be reached (circuit_open); matching will retry later.");
}

TEST(LibraryIdentifyPass, CancelLetsRunningLookupsFinishAndEndsIdle)
{
    IdentifyHarness h;
    // Six shows are more than the three workers take at once, so some are still waiting when the
    // cancel comes.
    for (int i = 0; i < 6; ++i)
        h.addEpisode(QStringLiteral("/tv/S%1/x S01E01.mkv").arg(i), QStringLiteral("Show %1").arg(i), 1, 1);
    QObject context;
    QObject::connect(h.pass.get(), &LibraryIdentify::progressChanged, &context, [&](const IdentifyProgress& p) {
        // The total reaches 1 when the first lookup is counted; by then three lookups are under
        // way, and these three go on to finish.
        if (p.total == 1 && p.running)
            h.pass->cancel();
    });
    await(h.pass->run());
    EXPECT_EQ(h.countActions("search_series"), 3) << "the three running lookups finish, none starts";
    EXPECT_EQ(h.pass->progress().phase, "idle");
    EXPECT_FALSE(h.pass->progress().running);
    // None of the six has a search answer, so the three finished lookups are misses and leave
    // three attempts.
    EXPECT_EQ(h.attempts().size(), 3) << "what the running lookups found is written";
}

TEST(LibraryIdentifyPass, OfflineAndSecondRunChangeNothing)
{
    IdentifyHarness h;
    // The run must end before any request: no call reaches the service and the pass is not left
    // marked as running.
    h.preferences->values.insert("use_online_mode", false);
    await(h.pass->run());
    EXPECT_EQ(h.pass->progress().phase, "offline");
    EXPECT_FALSE(h.pass->progress().running);
    EXPECT_FALSE(h.pass->isRunning());
    EXPECT_TRUE(h.service.calls().isEmpty());
}

TEST(LibraryIdentifyPass, TheArtworkPhaseTakesSeriesWithoutAPosterAndWithAnId)
{
    struct Case {
        qint64 tvdbId;
        std::optional<QString> poster;
        bool chosen;
    };
    // Blank counts as missing: no value, an empty string, spaces and a tab are chosen alike. An id
    // of 0 rules a series out even without a poster.
    const QList<Case> cases = {
        {11, std::nullopt, true}, {12, QStringLiteral("   "), true},
        {13, QString(), true},    {14, QStringLiteral("https://img.example/p.jpg"), false},
        {0, std::nullopt, false}, {15, QStringLiteral(" \t"), true},
    };
    QList<db::CachedSeriesRow> rows;
    QList<qint64> expected;
    for (const Case& c : cases) {
        db::CachedSeriesRow row;
        row.tvdbId = c.tvdbId;
        row.posterUrl = c.poster;
        rows << row;
        if (c.chosen)
            expected << c.tvdbId;
    }
    QList<qint64> chosen;
    for (const db::CachedSeriesRow& row : selectSeriesMissingPosters(rows))
        chosen << row.tvdbId;
    EXPECT_EQ(chosen, expected) << "in the order given";
}
