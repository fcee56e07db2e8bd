// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/notify/NotificationEndpoints.h"

#include "core/log/Log.h"
#include "core/net/OutboundAddress.h"
#include "core/settings/PreferencesAccess.h"
#include "security/lock/SecureValues.h"
#include "security/notify/SmtpTransport.h"

#include <QRegularExpression>

#include <stdexcept>

namespace pel::security {

namespace notification_endpoints {

// Turns the saved endpoint list into records and back, and keeps each endpoint's credentials in
// the secure store under a prefix plus its id. The list is one JSON text: adding or removing loads
// all of it, changes it and saves all of it again, while credentials are read and written key by
// key, picked by the endpoint's type. The id ties the two stores together, so it must stay the
// same for an endpoint's whole life. The remaining functions settle SMTP sender and TLS choices,
// judge hosts by their text and shorten file paths in event details.
const QString kLog = QStringLiteral("NotificationService");

// Never returns, which lets callers use the iterator they just checked straight after the call.
// The exception ends up in the catch of parseNotificationEndpoints, where its text is logged; a
// direct caller of fromJson has to catch it itself.
[[noreturn]] void malformed(const std::string& what)
{
    throw std::invalid_argument(what);
}

// A missing key, a null and a value of another kind all throw. An empty text passes, since only
// the kind is checked.
QString requiredText(const Json& o, const char* key)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string())
        malformed(std::string("\"") + key + "\" must be a text");
    return fromJsonString(it->get<std::string>());
}

// Missing or null: the default; another kind of value is an error.
bool optionalBool(const Json& o, const char* key, bool fallback)
{
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        malformed(std::string("\"") + key + "\" must be true or false");
    return it->get<bool>();
}

// Missing and null both give none, while a value of another kind throws. An empty text counts as
// present and is returned as such.
std::optional<QString> optionalText(const Json& o, const char* key)
{
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        malformed(std::string("\"") + key + "\" must be a text");
    return fromJsonString(it->get<std::string>());
}

// Removal deletes by this list without looking at the endpoint's type. A prefix added to
// endpoint_keys must be added here too, or its value stays in the secure store after the endpoint
// is gone.
const QStringList& allCredentialPrefixes()
{
    static const QStringList prefixes = {
        QString::fromLatin1(endpoint_keys::webhookSecret), QString::fromLatin1(endpoint_keys::webhookAuth),
        QString::fromLatin1(endpoint_keys::smtpHost),      QString::fromLatin1(endpoint_keys::smtpPort),
        QString::fromLatin1(endpoint_keys::smtpUser),      QString::fromLatin1(endpoint_keys::smtpPassword),
        QString::fromLatin1(endpoint_keys::smtpRecipient), QString::fromLatin1(endpoint_keys::ntfyToken),
        QString::fromLatin1(endpoint_keys::ntfyPriority),  QString::fromLatin1(endpoint_keys::ntfyTags),
        QString::fromLatin1(endpoint_keys::smtpSender),    QString::fromLatin1(endpoint_keys::smtpSenderName),
        QString::fromLatin1(endpoint_keys::smtpSecurity),
    };
    return prefixes;
}

// Port and priority are stored as text. " 587 " gives 587; none, an empty text, "high" or a number
// too large for int gives none rather than 0.
std::optional<int> asInt(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int v = text->trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// The way back from asInt. None stays none, which saveEndpointSecret takes as an order to delete
// the key.
std::optional<QString> numberText(const std::optional<int>& v)
{
    return v ? std::optional<QString>(QString::number(*v)) : std::nullopt;
}

}  // namespace notification_endpoints

QString endpointKey(const char* prefix, const QString& id)
{
    return QString::fromLatin1(prefix) + id;
}

// With the login "apikey" and a valid sender, the trimmed sender is returned; with a login that is
// itself an address, the sender is ignored. When neither is an address the login comes back
// unchanged, so ask smtpSenderProblem first to turn such a pair away.
QString smtpSenderAddress(const QString& login, const QString& sender)
{
    const QString given = sender.trimmed();
    if (isMailAddress(login) || !isMailAddress(given))
        return login;
    return given;
}

std::optional<QString> smtpSenderProblem(const QString& login, const QString& sender)
{
    const QString given = sender.trimmed();
    // Checked before the login, so a mistyped sender is reported even where smtpSenderAddress
    // would prefer the login and never use it.
    if (!given.isEmpty() && !isMailAddress(given))
        return QStringLiteral("Sender address must be an email address (name@example.com).");
    if (given.isEmpty() && !isMailAddress(login.trimmed()))
        return QStringLiteral(
            "Sender address is required when the username is not an email address: relays "
            "reject mail from a login name such as \"apikey\", or mark it as spam.");
    return std::nullopt;
}

// An explicit choice beats the port: "tls" on 587 gives true and "starttls" on 465 gives false. No
// choice, or a text that is neither of the two, falls through to the port list, so with 465 in the
// list port 465 gives true and 587 false.
bool smtpUsesImplicitTls(const std::optional<QString>& security, int port, const QList<int>& implicitTlsPorts)
{
    if (security == kSmtpImplicitTls)
        return true;
    if (security == kSmtpStartTls)
        return false;
    return implicitTlsPorts.contains(port);
}

QString smtpSecurityForPort(int port)
{
    return port == 465 ? kSmtpImplicitTls : kSmtpStartTls;
}

QString notificationEventLabel(NotificationEvent event)
{
    return enumLabel(event);
}

QString notificationEventWireName(NotificationEvent event)
{
    return enumName(event);
}

// Stops at the first missing or mistyped required field. Type, URL and authentication mode are
// taken as any text and not compared with the known values here.
NotificationEndpoint NotificationEndpoint::fromJson(const Json& o)
{
    if (!o.is_object())
        notification_endpoints::malformed("an endpoint must be an object");
    NotificationEndpoint e;
    e.id = notification_endpoints::requiredText(o, "id");
    e.type = notification_endpoints::requiredText(o, "type");
    e.url = notification_endpoints::requiredText(o, "url");
    const auto events = o.find("enabledEvents");
    if (events == o.end() || !events->is_array())
        notification_endpoints::malformed("\"enabledEvents\" must be a list");
    for (const Json& name : *events) {
        if (!name.is_string())
            notification_endpoints::malformed("\"enabledEvents\" must hold texts");
        // A name that enumFromName does not know counts as renameBatchComplete instead of failing
        // the whole endpoint.
        const NotificationEvent event = enumFromName<NotificationEvent>(fromJsonString(name.get<std::string>()))
                                            .value_or(NotificationEvent::renameBatchComplete);
        // Keeps the list a set in first-seen order. Several unknown names, or an unknown one
        // beside renameBatchComplete itself, leave a single entry.
        if (!e.enabledEvents.contains(event))
            e.enabledEvents << event;
    }
    e.hmacEnabled = notification_endpoints::optionalBool(o, "hmacEnabled", false);
    e.authMode = notification_endpoints::optionalText(o, "authMode").value_or(QStringLiteral("none"));
    e.authHeaderName = notification_endpoints::optionalText(o, "authHeaderName");
    // Redaction is on unless the record says false, so an entry without the field still has its
    // paths cut.
    e.redactPaths = notification_endpoints::optionalBool(o, "redactPaths", true);
    return e;
}

Json NotificationEndpoint::toJson() const
{
    Json o = Json::object();
    o["id"] = toJsonString(id);
    o["type"] = toJsonString(type);
    o["url"] = toJsonString(url);
    Json events = Json::array();
    for (NotificationEvent e : enabledEvents)
        events.push_back(enumName(e).toStdString());
    o["enabledEvents"] = events;
    o["hmacEnabled"] = hmacEnabled;
    o["authMode"] = toJsonString(authMode);
    // Left out when none, which optionalText reads back as none, so the record survives a round
    // trip.
    if (authHeaderName)
        o["authHeaderName"] = toJsonString(*authHeaderName);
    o["redactPaths"] = redactPaths;
    return o;
}

QList<NotificationEndpoint> parseNotificationEndpoints(const QString& text)
{
    // A preference that is blank is an ordinary empty list and is not logged as a parse failure.
    if (text.trimmed().isEmpty())
        return {};
    try {
        QString error;
        const std::optional<Json> doc = parseJson(text, &error);
        if (!doc)
            notification_endpoints::malformed(error.toStdString());
        if (!doc->is_array())
            notification_endpoints::malformed("the endpoint list is not a list");
        QList<NotificationEndpoint> out;
        // An exception from any entry leaves the loop and drops what was already collected: the
        // result is the complete list or an empty one, never a part of it.
        for (const Json& item : *doc)
            out << NotificationEndpoint::fromJson(item);
        return out;
    } catch (const std::exception& e) {
        logLine(notification_endpoints::kLog,
                QStringLiteral("failed to parse endpoints: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

QCoro::Task<QList<NotificationEndpoint>> loadNotificationEndpoints(PreferencesAccess& preferences)
{
    const std::optional<QString> text = kNotificationEndpointsKey.stored(preferences);
    co_return text ? parseNotificationEndpoints(*text) : QList<NotificationEndpoint>();
}

// Replaces the whole stored list. The endpoints come by value so that the coroutine owns its copy
// while it is suspended; the preferences come by reference and must outlive the call.
QCoro::Task<> saveNotificationEndpoints(PreferencesAccess& preferences, QList<NotificationEndpoint> endpoints)
{
    Json list = Json::array();
    for (const NotificationEndpoint& e : endpoints)
        list.push_back(e.toJson());
    co_await kNotificationEndpointsKey.store(preferences, QString::fromUtf8(dumpJson(list, -1)));
}

// Appends without comparing ids, so the caller must bring an unused one: a second endpoint with
// the same id would share its credential keys. Load and save are separate awaits and each save
// writes the full list, so changes to the list must run one after another.
QCoro::Task<> addNotificationEndpoint(PreferencesAccess& preferences, NotificationEndpoint endpoint)
{
    QList<NotificationEndpoint> list = co_await loadNotificationEndpoints(preferences);
    list << endpoint;
    co_await saveNotificationEndpoints(preferences, list);
}

QCoro::Task<> removeNotificationEndpoint(PreferencesAccess& preferences, SecureStore& store, QString id)
{
    QList<NotificationEndpoint> list = co_await loadNotificationEndpoints(preferences);
    // Drops every entry with this id; an unknown id leaves the list as it was, and the credential
    // keys are still deleted.
    list.removeIf([&id](const NotificationEndpoint& e) { return e.id == id; });
    co_await saveNotificationEndpoints(preferences, list);
    // Runs after the list is saved, so if a deletion throws, the endpoint itself is already gone
    // from the preferences.
    for (const QString& prefix : notification_endpoints::allCredentialPrefixes())
        co_await deleteSecureValue(store, prefix + id);
}

QCoro::Task<EndpointSettings> readEndpointSettings(SecureStore& store, NotificationEndpoint endpoint)
{
    EndpointSettings s;
    s.endpoint = endpoint;
    // Refers to the parameter's copy inside the coroutine, which lives across the awaits below. A
    // type that matches no branch returns the endpoint with all credentials none.
    const QString& id = endpoint.id;
    if (endpoint.type == QLatin1String("webhook")) {
        s.webhookSecret = co_await readSecureValue(store, endpointKey(endpoint_keys::webhookSecret, id));
        s.webhookAuth = co_await readSecureValue(store, endpointKey(endpoint_keys::webhookAuth, id));
    } else if (endpoint.type == QLatin1String("ntfy")) {
        s.ntfyToken = co_await readSecureValue(store, endpointKey(endpoint_keys::ntfyToken, id));
        s.ntfyPriority = notification_endpoints::asInt(
            co_await readSecureValue(store, endpointKey(endpoint_keys::ntfyPriority, id)));
        s.ntfyTags = co_await readSecureValue(store, endpointKey(endpoint_keys::ntfyTags, id));
    } else if (endpoint.type == QLatin1String("smtp")) {
        s.smtpHost = co_await readSecureValue(store, endpointKey(endpoint_keys::smtpHost, id));
        s.smtpPort =
            notification_endpoints::asInt(co_await readSecureValue(store, endpointKey(endpoint_keys::smtpPort, id)));
        s.smtpUser = co_await readSecureValue(store, endpointKey(endpoint_keys::smtpUser, id));
        s.smtpRecipient = co_await readSecureValue(store, endpointKey(endpoint_keys::smtpRecipient, id));
        s.smtpSender = co_await readSecureValue(store, endpointKey(endpoint_keys::smtpSender, id));
        s.smtpSenderName = co_await readSecureValue(store, endpointKey(endpoint_keys::smtpSenderName, id));
        s.smtpSecurity = co_await readSecureValue(store, endpointKey(endpoint_keys::smtpSecurity, id));
    }
    co_return s;
}

// Clearing a field therefore removes the old value instead of leaving it in the store or keeping
// an empty text there.
QCoro::Task<> saveEndpointSecret(SecureStore& store, QString key, std::optional<QString> value)
{
    if (value && !value->isEmpty())
        co_await writeSecureValue(store, key, value);
    else
        co_await deleteSecureValue(store, key);
}

QCoro::Task<> saveEndpointSecrets(SecureStore& store, EndpointSettings s)
{
    const QString id = s.endpoint.id;
    const QString type = s.endpoint.type;
    if (type == QLatin1String("webhook")) {
        co_await saveEndpointSecret(store, endpointKey(endpoint_keys::webhookSecret, id), s.webhookSecret);
        co_await saveEndpointSecret(store, endpointKey(endpoint_keys::webhookAuth, id), s.webhookAuth);
    } else if (type == QLatin1String("ntfy")) {
        co_await saveEndpointSecret(store, endpointKey(endpoint_keys::ntfyToken, id), s.ntfyToken);
        co_await saveEndpointSecret(store, endpointKey(endpoint_keys::ntfyPriority, id),
                                    notification_endpoints::numberText(s.ntfyPriority));
        co_await saveEndpointSecret(store, endpointKey(endpoint_keys::ntfyTags, id), s.ntfyTags);
    } else if (type == QLatin1String("smtp")) {
        // Host, port, user and recipient are stored together or not at all. If one is none, the
        // stored connection stays as it is, including sender, sender name and security. Only
        // presence counts here: an empty text passes.
        if (s.smtpHost && s.smtpPort && s.smtpUser && s.smtpRecipient) {
            co_await writeSecureValue(store, endpointKey(endpoint_keys::smtpHost, id), s.smtpHost);
            co_await writeSecureValue(store, endpointKey(endpoint_keys::smtpPort, id),
                                      notification_endpoints::numberText(s.smtpPort));
            co_await writeSecureValue(store, endpointKey(endpoint_keys::smtpUser, id), s.smtpUser);
            co_await writeSecureValue(store, endpointKey(endpoint_keys::smtpRecipient, id), s.smtpRecipient);
            co_await saveEndpointSecret(store, endpointKey(endpoint_keys::smtpSender, id), s.smtpSender);
            co_await saveEndpointSecret(store, endpointKey(endpoint_keys::smtpSenderName, id), s.smtpSenderName);
            co_await saveEndpointSecret(store, endpointKey(endpoint_keys::smtpSecurity, id), s.smtpSecurity);
        }
        // Unlike the other optional values, an absent or empty password does not delete the stored
        // one. readEndpointSettings leaves the password none, so saving its result unchanged must
        // keep the old password.
        if (s.smtpPassword && !s.smtpPassword->isEmpty())
            co_await writeSecureValue(store, endpointKey(endpoint_keys::smtpPassword, id), s.smtpPassword);
    }
}

bool isBlockedNotificationHost(const QString& host)
{
    // The comparisons below are plain text, so they depend on this normalised form; testing the
    // raw host would miss other spellings of the same address.
    const QString h = net::normalizeOutboundHost(host).text;
    static const QStringList exact = {
        QStringLiteral("169.254.169.254"),    QStringLiteral("metadata.google.internal"),
        QStringLiteral("metadata.azure.com"), QStringLiteral("localhost"),
        QStringLiteral("127.0.0.1"),          QStringLiteral("::1"),
    };
    if (exact.contains(h))
        return true;
    // The closing dot ends the number: "10." matches hosts in that range but not one that starts
    // with "100.".
    for (const char* prefix : {"169.254.", "10.", "192.168."}) {
        if (h.startsWith(QLatin1String(prefix)))
            return true;
    }
    // The private 172 block covers second numbers 16 to 31, which no single prefix can express.
    // "172.20." matches, "172.32." does not, and the dot at the end keeps "172.160." out.
    static const QRegularExpression private172(QStringLiteral(R"(^172\.(1[6-9]|2[0-9]|3[01])\.)"));
    return private172.match(h).hasMatch();
}

Json redactDetailValue(const Json& value)
{
    if (value.is_string()) {
        // Matches a drive letter with a colon and slash, a double backslash or a leading slash.
        // Relative paths and web links such as those starting with "https:" do not match and stay
        // whole.
        static const QRegularExpression absolute(QStringLiteral(R"(^(?:[A-Za-z]:[\\/]|\\\\|/))"));
        const QString text = fromJsonString(value.get<std::string>());
        if (!absolute.match(text).hasMatch())
            return value;
        // The later of the two separators wins, so mixed paths work as well. In
        // "C:\Media\show.mkv" the last one is at index 8 and the text from 9 on, "show.mkv", is
        // kept. The match above guarantees at least one separator.
        const qsizetype cut = std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'\\'));
        if (cut == text.size() - 1)
            return value;
        return toJsonString(text.mid(cut + 1));
    }
    if (value.is_object())
        return redactNotificationDetails(value);
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value)
            out.push_back(redactDetailValue(item));
        return out;
    }
    return value;
}

// Works hand in hand with redactDetailValue: this one walks objects, the other handles texts and
// lists and sends nested objects back here. A value that is no object goes straight over, and
// since only objects return, the recursion ends with the nesting.
Json redactNotificationDetails(const Json& details)
{
    if (!details.is_object())
        return redactDetailValue(details);
    Json out = Json::object();
    for (auto it = details.begin(); it != details.end(); ++it)
        out[it.key()] = redactDetailValue(it.value());
    return out;
}

}  // namespace pel::security
