// SPDX-License-Identifier: GPL-3.0-or-later
// Telling fake servers on loopback to re-match items: what each answer does
// to the stored issue and to the Track Record, the time limit of one call,
// the grouping of a Plex show's episodes into one call, and that the Track
// Record's undo puts the server's earlier match back.

#include "core/types/BackgroundJobEntry.h"
#include "database/access/AppDatabase.h"
#include "naming/track_record/ServerMatchRevert.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/ServerFixes.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

using test::FakeHttpServer;
using test::FakeMediaServer;
using test::jsonAnswer;

// The fake servers and the connections made to them must share this token.
const QString kFixToken = QStringLiteral("secret-token-2");

// Both titles are the same and the ids differ: the server has TMDB id 1 and PEL has localTmdb. A
// test that needs disagreeing titles changes serverTitle afterwards.
ServerMatchIssue filmIssue(const char* id, const char* title, std::optional<qint64> localTmdb)
{
    ServerMatchIssue i;
    i.filePath = QStringLiteral("/films/%1.mkv").arg(QString::fromUtf8(title));
    i.serverType = QStringLiteral("jellyfin");
    i.serverName = QStringLiteral("Den");
    i.serverGuid = QString::fromUtf8(id);
    i.serverTitle = QString::fromUtf8(title);
    // This has to equal the Tmdb id the fixture gives its Jellyfin films, because it is recorded
    // as the earlier match and the undo writes it back.
    i.serverTmdbId = 1;
    i.localTitle = QString::fromUtf8(title);
    i.localTmdbId = localTmdb;
    i.issueType = QStringLiteral("id_mismatch");
    i.status = QStringLiteral("open");
    return i;
}

// Real HTTP calls go from the connections to two fake servers, while issues and Track Record
// entries land in a fresh database. The store is bound to that database, so db has to stay
// declared before it.
class FixRuns : public ::testing::Test {
protected:
    FixRuns() : jellyfin(FakeMediaServer::Kind::jellyfin), plex(FakeMediaServer::Kind::plex)
    {
        jellyfin.token = kFixToken;
        // The user id matters: item reads go through /Users/u1/Items/..., the path on which one
        // test makes the server stall.
        jellyfin.users = Json::array({Json{{"Id", "u1"}, {"Name", "admin"}, {"Policy", {{"IsAdministrator", true}}}}});
        for (const char* id : {"j1", "j2", "j3", "j4"})
            jellyfin.items.insert(
                QString::fromUtf8(id),
                Json{{"Id", id}, {"Name", "Film"}, {"Type", "Movie"}, {"ProviderIds", Json{{"Tmdb", "1"}}}});
        plex.token = kFixToken;
        plex.libraries = Json::array(
            {Json{{"key", "1"}, {"title", "TV"}, {"type", "show"}, {"agent", "com.plexapp.agents.thetvdb"}}});
        // Episodes 101 to 103 all name 50 as their grandparent, which lets a run find their common
        // show and fix it with one call.
        for (int e = 1; e <= 3; ++e)
            plex.items.insert(QString::number(100 + e), Json{{"ratingKey", std::to_string(100 + e)},
                                                             {"type", "episode"},
                                                             {"grandparentRatingKey", "50"},
                                                             {"librarySectionID", 1}});
        plex.items.insert(QStringLiteral("50"),
                          Json{{"ratingKey", "50"}, {"type", "show"}, {"title", "Wrong"}, {"librarySectionID", 1}});
        // The map is keyed by the text an issue carries as serverType. There is no entry for emby,
        // and a test relies on that.
        connections.insert(QStringLiteral("jellyfin"),
                           servers::makeServerConnection(QStringLiteral("jellyfin"), jellyfin.baseUrl(), kFixToken));
        connections.insert(QStringLiteral("plex"),
                           servers::makeServerConnection(QStringLiteral("plex"), plex.baseUrl(), kFixToken));
    }

    ServerMatchIssue stored(ServerMatchIssue issue)
    {
        test::await(store.saveIssue(issue));
        return issue;
    }
    QList<TrackRecordEntry> entries() { return test::await(db.database->selectRecords<TrackRecordEntry>()); }
    // The issue must have been stored before, since front() needs at least one row.
    QString statusOf(qint64 id)
    {
        db::Values args;
        args.push_back(db::Value(id));
        return test::await(db.database->selectRecords<ServerMatchIssue>(QStringLiteral("WHERE id = ?"), args))
            .front()
            .status;
    }

    dbtest::StartupDatabase db;
    ServerMatchChecker store{*db.database};
    FakeMediaServer jellyfin;
    FakeMediaServer plex;
    ConnectionsByType connections;
    // With 300 ms a stalled call ends quickly in a test. The message shown to the user still
    // speaks of 120 seconds, whatever limit is passed in.
    const FixLimits quick{std::chrono::milliseconds(300), std::chrono::milliseconds(300)};
};

// Five issues go in: one is accepted, three fail in different ways and one is left out before any
// attempt. Only the accepted one may change its status or leave a Track Record entry.
TEST_F(FixRuns, EachAnswerDecidesTheIssueAndOnlyAcceptedChangesAreRecorded)
{
    FakeHttpServer::Answer refused;
    refused.status = 500;
    // Only the change itself is refused; reading the item j2 still gets the fake's normal answer.
    jellyfin.http().enqueue("POST", QStringLiteral("/Items/j2"), refused);
    FakeHttpServer::Answer stall;
    stall.stall = true;
    // The stall hits the read of the item, so the time limit has to cover that request too and not
    // just the change.
    jellyfin.http().enqueue("GET", QStringLiteral("/Users/u1/Items/j3"), stall);

    const ServerMatchIssue accepted = stored(filmIssue("j1", "Heat", 949));
    const ServerMatchIssue rejected = stored(filmIssue("j2", "Alien", 348));
    const ServerMatchIssue stalled = stored(filmIssue("j3", "Brazil", 68));
    ServerMatchIssue elsewhere = filmIssue("e1", "Ran", 11645);
    elsewhere.serverType = QStringLiteral("emby");
    elsewhere = stored(elsewhere);
    ServerMatchIssue disagreeing = filmIssue("j4", "Office", 5);
    // The server's title now differs from the local title Office. For an id_mismatch that is
    // enough to keep the issue out of the batch.
    disagreeing.serverTitle = QStringLiteral("Offside");
    disagreeing = stored(disagreeing);

    QList<std::pair<int, int>> progress;
    FixTiming timing;
    const ServerFixBatchResult batch = test::await(fixIssuesOnServers(
        store, connections, {accepted, rejected, stalled, elsewhere, disagreeing},
        [&progress](int done, int total) {
            progress.append({done, total});
        },
        &timing, quick));

    // The issue with disagreeing titles is not counted, so five issues make four attempts:
    // accepted, rejected, stalled and elsewhere.
    EXPECT_EQ(batch.attempted, 4);
    EXPECT_EQ(batch.fixed, 1);
    QStringList messages;
    for (const ServerFixResult& r : batch.results)
        messages << (r.ok ? QStringLiteral("ok") : r.message.value_or(QString()));
    // Results keep the order in which the issues were passed, with no entry for the one left out.
    EXPECT_EQ(messages, (QStringList{QStringLiteral("ok"), QStringLiteral("Server rejected the change"),
                                     QStringLiteral("The server did not answer within 120 seconds"),
                                     QStringLiteral("No connection configured for emby")}));
    EXPECT_EQ(describeFixFailures(batch.results),
              QStringLiteral("Server rejected the change · The server did not answer within 120 seconds · No "
                             "connection configured for emby"));
    // Progress is reported once before any work, as 0 of 4, and its total counts attempts, not the
    // five issues passed in.
    EXPECT_EQ(progress.front(), std::make_pair(0, 4));
    EXPECT_EQ(progress.back(), std::make_pair(4, 4));
    // Three waits for four attempts: the emby issue has no connection, so no server was asked. The
    // stalled call counts with its full limit, which makes it the slowest at exactly 300 ms.
    EXPECT_EQ(timing.count, 3);
    EXPECT_EQ(timing.slowest, std::chrono::milliseconds(300));

    EXPECT_EQ(statusOf(accepted.id), QStringLiteral("fixed_on_server"));
    for (const ServerMatchIssue& i : {rejected, stalled, elsewhere, disagreeing})
        EXPECT_EQ(statusOf(i.id), QStringLiteral("open")) << i.filePath.toStdString();
    // The fake keeps provider ids as text, hence "949" and not the number.
    EXPECT_EQ(jellyfin.items.value(QStringLiteral("j1"))["ProviderIds"]["Tmdb"], "949");

    const QList<TrackRecordEntry> written = entries();
    // Failed and skipped issues must leave no entry, or the undo would offer to revert a change
    // that never happened.
    ASSERT_EQ(written.size(), 1);
    const TrackRecordEntry& e = written.front();
    EXPECT_EQ(e.changeType, QStringLiteral("server_match"));
    EXPECT_EQ(e.source, QStringLiteral("Match Checker"));
    EXPECT_EQ(e.sourcePath, accepted.filePath);
    EXPECT_EQ(e.targetPath, accepted.filePath);
    EXPECT_EQ(e.sourceDirectory, QStringLiteral("/films"));
    EXPECT_EQ(e.originalFileName, QStringLiteral("Heat"));
    EXPECT_TRUE(e.batchId);
    // The undo depends on this text. "prior" holds the server's title and id 1, "applied" holds
    // PEL's title and id 949, and ids that were unknown are written as null instead of being
    // dropped.
    EXPECT_EQ(e.details, QStringLiteral("{\"serverType\":\"jellyfin\",\"serverName\":\"Den\",\"itemId\":\"j1\","
                                        "\"mediaType\":\"Movie\",\"prior\":{\"title\":\"Heat\",\"tmdbId\":1,"
                                        "\"tvdbId\":null},\"applied\":{\"title\":\"Heat\",\"tmdbId\":949,"
                                        "\"tvdbId\":null}}"));

    // The Track Record's undo reads the entry and sets the earlier id back.
    struct Clients : ServerMatchClients {
        // Borrowed from the fixture, which outlives the undo service that uses it.
        ConnectionsByType* connections = nullptr;
        QCoro::Task<std::optional<bool>> fixMatch(QString type, QString itemId, QString mediaType, QString title,
                                                  std::optional<qint64> tmdb, std::optional<qint64> tvdb) override
        {
            // A missing connection gives nullopt, which keeps "could not ask" apart from false,
            // "the server refused".
            const auto connection = connections->value(type);
            if (!connection)
                co_return std::nullopt;
            const bool ok = co_await connection->fixMatch(itemId, mediaType, title, tmdb, tvdb);
            co_return ok;
        }
    };
    auto clients = std::make_shared<Clients>();
    clients->connections = &connections;
    ServerMatchRevertService undo(*db.database, clients);
    const ServerMatchRevertResult reverted = test::await(undo.revert(e));
    EXPECT_TRUE(reverted.ok) << reverted.message.value_or(QString()).toStdString();
    // The id 1 comes from the entry's "prior" part, so the film is back where the fixture started
    // it.
    EXPECT_EQ(jellyfin.items.value(QStringLiteral("j1"))["ProviderIds"]["Tmdb"], "1");
}

// Three episodes of one show and two films are five issues but only three changes: one call for
// show 50 and one for each film.
TEST_F(FixRuns, AnAuditRunFixesAPlexShowOnceAndAsksEveryServerToRefresh)
{
    QList<ServerMatchIssue> issues;
    for (int e = 1; e <= 3; ++e) {
        // These issues are not saved first; the run works on the list it is handed. The server
        // title Wrong and the local title Show differ, yet a wrong_match is still fixed, unlike
        // the id_mismatch with two titles in the test above.
        ServerMatchIssue i;
        i.filePath = QStringLiteral("/tv/Show/Show.S01E0%1.mkv").arg(e);
        i.serverType = QStringLiteral("plex");
        i.serverName = QStringLiteral("Living room");
        // The server id is the episode's, 101 to 103. The show's id 50 has to be looked up on the
        // server.
        i.serverGuid = QString::number(100 + e);
        i.serverTitle = QStringLiteral("Wrong");
        i.serverSeason = 1;
        i.localSeason = 1;
        i.localTitle = QStringLiteral("Show");
        i.localTvdbId = 81189;
        i.issueType = QStringLiteral("wrong_match");
        issues << i;
    }
    issues << filmIssue("j1", "Heat", 949) << filmIssue("j2", "Alien", 348);
    issues[4].localTmdbId = 348;

    ProcessingCenter processing;
    const ServerFixOutcome outcome = test::await(runAuditFixes(&processing, connections, *db.database, issues, quick));
    // The count is in issues, not calls: the single change to the show settles three of the five.
    EXPECT_EQ(outcome.fixed, 5);
    EXPECT_EQ(outcome.serversNotRefreshed, 0);
    EXPECT_EQ(plex.requestsTo("PUT", QStringLiteral("/library/metadata/50/match")).size(), 1);
    // The match is the library's agent, then "://", the local TVDB id 81189 and the language.
    EXPECT_EQ(plex.appliedMatches.value(QStringLiteral("50")).first,
              QStringLiteral("com.plexapp.agents.thetvdb://81189?lang=en"));
    // Plex is refreshed by library section, and once although three of its episodes were fixed.
    // Jellyfin gets a single refresh for its whole library, although two films changed.
    EXPECT_EQ(plex.requestsTo("GET", QStringLiteral("/library/sections/1/refresh")).size(), 1);
    EXPECT_EQ(jellyfin.requestsTo("POST", QStringLiteral("/Library/Refresh")).size(), 1);
    const QList<TrackRecordEntry> written = entries();
    ASSERT_EQ(written.size(), 3);  // the show once, each film
    // The first and last entries belong to one run, so they share a batch id even though several
    // changes were made on two servers.
    EXPECT_EQ(written[0].batchId, written[2].batchId);
    EXPECT_EQ(written[0].originalFileName, QStringLiteral("Wrong"));
    const std::optional<BackgroundJobEntry> entry = processing.findById(QStringLiteral("match_check_autofix_audit"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->state, ProcessingState::done);
    // Only the beginning of the step text is fixed here; what follows it may vary from run to run.
    EXPECT_TRUE(entry->step.startsWith(QStringLiteral("fixed 5 of 5"))) << entry->step.toStdString();
    const FixRunNotice notice = auditFixNotice(outcome, 5);
    EXPECT_EQ(notice.title, QStringLiteral("Fixed 5 of 5 on servers"));
    EXPECT_FALSE(notice.warning);

    // Two local titles for one show give two calls; a refusal fails the whole group.
    issues[2].localTitle = QStringLiteral("Show (2005)");
    FakeHttpServer::Answer refused;
    refused.status = 500;
    // The queued refusal answers one PUT; the next one gets the fake's normal answer.
    plex.http().enqueue("PUT", QStringLiteral("/library/metadata/50/match"), refused);
    // The first run's PUT is still in the log and would make the count below 3 instead of 2.
    plex.http().clearRequests();
    // No processing centre is passed, so the run must also work without a background job. Only the
    // three episodes are taken; the films stay out.
    const ServerFixOutcome second =
        test::await(runAuditFixes(nullptr, connections, *db.database, issues.mid(0, 3), quick));
    EXPECT_EQ(plex.requestsTo("PUT", QStringLiteral("/library/metadata/50/match")).size(), 2);
    // Episodes 101 and 102 share the title Show and fail together, which is the "2 ×" in the text
    // below. Episode 103, now Show (2005), is a call of its own and goes through.
    EXPECT_EQ(second.fixed, 1);
    EXPECT_EQ(describeFixFailures(second.results), QStringLiteral("2 × Server rejected the change"));
    EXPECT_TRUE(auditFixNotice(second, 3).warning);
}

TEST(FixTimingTexts, DurationsSummariesAndSuffixes)
{
    using std::chrono::milliseconds;
    // Below 1000 ms the text is in milliseconds, below 60000 ms in seconds with one decimal, and
    // from there in minutes and seconds. The range is chosen before rounding, so 59960 ms reads
    // "60.0 s" and not "1 min 0 s". 125000 ms is 2 × 60 s plus 5 s.
    const std::pair<Micros, const char*> durations[] = {
        {milliseconds(999), "999 ms"},   {milliseconds(1000), "1.0 s"},      {milliseconds(1234), "1.2 s"},
        {milliseconds(59960), "60.0 s"}, {milliseconds(60000), "1 min 0 s"}, {milliseconds(125000), "2 min 5 s"},
    };
    for (const auto& [d, text] : durations)
        EXPECT_EQ(formatFixDuration(d), QString::fromUtf8(text));

    FixTiming t;
    EXPECT_FALSE(t.summary());
    EXPECT_EQ(t.perChangeSuffix(), QString());
    // The suffix is checked before each wait is added, so it is proved empty after none, one and
    // two changes. It appears once the third is in.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.eachSuffix(), QString());
        t.addServerWait(milliseconds(1900));
    }
    EXPECT_FALSE(t.summary());  // 1.9 s on average
    EXPECT_EQ(t.eachSuffix(), QStringLiteral(" · 1.9 s each"));
    t.addServerWait(milliseconds(120000));
    // Three waits of 1.9 s and one of 120 s make 125.7 s, and a quarter of that is 31.4 s. No time
    // for writing records was added, so the whole average is waiting for the server.
    EXPECT_EQ(*t.summary(), QStringLiteral("Each change took 31.4 s on average, 31.4 s of it waiting for the server "
                                           "to answer (slowest 2 min 0 s)."));
    EXPECT_EQ(t.logFields(), QStringLiteral("items=4 serverTotal=125700ms recordTotal=0ms slowest=120000ms"));
}

}  // namespace
}  // namespace pel::matchcheck
