// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/log/Log.h"
#include "core/settings/PreferenceKey.h"
#include "jobs/maintenance/MovieOverviewBackfill.h"
#include "jobs/upkeep/OwnedJobBodies.h"
#include "tests/jobs/upkeep/OwnedJobWorld.h"
#include "tests/library/metadata/MetadataHarness.h"
#include "tests/library/scan/VideoRowFixture.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QSet>

using namespace pel;

namespace movie_backfill_test {

Json parse(const char* text)
{
    return Json::parse(text);
}

TEST(MovieOverviewBackfill, RecordReaders)
{
    struct Runtime {
        const char* record;
        std::optional<int> minutes;
    };
    for (const Runtime& c :
         {Runtime{R"({"runtime":112})", 112}, Runtime{R"({"runtime":" 112 "})", 112},
          Runtime{R"({"runtime":0,"runtime_minutes":95})", 95},
          Runtime{R"({"runtime":null,"runtimeMinutes":"88"})", 88}, Runtime{R"({"runtime":"1h 52m"})", std::nullopt},
          Runtime{R"({"runtime":-5})", std::nullopt}, Runtime{R"({"runtime":97.5})", std::nullopt},
          Runtime{R"({})", std::nullopt}})
        EXPECT_EQ(jsonRuntimeMinutes(parse(c.record)), c.minutes) << c.record;

    struct Genres {
        const char* record;
        std::optional<QString> json;
    };
    for (const Genres& c : {Genres{R"({"genres":[{"name":"  Science Fiction "},"Drama",{"name":""}]})",
                                   QStringLiteral(R"(["Science Fiction","Drama"])")},
                            Genres{R"({"genres":[{"name":" "},""]})", std::nullopt},
                            Genres{R"({"genres":"Drama"})", std::nullopt}, Genres{R"({})", std::nullopt}})
        EXPECT_EQ(jsonGenreNames(parse(c.record)), c.json) << c.record;

    EXPECT_EQ(jsonOverview(parse(R"({"overview":"  A heist.\n"})")), "A heist.");
    EXPECT_EQ(jsonOverview(parse(R"({"title":"x"})")), "");
}

// Films on a real SQLCipher file; the lookups go to the fake service through
// the real client unless a test puts its own lookup in front.
struct World {
    metatest::Harness h;
    MemoryPreferences& prefs = *h.preferences;

    World() { test::await(BoolPreference("onboarding_completed").store(prefs, true)); }
    db::AppDatabase& database() { return *h.db.database; }

    qint64 film(const QString& name, std::optional<qint64> tvdb, std::function<void(db::LibraryMovie&)> edit = {})
    {
        db::LibraryMovie row = test::videoRow<db::LibraryMovie>(QStringLiteral("/films/") + name + ".mkv");
        row.tvdbId = tvdb;
        if (edit)
            edit(row);
        return test::await(database().upsertLibraryMovie(row));
    }
    db::Values columns(qint64 id, const char* list = "overview, runtime_minutes, genres_json")
    {
        db::Values args;
        args.push_back(db::Value(id));
        const db::QueryResult r = test::await(database().select(
            QStringLiteral("SELECT %1 FROM library_movies WHERE id = ?").arg(QLatin1String(list)), std::move(args)));
        return r.rows.empty() ? db::Values{} : r.rows[0];
    }
    qint64 cursor() const { return MovieOverviewBackfill::kCursorKey.stored(prefs).value_or(-1); }
    MovieOverviewBackfill backfill(MovieOverviewBackfill::FilmLookup lookup = {})
    {
        return MovieOverviewBackfill(database(), prefs, lookup ? lookup : filmLookupOf(h.client.get()));
    }
};

QString text(const db::Value& v)
{
    return v.isNull() ? QStringLiteral("<null>") : v.isText() ? v.text() : QString::number(v.integer());
}

TEST(MovieOverviewBackfill, FillsWhatTheRecordsGiveAndLeavesTheRest)
{
    World w;
    w.h.service.setMovie(10, parse(R"({"overview":" A heist. ","runtime":170,"genres":[{"name":" Crime "},"Drama"]})"));
    w.h.service.setMovie(11, parse(R"({"runtime":"112"})"));
    w.h.service.setMovie(12, parse(R"({"overview":"Space."})"));
    w.h.service.setMovie(13, parse(R"({"title":"Nothing useful"})"));
    const qint64 heat = w.film("Heat", 10);
    const qint64 described = w.film("Described", 11, [](db::LibraryMovie& r) { r.overview = QStringLiteral("Kept."); });
    const qint64 space = w.film("Space", 12);
    const qint64 bare = w.film("Bare", 13);
    const qint64 unknown = w.film("Unknown", 14);  // the service has no record
    const qint64 zero = w.film("Zero", 0);
    const qint64 none = w.film("None", std::nullopt);
    const qint64 missing = w.film("Missing", 15, [](db::LibraryMovie& r) { r.isMissing = true; });
    const qint64 complete = w.film("Complete", 16, [](db::LibraryMovie& r) {
        r.overview = QStringLiteral("Done.");
        r.runtimeMinutes = 90;
        r.genresJson = QStringLiteral("[]");
    });

    LogCapture log;
    MovieOverviewBackfill backfill = w.backfill();
    EXPECT_EQ(test::await(backfill.run()), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("Movie description backfill: filled 3 movie(s)")))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(w.cursor(), 0);  // the second batch found nothing: the pass is over

    const auto row = [&w](qint64 id) {
        QStringList out;
        for (const db::Value& v : w.columns(id))
            out << text(v);
        return out;
    };
    EXPECT_EQ(row(heat), QStringList({"A heist.", "170", R"(["Crime","Drama"])"}));
    EXPECT_EQ(row(described), QStringList({"Kept.", "112", "[]"}));
    EXPECT_EQ(row(space), QStringList({"Space.", "<null>", "[]"}));
    EXPECT_EQ(row(bare), QStringList({"<null>", "<null>", "<null>"}));  // tried again next pass
    EXPECT_EQ(row(unknown), QStringList({"<null>", "<null>", "<null>"}));
    EXPECT_TRUE(log.contains(QStringLiteral("[PelProxy] getMovie(14) failed: ")));

    QSet<qint64> asked;
    for (const auto& call : w.h.service.calls()) {
        EXPECT_EQ(call.action, "get_movie");
        EXPECT_FALSE(call.params.contains("language"));
        asked << call.params["tvdb_id"].get<qint64>();
    }
    EXPECT_EQ(asked, QSet<qint64>({10, 11, 12, 13, 14})) << "zero, none, missing and complete rows are never selected";
    Q_UNUSED(zero);
    Q_UNUSED(none);
    Q_UNUSED(missing);
    Q_UNUSED(complete);

    // With online mode off a run saves the cursor it found, once, and stops.
    test::await(MovieOverviewBackfill::kCursorKey.store(w.prefs, qint64(7)));
    test::await(BoolPreference("use_online_mode").store(w.prefs, false));
    const int writes = w.prefs.writes;
    const qsizetype calls = w.h.service.calls().size();
    EXPECT_EQ(test::await(backfill.run()), 0);
    EXPECT_EQ(w.cursor(), 7);
    EXPECT_EQ(w.prefs.writes, writes + 1);
    EXPECT_EQ(w.h.service.calls().size(), calls);
}

// A lookup double that answers every id with a description, counting the
// lookups in flight at once.
struct Lookups {
    int inFlight = 0;
    int mostInFlight = 0;
    QList<qint64> asked;
    std::function<QCoro::Task<>(qint64)> during;  // runs inside one lookup
    std::function<std::optional<Json>(qint64)> answer = [](qint64 id) {
        Json r = Json::object();
        r["overview"] = "Film " + std::to_string(id);
        return std::optional<Json>(r);
    };

    MovieOverviewBackfill::FilmLookup lookup()
    {
        return [this](qint64 id) -> QCoro::Task<std::optional<Json>> {
            asked << id;
            mostInFlight = std::max(mostInFlight, ++inFlight);
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (during)
                co_await during(id);
            --inFlight;
            co_return answer(id);
        };
    }
};

TEST(MovieOverviewBackfill, BatchesOfOneHundredFiftySixLookupsAtATime)
{
    World w;
    QList<db::LibraryMovie> rows;
    for (int i = 1; i <= 400; ++i) {
        db::LibraryMovie r = test::videoRow<db::LibraryMovie>(QStringLiteral("/films/f%1.mkv").arg(i));
        r.tvdbId = 1000 + i;
        rows << r;
    }
    test::await(w.database().saveLibraryMovies(rows));
    const qint64 first =
        test::await(w.database().select(QStringLiteral("SELECT min(id) FROM library_movies"))).rows[0][0].integer();

    Lookups lookups;
    MovieOverviewBackfill backfill = w.backfill(lookups.lookup());
    EXPECT_EQ(test::await(backfill.runBatch(0)), (BackfillBatchResult{150, first + 149}));
    EXPECT_EQ(lookups.mostInFlight, MovieOverviewBackfill::kLookupsAtOnce);
    EXPECT_EQ(lookups.asked.size(), 150);

    // The run goes on from the saved cursor to the end of the table.
    test::await(MovieOverviewBackfill::kCursorKey.store(w.prefs, first + 149));
    EXPECT_EQ(test::await(backfill.run()), 250);
    EXPECT_EQ(w.cursor(), 0);
    EXPECT_EQ(lookups.asked.size(), 400);
    EXPECT_EQ(text(w.columns(first + 399)[0]), "Film 1400");

    // A batch in which no film yields anything ends the run, its cursor saved
    // past that batch; the next run goes on after it.
    test::await(w.database().execute(QStringLiteral("UPDATE library_movies SET overview = NULL")));
    lookups.answer = [](qint64 id) { return id < 1200 ? std::nullopt : std::optional<Json>(Json::object()); };
    EXPECT_EQ(test::await(backfill.run()), 0);
    EXPECT_EQ(w.cursor(), first + 149);
    lookups.answer = [](qint64 id) {
        Json r = Json::object();
        r["runtime"] = id;
        return std::optional<Json>(r);
    };
    EXPECT_EQ(test::await(backfill.run()), 250);  // after the saved cursor, to the end
    EXPECT_EQ(w.cursor(), 0);
    EXPECT_TRUE(w.columns(first)[1].isNull());
    EXPECT_EQ(w.columns(first + 150)[1].integer(), 1151);
}

TEST(MovieOverviewBackfill, AFailedRunKeepsEarlierBatchesAndLeavesItsOwnBatchAbsent)
{
    World w;
    QList<db::LibraryMovie> rows;
    for (int i = 1; i <= 320; ++i) {
        db::LibraryMovie r = test::videoRow<db::LibraryMovie>(QStringLiteral("/films/f%1.mkv").arg(i));
        r.tvdbId = i;
        rows << r;
    }
    test::await(w.database().saveLibraryMovies(rows));
    const qint64 first =
        test::await(w.database().select(QStringLiteral("SELECT min(id) FROM library_movies"))).rows[0][0].integer();
    const auto filledRows = [&w] {
        return test::await(w.database().select(
                               QStringLiteral("SELECT count(*) FROM library_movies WHERE overview IS NOT NULL")))
            .rows[0][0]
            .integer();
    };

    // A lookup failing in the second batch: the first batch stays, the
    // second is absent, and the cursor stands after the first.
    Lookups lookups;
    lookups.during = [](qint64 id) -> QCoro::Task<> {
        if (id == 200)
            throw MalformedAnswer(QStringLiteral("\"movie\" is list, not an object"));
        co_return;
    };
    MovieOverviewBackfill backfill = w.backfill(lookups.lookup());
    EXPECT_ANY_THROW(test::await(backfill.run()));
    EXPECT_EQ(w.cursor(), first + 149);
    EXPECT_EQ(filledRows(), 150);

    // A write that fails inside the second batch's transaction: none of it lands.
    lookups.during = {};
    test::await(w.database().execute(
        QStringLiteral("CREATE TRIGGER refuse AFTER UPDATE OF overview ON library_movies WHEN NEW.id = %1 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")
            .arg(first + 250)));
    EXPECT_ANY_THROW(test::await(backfill.run()));
    EXPECT_EQ(w.cursor(), first + 149);
    EXPECT_EQ(filledRows(), 150);

    test::await(w.database().execute(QStringLiteral("DROP TRIGGER refuse")));
    EXPECT_EQ(test::await(backfill.run()), 170);
    EXPECT_EQ(w.cursor(), 0);
    EXPECT_EQ(filledRows(), 320);
}

TEST(MovieOverviewBackfill, ARowChangedOrRemovedDuringTheLookupsKeepsThatChange)
{
    World w;
    const qint64 renamed = w.film("Old", 1);
    const qint64 removed = w.film("Gone", 2);
    const qint64 described = w.film("Described", 3);
    Lookups lookups;
    lookups.during = [&w, renamed, removed, described](qint64 id) -> QCoro::Task<> {
        if (id != 1)
            co_return;
        // A scan moves the file, another pass fills a runtime and one film goes.
        db::Values a;
        a.push_back(db::Value(renamed));
        co_await w.database().execute(
            QStringLiteral("UPDATE library_movies SET file_path = '/films/New.mkv', file_size = 99, "
                           "genres_json = '[\"Kept\"]' WHERE id = ?"),
            std::move(a));
        db::Values b;
        b.push_back(db::Value(described));
        co_await w.database().execute(QStringLiteral("UPDATE library_movies SET runtime_minutes = 77 WHERE id = ?"),
                                      std::move(b));
        db::Values c;
        c.push_back(db::Value(removed));
        co_await w.database().execute(QStringLiteral("DELETE FROM library_movies WHERE id = ?"), std::move(c));
    };
    MovieOverviewBackfill backfill = w.backfill(lookups.lookup());
    EXPECT_EQ(test::await(backfill.run()), 3);
    const db::Values moved = w.columns(renamed, "file_path, file_size, overview, genres_json");
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_EQ(moved[0].text(), "/films/New.mkv");
    EXPECT_EQ(moved[1].integer(), 99);
    EXPECT_EQ(moved[2].text(), "Film 1");
    EXPECT_EQ(moved[3].text(), R"(["Kept"])");
    EXPECT_EQ(w.columns(described, "runtime_minutes, overview")[0].integer(), 77);
    EXPECT_TRUE(w.columns(removed).empty()) << "a removed film is not written back";
}

TEST(MovieOverviewBackfill, FilmRecordsAreCachedSixHoursPerIdAndLanguage)
{
    metatest::Harness h;
    h.service.setMovie(5, parse(R"({"overview":"Five"})"));
    EXPECT_EQ(test::await(h.client->getMovie(5)), parse(R"({"overview":"Five"})"));
    EXPECT_EQ(test::await(h.client->getMovie(5)), parse(R"({"overview":"Five"})"));
    EXPECT_EQ(h.service.calls().size(), 1);
    test::await(h.client->getMovie(5, QStringLiteral(" FRE")));
    ASSERT_EQ(h.service.calls().size(), 2);
    EXPECT_EQ(h.service.calls()[1].params, parse(R"({"tvdb_id":5,"language":"fre"})"));
    test::await(h.client->getMovie(5, QStringLiteral("fre")));
    test::await(h.client->getMovie(5, QStringLiteral("en")));  // not three letters: the English entry
    EXPECT_EQ(h.service.calls().size(), 2);
    h.advance(std::chrono::hours(6) + std::chrono::seconds(1));
    test::await(h.client->getMovie(5, QStringLiteral("en")));
    ASSERT_EQ(h.service.calls().size(), 3);
    EXPECT_EQ(h.service.calls()[2].params, parse(R"({"tvdb_id":5})"));

    // A "movie" that is no object reaches the caller; a null one is nothing, not cached.
    h.service.script(test::FakeMetadataService::okAnswer(parse(R"({"ok":true,"movie":[1]})")));
    EXPECT_ANY_THROW(test::await(h.client->getMovie(6)));
    h.service.script(test::FakeMetadataService::okAnswer(parse(R"({"ok":true,"movie":null})")));
    EXPECT_EQ(test::await(h.client->getMovie(6)), std::nullopt);
    h.service.setMovie(6, parse(R"({"overview":"Six"})"));
    EXPECT_EQ(test::await(h.client->getMovie(6)), parse(R"({"overview":"Six"})"));

    // Offline gives nothing without a log line.
    LogCapture log;
    test::await(BoolPreference("use_online_mode").store(*h.preferences, false));
    EXPECT_EQ(test::await(h.client->getMovie(7)), std::nullopt);
    EXPECT_FALSE(log.contains(QStringLiteral("getMovie")));
}

TEST(MovieOverviewBackfill, TheJobWaitsForSetup)
{
    World w;
    w.h.service.setMovie(10, parse(R"({"overview":"Ten"})"));
    const qint64 id = w.film("Ten", 10);
    auto prefs = std::make_shared<MemoryPreferences>();

    test::OwnedJobWorld owned(w.database(), prefs, QString());
    owned.metadata = w.h.client.get();
    const jobs::JobBody job =
        OwnedJobs(owned.services(), owned.peers()).bodies().value(QStringLiteral("movie_overview_backfill"));
    ASSERT_TRUE(job);
    EXPECT_EQ(test::await(job()), std::nullopt);
    EXPECT_FALSE(MovieOverviewBackfill::kCursorKey.isSet(*prefs));
    EXPECT_TRUE(w.h.service.calls().isEmpty());
    test::await(BoolPreference("onboarding_completed").store(*prefs, true));
    EXPECT_EQ(test::await(job()), std::nullopt);
    EXPECT_EQ(MovieOverviewBackfill::kCursorKey.stored(*prefs), 0);
    EXPECT_EQ(text(w.columns(id)[0]), "Ten");
}

}  // namespace movie_backfill_test
