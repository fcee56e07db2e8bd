// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/ServiceStatusClient.h"

#include "core/net/HttpClient.h"
#include "core/settings/OnlineMode.h"
#include "core/settings/PreferencesAccess.h"

#include <QCoro/QCoroFuture>
#include "core/log/Log.h"
#include <QPromise>
#include <QStringDecoder>

namespace pel {

// Polls the status address and turns each reply into the snapshot kept in `m_last`. The first
// load, the timer and `refreshAfterFailure` all go through `loadOnce`, which shares one running
// fetch among callers that arrive meanwhile. `fetch` checks online mode, gets the text and parses
// it, falling back to the last snapshot when a step yields nothing. The coroutines can resume
// after this object is destroyed, so they hold a copy of the shared `m_alive` flag to test before
// touching members.
ServiceStatusClient::ServiceStatusClient(Setup setup, QObject* parent) : QObject(parent), m_setup(std::move(setup))
{
    if (!m_setup.now)
        m_setup.now = [] { return QDateTime::currentDateTimeUtc(); };
    connect(&m_poll, &QTimer::timeout, this, [this] { loadOnce(); });
}

ServiceStatusClient::~ServiceStatusClient()
{
    *m_alive = false;
}

void ServiceStatusClient::dispose()
{
    // Disposal is final: `start` does nothing afterwards, and a fetch already running may still
    // store its snapshot but no longer emits `updated`.
    m_disposed = true;
    m_poll.stop();
}

void ServiceStatusClient::start()
{
    if (m_poll.isActive() || m_disposed)
        return;
    m_poll.start(m_setup.pollInterval);
    // The returned task is dropped on purpose. A QCoro task starts at once and runs on without its
    // handle.
    loadOnce();
}

void ServiceStatusClient::refreshAfterFailure()
{
    if (!m_poll.isActive())
        return;
    const QDateTime now = m_setup.now();
    // After a refresh at 12:00:00, a failure at 12:00:30 is ignored and one at 12:01:00 loads
    // again. Ignored failures do not move the stored time, so a steady stream of them cannot hold
    // off the next refresh.
    if (m_lastFailureRefreshAt && m_lastFailureRefreshAt->msecsTo(now) < 60000)
        return;
    m_lastFailureRefreshAt = now;
    loadOnce();
}

QCoro::Task<std::optional<ServiceStatusSnapshot>> ServiceStatusClient::loadOnce()
{
    if (m_pending) {
        // Copied because `m_pending` can be reset, or this object destroyed, while the caller
        // waits.
        const QFuture<std::optional<ServiceStatusSnapshot>> running = *m_pending;
        const std::optional<ServiceStatusSnapshot> shared = co_await running;
        co_return shared;
    }
    auto alive = m_alive;
    auto promise = std::make_shared<QPromise<std::optional<ServiceStatusSnapshot>>>();
    promise->start();
    // Published before the fetch is awaited, so a call arriving during the wait finds it and joins
    // in.
    m_pending = promise->future();
    ++m_loadsStarted;
    const std::optional<ServiceStatusSnapshot> result = co_await fetch();  // never fails
    // Cleared before the promise finishes, so a waiter that calls `loadOnce` again on waking
    // starts a new load. The promise is held locally and completes even when this object is gone,
    // which releases the waiters.
    if (*alive)
        m_pending.reset();
    promise->addResult(result);
    promise->finish();
    co_return result;
}

QCoro::Task<std::optional<ServiceStatusSnapshot>> ServiceStatusClient::fetch()
{
    auto alive = m_alive;
    try {
        if (m_setup.preferences && !onlineModeOn(*m_setup.preferences)) {
            const auto last = m_last;
            co_return last;
        }
        const std::optional<QString> text = co_await fetchText();
        if (!*alive)
            co_return std::nullopt;
        if (!text) {
            const auto last = m_last;
            co_return last;
        }
        const std::optional<Json> decoded = parseJson(*text);
        const std::optional<ServiceStatusSnapshot> snapshot = decoded ? parseServiceStatus(*decoded) : std::nullopt;
        if (!snapshot) {
            logTagged(QStringLiteral("ServiceStatus"), QStringLiteral("status.json not readable; keeping last"));
            const auto last = m_last;
            co_return last;
        }
        // Stored before the signal, so a slot that calls `lastSnapshot` sees the new value.
        m_last = snapshot;
        if (!m_disposed)
            emit updated(*snapshot);
        co_return snapshot;
    } catch (const std::exception& e) {
        if (!*alive)
            co_return std::nullopt;
        logTagged(QStringLiteral("ServiceStatus"), QStringLiteral("fetch failed: ") + errorText(e));
    }
    const auto last = m_last;
    co_return last;
}

QCoro::Task<std::optional<QString>> ServiceStatusClient::fetchText()
{
    // A client of its own per fetch, gone (with its connection) at the end.
    net::HttpClientOptions options;
    options.timeouts = net::HttpTimeouts{m_setup.limit, std::nullopt, m_setup.limit};
    options.latency = m_setup.latency;
    options.extraCaCertificates = m_setup.extraCaCertificates;
    options.userAgent = "Pelorin/" + m_setup.appVersion.toUtf8() + " (status)";
    auto client = std::make_unique<net::HttpClient>(std::move(options));
    net::HttpRequest get;
    get.url = m_setup.address;
    get.maxBodyBytes = kMaxBytes;
    net::HttpResponse response;
    try {
        response = co_await client->send(get);
    } catch (const net::HttpTransportError& e) {
        // An oversized body is recognised by a word in the client's error text, so the two must
        // change together. It counts as no text, which makes `fetch` keep the last snapshot; other
        // transport errors go on to the handler there.
        if (e.type() == net::HttpTransportError::Type::badResponse && !e.underlying().isEmpty() &&
            e.underlying().contains(QLatin1String("larger"))) {
            logTagged(QStringLiteral("ServiceStatus"), QStringLiteral("status.json too large; ignored"));
            co_return std::nullopt;
        }
        throw;
    }
    if (response.status != 200)
        throw net::HttpTransportError(net::HttpTransportError::Type::badResponse, m_setup.address, response);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(response.body);
    co_return text;
}

}  // namespace pel
