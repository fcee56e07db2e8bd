// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a large Jellyfin library over loopback, and the item readers alone.

#include "bench/support/BenchSupport.h"
#include "core/work/PoolRun.h"
#include "servers/clients/MediaServerConnection.h"
#include "servers/reconcile/ReconciliationRules.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

namespace pel {
namespace {

Json jellyfinItem(int i)
{
    return Json{
        {"Id", "item" + std::to_string(i)},
        {"Type", i % 3 == 0 ? "Movie" : "Episode"},
        {"Name", "Episode title " + std::to_string(i)},
        {"Path", "/media/tv/Show " + std::to_string(i / 100) + "/Season 1/S01E" + std::to_string(i % 100) + ".mkv"},
        {"ProductionYear", 2000 + i % 20},
        {"ParentIndexNumber", 1},
        {"IndexNumber", i % 100},
        {"SeriesName", "Show " + std::to_string(i / 100)},
        {"Overview", "A plot summary of moderate length for the benchmark's sake."},
        {"ProviderIds", {{"Tmdb", std::to_string(1000 + i)}, {"Tvdb", std::to_string(5000 + i)}, {"Imdb", "tt01"}}},
        {"MediaSources",
         Json::array({Json{
             {"Size", 1234567890 + i},
             {"MediaStreams", Json::array({Json{{"Type", "Audio"}}, Json{{"Type", "Video"}, {"Height", 1080}}})}}})}};
}

// A keep-alive HTTP server answering /Items pages of a 50,000-item library.
class PagedLibraryServer {
public:
    explicit PagedLibraryServer(int total) : m_total(total)
    {
        for (int start = 0; start <= total; start += 500) {
            Json items = Json::array();
            for (int i = start; i < std::min(total, start + 500); ++i)
                items.push_back(jellyfinItem(i));
            m_pages.insert(start, dumpJson(Json{{"Items", items}, {"TotalRecordCount", total}}, -1));
        }
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
        });
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.2")));
    }
    QString url() const { return QStringLiteral("http://127.0.0.2:%1").arg(m_server.serverPort()); }

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (int end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            const QByteArray target = head.split(' ').value(1);
            const QUrlQuery query(QUrl::fromEncoded(target).query());
            const int start = query.queryItemValue(QStringLiteral("StartIndex")).toInt();
            const QByteArray body = m_pages.value(start, "{\"Items\":[]}");
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
    }
    int m_total;
    QTcpServer m_server;
    QHash<int, QByteArray> m_pages;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

void BM_JellyfinLibraryOf50000(benchmark::State& state)
{
    bench::application();
    PagedLibraryServer server(50000);
    servers::JellyfinConnection client(server.url(), QStringLiteral("bench-token"));
    for (auto _ : state) {
        const QList<servers::MediaServerItem> items = syncWait(client.getLibraryItems(QStringLiteral("lib")));
        if (items.size() != 50000)
            state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(items.size());
    }
    state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_JellyfinLibraryOf50000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ItemReaders(benchmark::State& state)
{
    std::vector<Json> jellyfin;
    std::vector<Json> plex;
    for (int i = 0; i < 1000; ++i) {
        jellyfin.push_back(jellyfinItem(i));
        plex.push_back(Json{
            {"ratingKey", std::to_string(i)},
            {"type", "episode"},
            {"title", "Title"},
            {"grandparentTitle", "Show"},
            {"parentIndex", 1},
            {"index", i % 50},
            {"Guid", Json::array({Json{{"id", "tmdb://" + std::to_string(i)}}, Json{{"id", "tvdb://7"}}})},
            {"grandparentGuid", "tvdb://9"},
            {"thumb", "/library/metadata/1/thumb"},
            {"Media",
             Json::array({Json{{"videoResolution", "1080"}, {"Part", Json::array({Json{{"file", "/m/a.mkv"}}})}}})}});
    }
    const QString base = QStringLiteral("http://127.0.0.2:8096");
    for (auto _ : state) {
        for (const Json& j : jellyfin)
            benchmark::DoNotOptimize(servers::jellyfinItemFromJson(j, base));
        for (const Json& p : plex)
            benchmark::DoNotOptimize(servers::plexItemFromJson(p, base));
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ItemReaders);

// The comparison of a server's 50,000 items with a library of 100,000 rows:
// two thirds found by path, a sixth only by file name, a sixth nowhere.
void BM_ReconcileFiftyThousandItemsWithAHundredThousandRows(benchmark::State& state)
{
    QList<db::LibraryEpisode> episodes;
    QList<db::LibraryMovie> movies;
    for (int i = 0; i < 70000; ++i) {
        db::LibraryEpisode e;
        e.id = i + 1;
        e.filePath = QStringLiteral("/media/tv/Show %1/Season 1/S01E%2.mkv").arg(i / 100).arg(i % 100);
        e.fileName = QStringLiteral("S01E%1.mkv").arg(i % 100);
        e.showName = QStringLiteral("Show %1").arg(i / 100);
        e.season = 1;
        e.episode = i % 100;
        episodes << e;
    }
    for (int i = 0; i < 30000; ++i) {
        db::LibraryMovie m;
        m.id = i + 1;
        m.filePath = QStringLiteral("/media/films/Film %1 (2001)/Film %1 (2001).mkv").arg(i);
        m.fileName = QStringLiteral("Film %1 (2001).mkv").arg(i);
        m.title = QStringLiteral("Film %1").arg(i);
        m.year = QStringLiteral("2001");
        m.tmdbId = 1000 + i;
        movies << m;
    }
    QList<servers::MediaServerItem> items;
    for (int i = 0; i < 50000; ++i) {
        servers::MediaServerItem item;
        item.serverType = QStringLiteral("jellyfin");
        if (i % 2 == 0) {
            const int n = i / 2;
            item.type = QStringLiteral("Movie");
            item.title = QStringLiteral("Film %1").arg(n);
            item.year = QStringLiteral("2001");
            item.tmdbId = 1000 + n;
            const QString folder = i % 6 == 0 ? QStringLiteral("/srv/elsewhere") : QStringLiteral("/media/films");
            item.filePath = folder + QStringLiteral("/Film %1 (2001)/Film %1 (2001).mkv").arg(n);
        } else {
            item.type = QStringLiteral("TV");
            item.showName = QStringLiteral("Show %1").arg(i / 100);
            item.season = 1;
            item.episode = i % 100;
            item.filePath = i % 6 == 1
                                ? QStringLiteral("/srv/none/%1.mkv").arg(i)
                                : QStringLiteral("/media/tv/Show %1/Season 1/S01E%2.mkv").arg(i / 100).arg(i % 100);
        }
        items << item;
    }
    const std::optional<QString> prefix;
    for (auto _ : state) {
        const servers::ReconciliationCounts counts = servers::compareServerWithLibrary(items, episodes, movies, prefix);
        benchmark::DoNotOptimize(counts.rows.size());
    }
    state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_ReconcileFiftyThousandItemsWithAHundredThousandRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace pel
