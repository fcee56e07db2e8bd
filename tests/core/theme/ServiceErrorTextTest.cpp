// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/theme/ServiceErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace pel {
namespace {

// These tests pin which user-facing sentence comes out of a raw failure. An exception message goes
// straight to friendlyErrorReason, while a Qt network error or an errno value is first turned into
// text by networkErrorText or osErrorText and then passed through the same matcher. Backend errors
// take a separate path through describeBackendError, which yields a title, a message and a retry
// flag. The tables point at the shared sentence constants below, so a change of wording in the
// library has to be repeated here once.
const QString kRefused =
    QStringLiteral("couldn't reach the server. Check your internet connection and firewall settings, then try again.");
const QString kTimeout = QStringLiteral("the server took too long to respond. Try again in a moment.");
const QString kCertificate = QStringLiteral(
    "a secure connection to the server could not be confirmed. Check the server's certificate, or contact support.");
const QString kOffline =
    QStringLiteral("couldn't reach the server. Connect to the internet or check your VPN / proxy settings.");
const QString kUnauthorized = QStringLiteral("the credentials were rejected. Double-check your token / API key.");
const QString kForbidden =
    QStringLiteral("the server refused the request. Your token may not have permission for this operation.");
const QString kNotFound = QStringLiteral("the server couldn't find what you asked for.");
const QString kRateLimit = QStringLiteral("you hit a rate limit. Try again in a minute or two.");
const QString kServer = QStringLiteral("the server returned an error. Try again later.");
const QString kFormat = QStringLiteral("the response wasn't in the expected format.");
const QString kArgument = QStringLiteral("one of the values you entered is not valid.");
const QString kPermission = QStringLiteral("you don't have permission to read or write that file.");
const QString kNoFile = QStringLiteral("the file no longer exists at that path.");
const QString kDiskFull = QStringLiteral("the disk is full. Free some space and try again.");

// Holding a pointer to one of the constants lets a row express "no match" as nullptr, which an
// empty string could not do as clearly. The constants have static storage, so the pointers stay
// valid for the whole run.
struct ReasonCase {
    const char* text;
    const QString* reason;  // nullptr: no reason
};

TEST(FriendlyErrorReason, FirstMatchingRowWins)
{
    // Several rows guard the matching order and strictness. The timeout row also contains 404 and
    // must still give the timeout sentence. "5000" counts as a server error because it contains
    // "500". "certificate expired" has no reason although CERTIFICATE_VERIFY_FAILED has one, and
    // "invalid argument" in lower case after other words is not matched while the leading
    // upper-case form is.
    const ReasonCase cases[] = {
        {"SocketException: Connection refused (OS Error)", &kRefused},
        {"The remote computer refused the network connection", &kRefused},
        {"request timed out after 404 milliseconds", &kTimeout},
        {"TimeoutException", &kTimeout},
        {"HandshakeException: bad", &kCertificate},
        {"CERTIFICATE_VERIFY_FAILED", &kCertificate},
        {"certificate expired", nullptr},
        {"No Internet", &kOffline},
        {"Failed host lookup: 'x'", &kOffline},
        {"Network is unreachable", &kOffline},
        {"HTTP 401", &kUnauthorized},
        {"Forbidden", &kForbidden},
        {"file not found", &kNotFound},
        {"Too Many Requests", &kRateLimit},
        {"rate limit exceeded", &kRateLimit},
        {"HTTP 503", &kServer},
        {"file of 5000 bytes", &kServer},  // plain substring test
        {"FormatException: bad json", &kFormat},
        {"Couldn't parse answer", &kFormat},
        {"INVALID ARGUMENT: x", &kArgument},
        {"ArgumentError: x", &kArgument},
        {"bad value: invalid argument", nullptr},
        {"Permission denied", &kPermission},
        {"Access is denied.", &kPermission},
        {"No such file or directory", &kNoFile},
        {"No space left on device", &kDiskFull},
        {"Disk full", &kDiskFull},
        {"something odd", nullptr},
        {"", nullptr},
    };
    for (const ReasonCase& c : cases) {
        const auto reason = friendlyErrorReason(QString::fromUtf8(c.text));
        if (c.reason) {
            // ASSERT rather than EXPECT, because the next line dereferences the optional. On
            // failure it leaves the test, so the rows after this one are not run.
            ASSERT_TRUE(reason) << c.text;
            EXPECT_EQ(*reason, *c.reason) << c.text;
        } else {
            EXPECT_FALSE(reason) << c.text;
        }
    }
}

TEST(FriendlyErrorReason, AppendsOnlyAReasonNeverTheRawText)
{
    // The expected string is title, spaced em dash, reason. "SocketException" must not show up in
    // it, since raw text is used for matching and then dropped.
    EXPECT_EQ(withFriendlyErrorReason(QStringLiteral("Connection failed"),
                                      QStringLiteral("SocketException: Connection refused")),
              QStringLiteral("Connection failed \u2014 ") + kRefused);
    // Text that matches no row must leave the title bare, without a dangling dash.
    EXPECT_EQ(withFriendlyErrorReason(QStringLiteral("Queue failed"), QStringLiteral("weird")),
              QStringLiteral("Queue failed"));
    EXPECT_EQ(withFriendlyErrorReason(QStringLiteral("Queue failed"), std::nullopt), QStringLiteral("Queue failed"));
}

// The flag is both input and expected output, while userMessage is input and title and message are
// expectations.
struct BackendCase {
    const char* code;
    const char* userMessage;  // nullptr: none
    bool retryable;
    const char* title;
    const char* message;
};

TEST(DescribeBackendError, TitlesAndMessagesPerCode)
{
    // Fallback wording for codes that have no text of their own and arrive without a usable user
    // message. An empty user message counts as none.
    const char* serviceProblem =
        "The PEL service couldn't complete this. It's on our side \u2014 try again in a few minutes.";
    const char* notAccepted =
        "The service couldn't accept this request. Try again; if it keeps happening, contact support.";
    // Known codes such as rate_limited keep their fixed text even when the service sends its own
    // message. For other codes a non-empty user message wins, which is why http_404 with a message
    // gets the "Service problem" title instead of "Request not accepted". The 4xx wording needs
    // lower-case "http_", a 4 and exactly two more digits: HTTP_429, http_4291 and http_4x9 fall
    // through to the generic text.
    const BackendCase cases[] = {
        {"rate_limited", "Slow down please", true, "Too many requests",
         "The service asked us to slow down. Wait a minute and try again."},
        {"clock_skew", nullptr, false, "Check your date and time",
         "Your computer's clock looks wrong, so the request was refused. Fix the date and time, then try again."},
        {"missing_fields", nullptr, false, "Request incomplete",
         "The request was missing information. Try again; if it keeps happening, update to the latest version."},
        {"unreachable", nullptr, true, "Can't reach the service",
         "Couldn't reach the PEL service. Check your internet connection and try again."},
        {"insecure_connection", nullptr, false, "Secure connection failed",
         "A secure connection to the service could not be confirmed. Contact support."},
        {"client_error", nullptr, false, "Something went wrong",
         "Something went wrong talking to the service. Try again; if it keeps happening, copy the details into a "
         "support request."},
        {"quota_gone", "Your quota is used up.", false, "Service problem", "Your quota is used up."},
        {"quota_gone", "", false, "Service problem", serviceProblem},
        {"http_429", nullptr, true, "Request not accepted", notAccepted},
        {"http_404", "From the service", false, "Service problem", "From the service"},
        {"http_503", nullptr, true, "Service problem", serviceProblem},
        {"HTTP_429", nullptr, false, "Service problem", serviceProblem},
        {"http_4291", nullptr, false, "Service problem", serviceProblem},
        {"http_4x9", nullptr, false, "Service problem", serviceProblem},
    };
    for (const BackendCase& c : cases) {
        BackendError e;
        e.code = QString::fromUtf8(c.code);
        e.retryable = c.retryable;
        // A null entry leaves the field as constructed, while "" sets it explicitly, so both ways
        // of having no message are exercised.
        if (c.userMessage)
            e.userMessage = QString::fromUtf8(c.userMessage);
        const ServiceErrorText t = describeBackendError(e);
        EXPECT_EQ(t.title, QString::fromUtf8(c.title)) << c.code;
        EXPECT_EQ(t.message, QString::fromUtf8(c.message)) << c.code;
        // The flag must pass through unchanged; the code and title do not alter it.
        EXPECT_EQ(t.retryable, c.retryable) << c.code;
    }
}

struct NetworkCase {
    QNetworkReply::NetworkError error;
    const char* qtText;
    const char* code;
    const QString* reason;
};

// Qt's own descriptions are misleading on their own ("Host x not found" is not
// a 404); the text we build must land on the right reason.
TEST(NetworkErrors, MapToFailureKindsAndReasons)
{
    // The enum has to decide, not Qt's text alone: TimeoutError and OperationCanceledError both
    // arrive as "Operation canceled", yet the first is an unreachable service with a timeout
    // reason and the second a client error with no reason. HostNotFoundError must likewise end up
    // as offline, not as the not-found sentence.
    const NetworkCase cases[] = {
        {QNetworkReply::ConnectionRefusedError, "Connection refused", "unreachable", &kRefused},
        {QNetworkReply::HostNotFoundError, "Host example.org not found", "unreachable", &kOffline},
        {QNetworkReply::TimeoutError, "Operation canceled", "unreachable", &kTimeout},
        {QNetworkReply::TemporaryNetworkFailureError, "Temporary network failure.", "unreachable", &kOffline},
        {QNetworkReply::ProxyNotFoundError, "Proxy not found", "unreachable", &kOffline},
        {QNetworkReply::SslHandshakeFailedError, "SSL handshake failed", "insecure_connection", &kCertificate},
        {QNetworkReply::RemoteHostClosedError, "Remote host closed the connection", "client_error", nullptr},
        {QNetworkReply::OperationCanceledError, "Operation canceled", "client_error", nullptr},
        {QNetworkReply::AuthenticationRequiredError, "Host requires authentication", "client_error", &kUnauthorized},
        {QNetworkReply::ContentAccessDenied, "Access denied", "client_error", &kForbidden},
        {QNetworkReply::ContentNotFoundError, "Not found", "client_error", &kNotFound},
        {QNetworkReply::ServiceUnavailableError, "Unavailable", "client_error", &kServer},
    };
    for (const NetworkCase& c : cases) {
        const BackendError e = backendErrorForNetworkFailure(c.error, QString::fromUtf8(c.qtText));
        EXPECT_EQ(e.code, QString::fromUtf8(c.code)) << c.qtText;
        // Of the codes in the table, just "unreachable" may be retried.
        EXPECT_EQ(e.retryable, e.code == QLatin1String("unreachable")) << c.qtText;
        // Detail is filled for client_error and must stay empty for the two codes that have
        // specific wording.
        EXPECT_EQ(e.detail.has_value(), e.code == QLatin1String("client_error")) << c.qtText;
        // Second half of the check: the same inputs are turned into text and sent through the
        // ordinary matcher, so a change to its rows can break this table too.
        const auto reason = friendlyErrorReason(networkErrorText(c.error, QString::fromUtf8(c.qtText)));
        if (c.reason) {
            ASSERT_TRUE(reason) << c.qtText;
            EXPECT_EQ(*reason, *c.reason) << c.qtText;
        } else {
            EXPECT_FALSE(reason) << c.qtText;
        }
    }
}

TEST(OsErrors, MapToReasons)
{
    // EACCES and EPERM share one sentence, as do the two unreachable codes. The table has no
    // nullptr rows, so the loop can demand a reason for each entry.
    const std::pair<int, const QString*> cases[] = {
        {ECONNREFUSED, &kRefused}, {ETIMEDOUT, &kTimeout}, {EHOSTUNREACH, &kOffline},
        {ENETUNREACH, &kOffline},  {EACCES, &kPermission}, {EPERM, &kPermission},
        {ENOENT, &kNoFile},        {ENOSPC, &kDiskFull},   {EINVAL, &kArgument},
    };
    for (const auto& [err, expected] : cases) {
        const auto reason = friendlyErrorReason(osErrorText(err));
        ASSERT_TRUE(reason) << err;
        EXPECT_EQ(*reason, *expected) << err;
    }
    // An errno without a friendly sentence must produce text that matches no row by accident.
    EXPECT_FALSE(friendlyErrorReason(osErrorText(EBADF)));
}

}  // namespace
}  // namespace pel
