// SPDX-License-Identifier: GPL-3.0-or-later
// The Match Checker's look-ups of one saved server (its connection, whether
// it scans, starting a library scan) against fake Plex and Jellyfin servers,
// and the screen's per-server re-check, scan-and-watch, "Watch here" and row
// buttons built on them.

#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/ui/MatchCheckerScreen.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FakeMediaServers.h"
#include "tests/support/TestSupport.h"

#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::matchcheck {
namespace {

using test::FakeHttpServer;
using test::FakeMediaServer;
using test::jsonAnswer;

// Both fakes expect this token and the saved connections carry it. It also turns up in the stream
// addresses the play test compares, so changing it in one place only would break those matches.
const QString kScanToken = QStringLiteral("scan-token-9");

// Builds one library entry the way the fake Plex lists episodes: the number goes out as a string,
// and the file path sits two arrays deep, under Media and then Part. The show title differs on
// purpose from the folder in the path used below, so the entry reads as a mismatch.
Json plexEpisodeServerScan(int key, const char* path)
{
    return Json{{"ratingKey", std::to_string(key)},
                {"type", "episode"},
                {"title", "Pilot"},
                {"grandparentTitle", "Wrong Show"},
                {"parentIndex", 1},
                {"index", 1},
                {"Media", Json::array({Json{{"Part", Json::array({Json{{"file", path}}})}}})}};
}

// Each test gets its own database, two fake servers and a checker wired to them. The checker
// reaches the fakes only through the saved-server list, and a screen reaches the checker through
// links(). Both hold raw pointers or callbacks into the fixture, so a screen has to be a local of
// the test body, gone before these members are. What the screen waits for or plays lands in pauses
// and played instead of really happening.
class ServerScan : public ::testing::Test {
protected:
    ServerScan() : plex(FakeMediaServer::Kind::plex), jellyfin(FakeMediaServer::Kind::jellyfin)
    {
        plex.token = kScanToken;
        plex.libraries = Json::array({Json{{"key", "1"}, {"title", "TV"}, {"type", "show"}},
                                      Json{{"key", "2"}, {"title", "Films"}, {"type", "movie"}}});
        // Only section 1 holds an episode. Section 2 exists so that a library scan has more than
        // one section to cover.
        plex.sectionEpisodes.insert(
            QStringLiteral("1"), Json::array({plexEpisodeServerScan(101, "/tv/Example Show/Example.Show.S01E01.mkv")}));
        jellyfin.token = kScanToken;
        jellyfin.users = Json::array({Json{{"Id", "u1"}, {"Name", "admin"}, {"Policy", {{"IsAdministrator", true}}}}});
        MatchCheckerLinks links;
        links.database = db.database.get();
        // The list is built anew on each call, so a test can clear plexSaved after the checker
        // exists and the next look-up sees the change. Jellyfin stays saved in every case.
        links.savedServers = [this]() -> QCoro::Task<QList<SavedServer>> {
            QList<SavedServer> out;
            if (plexSaved)
                out << SavedServer{1, QStringLiteral("Living room"), QStringLiteral("plex"), plex.baseUrl(),
                                   servers::makeServerConnection(QStringLiteral("plex"), plex.baseUrl(), kScanToken)};
            out << SavedServer{
                2, QStringLiteral("Den"), QStringLiteral("jellyfin"), jellyfin.baseUrl(),
                servers::makeServerConnection(QStringLiteral("jellyfin"), jellyfin.baseUrl(), kScanToken)};
            co_return out;
        };
        links.onlineMode = [] { return false; };
        checker = std::make_unique<MatchChecker>(std::move(links));
    }

    // Call this once per screen. The callbacks capture the fixture, so all screens of a test write
    // to the same pauses and played lists.
    MatchCheckerScreenLinks links()
    {
        MatchCheckerScreenLinks l;
        l.checker = checker.get();
        // Returns at once and only notes the length asked for. A watch that would pause for many
        // seconds between polls thus finishes within the test's timeout, and its timing can still
        // be checked.
        l.wait = [this](std::chrono::milliseconds pause) -> QCoro::Task<> {
            pauses << pause;
            co_return;
        };
        // One play adds two entries: the address, then title and server joined into one string.
        l.play = [this](QString address, QString title, QString server) {
            played << address << title + QStringLiteral(" — from ") + server;
        };
        return l;
    }
    // Gives the titles now shown over the screen's body. Without an overlay the list is empty, so
    // a test polling for a title just keeps waiting until the notice appears.
    QStringList noticeTitles(QWidget* screen)
    {
        QStringList out;
        if (NoticeOverlay* overlay = NoticeOverlay::of(screen->findChild<QWidget*>(QStringLiteral("match-body"))))
            for (NoticeBar* bar : overlay->bars())
                out << bar->title();
        return out;
    }
    // The guid is the item's id on the server, which is what playing looks up. An empty one stands
    // for a file the server has no entry for.
    ServerMatchIssue issueOn(const QString& server, const QString& type, const QString& guid)
    {
        ServerMatchIssue issue;
        issue.filePath = QStringLiteral("/tv/Example Show/Example.Show.S01E01.mkv");
        issue.serverName = server;
        issue.serverType = type;
        issue.serverGuid = guid;
        issue.serverTitle = QStringLiteral("Wrong Show");
        issue.issueType = QStringLiteral("no_match");
        return issue;
    }

    dbtest::StartupDatabase db;
    FakeMediaServer plex;
    FakeMediaServer jellyfin;
    bool plexSaved = true;
    std::unique_ptr<MatchChecker> checker;
    QList<std::chrono::milliseconds> pauses;
    QStringList played;
};

// The name wins over the kind: "Living room" asked for as jellyfin still gives the Plex
// connection. An unknown name falls back to a saved server of the kind, and with neither there is
// no connection.
TEST_F(ServerScan, LookUpsFindTheServerByNameThenByKind)
{
    struct Case {
        const char* name;
        const char* type;
        std::optional<QString> found;  // the connection's kind
    };
    for (const Case& c :
         {Case{"Living room", "jellyfin", QStringLiteral("plex")},
          Case{"Renamed", "jellyfin", QStringLiteral("jellyfin")}, Case{"Renamed", "emby", std::nullopt}}) {
        const auto connection =
            test::await(checker->connectionForServer(QString::fromUtf8(c.name), QString::fromUtf8(c.type)));
        // Turning the result into an optional kind lets a missing connection be compared with
        // nullopt instead of being dereferenced.
        EXPECT_EQ(connection ? std::optional<QString>(connection->serverType()) : std::nullopt, c.found) << c.name;
    }
    // The look-up by name alone has no fallback: the same "Renamed" that found Jellyfin by its
    // kind above finds nothing here.
    EXPECT_FALSE(test::await(checker->connectionForServerName(QStringLiteral("Renamed"))));
}

// Plex is asked once for each section, films as well as shows, while Jellyfin takes a single
// request for the whole library.
TEST_F(ServerScan, ALibraryScanIsAskedForInEachServersPublishedShape)
{
    EXPECT_TRUE(test::await(checker->startServerLibraryScan(QStringLiteral("Living room"), QStringLiteral("plex"))));
    EXPECT_EQ(plex.requestsTo("GET", QStringLiteral("/library/sections/1/refresh")).size(), 1);
    EXPECT_EQ(plex.requestsTo("GET", QStringLiteral("/library/sections/2/refresh")).size(), 1);
    EXPECT_TRUE(test::await(checker->startServerLibraryScan(QStringLiteral("Den"), QStringLiteral("jellyfin"))));
    EXPECT_EQ(jellyfin.requestsTo("POST", QStringLiteral("/Library/Refresh")).size(), 1);
    // Refused by the server, or no server of the kind: false.
    jellyfin.http().enqueue("POST", QStringLiteral("/Library/Refresh"), jsonAnswer(Json::object(), 500));
    EXPECT_FALSE(test::await(checker->startServerLibraryScan(QStringLiteral("Den"), QStringLiteral("jellyfin"))));
    EXPECT_FALSE(test::await(checker->startServerLibraryScan(QStringLiteral("Attic"), QStringLiteral("emby"))));
}

TEST_F(ServerScan, AScanOrARefreshCountsAsScanning)
{
    EXPECT_FALSE(test::await(checker->isServerScanning(QStringLiteral("Living room"), QStringLiteral("plex"))));
    // The first check ran before this was set, so the change to true can only come from the
    // reported activity.
    plex.activities = Json::array({Json{{"uuid", "a1"}, {"type", "library.update.section"}, {"title", "Scanning"}}});
    EXPECT_TRUE(test::await(checker->isServerScanning(QStringLiteral("Living room"), QStringLiteral("plex"))));
    jellyfin.activities = Json::array(
        {Json{{"Id", "t1"}, {"Name", "Scan Media Library"}, {"State", "Running"}, {"CurrentProgressPercentage", 40}}});
    EXPECT_TRUE(test::await(checker->isServerScanning(QStringLiteral("Den"), QStringLiteral("jellyfin"))));
    // A failing server is not scanning.
    plex.http().enqueue("GET", QStringLiteral("/activities"), jsonAnswer(Json::object(), 500));
    // The fake still holds the running scan set above, so false here comes from the failed answer
    // and not from an empty activity list.
    EXPECT_FALSE(test::await(checker->isServerScanning(QStringLiteral("Living room"), QStringLiteral("plex"))));
}

TEST_F(ServerScan, AWatchedScanReauditsTheServerAfterItsQuietAnswers)
{
    MatchCheckerScreen screen(links());
    screen.show();
    // Never reports a scan: re-audited after the fourth quiet answer.
    screen.startLibraryScanAndWatch(QStringLiteral("Living room"), QStringLiteral("plex"));
    QTRY_VERIFY_WITH_TIMEOUT(noticeTitles(&screen).contains(QStringLiteral("Living room scan finished — re-audited")),
                             10000);
    EXPECT_TRUE(noticeTitles(&screen).contains(QStringLiteral("Library scan started on Living room")));
    // One pause goes with each poll, four of both. The first is shorter than the last, 10 seconds
    // against 15.
    EXPECT_EQ(plex.requestsTo("GET", QStringLiteral("/activities")).size(), 4);
    ASSERT_EQ(pauses.size(), 4);
    EXPECT_EQ(pauses.front(), std::chrono::seconds(10));
    EXPECT_EQ(pauses.back(), std::chrono::seconds(15));
    // The two sets part ways once the watch ends: the server leaves the watched set but stays
    // marked as having had a scan started.
    EXPECT_TRUE(screen.scanStartedServers().contains(QStringLiteral("Living room")));
    EXPECT_TRUE(screen.watchedServers().isEmpty());
    // Listing the section's items shows that the re-audit really read the library and did not just
    // post its notice.
    EXPECT_GE(plex.requestsTo("GET", QStringLiteral("/library/sections/1/all")).size(), 1);

    // Reports a scan twice, then goes quiet: re-audited at the second quiet answer.
    pauses.clear();
    // Polls 1 and 2 report a scan, polls 3 and 4 are empty. Having seen a scan, the watch needs
    // two quiet answers instead of four, so it again ends at the fourth poll.
    int polls = 0;
    plex.http().route("GET", QStringLiteral("/activities"), [&polls](const FakeHttpServer::Recorded&) {
        ++polls;
        const Json scanning = Json::array({Json{{"uuid", "a1"}, {"type", "library.update.section"}}});
        return jsonAnswer(Json{{"MediaContainer", Json{{"Activity", polls <= 2 ? scanning : Json::array()}}}});
    });
    screen.watchServerScan(QStringLiteral("Living room"), QStringLiteral("plex"));
    // Both conditions are needed: the count alone could be reached before the watch is taken down,
    // and an empty set alone does not show that any polling took place.
    QTRY_VERIFY_WITH_TIMEOUT(screen.watchedServers().isEmpty() && polls == 4, 10000);
    EXPECT_EQ(pauses.size(), 4);
}

TEST_F(ServerScan, ARefusedScanStartOffersTheButtonAgain)
{
    // With Plex still saved, the fallback by kind would resolve "Attic" to "Living room" and the
    // scan would start there. Removing it leaves no match by name or by kind.
    plexSaved = false;
    MatchCheckerScreen screen(links());
    screen.show();
    screen.startLibraryScanAndWatch(QStringLiteral("Attic"), QStringLiteral("plex"));
    QTRY_VERIFY_WITH_TIMEOUT(noticeTitles(&screen).contains(QStringLiteral("Could not start a scan on Attic")), 5000);
    EXPECT_FALSE(screen.scanStartedServers().contains(QStringLiteral("Attic")));
    EXPECT_TRUE(screen.watchedServers().isEmpty());
}

TEST_F(ServerScan, RecheckingOneServerReauditsItAlone)
{
    MatchCheckerScreen screen(links());
    screen.show();
    screen.recheckServer(QStringLiteral("Living room"));
    QTRY_VERIFY_WITH_TIMEOUT(noticeTitles(&screen).contains(QStringLiteral("Living room re-audited")), 10000);
    EXPECT_GE(plex.requestsTo("GET", QStringLiteral("/library/sections/1/all")).size(), 1);
    // Jellyfin is saved too, so a re-check that audited every server would have asked it for its
    // folders.
    EXPECT_TRUE(jellyfin.requestsTo("GET", QStringLiteral("/Library/VirtualFolders")).isEmpty());
}

TEST_F(ServerScan, WatchHerePlaysTheServersOwnFile)
{
    // Playing needs the part's key, which is joined to the server's address and followed by the
    // token.
    plex.items.insert(
        QStringLiteral("101"),
        Json{{"ratingKey", "101"},
             {"Media", Json::array({Json{{"Part", Json::array({Json{{"key", "/library/parts/7/f.mkv"}}})}}})}});
    MatchCheckerScreen screen(links());
    screen.show();
    test::await(
        screen.watchHere(issueOn(QStringLiteral("Living room"), QStringLiteral("plex"), QStringLiteral("101"))));
    // Drops a trailing slash, since the paths appended below begin with one.
    const auto root = [](const FakeMediaServer& fake) {
        QString url = fake.baseUrl();
        return url.endsWith(u'/') ? url.chopped(1) : url;
    };
    // The title line names the kind of server, "Plex", and not its saved name, "Living room".
    EXPECT_EQ(played, (QStringList{root(plex) + QStringLiteral("/library/parts/7/f.mkv?X-Plex-Token=") + kScanToken,
                                   QStringLiteral("Wrong Show — from Plex")}));
    played.clear();
    // The space in the id checks the escaping: "j 1" must appear in the path as "j%201".
    test::await(screen.watchHere(issueOn(QStringLiteral("Den"), QStringLiteral("jellyfin"), QStringLiteral("j 1"))));
    EXPECT_EQ(played.value(0), root(jellyfin) + QStringLiteral("/Videos/j%201/stream?static=true&ApiKey=") +
                                   kScanToken + QStringLiteral("&api_key=") + kScanToken);
    // An item without a part, and a server no longer saved: the stream notice.
    played.clear();
    test::await(screen.watchHere(issueOn(QStringLiteral("Living room"), QStringLiteral("plex"), QStringLiteral("9"))));
    // Item 101 has a part on the saved Plex server, so falling back to the kind would have played
    // it. Playing goes by the server's name alone, as the same id may mean another item elsewhere.
    test::await(screen.watchHere(issueOn(QStringLiteral("Attic"), QStringLiteral("plex"), QStringLiteral("101"))));
    EXPECT_TRUE(played.isEmpty());
    EXPECT_EQ(noticeTitles(&screen).count(QStringLiteral("PEL could not get a stream from Plex")), 2);
}

TEST_F(ServerScan, RowsOfferTheirOwnButtons)
{
    // The one issue with both an id on its server and a local id, so it is the row that can offer
    // every button. The bare one has neither.
    ServerMatchIssue fixable = issueOn(QStringLiteral("Living room"), QStringLiteral("plex"), QStringLiteral("101"));
    fixable.localTvdbId = 81189;
    ServerMatchIssue bare = issueOn(QStringLiteral("Den"), QStringLiteral("jellyfin"), QString());
    QList<ServerMatchIssue> unmatched;
    // Fifty unmatched files on one server are enough for the list to show a scan banner. Each gets
    // its own path and title so that the rows stay distinct.
    for (int i = 0; i < 50; ++i) {
        ServerMatchIssue issue = bare;
        issue.filePath = QStringLiteral("/films/%1.mkv").arg(i);
        issue.serverTitle = QStringLiteral("Film %1").arg(i);
        unmatched << issue;
    }
    AuditSnapshot snapshot;
    snapshot.issues = QList<ServerMatchIssue>{fixable} + unmatched;
    snapshot.scanned = 51;
    // Stored before the screen is built, because the screen fills its list from the store and the
    // test runs no audit.
    test::await(storeAuditSnapshot(*db, snapshot, QDateTime::currentDateTimeUtc()));
    ServerMatchChecker store(*db.database);
    MatchCheckerScreenLinks l = links();
    l.store = &store;
    l.connections = []() -> QCoro::Task<ConnectionsByType> { co_return ConnectionsByType(); };
    MatchCheckerScreen screen(l);
    QTRY_COMPARE_WITH_TIMEOUT(screen.auditModel().issueCount(), 51, 5000);
    // Reads a row's buttons as plain text and marks disabled ones with "(off)", so one comparison
    // covers labels, order and state.
    const auto labels = [&screen](int row) {
        QStringList out;
        for (const RowButton& b : screen.rowButtons(screen.auditModel().index(row)).buttons)
            out << b.label + (b.enabled ? QString() : QStringLiteral(" (off)"));
        return out;
    };
    MatchIssueModel& model = screen.auditModel();
    using Type = MatchIssueModel::EntryType;
    int banner = -1;
    int fixRow = -1;
    // Rows are found by what they hold, as banners and other non-issue entries share the list with
    // the issues. issueAt gives null for those, hence the check before the id is read.
    for (int r = 0; r < model.rowCount(); ++r) {
        if (model.entry(r).type == Type::scanBanner)
            banner = r;
        if (const ServerMatchIssue* i = model.issueAt(model.index(r)); i && i->localTvdbId)
            fixRow = r;
    }
    EXPECT_EQ(labels(0), QStringList{QStringLiteral("Re-check")});
    ASSERT_GE(banner, 0);
    EXPECT_EQ(labels(banner), QStringList{QStringLiteral("Start library scan")});
    EXPECT_EQ(labels(fixRow), (QStringList{QStringLiteral("Watch here"), QStringLiteral("Recheck"),
                                           QStringLiteral("Ignore"), QStringLiteral("Fix on Plex")}));
    // Without an id on the server nothing plays; without local ids nothing is sent.
    EXPECT_EQ(labels(banner + 2), (QStringList{QStringLiteral("Recheck"), QStringLiteral("Ignore")}));
    // Pressing the banner's button starts the scan: the banner says so at once.
    screen.pressRow(model.index(banner), RowAction::startScan);
    // Checked without waiting, so the label must change as part of the press itself. The request
    // to the server is only awaited afterwards.
    EXPECT_EQ(labels(banner),
              (QStringList{QStringLiteral("Scan started (off)"), QStringLiteral("Re-check when done")}));
    QTRY_VERIFY_WITH_TIMEOUT(!jellyfin.requestsTo("POST", QStringLiteral("/Library/Refresh")).isEmpty(), 5000);
    // Ignore on a row drops it from the list.
    screen.pressRow(model.index(fixRow), RowAction::ignore);
    QTRY_COMPARE_WITH_TIMEOUT(screen.auditModel().issueCount(), 50, 5000);
}

}  // namespace
}  // namespace pel::matchcheck
