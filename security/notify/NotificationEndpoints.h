// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user's outside alert endpoints (webhooks, ntfy topics, SMTP relays):
// the record kept as JSON in the preferences, its credentials in the secure
// store under a prefix followed by the endpoint id, the host guard and the
// path redaction applied before details leave the machine.

#include "core/json/Json.h"
#include "core/settings/PreferenceKey.h"
#include "core/types/PipelineEnums.h"
#include "security/notify/NotificationEnums.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace pel {
class PreferencesAccess;
class SecureStore;
}  // namespace pel

namespace pel::security {

inline constexpr TextPreference kNotificationEndpointsKey{"notification_endpoints"};

struct NotificationEndpoint {
    QString id;
    QString type;                            // "webhook", "ntfy" or "smtp"
    QString url;                             // for SMTP "host:port", for display only
    QList<NotificationEvent> enabledEvents;  // a set in insertion order
    bool hmacEnabled = false;
    QString authMode = QStringLiteral("none");
    std::optional<QString> authHeaderName;
    bool redactPaths = true;

    // Throws std::invalid_argument naming what is missing or mistyped.
    static NotificationEndpoint fromJson(const Json& object);
    Json toJson() const;
    bool subscribes(NotificationEvent event) const { return enabledEvents.contains(event); }
    bool operator==(const NotificationEndpoint&) const = default;
};

// An endpoint with its credentials, as the editor shows and returns them;
// only the fields of the endpoint's type are filled.
struct EndpointSettings {
    NotificationEndpoint endpoint;
    std::optional<QString> webhookSecret;
    std::optional<QString> webhookAuth;
    std::optional<QString> ntfyToken;
    std::optional<int> ntfyPriority;
    std::optional<QString> ntfyTags;
    std::optional<QString> smtpHost;
    std::optional<int> smtpPort;
    std::optional<QString> smtpUser;
    std::optional<QString> smtpPassword;
    std::optional<QString> smtpRecipient;
    std::optional<QString> smtpSender;      // From when the login is not an address
    std::optional<QString> smtpSenderName;  // the From display name; kSmtpDefaultSenderName when none
    std::optional<QString> smtpSecurity;    // kSmtpStartTls or kSmtpImplicitTls; none: from the port
};

inline const QString kSmtpStartTls = QStringLiteral("starttls");
inline const QString kSmtpImplicitTls = QStringLiteral("tls");
inline const QString kSmtpDefaultSenderName = QStringLiteral("Pelorin");
// Whether the relay speaks TLS from the first byte: the endpoint's choice, or
// for an endpoint saved before there was one, whether the port is one of
// `implicitTlsPorts` (465, the submissions port).
bool smtpUsesImplicitTls(const std::optional<QString>& security, int port, const QList<int>& implicitTlsPorts);
// The choice a port suggests: implicit TLS on 465, STARTTLS on any other.
QString smtpSecurityForPort(int port);

// Secure-store key prefixes; the key is the prefix followed by the endpoint id.
namespace endpoint_keys {
inline constexpr const char* webhookSecret = "webhook_secret_";
inline constexpr const char* webhookAuth = "webhook_auth_";
inline constexpr const char* smtpHost = "smtp_host_";
inline constexpr const char* smtpPort = "smtp_port_";
inline constexpr const char* smtpUser = "smtp_user_";
inline constexpr const char* smtpPassword = "smtp_password_";
inline constexpr const char* smtpRecipient = "smtp_recipient_";
inline constexpr const char* smtpSender = "smtp_sender_";
inline constexpr const char* smtpSenderName = "smtp_display_name_";
inline constexpr const char* smtpSecurity = "smtp_security_";
inline constexpr const char* ntfyToken = "ntfy_token_";
inline constexpr const char* ntfyPriority = "ntfy_priority_";
inline constexpr const char* ntfyTags = "ntfy_tags_";
}  // namespace endpoint_keys
QString endpointKey(const char* prefix, const QString& id);

// The mailbox for From and MAIL FROM: the login when it is an address (relays
// often insist on it), else the sender the user gave when it is an address,
// else the login.
QString smtpSenderAddress(const QString& login, const QString& sender);
// Why mail cannot go out with this login and sender: a sender that is not an
// address, or none while the login is not one either (relays refuse mail from
// a login name such as "apikey", or mark it as spam). The editor refuses to
// store such an endpoint and the sender refuses to mail with one stored
// before the rule; none when the pair is fine.
std::optional<QString> smtpSenderProblem(const QString& login, const QString& sender);

// The list from the preferences; empty (and logged) when unreadable.
QCoro::Task<QList<NotificationEndpoint>> loadNotificationEndpoints(PreferencesAccess& preferences);
QList<NotificationEndpoint> parseNotificationEndpoints(const QString& text);
QCoro::Task<> saveNotificationEndpoints(PreferencesAccess& preferences, QList<NotificationEndpoint> endpoints);
QCoro::Task<> addNotificationEndpoint(PreferencesAccess& preferences, NotificationEndpoint endpoint);
// Drops the endpoint, then every credential key of its id whatever its type.
QCoro::Task<> removeNotificationEndpoint(PreferencesAccess& preferences, SecureStore& store, QString id);

// The stored credentials for the editor; the SMTP password is never read back.
QCoro::Task<EndpointSettings> readEndpointSettings(SecureStore& store, NotificationEndpoint endpoint);
QCoro::Task<> saveEndpointSecrets(SecureStore& store, EndpointSettings settings);
// A present, non-empty value is written; otherwise the key is deleted.
QCoro::Task<> saveEndpointSecret(SecureStore& store, QString key, std::optional<QString> value);

// Refuses internal, loopback and cloud-metadata hosts, so that an endpoint a
// user (or an imported file) typed cannot make the program reach into its own
// network. It judges the host's text only, which is why it is also asked at
// every redirect hop. The host is first normalised, so decimal, octal,
// hexadecimal and IPv4-mapped spellings of a blocked address are blocked too.
bool isBlockedNotificationHost(const QString& host);

// File paths cut to their file names, through nested maps and lists; the
// input is left as it is.
Json redactNotificationDetails(const Json& details);
Json redactDetailValue(const Json& value);

QString notificationEventLabel(NotificationEvent event);
QString notificationEventWireName(NotificationEvent event);

}  // namespace pel::security
