// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/net/HttpClient.h"

#include "core/net/ApiLatencyInterceptor.h"
#include "core/work/PoolRun.h"
#include "core/work/PreciseDeadline.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QtConcurrent>

#include <mutex>

namespace pel::net {

// Sends HTTP requests through Qt's network classes as coroutines and follows redirects itself, so
// that the address checks and the decision about credentials are made anew for each hop. send()
// runs the loop over hops, and for each one runHop() makes the exchange, with signal handlers that
// work on one shared HopState. runHop() reports failures in its HopResult, and send() turns that
// into a response, another hop or an exception. The Impl is shared between the client and its
// running exchanges; after a wait, its closed flag tells them that the client is gone.
void HttpRequest::setBearerToken(const QString& token)
{
    credentials.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()});
}

void prepareNetworking()
{
    static std::once_flag once;
    // Runs at most once per process, on a pool thread, because loading the TLS library and asking
    // the system for its proxy can block for a while.
    std::call_once(once, [] {
        (void)QtConcurrent::run(workPool(), [] {
            const QUrl probe(QStringLiteral("https://localhost/"));
            {
                // The block destroys the manager at once, on the pool thread that made it; only
                // the loading done by its construction is wanted.
                const QNetworkAccessManager plugins;
            }
            (void)QSslSocket::supportsSsl();
            (void)QSslConfiguration::defaultConfiguration();
            (void)QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(probe));
        });
    });
}

QCoro::Task<QList<QHostAddress>> resolveHostName(QString host)
{
    // QPromise can only be moved, so a shared pointer lets the callback hold it.
    auto promise = std::make_shared<QPromise<QList<QHostAddress>>>();
    promise->start();
    QFuture<QList<QHostAddress>> future = promise->future();
    // Lives in the coroutine frame: if the frame is destroyed during the lookup, the context goes
    // too and the callback is not run.
    auto context = std::make_unique<QObject>();
    QHostInfo::lookupHost(host, context.get(), [promise](const QHostInfo& info) {
        // A failed lookup gives an empty list rather than an exception, so callers test for empty.
        promise->addResult(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
        promise->finish();
    });
    co_await future;
    // A future that ended without a result has nothing to read, hence the count is checked before
    // result().
    co_return future.resultCount() > 0 ? future.result() : QList<QHostAddress>();
}

QString originOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // Filling in the default port makes equal origins compare equal: https on Host without a port
    // and https on host:443 both end in host:443. Other schemes without a port get -1.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return scheme + QStringLiteral("://") + url.host().toLower() + u':' + QString::number(url.port(defaultPort));
}

Json decodedJsonBody(const HttpResponse& response)
{
    // No body is JSON null, not an error.
    if (response.body.isEmpty())
        return nullptr;
    if (auto parsed = parseJson(response.body))
        return *parsed;
    // Text that does not parse comes back as a JSON string, so the caller still sees what the
    // server said.
    return Json(fromJsonString(response.body.toStdString()).toStdString());
}

// Held by the client and by each running send(), so the manager and its connections last until the
// last exchange ends.
struct HttpClient::Impl {
    HttpClientOptions options;
    std::unique_ptr<QNetworkAccessManager> manager;
    // QPointer turns null if a reply is destroyed while it is still listed.
    QList<QPointer<QNetworkReply>> running;
    // Set by the client's destructor; exchanges that resume later read it and end as cancelled.
    bool closed = false;

    QNetworkAccessManager& network()
    {
        // Made on first use, so the manager belongs to the thread that sends the first request,
        // not the one that built the client.
        if (!manager) {
            manager = std::make_unique<QNetworkAccessManager>();
            manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        }
        return *manager;
    }
};

using Type = HttpTransportError::Type;

// Named rather than anonymous: these live in send()'s coroutine frame.
namespace hop {

// Other 3xx statuses, such as 304, are ordinary answers and go back to the caller.
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one hop gave: an answer (any status) or a failure.
struct HopResult {
    std::optional<HttpResponse> response;
    // May be set together with response: an answer refused for its size keeps its status and
    // headers.
    std::optional<Type> failure;
    QString underlying;
    int networkErrorCode = 0;
    QUrl location;  // a redirect's resolved target
};

}  // namespace hop

namespace {

using namespace hop;

// A hop only moves forward through these. It can skip sending, since toReceiving() is accepted
// from any phase.
enum class Phase { connecting, sending, receiving };

// The live state of one hop, shared by the signal handlers.
struct HopState {
    Phase phase = Phase::connecting;
    // Holds the first reason only; later ones are ignored by abortWith().
    std::optional<Type> ownAbort;  // why we aborted, when we did
    QString ownAbortText;
    bool sslErrorsSeen = false;
    // While set, body bytes are read and dropped, so neither the sink nor the body sees a
    // redirect's page.
    bool redirect = false;
    bool headSeen = false;
    QByteArray body;
    // Counts the bytes that go to a sink too, where body stays empty.
    qint64 received = 0;
};

std::optional<Type> typeOfNetworkError(QNetworkReply::NetworkError error, bool sslErrorsSeen)
{
    switch (error) {
        case QNetworkReply::NoError: return std::nullopt;
        // A failed handshake is blamed on the certificate only if sslErrors was emitted before;
        // otherwise it counts as a connection that failed.
        case QNetworkReply::SslHandshakeFailedError:
            return sslErrorsSeen ? Type::badCertificate : Type::connectionError;
        case QNetworkReply::TimeoutError: return Type::receiveTimeout;
        case QNetworkReply::OperationCanceledError: return Type::cancelled;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::BackgroundRequestNotAllowedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::UnknownProxyError: return Type::connectionError;
        default: return Type::unknown;
    }
}

// The connection failed, as against an answer with an error status: a body
// cut short by a closed or reset connection is no answer, though its head came.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // Qt numbers connection and proxy errors below ContentAccessDenied and errors drawn from a
    // status at or above it. A 404 (ContentNotFoundError) is therefore an answer, while
    // RemoteHostClosedError is a failure even when a status had arrived.
    return error != QNetworkReply::NoError && int(error) < int(QNetworkReply::ContentAccessDenied);
}

HttpHeaders headersOf(const QNetworkReply& reply)
{
    HttpHeaders out;
    for (const auto& pair : reply.rawHeaderPairs())
        out.append({pair.first, pair.second});
    return out;
}

QNetworkRequest makeNetworkRequest(const HttpClient::Impl& impl, const QUrl& url, const HttpRequest& request,
                                   bool withCredentials, bool withBody)
{
    QNetworkRequest out(url);
    // Qt must not follow redirects by itself, or the next address would skip the checks in send().
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Manual for cookies and authentication keeps the manager from adding or storing either, so a
    // request carries only what the caller put in it.
    out.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    out.setTransferTimeout(0);  // our own limits apply
    if (!impl.options.userAgent.isEmpty())
        out.setRawHeader("User-Agent", impl.options.userAgent);
    for (const auto& h : request.headers) {
        // A redirect that turned a POST into a GET has cleared the body, and its Content-Type must
        // go with it.
        if (!withBody && h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            continue;
        out.setRawHeader(h.first, h.second);
    }
    // Set last because setRawHeader() replaces an earlier value: credentials win over request
    // headers, and those win over the user agent.
    if (withCredentials)
        for (const auto& h : request.credentials)
            out.setRawHeader(h.first, h.second);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
        !impl.options.extraCaCertificates.isEmpty()) {
        // Starts from the default configuration, so the extra certificates add to the usual
        // authorities instead of replacing them.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(impl.options.extraCaCertificates);
        out.setSslConfiguration(tls);
    }
    return out;
}

// One request to one address; never throws.
QCoro::Task<HopResult> runHop(std::shared_ptr<HttpClient::Impl> impl, QNetworkRequest netRequest, QByteArray method,
                              QByteArray body, HttpTimeouts limits, const HttpRequest* request, bool finalHop)
{
    // The request pointer is used by the handlers until the end of the hop, so the caller has to
    // keep the request alive while it awaits this task.
    QNetworkAccessManager& network = impl->network();
    QNetworkReply* reply = nullptr;
    // A GET with a body needs sendCustomRequest(), since get() is given none here. A HEAD goes out
    // without its body.
    if (method == "GET" && body.isEmpty())
        reply = network.get(netRequest);
    else if (method == "HEAD")
        reply = network.head(netRequest);
    else
        reply = network.sendCustomRequest(netRequest, method, body);
    // Listed so that the client's destructor can abort it.
    impl->running.append(reply);
    auto state = std::make_shared<HopState>();

    PreciseDeadline connectDeadline, sendDeadline, receiveDeadline;
    // Queued: an abort finishes the reply at once, and this frame (with the
    // deadline that may be the one emitting) must not end inside a handler.
    auto abortWith = [reply, state](Type type, const QString& text) {
        // The abort is only queued, so another reason may turn up before it runs; the first one is
        // what the caller gets.
        if (state->ownAbort)
            return;
        state->ownAbort = type;
        state->ownAbortText = text;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(&connectDeadline, &PreciseDeadline::expired, reply,
                     [abortWith] { abortWith(Type::connectionTimeout, {}); });
    QObject::connect(&sendDeadline, &PreciseDeadline::expired, reply,
                     [abortWith] { abortWith(Type::sendTimeout, {}); });
    QObject::connect(&receiveDeadline, &PreciseDeadline::expired, reply,
                     [abortWith] { abortWith(Type::receiveTimeout, {}); });

    // Called again for each chunk, which makes the receive limit one on silence, not on the whole
    // download: with a limit of 30 s, chunks 20 s apart never expire.
    auto toReceiving = [state, &connectDeadline, &sendDeadline, &receiveDeadline, limits] {
        connectDeadline.stop();
        sendDeadline.stop();
        state->phase = Phase::receiving;
        if (limits.receive)
            receiveDeadline.start(*limits.receive);  // restarted on every sign of life
    };
    auto toSending = [state, &connectDeadline, &sendDeadline, limits] {
        // Unlike receiving, sending starts its deadline once. Later upload progress does not
        // extend it, so the limit covers the upload as a whole, and a late signal cannot lead back
        // from receiving.
        if (state->phase != Phase::connecting)
            return;
        connectDeadline.stop();
        state->phase = Phase::sending;
        if (limits.send)
            sendDeadline.start(*limits.send);
    };
    // Starts as soon as the reply exists, so name lookup, connecting and the TLS handshake all
    // count. Over plain http without a body nothing marks the connection as made, and this
    // deadline runs until requestSent.
    if (limits.connect)
        connectDeadline.start(*limits.connect);

    QObject::connect(reply, &QNetworkReply::encrypted, reply, toSending);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [toSending](qint64 sent, qint64) {
        // A progress signal with zero bytes does not prove that a connection exists.
        if (sent > 0)
            toSending();
    });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, toReceiving);
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, state, impl](const QList<QSslError>& errors) {
        state->sslErrorsSeen = true;
        // With neither a pin nor a callback the errors stand and Qt fails the handshake.
        if ((!impl->options.pinnedSha256 && !impl->options.untrustedCertificate) || errors.isEmpty())
            return;
        // The leaf: an error may name an issuer further up the chain.
        QSslCertificate peer = reply->sslConfiguration().peerCertificate();
        if (peer.isNull())
            peer = errors.first().certificate();
        if (peer.isNull())
            return;
        // Reached only for a certificate that Qt's own verification rejected. A matching pin
        // settles it; without a match the callback, if set, is asked. Only the errors reported
        // here are ignored.
        if (impl->options.pinnedSha256 && peer.digest(QCryptographicHash::Sha256) == *impl->options.pinnedSha256)
            reply->ignoreSslErrors(errors);
        else if (impl->options.untrustedCertificate && impl->options.untrustedCertificate(peer))
            reply->ignoreSslErrors(errors);
    });
    QObject::connect(
        reply, &QNetworkReply::metaDataChanged, reply, [reply, state, request, abortWith, toReceiving, finalHop] {
            // The head may arrive before the request counts as sent, so the change of phase is
            // made up for here.
            if (state->phase != Phase::receiving)
                toReceiving();
            const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // On the final hop a redirect stays unmarked, which leaves the result's location empty
            // and lets send() report the redirect limit.
            state->redirect =
                code.isValid() && isRedirectStatus(code.toInt()) && reply->hasRawHeader("Location") && !finalHop;
            // metaDataChanged can be emitted more than once; headSeen keeps onHead to one call per
            // hop, and redirects do not reach it.
            if (!state->redirect && request->onHead && code.isValid() && !state->headSeen) {
                state->headSeen = true;
                request->onHead(HttpResponse{code.toInt(), headersOf(*reply), {}, reply->url()});
            }
            // A declared length over the limit ends the hop without waiting for the body. With a
            // limit of 1000, a length of 1000 passes and 1001 is refused.
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (!state->redirect && request->maxBodyBytes && length.isValid() &&
                length.toLongLong() > *request->maxBodyBytes)
                abortWith(Type::badResponse, QStringLiteral("answer of %1 bytes is larger than %2")
                                                 .arg(length.toLongLong())
                                                 .arg(*request->maxBodyBytes));
        });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, request, abortWith, toReceiving] {
        toReceiving();
        // Read even when the bytes are dropped, so they do not pile up in the reply's buffer.
        const QByteArray chunk = reply->readAll();
        if (state->redirect || state->ownAbort)
            return;
        // Counted before delivery: with a limit of 1000 and 900 bytes received, a chunk of 200
        // makes 1100 and aborts, and the sink has been given only the first 900.
        state->received += chunk.size();
        if (request->maxBodyBytes && state->received > *request->maxBodyBytes) {
            abortWith(Type::badResponse, QStringLiteral("answer larger than %1 bytes").arg(*request->maxBodyBytes));
            return;
        }
        if (request->sink) {
            // A sink returning false stops the transfer, and the hop then ends as cancelled.
            if (!request->sink(chunk))
                abortWith(Type::cancelled, QStringLiteral("stopped by the receiver"));
        } else {
            state->body += chunk;
        }
        if (request->progress) {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            // The total is -1 when the server declared no length.
            request->progress(state->received, length.isValid() ? length.toLongLong() : -1);
        }
    });
    if (request->cancel) {
        // A cancel that came earlier has already emitted its signal, so the flag must be checked
        // as well as the signal connected.
        if (request->cancel->isCancelled())
            abortWith(Type::cancelled, {});
        else
            QObject::connect(request->cancel.get(), &HttpCancel::cancelled, reply,
                             [abortWith] { abortWith(Type::cancelled, {}); });
    }

    // finished() is not emitted twice, so waiting for it on a reply that is already done would not
    // end.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);

    HopResult result;
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Looked at first, because an abort leaves only OperationCanceledError on the reply, which
    // would hide a timeout or a size limit.
    if (state->ownAbort) {
        result.failure = *state->ownAbort;
        result.underlying = state->ownAbortText;
        // The status and headers go along with the refusal, but the body is left empty.
        if (*state->ownAbort == Type::badResponse && code.isValid())
            result.response = HttpResponse{code.toInt(), headersOf(*reply), {}, reply->url()};
    } else if (impl->closed) {
        // The client was destroyed meanwhile; even an answer that came in full is reported as
        // cancelled.
        result.failure = Type::cancelled;
    } else if (code.isValid() && !isTransportFailure(reply->error())) {
        // Any status is an answer here; the caller decides what it accepts.
        result.response = HttpResponse{code.toInt(), headersOf(*reply), std::move(state->body), reply->url()};
        // Location may be relative: from /a/b, a Location of c leads to /a/c.
        if (state->redirect)
            result.location = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
    } else {
        // No network error and yet no status still has to be a failure, so it becomes unknown.
        result.failure = typeOfNetworkError(reply->error(), state->sslErrorsSeen).value_or(Type::unknown);
        // These types cover many causes, so Qt's own text and code are kept for them; the others
        // say enough by themselves.
        if (result.failure == Type::unknown || result.failure == Type::connectionError ||
            result.failure == Type::badCertificate) {
            result.underlying = reply->errorString();
            result.networkErrorCode = int(reply->error());
        }
    }
    impl->running.removeAll(reply);
    // The handlers hold references to the deadlines in this frame, which ends before the deferred
    // deletion runs; they must be cut off first.
    reply->disconnect();
    reply->deleteLater();
    co_return result;
}

}  // namespace

namespace hop {

// A call counts as failed when send() is about to throw for it, whatever the status was.
void recordLatency(const HttpClientOptions& options, const QVariantMap& mark, const QUrl& at, std::optional<int> status,
                   bool failed)
{
    if (!options.latency)
        return;
    if (failed)
        options.latency->onError(mark, at, status);
    else
        options.latency->onResponse(mark, at, status);
}

}  // namespace hop

using namespace hop;

HttpClient::HttpClient(HttpClientOptions options) : m_impl(std::make_shared<Impl>())
{
    m_impl->options = std::move(options);
}

HttpClient::~HttpClient()
{
    // Set before the aborts, so that an exchange resumed by one finds the client closed.
    m_impl->closed = true;
    for (const QPointer<QNetworkReply>& reply : std::as_const(m_impl->running))
        if (reply)
            QMetaObject::invokeMethod(reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

const HttpClientOptions& HttpClient::options() const
{
    return m_impl->options;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    // After any wait the client may be gone, so the rest of this function uses impl and never the
    // client's members.
    std::shared_ptr<Impl> impl = m_impl;  // the exchange keeps the connections alive, not the client
    const HttpClientOptions& options = impl->options;
    // Relative addresses resolve by the usual URL rules: items against a base path of /v1/ gives
    // /v1/items, but against /v1 it gives /items.
    QUrl url = request.url;
    // An empty relative address means the base itself (an endpoint address).
    if (options.baseUrl.isValid() && request.url.isRelative())
        url = request.url.isEmpty() ? options.baseUrl : options.baseUrl.resolved(request.url);
    // Fixed before the first hop; by default it is the origin of the address first asked for.
    const QString credentialOrigin = request.credentialOrigin.value_or(originOf(url));
    const HttpTimeouts limits = request.timeouts.value_or(options.timeouts);

    // Marked once for the whole call, so the recorded time includes all redirects and all
    // addresses tried.
    QVariantMap latencyMark;
    if (options.latency)
        options.latency->onRequest(latencyMark);

    // Copies, because a redirect may change both. Upper case lets the comparisons below match a
    // method given as get.
    QByteArray method = request.method.toUpper();
    QByteArray body = request.body;
    // Hop 0 is the first address and not a redirect: with maxRedirects at 5, at most six hops are
    // made, numbered 0 to 5.
    for (int hop = 0;; ++hop) {
        // Repeated for each hop, as a redirect can name any scheme or host.
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            throw HttpAddressRefused(url, QStringLiteral("only http and https addresses are used"));
        if (url.host().isEmpty())
            throw HttpAddressRefused(url, QStringLiteral("the address has no host"));
        if (options.hopCheck)
            if (std::optional<QString> refusal = options.hopCheck(url))
                throw HttpAddressRefused(url, *refusal);
        if (request.hopCheck)
            if (std::optional<QString> refusal = request.hopCheck(url))
                throw HttpAddressRefused(url, *refusal);
        if (impl->closed)
            throw HttpTransportError(Type::cancelled, url);

        // Pinned means connecting to one of the addresses checked below, so that a second lookup
        // inside Qt cannot give a different one. A host that is already a literal address was
        // covered by the checks above.
        const bool pinned = options.resolvePeer && QHostAddress(url.host()).isNull();
        QList<QHostAddress> addresses;
        if (pinned) {
            addresses = co_await options.resolvePeer(url.host());
            if (addresses.isEmpty())
                throw HttpTransportError(Type::connectionError, url, std::nullopt,
                                         QStringLiteral("the host name has no address"));
            // All addresses must pass, since any of them may be used; one refusal ends the call
            // even if the others are acceptable.
            for (const QHostAddress& address : addresses) {
                QUrl at = url;
                at.setHost(address.toString());
                for (const HopCheck* check :
                     std::initializer_list<const HopCheck*>{&options.hopCheck, &request.hopCheck})
                    if (*check)
                        if (std::optional<QString> refusal = (*check)(at))
                            throw HttpAddressRefused(
                                url, *refusal + QStringLiteral(" (the name resolves to %1)").arg(address.toString()));
            }
        }

        // Worked out per hop: a redirect to another origin goes without the credentials, and one
        // that leads back gets them again.
        const bool withCredentials = originOf(url) == credentialOrigin;
        const bool finalHop = hop >= options.maxRedirects;
        HopResult result;
        // As the system's own connect would, a pinned name whose address
        // cannot be reached goes on to its next address, for requests that
        // may be repeated (nothing was sent over a connection never made).
        for (qsizetype next = 0;; ++next) {
            // The name lookup or the previous attempt may have outlasted the client.
            if (impl->closed)
                throw HttpTransportError(Type::cancelled, url);
            QUrl connectUrl = url;
            if (pinned)
                connectUrl.setHost(addresses[next].toString());
            QNetworkRequest netRequest =
                makeNetworkRequest(*impl, connectUrl, request, withCredentials, !body.isEmpty());
            if (pinned) {
                // The URL now holds an address, so the server needs the name, with any port given,
                // in the Host header.
                netRequest.setRawHeader("Host", url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1());
                // Checks the certificate against the name; compared with the bare address it would
                // normally not match.
                netRequest.setPeerVerifyName(url.host());
                // HTTP/2 would name the address, not the host, as the authority.
                netRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
            }
            result = co_await runHop(impl, netRequest, method, body, limits, &request, finalHop);
            const bool unreached =
                !result.response && result.failure &&
                (*result.failure == Type::connectionError || *result.failure == Type::connectionTimeout);
            // With three addresses the attempts are 0, 1 and 2, and after the last the failure
            // stands. A connectionError can also mean a connection closed after sending, so only
            // GET and HEAD are tried again.
            if (!pinned || !unreached || next + 1 >= addresses.size() || (method != "GET" && method != "HEAD"))
                break;
        }
        if (pinned) {
            // The reply knows only the address connected to; callers get the URL with the name.
            if (result.response)
                result.response->url = url;
            // runHop() resolved a relative Location against the address. It is resolved again from
            // the name, or the next hop would lose the host name and with it the origin for
            // credentials.
            if (result.location.isValid())
                result.location = url.resolved(QUrl::fromEncoded(result.response->header("Location")));
        }

        if (result.failure) {
            // The status must be read before the next statement moves the response into the error.
            recordLatency(options, latencyMark, url,
                          result.response ? std::optional<int>(result.response->status) : std::nullopt, true);
            HttpTransportError error(*result.failure, url, std::move(result.response), result.underlying);
            error.setNetworkErrorCode(result.networkErrorCode);
            throw error;
        }
        // Without a failure runHop() has always set a response.
        HttpResponse response = std::move(*result.response);
        if (result.location.isValid()) {
            const QUrl next = result.location;
            // Refused even if the hop checks would allow the target; a step from http up to https
            // is followed.
            if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                next.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
                recordLatency(options, latencyMark, url, response.status, true);
                throw HttpAddressRefused(next, QStringLiteral("a redirect from https to http is not followed"));
            }
            const int status = response.status;
            // A 303 turns anything but HEAD into a GET, while 301 and 302 do so only for POST. A
            // PUT answered with 302 stays a PUT, and 307 and 308 keep method and body.
            if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
                method = "GET";
                body.clear();
            }
            url = next;
            continue;
        }
        // Only a redirect that names a target exceeds the limit; without a Location the status is
        // returned like any other.
        if (isRedirectStatus(response.status) && hop >= options.maxRedirects &&
            !response.header("Location").isEmpty()) {
            recordLatency(options, latencyMark, url, response.status, true);
            throw HttpTransportError(Type::badResponse, url, std::move(response),
                                     QStringLiteral("more than %1 redirects").arg(options.maxRedirects));
        }
        // Without errorStatusFrom no status is an error by itself. With 500, a 404 is returned and
        // a 503 is thrown with its response.
        const bool failed = options.errorStatusFrom && response.status >= *options.errorStatusFrom;
        recordLatency(options, latencyMark, url, response.status, failed);
        if (failed)
            throw HttpTransportError(Type::badResponse, url, std::move(response));
        co_return response;
    }
}

// The latency interceptor is borrowed and must outlive the client and any exchange still running.
std::unique_ptr<HttpClient> createApiHttpClient(const QUrl& baseUrl, const ApiLatencyInterceptor* latency,
                                                std::optional<std::chrono::milliseconds> connectTimeout,
                                                std::optional<std::chrono::milliseconds> receiveTimeout)
{
    HttpClientOptions options;
    options.baseUrl = baseUrl;
    // An absent value replaces the default and means no limit; the send limit keeps its default.
    options.timeouts.connect = connectTimeout;
    options.timeouts.receive = receiveTimeout;
    // Statuses below 500, 4xx included, come back as responses for the caller to judge.
    options.errorStatusFrom = 500;
    options.latency = latency;
    return std::make_unique<HttpClient>(std::move(options));
}

}  // namespace pel::net
