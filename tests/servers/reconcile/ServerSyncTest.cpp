// SPDX-License-Identifier: GPL-3.0-or-later
// The run over the saved connections against fakes, and the Servers page
// over it: rows, filters, dismissals across a restart and the row actions.

#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "servers/health/ServerConnectionService.h"
#include "servers/reconcile/ServerReconciliation.h"
#include "servers/reconcile/ui/ServerSyncPage.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace pel::servers {
namespace {

using Kind = test::FakeMediaServer::Kind;

// Checks the comparison of server listings with the local library, first by calling the run
// directly and then through the page that shows its results. The fixture saves connections, points
// a Jellyfin fake at a small known set of films and gives each page the same data folder. A run
// reads the connections through the service and leaves its results and start and end times in a
// process-wide memory, which the page consults when it opens. Tests that stand for a restart clear
// that memory but keep the folder, where ignored rows are remembered. Pages start no run by
// themselves unless a test sets runWhenDue.
Json jellyfinFilmServerSync(const char* id, const char* name, const char* path, const char* tmdb)
{
    return Json{{"Id", id}, {"Name", name}, {"Type", "Movie"}, {"Path", path}, {"ProviderIds", {{"Tmdb", tmdb}}}};
}

// Three listed films meet three local ones so that each outcome occurs once. Alpha has the same
// path but TMDB 603 against 604, Beta has the same file name in another folder, Gamma is on the
// server alone and Delta is in the library alone. Tests count on these numbers, so a film added
// here changes the expected totals in several of them.
struct SyncFixture : ::testing::Test {
    dbtest::StartupDatabase db;
    test::InMemorySecureStore store;
    ServerConnectionService service{*db, store};
    test::FakeMediaServer jelly{Kind::jellyfin};
    test::TempDir data;
    QWidget host;
    NoticeOverlay* overlay = NoticeOverlay::install(&host);

    void SetUp() override
    {
        // The memory outlives a test, so results or a recent start left by an earlier one would
        // change what the next page does on opening.
        reconcileMemory() = ReconcileMemory();
        // Short limits keep the tests that name an address where nothing answers from waiting
        // long.
        service.setTimeouts({std::chrono::milliseconds(3000), std::chrono::milliseconds(3000)});
        // Saved connections to this fake have to carry the same token, which is why the tests pass
        // jf-key to save().
        jelly.token = "jf-key";
        jelly.serverInfo = Json{{"ServerName", "Den"}, {"Version", "10.9"}, {"OperatingSystem", "Linux"}};
        jelly.me = Json{{"Name", "ann"}, {"Policy", {{"IsAdministrator", true}}}};
        jelly.users = Json::array({Json{{"Id", "u1"}, {"Policy", {{"IsAdministrator", true}}}}});
        jelly.libraries = Json::array({Json{{"ItemId", "lib1"}, {"Name", "Films"}, {"CollectionType", "movies"}}});
        jelly.libraryItems["lib1"] = Json::array({jellyfinFilmServerSync("a", "Alpha", "/lib/Alpha.mkv", "603"),
                                                  jellyfinFilmServerSync("b", "Beta", "/srv/Beta.mkv", "1"),
                                                  jellyfinFilmServerSync("c", "Gamma", "/srv/Gamma.mkv", "2")});
        // The single item is held apart from the library listing. It is the entry the match fix is
        // checked against, and it starts with the same id as the listing, 603.
        jelly.items["a"] = Json{{"Id", "a"}, {"ProviderIds", {{"Tmdb", "603"}}}};
        for (const char* path : {"/lib/Alpha.mkv", "/lib/Beta.mkv", "/lib/Delta.mkv"}) {
            db::LibraryMovie m = dbtest::libraryMovie(QString::fromLatin1(path));
            // Takes the last path part and then the text before its first dot: /lib/Alpha.mkv
            // gives Alpha.mkv and then Alpha.
            m.title = QString::fromLatin1(path).section(u'/', -1).section(u'.', 0, 0);
            // Alpha gets 604 to disagree with the server. Beta and Delta share id 1, which the
            // server lists for Beta, yet Delta is still expected to count as local only.
            m.tmdbId = QString::fromLatin1(path).contains("Alpha") ? 604 : 1;
            test::await(db->upsertLibraryMovie(m));
        }
    }

    // Saves a connection and, when a token is given, its secret under a key made from the name.
    // Two connections with a token in one test therefore need different names. Passing nullopt
    // leaves tokenKey unset, which is how a server without a saved sign-in is made.
    db::ServerConnectionRow save(QString type, QString name, QString url, std::optional<QString> token)
    {
        db::ServerConnectionRow row;
        row.serverType = std::move(type);
        row.name = std::move(name);
        row.url = std::move(url);
        if (token) {
            // Uses row.name because the name parameter has already been moved from.
            row.tokenKey = QStringLiteral("vtb_server_") + row.name;
            test::await(store.write(*row.tokenKey, *token));
        }
        test::await(db->upsertServerConnection(row));
        return row;
    }

    // Two pages built from these links in one test share the data folder, so the second reads what
    // the first saved there.
    ServerSyncLinks links()
    {
        ServerSyncLinks l;
        l.servers = &service;
        l.appDataFolder = data.path();
        l.runWhenDue = false;
        return l;
    }

    // Titles come in the order the overlay holds its bars; the tests compare whole lists or take
    // the last title as the newest.
    QStringList barTitles() const
    {
        QStringList out;
        for (NoticeBar* bar : overlay->bars())
            out << bar->title();
        return out;
    }
};

// Connections are added in three stages, and the earlier ones stay. The notice moves from no
// sign-in, to unreachable, to none at all once one server has been compared.
TEST_F(SyncFixture, RunComparesEachReachableServerAndSaysWhyNothingWasCompared)
{
    save("tautulli", "Watcher", "http://127.0.0.2:1", QStringLiteral("t"));
    save("jellyfin", "NoSignIn", "http://127.0.0.2:2", std::nullopt);
    ReconcileRunHooks hooks;
    QStringList notices;
    hooks.nothingCompared = [&notices](QString title, QString) { notices << title; };
    ReconcileRunOutcome out = test::await(reconcileServers(service, hooks));
    // Two rows are saved at this point, but just the Jellyfin one counts. It is seen even though
    // it has no token to connect with.
    EXPECT_EQ(out.seen, 1) << "Tautulli is never compared";
    EXPECT_EQ(notices, QStringList{"Your servers have no saved sign-in"});

    // This one has a token, so the run gets as far as trying to connect. The notice then names the
    // unreachable server instead of the missing sign-in.
    save("emby", "Gone", "http://127.0.0.2:9", QStringLiteral("x"));
    notices.clear();
    out = test::await(reconcileServers(service, hooks));
    EXPECT_EQ(out.unreachable, QStringList{"Gone"});
    EXPECT_EQ(notices, QStringList{"Could not reach Gone"});

    save("jellyfin", "Den", jelly.baseUrl(), QStringLiteral("jf-key"));
    notices.clear();
    QStringList statuses;
    hooks.status = [&statuses](QString s) { statuses << s; };
    out = test::await(reconcileServers(service, hooks));
    ASSERT_EQ(out.results.size(), 1);
    // Gone still cannot be reached in this run, but a notice that nothing was compared would be
    // wrong now that Den has a result.
    EXPECT_TRUE(notices.isEmpty());
    const ServerReconciliationResult& r = out.results[0];
    EXPECT_EQ(r.serverName, "Den");
    EXPECT_EQ(r.serverType, "jellyfin");
    ASSERT_TRUE(r.info);
    EXPECT_TRUE(r.info->isAdmin);
    EXPECT_EQ(r.mismatches, 1);     // Alpha: TMDB 603 against 604
    EXPECT_EQ(r.matchedByName, 1);  // Beta by file name
    EXPECT_EQ(r.serverOnly, 1);     // Gamma
    EXPECT_EQ(r.localOnly, 1);      // Delta
    EXPECT_EQ(statuses.first(), "Connecting to Den...");
    EXPECT_TRUE(statuses.contains("Comparing 3 server items (disk-first)..."));
    EXPECT_EQ(statuses.last(), "Reconciliation complete.");
    // No page exists in this test, so the run itself writes the end time and the results into the
    // shared memory.
    EXPECT_TRUE(reconcileMemory().lastRunEnded);
    EXPECT_EQ(reconcileMemory().results.size(), 1);
}

// A measurement, run on demand (--gtest_also_run_disabled_tests): a Jellyfin
// fake on loopback lists 50,000 films against a library of 100,000 rows (half
// of the listed found by path, a quarter by file name, a quarter nowhere),
// with the longest stretch the thread went without serving its timer.
TEST_F(SyncFixture, DISABLED_ReconcileFiftyThousandItemsWithAHundredThousandRows)
{
    // One recursive statement fills the table far faster than 100,000 awaited upserts would. Row i
    // is named Film i, lies in /lib and has TMDB id 1000 + i, the same id the listing below gives
    // to film i.
    test::await(db->execute(QStringLiteral(
        "INSERT INTO library_movies (file_path, file_name, extension, title, year, tmdb_id) "
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
        "SELECT '/lib/Film ' || i || '.mkv', 'Film ' || i || '.mkv', 'mkv', 'Film ' || i, '2001', 1000 + i FROM n")));
    Json listed = Json::array();
    for (int i = 0; i < 50000; ++i) {
        const std::string id = "f" + std::to_string(i);
        const std::string name = "Film " + std::to_string(i);
        // Even numbers keep the local path, which makes 25,000 path matches. Remainder 1 changes
        // the folder alone, for 12,500 name matches. Remainder 3 also puts an x before the file
        // name, as in xFilm 3.mkv, so those 12,500 match nothing.
        const std::string folder = i % 4 == 1 ? "/srv/" : i % 4 == 3 ? "/srv/none/x" : "/lib/";
        // The strings behind these c_str() pointers are temporaries that live until the end of
        // this statement, so the film has to be built inside the same call.
        listed.push_back(jellyfinFilmServerSync(id.c_str(), name.c_str(), (folder + name + ".mkv").c_str(),
                                                std::to_string(1000 + i).c_str()));
    }
    jelly.libraryItems["lib1"] = listed;
    save("jellyfin", "Den", jelly.baseUrl(), QStringLiteral("jf-key"));
    // The fixture's three seconds are too tight for a listing of this size.
    service.setTimeouts({std::chrono::milliseconds(30000), std::chrono::milliseconds(30000)});

    QElapsedTimer gap;
    qint64 longestGapMs = 0;
    QTimer tick;
    tick.setInterval(4);
    // restart() returns the time since the previous tick. If the thread is held for 200 ms the
    // timer cannot fire, and the next tick reports at least that long instead of about 4 ms.
    QObject::connect(&tick, &QTimer::timeout, [&] { longestGapMs = std::max(longestGapMs, gap.restart()); });
    QElapsedTimer clock;
    clock.start();
    gap.start();
    tick.start();
    ReconcileRunHooks hooks;
    hooks.status = [&clock](QString status) {
        std::printf("%6lld ms %s\n", static_cast<long long>(clock.elapsed()), qPrintable(status));
    };
    const ReconcileRunOutcome out = test::await(reconcileServers(service, hooks));
    const qint64 elapsedMs = clock.elapsed();
    tick.stop();
    ASSERT_EQ(out.results.size(), 1);
    const ServerReconciliationResult& r = out.results[0];
    // Matches and mismatches are added up because both mean the file was found by its path,
    // whatever the ids say.
    EXPECT_EQ(r.matched + r.mismatches, 25000);
    EXPECT_EQ(r.matchedByName, 12500);
    EXPECT_EQ(r.serverOnly, 12500);
    RecordProperty("elapsed_ms", int(elapsedMs));
    RecordProperty("longest_gap_ms", int(longestGapMs));
    std::printf("reconciliation of 50000 items with 100000 rows: %lld ms, longest gap %lld ms\n",
                static_cast<long long>(elapsedMs), static_cast<long long>(longestGapMs));
}

// Jellyfin lists a show library recursively: each show with its folder's
// path, then its episodes. A fake that lists the shows alone (as Plex's
// sections do) has their episodes asked show by show.
TEST_F(SyncFixture, AShowLibraryComparesEachEpisodeOnceAndNoShowFolder)
{
    // The path is a folder in which local episodes lie. Were the show compared like a file, it
    // would turn up as a row of its own.
    const Json show{{"Id", "sh1"},      {"Name", "Show"},         {"Type", "Series"},
                    {"IsFolder", true}, {"Path", "/lib/tv/Show"}, {"ProviderIds", {{"Tvdb", "77"}}}};
    const auto episode = [](const char* id, int number, const char* path) {
        return Json{{"Id", id},
                    {"Name", "Episode"},
                    {"Type", "Episode"},
                    {"Path", path},
                    {"SeriesName", "Show"},
                    {"SeriesId", "sh1"},
                    {"ParentIndexNumber", 1},
                    {"IndexNumber", number}};
    };
    const Json episodes =
        Json::array({episode("e1", 1, "/lib/tv/Show/S01E01.mkv"), episode("e2", 2, "/lib/tv/Show/S01E02.mkv")});
    // Just the first episode is in the library, so the second must come out as server only.
    db::LibraryEpisode local = dbtest::libraryEpisode(QStringLiteral("/lib/tv/Show/S01E01.mkv"));
    local.showName = QStringLiteral("Show");
    local.season = 1;
    local.episode = 1;
    test::await(db->upsertLibraryEpisode(local));
    // Added beside the films library, whose results stay in the totals: Gamma is one of the two
    // server-only rows expected below.
    jelly.libraries.push_back(Json{{"ItemId", "tv"}, {"Name", "Shows"}, {"CollectionType", "tvshows"}});
    // Answers the request for one show's episodes. The recursive listing already holds them, so in
    // that case the request must not be made.
    jelly.showEpisodes["sh1"] = episodes;
    save("jellyfin", "Den", jelly.baseUrl(), QStringLiteral("jf-key"));

    struct Case {
        const char* what;
        Json listing;
        int showRequests;
    };
    Json showWithoutPath = show;
    // The show listed alone carries no path, so its episodes can come from nowhere but the
    // separate request.
    showWithoutPath.erase("Path");
    Json recursive = Json::array({show});
    for (const Json& e : episodes)
        recursive.push_back(e);
    const Case cases[] = {{"the show with its episodes", recursive, 0},
                          {"the show alone", Json::array({showWithoutPath}), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        jelly.libraryItems["tv"] = c.listing;
        // Both cases use the same fake, so the request log is emptied to count the requests of one
        // run.
        jelly.http().clearRequests();
        const ReconcileRunOutcome out = test::await(reconcileServers(service, {}));
        ASSERT_EQ(out.results.size(), 1);
        const ServerReconciliationResult& r = out.results[0];
        EXPECT_EQ(jelly.requestsTo("GET", QStringLiteral("/Shows/sh1/Episodes")).size(), c.showRequests);
        EXPECT_EQ(r.matched, 1) << "S01E01 at its own path, once";
        EXPECT_EQ(r.serverOnly, 2) << "Gamma and S01E02, not the show's folder";
        // Local-only rows have no server path, hence the fallback to an empty string.
        for (const ReconciliationItem& row : r.rows)
            EXPECT_NE(row.serverPath.value_or(QString()), "/lib/tv/Show");
        // The run hands over its dismissal keys with the rows. They have to equal the keys worked
        // out from those rows, or an ignored row would not be recognised later.
        EXPECT_EQ(r.rowKeys, reconciliationDismissalKeys(r.rows));
    }
}

// The inner block ends the first page before the memory is cleared, so what the second page knows
// about ignored rows comes from the data folder.
TEST_F(SyncFixture, PageListsFiltersAndKeepsIgnoredRowsHiddenAfterARestart)
{
    save("jellyfin", "Den", jelly.baseUrl(), QStringLiteral("jf-key"));
    {
        ServerSyncPage page(links(), &host);
        // Watches the model through the run, the filter changes and the ignored row, and aborts
        // the test when the model breaks the rules of Qt's item models.
        QAbstractItemModelTester tester(&page.rowModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        test::await(page.loaded());
        test::await(page.reconcileServers());
        EXPECT_FALSE(page.busy());
        // The three are the mismatch, the server-only film and the local-only one. Beta, matched
        // by name, has a chip of its own and is not counted as a decision.
        EXPECT_EQ(page.chip("all")->text(), "Needs a decision (3)");
        EXPECT_EQ(page.chip("matched_by_name")->text(), "Same file, path differs (1)");
        EXPECT_EQ(page.rowModel().rowCount(), 3);
        EXPECT_FALSE(page.ignoredButton()->isVisible());
        page.setFilter("local_only");
        ASSERT_EQ(page.rowModel().rowCount(), 1);
        EXPECT_EQ(page.rowModel().rowAt(0)->fileName(), "Delta.mkv");
        page.setFilter("all");
        const QList<ReconciliationItem> rows = page.visibleRows("mismatch");
        ASSERT_EQ(rows.size(), 1);
        // Ignoring takes the row out of the count at once, from 3 to 2, without a new run.
        test::await(page.ignoreRow(rows[0]));
        EXPECT_EQ(page.ignoredCount(), 1);
        EXPECT_EQ(page.chip("all")->text(), "Needs a decision (2)");
        EXPECT_EQ(page.ignoredButton()->text(), "Show 1 ignored");
    }
    reconcileMemory() = ReconcileMemory();  // a restart keeps only the file
    ServerSyncPage again(links(), &host);
    test::await(again.loaded());
    // The new run finds the Alpha mismatch again; it stays hidden because its dismissal was loaded
    // from the folder.
    test::await(again.reconcileServers());
    EXPECT_EQ(again.ignoredCount(), 1);
    EXPECT_TRUE(again.visibleRows("mismatch").isEmpty());
    test::await(again.restoreIgnoredRows());
    EXPECT_EQ(again.visibleRows("mismatch").size(), 1);
    EXPECT_EQ(again.ignoredCount(), 0);
}

// Goes through the fix three times: declined, accepted, and with an account that is not an
// administrator. The first two must ask, the third must stop before the question.
TEST_F(SyncFixture, FixOnServerAsksThenWritesTheMatchAndItsRollback)
{
    save("jellyfin", "Den", jelly.baseUrl(), QStringLiteral("jf-key"));
    ServerSyncLinks l = links();
    QStringList asked;
    bool answer = true;
    // Stands in for the dialog: it notes the title and returns the current answer. The captured
    // variables are declared before the page, so they outlive it.
    l.confirm = [&asked, &answer](ContentDialog* dialog) -> QCoro::Task<bool> {
        asked << dialog->windowTitle();
        co_return answer;
    };
    ServerSyncPage page(l, &host);
    test::await(page.reconcileServers());
    const QList<ReconciliationItem> rows = page.visibleRows("mismatch");
    ASSERT_EQ(rows.size(), 1);
    // A copy, because the later run replaces the page's rows and this one is still needed
    // afterwards.
    const ReconciliationItem row = rows[0];
    EXPECT_EQ(ReconciliationRowDelegate::actionRects(row, QRect(0, 0, 900, 60)).size(), 4);

    answer = false;
    test::await(page.fixMatchOnServer(row));
    EXPECT_TRUE(jelly.requestsTo("POST", QStringLiteral("/Items/a")).isEmpty()) << "Cancel changes nothing";
    answer = true;
    test::await(page.fixMatchOnServer(row));
    EXPECT_EQ(asked.size(), 2);
    // The server now has the library's id, 604 instead of 603, so the fix goes from the local
    // match to the server.
    EXPECT_EQ(jelly.items["a"]["ProviderIds"]["Tmdb"], "604");
    EXPECT_TRUE(barTitles().contains("Match fixed on server"));
    // The fix also leaves one entry in the track record. The declined attempt must not have added
    // another.
    const db::QueryResult entries = test::await(db->select(
        QStringLiteral("SELECT change_type, source FROM track_record_entries WHERE change_type = 'server_match'")));
    EXPECT_EQ(entries.rows.size(), 1u);

    // A server whose account is not an administrator is not asked.
    page.setFilter("all");
    jelly.me = Json{{"Name", "ann"}, {"Policy", {{"IsAdministrator", false}}}};
    // Whether the account is an administrator is part of a run's result, so the changed answer of
    // the fake needs a new run to reach the page.
    test::await(page.reconcileServers());
    const int before = int(asked.size());
    // Falls back to the row kept from the first run if the new one has no mismatch left.
    test::await(page.fixMatchOnServer(page.visibleRows("mismatch").value(0, row)));
    EXPECT_EQ(asked.size(), before);
    EXPECT_TRUE(
        barTitles().contains("Admin access required on Den to fix matches. Check your server account "
                             "permissions."));
}

// No run is needed, since the actions take a row directly. Each of the three calls must add
// exactly one notice, and the list is compared in call order.
TEST_F(SyncFixture, RowActionsWithoutALocalFileSayWhy)
{
    ServerSyncPage page(links(), &host);
    ReconciliationItem serverOnly;
    serverOnly.kind = QStringLiteral("server_only");
    serverOnly.serverPath = QStringLiteral("/srv/x.mkv");
    test::await(page.fixRowMatch(serverOnly));
    // This row has a local path, but no library entry for it, so it gets a different reason from
    // the row without a local file.
    ReconciliationItem unindexed;
    unindexed.kind = QStringLiteral("mismatch");
    unindexed.localPath = QStringLiteral("/nowhere/y.mkv");
    test::await(page.fixRowMatch(unindexed));
    ReconciliationItem nothing;
    test::await(page.openRowFolder(nothing));
    EXPECT_EQ(barTitles(),
              (QStringList{"This one only exists on your server, so there is nothing local to correct.",
                           "PEL has not indexed this file, so there is no match to correct. Scan the folder it lives "
                           "in first.",
                           "This row has no local path to open."}));
}

// The model shows at most 500 rows and adds one line for the rest: 1203 rows give 500 plus the
// note, which counts 703 more. Exactly 500 rows need no note.
TEST(ReconciliationRows, FiveHundredRowsThenANote)
{
    ReconciliationRowModel model;
    QList<ReconciliationItem> rows(1203);
    model.setRows(rows);
    EXPECT_EQ(model.rowCount(), 501);
    EXPECT_TRUE(model.index(500).data(ReconciliationRowModel::NoteRole).toString().startsWith("…and 703 more"));
    model.setRows(QList<ReconciliationItem>(500));
    EXPECT_EQ(model.rowCount(), 500);
}

// The page starts a run by itself after its first frame only when it holds no
// results and no run started in the last 15 minutes of this run of the program.
TEST_F(SyncFixture, OpeningThePageStartsARunOnlyWhenNoneIsHeldOrRecent)
{
    save("jellyfin", "Den", jelly.baseUrl(), QStringLiteral("jf-key"));
    // One fixed time serves both the page's clock and the start times worked out from it, so the
    // ages of 5 and 16 minutes are exact however slowly the test runs.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case {
        const char* name;
        std::optional<int> startedMinutesAgo;
        bool resultsHeld;
        bool starts;
    };
    const Case cases[] = {
        {"first visit", std::nullopt, false, true},
        {"a run started 5 minutes ago", 5, false, false},
        {"a run started 16 minutes ago", 16, false, true},
        {"results of an earlier visit", 16, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reconcileMemory() = ReconcileMemory();
        if (c.startedMinutesAgo)
            reconcileMemory().lastRunStarted = now.addSecs(-60 * *c.startedMinutesAgo);
        if (c.resultsHeld)
            reconcileMemory().results = {ServerReconciliationResult{}};
        ServerSyncLinks l = links();
        l.runWhenDue = true;
        l.now = [now] { return now; };
        // Read after the case is set up, so a change seen later can come from nothing but the
        // page.
        const std::optional<QDateTime> before = reconcileMemory().lastRunStarted;
        ServerSyncPage page(l, &host);
        QCoreApplication::processEvents();  // the first frame's step
        EXPECT_EQ(reconcileMemory().lastRunStarted != before, c.starts);
        // A started run must end before the page goes and the next case clears the memory, or its
        // late results would land in that case.
        QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), 10000);
        test::await(page.loaded());
    }
}

// A page closed while its run goes on leaves that run as the recent one: the
// page opened next shows no second run, and the late results were not shown.
TEST_F(SyncFixture, ReopeningDuringARunStartsNoSecondOne)
{
    save("jellyfin", "Den", jelly.baseUrl(), QStringLiteral("jf-key"));
    ServerSyncLinks l = links();
    l.runWhenDue = true;
    // Held by pointer so that the page can be destroyed in the middle of its run.
    auto first = std::make_unique<ServerSyncPage>(l, &host);
    QCoreApplication::processEvents();  // the first frame's step starts the run
    ASSERT_TRUE(first->busy());
    first.reset();
    // Checks the premise: had the run already finished, the rest would test held results and not a
    // run still under way.
    ASSERT_FALSE(reconcileMemory().lastRunEnded) << "the run ended before the page closed";
    const std::optional<QDateTime> started = reconcileMemory().lastRunStarted;
    ServerSyncPage again(l, &host);
    QCoreApplication::processEvents();  // the first frame's step
    // Nothing is held yet, but the start recorded by the closed page is recent enough to keep this
    // one idle.
    EXPECT_FALSE(again.busy());
    EXPECT_EQ(reconcileMemory().lastRunStarted, started);
    // The run goes on to its end without the page that started it.
    QTRY_VERIFY_WITH_TIMEOUT(reconcileMemory().lastRunEnded.has_value(), 10000);
    // Gives anything still queued a chance to reach the open page before it is checked for staying
    // empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(again.results().isEmpty());
    EXPECT_EQ(again.rowModel().rowCount(), 0);
    test::await(again.loaded());
}

}  // namespace
}  // namespace pel::servers
