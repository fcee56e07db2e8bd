// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/net/HttpTransportError.h"

#include <QRegularExpression>

namespace pel::net {

// Builds the HTTP layer's two exceptions and strips private address parts before anything is
// stored. A transport error passes its url through redactedUrl and its cause through
// redactUrlsInText, and transportText joins both into the message. An address refusal redacts its
// url the same way but takes the reason as given. Header lookup on a response ignores letter case
// and returns the first match, so an absent header looks the same as an empty one.
QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QString HttpTransportError::typeName(Type type)
{
    switch (type) {
        case Type::connectionTimeout: return QStringLiteral("connection timeout");
        case Type::sendTimeout: return QStringLiteral("send timeout");
        case Type::receiveTimeout: return QStringLiteral("receive timeout");
        case Type::badCertificate: return QStringLiteral("bad certificate");
        case Type::badResponse: return QStringLiteral("bad response");
        case Type::cancelled: return QStringLiteral("cancelled");
        case Type::connectionError: return QStringLiteral("connection error");
        case Type::unknown: break;
    }
    return QStringLiteral("unknown");
}

namespace {
QString transportText(HttpTransportError::Type type, const QString& where, const std::optional<HttpResponse>& response,
                      const QString& underlying)
{
    QString text =
        QStringLiteral("HttpTransportError(") + HttpTransportError::typeName(type) + QStringLiteral("): ") + where;
    if (response)
        text += QStringLiteral(", HTTP ") + QString::number(response->status);
    if (!underlying.isEmpty())
        text += QStringLiteral(", ") + underlying;
    return text;
}
}  // namespace

// The base class is initialised first, so transportText still reads the response before it is
// moved into the member.
HttpTransportError::HttpTransportError(Type type, const QUrl& url, std::optional<HttpResponse> response,
                                       QString underlying)
    : PelError(transportText(type, redactedUrl(url), response, redactUrlsInText(underlying))),
      m_type(type),
      m_response(std::move(response)),
      m_underlying(redactUrlsInText(underlying)),
      m_where(redactedUrl(url))
{
    // The answer carries its own address, perhaps that of a later hop, so it needs its own
    // redaction before response() hands it out.
    if (m_response)
        m_response->url = QUrl(redactedUrl(m_response->url));
}

std::optional<int> HttpTransportError::status() const
{
    return m_response ? std::optional<int>(m_response->status) : std::nullopt;
}

HttpAddressRefused::HttpAddressRefused(const QUrl& url, QString reason)
    : PelError(QStringLiteral("HttpAddressRefused: ") + redactedUrl(url) + QStringLiteral(" — ") + reason),
      m_reason(std::move(reason)),
      m_where(redactedUrl(url))
{}

QString redactedUrl(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString redactUrlsInText(const QString& text)
{
    // scheme, then user info up to an '@' before the first '/', then the
    // rest of the address up to its query or fragment.
    static const QRegularExpression address(
        QStringLiteral(R"(((?:https?|wss?|ftp)://)(?:[^\s/@?#]*@)?([^\s?#]*)(?:[?#][^\s]*)?)"),
        QRegularExpression::CaseInsensitiveOption);
    // The pattern cannot match without "://", so plain texts skip the regular expression.
    if (!text.contains(QStringLiteral("://")))
        return text;
    QString out = text;
    out.replace(address, QStringLiteral("\\1\\2"));
    return out;
}

}  // namespace pel::net
