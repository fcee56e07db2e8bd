// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/ServiceErrorText.h"

#include <cerrno>
#include <cstring>

namespace pel {

namespace service_error_detail {

// Turns failures from Qt's network layer, system calls and the metadata service into text a user
// can act on. There are two routes. For screens, networkErrorText and osErrorText put a known
// English phrase in front of the system's description, and friendlyErrorReason then looks for such
// phrases to choose a reason, which withFriendlyErrorReason appends to a message. For the service
// client, backendErrorForNetworkFailure turns a Qt error into a code, and describeBackendError
// maps codes to a title and message. Phrases and codes are plain strings matched by content, so
// both ends of a route must change together.
struct ReasonRow {
    std::initializer_list<const char*> pieces;
    const char* reason;
};

// The pieces must be lower case, because the caller has already lowered the text and the
// comparison is case-sensitive. A piece matches anywhere, even inside a longer word.
bool containsAny(const QString& lower, std::initializer_list<const char*> pieces)
{
    for (const char* p : pieces)
        if (lower.contains(QLatin1String(p)))
            return true;
    return false;
}

// Accepts exactly "http_" plus three ASCII digits: "http_404" passes and yields '4'. firstDigit is
// written only on success, so callers must check the result before reading it.
bool isHttpCode(const QString& code, QChar* firstDigit)
{
    if (code.size() != 8 || !code.startsWith(QLatin1String("http_")))
        return false;
    for (int i = 5; i < 8; ++i)
        if (code[i] < QLatin1Char('0') || code[i] > QLatin1Char('9'))
            return false;
    *firstDigit = code[5];
    return true;
}

// Holds a non-ASCII dash in a narrow string, so it has to be decoded with fromUtf8; Latin-1 would
// garble the dash.
const char* const kServiceProblemMessage =
    "The PEL service couldn't complete this. It's on our side \u2014 try again in a few minutes.";

}  // namespace service_error_detail

std::optional<QString> friendlyErrorReason(const QString& errorText)
{
    using service_error_detail::containsAny;
    // The tests below run in order and the first match wins, so their order is part of the
    // behaviour. "Failed host lookup: Host x not found" stops at the connection reasons and never
    // reaches the "not found" test.
    const QString t = errorText.toLower();
    if (containsAny(t, {"connection refused", "refused the network connection"}))
        return QStringLiteral(
            "couldn't reach the server. Check your internet connection and firewall "
            "settings, then try again.");
    if (containsAny(t, {"timeout", "timed out"}))
        return QStringLiteral("the server took too long to respond. Try again in a moment.");
    // The word "certificate" alone is not enough; it must come with a form of "verify" or
    // "verification".
    if (t.contains(QLatin1String("handshakeexception")) ||
        (t.contains(QLatin1String("certificate")) && t.contains(QLatin1String("verif"))))
        return QStringLiteral(
            "a secure connection to the server could not be confirmed. Check the "
            "server's certificate, or contact support.");
    if (containsAny(t, {"no internet", "network is unreachable", "failed host lookup", "socketexception"}))
        return QStringLiteral(
            "couldn't reach the server. Connect to the internet or check your VPN / "
            "proxy settings.");
    // Status numbers match as plain substrings, so a text holding both 401 and 404 is reported as
    // rejected credentials.
    if (containsAny(t, {"401", "unauthorized"}))
        return QStringLiteral("the credentials were rejected. Double-check your token / API key.");
    if (containsAny(t, {"403", "forbidden"}))
        return QStringLiteral(
            "the server refused the request. Your token may not have permission for "
            "this operation.");
    if (containsAny(t, {"404", "not found"}))
        return QStringLiteral("the server couldn't find what you asked for.");
    if (containsAny(t, {"429", "too many requests", "rate limit"}))
        return QStringLiteral("you hit a rate limit. Try again in a minute or two.");
    if (containsAny(t, {"500", "502", "503", "504"}))
        return QStringLiteral("the server returned an error. Try again later.");
    if (containsAny(t, {"formatexception", "invalid format", "couldn't parse"}))
        return QStringLiteral("the response wasn't in the expected format.");
    if (t.contains(QLatin1String("argumenterror")) || t.startsWith(QLatin1String("invalid argument")))
        return QStringLiteral("one of the values you entered is not valid.");
    if (containsAny(t, {"permission denied", "access is denied"}))
        return QStringLiteral("you don't have permission to read or write that file.");
    if (containsAny(t, {"no such file", "cannot find the file"}))
        return QStringLiteral("the file no longer exists at that path.");
    if (containsAny(t, {"disk full", "no space left"}))
        return QStringLiteral("the disk is full. Free some space and try again.");
    return std::nullopt;
}

QString withFriendlyErrorReason(const QString& message, const std::optional<QString>& errorText)
{
    // A missing error text and a text with no known reason both leave the message unchanged, so
    // callers need no check of their own.
    if (!errorText)
        return message;
    const auto reason = friendlyErrorReason(*errorText);
    return reason ? message + QStringLiteral(" \u2014 ") + *reason : message;
}

// Sources are tried from most to least specific: the code table, the service's own message, a
// generic text for http_4xx, then the general service problem. retryable is copied from the error
// in every case and never worked out from the code.
ServiceErrorText describeBackendError(const BackendError& error)
{
    struct Row {
        const char* code;
        const char* title;
        const char* message;
    };
    static const Row rows[] = {
        {"rate_limited", "Too many requests", "The service asked us to slow down. Wait a minute and try again."},
        {"clock_skew", "Check your date and time",
         "Your computer's clock looks wrong, so the request was refused. Fix the date and time, "
         "then try again."},
        {"missing_fields", "Request incomplete",
         "The request was missing information. Try again; if it keeps happening, update to the "
         "latest version."},
        {"unreachable", "Can't reach the service",
         "Couldn't reach the PEL service. Check your internet connection and try again."},
        {"insecure_connection", "Secure connection failed",
         "A secure connection to the service could not be confirmed. Contact support."},
        {"client_error", "Something went wrong",
         "Something went wrong talking to the service. Try again; if it keeps happening, copy the "
         "details into a support request."},
    };
    // A listed code wins even when the service sent its own message, so "rate_limited" always
    // shows the wording above.
    for (const Row& r : rows)
        if (error.code == QLatin1String(r.code))
            return {error.retryable, QString::fromUtf8(r.title), QString::fromUtf8(r.message)};
    if (error.userMessage && !error.userMessage->isEmpty())
        return {error.retryable, QStringLiteral("Service problem"), *error.userMessage};
    QChar first;
    // first is valid only because && evaluates isHttpCode before it. "http_404" takes this branch,
    // while "http_503" goes on to the service problem text.
    if (service_error_detail::isHttpCode(error.code, &first) && first == QLatin1Char('4'))
        return {error.retryable, QStringLiteral("Request not accepted"),
                QStringLiteral("The service couldn't accept this request. Try again; if it keeps "
                               "happening, contact support.")};
    return {error.retryable, QStringLiteral("Service problem"),
            QString::fromUtf8(service_error_detail::kServiceProblemMessage)};
}

// Only the listed errors count as no connection or a failed secure connection. An enumerator added
// by a newer Qt lands in ClientError through the default.
BackendFailureKind backendFailureKind(QNetworkReply::NetworkError error)
{
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError: return BackendFailureKind::Unreachable;
        case QNetworkReply::SslHandshakeFailedError: return BackendFailureKind::InsecureConnection;
        default: return BackendFailureKind::ClientError;
    }
}

// Each phrase is worded to hit a test in friendlyErrorReason: a proxy timeout becomes "Connection
// timed out", which contains "timed out". Rewording one here can silently change or lose the
// reason shown.
QString networkErrorText(QNetworkReply::NetworkError error, const QString& qtDescription)
{
    const char* phrase = nullptr;
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::ProxyConnectionRefusedError: phrase = "Connection refused"; break;
        case QNetworkReply::TimeoutError:
        case QNetworkReply::ProxyTimeoutError: phrase = "Connection timed out"; break;
        case QNetworkReply::SslHandshakeFailedError:
            phrase = "HandshakeException: certificate verification failed";
            break;
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::ProxyNotFoundError: phrase = "Failed host lookup"; break;
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError: phrase = "Network is unreachable"; break;
        case QNetworkReply::AuthenticationRequiredError:
        case QNetworkReply::ProxyAuthenticationRequiredError: phrase = "401 Unauthorized"; break;
        case QNetworkReply::ContentAccessDenied:
        case QNetworkReply::ContentOperationNotPermittedError: phrase = "403 Forbidden"; break;
        case QNetworkReply::ContentNotFoundError: phrase = "404 Not Found"; break;
        case QNetworkReply::InternalServerError: phrase = "500 Internal Server Error"; break;
        case QNetworkReply::OperationNotImplementedError: phrase = "501 Not Implemented"; break;
        case QNetworkReply::ServiceUnavailableError: phrase = "503 Service Unavailable"; break;
        default: break;
    }
    // Errors without a phrase pass Qt's description through as it is, which may be empty.
    if (!phrase)
        return qtDescription;
    // With no description the phrase stands alone, which avoids a trailing colon.
    return qtDescription.isEmpty() ? QString::fromLatin1(phrase)
                                   : QString::fromLatin1(phrase) + QStringLiteral(": ") + qtDescription;
}

QString osErrorText(int errnoValue)
{
    // Copied into a QString at once because strerror may reuse its buffer, and decoded with the
    // local encoding because its text can follow the locale.
    const QString system = QString::fromLocal8Bit(std::strerror(errnoValue));
    const char* phrase = nullptr;
    switch (errnoValue) {
        case ECONNREFUSED: phrase = "Connection refused"; break;
        case ETIMEDOUT: phrase = "Connection timed out"; break;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
        case EHOSTDOWN: phrase = "Network is unreachable"; break;
        case EACCES:
        case EPERM:
        case EROFS: phrase = "Permission denied"; break;
        case ENOENT: phrase = "No such file or directory"; break;
        case ENOSPC:
        case EDQUOT: phrase = "No space left on device"; break;
        default: break;
    }
    // Avoids doubling such as "Connection refused: Connection refused" where the system text
    // already equals the phrase. With a translated system text the English phrase still goes in
    // front, so friendlyErrorReason can match it.
    if (!phrase || system == QLatin1String(phrase))
        return system;
    return QString::fromLatin1(phrase) + QStringLiteral(": ") + system;
}

// The codes must equal rows in describeBackendError's table. Only an unreachable service is marked
// retryable here, and only a client error carries the description along as detail.
BackendError backendErrorForNetworkFailure(QNetworkReply::NetworkError error, const QString& description)
{
    BackendError e;
    switch (backendFailureKind(error)) {
        case BackendFailureKind::Unreachable:
            e.code = QStringLiteral("unreachable");
            e.retryable = true;
            break;
        case BackendFailureKind::InsecureConnection: e.code = QStringLiteral("insecure_connection"); break;
        case BackendFailureKind::ClientError:
            e.code = QStringLiteral("client_error");
            e.detail = description;
            break;
    }
    return e;
}

}  // namespace pel
