// SPDX-License-Identifier: GPL-3.0-or-later
// The audit of the servers' own matches against fake Plex and Jellyfin
// servers on loopback, with the library in a real database: what it finds,
// what it keeps across a restart, what it skips, and how one failing server
// leaves the others alone.

#include "core/log/Log.h"
#include "database/access/AppDatabase.h"
#include "servers/matchcheck/AuditSnapshot.h"
#include "servers/matchcheck/MatchChecker.h"
#include "core/work/BackgroundJobGate.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

using test::FakeMediaServer;
using test::jsonAnswer;

// Both fakes are set to accept this value and both saved connections send it. A test that gives
// plex.token another value therefore gets its sign-in refused, and the listing faults check that
// this text does not turn up in the error shown.
const QString kToken = QStringLiteral("secret-token-1");

// Without a TMDB id the ProviderIds key is left out altogether instead of being set to null, so
// the item looks like one the server has not identified.
Json jellyfinFilm(const char* id, const char* name, const char* path, std::optional<int> tmdb)
{
    Json item{{"Id", id}, {"Type", "Movie"}, {"Name", name}, {"Path", path}};
    if (tmdb)
        item["ProviderIds"] = Json{{"Tmdb", std::to_string(*tmdb)}};
    return item;
}

Json plexEpisode(int key, const char* show, int season, int number, const char* path, int tvdb)
{
    return Json{{"ratingKey", std::to_string(key)},
                {"type", "episode"},
                {"title", "Episode " + std::to_string(number)},
                {"grandparentTitle", show},
                {"parentIndex", season},
                {"index", number},
                {"Guid", Json::array({Json{{"id", "tvdb://" + std::to_string(tvdb)}}})},
                {"Media", Json::array({Json{{"Part", Json::array({Json{{"file", path}}})}}})}};
}

// The part of a finding that the tests compare as a whole. The defaulted equality lets two vectors
// of it go straight into EXPECT_EQ; other fields, such as the notes, need a check of their own.
struct Issue {
    QString path;
    QString kind;
    QString server;
    bool operator==(const Issue&) const = default;
};

// Reduces findings to comparable rows and sorts them by path, so a test does not depend on the
// order in which servers or files were audited. Rows with the same path would have no fixed order,
// so the seeded data keeps to one issue per file.
std::vector<Issue> issuesOf(const QList<ServerMatchIssue>& list)
{
    std::vector<Issue> out;
    for (const ServerMatchIssue& i : list)
        out.push_back({i.filePath, i.issueType, i.serverName});
    std::sort(out.begin(), out.end(), [](const Issue& a, const Issue& b) { return a.path < b.path; });
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Issue.
// Without it a failed comparison prints raw bytes instead of path, kind and server.
void PrintTo(const Issue& i, std::ostream* os)
{
    *os << i.path.toStdString() << " " << i.kind.toStdString() << " @" << i.server.toStdString();
}

// Each test starts with a seeded library, two running fakes and a checker that has audited nothing
// yet. Tests then change the fakes, the clock or denSaved directly, and the checker sees the
// change on its next call.
class AuditRun : public ::testing::Test {
protected:
    AuditRun() : plex(FakeMediaServer::Kind::plex), jellyfin(FakeMediaServer::Kind::jellyfin)
    {
        plex.token = kToken;
        plex.libraries = Json::array({Json{{"key", "1"}, {"title", "TV"}, {"type", "show"}}});
        plex.libraryItems.insert(QStringLiteral("1"),
                                 Json::array({Json{{"ratingKey", "50"}, {"type", "show"}, {"title", "Wrong Show"}}}));
        // Plex claims another show (1111) than the library (81189) for files whose names say
        // Example Show, so an examined episode is a wrong match. Three episodes of one season are
        // needed to show the sampling: two are examined and the third is left out.
        plex.sectionEpisodes.insert(
            QStringLiteral("1"),
            Json::array({plexEpisode(101, "Wrong Show", 1, 1, "/tv/Example Show/Example.Show.S01E01.mkv", 1111),
                         plexEpisode(102, "Wrong Show", 1, 2, "/tv/Example Show/Example.Show.S01E02.mkv", 1111),
                         plexEpisode(103, "Wrong Show", 1, 3, "/tv/Example Show/Example.Show.S01E03.mkv", 1111)}));
        // The id returned here has to come back in the checker's machineIds under the name of the
        // saved server.
        plex.http().route("GET", QStringLiteral("/identity"), [](const test::FakeHttpServer::Recorded&) {
            return jsonAnswer(Json{{"MediaContainer", Json{{"machineIdentifier", "machine-1"}}}});
        });

        jellyfin.token = kToken;
        jellyfin.users = Json::array({Json{{"Id", "u1"}, {"Name", "admin"}, {"Policy", {{"IsAdministrator", true}}}}});
        jellyfin.serverInfo = Json{{"ServerName", "Den"}, {"Version", "10.8.13"}, {"Id", "jf1"}};
        jellyfin.libraries = Json::array({Json{{"Name", "Films"}, {"ItemId", "f1"}, {"CollectionType", "movies"}}});
        // One film for each outcome: Heat agrees with the library (949), the Alien file is matched
        // to Predator (106 against 348), Brazil has no id on the server though the library knows
        // it, and the last file is known to neither side. Tests replace entries by position, so
        // index 1 has to stay the Alien file.
        jellyfin.libraryItems.insert(
            QStringLiteral("f1"), Json::array({jellyfinFilm("j1", "Heat", "/films/Heat (1995).mkv", 949),
                                               jellyfinFilm("j2", "Predator", "/films/Alien (1979).mkv", 106),
                                               jellyfinFilm("j3", "Brazil", "/films/Brazil (1985).mkv", std::nullopt),
                                               jellyfinFilm("j4", "Thing", "/films/Unknown Thing.mkv", std::nullopt)}));

        seedLibrary();
        checker = makeChecker();
    }

    // "Unknown Thing.mkv" gets no row on purpose: with nothing in the library to identify it, its
    // issue is no_match_manual, where Brazil's is no_match.
    void seedLibrary()
    {
        QList<db::LibraryMovie> films;
        const auto film = [&](const char* path, const char* title, qint64 tmdb) {
            db::LibraryMovie row = dbtest::libraryMovie(QString::fromUtf8(path));
            row.title = QString::fromUtf8(title);
            row.tmdbId = tmdb;
            films << row;
        };
        film("/films/Heat (1995).mkv", "Heat", 949);
        film("/films/Alien (1979).mkv", "Alien", 348);
        film("/films/Brazil (1985).mkv", "Brazil", 68);
        QList<db::LibraryEpisode> episodes;
        for (int e = 1; e <= 3; ++e) {
            db::LibraryEpisode row =
                dbtest::libraryEpisode(QStringLiteral("/tv/Example Show/Example.Show.S01E0%1.mkv").arg(e));
            row.showName = QStringLiteral("Example Show");
            row.seriesTvdbId = 81189;
            row.season = 1;
            row.episode = e;
            episodes << row;
        }
        test::await(db->saveLibraryMovies(films));
        test::await(db->saveLibraryEpisodes(episodes));
    }

    // Builds a checker on the same database but with empty memory. Calling it a second time
    // therefore acts as a restart: what the new checker knows must have come from the stored
    // snapshot.
    std::unique_ptr<MatchChecker> makeChecker()
    {
        MatchCheckerLinks links;
        links.database = db.database.get();
        // The list is built anew on each call, so a change to denSaved counts from the next call
        // on. The coroutine reads the fixture through the captured pointer, which holds because
        // the checker that owns this function is destroyed before the fakes.
        links.savedServers = [this]() -> QCoro::Task<QList<SavedServer>> {
            servers::ServerConnectionSettings settings;
            // Kept short so that the stalled answer in the fault test ends in a timeout after 400
            // ms rather than holding up the run. The Jellyfin connection below keeps the default
            // settings.
            settings.timeouts.receive = std::chrono::milliseconds(400);
            QList<SavedServer> out;
            out << SavedServer{1, QStringLiteral("Living room"), QStringLiteral("plex"), plex.baseUrl(),
                               servers::makeServerConnection(QStringLiteral("plex"), plex.baseUrl(), kToken, settings)};
            if (denSaved)
                out << SavedServer{
                    2, QStringLiteral("Den"), QStringLiteral("jellyfin"), jellyfin.baseUrl(),
                    servers::makeServerConnection(QStringLiteral("jellyfin"), jellyfin.baseUrl(), kToken)};
            co_return out;
        };
        // With online mode off, files the library does not hold stay unidentified and the state
        // reports onlineChecksSkipped.
        links.onlineMode = [] { return false; };
        // Time comes from the fixture, so tests can step over the 120-second and 10-minute limits
        // without waiting.
        links.now = [this] { return clock; };
        return std::make_unique<MatchChecker>(std::move(links));
    }

    // Runs one audit to its end. By default it covers the saved servers and is incremental; a name
    // in the first argument limits it to that server, and false in the second has unchanged items
    // examined again.
    AuditRunResult audit(std::optional<QString> only = std::nullopt, bool incremental = true)
    {
        return test::await(checker->runAudit(false, incremental, std::move(only)));
    }

    // The expected findings, in the path order that issuesOf produces. The position matters: tests
    // take index 0 as Alien and index 2 as the unknown film, and split the list after the third
    // entry, where Den's issues end and Living room's begin.
    const std::vector<Issue> seeded{
        {QStringLiteral("/films/Alien (1979).mkv"), QStringLiteral("wrong_match"), QStringLiteral("Den")},
        {QStringLiteral("/films/Brazil (1985).mkv"), QStringLiteral("no_match"), QStringLiteral("Den")},
        {QStringLiteral("/films/Unknown Thing.mkv"), QStringLiteral("no_match_manual"), QStringLiteral("Den")},
        {QStringLiteral("/tv/Example Show/Example.Show.S01E01.mkv"), QStringLiteral("wrong_match"),
         QStringLiteral("Living room")},
        {QStringLiteral("/tv/Example Show/Example.Show.S01E02.mkv"), QStringLiteral("wrong_match"),
         QStringLiteral("Living room")},
    };

    QDateTime clock = QDateTime::fromString(QStringLiteral("2026-05-01T08:00:00Z"), Qt::ISODate);
    // Turned off to act as if the user had removed the saved Jellyfin connection.
    bool denSaved = true;
    dbtest::StartupDatabase db;
    FakeMediaServer plex;
    FakeMediaServer jellyfin;
    // Declared last so that it is destroyed first, while the database and the two servers it uses
    // still exist.
    std::unique_ptr<MatchChecker> checker;
};

TEST_F(AuditRun, FindsTheSeededIssuesAndARestartShowsThem)
{
    const AuditRunResult result = audit();
    // The streamed text is evaluated only when the check fails, that is, when an error is present,
    // so the dereference does not touch an empty optional on a passing run.
    EXPECT_FALSE(result.error) << result.error->toStdString();
    EXPECT_EQ(result.issues, 5);
    const BackgroundTaskState& s = checker->state();
    EXPECT_EQ(issuesOf(s.auditIssues), seeded);
    EXPECT_FALSE(s.scanning);
    EXPECT_TRUE(s.auditLoaded);
    EXPECT_TRUE(s.onlineChecksSkipped);
    EXPECT_EQ(s.auditScanned, 6);  // four films, two of the three episodes
    EXPECT_EQ(s.machineIds.value(QStringLiteral("Living room")), QStringLiteral("machine-1"));
    EXPECT_EQ(s.serverBaseUrls.value(QStringLiteral("Den")), jellyfin.baseUrl());
    // The loop by itself would pass with no Alien issue in the list; the comparison with the
    // seeded findings above is what guarantees that there is one to look at.
    for (const ServerMatchIssue& issue : s.auditIssues) {
        if (issue.filePath.startsWith(u"/films/Alien")) {
            EXPECT_EQ(issue.notes,
                      QStringLiteral("Server matched \"Predator\" but the file name looks like \"Alien\" (TMDB 348)."));
        }
    }

    // The old checker goes away here with its state, so the findings, the count and the machine id
    // checked below can have come only from the database.
    checker = makeChecker();
    EXPECT_TRUE(test::await(checker->loadAuditCache()));
    EXPECT_EQ(issuesOf(checker->state().auditIssues), seeded);
    EXPECT_EQ(checker->state().auditScanned, 6);
    EXPECT_EQ(checker->state().machineIds.value(QStringLiteral("Living room")), QStringLiteral("machine-1"));
}

TEST_F(AuditRun, AnIncrementalRunChecksOnlyWhatChangedOrWasFlagged)
{
    audit();
    // The episode left out of the sample and the agreeing film are unchanged and clean.
    audit();
    // The first run examined six items. Heat agreed and drops out, which leaves the five flagged
    // ones: three films and two episodes.
    EXPECT_EQ(checker->state().auditScanned, 5);
    EXPECT_EQ(issuesOf(checker->state().auditIssues), seeded);

    // A server that now agrees with the file name clears its issue.
    jellyfin.libraryItems[QStringLiteral("f1")][1] = jellyfinFilm("j2", "Alien", "/films/Alien (1979).mkv", 348);
    audit();
    std::vector<Issue> expected = seeded;
    // The first seeded entry is Alien, the one film that now agrees. The other four must survive
    // the run.
    expected.erase(expected.begin());
    EXPECT_EQ(issuesOf(checker->state().auditIssues), expected);
}

// A stored row that cannot be read counts as no snapshot: the incremental
// run checks everything again instead of failing.
TEST_F(AuditRun, ADamagedStoredSnapshotIsLoggedAndTheRunChecksEverything)
{
    // Stores a good snapshot first. Without a row in the table the UPDATE would change nothing and
    // the test would not reach the damaged case.
    audit();
    test::await(db->execute(QStringLiteral("UPDATE server_audit_caches SET results_json = '{\"issues\": [broken'")));
    LogCapture log;
    // Unreadable JSON gives an empty optional and a log line, not an exception, so a caller can
    // treat it like a first run.
    EXPECT_FALSE(test::await(loadAuditSnapshot(*db)).has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("MatchChecker: load audit snapshot failed: ")));
    const AuditRunResult result = audit();
    EXPECT_FALSE(result.error) << result.error->toStdString();
    // Six and not five: with no snapshot to compare against, the agreeing Heat is examined again
    // although the run was asked to be incremental.
    EXPECT_EQ(checker->state().auditScanned, 6);
    EXPECT_EQ(issuesOf(checker->state().auditIssues), seeded);
}

TEST_F(AuditRun, AFindingFixedOnTheServerIsLookedAtAgainButADismissedOneIsNot)
{
    // The fix and then the undo of it leave the server as the last audit saw it.
    const QString alien = QStringLiteral("/films/Alien (1979).mkv");
    struct Case {
        AuditRemoval why;
        bool foundAgain;
    };
    for (const Case& c : {Case{AuditRemoval::changedOnServer, true}, Case{AuditRemoval::dismissed, false}}) {
        SCOPED_TRACE(c.foundAgain ? "changed on the server" : "dismissed");
        // A full run brings the Alien finding back into the list whatever the previous case did to
        // it, so the second case starts from the same place as the first.
        audit(std::nullopt, false);
        // Taken by value because the removal below changes the checker's list; the iterator found
        // in this copy stays valid.
        const QList<ServerMatchIssue> found = checker->state().auditIssues;
        const auto finding =
            std::find_if(found.begin(), found.end(), [&](const ServerMatchIssue& i) { return i.filePath == alien; });
        ASSERT_NE(finding, found.end());
        checker->removeAuditIssue(*finding, c.why);
        // A missing snapshot counts as not yet stored. Without that test, a lost row would pass
        // for a successful removal.
        const auto stored = [&] {
            const std::optional<AuditSnapshot> snapshot = test::await(loadAuditSnapshot(*db));
            return snapshot && std::none_of(snapshot->issues.begin(), snapshot->issues.end(),
                                            [&](const ServerMatchIssue& i) { return i.filePath == alien; });
        };
        // The removal is called without awaiting a result, so the test keeps the event loop
        // running until the stored row shows it, for up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(stored(), 5000);
        // This is where the two reasons part. A dismissed item keeps its id among the audited
        // ones, so an unchanged j2 is passed over next time; one changed on the server loses its
        // id and is examined as if new.
        EXPECT_EQ(test::await(loadAuditSnapshot(*db))->audited.contains(QStringLiteral("j2")), !c.foundAgain);

        // Nothing changed on the fake, so what the incremental run does with j2 depends on the
        // audited ids alone.
        audit();
        const std::vector<Issue> now = issuesOf(checker->state().auditIssues);
        const bool again = std::any_of(now.begin(), now.end(), [&](const Issue& i) { return i.path == alien; });
        EXPECT_EQ(again, c.foundAgain);
    }
}

// Opening the checker looks at its listed issues again in one slot of the job
// gate: what was fixed on the server leaves the list and the stored results.
TEST_F(AuditRun, TheBackgroundRecheckClearsWhatWasFixedOnTheServer)
{
    BackgroundJobGate gate;
    checker->setGate(&gate);
    EXPECT_EQ(test::await(checker->recheckFlaggedInBackground()), 0) << "nothing listed";
    audit(std::nullopt, false);
    ASSERT_EQ(issuesOf(checker->state().auditIssues), seeded);
    // Alien is matched right on the server now; Brazil is no longer listed by it.
    jellyfin.libraryItems[QStringLiteral("f1")] =
        Json::array({jellyfinFilm("j1", "Heat", "/films/Heat (1995).mkv", 949),
                     jellyfinFilm("j2", "Alien", "/films/Alien (1979).mkv", 348),
                     jellyfinFilm("j4", "Thing", "/films/Unknown Thing.mkv", std::nullopt)});
    // Not while the user's fix runs.
    checker->setFixing(true);
    EXPECT_EQ(test::await(checker->recheckFlaggedInBackground()), 0);
    checker->setFixing(false);

    // It waits for the gate like every background job.
    gate.setPaused(true);
    // True means the re-check was accepted, not that it has run: the paused gate still holds it.
    // Being accepted is enough to start the 10-minute wait, as the next call shows.
    ASSERT_TRUE(checker->recheckFlaggedIfDue());
    EXPECT_FALSE(checker->recheckFlaggedIfDue()) << "once in 10 minutes";
    // Gives the job a chance to start. Without this the checks below would pass even if the gate
    // did not hold anything back.
    QCoreApplication::processEvents();
    EXPECT_FALSE(checker->isRechecking());
    EXPECT_EQ(gate.waitingLabels(), QStringList{QStringLiteral("background job")});
    gate.setPaused(false);
    // Both conditions are needed: a job that has left the waiting list may still be running, and
    // its results would not be complete.
    QTRY_VERIFY_WITH_TIMEOUT(gate.waitingLabels().isEmpty() && gate.running() == 0, 20000);
    EXPECT_FALSE(checker->isRechecking());
    // Only Alien goes. Brazil stays listed although the server no longer returns it, because a
    // missing item is no proof that its match was put right.
    std::vector<Issue> left = seeded;
    left.erase(left.begin());  // Alien
    EXPECT_EQ(issuesOf(checker->state().auditIssues), left);
    const auto storedWithoutAlien = [&] {
        const std::optional<AuditSnapshot> snapshot = test::await(loadAuditSnapshot(*db));
        return snapshot && issuesOf(snapshot->issues) == left;
    };
    QTRY_VERIFY_WITH_TIMEOUT(storedWithoutAlien(), 5000);

    // A server whose saved connection was removed keeps its issues.
    denSaved = false;
    // One second past the 10 minutes (600 seconds), so the next request is due again.
    clock = clock.addSecs(601);
    ASSERT_TRUE(checker->recheckFlaggedIfDue());
    QTRY_VERIFY_WITH_TIMEOUT(gate.waitingLabels().isEmpty() && gate.running() == 0, 20000);
    EXPECT_EQ(issuesOf(checker->state().auditIssues), left);
}

// A re-check of one item says which step stopped it: no saved server, a
// saved one without its token, or a kind PEL does not speak.
TEST_F(AuditRun, ARecheckSaysWhyItsServerCannotBeAsked)
{
    // A saved server with a null connection stands for one whose token is missing.
    struct Case {
        const char* name;
        QList<SavedServer> saved;
        QString message;
    };
    // The third case shows the fallback: no saved server is called Den, so one of the same kind is
    // taken and the message names Attic. In the last case the name matches and the connection is
    // null as well, yet the unsupported kind is reported and not the missing token.
    const std::vector<Case> cases{
        {"none saved",
         {},
         QStringLiteral("No \"Den\" server (or jellyfin) is configured. Reconnect it in Settings → "
                        "Server Integrations.")},
        {"no token",
         {SavedServer{2, QStringLiteral("Den"), QStringLiteral("jellyfin"), jellyfin.baseUrl(), nullptr}},
         QStringLiteral("No saved token for Den. Reconnect the server in Settings → Server Integrations.")},
        {"same kind, another name, no token",
         {SavedServer{3, QStringLiteral("Attic"), QStringLiteral("jellyfin"), jellyfin.baseUrl(), nullptr}},
         QStringLiteral("No saved token for Attic. Reconnect the server in Settings → Server Integrations.")},
        {"unknown kind",
         {SavedServer{4, QStringLiteral("Den"), QStringLiteral("kodi"), jellyfin.baseUrl(), nullptr}},
         QStringLiteral("Unsupported server type \"kodi\".")},
    };
    ServerMatchIssue issue;
    issue.filePath = QStringLiteral("/films/Alien (1979).mkv");
    issue.serverName = QStringLiteral("Den");
    issue.serverType = QStringLiteral("jellyfin");
    issue.serverGuid = QStringLiteral("j2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchCheckerLinks links;
        links.database = db.database.get();
        // The coroutine gets its own copy of the list, so it does not depend on the loop's
        // reference.
        const QList<SavedServer> saved = c.saved;
        links.savedServers = [saved]() -> QCoro::Task<QList<SavedServer>> { co_return saved; };
        links.onlineMode = [] { return false; };
        MatchChecker one(std::move(links));
        try {
            test::await(one.recheckIssueOnServer(issue));
            // Reached only when nothing was thrown; without it a re-check that went ahead would
            // pass unnoticed.
            ADD_FAILURE() << "the re-check went on";
        } catch (const std::exception& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
        }
    }
}

TEST_F(AuditRun, ReauditingOneServerKeepsTheOthersIssues)
{
    audit();
    // With an empty library, Den's earlier issues have nothing left behind them, so a full run of
    // that server must drop its three.
    jellyfin.libraryItems[QStringLiteral("f1")] = Json::array();
    EXPECT_FALSE(audit(QStringLiteral("Den"), false).error);
    std::vector<Issue> plexOnly(seeded.begin() + 3, seeded.end());
    EXPECT_EQ(issuesOf(checker->state().auditIssues), plexOnly);
    // Checks the stored form too: the run of one server must write back Plex's findings together
    // with its own, or a restart would lose them.
    checker = makeChecker();
    test::await(checker->loadAuditCache());
    EXPECT_EQ(issuesOf(checker->state().auditIssues), plexOnly);
}

TEST_F(AuditRun, AServerThatFailsLeavesTheOthersAndItsOldFindings)
{
    // Creates the old findings that the failing runs below have to preserve.
    audit();
    struct Fault {
        const char* name;
        test::FakeHttpServer::Answer answer;
        bool reachable;  // the connection test passes, the listing fails
    };
    test::FakeHttpServer::Answer malformed;
    malformed.body = "{\"MediaContainer\": {\"Metadata\": [";
    test::FakeHttpServer::Answer refused;
    refused.status = 500;
    test::FakeHttpServer::Answer reset;
    reset.body = QByteArray(4096, ' ');
    // The text stops inside an open array, so what arrived before the reset cannot be read as a
    // listing.
    reset.chunks = {QByteArray("{\"MediaContainer\": {\"size\": 1, \"Metadata\": [")};
    reset.resetAfterChunks = true;
    test::FakeHttpServer::Answer stall;
    // Relies on the 400 ms receive limit that makeChecker sets for the Plex connection.
    stall.stall = true;
    test::FakeHttpServer::Answer huge;
    // 33 MiB of blanks, enough for the case to fail on size.
    huge.body = QByteArray(33 * 1024 * 1024, ' ');
    test::FakeHttpServer::Answer signedOut;
    signedOut.status = 401;
    const Fault faults[] = {{"malformed listing", malformed, true}, {"server error", refused, true},
                            {"reset mid-body", reset, true},        {"stall", stall, true},
                            {"oversized answer", huge, true},       {"sign-in refused", signedOut, true}};
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // The fault is queued for the listing path alone. The connection test asks
        // /library/sections and still succeeds, so the server counts as reachable and fails only
        // while its library is read.
        plex.http().enqueue("GET", QStringLiteral("/library/sections/1/all"), fault.answer);
        const AuditRunResult result = audit(std::nullopt, false);
        ASSERT_TRUE(result.error);
        EXPECT_TRUE(result.error->startsWith(QStringLiteral("Living room: Couldn't read a library from Plex")))
            << result.error->toStdString();
        EXPECT_FALSE(result.error->contains(kToken));
        // Jellyfin was audited afresh and Plex's two findings were carried over. A full run must
        // not take an unreadable listing for an empty one, which would wipe them.
        EXPECT_EQ(issuesOf(checker->state().auditIssues), seeded);
        EXPECT_FALSE(checker->state().scanning);
        plex.http().clearRequests();
    }
}

TEST_F(AuditRun, AJellyfinListingFaultLeavesThePlexFindings)
{
    audit();
    test::FakeHttpServer::Answer malformed;
    malformed.body = "{\"Items\": [{\"Id\": ";
    test::FakeHttpServer::Answer signedOut;
    signedOut.status = 401;
    test::FakeHttpServer::Answer notJson;
    notJson.contentType = "text/html";
    notJson.body = "<html>proxy error</html>";
    // A cut-off body, a refused sign-in and a page that is not JSON must end alike: an error
    // naming Den, and no finding lost on either server.
    for (const test::FakeHttpServer::Answer& fault : {malformed, signedOut, notJson}) {
        jellyfin.http().enqueue("GET", QStringLiteral("/Items"), fault);
        const AuditRunResult result = audit(std::nullopt, false);
        ASSERT_TRUE(result.error);
        EXPECT_TRUE(result.error->startsWith(QStringLiteral("Den: Couldn't read"))) << result.error->toStdString();
        EXPECT_TRUE(result.error->contains(QStringLiteral("Jellyfin"))) << result.error->toStdString();
        EXPECT_EQ(issuesOf(checker->state().auditIssues), seeded);
    }
}

// A refused connection is treated differently from a failed listing: the server's issues leave the
// list, and the failure is remembered so that later audits do not ask again until the time is up.
TEST_F(AuditRun, AnUnreachableServerIsNotAskedAgainFor120Seconds)
{
    plex.token = QStringLiteral("another");  // the saved token is refused
    audit();
    // Counts the requests for the list of libraries received so far, which both the connection
    // test and a real audit make.
    const auto tests = [&] { return plex.requestsTo("GET", QStringLiteral("/library/sections")).size(); };
    EXPECT_EQ(tests(), 1);
    // Its issues are gone from the list, the other server's are there.
    std::vector<Issue> jellyfinOnly(seeded.begin(), seeded.begin() + 3);
    EXPECT_EQ(issuesOf(checker->state().auditIssues), jellyfinOnly);

    clock = clock.addSecs(119);
    audit();
    EXPECT_EQ(tests(), 1);
    // Now 120 seconds in total since the failure, so the limit itself already counts as expired.
    // At 119 the count had stayed at 1.
    clock = clock.addSecs(1);
    plex.token = kToken;
    audit();
    EXPECT_EQ(tests(), 3);  // the test, then the listing
    EXPECT_EQ(issuesOf(checker->state().auditIssues), seeded);
}

TEST_F(AuditRun, TheOnlinePassIdentifiesWhatTheLibraryDoesNotHold)
{
    int lookups = 0;
    // Replaces both the lookup and the online switch that makeChecker had set to off. The item is
    // taken by value so that the coroutine keeps its own copy while suspended.
    checker->setOnlineLookup(
        [&lookups](servers::MediaServerItem item) -> QCoro::Task<std::optional<FileNameIdentity>> {
            ++lookups;
            if (item.filePath == QStringLiteral("/films/Unknown Thing.mkv"))
                co_return FileNameIdentity{QStringLiteral("The Thing"), {}, 5, 1091, 95, QStringLiteral("Movie")};
            co_return std::nullopt;
        },
        [] { return true; });
    EXPECT_FALSE(audit().error);
    EXPECT_EQ(lookups, 1);  // the library knows every other file
    EXPECT_FALSE(checker->state().onlineChecksSkipped);
    std::vector<Issue> expected = seeded;
    // Index 2 is the unknown film. With an identity from the lookup there is something to suggest,
    // so it moves from no_match_manual to no_match; the other findings stay as they were.
    expected[2].kind = QStringLiteral("no_match");
    EXPECT_EQ(issuesOf(checker->state().auditIssues), expected);
}

TEST_F(AuditRun, TheDailyJobRunsTheAuditAndFailsWithAServersError)
{
    const auto body = serverAuditJobBody(checker.get());
    // The job's result is the number of issues found, the same five as in a direct run.
    EXPECT_EQ(test::await(body()), std::optional<qint64>(5));
    test::FakeHttpServer::Answer refused;
    refused.status = 500;
    plex.http().enqueue("GET", QStringLiteral("/library/sections/1/all"), refused);
    // An audit reports a server's error in its result; the job turns that into an exception, so
    // the run counts as failed instead of returning a number.
    EXPECT_THROW(test::await(body()), PelError);
    checker.reset();
    // The body may outlive the checker it was made for: it notices that the checker is gone and
    // returns no count.
    EXPECT_EQ(test::await(body()), std::nullopt);
}

TEST(AuditPass, OneLookupPerShowAndAFailedLookupCountsAsNone)
{
    QList<servers::MediaServerItem> items;
    // Two files of the same show, so that a lookup made per file would be counted twice.
    for (int e = 1; e <= 2; ++e) {
        servers::MediaServerItem item;
        item.type = QStringLiteral("TV");
        item.showName = QStringLiteral("Other");
        item.season = 1;
        item.episode = e;
        item.filePath = QStringLiteral("/tv/Example.Show.S01E0%1.mkv").arg(e);
        items << item;
    }
    // Has no file path, so there is no file name to judge it by.
    servers::MediaServerItem noPath;
    noPath.type = QStringLiteral("Movie");
    items << noPath;
    int lookups = 0;
    // The unreachable co_return makes this a coroutine; without it the exception would leave the
    // call itself instead of arriving when the result is awaited.
    const IdentityLookup failing =
        [&lookups](servers::MediaServerItem) -> QCoro::Task<std::optional<FileNameIdentity>> {
        ++lookups;
        throw PelError(QStringLiteral("metadata service down"));
        co_return std::nullopt;
    };
    QStringList kinds;
    const ItemVerdict onItem = [&kinds](const servers::MediaServerItem&, const std::optional<ServerMatchFinding>& f) {
        kinds << (f && f->issueType ? *f->issueType : QStringLiteral("-"));
    };
    QList<std::pair<int, int>> progress;
    const ProgressReport report = [&progress](int done, int total) { progress.append({done, total}); };
    const AuditPassCounts counts = test::await(auditServer(items, failing, onItem, report, true, false));
    // The failed answer is kept for the show, so the second episode does not ask again.
    EXPECT_EQ(lookups, 1);
    // Two verdicts for three items: the one without a path is skipped before the callback. A
    // failed lookup leaves both episodes unidentified but does not stop the pass.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("no_match_manual"), QStringLiteral("no_match_manual")}));
    // Skipped items are included here: two judged and one skipped make three, which is also the
    // total the progress reaches.
    EXPECT_EQ(counts.examined, 3);
    EXPECT_EQ(counts.skipped, 1);
    EXPECT_EQ(progress.back(), std::make_pair(3, 3));
}

// Jellyfin and Emby list a show with its folder as its path; read as a file,
// the show would be judged by the name of the folder above it.
TEST(AuditPass, AShowListedWithItsFolderIsSkippedNotJudgedByTheFolderAbove)
{
    servers::MediaServerItem show;
    show.serverType = QStringLiteral("jellyfin");
    show.type = QStringLiteral("TV");
    show.title = QStringLiteral("Lost");
    show.tvdbId = 73739;
    show.filePath = QStringLiteral("/srv/Shows/Lost");
    // Starts as a copy of the show, so the two share title and id and differ by the numbers and by
    // a path that names a file.
    servers::MediaServerItem episode = show;
    episode.season = 1;
    episode.episode = 1;
    episode.episodeTitle = QStringLiteral("Pilot");
    episode.filePath = QStringLiteral("/srv/Shows/Lost/Season 1/Lost - S01E01.mkv");
    QStringList judged;
    const ItemVerdict onItem = [&judged](const servers::MediaServerItem& item,
                                         const std::optional<ServerMatchFinding>&) { judged << *item.filePath; };
    const IdentityLookup none = [](servers::MediaServerItem) -> QCoro::Task<std::optional<FileNameIdentity>> {
        co_return std::nullopt;
    };
    const AuditPassCounts counts = test::await(auditServer({show, episode}, none, onItem, {}, true, false));
    // The show entry has no season or episode and a folder for its path. Read as a file,
    // "/srv/Shows/Lost" would have "Shows" as its parent folder.
    EXPECT_EQ(judged, QStringList{*episode.filePath});
    EXPECT_EQ(counts.skipped, 1);
}

}  // namespace
}  // namespace pel::matchcheck
