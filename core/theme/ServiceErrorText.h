// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/Failures.h"

#include <QNetworkReply>
#include <QString>

#include <optional>

namespace pel {

// The failure of one call of the metadata-service client.
using BackendError = ProxyErrorInfo;

struct ServiceErrorText {
    bool retryable = false;
    QString title;
    QString message;
    friend bool operator==(const ServiceErrorText&, const ServiceErrorText&) = default;
};

ServiceErrorText describeBackendError(const BackendError& error);

// A plain-language reason for a failure text, or nothing when none fits.
std::optional<QString> friendlyErrorReason(const QString& errorText);
// message + " — " + reason; the message alone when there is no error or no reason.
QString withFriendlyErrorReason(const QString& message, const std::optional<QString>& errorText);

// How a failed request without a service answer is classed.
enum class BackendFailureKind { Unreachable, InsecureConnection, ClientError };

// Qt's network errors (transport level only; HTTP statuses are answers) by kind:
//   Unreachable (no connection could be made): ConnectionRefused, HostNotFound,
//     Timeout, TemporaryNetworkFailure, NetworkSessionFailed,
//     ProxyConnectionRefused, ProxyConnectionClosed, ProxyNotFound, ProxyTimeout
//   InsecureConnection: SslHandshakeFailed
//   ClientError: everything else (a connection closed midway, cancelled, bad
//     protocol, proxy authentication, unknown failures, and content or server
//     errors that came without an answer body).
BackendFailureKind backendFailureKind(QNetworkReply::NetworkError error);

// The error text that screens pass to friendlyErrorReason for a Qt network
// error: a short phrase of the reason table in front of Qt's own description,
// so that a description such as "Host x not found" does not read as a 404.
QString networkErrorText(QNetworkReply::NetworkError error, const QString& qtDescription);

// The same for a system call's errno (file and socket failures).
QString osErrorText(int errnoValue);

// A client-side failure as the service client reports it.
BackendError backendErrorForNetworkFailure(QNetworkReply::NetworkError error, const QString& description);

}  // namespace pel
