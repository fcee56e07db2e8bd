// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/notify/NotificationService.h"

#include "core/log/Log.h"
#include "core/net/HttpClient.h"
#include "core/settings/OnlineMode.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "security/lock/SecureValues.h"
#include "security/notify/InAppNotices.h"
#include "security/notify/NotificationText.h"
#include "security/notify/SmtpTransport.h"

#include <QCoroFuture>
#include <QMessageAuthenticationCode>
#include <QPromise>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

namespace pel::security {

// Carries an event from its report to the in-app notice and then to the webhook, SMTP and ntfy
// endpoints that subscribe to it. notify() posts the notice, loads the endpoints and awaits
// deliver() for one after another; deliver() takes a slot, calls the matching send method and
// turns exceptions into log lines. Webhook and ntfy requests leave through post(), mail through
// sendSmtpMail(). The slot counters are shared by the deliveries of concurrent notify() calls, and
// every acquire() must be matched by one release().
struct NotificationService::Slots {
    // Only a starting value: the constructor replaces it with the configured limit.
    int free = 4;
    int inFlight = 0;  // holding a slot or waiting for one
    int active = 0;    // holding a slot
    int peak = 0;      // most ever active at once
    // One promise for each delivery that found no free slot, oldest in front. Finishing a promise
    // passes a slot to its owner.
    std::deque<std::shared_ptr<QPromise<void>>> waiting;
};

namespace notification_service {

const QString kLog = QStringLiteral("NotificationService");

void log(const QString& message)
{
    logLine(kLog, message);
}

// Completes when the caller holds a slot. With four slots, the first four callers bring `free`
// from 4 to 0 and go straight on; the fifth queues a promise and suspends. The counters have no
// lock, so acquire() and release() must not run on different threads at once.
QCoro::Task<> acquire(std::shared_ptr<NotificationService::Slots> pool)
{
    ++pool->inFlight;
    if (pool->free > 0) {
        --pool->free;
    } else {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> handed = promise->future();
        // Queued before the wait begins, because release() can only wake a delivery that it finds
        // in the queue.
        pool->waiting.push_back(promise);
        co_await handed;
    }
    // Reached on both paths. After a wait `free` is left alone, since the slot came straight from
    // the delivery that gave it up.
    ++pool->active;
    pool->peak = std::max(pool->peak, pool->active);
}

// Hands the slot to the oldest waiting delivery, or frees it.
void release(const std::shared_ptr<NotificationService::Slots>& pool)
{
    --pool->inFlight;
    --pool->active;
    if (!pool->waiting.empty()) {
        std::shared_ptr<QPromise<void>> next = pool->waiting.front();
        pool->waiting.pop_front();
        // `free` stays at 0 during the handover. If it were raised here, a new caller could take
        // the slot before the woken delivery resumes, and one more delivery than the limit would
        // run.
        next->finish();
        return;
    }
    ++pool->free;
}

// Gives the slot back on every way out of the scope, exceptions included. Create it only after
// acquire() has completed, since release() takes back the counts that acquire() added.
struct SlotGuard {
    std::shared_ptr<NotificationService::Slots> pool;
    ~SlotGuard() { release(pool); }
};

// A line break ends a header line, so a stored token with a trailing one, such as "abc\r\n", is
// reduced to "abc" before it goes into a header.
QString withoutLineBreaks(QString text)
{
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

// An empty name does not match, so an endpoint in `header` mode without a stored name sends no
// credential header. A name with an underscore, such as "X_Token", does not match either.
bool isValidHeaderName(const QString& name)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    return valid.match(name).hasMatch();
}

// A parsed http(s) address with a host: anything else is skipped silently.
std::optional<QUrl> completeAddress(const QString& text)
{
    // Strict parsing makes malformed text invalid instead of repairing it. A text without a
    // scheme, such as "example/hook", parses as a bare path and is dropped for its empty host.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

// Callback that post() gives to the HTTP client: a returned text is the reason to refuse the hop,
// nullopt raises no objection. It applies the same host test as sendableAddress(), which sees only
// the stored address.
net::HopCheck notificationHopCheck()
{
    return [](const QUrl& hop) -> std::optional<QString> {
        if (isBlockedNotificationHost(hop.host()))
            return QStringLiteral("internal or metadata host refused");
        return std::nullopt;
    };
}

// Declared ahead because jsonOf() and jsonOfMap() call each other for nested maps.
Json jsonOf(const QVariant& value);

Json jsonOfMap(const QVariantMap& map)
{
    // Created as an object so that an empty map is sent as {} and not as null.
    Json out = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        out[toJsonString(it.key())] = jsonOf(it.value());
    return out;
}

Json jsonOf(const QVariant& value)
{
    // Must come before the switch: an invalid variant would otherwise reach the default branch and
    // be sent as an empty text instead of null.
    if (!value.isValid() || value.isNull())
        return nullptr;
    switch (value.typeId()) {
        case QMetaType::Bool: return value.toBool();
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Long: return value.toLongLong();
        // Unsigned types have their own branch because values above 9223372036854775807 do not fit
        // the signed one.
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::ULong: return value.toULongLong();
        case QMetaType::Double:
        case QMetaType::Float: return value.toDouble();
        case QMetaType::QVariantMap: return jsonOfMap(value.toMap());
        case QMetaType::QVariantList: {
            Json list = Json::array();
            for (const QVariant& item : value.toList())
                list.push_back(jsonOf(item));
            return list;
        }
        case QMetaType::QStringList: {
            Json list = Json::array();
            for (const QString& item : value.toStringList())
                list.push_back(toJsonString(item));
            return list;
        }
        // Other types, such as dates, are sent as the text QVariant makes of them; a type it
        // cannot convert gives an empty text.
        default: return toJsonString(value.toString());
    }
}

// A complete address that is not an internal one; plain HTTP goes with a warning in the log.
std::optional<QUrl> sendableAddress(const QString& text, const QString& kind)
{
    // An incomplete address ends here without a log line, while a blocked host is logged below.
    // Callers see nullopt in both cases and skip the send.
    const std::optional<QUrl> url = completeAddress(text);
    if (!url)
        return std::nullopt;
    if (isBlockedNotificationHost(url->host())) {
        log(QStringLiteral("blocked ") + kind + QStringLiteral(" to internal/metadata endpoint"));
        return std::nullopt;
    }
    if (url->scheme().toLower() != QLatin1String("https"))
        log(QStringLiteral("WARNING — sending ") + kind + QStringLiteral(" over plaintext HTTP"));
    return url;
}

}  // namespace notification_service

NotificationService::NotificationService(PreferencesAccess& preferences, SecureStore& store, InAppNoticeCenter* notices,
                                         Options options)
    : m_preferences(preferences),
      m_store(store),
      m_notices(notices),
      m_options(std::move(options)),
      m_slots(std::make_shared<Slots>())
{
    // At least one slot must exist: with a limit of 0 the first acquire() would queue itself with
    // no delivery running that could ever wake it. Both 0 and -3 become 1.
    m_slots->free = std::max(1, m_options.maxConcurrentDeliveries);
    // Calling an empty std::function throws, so the system clock is filled in once here and later
    // code calls `now` without a test.
    if (!m_options.now)
        m_options.now = [] { return std::chrono::system_clock::now(); };
}

NotificationService::NotificationService(PreferencesAccess& preferences, SecureStore& store, InAppNoticeCenter* notices)
    : NotificationService(preferences, store, notices, Options())
{}

NotificationService::~NotificationService() = default;

int NotificationService::deliveriesInFlight() const
{
    return m_slots->inFlight;
}

int NotificationService::peakActiveDeliveries() const
{
    return m_slots->peak;
}

QString NotificationService::timestamp() const
{
    return notificationTimestamp(m_options.now());
}

// The setting is asked for again at each send and not kept in the service.
QCoro::Task<bool> NotificationService::onlineMode()
{
    const bool on = co_await readOnlineMode(m_preferences);
    co_return on;
}

// Converts the loosely typed arguments and passes them to the typed overload. Both parameters are
// taken by value because a coroutine may outlive the caller's own objects.
QCoro::Task<> NotificationService::notify(QString event, QVariantMap details)
{
    const std::optional<NotificationEvent> known = enumFromName<NotificationEvent>(event);
    if (!known) {
        notification_service::log(QStringLiteral("unknown event ") + event + QStringLiteral("; nothing sent"));
        co_return;
    }
    co_await notify(*known, notification_service::jsonOfMap(details));
}

// Endpoints are served one after another, so a slow one delays the later ones of the same call.
// The slot limit therefore matters only when several notify() calls overlap.
QCoro::Task<> NotificationService::notify(NotificationEvent event, Json details)
{
    // Has its own handler so that a failing notice does not keep the endpoints from being tried.
    // `m_notices` may be null, and then no notice is made.
    try {
        if (m_notices) {
            const InAppNoticeText text = inAppNoticeText(event, details);
            // Not awaited: the notice shows at once and delivery goes on.
            QCoro::Task<bool> posted = m_notices->post(event, text.title, text.body, text.isError);
            (void)posted;
        }
    } catch (...) {
        notification_service::log(QStringLiteral("in-app notice failed: ") + errorText(std::current_exception()));
    }
    // Declared outside the try block: if loading fails, the list stays empty and the loop below
    // has nothing to do.
    QList<NotificationEndpoint> endpoints;
    try {
        endpoints = co_await loadNotificationEndpoints(m_preferences);
    } catch (...) {
        notification_service::log(QStringLiteral("failed to parse endpoints: ") + errorText(std::current_exception()));
    }
    for (const NotificationEndpoint& endpoint : std::as_const(endpoints)) {
        if (!endpoint.subscribes(event))
            continue;
        // Other types must be dropped here, because deliver() sends whatever is neither webhook
        // nor smtp as ntfy.
        if (endpoint.type != QLatin1String("webhook") && endpoint.type != QLatin1String("smtp") &&
            endpoint.type != QLatin1String("ntfy"))
            continue;
        co_await deliver(endpoint, event, details);
    }
}

// Runs one send under a slot and lets none of its exceptions out, so notify() goes on to the next
// endpoint. It uses members after it has been suspended, so the service must outlive the
// deliveries it started.
QCoro::Task<> NotificationService::deliver(NotificationEndpoint endpoint, NotificationEvent event, Json details)
{
    // A share of its own, which keeps the counters alive until the guard has released the slot.
    std::shared_ptr<Slots> pool = m_slots;
    co_await notification_service::acquire(pool);
    notification_service::SlotGuard guard{pool};
    try {
        if (endpoint.type == QLatin1String("webhook"))
            co_await sendWebhook(endpoint, event, details);
        else if (endpoint.type == QLatin1String("smtp"))
            co_await sendSmtp(endpoint, event, details);
        else
            co_await sendNtfy(endpoint, event, details);
    } catch (...) {
        // Error texts can quote the endpoint's address, so URLs in them are redacted before they
        // reach the log.
        notification_service::log(QStringLiteral("failed to notify ") + endpoint.id + QStringLiteral(": ") +
                                  net::redactUrlsInText(errorText(std::current_exception())));
    }
}

QCoro::Task<> NotificationService::sendWebhook(NotificationEndpoint endpoint, NotificationEvent event, Json details)
{
    if (!co_await onlineMode())
        co_return;
    // Done before the payload is built, so that both the body and its signature cover the redacted
    // details.
    if (endpoint.redactPaths)
        details = redactNotificationDetails(details);
    Json payload = Json::object();
    payload["event"] = enumName(event).toStdString();
    payload["timestamp"] = timestamp().toStdString();
    payload["details"] = details;
    // Serialised once, compactly. The signature below is computed over these exact bytes, so the
    // body must not be built again or changed after this point.
    const QByteArray body = dumpJson(payload, -1);
    const std::optional<QUrl> url = notification_service::sendableAddress(endpoint.url, QStringLiteral("webhook"));
    if (!url)
        co_return;

    net::HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.body = body;
    request.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/json"));
    if (endpoint.hmacEnabled) {
        const std::optional<QString> secret =
            co_await readSecureValue(m_store, endpointKey(endpoint_keys::webhookSecret, endpoint.id));
        // Without a stored secret the request carries no signature header. With one, the header
        // value is "sha256=" followed by 64 lowercase hex digits, which the receiver can recompute
        // from the raw body.
        if (secret && !secret->isEmpty()) {
            const QByteArray mac =
                QMessageAuthenticationCode::hash(body, secret->toUtf8(), QCryptographicHash::Sha256).toHex();
            request.headers << qMakePair(QByteArray("X-PEL-Signature"), QByteArray("sha256=") + mac);
        }
    }
    // A missing or empty stored value, or a mode not handled below, adds no credential; the
    // request is still sent.
    if (endpoint.authMode != QLatin1String("none")) {
        const std::optional<QString> stored =
            co_await readSecureValue(m_store, endpointKey(endpoint_keys::webhookAuth, endpoint.id));
        const QString value = notification_service::withoutLineBreaks(stored.value_or(QString()));
        if (!value.isEmpty()) {
            if (endpoint.authMode == QLatin1String("bearer")) {
                request.credentials << qMakePair(QByteArray("Authorization"), ("Bearer " + value).toUtf8());
            } else if (endpoint.authMode == QLatin1String("basic")) {
                // The stored value is encoded whole, so it must already have the form
                // user:password. For example, "ann:pw" is sent as "Basic YW5uOnB3".
                request.credentials << qMakePair(QByteArray("Authorization"),
                                                 QByteArray("Basic ") + value.toUtf8().toBase64());
            } else if (endpoint.authMode == QLatin1String("header")) {
                const QString name = endpoint.authHeaderName.value_or(QString());
                if (notification_service::isValidHeaderName(name))
                    request.credentials << qMakePair(name.toLatin1(), value.toUtf8());
            }
        }
    }
    co_await post(std::move(request), QStringLiteral("webhook"));
}

QCoro::Task<> NotificationService::sendNtfy(NotificationEndpoint endpoint, NotificationEvent event, Json details)
{
    if (!co_await onlineMode())
        co_return;
    // Checked before the store is read, so no token is fetched for an address that will not be
    // used.
    const std::optional<QUrl> url = notification_service::sendableAddress(endpoint.url, QStringLiteral("ntfy"));
    if (!url)
        co_return;
    const std::optional<QString> priority =
        co_await readSecureValue(m_store, endpointKey(endpoint_keys::ntfyPriority, endpoint.id));
    const std::optional<QString> tags =
        co_await readSecureValue(m_store, endpointKey(endpoint_keys::ntfyTags, endpoint.id));
    const std::optional<QString> token =
        co_await readSecureValue(m_store, endpointKey(endpoint_keys::ntfyToken, endpoint.id));
    if (endpoint.redactPaths)
        details = redactNotificationDetails(details);

    net::HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.body = ntfyMessageText(event, details).toUtf8();
    request.headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8"));
    request.headers << qMakePair(QByteArray("Title"), ("PEL: " + enumName(event)).toUtf8());
    // Priority is optional: "3" is passed on, while "high" or "9" is left out and the message goes
    // without the header.
    if (priority && !priority->isEmpty()) {
        bool ok = false;
        const int p = priority->toInt(&ok);
        if (ok && p >= 1 && p <= 5)
            request.headers << qMakePair(QByteArray("Priority"), QByteArray::number(p));
    }
    const QString tagText = notification_service::withoutLineBreaks(tags.value_or(QString()));
    if (!tagText.isEmpty())
        request.headers << qMakePair(QByteArray("Tags"), tagText.toUtf8());
    const QString tokenText = notification_service::withoutLineBreaks(token.value_or(QString()));
    if (!tokenText.isEmpty())
        request.credentials << qMakePair(QByteArray("Authorization"), ("Bearer " + tokenText).toUtf8());

    co_await post(std::move(request), QStringLiteral("ntfy"));
}

// Shared last step of sendWebhook() and sendNtfy(). Exceptions from the client pass through to
// deliver() or sendTestNotification(), which log them.
QCoro::Task<> NotificationService::post(net::HttpRequest request, QString kind)
{
    net::HttpClientOptions options;
    options.timeouts.connect = m_options.connectTimeout;
    // The answer timeout serves as the limit for sending and for receiving alike.
    options.timeouts.send = m_options.answerTimeout;
    options.timeouts.receive = m_options.answerTimeout;
    options.hopCheck = notification_service::notificationHopCheck();
    options.extraCaCertificates = m_options.extraCaCertificates;
    auto client = std::make_unique<net::HttpClient>(options);
    const net::HttpResponse response = co_await client->send(request);
    // The status is logged, not judged: a returned response with status 500 ends this method as
    // normally as one with 200. The address goes through logSafeUrl() first.
    notification_service::log(kind + QLatin1Char(' ') + logSafeUrl(request.url) + QStringLiteral(" responded ") +
                              QString::number(response.status));
}

QCoro::Task<bool> NotificationService::sendSmtp(NotificationEndpoint endpoint, NotificationEvent event, Json details)
{
    // All eight values come from the secure store. The first five are required below; sender,
    // sender name and security may be missing and are then left to the helper functions.
    std::optional<QString> host, port, user, recipient, password, sender, senderName, security;
    try {
        const QString id = endpoint.id;
        host = co_await readSecureValue(m_store, endpointKey(endpoint_keys::smtpHost, id));
        port = co_await readSecureValue(m_store, endpointKey(endpoint_keys::smtpPort, id));
        user = co_await readSecureValue(m_store, endpointKey(endpoint_keys::smtpUser, id));
        recipient = co_await readSecureValue(m_store, endpointKey(endpoint_keys::smtpRecipient, id));
        password = co_await readSecureValue(m_store, endpointKey(endpoint_keys::smtpPassword, id));
        sender = co_await readSecureValue(m_store, endpointKey(endpoint_keys::smtpSender, id));
        senderName = co_await readSecureValue(m_store, endpointKey(endpoint_keys::smtpSenderName, id));
        security = co_await readSecureValue(m_store, endpointKey(endpoint_keys::smtpSecurity, id));
    } catch (...) {
        notification_service::log(QStringLiteral("SMTP error: ") + errorText(std::current_exception()));
        co_return false;
    }
    if (!host || !port || !user || !recipient || !password) {
        notification_service::log(QStringLiteral("SMTP config incomplete for ") + endpoint.id);
        co_return true;
    }
    // An endpoint stored before the editor knew the rule would mail from its
    // login name: refused until it is edited.
    if (const std::optional<QString> problem = smtpSenderProblem(*user, sender.value_or(QString()))) {
        notification_service::log(QStringLiteral("SMTP endpoint ") + endpoint.id + QStringLiteral(" needs an edit: ") +
                                  *problem);
        co_return false;
    }
    if (endpoint.redactPaths)
        details = redactNotificationDetails(details);
    SmtpJob job;
    bool portOk = false;
    // Surrounding spaces are accepted, so " 587 " gives 587, while "smtp" or an empty text ends
    // the send with a log line.
    job.port = port->trimmed().toInt(&portOk);
    if (!portOk) {
        notification_service::log(QStringLiteral("SMTP error: the port is not a number"));
        co_return false;
    }
    try {
        job.host = host->trimmed();
        // The stored security choice, the port and the configured list of implicit-TLS ports go
        // into this decision together.
        job.implicitTls = smtpUsesImplicitTls(security, job.port, m_options.implicitTlsPorts);
        job.user = *user;
        job.password = *password;
        job.sender = smtpSenderAddress(*user, sender.value_or(QString()));
        job.recipient = *recipient;
        // The Message-ID needs a domain after its @. It is taken from the sender's address, or is
        // a name under .invalid, a top-level domain reserved never to exist, when the sender is
        // not a mail address.
        const qsizetype at = job.sender.lastIndexOf(u'@');
        const QString domain = isMailAddress(job.sender) ? job.sender.mid(at + 1) : QStringLiteral("pelorin.invalid");
        job.message =
            smtpMessage(mailboxHeader(senderName.value_or(QString()), job.sender), *recipient, event, m_options.now(),
                        details, QUuid::createUuid().toString(QUuid::WithoutBraces) + u'@' + domain);
        // The job takes its certificates as one PEM text, so they are appended one after another.
        for (const QSslCertificate& ca : std::as_const(m_options.extraCaCertificates))
            job.extraCaPem += ca.toPem();
        job.connectTimeout = m_options.connectTimeout;
        job.totalTimeout = m_options.smtpTotalTimeout;
    } catch (...) {
        notification_service::log(QStringLiteral("SMTP error: ") + errorText(std::current_exception()));
        co_return false;
    }
    const SmtpResult result = co_await sendSmtpMail(job);
    switch (result.outcome) {
        case SmtpResult::Outcome::failed:
            notification_service::log(QStringLiteral("SMTP error: ") + result.reason);
            co_return false;
        // The mail may already have been delivered, so this counts as sent; reporting a failure
        // would invite a second copy.
        case SmtpResult::Outcome::unconfirmed:
            notification_service::log(QStringLiteral("SMTP sent to ") + *recipient + QStringLiteral(", but ") +
                                      result.reason + QStringLiteral("; it is not sent again"));
            co_return true;
        case SmtpResult::Outcome::accepted: break;
    }
    notification_service::log(QStringLiteral("SMTP sent to ") + *recipient);
    co_return true;
}

// Calls the send methods directly, past the subscriptions, the slots and the in-app notice. For
// webhook and ntfy, true means that nothing was raised, which includes a send that was skipped.
QCoro::Task<bool> NotificationService::sendTestNotification(NotificationEndpoint endpoint)
{
    // Stands in for a real event, since each send method needs one; the details mark the message
    // as a test.
    const NotificationEvent event = NotificationEvent::renameBatchComplete;
    Json details = Json::object();
    details["test"] = true;
    details["message"] = "Test notification from Pelorin";
    try {
        if (endpoint.type == QLatin1String("webhook")) {
            co_await sendWebhook(endpoint, event, details);
            co_return true;
        }
        if (endpoint.type == QLatin1String("smtp")) {
            const bool sent = co_await sendSmtp(endpoint, event, details);
            co_return sent;
        }
        if (endpoint.type == QLatin1String("ntfy")) {
            co_await sendNtfy(endpoint, event, details);
            co_return true;
        }
    } catch (...) {
        notification_service::log(QStringLiteral("test failed: ") +
                                  net::redactUrlsInText(errorText(std::current_exception())));
        co_return false;
    }
    notification_service::log(QStringLiteral("unknown endpoint type ") + endpoint.type);
    co_return false;
}

// The keys reach receivers unchanged through jsonOfMap(), so renaming one changes the payload. The
// count of new files travels as `found`.
QVariantMap libraryScanCompleteDetails(const QString& rootPath, int newFiles, int skipped)
{
    QVariantMap details{{QStringLiteral("root"), rootPath}, {QStringLiteral("found"), newFiles}};
    if (skipped > 0)
        details.insert(QStringLiteral("skipped"), skipped);
    return details;
}

}  // namespace pel::security
