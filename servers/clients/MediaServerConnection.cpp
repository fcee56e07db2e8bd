// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/clients/MediaServerConnection.h"

#include "core/log/Log.h"
#include "core/net/HttpTransportError.h"
#include "core/net/OutboundAddress.h"

#include <QCryptographicHash>
#include <QSslCertificate>

namespace pel::servers {

// Provides what the server clients have in common: building addresses and credentials, judging
// certificates, sending requests, masking the token and creating the right client for a server
// type. The JSON and raw-body helpers pass through send, which adds the credentials and the size
// limit, while downloads build their own request to check each hop. Both use the one HTTP client
// owned by the connection, whose certificate callback remembers the first certificate it accepted.
// Failures of send reach the caller as exceptions, whereas a download turns them into an empty
// result.
QString certificateFingerprint(const QSslCertificate& certificate)
{
    return QString::fromLatin1(QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex());
}

QString mediaBrowserAuthorization(const QString& token)
{
    // The token stands inside double quotes in the header, so a quote within it would end the
    // value early: ab"c is sent as "abc".
    QString cleaned = token;
    cleaned.remove(u'"');
    return QStringLiteral("MediaBrowser Token=\"") + cleaned + u'"';
}

net::HttpHeaders mediaServerAuthHeaders(const QString& token)
{
    // The token is sent under both names, and only the Authorization form has its quotes removed.
    return {{QByteArrayLiteral("Authorization"), mediaBrowserAuthorization(token).toUtf8()},
            {QByteArrayLiteral("X-Emby-Token"), token.toUtf8()}};
}

QString encodeQuery(const QueryItems& query)
{
    QString out;
    for (const auto& [key, value] : query) {
        // An empty output marks the first pair: a = "x&y" and b = "1" give ?a=x%26y&b=1. No pairs
        // give an empty string, so the result can be appended to a path unconditionally.
        out += out.isEmpty() ? u'?' : u'&';
        out += QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' +
               QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return out;
}

namespace {

// The certificate decision of one connection object. An object built without
// a pin takes the first fingerprint it accepts as its own, so a different
// certificate later in its life counts as changed, not as first seen again.
struct CertificateJudge {
    bool allow = false;
    std::optional<QString> pinned;
    std::optional<QString> firstAccepted;
    CertificateEventHandler events;

    // Returns whether to accept a certificate that normal checking refused, and reports the
    // decision through the event handler if there is one.
    bool judge(const QSslCertificate& leaf)
    {
        if (!allow)
            return false;
        const QString fingerprint = certificateFingerprint(leaf);
        // Without a pin, certificate A is accepted and reported as first seen each time it is
        // judged; a different certificate B after it falls through to the changed event and is
        // refused.
        if (!pinned && (!firstAccepted || *firstAccepted == fingerprint)) {
            firstAccepted = fingerprint;
            if (events)
                events(MediaServerCertEvent::firstSeen, fingerprint);
            return true;
        }
        // A pinned certificate is accepted without an event. The comparison is exact, so the pin
        // must be in lower-case hex like the computed fingerprint.
        if (pinned && *pinned == fingerprint)
            return true;
        if (events)
            events(MediaServerCertEvent::changed, fingerprint);
        return false;
    }
};

// The HTTP layer refuses an oversized answer as a bad response; callers are
// told plainly what happened.
void rethrowOversize(const net::HttpTransportError& e)
{
    // The error type also covers other bad answers, so the message text decides. The words must
    // match those of the HTTP layer; otherwise this function returns and the caller rethrows the
    // original error.
    if (e.type() == net::HttpTransportError::Type::badResponse && e.underlying().contains(QLatin1String("larger than")))
        throw ServerAnswerTooLarge(kMaxServerAnswerBytes);
}

}  // namespace

MediaServerConnection::MediaServerConnection(QString serverType, QString logPrefix, QString baseUrl, QString token,
                                             ServerConnectionSettings settings, net::HttpHeaders credentials)
    : m_serverType(std::move(serverType)),
      m_logPrefix(std::move(logPrefix)),
      m_baseUrl(std::move(baseUrl)),
      m_token(std::move(token)),
      m_settings(std::move(settings)),
      m_credentials(std::move(credentials))
{
    // The parameters have been moved from by now, so the body must use the members. The token is
    // registered before the client exists, and so before any request could lead to a log line.
    registerLogSecret(m_token);
    m_http = createServerHttpClient(m_settings);
}

std::unique_ptr<net::HttpClient> createServerHttpClient(const ServerConnectionSettings& settings)
{
    net::HttpClientOptions options;
    options.timeouts.connect = settings.timeouts.connect;
    options.timeouts.receive = settings.timeouts.receive;
    options.errorStatusFrom = 300;
    // Shared because std::function copies its callable: each copy of the callback must see the
    // same first accepted fingerprint, or a changed certificate would pass as a new one.
    auto judge = std::make_shared<CertificateJudge>();
    judge->allow = settings.allowSelfSignedCert;
    judge->pinned = settings.pinnedCertSha256;
    judge->events = settings.certificateEvents;
    options.untrustedCertificate = [judge](const QSslCertificate& leaf) { return judge->judge(leaf); };
    return std::make_unique<net::HttpClient>(std::move(options));
}

MediaServerConnection::~MediaServerConnection() = default;

QString MediaServerConnection::clientBaseUrl() const
{
    return m_baseUrl.endsWith(u'/') ? m_baseUrl.chopped(1) : m_baseUrl;
}

QString MediaServerConnection::scrub(const QString& text) const
{
    // An empty search text would match at every position and fill the message with asterisks.
    if (m_token.isEmpty())
        return text;
    QString out = text;
    out.replace(m_token, QStringLiteral("***"));
    // An address quoted in an error holds the token percent-encoded, so a token a/b must also be
    // masked as a%2Fb.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(m_token));
    if (encoded != m_token)
        out.replace(encoded, QStringLiteral("***"));
    return out;
}

QString MediaServerConnection::errorTextOf(const std::exception_ptr& error) const
{
    return error ? scrub(errorText(error)) : QString();
}

QString MediaServerConnection::lastErrorText() const
{
    return errorTextOf(m_lastError);
}

void MediaServerConnection::log(const QString& message) const
{
    // Cuts the leading bracket and the trailing bracket and space: "[EmbyConnection] " has 17
    // characters, and the 14 from index 1 are "EmbyConnection". A prefix of another form would
    // lose letters.
    logTagged(m_logPrefix.mid(1, m_logPrefix.size() - 3), scrub(message));
}

QCoro::Task<net::HttpResponse> MediaServerConnection::send(QByteArray method, QString path, QueryItems query,
                                                           std::optional<Json> body)
{
    const bool full = path.startsWith(QLatin1String("http"));
    // The query is appended as it is, so a path passed together with query items must not contain
    // a "?" already.
    const QString text = (full ? path : clientBaseUrl() + path) + encodeQuery(query);
    net::HttpRequest request;
    request.method = method;
    request.url = QUrl(text, QUrl::TolerantMode);
    request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    request.credentials = m_credentials;
    request.credentialOrigin = net::originOf(QUrl(clientBaseUrl()));
    if (body) {
        request.body = dumpJson(*body, -1);
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    }
    // Has to come after the headers above are added, because it removes them all for Tautulli.
    if (m_serverType == QLatin1String("tautulli"))
        request.headers.clear();
    request.maxBodyBytes = kMaxServerAnswerBytes;
    net::HttpResponse response;
    try {
        response = co_await m_http->send(std::move(request));
    } catch (const net::HttpTransportError& e) {
        // Throws its own error for an oversized answer and otherwise returns, so that the bare
        // throw passes the original exception on unchanged.
        rethrowOversize(e);
        throw;
    }
    co_return response;
}

QCoro::Task<QByteArray> MediaServerConnection::getBody(QString path, QueryItems query)
{
    net::HttpResponse response = co_await send("GET", std::move(path), std::move(query));
    co_return std::move(response.body);
}

Json MediaServerConnection::decode(const net::HttpResponse& response)
{
    return net::decodedJsonBody(response);
}

QCoro::Task<Json> MediaServerConnection::getJson(QString path, QueryItems query)
{
    const net::HttpResponse response = co_await send("GET", std::move(path), std::move(query));
    co_return decode(response);
}

QCoro::Task<std::optional<QString>> MediaServerConnection::showKeyOfEpisode(QString)
{
    // The default for servers without such a lookup; the Plex connection overrides it.
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> MediaServerConnection::downloadBytes(QString pathOrUrl)
{
    try {
        const bool full = pathOrUrl.startsWith(QLatin1String("http"));
        net::HttpRequest request;
        request.url = QUrl(full ? pathOrUrl : clientBaseUrl() + pathOrUrl, QUrl::TolerantMode);
        request.credentials = m_credentials;
        // The token goes only to the connection's own origin, whatever the
        // address or a redirect says; other hops are judged like any
        // address that came from outside.
        const QString own = net::originOf(QUrl(clientBaseUrl()));
        request.credentialOrigin = own;
        net::OutboundRules rules;
        rules.loopback = net::OutboundRules::Loopback::usualRefused;
        rules.allowPrivateNetworks = true;
        // An empty result lets the hop pass. The server's own origin passes before the rules are
        // applied, so a server on the same machine stays reachable. The origin and rules are
        // captured by copy, as the check runs while the request is under way.
        request.hopCheck = [own, rules](const QUrl& hop) -> std::optional<QString> {
            if (net::originOf(hop) == own)
                return std::nullopt;
            return net::checkOutboundAddress(hop, rules);
        };
        request.maxBodyBytes = kMaxServerAnswerBytes;
        const net::HttpResponse response = co_await m_http->send(std::move(request));
        co_return response.body;
    } catch (const net::HttpTransportError& e) {
        // Of all the failures only an oversized answer is logged; the caller gets an empty result
        // for each of them.
        if (e.type() == net::HttpTransportError::Type::badResponse &&
            e.underlying().contains(QLatin1String("larger than")))
            log(QStringLiteral("download refused: ") + ServerAnswerTooLarge(kMaxServerAnswerBytes).toString());
        co_return std::nullopt;
    } catch (...) {
        co_return std::nullopt;
    }
}

std::unique_ptr<MediaServerConnection> makeServerConnection(const QString& serverType, const QString& address,
                                                            const QString& token, ServerConnectionSettings settings)
{
    // The names are matched exactly, including case, so "Plex" gives a null pointer and callers
    // must test for it.
    if (serverType == QLatin1String("plex"))
        return std::make_unique<PlexConnection>(address, token, std::move(settings));
    if (serverType == QLatin1String("jellyfin"))
        return std::make_unique<JellyfinConnection>(address, token, std::move(settings));
    if (serverType == QLatin1String("emby"))
        return std::make_unique<EmbyConnection>(address, token, std::move(settings));
    if (serverType == QLatin1String("tautulli"))
        return std::make_unique<TautulliConnection>(address, token, std::move(settings));
    return nullptr;
}

std::unique_ptr<MediaServerConnection> connectionForKind(const QString& kind, const QString& address,
                                                         const QString& token)
{
    // Only Tautulli is filtered out here; an unknown kind gets its null pointer from
    // makeServerConnection.
    if (kind == QLatin1String("tautulli"))
        return nullptr;
    return makeServerConnection(kind, address, token);
}

}  // namespace pel::servers
