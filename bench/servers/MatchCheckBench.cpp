// SPDX-License-Identifier: GPL-3.0-or-later
// The Match Checker at size: the audit of a 50,000-film Jellyfin server on
// loopback (with the longest stretch the event loop was kept busy), the
// comparison of those items with a library of 100,000 rows, the stored
// snapshot of 10,000 issues, and its screen over 10,000 issues (first paint,
// a letter jump, a filter).

#include "bench/support/PaintCheck.h"
#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "servers/matchcheck/AuditSnapshot.h"
#include "servers/matchcheck/LibraryComparison.h"
#include "servers/matchcheck/MatchChecker.h"
#include "servers/matchcheck/ui/MatchCheckerScreen.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

#include <benchmark/benchmark.h>

namespace pel::matchcheck {
namespace {

// Each benchmark builds its data before its timed loop, so that this setup stays out of the
// figures. The loopback server and the scratch library number their films alike and share
// filmPath, so both sides describe the same 50,000 files. Work runs as coroutines that syncWait
// sees through to the end, while the server answers from the event loop of the same thread. The
// three screen benchmarks share one ScreenWorld, so each sets the model or tab it needs instead of
// relying on the one before.
constexpr int kServerItems = 50000;

// Used for the server's items and the library's rows alike; a change here keeps both sides in
// step, a change in only one of them would leave no common paths.
QString filmPath(int i)
{
    return QStringLiteral("/media/films/Film %1 (2001)/Film %1 (2001).mkv").arg(i);
}

// Every hundredth film is matched to another title on the server.
Json serverFilm(int i)
{
    // Film 7 becomes "Other Picture 7" with Tmdb id 900007, while film 8 stays "Film 8" with 1008.
    // That makes 500 wrong films in 50,000, and their paths stay right, so only title and id
    // disagree with the file.
    const bool wrong = i % 100 == 7;
    const QString name = (wrong ? QStringLiteral("Other Picture %1") : QStringLiteral("Film %1")).arg(i);
    return Json{{"Id", QStringLiteral("f%1").arg(i).toStdString()},
                {"Type", "Movie"},
                {"Name", name.toStdString()},
                {"ProductionYear", 2001},
                {"Path", filmPath(i).toStdString()},
                {"ProviderIds", {{"Tmdb", std::to_string(wrong ? 900000 + i : 1000 + i)}}}};
}

// A keep-alive Jellyfin answering what the audit and the comparison read.
class JellyfinFilmServer {
public:
    // Every page is turned into JSON here, so a request costs a lookup and a write, not the
    // building of 500 items.
    JellyfinFilmServer()
    {
        // The bound is inclusive: the last round, at 50000, stores a page with no items but the
        // full total, for a client that reads on until a page comes back empty.
        for (int start = 0; start <= kServerItems; start += 500) {
            Json items = Json::array();
            for (int i = start; i < std::min(kServerItems, start + 500); ++i)
                items.push_back(serverFilm(i));
            m_pages.insert(start, dumpJson(Json{{"Items", items}, {"TotalRecordCount", kServerItems}}, -1));
        }
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time. The socket is also the context object, which ends the connection to the lambda
            // when the socket is destroyed.
            while (QTcpSocket* s = m_server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
        });
        // No port is given, so the system picks a free one; url() is only meaningful after this
        // call.
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.2")));
    }
    QString url() const { return QStringLiteral("http://127.0.0.2:%1").arg(m_server.serverPort()); }

private:
    QByteArray bodyFor(const QByteArray& target) const
    {
        const QUrl url = QUrl::fromEncoded(target);
        const QString path = url.path();
        if (path == u"/System/Info")
            return R"({"ServerName":"Den","Version":"10.8.13","Id":"jf1"})";
        if (path == u"/Users")
            return R"([{"Id":"u1","Name":"admin","Policy":{"IsAdministrator":true}}])";
        if (path == u"/Users/Me")
            return R"({"Id":"u1","Name":"admin","Policy":{"IsAdministrator":true}})";
        if (path == u"/Library/VirtualFolders")
            return R"([{"Name":"Films","ItemId":"lib","CollectionType":"movies"}])";
        // Matches the plain item path and one below a user alike. Only StartIndex is looked at:
        // 500 gives films 500 to 999, and a missing value reads as 0, the first page. A start that
        // is not a multiple of 500 has no stored page and gets the empty list.
        if (path.endsWith(u"/Items")) {
            const int start = QUrlQuery(url.query()).queryItemValue(QStringLiteral("StartIndex")).toInt();
            return m_pages.value(start, R"({"Items":[],"TotalRecordCount":50000})");
        }
        // Other paths get an empty object, also with status 200, so no request fails on the
        // server's side.
        return "{}";
    }
    // Bytes are gathered per socket because a read may end inside a request or bring several at
    // once. Each blank line closes one request, which is cut off and answered in order; an
    // unfinished rest waits for the next read. Requests are taken to have no body.
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (int end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            // The second word of the request line is the target: "GET /Users HTTP/1.1" gives
            // "/Users".
            const QByteArray body = bodyFor(head.split(' ').value(1));
            // The exact length tells the client where the body ends, as the connection is not
            // closed after an answer.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
    }
    QTcpServer m_server;
    // Keyed by the StartIndex of the page's first item.
    QHash<int, QByteArray> m_pages;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// A scratch library: the server's films, and as many episodes again.
struct Library {
    // Members are destroyed in reverse order, so the hold on the database is given up before its
    // folder and the key store go. Keep the database declared last.
    bench::MemoryKeyStore store;
    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> database;

    // The films are always written; the argument only sets how many episodes join them, and 0
    // leaves the films alone.
    explicit Library(int episodes)
    {
        database = std::make_shared<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), store));
        std::function<int(db::SqliteConnection&)> fill = [episodes](db::SqliteConnection& c) {
            // One transaction around all inserts; otherwise SQLite would commit each row by
            // itself, which is far slower.
            c.execute(QStringLiteral("BEGIN"));
            for (int i = 0; i < kServerItems; ++i) {
                const QString path = filmPath(i);
                c.execute(QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension, file_size, "
                                         "title, year, tmdb_id, added_at) VALUES (?, ?, '.mkv', 0, ?, '2001', ?, "
                                         "1700000000)"),
                          db::Values{db::Value(path), db::Value(path.section(u'/', -1)),
                                     db::Value(QStringLiteral("Film %1").arg(i)), db::Value(qint64(1000 + i))});
            }
            for (int i = 0; i < episodes; ++i) {
                // A hundred episodes to a show, counted from 0: row 250 is Show 2, S01E50. None of
                // these paths is on the server, so they only add rows to the library's side.
                const QString path =
                    QStringLiteral("/media/tv/Show %1/Season 1/Show %1 - S01E%2.mkv").arg(i / 100).arg(i % 100);
                c.execute(QStringLiteral("INSERT INTO library_episodes (file_path, file_name, extension, file_size, "
                                         "show_name, season, episode, added_at) VALUES (?, ?, '.mkv', 0, ?, 1, ?, "
                                         "1700000000)"),
                          db::Values{db::Value(path), db::Value(path.section(u'/', -1)),
                                     db::Value(QStringLiteral("Show %1").arg(i / 100)), db::Value(qint64(i % 100))});
            }
            c.execute(QStringLiteral("COMMIT"));
            return 0;
        };
        // Waits for the fill to finish, so the library is complete once the constructor returns.
        syncWait(database->onWorker(std::move(fill)));
    }
};

// The longest stretch between two turns of the event loop while `work` runs.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    // The 1 ms timer can only fire when the event loop gets a turn, so a late tick shows how long
    // something held it. Ticks at 3, 4 and 61 ms give a longest stretch of 57. The first is
    // measured from the start of the clock.
    LoopWatch()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
};

// The server answers on this same thread, so the longest stretch includes its serving as well as
// the checker's own work.
void BM_MatchCheckAuditOfFiftyThousandItems(benchmark::State& state)
{
    bench::application();
    JellyfinFilmServer server;
    Library library(0);
    const QString url = server.url();
    qint64 longest = 0;
    int issues = 0;
    for (auto _ : state) {
        MatchCheckerLinks links;
        links.database = library.database.get();
        // The captured url lives in the closure, not in the coroutine's frame, so the function
        // must outlive the task it returns. The checker takes the links over and stays alive until
        // syncWait has returned.
        links.savedServers = [url]() -> QCoro::Task<QList<SavedServer>> {
            QList<SavedServer> out;
            out << SavedServer{
                1, QStringLiteral("Den"), QStringLiteral("jellyfin"), url,
                servers::makeServerConnection(QStringLiteral("jellyfin"), url, QStringLiteral("bench-token"))};
            co_return out;
        };
        links.onlineMode = [] { return false; };
        MatchChecker checker(std::move(links));
        LoopWatch watch;
        const std::optional<QString> all;
        const AuditRunResult result = syncWait(checker.runAudit(false, false, all));
        // The worst stretch over all rounds is kept, while the issue count is that of the last
        // round.
        longest = std::max(longest, watch.longest);
        issues = result.issues;
        if (result.error)
            state.SkipWithError(result.error->toStdString().c_str());
    }
    state.counters["issues"] = issues;
    state.counters["longest_loop_ms"] = double(longest);
    state.SetItemsProcessed(state.iterations() * kServerItems);
}
// The count is fixed because one round is long; the benchmark library would otherwise choose it by
// running time.
BENCHMARK(BM_MatchCheckAuditOfFiftyThousandItems)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MatchCheckComparisonWithAHundredThousandRows(benchmark::State& state)
{
    bench::application();
    JellyfinFilmServer server;
    // 50,000 films and 50,000 episodes make up the hundred thousand rows. The item rate below
    // still counts only the server's 50,000.
    Library library(50000);
    servers::JellyfinConnection connection(server.url(), QStringLiteral("bench-token"));
    int findings = 0;
    for (auto _ : state) {
        const std::function<void(int, int)> progress = [](int, int) {};
        const ComparisonResult result =
            syncWait(compareServerWithLibrary(*library.database, connection, NamingChoice{}, progress));
        findings = int(result.findings.size());
        if (result.error)
            state.SkipWithError(result.error->toStdString().c_str());
    }
    state.counters["findings"] = findings;
    state.SetItemsProcessed(state.iterations() * kServerItems);
}
BENCHMARK(BM_MatchCheckComparisonWithAHundredThousandRows)->Unit(benchmark::kMillisecond)->Iterations(2);

// The fields cycle at different lengths. Issue 27 is a plex "wrong_match" for Show 27, episode 8,
// with local title "B Show 27" and guid 10027. Paths repeat after 700 issues, so 27 and 727 share
// one; serverGuid is what differs for each issue.
QList<ServerMatchIssue> manyIssues(int count)
{
    const QStringList kinds{QStringLiteral("wrong_match"), QStringLiteral("no_match"),
                            QStringLiteral("no_match_manual")};
    QList<ServerMatchIssue> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        ServerMatchIssue issue;
        issue.filePath = QStringLiteral("/media/tv/Show %1/Show.%1.S01E%2.mkv").arg(i % 700).arg(i % 20 + 1);
        issue.serverType = i % 2 ? QStringLiteral("plex") : QStringLiteral("jellyfin");
        issue.serverName = i % 2 ? QStringLiteral("Living room") : QStringLiteral("Den");
        issue.serverGuid = QString::number(10000 + i);
        issue.serverTitle = QStringLiteral("Wrong Show %1").arg(i % 700);
        issue.serverSeason = 1;
        issue.serverEpisode = i % 20 + 1;
        // The leading letter runs from A to Z and round again, spreading the titles over the
        // alphabet.
        issue.localTitle = QStringLiteral("%1 Show %2").arg(QChar(u'A' + i % 26)).arg(i % 700);
        issue.localTvdbId = 81000 + i % 700;
        issue.issueType = kinds[i % 3];
        issue.notes = QStringLiteral("Server matched \"Wrong Show\" but the file name looks like \"Show\".");
        issue.status = QStringLiteral("open");
        out << issue;
    }
    return out;
}

// A round is one store and one load, both timed. A missing snapshot or a different number of
// issues fails the benchmark, so a quick but incomplete round trip can't pass as a good result.
void BM_MatchCheckSnapshotOfTenThousandIssues(benchmark::State& state)
{
    bench::application();
    Library library(0);
    AuditSnapshot snapshot;
    snapshot.issues = manyIssues(10000);
    snapshot.scanned = 30000;
    for (auto _ : state) {
        syncWait(storeAuditSnapshot(*library.database, snapshot, QDateTime::currentDateTimeUtc()));
        const std::optional<AuditSnapshot> back = syncWait(loadAuditSnapshot(*library.database));
        if (!back || back->issues.size() != 10000)
            state.SkipWithError("the snapshot did not come back whole");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_MatchCheckSnapshotOfTenThousandIssues)->Unit(benchmark::kMillisecond)->Iterations(5);

// The screen over 10,000 findings: what one step costs once the data is there.
struct ScreenWorld {
    // The order of the members matters: the checker is given a bare pointer to the database and
    // the screen one to the checker. Destruction runs backwards, so each goes before what it
    // points to.
    bench::MemoryKeyStore store;
    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> database;
    std::unique_ptr<MatchChecker> checker;
    std::unique_ptr<MatchCheckerScreen> screen;
    QList<ServerMatchIssue> issues = manyIssues(10000);

    ScreenWorld()
    {
        database = std::make_shared<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), store));
        MatchCheckerLinks links;
        links.database = database.get();
        // An empty list of servers, so the screen has none to contact and shows only the prepared
        // issues.
        links.savedServers = []() -> QCoro::Task<QList<SavedServer>> { co_return QList<SavedServer>(); };
        checker = std::make_unique<MatchChecker>(std::move(links));
        MatchCheckerScreenLinks l;
        l.checker = checker.get();
        // A copy for the lambda to own, so the function does not depend on this object's own list.
        const QList<ServerMatchIssue> compared = issues;
        l.openComparisonIssues = [compared]() -> QCoro::Task<QList<ServerMatchIssue>> { co_return compared; };
        screen = std::make_unique<MatchCheckerScreen>(l);
        // A fixed size keeps the number of visible rows, and with it the cost of a paint, the same
        // from run to run.
        screen->resize(1280, 720);
        bench::showExposed(screen.get());
    }
    // False when nothing was painted.
    bool paint() { return bench::repaintNow(screen->list().viewport()); }
};

// Kept across the screen's benchmarks, and dropped by main after the last.
ScreenWorld& screenWorld()
{
    static std::unique_ptr<ScreenWorld> world;
    if (!world) {
        world = std::make_unique<ScreenWorld>();
        // Left to the static's own destructor, the widgets would be destroyed after main has
        // returned, when the application object may already be gone.
        bench::atEndOfBenchmarks([] { world.reset(); });
    }
    return *world;
}

void BM_MatchCheckFirstPaintOfTenThousandIssues(benchmark::State& state)
{
    // Checked before screenWorld() builds any widget, since Qt aborts the program when a widget is
    // made without a QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("needs the widget application");
        return;
    }
    ScreenWorld& w = screenWorld();
    for (auto _ : state) {
        // Setting the issues is inside the timed loop, so each round pays for filling the model as
        // well as for the paint.
        w.screen->auditModel().setIssues(w.issues);
        if (!w.paint())
            state.SkipWithError("the list painted nothing");
    }
}
BENCHMARK(BM_MatchCheckFirstPaintOfTenThousandIssues)->Unit(benchmark::kMillisecond);

void BM_MatchCheckLetterJump(benchmark::State& state)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("needs the widget application");
        return;
    }
    ScreenWorld& w = screenWorld();
    // Filled again here, so the benchmark also works when a filter on the command line runs it
    // alone.
    w.screen->auditModel().setIssues(w.issues);
    const int rows = w.screen->auditModel().rowCount();
    int at = 0;
    for (auto _ : state) {
        // Moves on by a seventh of the list and wraps round. With 10,000 rows the stops are 1428,
        // 2856 and so on to 9996, then 1424, so a new lap lands on slightly different rows. It
        // takes at least seven rows to move at all.
        at = (at + rows / 7) % rows;
        w.screen->selectRow(at);
        if (!w.paint())
            state.SkipWithError("the list painted nothing");
    }
}
BENCHMARK(BM_MatchCheckLetterJump)->Unit(benchmark::kMillisecond);

void BM_MatchCheckFilter(benchmark::State& state)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("needs the widget application");
        return;
    }
    ScreenWorld& w = screenWorld();
    w.checker->setTab(MatchCheckerTab::vsLocal);
    // The tab's data has to be there before the loop starts, or the first rounds would filter a
    // list still being loaded.
    syncWait(w.screen->openingChecks());
    auto* filter = w.screen->findChild<QLineEdit*>(QStringLiteral("match-filter-text"));
    int round = 0;
    for (auto _ : state) {
        // Odd rounds set the text and even rounds clear it, so the field changes every time;
        // setting the same text again would give no change signal. The time is thus an average of
        // narrowing the list and bringing it back.
        filter->setText(++round % 2 ? QStringLiteral("show 12") : QString());
        if (!w.paint())
            state.SkipWithError("the list painted nothing");
    }
    // The screen is shared, so the tab is put back for whichever benchmark uses it next.
    w.checker->setTab(MatchCheckerTab::serverAudit);
}
BENCHMARK(BM_MatchCheckFilter)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pel::matchcheck
