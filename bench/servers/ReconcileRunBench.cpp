// SPDX-License-Identifier: GPL-3.0-or-later
// Reconciliation as a user runs it: a Jellyfin server of 50,000 files on
// loopback (on a thread of its own, so its serving is not counted against the
// interface thread) against a library of 100,000 rows in a real encrypted
// database, once through the comparison of one server and once through the
// Servers page's run over the saved connection. Besides the time, how long
// the interface thread was held at once.

#include "bench/support/BenchDatabase.h"
#include "bench/support/BenchSupport.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "servers/clients/MediaServerConnection.h"
#include "servers/health/ServerConnectionService.h"
#include "servers/reconcile/ServerReconciliation.h"
#include "servers/reconcile/ui/ServerSyncPage.h"

#include <QCoro/QCoroTimer>

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

namespace pel {
namespace {

constexpr int kShows = 250;
constexpr int kEpisodesPerShow = 100;
constexpr int kServerFilms = 25000;
constexpr int kLibraryShows = 700;
constexpr int kLibraryFilms = 30000;
constexpr int kPageSize = 500;

// Where a server file stands against the library: most at the library's
// own path, a sixth elsewhere under the same file name, a sixth nowhere.
QString placed(int i, const QString& libraryPath, const QString& elsewhere, const QString& nowhere)
{
    return i % 6 == 1 ? elsewhere : i % 6 == 4 ? nowhere : libraryPath;
}

QString episodePath(int show, int episode)
{
    return QStringLiteral("/media/tv/Show %1/Season 1/Show %1 - S01E%2.mkv").arg(show).arg(episode, 2, 10, QChar(u'0'));
}

QString filmPath(int n)
{
    return QStringLiteral("/media/films/Film %1 (2001)/Film %1 (2001).mkv").arg(n);
}

Json mediaSources(int i)
{
    return Json::array(
        {Json{{"Size", 1234567890 + i},
              {"MediaStreams", Json::array({Json{{"Type", "Video"}, {"Height", 1080}}, Json{{"Type", "Audio"}}})}}});
}

Json jellyfinEpisode(int show, int e)
{
    const int i = show * kEpisodesPerShow + e;
    const QString path =
        placed(i, episodePath(show, e),
               QStringLiteral("/srv/moved/Show %1/").arg(show) + episodePath(show, e).section(u'/', -1),
               QStringLiteral("/srv/none/Show %1 - extra %2.mkv").arg(show).arg(e));
    return Json{{"Id", "ep" + std::to_string(i)},
                {"Type", "Episode"},
                {"Name", "Episode " + std::to_string(e)},
                {"Path", path.toStdString()},
                {"SeriesName", "Show " + std::to_string(show)},
                {"SeriesId", "show" + std::to_string(show)},
                {"ParentIndexNumber", 1},
                {"IndexNumber", e},
                {"Overview", "A plot summary of moderate length, as a real server sends one."},
                {"ProviderIds", {{"Tvdb", std::to_string(700000 + i)}}},
                {"MediaSources", mediaSources(i)}};
}

Json jellyfinFilm(int n)
{
    const QString name = QStringLiteral("Film %1 (2001).mkv").arg(n);
    const QString path =
        placed(n, filmPath(n), QStringLiteral("/srv/moved/") + name, QStringLiteral("/srv/none/Other %1.mkv").arg(n));
    return Json{{"Id", "film" + std::to_string(n)},
                {"Type", "Movie"},
                {"Name", "Film " + std::to_string(n)},
                {"Path", path.toStdString()},
                {"ProductionYear", 2001},
                {"Overview", "A plot summary of moderate length, as a real server sends one."},
                {"ProviderIds", {{"Tmdb", std::to_string(1000 + n)}, {"Imdb", "tt0000001"}}},
                {"MediaSources", mediaSources(n)}};
}

QHash<int, QByteArray> pagesOf(const Json& items)
{
    QHash<int, QByteArray> pages;
    const int total = int(items.size());
    for (int start = 0; start < total; start += kPageSize) {
        Json page = Json::array();
        for (int i = start; i < std::min(total, start + kPageSize); ++i)
            page.push_back(items[size_t(i)]);
        pages.insert(start, dumpJson(Json{{"Items", page}, {"TotalRecordCount", total}, {"StartIndex", start}}, -1));
    }
    return pages;
}

// A keep-alive HTTP server answering what reconciliation asks of Jellyfin:
// the server's information, its users, tasks and libraries, the libraries'
// item pages and each show's episodes. Lives on the thread it is moved to.
class JellyfinPeer : public QObject {
public:
    JellyfinPeer()
    {
        Json films = Json::array();
        for (int n = 0; n < kServerFilms; ++n)
            films.push_back(jellyfinFilm(n));
        m_pages.insert(QStringLiteral("films"), pagesOf(films));
        // The TV library listed recursively, as Jellyfin answers it: each
        // show (a folder, with its folder's path) followed by its episodes.
        // Each show's own episode listing answers the same episodes.
        Json shows = Json::array();
        for (int s = 0; s < kShows; ++s) {
            shows.push_back(Json{{"Id", "show" + std::to_string(s)},
                                 {"Type", "Series"},
                                 {"IsFolder", true},
                                 {"Name", "Show " + std::to_string(s)},
                                 {"Path", "/media/tv/Show " + std::to_string(s)},
                                 {"ProviderIds", {{"Tvdb", std::to_string(90000 + s)}}}});
            Json episodes = Json::array();
            for (int e = 0; e < kEpisodesPerShow; ++e) {
                episodes.push_back(jellyfinEpisode(s, e));
                shows.push_back(episodes.back());
            }
            m_episodes.insert(QStringLiteral("show%1").arg(s),
                              dumpJson(Json{{"Items", episodes}, {"TotalRecordCount", kEpisodesPerShow}}, -1));
        }
        m_pages.insert(QStringLiteral("tv"), pagesOf(shows));
        m_fixed.insert(QStringLiteral("/System/Info"), dumpJson(Json{{"ServerName", "Bench"},
                                                                     {"Version", "10.9.11"},
                                                                     {"OperatingSystem", "Linux"},
                                                                     {"Id", "0123456789abcdef"}},
                                                                -1));
        m_fixed.insert(QStringLiteral("/Users/Me"),
                       dumpJson(Json{{"Name", "ann"}, {"Id", "u1"}, {"Policy", {{"IsAdministrator", true}}}}, -1));
        m_fixed.insert(
            QStringLiteral("/Users"),
            dumpJson(Json::array({Json{{"Name", "ann"}, {"Id", "u1"}, {"Policy", {{"IsAdministrator", true}}}}}), -1));
        m_fixed.insert(QStringLiteral("/ScheduledTasks"), QByteArrayLiteral("[]"));
        m_fixed.insert(QStringLiteral("/Library/VirtualFolders"),
                       dumpJson(Json::array({Json{{"Name", "Films"}, {"ItemId", "films"}, {"CollectionType", "movies"}},
                                             Json{{"Name", "Shows"}, {"ItemId", "tv"}, {"CollectionType", "tvshows"}}}),
                                -1));
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server->nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
        });
    }
    // On the peer's thread.
    quint16 listen()
    {
        m_server->listen(QHostAddress(QStringLiteral("127.0.0.2")));
        return m_server->serverPort();
    }

private:
    QByteArray answer(const QByteArray& target) const
    {
        const QUrl url = QUrl::fromEncoded(target);
        const QString path = url.path();
        const QUrlQuery query(url.query());
        if (m_fixed.contains(path))
            return m_fixed.value(path);
        if (path == QLatin1String("/Items")) {
            const auto pages = m_pages.constFind(query.queryItemValue(QStringLiteral("ParentId")));
            if (pages == m_pages.cend())
                return {};
            return pages->value(query.queryItemValue(QStringLiteral("StartIndex")).toInt(),
                                QByteArrayLiteral("{\"Items\":[]}"));
        }
        if (path.startsWith(QLatin1String("/Shows/")) && path.endsWith(QLatin1String("/Episodes")))
            return m_episodes.value(path.section(u'/', 2, 2));
        return {};
    }

    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (qsizetype end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            const QByteArray body = answer(head.split(' ').value(1));
            const QByteArray status = body.isNull() ? "404 Not Found" : "200 OK";
            socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
    }

    // A child, so that it moves to the peer's thread with the peer.
    QTcpServer* m_server = new QTcpServer(this);
    QHash<QString, QByteArray> m_fixed;
    QHash<QString, QHash<int, QByteArray>> m_pages;
    QHash<QString, QByteArray> m_episodes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// The peer's thread and address, made once for every benchmark.
struct Peer {
    QThread thread;
    JellyfinPeer* peer = new JellyfinPeer;
    QString url;
    Peer()
    {
        peer->moveToThread(&thread);
        thread.start();
        quint16 port = 0;
        QMetaObject::invokeMethod(
            peer, [this, &port] { port = peer->listen(); }, Qt::BlockingQueuedConnection);
        url = QStringLiteral("http://127.0.0.2:%1").arg(port);
    }
};

template <class Row>
Row libraryRow(const QString& path)
{
    Row r;
    r.filePath = path;
    r.fileName = path.section(u'/', -1);
    r.extension = QStringLiteral("mkv");
    r.matchStatus = QStringLiteral("Matched");
    r.integrityStatus = QStringLiteral("OK");
    r.qualityVerdict = QStringLiteral("good");
    return r;
}

Peer& peer()
{
    static Peer* p = new Peer;
    return *p;
}

// 70,000 episodes of 700 shows and 30,000 films, made once.
struct Library {
    QTemporaryDir dir;
    bench::MemoryKeyStore keys;
    std::unique_ptr<db::AppDatabase> database;
    std::unique_ptr<servers::ServerConnectionService> service;

    Library()
    {
        database = std::make_unique<db::AppDatabase>(bench::scratchDatabaseConnection(dir.path(), keys));
        std::function<void(db::WriteBatch&)> fill = [](db::WriteBatch& batch) {
            for (int s = 0; s < kLibraryShows; ++s)
                for (int e = 0; e < kEpisodesPerShow; ++e) {
                    db::LibraryEpisode row = libraryRow<db::LibraryEpisode>(episodePath(s, e));
                    row.showName = QStringLiteral("Show %1").arg(s);
                    row.season = 1;
                    row.episode = e;
                    row.seriesTvdbId = 90000 + s;
                    batch.insert(row.toCompanion());
                }
            for (int n = 0; n < kLibraryFilms; ++n) {
                db::LibraryMovie row = libraryRow<db::LibraryMovie>(filmPath(n));
                row.title = QStringLiteral("Film %1").arg(n);
                row.year = QStringLiteral("2001");
                row.tmdbId = 1000 + n;
                batch.insert(row.toCompanion());
            }
        };
        syncWait(database->batch(std::move(fill)));
        service = std::make_unique<servers::ServerConnectionService>(*database, keys);
        syncWait(keys.write(QStringLiteral("vtb_server_bench"), QStringLiteral("bench-token")));
        db::ServerConnectionRow row;
        row.serverType = QStringLiteral("jellyfin");
        row.name = QStringLiteral("Bench");
        row.url = peer().url;
        row.tokenKey = QStringLiteral("vtb_server_bench");
        syncWait(database->upsertServerConnection(row));
    }
};

Library& library()
{
    static Library* l = new Library;
    return *l;
}

// Nanoseconds this thread has run, as the scheduler counts them.
qint64 threadRunNs()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().simplified().split(' ').value(0).toLongLong();
}

// The longest gap between the ticks of a 1 ms timer on the interface thread
// while `task` runs, and the most the thread ran between two ticks (a gap
// can also be time spent waiting for a processor on a loaded machine).
struct Stall {
    qint64 longestGapMs = 0;
    double busiestMs = 0;
    qint64 wallMs = 0;
};

template <class T>
Stall measured(QCoro::Task<T>&& task)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 ranBefore = threadRunNs();
    Stall stall;
    auto tick = [&] {
        const qint64 now = clock.elapsed();
        const qint64 ran = threadRunNs();
        stall.longestGapMs = std::max(stall.longestGapMs, now - last);
        stall.busiestMs = std::max(stall.busiestMs, double(ran - ranBefore) / 1e6);
        last = now;
        ranBefore = ran;
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, tick);
    ticker.start(1);
    syncWait(std::move(task));
    tick();
    stall.wallMs = clock.elapsed();
    return stall;
}

QCoro::Task<> idleWait(std::chrono::milliseconds time)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(time);
    co_await qCoro(timer).waitForTimeout();
}

void report(benchmark::State& state, const Stall& worst)
{
    state.counters["wall_ms_max"] = double(worst.wallMs);
    state.counters["interface_gap_ms"] = double(worst.longestGapMs);
    state.counters["interface_busy_max_ms"] = worst.busiestMs;
}

void keepWorst(Stall& worst, const Stall& now)
{
    worst.longestGapMs = std::max(worst.longestGapMs, now.longestGapMs);
    worst.busiestMs = std::max(worst.busiestMs, now.busiestMs);
    worst.wallMs = std::max(worst.wallMs, now.wallMs);
}

void BM_ReconcileJellyfinOf50000WithLibraryOf100000(benchmark::State& state)
{
    Library& l = library();
    // The probe's first ticks in a process come late even while the thread idles.
    measured(idleWait(std::chrono::milliseconds(300)));
    Stall worst;
    for (auto _ : state) {
        servers::JellyfinConnection client(peer().url, QStringLiteral("bench-token"));
        servers::ServerReconciliation reconciliation(*l.database);
        servers::ServerReconciliationResult result;
        auto run = [](servers::ServerReconciliation* on, servers::MediaServerConnection* c,
                      servers::ServerReconciliationResult* out) -> QCoro::Task<> {
            *out = co_await on->reconcile(*c, std::nullopt, {}, {}, QStringLiteral("Bench"));
        };
        keepWorst(worst, measured(run(&reconciliation, &client, &result)));
        const int seen = result.matched + result.matchedByName + result.mismatches + result.serverOnly;
        // Show folders may count as well; what matters is that every file did.
        if (seen < kServerFilms + kShows * kEpisodesPerShow)
            state.SkipWithError(qPrintable(QStringLiteral("%1 server files compared").arg(seen)));
    }
    report(state, worst);
}
BENCHMARK(BM_ReconcileJellyfinOf50000WithLibraryOf100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ServersPageRunOverJellyfinOf50000(benchmark::State& state)
{
    Library& l = library();
    measured(idleWait(std::chrono::milliseconds(300)));
    QTemporaryDir data;
    Stall worst;
    servers::reconcileMemory() = servers::ReconcileMemory();
    // A later run starts from the page the last one left: its results are
    // shown, then replaced.
    for (auto _ : state) {
        servers::ServerSyncLinks links;
        links.servers = l.service.get();
        links.appDataFolder = data.path();
        links.runWhenDue = false;
        servers::ServerSyncPage page(links);
        page.resize(1280, 720);
        page.show();
        syncWait(page.loaded());
        keepWorst(worst, measured(page.reconcileServers()));
        if (page.results().size() != 1)
            state.SkipWithError("no result");
    }
    report(state, worst);
}
BENCHMARK(BM_ServersPageRunOverJellyfinOf50000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace pel
