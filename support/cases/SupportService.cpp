// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/cases/SupportService.h"

#include "core/diag/ErrorJournal.h"
#include "core/log/Log.h"
#include "core/net/HttpClient.h"
#include "core/net/NetworkFailure.h"
#include "core/secure/SecureStore.h"
#include "core/settings/PreferencesAccess.h"

#include <QRandomGenerator>
#include <QUrlQuery>

#include <cmath>

namespace pel {

namespace {

constexpr auto kTimeout = std::chrono::seconds(10);

std::optional<QString> bodyError(const Json& body)
{
    if (body.is_object())
        if (const auto it = body.find("error"); it != body.end() && it->is_string())
            return fromJsonString(it->get<std::string>());
    return std::nullopt;
}

bool okBody(const Json& body)
{
    if (!body.is_object())
        return false;
    const auto it = body.find("ok");
    return it != body.end() && it->is_boolean() && it->get<bool>();
}

// An answer below 500 that no step accepted.
std::pair<SupportErrorKind, std::optional<QString>> describeSupportHttpFailure(int status, const Json& body)
{
    const std::optional<QString> error = bodyError(body);
    if (status == 404 && error == QStringLiteral("unknown_case"))
        return {SupportErrorKind::notFound, std::nullopt};
    QString details = QStringLiteral("HTTP %1").arg(status);
    if (error && !error->isEmpty())
        details += QStringLiteral(", ") + *error;
    return {status == 200 ? SupportErrorKind::unexpected : SupportErrorKind::serverError, details};
}

std::pair<SupportErrorKind, std::optional<QString>> classifySupportFailure(const std::exception_ptr& error)
{
    switch (net::classifyNetworkFailure(error)) {
        case NetworkFailureKind::connection: return {SupportErrorKind::network, std::nullopt};
        case NetworkFailureKind::serverError:
            return {SupportErrorKind::serverError, net::describeNetworkFailure(error)};
        default: return {SupportErrorKind::unexpected, net::describeNetworkFailure(error)};
    }
}

net::HttpRequest supportRequest(QByteArray method, QUrl url, const QString& anonId)
{
    net::HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers.append({QByteArrayLiteral("X-PEL-Anon-Id"), anonId.toUtf8()});
    request.timeouts = net::HttpTimeouts{std::nullopt, kTimeout, kTimeout};
    return request;
}

}  // namespace

SupportService::SupportService(SupportServiceDeps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {}

SupportService::~SupportService()
{
    *m_alive = false;
}

bool SupportService::online() const
{
    return !m_deps.onlineMode || m_deps.onlineMode();
}

QDateTime SupportService::now() const
{
    return m_deps.now ? m_deps.now() : QDateTime::currentDateTime();
}

net::HttpClient& SupportService::client()
{
    if (!m_client) {
        if (!m_deps.makeClient)
            throw PelError(QStringLiteral("no support desk address"));
        m_client = m_deps.makeClient();
    }
    return *m_client;
}

QString SupportService::makeAnonymousId()
{
    quint8 bytes[16];
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes), 4);
    bytes[6] = quint8((bytes[6] & 0x0F) | 0x40);
    bytes[8] = quint8((bytes[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 16).toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-') +
           hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20);
}

QCoro::Task<QString> SupportService::anonymousSupportId()
{
    if (!m_deps.secureStore)
        throw PelError(QStringLiteral("no secure store"));
    SecureStore* store = m_deps.secureStore;
    const SecureResult read = co_await store->read(kAnonIdKey);
    if (read.ok() && !read.value.isEmpty())
        co_return read.value;
    if (read.status != SecureResult::Status::NotFound && !read.ok())
        throw PelError(QStringLiteral("support id could not be read: ") + read.error);
    const QString id = makeAnonymousId();
    const SecureResult written = co_await store->write(kAnonIdKey, id);
    if (!written.ok())
        throw PelError(QStringLiteral("support id could not be stored: ") + written.error);
    co_return id;
}

QCoro::Task<SupportStatusResult> SupportService::checkStatus()
{
    SupportStatusResult result;
    if (!online()) {
        result.kind = SupportErrorKind::offline;
        co_return result;
    }
    const std::shared_ptr<bool> alive = m_alive;
    try {
        const QString id = co_await anonymousSupportId();
        if (!*alive)
            co_return result;
        QUrl url(QStringLiteral("webhook/pel-support-status"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("support_uuid"), id);
        url.setQuery(query);
        const net::HttpResponse response = co_await client().send(supportRequest("GET", url, id));
        if (!*alive)
            co_return result;
        const Json body = net::decodedJsonBody(response);
        if (response.status == 200 && okBody(body)) {
            QList<SupportCase> cases;
            if (const auto it = body.find("cases"); it != body.end() && !it->is_null()) {
                if (!it->is_array())
                    throw PelError(QStringLiteral("support status cases is not a list"));
                const QDateTime at = now();
                for (const Json& c : *it)
                    cases.append(SupportCase::fromJson(c, at));
            }
            writeCachedCases(cases);
            result.ok = true;
            result.kind = SupportErrorKind::none;
            result.cases = cases;
            co_return result;
        }
        std::tie(result.kind, result.details) = describeSupportHttpFailure(response.status, body);
        co_return result;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logLine(QStringLiteral("SupportService.checkStatus"), QStringLiteral("failed: ") + errorText(error));
        if (*alive)
            recordActionError(m_deps.journal, QStringLiteral("support status"), error);
        std::tie(result.kind, result.details) = classifySupportFailure(error);
    }
    co_return result;
}

QCoro::Task<SupportIntakeResult> SupportService::createCase(QString title, QString category, QString details)
{
    QString version = m_deps.appVersion ? m_deps.appVersion() : QString();
    if (version.isEmpty())
        version = QStringLiteral("0.1.0+1");
    Json body = Json{{"action", "create"}, {"support_uuid", nullptr}, {"category", category}, {"title", title},
                     {"body", details},    {"app_version", version},  {"platform", "linux"}};
    SupportIntakeResult result = co_await sendIntake(std::move(body));
    co_return result;
}

QCoro::Task<SupportIntakeResult> SupportService::replyToCase(QString caseId, QString reply)
{
    Json body = Json{{"action", "reply"}, {"support_uuid", nullptr}, {"case_id", caseId}, {"body", reply}};
    SupportIntakeResult result = co_await sendIntake(std::move(body));
    co_return result;
}

QCoro::Task<SupportIntakeResult> SupportService::sendIntake(Json body)
{
    if (!online()) {
        SupportIntakeResult offline;
        offline.kind = SupportErrorKind::offline;
        co_return offline;
    }
    SupportIntakeResult result;
    QString id;
    try {
        id = co_await anonymousSupportId();
    } catch (...) {
        result.details = errorText(std::current_exception());
        co_return result;
    }
    body["support_uuid"] = id;
    const std::shared_ptr<bool> alive = m_alive;
    const QString action = jsonText(body, "action");
    try {
        net::HttpRequest request = supportRequest("POST", QUrl(QStringLiteral("webhook/pel-support-intake")), id);
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        request.body = dumpJson(body, -1);
        const net::HttpResponse response = co_await client().send(request);
        if (!*alive)
            co_return result;
        const Json answer = net::decodedJsonBody(response);
        if (response.status == 200 && okBody(answer)) {
            result.ok = true;
            result.kind = SupportErrorKind::none;
            if (const auto it = answer.find("case_id"); it != answer.end() && it->is_string())
                result.caseId = fromJsonString(it->get<std::string>());
            co_return result;
        }
        if (response.status == 429) {
            result.kind = bodyError(answer) == QStringLiteral("quota_exceeded") ? SupportErrorKind::quotaExceeded
                                                                                : SupportErrorKind::rateLimited;
            if (answer.is_object()) {
                if (const auto it = answer.find("message"); it != answer.end() && !it->is_null()) {
                    if (!it->is_string())
                        throw PelError(QStringLiteral("intake message is not text"));
                    result.message = fromJsonString(it->get<std::string>());
                }
                if (const auto it = answer.find("retry_after_sec"); it != answer.end() && !it->is_null()) {
                    if (!it->is_number())
                        throw PelError(QStringLiteral("intake retry_after_sec is not a number"));
                    result.retryAfter = int(std::trunc(it->get<double>()));
                }
            }
            co_return result;
        }
        if (response.status == 400) {
            result.kind = SupportErrorKind::invalidRequest;
            co_return result;
        }
        std::tie(result.kind, result.details) = describeSupportHttpFailure(response.status, answer);
        co_return result;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logLine(QStringLiteral("SupportService"), QStringLiteral("intake call failed: ") + errorText(error));
        if (*alive)
            recordActionError(m_deps.journal, QStringLiteral("support ") + action, error);
        result = SupportIntakeResult{};
        std::tie(result.kind, result.details) = classifySupportFailure(error);
    }
    co_return result;
}

QList<SupportCase> SupportService::readCachedCases() const
{
    QList<SupportCase> out;
    if (!m_deps.preferences)
        return out;
    try {
        const std::optional<QString> text = kCasesKey.stored(*m_deps.preferences);
        if (!text)
            return out;
        const std::optional<Json> parsed = parseJson(*text);
        if (!parsed || !parsed->is_array())
            return {};
        const QDateTime at = now();
        for (const Json& c : *parsed)
            out.append(SupportCase::fromJson(c, at));
    } catch (...) {
        return {};
    }
    return out;
}

void SupportService::writeCachedCases(const QList<SupportCase>& cases)
{
    if (!m_deps.preferences)
        return;
    Json array = Json::array();
    for (const SupportCase& c : cases)
        array.push_back(c.toJson());
    kCasesKey.storeLater(*m_deps.preferences, QString::fromUtf8(dumpJson(array, -1)));
}

QHash<QString, qint64> SupportService::readSeenMarkers() const
{
    QHash<QString, qint64> out;
    if (!m_deps.preferences)
        return out;
    const std::optional<QString> text = kSeenKey.stored(*m_deps.preferences);
    if (!text)
        return out;
    const std::optional<Json> parsed = parseJson(*text);
    if (!parsed || !parsed->is_object())
        return out;
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        out.insert(fromJsonString(it.key()), it.value().is_number_integer() ? it.value().get<qint64>() : 0);
    return out;
}

void SupportService::markCaseSeen(const QString& caseId)
{
    if (!m_deps.preferences)
        return;
    for (const SupportCase& c : readCachedCases()) {
        if (c.caseId != caseId)
            continue;
        const std::optional<QDateTime> latest = c.latestSupportReplyAt();
        if (!latest)
            return;
        QHash<QString, qint64> markers = readSeenMarkers();
        markers.insert(caseId, latest->toMSecsSinceEpoch());
        Json object = Json::object();
        for (auto it = markers.cbegin(); it != markers.cend(); ++it)
            object[toJsonString(it.key())] = it.value();
        kSeenKey.storeLater(*m_deps.preferences, QString::fromUtf8(dumpJson(object, -1)));
        return;
    }
}

QList<SupportCase> SupportService::unreadCases() const
{
    QList<SupportCase> out;
    const QList<SupportCase> cases = readCachedCases();
    if (cases.isEmpty())
        return out;
    const QHash<QString, qint64> markers = readSeenMarkers();
    for (const SupportCase& c : cases)
        if (const auto latest = c.latestSupportReplyAt();
            latest && latest->toMSecsSinceEpoch() > markers.value(c.caseId, 0))
            out.append(c);
    return out;
}

QCoro::Task<> SupportService::refreshSupportUnreadCount(bool withStatusCheck)
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        if (withStatusCheck) {
            const SupportStatusResult ignored = co_await checkStatus();
            Q_UNUSED(ignored);
            if (!*alive)
                co_return;
        }
        const int count = unreadCount();
        if (count != m_unread) {
            m_unread = count;
            emit supportUnreadCountChanged(count);
        }
    } catch (...) {
        logLine(QStringLiteral("support"),
                QStringLiteral("unread refresh failed: ") + errorText(std::current_exception()));
    }
}

}  // namespace pel
