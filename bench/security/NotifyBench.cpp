// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/BenchSupport.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "security/notify/InAppNotices.h"
#include "security/notify/NotificationService.h"

#include <QCoroFuture>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

using namespace pel;
using namespace pel::security;
using pel::bench::application;
using pel::bench::MemoryKeyStore;

namespace {

// A webhook peer that answers every request with 200 and counts the
// connections open at once.
class CountingPeer : public QTcpServer {
public:
    // Port 0 lets the system pick a free port, and the benchmark reads it back with serverPort to
    // build the webhook address.
    CountingPeer() { listen(QHostAddress(QStringLiteral("127.0.0.2")), 0); }
    int open = 0;
    int peakOpen = 0;
    int requests = 0;

protected:
    // Overriding this takes over the raw descriptor, so connections do not go through the server's
    // pending list and newConnection is not used.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        // The count is raised before the comparison, so the new connection is part of the peak:
        // with two open, a third makes both figures 3.
        peakOpen = std::max(peakOpen, ++open);
        // One buffer per connection, held by the readyRead handler, because a request may arrive
        // in several pieces. It is freed together with the handler.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // A single read can bring part of a request or several at once. The loop answers each
            // complete one and leaves the rest for the next read.
            for (;;) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // Stays 0 when there is no Content-Length header, so the request then ends with
                // its headers.
                qsizetype length = 0;
                // Lines keep their trailing carriage return, which trimmed removes. The header
                // name and colon take 15 characters, so "Content-Length: 42" gives 42.
                for (const QByteArray& line : buffer->left(end).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                // The 4 is the blank line after the headers. With end at 120 and a body of 42
                // bytes, 166 bytes must be present before an answer is sent.
                if (buffer->size() < end + 4 + length)
                    return;
                buffer->remove(0, end + 4 + length);
                ++requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
            }
        });
        // The socket is the sender of this signal, so it is deleted later from the event loop and
        // not inside its own handler.
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            --open;
            socket->deleteLater();
        });
    }
};

QCoro::Task<> notifyMany(NotificationService* service, int count)
{
    std::vector<QCoro::Task<>> calls;
    calls.reserve(size_t(count));
    // A QCoro task starts running when it is called, so this loop sets all the calls going before
    // the first is awaited. Awaiting inside the loop would send them one by one and no burst would
    // form.
    for (int i = 0; i < count; ++i) {
        Json details = Json::object();
        details["file"] = "/media/films/Some Film (2010).mkv";
        details["count"] = i;
        calls.push_back(service->notify(NotificationEvent::renameBatchComplete, details));
    }
    for (auto& call : calls)
        co_await call;
}

}  // namespace

// 1,000 notify calls at once to a webhook: all delivered, connections bounded.
static void BM_NotifyBurstToWebhook(benchmark::State& state)
{
    application();
    for (auto _ : state) {
        state.PauseTiming();
        // Peer, service and store are new in each pass, so the counters start from zero.
        CountingPeer peer;
        MemoryPreferences prefs;
        MemoryKeyStore store;
        InAppNoticeCenter center(prefs);
        NotificationService service(prefs, store, &center);
        NotificationEndpoint e;
        e.id = QStringLiteral("1");
        e.type = QStringLiteral("webhook");
        e.url = QStringLiteral("http://127.0.0.2:%1/hook").arg(peer.serverPort());
        // Must include the event that notifyMany sends, since the endpoint lists the events it is
        // enabled for.
        e.enabledEvents = {NotificationEvent::renameBatchComplete};
        syncWait(saveNotificationEndpoints(prefs, {e}));
        state.ResumeTiming();
        syncWait(notifyMany(&service, int(state.range(0))));
        // All calls have finished by now, so the counters are read when the burst is over and
        // outside the measured time.
        state.PauseTiming();
        state.counters["delivered"] = peer.requests;
        state.counters["peak_open_connections"] = peer.peakOpen;
        state.counters["peak_active_deliveries"] = service.peakActiveDeliveries();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NotifyBurstToWebhook)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 10,000 posts into the notice center (3 shown, the rest queued).
static void BM_NoticeCenterPosts(benchmark::State& state)
{
    application();
    MemoryPreferences prefs;
    for (auto _ : state) {
        // A new center for each pass starts with an empty queue, so the 10,000 posts do not pile
        // up on those of the pass before.
        InAppNoticeCenter center(prefs);
        for (int i = 0; i < state.range(0); ++i)
            syncWait(center.post(NotificationEvent::libraryScanComplete, QStringLiteral("Library scan finished"),
                                 QStringLiteral("1 new item in Movies"), false));
        benchmark::DoNotOptimize(center.queued().size());
    }
}
BENCHMARK(BM_NoticeCenterPosts)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
