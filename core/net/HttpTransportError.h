// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The failure the HTTP layer raises when an exchange gives no usable answer,
// and the redaction every error text of the layer goes through: a query
// string or user info may hold a token, so neither ever reaches a log, a
// notice or an exception text.

#include "core/types/PelError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace pel::net {

// What arrived of an answer: its status, headers and (decoded) body bytes.
struct HttpResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;  // names as sent
    QByteArray body;
    QUrl url;  // the address that answered (after redirects)

    // The first header of that name, any letter case; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

class HttpTransportError : public PelError {
public:
    enum class Type {
        connectionTimeout,
        sendTimeout,
        receiveTimeout,
        badCertificate,
        badResponse,  // a status the client does not accept, an oversized or unreadable answer, a refused redirect
        cancelled,
        connectionError,
        unknown,
    };

    // `url` is redacted here; `underlying` must already be free of secrets
    // (redactUrlsInText does that for texts that quote addresses).
    HttpTransportError(Type type, const QUrl& url, std::optional<HttpResponse> response = std::nullopt,
                       QString underlying = {});

    Type type() const { return m_type; }
    const std::optional<HttpResponse>& response() const { return m_response; }
    std::optional<int> status() const;
    // The platform's description of the cause, redacted; empty when none.
    const QString& underlying() const { return m_underlying; }
    // The redacted address of the failed hop.
    const QString& where() const { return m_where; }
    // The platform's error code (QNetworkReply::NetworkError) behind a
    // connection error or an unknown failure; 0 when none.
    int networkErrorCode() const { return m_networkErrorCode; }
    void setNetworkErrorCode(int code) { m_networkErrorCode = code; }

    // "connection timeout", "send timeout", "receive timeout", "bad certificate",
    // "bad response", "cancelled", "connection error", "unknown".
    static QString typeName(Type type);

private:
    Type m_type;
    std::optional<HttpResponse> m_response;
    QString m_underlying;
    QString m_where;
    int m_networkErrorCode = 0;
};

// A hop refused before anything was sent to it: by the caller's address
// check, a scheme other than http(s), or a redirect from https to http.
class HttpAddressRefused : public PelError {
public:
    HttpAddressRefused(const QUrl& url, QString reason);
    const QString& reason() const { return m_reason; }
    const QString& where() const { return m_where; }

private:
    QString m_reason;
    QString m_where;
};

// The address without user info, query or fragment: "https://host:8443/path".
QString redactedUrl(const QUrl& url);
// Every http(s), ws(s) or ftp address quoted in `text` loses its user info,
// query and fragment.
QString redactUrlsInText(const QString& text);

}  // namespace pel::net
