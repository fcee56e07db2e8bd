// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's one HTTP client layer, over QNetworkAccessManager. What Qt
// leaves out and every outbound caller needs:
//  - separate limits for opening the connection (TCP and TLS), writing the
//    request and silence while the answer arrives (Qt has one inactivity limit);
//  - redirects followed by hand, each hop first passing the caller's address
//    check; https never falls back to http; 301/302/303 turn a POST into a GET;
//  - credentials (Authorization, API-key headers) sent only to the origin of
//    the request's own address, never to a redirect target elsewhere;
//  - an answer body capped while it streams, or streamed to a sink;
//  - every failure a typed HttpTransportError or HttpAddressRefused whose text
//    has no query string and no user info.
//
// One client per peer or per trust setting (a pinned certificate, an extra
// CA); it opens its connections at the first request and keeps them. Use it
// on the thread that created it (the interface thread).

#include "core/json/Json.h"
#include "core/work/CancelSignal.h"
#include "core/net/HttpTransportError.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pel {
class ApiLatencyInterceptor;
}

namespace pel::net {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Unset limits do not apply. `receive` is the longest silence from the
// request's end to the answer's end, not a limit on the whole answer.
struct HttpTimeouts {
    std::optional<std::chrono::milliseconds> connect = {};
    std::optional<std::chrono::milliseconds> send = {};
    std::optional<std::chrono::milliseconds> receive = {};
};

// Judges an address before anything is sent to it (the request's own and
// every redirect target): a refusal reason, or nothing to go ahead.
using HopCheck = std::function<std::optional<QString>(const QUrl&)>;

// Ends a running exchange from outside: it fails as `cancelled`.
using HttpCancel = CancelSignal;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url = {};                 // absolute, or relative to the client's base address
    HttpHeaders headers = {};      // sent to every hop
    HttpHeaders credentials = {};  // sent only to hops of the same origin as `url`
    QByteArray body = {};
    std::optional<HttpTimeouts> timeouts = {};  // replaces the client's
    // A larger answer fails as `badResponse` as soon as it passes the cap.
    std::optional<qint64> maxBodyBytes = {};
    // When set, the final answer's body goes here in chunks instead of into
    // HttpResponse::body; returning false ends the exchange as `cancelled`.
    std::function<bool(const QByteArray& chunk)> sink = {};
    std::function<void(qint64 received, qint64 total)> progress = {};  // total -1 when unknown
    // Once per exchange, when the final answer's status and headers are in
    // and before any of its body (redirect answers do not count).
    std::function<void(const HttpResponse& head)> onHead = {};
    std::shared_ptr<HttpCancel> cancel = {};
    // Credentials go to hops of this origin ("scheme://host:port") instead of
    // the origin of `url` (a peer's own origin when `url` may point elsewhere).
    std::optional<QString> credentialOrigin = {};
    // Judges every hop of this request, after the client's own check.
    HopCheck hopCheck = {};

    // Adds "Authorization: Bearer <token>" to the credentials.
    void setBearerToken(const QString& token);
};

struct HttpClientOptions {
    QUrl baseUrl = {};  // relative request addresses resolve against it
    HttpTimeouts timeouts = {};
    int maxRedirects = 5;
    HopCheck hopCheck = {};
    // When set, a host name is resolved here before each hop, every address
    // it gives must pass the hop checks too, and the connection goes to the
    // first of them (Host header and TLS name stay the name's). The peer
    // connected to is then one that was checked, not whatever the name
    // resolves to a moment later. No address fails the hop as a connection error.
    std::function<QCoro::Task<QList<QHostAddress>>(QString host)> resolvePeer = {};
    // Statuses from this one up fail as `badResponse` (with the response);
    // nothing: every status is an answer.
    std::optional<int> errorStatusFrom = {};
    // Trusted besides the system's authorities (a test CA, a self-hosted CA).
    QList<QSslCertificate> extraCaCertificates = {};
    // A peer whose certificate has this SHA-256 digest is accepted despite
    // certificate errors (a pinned self-signed server); raw 32 bytes.
    std::optional<QByteArray> pinnedSha256 = {};
    // Decides on a certificate the system's trust store refused (called with
    // the leaf at each handshake that meets one): true accepts it, ignoring
    // exactly the errors seen. Never asked about a trusted certificate.
    std::function<bool(const QSslCertificate& leaf)> untrustedCertificate = {};
    // Records each call's latency per endpoint; must outlive the client.
    const ApiLatencyInterceptor* latency = nullptr;
    QByteArray userAgent = "Pelorin";
};

class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});
    // Exchanges still running end as `cancelled` (from the event loop, not
    // inside this destructor).
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The answer of the last hop, or HttpTransportError / HttpAddressRefused.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    const HttpClientOptions& options() const;

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

// Loads ahead, on the work pool, what a process's first request otherwise
// loads on the interface thread: Qt's network and TLS plug-ins (a search of
// every plug-in folder), the TLS library and the proxy settings. Once per
// process; a request made meanwhile waits only for what it needs.
void prepareNetworking();

// The system resolver's addresses of a host name (empty when it has none).
QCoro::Task<QList<QHostAddress>> resolveHostName(QString host);

// "scheme://host:port" with the scheme's default port filled in.
QString originOf(const QUrl& url);

// The decoded body of a JSON service: null for an empty body, the parsed
// value when it reads as JSON, else the body as a JSON string.
Json decodedJsonBody(const HttpResponse& response);

// The client for the program's own online services: each call's latency is
// recorded per endpoint, statuses from 500 up are failures (`badResponse`).
std::unique_ptr<HttpClient> createApiHttpClient(const QUrl& baseUrl, const ApiLatencyInterceptor* latency,
                                                std::optional<std::chrono::milliseconds> connectTimeout = {},
                                                std::optional<std::chrono::milliseconds> receiveTimeout = {});

}  // namespace pel::net
