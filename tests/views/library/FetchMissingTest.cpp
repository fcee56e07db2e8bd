// SPDX-License-Identifier: GPL-3.0-or-later
// What the library lacks, counted on a real library database, the "Fetch
// missing" dialog, and its run through the lookup pass and the fake
// metadata service.
#include "views/library/actions/FetchMissing.h"
#include "views/library/ui/LibraryUpkeep.h"

#include "tests/library/identify/IdentifyHarness.h"
#include "tests/support/GTestWaits.h"

#include <QCheckBox>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace pel;
using namespace pel::views;
using pel::identtest::IdentifyHarness;
using pel::test::await;

// Follows the library's gaps from rows to started work: countLibraryGaps turns rows into six
// numbers, text functions turn those into labels, presets and notices, and fetchWhatIsMissing
// offers them in a dialog and starts what is ticked. GapWorld adds rows through upserts and then
// opens single gaps with raw SQL. The run tests pass in lambdas that log to a string list, which
// shows what was started and what was not. The dialog's result arrives later through a connected
// task, so they wait for it before checking. The last tests press the upkeep buttons directly.
struct GapWorld : IdentifyHarness {
    // A film whose file details were read, unless told otherwise.
    qint64 film(const QString& path, const QString& title, std::optional<qint64> tvdb = std::nullopt)
    {
        db::LibraryMovie m = dbtest::libraryMovie(path);
        m.title = title;
        m.tvdbId = tvdb;
        // Marks the file as read, so a new film does not also count as a file without details.
        m.fileDataCheckedAt = clock;
        // A film given an id is complete, with description and running time. A test can then blank
        // one field and see one gap.
        if (tvdb) {
            m.matchStatus = QStringLiteral("Matched");
            m.overview = QStringLiteral("About it");
            m.runtimeMinutes = 100;
        }
        return await(database().upsertLibraryMovie(m));
    }
    qint64 episode(const QString& path, const QString& show, std::optional<qint64> tvdb = std::nullopt)
    {
        db::LibraryEpisode e = dbtest::libraryEpisode(path);
        e.showName = show;
        // Without this id the episode's show counts as one to look up.
        e.seriesTvdbId = tvdb;
        e.fileDataCheckedAt = clock;
        return await(database().upsertLibraryEpisode(e));
    }
    void run(const QString& sql, db::Values args = {}) { await(database().execute(sql, std::move(args))); }
    // The key depends on the kind: films are tried under their file path, shows under their name.
    // The fixed time is the same for each attempt.
    void tried(const QString& kind, const QString& key)
    {
        run(QStringLiteral("INSERT INTO identify_attempts (kind, item_key, attempted_at) VALUES (?, ?, 1700000000)"),
            {db::Value(kind), db::Value(key)});
    }
    void series(qint64 tvdb, std::optional<QString> poster)
    {
        // Without a poster an empty value is bound instead of text, which is the first of the two
        // poster gaps tested below.
        run(QStringLiteral("INSERT INTO cached_series (tvdb_id, name, poster_url) VALUES (?, 'S', ?)"),
            {db::Value(tvdb), poster ? db::Value(*poster) : db::Value()});
    }
    LibraryGaps gaps() { return await(countLibraryGaps(database())); }
};

LibraryGaps gapsOf(qint64 descriptions, qint64 films, qint64 shows, qint64 posters, qint64 files, qint64 tried)
{
    // The values are assigned by position and share one type, so the compiler would not notice a
    // swapped pair; the argument order must match the struct's field order.
    return LibraryGaps{descriptions, films, shows, posters, files, tried};
}

struct GapCase {
    const char* name;
    // Fills a world that starts empty; the expected counts cover its whole database, including the
    // numbers that must stay 0.
    std::function<void(GapWorld&)> fill;
    LibraryGaps expected;
};

TEST(LibraryGapsCount, EachGapCountsOnlyItsRows)
{
    const QList<GapCase> cases = {
        {"empty library", [](GapWorld&) {}, {}},
        {"matched film without a description",
         [](GapWorld& w) {
             const qint64 id = w.film("/m/A.mkv", "A", 5);
             // An empty description counts as missing, not just an absent one.
             w.run("UPDATE library_movies SET overview = '' WHERE id = ?", {db::Value(id)});
         },
         gapsOf(1, 0, 0, 0, 0, 0)},
        {"matched film without a running time",
         [](GapWorld& w) {
             const qint64 id = w.film("/m/A.mkv", "A", 5);
             // The description is still there; a missing running time alone is enough for the film
             // to count, and it counts in the same number.
             w.run("UPDATE library_movies SET runtime_minutes = NULL WHERE id = ?", {db::Value(id)});
         },
         gapsOf(1, 0, 0, 0, 0, 0)},
        {"a film off disk or with tvdb 0 needs no description",
         [](GapWorld& w) {
             w.run("UPDATE library_movies SET overview = NULL, is_missing = 1 WHERE id = ?",
                   {db::Value(w.film("/m/A.mkv", "A", 5))});
             // Id 0 does not pass for a match that needs a description, yet the film is not
             // counted among those to look up either: its expected counts are all 0.
             w.run("UPDATE library_movies SET overview = NULL WHERE id = ?", {db::Value(w.film("/m/B.mkv", "B", 0))});
         },
         gapsOf(0, 0, 0, 0, 0, 0)},
        {"unmatched films: new ones to look up, tried ones apart, blank titles not at all",
         [](GapWorld& w) {
             // New is the one film to look up and Tried goes into the last number. Blank counts in
             // neither, since there is no title to search for.
             w.film("/m/New.mkv", "New");
             w.film("/m/Tried.mkv", "Tried");
             w.film("/m/Blank.mkv", "   ");
             w.tried("movie", "/m/Tried.mkv");
             w.tried("show", "/m/New.mkv");  // another kind's key does not count
         },
         gapsOf(0, 1, 0, 0, 0, 1)},
        {"unmatched shows count once per name",
         [](GapWorld& w) {
             // Both episodes of A make one show to look up. B was tried, C has an id and D has a
             // blank name, so the result is one to look up and one tried.
             w.episode("/tv/A/A S01E01.mkv", "A");
             w.episode("/tv/A/A S01E02.mkv", "A");
             w.episode("/tv/B/B S01E01.mkv", "B");
             w.episode("/tv/C/C S01E01.mkv", "C", 9);
             w.episode("/tv/D/D S01E01.mkv", " ");
             w.tried("show", "B");
             // An attempt of kind "movie" with the key "A" must not mark the show A as tried.
             w.tried("movie", "A");
         },
         gapsOf(0, 0, 1, 0, 0, 1)},
        {"cached shows with an empty or blank poster",
         [](GapWorld& w) {
             // An absent poster and one made of spaces both count, the third has a link: 2.
             w.series(1, std::nullopt);
             w.series(2, QStringLiteral("  "));
             w.series(3, QStringLiteral("https://art.example/3.jpg"));
         },
         gapsOf(0, 0, 0, 2, 0, 0)},
        {"files on disk whose details were never read",
         [](GapWorld& w) {
             // The film and the first episode count, the second episode is off disk: 2. The ids
             // keep these rows out of the lookup numbers.
             w.run("UPDATE library_movies SET file_data_checked_at = NULL WHERE id = ?",
                   {db::Value(w.film("/m/A.mkv", "A", 5))});
             w.run("UPDATE library_episodes SET file_data_checked_at = NULL WHERE id = ?",
                   {db::Value(w.episode("/tv/A/A S01E01.mkv", "A", 9))});
             w.run("UPDATE library_episodes SET file_data_checked_at = NULL, is_missing = 1 WHERE id = ?",
                   {db::Value(w.episode("/tv/A/A S01E02.mkv", "A", 9))});
         },
         gapsOf(0, 0, 0, 0, 2, 0)},
    };
    for (const GapCase& c : cases) {
        GapWorld w;
        c.fill(w);
        const LibraryGaps g = w.gaps();
        EXPECT_EQ(g.filmsWithoutDescription, c.expected.filmsWithoutDescription) << c.name;
        EXPECT_EQ(g.filmsToLookUp, c.expected.filmsToLookUp) << c.name;
        EXPECT_EQ(g.showsToLookUp, c.expected.showsToLookUp) << c.name;
        EXPECT_EQ(g.showsWithoutPoster, c.expected.showsWithoutPoster) << c.name;
        EXPECT_EQ(g.filesWithoutDetails, c.expected.filesWithoutDetails) << c.name;
        EXPECT_EQ(g.triedBefore, c.expected.triedBefore) << c.name;
    }
}

TEST(FetchMissingTexts, TicksLabelsAndIntroFollowTheCountsAndTheOnlineMode)
{
    const LibraryGaps some = gapsOf(12345, 1, 2, 3, 4, 1234);
    EXPECT_EQ(gapLabel(some, LibraryGapKind::descriptions, true), "Film descriptions and running times: 12,345");
    // The three lookup numbers are added up, 1 + 2 + 3 = 6; the 1,234 tried before are left out
    // and have their own label.
    EXPECT_EQ(gapLabel(some, LibraryGapKind::identify, false),
              "Films and shows to look up, and missing posters: 6 (needs online mode)");
    // Reading file details works offline, so this label gets no note about the online mode.
    EXPECT_EQ(gapLabel(some, LibraryGapKind::fileData, false), "File details (codec, bitrate, tracks): 4");
    EXPECT_EQ(gapLabel(LibraryGaps{}, LibraryGapKind::descriptions, false), "Film descriptions and running times: 0")
        << "nothing to fetch needs nothing";
    EXPECT_EQ(retryLabel(1234), "Also look up the 1,234 that were looked up before and matched nothing");

    // The ticks stand in the order descriptions, lookups, file details. Offline, just the last can
    // be ticked; a gap of 0 is not ticked, and one missing poster is enough to tick the lookups.
    // Five earlier attempts alone tick nothing.
    const struct {
        LibraryGaps gaps;
        bool online;
        std::array<bool, 3> ticks;
    } presets[] = {
        {some, true, {true, true, true}},
        {some, false, {false, false, true}},
        {gapsOf(0, 0, 0, 1, 0, 0), true, {false, true, false}},
        {gapsOf(0, 0, 0, 0, 0, 5), true, {false, false, false}},
    };
    for (const auto& p : presets) {
        const FetchChoice choice = presetFetchChoice(p.gaps, p.online);
        EXPECT_EQ(choice.ticks, p.ticks);
        // Retrying is left for the user to choose, even when there are earlier attempts.
        EXPECT_FALSE(choice.retry);
    }
    EXPECT_TRUE(nothingMissing(gapsOf(0, 0, 0, 0, 0, 7))) << "earlier lookups do not count";
    EXPECT_TRUE(fetchMissingIntro(LibraryGaps{}).startsWith("Nothing is missing: every matched film"));
    EXPECT_TRUE(fetchMissingIntro(some).startsWith("What the library still lacks."));
}

TEST(FetchMissingTexts, StartedJobsNotice)
{
    // The 9 missing posters do not enter the number; they get a text of their own when there is no
    // film or show to look up.
    EXPECT_EQ(lookingUpText(gapsOf(0, 1, 0, 9, 0, 0), false), "looking up 1 film and show");
    // With retry the earlier attempts are added: 1000 + 1 + 3 = 1,004. The next case has the same
    // 3 but no retry, so they do not count.
    EXPECT_EQ(lookingUpText(gapsOf(0, 1000, 1, 0, 0, 3), true), "looking up 1,004 films and shows");
    EXPECT_EQ(lookingUpText(gapsOf(0, 0, 0, 9, 0, 3), false), "fetching missing posters");

    // Success means that at least one job was started. When something was also running already,
    // the title still names what started and the text explains the rest.
    const struct {
        StartedJobs jobs;
        bool success;
        const char* title;
        const char* text;
    } cases[] = {
        {{{"looking up 2 films and shows", "5 descriptions"}, {}},
         true,
         "Started: looking up 2 films and shows, 5 descriptions",
         "Progress is under Processing."},
        {{{}, {"Matching"}},
         false,
         "Matching is already running",
         "Matching was already running, so it was not started again. Progress is under Processing."},
        {{{"3 file details"}, {"Matching"}},
         true,
         "Started: 3 file details",
         "Matching was already running, so it was not started again. Progress is under Processing."},
    };
    for (const auto& c : cases) {
        const StartedJobsTexts t = startedJobsTexts(c.jobs);
        EXPECT_EQ(t.success, c.success);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.text, c.text);
    }
}

// The dialog of a run, once it is shown.
FetchMissingDialog* shownDialog(QWidget& view)
{
    FetchMissingDialog* dialog = nullptr;
    // The dialog appears some time after the call, so the search is repeated for up to 5 seconds
    // and sets the pointer anew on each try.
    const bool shown =
        QTest::qWaitFor([&] { return (dialog = view.findChild<FetchMissingDialog*>()) && dialog->isVisible(); }, 5000);
    EXPECT_TRUE(shown) << "the dialog did not show";
    // A dialog that was found but never became visible is not handed out; callers assert on null
    // before using it.
    return shown ? dialog : nullptr;
}

template <class T>
T* control(QWidget* dialog, const char* key)
{
    // Finds by object name and type together; a mismatch in either gives null.
    return dialog->findChild<T*>(QString::fromLatin1(key));
}

TEST(FetchMissingRun, FetchNowLooksUpThroughTheMetadataServiceAndSaysWhatStarted)
{
    GapWorld w;
    w.setToken(QStringLiteral("t"));
    w.service.setSearch(
        "Inception", Json::array({Json{
                         {"tvdb_id", "100"}, {"name", "Inception"}, {"year", 2010}, {"overview", "About Inception"}}}));
    w.film("/movies/Inception (2010).mkv", "Inception");
    // There is no WHERE, so this must run before Gone is added: at this point Inception is the one
    // film in the table.
    w.run("UPDATE library_movies SET year = '2010'");
    // Gone counts as tried before. It therefore appears in the retry label as "the 1" and stays
    // out of the lookup number.
    w.tried("movie", "/movies/Gone.mkv");
    w.film("/movies/Gone.mkv", "Gone");
    QStringList calls;
    FetchMissingServices s;
    s.database = &w.database();
    s.onlineMode = [] { return true; };
    s.identifyRunning = [&w] { return w.pass->isRunning(); };
    s.startIdentify = [&](bool retry) {
        calls << (retry ? "identify retry" : "identify");
        // Starts the real pass and returns without waiting, so the dialog's result can arrive
        // while the pass is still working.
        QCoro::connect(w.pass->run(retry), w.pass.get(), [] {});
    };
    s.runJobNow = [&](QString id) { calls << id; };
    s.enrichFileData = [&] { calls << "file data"; };

    QWidget view;
    view.resize(800, 500);
    view.show();
    std::optional<StartedJobs> result;
    // The result stays empty until the user answers the dialog, so the code below can work its
    // controls first.
    QCoro::connect(fetchWhatIsMissing(s, &view), &view, [&](StartedJobs jobs) { result = jobs; });
    FetchMissingDialog* dialog = shownDialog(view);
    ASSERT_TRUE(dialog);
    auto* identify = control<QCheckBox>(dialog, "fetch-missing-identify");
    auto* retry = control<QCheckBox>(dialog, "fetch-missing-retry");
    auto* files = control<QCheckBox>(dialog, "fetch-missing-fileData");
    auto* go = control<QPushButton>(dialog, "fetch-missing-go");
    ASSERT_TRUE(identify && retry && files && go);
    EXPECT_TRUE(identify->isChecked());
    EXPECT_TRUE(identify->isEnabled());
    EXPECT_FALSE(files->isEnabled()) << "every file was read";
    EXPECT_FALSE(retry->isChecked());
    EXPECT_EQ(retry->text(), "Also look up the 1 that were looked up before and matched nothing");
    identify->setChecked(false);
    // The button follows the ticks: with the last one gone it is disabled, and setting it again
    // brings it back.
    EXPECT_FALSE(go->isEnabled()) << "nothing ticked";
    identify->setChecked(true);
    ASSERT_TRUE(go->isEnabled());
    go->click();

    QTRY_VERIFY(result.has_value());
    EXPECT_EQ(result->started, QStringList{"looking up 1 film and show"});
    EXPECT_EQ(calls, QStringList{"identify"});
    // The database may be read only after the pass has ended, as it could still be writing its
    // matches.
    QTRY_VERIFY(!w.pass->isRunning());
    const QList<db::LibraryMovie> films = w.movies("WHERE title = 'Inception'");
    ASSERT_EQ(films.size(), 1);
    // The service gives the id as the text "100"; the row holds it as a number.
    EXPECT_EQ(films.front().tvdbId, 100) << "the lookup went through the metadata service";
    EXPECT_EQ(w.gaps().filmsToLookUp, 0);
}

TEST(FetchMissingRun, OfflineOnlyFileDetailsAndARunningPassIsNotStartedAgain)
{
    GapWorld w;
    w.film("/m/New.mkv", "New");
    // The film now has two gaps, a lookup and unread file details, of which just the second can be
    // filled offline.
    w.run("UPDATE library_movies SET file_data_checked_at = NULL");
    bool online = false;
    bool running = false;
    QStringList calls;
    FetchMissingServices s;
    s.database = &w.database();
    // Read by reference on each call, so the same services serve the offline and the online half
    // of the test.
    s.onlineMode = [&] { return online; };
    s.identifyRunning = [&] { return running; };
    s.startIdentify = [&](bool) { calls << "identify"; };
    s.runJobNow = [&](QString id) { calls << id; };
    s.enrichFileData = [&] { calls << "file data"; };
    QWidget view;
    view.show();

    std::optional<StartedJobs> result;
    QCoro::connect(fetchWhatIsMissing(s, &view), &view, [&](StartedJobs jobs) { result = jobs; });
    FetchMissingDialog* dialog = shownDialog(view);
    ASSERT_TRUE(dialog);
    auto* identify = control<QCheckBox>(dialog, "fetch-missing-identify");
    ASSERT_TRUE(identify);
    EXPECT_FALSE(identify->isEnabled());
    EXPECT_FALSE(identify->isChecked());
    EXPECT_TRUE(identify->text().endsWith(" (needs online mode)"));
    EXPECT_TRUE(control<QCheckBox>(dialog, "fetch-missing-fileData")->isChecked());
    dialog->closeButton()->click();
    QTRY_VERIFY(result.has_value());
    EXPECT_TRUE(result->isEmpty()) << "closing starts nothing";
    EXPECT_TRUE(calls.isEmpty());
    // Waiting matters for the second half: shownDialog takes the dialog it finds under the view
    // and must not pick up the closed one.
    QTRY_VERIFY(view.findChildren<FetchMissingDialog*>().isEmpty());  // the closed one is let go

    online = true;
    running = true;
    // Clears the answer of the first dialog, or the wait below would be satisfied at once by the
    // old result.
    result.reset();
    QCoro::connect(fetchWhatIsMissing(s, &view), &view, [&](StartedJobs jobs) { result = jobs; });
    dialog = shownDialog(view);
    ASSERT_TRUE(dialog);
    // Leaves the lookup as the sole tick, which online mode has preset. With a pass running it is
    // reported under "Matching" and not started again.
    control<QCheckBox>(dialog, "fetch-missing-fileData")->setChecked(false);
    control<QPushButton>(dialog, "fetch-missing-go")->click();
    QTRY_VERIFY(result.has_value());
    EXPECT_TRUE(result->started.isEmpty());
    EXPECT_EQ(result->alreadyRunning, QStringList{"Matching"});
    EXPECT_TRUE(calls.isEmpty());
}

TEST(FetchMissingRun, PosterControlFollowsThePassAndStaysOfflineWhenTold)
{
    QWidget tab;
    QStringList calls;
    std::function<void(bool)> changed;
    LibraryUpkeepSlots upkeep;
    bool online = false;
    upkeep.findPosters = [&](QWidget* t) {
        // The flag is read at the time of the click, so the same button first refuses and later
        // starts a run.
        findPosters(t, online, [&](bool retry) { calls << (retry ? "run retry" : "run"); });
    };
    upkeep.stopFindingPosters = [&](QWidget*) { calls << "stop"; };
    // Keeps the callback that the controls pass in, so the test can play the part of the running
    // pass.
    upkeep.followFindingPosters = [&](QObject*, std::function<void(bool)> c) { changed = std::move(c); };
    upkeep.fetchMissing = [&](QWidget*) { calls << "fetch"; };
    LibraryUpkeepControls controls(upkeep, &tab, &tab);
    ASSERT_TRUE(controls.postersButton() && controls.fetchButton());
    EXPECT_EQ(controls.postersButton()->text(), "Find posters");
    controls.postersButton()->click();
    EXPECT_TRUE(calls.isEmpty()) << "offline: the warning, nothing started";
    online = true;
    controls.postersButton()->click();
    ASSERT_TRUE(changed);
    // The report from the pass, not the click, turns the button into a stop button; the next click
    // then calls the stop slot.
    changed(true);
    EXPECT_EQ(controls.postersButton()->text(), "Stop finding posters");
    controls.postersButton()->click();
    controls.fetchButton()->click();
    // Finding posters asks for a retry run. The offline click added nothing, so three entries
    // remain.
    EXPECT_EQ(calls, QStringList({"run retry", "stop", "fetch"}));
}

TEST(FetchMissingRun, SmartPurgeIsOfferedBesideTheOtherUpkeepWhenGiven)
{
    QWidget tab;
    LibraryUpkeepSlots upkeep;
    upkeep.fetchMissing = [](QWidget*) {};
    {
        // Without a slot for it the button is not built at all. The inner scope ends these
        // controls before a second set is made with the slot filled.
        LibraryUpkeepControls controls(upkeep, &tab, &tab);
        EXPECT_EQ(controls.smartPurgeButton(), nullptr);
    }
    QList<QWidget*> purged;
    upkeep.smartPurge = [&purged](QWidget* t) { purged << t; };
    LibraryUpkeepControls controls(upkeep, &tab, &tab);
    ASSERT_TRUE(controls.smartPurgeButton());
    EXPECT_EQ(controls.smartPurgeButton()->text(), "Smart Purge");
    controls.smartPurgeButton()->click();
    // The slot is called once and receives the tab that the controls were made for.
    EXPECT_EQ(purged, QList<QWidget*>{&tab});
}

}  // namespace
