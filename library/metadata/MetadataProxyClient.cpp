// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/MetadataProxyClient.h"

#include "core/diag/ErrorJournal.h"
#include "core/net/HttpClient.h"
#include "core/net/NetworkFailure.h"
#include "core/settings/OnlineMode.h"
#include "core/theme/ServiceErrorText.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/Jitter.h"
#include "core/work/Sleeper.h"
#include "database/access/AppDatabase.h"
#include "library/metadata/MetadataToken.h"
#include "library/metadata/ServiceStatus.h"
#include "library/parse/CandidateRanking.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include "core/log/Log.h"
#include <QPromise>

namespace pel {

using namespace std::chrono_literals;
using net::HttpTransportError;

namespace {

// Looks up series, films and seasons at a metadata service through one JSON POST endpoint and
// caches the answers. Searches and records are kept in memory, seasons in the database; what these
// cannot answer goes through request(), which checks online mode and the circuit breaker, gets a
// token, waits its turn in pace(), sends, and sorts the outcome. Transport failures feed
// recordFailure(), which degrades the health and opens the circuit; an accepted answer undoes both
// in recordSuccess(). Coroutines that use members after a wait copy m_alive first and test it
// afterwards, because the client may be destroyed meanwhile.
constexpr auto kSearchLifetime = 30min;
constexpr auto kRecordLifetime = 6h;
constexpr auto kSeasonLifetime = 6h;
// Shorter than the lifetime of a found season, so a season added to the service later shows up
// within about an hour.
constexpr auto kMissingSeasonLifetime = 1h;
constexpr int kBatchChunk = 20;

// A missing key, a value that is not text and blank text all come back empty, so callers need to
// test for emptiness only.
QString optionalText(const Json& body, const char* key)
{
    if (!body.is_object())
        return {};
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? fromJson(*it).trimmed() : QString();
}

QString decodedTypeName(const Json& body)
{
    if (body.is_array())
        return QStringLiteral("list");
    if (body.is_string())
        return QStringLiteral("text");
    if (body.is_boolean())
        return QStringLiteral("boolean");
    if (body.is_number())
        return QStringLiteral("number");
    return QString::fromLatin1(body.type_name());
}

// Season 2 of series 81189 gives "81189:2". The batch lookup uses this form for the keys of its
// result.
QString seasonKey(qint64 tvdbId, qint64 season)
{
    return QString::number(tvdbId) + u':' + QString::number(season);
}

}  // namespace

// Finishes a pacing turn when it goes out of scope, by return or by exception, which lets the next
// caller in the chain resume.
struct PacingRelease {
    std::shared_ptr<QPromise<void>> promise;
    ~PacingRelease() { promise->finish(); }
};

// Decides from the code or the HTTP status, either being enough: "http_503" is retryable without a
// status, and so is any code that came with status 502. "http_429" is not, while "rate_limited"
// is.
bool isRetryableProxyCode(const QString& code, std::optional<int> httpStatus)
{
    return code == QLatin1String("rate_limited") || code == QLatin1String("unreachable") ||
           (httpStatus && *httpStatus >= 500) || code.startsWith(QLatin1String("http_5"));
}

// Builds the error details from whatever the service sent and, given a journal, appends one entry.
// Since each call writes an entry, build the details once per failure and pass them on. A body
// that is missing or not an object counts as an empty one.
ProxyErrorInfo proxyErrorFromAnswer(ErrorJournal* journal, std::optional<int> httpStatus,
                                    const std::optional<Json>& body, const QString& fallbackCode,
                                    std::optional<QString> detail)
{
    const Json b = body && body->is_object() ? *body : Json::object();
    ProxyErrorInfo info;
    const QString error = optionalText(b, "error");
    // The service's own code wins, then the HTTP status, then the fallback. Status 503 with no
    // "error" text gives "http_503", which the test below then takes as retryable.
    info.code = !error.isEmpty() ? error
                : httpStatus     ? QStringLiteral("http_") + QString::number(*httpStatus)
                                 : fallbackCode;
    const auto retryable = b.find("retryable");
    // A boolean sent by the service overrides the rule in isRetryableProxyCode; a value of another
    // type is ignored.
    info.retryable = retryable != b.end() && retryable->is_boolean() ? retryable->get<bool>()
                                                                     : isRetryableProxyCode(info.code, httpStatus);
    if (const QString m = optionalText(b, "user_message"); !m.isEmpty())
        info.userMessage = m;
    if (const QString i = optionalText(b, "incident"); !i.isEmpty())
        info.incident = i;
    // Fractions are rounded to whole seconds, so 12.6 becomes 13. Infinite and NaN values are
    // dropped before the rounding, which has no defined result for them, and text is ignored.
    if (const auto after = b.find("retry_after_sec"); after != b.end()) {
        if (after->is_number_integer() || after->is_number_unsigned())
            info.retryAfterSec = after->get<qint64>();
        else if (after->is_number_float() && std::isfinite(after->get<double>()))
            info.retryAfterSec = qint64(std::llround(after->get<double>()));
    }
    info.httpStatus = httpStatus;
    // Addresses are redacted before the detail is stored, because the same text goes into the
    // journal entry below.
    info.detail = detail ? std::optional<QString>(net::redactUrlsInText(*detail)) : std::nullopt;
    if (journal) {
        QString message = QStringLiteral("code=") + info.code;
        if (httpStatus)
            message += QStringLiteral(" http=") + QString::number(*httpStatus);
        message += QStringLiteral(" retryable=") + (info.retryable ? QStringLiteral("true") : QStringLiteral("false"));
        if (info.detail)
            message += u' ' + *info.detail;
        journal->append(message, QStringLiteral("backend"), info.code, info.incident.value_or(QString()));
    }
    return info;
}

// Turns a transport exception into error details. If the exception carries a response, its status
// and JSON body decide; otherwise the kind of network failure picks the code.
ProxyErrorInfo proxyErrorFromTransport(ErrorJournal* journal, const std::exception_ptr& transportError)
{
    try {
        std::rethrow_exception(transportError);
    } catch (const HttpTransportError& e) {
        // Without a response the try block ends normally and control goes on to the classification
        // below, as it does for exceptions of other types.
        if (e.response()) {
            const Json body = net::decodedJsonBody(*e.response());
            return proxyErrorFromAnswer(journal, e.response()->status,
                                        body.is_object() ? std::optional<Json>(body) : std::nullopt);
        }
    } catch (...) {
    }
    switch (net::classifyNetworkFailure(transportError)) {
        case NetworkFailureKind::connection: return proxyErrorFromAnswer(journal, std::nullopt, std::nullopt);
        case NetworkFailureKind::insecure:
            return proxyErrorFromAnswer(journal, std::nullopt, std::nullopt, QStringLiteral("insecure_connection"));
        case NetworkFailureKind::serverError:
        case NetworkFailureKind::unexpected: break;
    }
    // Reached for failures that are neither a connection nor a security problem. With no status
    // and the code "client_error" the result is not retryable, so the description is added as the
    // detail to tell such cases apart.
    return proxyErrorFromAnswer(journal, std::nullopt, std::nullopt, QStringLiteral("client_error"),
                                net::describeNetworkFailure(transportError));
}

// Awaits the tasks one after another and goes on after a failure, so none is still running when
// the error is thrown. The failure thrown is the first in list order, not the first in time. If
// none failed, the answers match the tasks by position.
QCoro::Task<QList<std::optional<Json>>> awaitLookupGroup(std::vector<QCoro::Task<std::optional<Json>>> running)
{
    std::exception_ptr failure;
    QList<std::optional<Json>> answers;
    for (auto& lookup : running) {
        try {
            auto more = co_await lookup;
            answers << std::move(more);
        } catch (...) {
            answers << std::nullopt;
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return answers;
}

// Picks the most specific text at hand: a current notice from the service status, then the last
// error, then the plain health message, then a general sentence.
QString degradedBannerText(const ProxyHealth& health, const std::optional<ServiceStatusSnapshot>& snapshot,
                           const QDateTime& now)
{
    if (const auto notice = serviceNoticeFor(snapshot, QStringLiteral("metadata"), now))
        return *notice;
    if (health.lastError)
        return QStringLiteral("Metadata lookups degraded — ") + describeBackendError(*health.lastError).message +
               QStringLiteral(" Results may be less accurate until the service recovers.");
    if (health.message && !health.message->isEmpty())
        return QStringLiteral("Metadata lookups degraded — ") + *health.message +
               QStringLiteral(". Results may be less accurate until the service recovers.");
    return QStringLiteral("Metadata lookups degraded — results may be less accurate until the service recovers.");
}

MetadataProxyClient::MetadataProxyClient(Setup setup, QObject* parent) : QObject(parent), m_setup(std::move(setup))
{
    if (!m_setup.now)
        m_setup.now = [] { return QDateTime::currentDateTimeUtc(); };
    // The epoch lies far enough back that the first request finds its pacing interval already
    // over.
    m_lastRequestStartedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    QPromise<void> done;
    done.start();
    done.finish();
    // An already finished future stands at the head of the chain, so the first caller of pace()
    // has nothing to wait for.
    m_chainTail = done.future();
    connect(&m_probe, &QTimer::timeout, this, &MetadataProxyClient::runRecoveryProbe);
}

// Coroutines that are still suspended hold their own copy of this shared flag. They read it on
// resuming and leave without touching the members that are gone by then.
MetadataProxyClient::~MetadataProxyClient()
{
    *m_alive = false;
}

// Silences the client without destroying it: health signals and recovery probes stop, but lookups
// are not refused and the health is still tracked.
void MetadataProxyClient::dispose()
{
    m_disposed = true;
    m_probe.stop();
}

void MetadataProxyClient::setLanguage(const QString& threeLetterCode)
{
    m_language = threeLetterCode;
}

bool MetadataProxyClient::onlineModeEnabled() const
{
    // A client set up without preferences counts as online.
    return !m_setup.preferences || onlineModeOn(*m_setup.preferences);
}

std::chrono::milliseconds MetadataProxyClient::jittered(std::chrono::milliseconds d) const
{
    return m_setup.jitter ? m_setup.jitter->ms(d) : d;
}

QCoro::Task<> MetadataProxyClient::sleepFor(std::chrono::milliseconds d)
{
    if (d.count() <= 0)
        co_return;
    co_await sleepWith(m_setup.sleep, d);
}

// Lets callers start one at a time, in order of arrival, with at least the pacing interval between
// two starts. The turn ends when this coroutine returns, before the request is sent, so slow
// requests may still overlap.
QCoro::Task<> MetadataProxyClient::pace()
{
    // Taking the old tail and putting the own future in its place happens without a suspension in
    // between. That gives each caller a different predecessor and fixes the order.
    const QFuture<void> previous = m_chainTail;
    auto mine = std::make_shared<QPromise<void>>();
    mine->start();
    m_chainTail = mine->future();
    // Whatever happens below, the next caller may go on.
    const PacingRelease release{mine};
    auto alive = m_alive;
    co_await previous;
    if (!*alive)
        throw ProxyException(QStringLiteral("cancelled"), QStringLiteral("The metadata client has ended"));
    // With an interval of 250 ms and 100 ms gone since the last start, the wait is 150 ms.
    const qint64 sinceLast = m_lastRequestStartedAt.msecsTo(now());
    if (sinceLast < m_setup.pacing.count())
        co_await sleepFor(std::chrono::milliseconds(m_setup.pacing.count() - sinceLast));
    if (!*alive)
        throw ProxyException(QStringLiteral("cancelled"), QStringLiteral("The metadata client has ended"));
    // Set before the turn is released, so the next caller measures from this start.
    m_lastRequestStartedAt = now();
}

// Sends one action and returns the whole answer object once its "ok" is true; other outcomes
// throw. A call can send up to three times: the first try, one repeat after a transport error and
// one after a 401. Callers must expect both ProxyException and the rethrown transport error.
QCoro::Task<Json> MetadataProxyClient::request(QString action, Json params)
{
    if (!onlineModeEnabled())
        throw ProxyException::offline();
    // Once the pause is over, requests simply go out again. The failure count still stands, so a
    // single further failure reopens the circuit, while a success clears it.
    if (m_circuitOpenUntil && now() < *m_circuitOpenUntil)
        throw ProxyException::circuitOpen();

    auto alive = m_alive;
    int attempt = 0;
    bool renewed = false;
    for (;;) {
        ++attempt;
        std::optional<QString> token;
        if (m_setup.token) {
            std::shared_ptr<MetadataTokenSource> source = m_setup.token;
            // The token is fetched anew on each pass, so the pass after a 401 picks up the token
            // that replaces the discarded one. The local shared pointer keeps the source alive
            // while this waits, even if the client goes.
            token = co_await source->token();
            if (!*alive)
                throw ProxyException(QStringLiteral("cancelled"), QStringLiteral("The metadata client has ended"));
        }
        // Repeats queue up like first tries. pace() throws if the client has ended, so the members
        // may be used directly after it.
        co_await pace();
        if (!m_http)
            m_http = net::createApiHttpClient(m_setup.endpoint, m_setup.latency);

        net::HttpRequest call;
        call.method = "POST";
        call.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        if (token)
            call.setBearerToken(*token);
        Json envelope = Json::object();
        envelope["action"] = action;
        envelope["params"] = params;
        call.body = dumpJson(envelope, -1);
        call.timeouts = net::HttpTimeouts{std::nullopt, m_setup.requestLimit, m_setup.requestLimit};
        call.maxBodyBytes = kMaxMetadataAnswerBytes;

        net::HttpResponse response;
        // The exception is carried out of the handler because the retry below has to wait, and C++
        // does not allow co_await inside a catch block.
        std::exception_ptr transport;
        try {
            response = co_await m_http->send(call);
        } catch (const HttpTransportError&) {
            transport = std::current_exception();
        }
        if (!*alive)
            throw ProxyException(QStringLiteral("cancelled"), QStringLiteral("The metadata client has ended"));

        if (transport) {
            HttpTransportError::Type type = HttpTransportError::Type::unknown;
            QString text;
            try {
                std::rethrow_exception(transport);
            } catch (const HttpTransportError& e) {
                type = e.type();
                text = e.toString();
            }
            using T = HttpTransportError::Type;
            // Only timeouts and connection errors on the very first pass are repeated, after about
            // two seconds. Nothing is recorded for that first error, so one call adds at most one
            // to the failure count. After a 401 the pass number is already 2, and a transport
            // error then ends the call.
            if (attempt == 1 &&
                (type == T::connectionTimeout || type == T::receiveTimeout || type == T::connectionError)) {
                logTagged(QStringLiteral("PelProxy"), QStringLiteral("Retrying ") + action +
                                                          QStringLiteral(" after error: ") +
                                                          HttpTransportError::typeName(type));
                co_await sleepFor(jittered(2s));
                if (!*alive)
                    throw ProxyException(QStringLiteral("cancelled"), QStringLiteral("The metadata client has ended"));
                continue;
            }
            logTagged(QStringLiteral("PelProxy"),
                      QStringLiteral("Request failed: ") + action + QStringLiteral(" — ") + text);
            // An answer over the size limit is recognised by the wording of the transport error,
            // so this text must stay in step with the HTTP client's. It is turned into a
            // ProxyException, which the lookups catch and answer with an empty result.
            if (type == T::badResponse && text.contains(QLatin1String("larger than"))) {
                const ProxyErrorInfo info = proxyErrorFromTransport(m_setup.journal, transport);
                recordFailure(QStringLiteral("Service error"), info);
                throw ProxyException(ProxyException::kBadResponse,
                                     QStringLiteral("The metadata service's answer is larger than %1 MB")
                                         .arg(kMaxMetadataAnswerBytes / (1024 * 1024)),
                                     info);
            }
            QString message;
            switch (net::classifyNetworkFailure(transport)) {
                case NetworkFailureKind::connection: message = QStringLiteral("Connection error"); break;
                case NetworkFailureKind::insecure: message = QStringLiteral("Secure connection failed"); break;
                case NetworkFailureKind::serverError: message = QStringLiteral("Service error"); break;
                case NetworkFailureKind::unexpected: message = QStringLiteral("Unexpected error"); break;
            }
            recordFailure(message, proxyErrorFromTransport(m_setup.journal, transport));
            // The original exception goes on to the caller. The lookups here catch ProxyException,
            // so a network failure passes through them instead of looking like an empty result.
            std::rethrow_exception(transport);
        }

        const Json body = net::decodedJsonBody(response);
        if (response.status == 401) {
            // The first 401 drops the token and goes round once more; the second ends the call.
            // The flag is separate from the pass number, so a renewal is still possible after a
            // transport retry.
            if (!renewed) {
                renewed = true;
                if (m_setup.token)
                    m_setup.token->discard();
                continue;
            }
            throw ProxyException(ProxyException::kUnauthorized,
                                 QStringLiteral("The metadata service did not accept the access token (HTTP 401)"),
                                 proxyErrorFromAnswer(m_setup.journal, 401,
                                                      body.is_object() ? std::optional<Json>(body) : std::nullopt));
        }
        // An empty body is not treated as unreadable. It falls through to the last throw, where it
        // gets the unknown-error code along with details built from the HTTP status.
        const bool emptyBody = body.is_null() || (body.is_string() && body.get<std::string>().empty());
        // The factory is used for its code and text only, since the error details can be attached
        // solely through the constructor.
        if (!body.is_object() && !emptyBody)
            throw ProxyException(ProxyException::badResponse(response.status, decodedTypeName(body)).code(),
                                 ProxyException::badResponse(response.status, decodedTypeName(body)).message(),
                                 proxyErrorFromAnswer(m_setup.journal, response.status, std::nullopt));
        if (body.is_object()) {
            const auto ok = body.find("ok");
            // The "ok" member alone marks success; the HTTP status is not looked at, and a text
            // such as "true" does not count.
            if (ok != body.end() && ok->is_boolean() && ok->get<bool>()) {
                recordSuccess();
                co_return body;
            }
        }
        const QString error = body.is_object() && body.contains("error") && body["error"].is_string()
                                  ? fromJson(body["error"])
                                  : ProxyException::kUnknownError;
        const QString detail = body.is_object() && body.contains("detail") && body["detail"].is_string()
                                   ? fromJson(body["detail"])
                                   : QString();
        // An error the service reports itself leaves the failure count as it is: the service was
        // reached, so the circuit does not open, but earlier failures are not cleared either.
        throw ProxyException(error, detail,
                             proxyErrorFromAnswer(m_setup.journal, response.status,
                                                  body.is_object() ? std::optional<Json>(body) : std::nullopt));
    }
}

// Counts failures since the last success. The second marks the service as degraded and starts the
// probe; the third and each later one open the circuit for about 30 seconds.
void MetadataProxyClient::recordFailure(const QString& message, const ProxyErrorInfo& info)
{
    ++m_failures;
    if (m_status)
        m_status->refreshAfterFailure();
    if (m_failures >= 3) {
        m_circuitOpenUntil = now().addMSecs(jittered(30s).count());
        logTagged(QStringLiteral("PelProxy"),
                  QString::number(m_failures) + QStringLiteral(" consecutive failures — opening circuit for 30s"));
    }
    // Entered only on the change to degraded, so the signal goes out once and the health keeps the
    // message and time of the failure that caused it.
    if (m_failures >= 2 && m_health.state != ProxyDegradationState::degraded) {
        m_health = ProxyHealth{ProxyDegradationState::degraded, message, now(), info};
        if (!m_disposed)
            emit healthChanges(m_health);
        startRecoveryProbe();
        logTagged(QStringLiteral("PelProxy"), QStringLiteral("Proxy degraded — ") + message);
    }
}

// Closes the circuit and resets the count. The health signal is sent only if the state was
// degraded, so a single failure followed by a success passes unnoticed.
void MetadataProxyClient::recordSuccess()
{
    m_circuitOpenUntil.reset();
    if (m_failures == 0)
        return;
    m_failures = 0;
    if (m_health.state == ProxyDegradationState::degraded) {
        m_health = ProxyHealth{};
        if (!m_disposed)
            emit healthChanges(m_health);
        m_probe.stop();
        logTagged(QStringLiteral("PelProxy"), QStringLiteral("Proxy recovered — degradation cleared"));
    }
}

// The probe runs about every five minutes, far longer than the pause of the circuit, and goes on
// until a request succeeds or the client is disposed of.
void MetadataProxyClient::startRecoveryProbe()
{
    m_probe.stop();
    if (m_disposed)
        return;
    m_probe.setInterval(jittered(5min));
    m_probe.start();
}

std::chrono::milliseconds MetadataProxyClient::recoveryProbeInterval() const
{
    return std::chrono::milliseconds(m_probe.interval());
}

// Calls request() directly instead of searchSeries(), because a cached search result would say
// nothing about the service.
void MetadataProxyClient::runRecoveryProbe()
{
    // Started, not awaited: the request's own bookkeeping records the outcome.
    auto probe = [](MetadataProxyClient* self) -> QCoro::Task<> {
        // Nobody awaits this task, so the exceptions end here; recordFailure() or recordSuccess()
        // has done its work by then.
        try {
            Json params = Json::object();
            params["query"] = "test";
            co_await self->request(QStringLiteral("search_series"), std::move(params));
        } catch (...) {
        }
    };
    // The client is passed as an argument, which is copied into the coroutine's frame. A captured
    // pointer would live in the lambda object, which is gone when this function returns.
    probe(this);  // the task runs on by itself once dropped
}

// --- searches

std::optional<QString> MetadataProxyClient::searchErrorFor(const QString& key) const
{
    const auto it = m_searchErrors.constFind(key);
    return it == m_searchErrors.cend() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<JsonList> MetadataProxyClient::searchSeries(QString query)
{
    const QString key = query.trimmed().toLower();
    return runSearch(QStringLiteral("search_series"), query, key, std::nullopt);
}

QCoro::Task<JsonList> MetadataProxyClient::searchMovies(QString query, std::optional<int> year)
{
    // An implausible year is dropped and the search runs without it, so it does not reach the key
    // either.
    if (year && (*year < 1870 || *year > 2100))
        year.reset();
    QString key = query.trimmed().toLower();
    // "Dune " with 2021 gives the key "dune @2021", which keeps the results of different years
    // apart. The query itself is sent as it was typed.
    if (year && !key.isEmpty())
        key += QStringLiteral(" @") + QString::number(*year);
    return runSearch(QStringLiteral("search_movie"), query, key, year);
}

// Shared by both searches. An empty result can mean no hits or a ProxyException; to tell them
// apart, read the last error code, or searchErrorFor() with the prefixed key.
QCoro::Task<JsonList> MetadataProxyClient::runSearch(QString action, QString query, QString queryKey,
                                                     std::optional<int> year)
{
    const bool series = action == QLatin1String("search_series");
    const QString prefix = series ? QStringLiteral("ss:") : QStringLiteral("sm:");
    m_lastSearchErrorCode.reset();
    if (queryKey.isEmpty())
        co_return JsonList{};
    // Clears the error of an earlier try, so a key has an entry only if its latest search failed.
    // Error keys lack the language part: "ss:lost" here, "ss:eng:lost" in the result cache.
    m_searchErrors.remove(prefix + queryKey);
    if (!hasLetterOrDigit(queryKey)) {
        m_lastTriedLanguages.clear();
        co_return JsonList{};
    }
    // A name that was not valid text on disk reads with U+FFFD in place of its
    // bytes ("Am\uFFFDlie"): no title is spelt so, and the file it came from
    // cannot be found by that name to be renamed anyway.
    if (queryKey.contains(QChar::ReplacementCharacter)) {
        logTagged(QStringLiteral("PelProxy"), QStringLiteral("not searched: the name is not valid text: ") + query);
        m_lastTriedLanguages.clear();
        co_return JsonList{};
    }
    const QString cacheKey = prefix + QStringLiteral("eng:") + queryKey;
    if (const auto it = m_searches.constFind(cacheKey); it != m_searches.cend() && now() < it->expires) {
        // The tried languages belong to the latest search, so a cache hit has to restore them
        // along with the results.
        m_lastTriedLanguages = it->tried;
        const JsonList results = it->results;
        co_return results;
    }
    auto alive = m_alive;
    Json params = Json::object();
    params["query"] = query;
    if (year)
        params["year"] = *year;
    try {
        const Json answer = co_await request(action, std::move(params));
        if (!*alive)
            co_return JsonList{};
        JsonList results;
        for (const Json& r : jsonListMember(answer, "results"))
            if (r.is_object())
                results.append(adaptSearchResult(r));
        m_lastTriedLanguages =
            readTriedLanguages(answer.contains("tried_languages") ? answer["tried_languages"] : Json());
        // Empty result lists are cached as well, so a title without hits is not asked for again
        // for 30 minutes. Failures are not cached.
        m_searches.insert(cacheKey, SearchEntry{results, now().addSecs(std::chrono::seconds(kSearchLifetime).count()),
                                                m_lastTriedLanguages});
        co_return results;
    } catch (const ProxyException& e) {
        if (!*alive)
            co_return JsonList{};
        m_lastTriedLanguages.clear();
        // The service's refusal of a query without letters counts as no hits and leaves no error
        // code behind.
        if (e.code() == ProxyException::kQueryHasNoLetters)
            co_return JsonList{};
        logTagged(QStringLiteral("PelProxy"),
                  (series ? QStringLiteral("searchSeries failed: ") : QStringLiteral("searchMovies failed: ")) +
                      e.toString());
        m_lastSearchErrorCode = e.code();
        m_searchErrors.insert(prefix + queryKey, e.code());
        co_return JsonList{};
    }
}

// --- series and films

QCoro::Task<std::optional<Json>> MetadataProxyClient::getSeries(qint64 tvdbId, std::optional<QString> language)
{
    return getRecord(QStringLiteral("get_series"), QStringLiteral("series"), tvdbId, std::move(language));
}

QCoro::Task<std::optional<Json>> MetadataProxyClient::getMovie(qint64 tvdbId, std::optional<QString> language)
{
    return getRecord(QStringLiteral("get_movie"), QStringLiteral("movie"), tvdbId, std::move(language));
}

// Serves series and films alike, with the member name choosing the cache. Nothing comes back if
// the service answers with an error or without the record, and neither case is cached, so the next
// call asks again.
QCoro::Task<std::optional<Json>> MetadataProxyClient::getRecord(QString action, QString member, qint64 tvdbId,
                                                                std::optional<QString> language)
{
    const bool series = member == QLatin1String("series");
    QHash<QString, RecordEntry>& cache = series ? m_series : m_movies;
    const std::optional<QString> code = language ? normalizeLanguageCode(*language) : std::nullopt;
    // Without a usable language code the record is filed under "eng", so it shares the entry of an
    // explicit request for English.
    const QString key = QString::number(tvdbId) + u':' + code.value_or(QStringLiteral("eng"));
    if (const auto it = cache.constFind(key); it != cache.cend() && now() < it->expires) {
        const Json record = it->record;
        co_return record;
    }
    auto alive = m_alive;
    Json params = Json::object();
    params["tvdb_id"] = tvdbId;
    try {
        const Json answer = co_await request(action, withLanguageParam(params, code));
        if (!*alive)
            co_return std::nullopt;
        const std::optional<Json> record = jsonObjectMember(answer, member.toLatin1().constData());
        if (!record)
            co_return std::nullopt;
        (series ? m_series : m_movies)
            .insert(key, RecordEntry{*record, now().addSecs(std::chrono::seconds(kRecordLifetime).count())});
        co_return record;
    } catch (const ProxyException& e) {
        if (e.code() != ProxyException::kOffline)
            logTagged(QStringLiteral("PelProxy"),
                      (series ? QStringLiteral("getSeries(") : QStringLiteral("getMovie(")) + QString::number(tvdbId) +
                          QStringLiteral(") failed: ") + e.toString());
        co_return std::nullopt;
    }
}

// --- seasons

QCoro::Task<QString> MetadataProxyClient::seasonEpisodeLanguage(qint64 tvdbId, std::optional<QString> language)
{
    // The requested language comes first, then the client's own, then English.
    const QString base = firstLanguageCode(language.value_or(QString()), m_language).value_or(QStringLiteral("eng"));
    if (!m_preferOriginalTitles)
        co_return base;
    // Asking for original titles needs the series record first. getSeries answers from its cache
    // while the record is fresh, and if there is none or it names no usable language, the base
    // language stands.
    const std::optional<Json> series = co_await getSeries(tvdbId, base);
    if (series && series->contains("originalLanguage"))
        if (const auto original = normalizeLanguageCode((*series)["originalLanguage"]))
            co_return *original;
    co_return base;
}

// Tries the database row first, then a fetch already under way for the same season and language,
// and only then the service.
QCoro::Task<JsonList> MetadataProxyClient::getSeasonEpisodes(qint64 tvdbId, qint64 season,
                                                             std::optional<QString> language)
{
    auto alive = m_alive;
    const QString lang = co_await seasonEpisodeLanguage(tvdbId, language);
    if (!*alive)
        co_return JsonList{};
    std::shared_ptr<db::AppDatabase> database = m_setup.database;
    const std::optional<db::ProxySeasonCache> row = co_await database->proxySeasonCache(tvdbId, season, lang);
    if (!*alive)
        co_return JsonList{};
    if (row && now() <= row->expiresAt)
        co_return parseCachedEpisodes(row->dataJson);

    const QString key = QString::number(tvdbId) + u':' + QString::number(season) + u':' + lang;
    // Between this test and the insert below nothing suspends, so two callers cannot both start a
    // fetch for one key.
    if (const auto it = m_seasonFetches.constFind(key); it != m_seasonFetches.cend()) {
        const QFuture<JsonList> running = *it;
        const JsonList shared = co_await running;
        co_return shared;
    }
    auto promise = std::make_shared<QPromise<JsonList>>();
    promise->start();
    m_seasonFetches.insert(key, promise->future());
    JsonList result;
    std::exception_ptr failure;
    try {
        result = co_await fetchSeasonEpisodes(tvdbId, season, lang);
    } catch (...) {
        failure = std::current_exception();
    }
    // Removed before the promise is finished, so callers that resume and ask again do not join a
    // fetch that is over. The table is a member and must not be touched once the client has ended.
    if (*alive)
        m_seasonFetches.remove(key);
    if (failure) {
        // Callers waiting on the shared future get the same exception as the one that ran the
        // fetch.
        promise->setException(failure);
        promise->finish();
        std::rethrow_exception(failure);
    }
    promise->addResult(result);
    promise->finish();
    co_return result;
}

// Takes its texts by value, because the frame outlives the caller's temporaries while the database
// is written. The local pointer keeps the database alive for the same time.
QCoro::Task<> MetadataProxyClient::saveSeasonRow(qint64 tvdbId, qint64 season, QString language, QString dataJson,
                                                 std::chrono::seconds lifetime)
{
    db::ProxySeasonCache row;
    row.tvdbId = tvdbId;
    row.season = season;
    row.dataJson = dataJson;
    row.cachedAt = now();
    row.expiresAt = now().addSecs(lifetime.count());
    row.language = language;
    std::shared_ptr<db::AppDatabase> database = m_setup.database;
    co_await database->upsertProxySeasonCache(row);
}

// Fetches one season and stores its normalised episodes. A ProxyException yields an empty list,
// and of these failures only "not found" is remembered.
QCoro::Task<JsonList> MetadataProxyClient::fetchSeasonEpisodes(qint64 tvdbId, qint64 season, QString language)
{
    auto alive = m_alive;
    Json params = Json::object();
    params["tvdb_id"] = tvdbId;
    params["season"] = season;
    QString code;
    try {
        const Json answer = co_await request(QStringLiteral("get_season"), withLanguageParam(params, language));
        if (!*alive)
            co_return JsonList{};
        JsonList episodes;
        Json stored = Json::array();
        for (const Json& e : jsonListMember(answer, "episodes")) {
            if (!e.is_object())
                continue;
            episodes.append(normalizeEpisodeRecord(e, season));
            stored.push_back(episodes.back());
        }
        // The row keeps the normalised episodes rather than the raw answer, so a later read from
        // the database starts from the same records.
        co_await saveSeasonRow(tvdbId, season, language, QString::fromUtf8(dumpJson(stored, -1)),
                               std::chrono::seconds(kSeasonLifetime));
        co_return episodes;
    } catch (const ProxyException& e) {
        if (!*alive)
            co_return JsonList{};
        code = e.code();
        if (code != ProxyException::kNotFound && code != ProxyException::kOffline)
            logTagged(QStringLiteral("PelProxy"),
                      QStringLiteral("getSeasonEpisodes(%1, %2) failed: ").arg(tvdbId).arg(season) + e.toString());
    }
    // Done after the handler, since co_await is not allowed inside it. The stored empty list
    // answers further calls for an hour, and a failure to save it is ignored because the result is
    // empty either way.
    if (code == ProxyException::kNotFound) {
        try {
            co_await saveSeasonRow(tvdbId, season, language, QStringLiteral("[]"),
                                   std::chrono::seconds(kMissingSeasonLifetime));
        } catch (...) {
        }
    }
    co_return JsonList{};
}

QCoro::Task<std::optional<Json>> MetadataProxyClient::getSeasonEpisode(qint64 tvdbId, qint64 season, qint64 episode,
                                                                       std::optional<QString> language)
{
    const JsonList episodes = co_await getSeasonEpisodes(tvdbId, season, std::move(language));
    // Entries whose number is missing or not an integer are passed over; of several with the same
    // number the first wins.
    for (const Json& e : episodes)
        if (e.contains("episode_number") && e["episode_number"].is_number_integer() &&
            e["episode_number"].get<qint64>() == episode)
            co_return e;
    co_return std::nullopt;
}

// Takes pairs of (season, series id), while the keys of the result are "series id:season". Rows
// are read and stored as English. A season reported with an error maps to an empty list; one whose
// chunk failed has no entry at all, which lets the caller tell the two apart.
QCoro::Task<QHash<QString, JsonList>> MetadataProxyClient::getSeasonsBatch(QList<QPair<qint64, qint64>> pairs)
{
    auto alive = m_alive;
    std::shared_ptr<db::AppDatabase> database = m_setup.database;
    QHash<QString, JsonList> out;
    QList<QPair<qint64, qint64>> toFetch;  // (season, tvdb id)
    QSet<QString> seen;
    for (const auto& pair : std::as_const(pairs)) {
        const QString key = seasonKey(pair.second, pair.first);
        // A repeated pair would otherwise be read and requested twice.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const std::optional<db::ProxySeasonCache> row =
            co_await database->proxySeasonCache(pair.second, pair.first, QStringLiteral("eng"));
        if (!*alive)
            co_return out;
        if (!row || now() > row->expiresAt)
            toFetch.append(pair);
        else
            out.insert(key, parseCachedEpisodes(row->dataJson));
    }
    int notFound = 0;
    // 45 missing seasons go out as chunks of 20, 20 and 5.
    for (qsizetype start = 0; start < toFetch.size(); start += kBatchChunk) {
        Json requests = Json::array();
        for (qsizetype i = start; i < std::min<qsizetype>(start + kBatchChunk, toFetch.size()); ++i) {
            Json r = Json::object();
            r["tvdb_id"] = toFetch[i].second;
            r["season"] = toFetch[i].first;
            requests.push_back(std::move(r));
        }
        Json params = Json::object();
        params["requests"] = std::move(requests);
        Json answer;
        try {
            answer = co_await request(QStringLiteral("get_seasons_batch"), std::move(params));
        } catch (const ProxyException& e) {
            if (!*alive)
                co_return out;
            if (e.code() != ProxyException::kOffline)
                logTagged(QStringLiteral("PelProxy"), QStringLiteral("getSeasonsBatch chunk failed: ") + e.toString());
            // A failed chunk does not stop the ones after it. A transport error is not caught here
            // and ends the whole batch.
            continue;
        }
        if (!*alive)
            co_return out;
        QList<db::ProxySeasonCache> rows;
        for (const Json& member : jsonListMember(answer, "results")) {
            if (!member.is_object())
                continue;
            const auto id = member.find("tvdb_id");
            const auto season = member.find("season");
            // Without both numbers a result cannot be matched to a request, so the batch is given
            // up. The rows of this chunk are written only after the loop, so none of them has been
            // stored yet.
            if (id == member.end() || season == member.end() || !id->is_number_integer() ||
                !season->is_number_integer())
                throw MalformedAnswer(QStringLiteral("a batch result lacks an integer tvdb_id or season"));
            const QString key = seasonKey(id->get<qint64>(), season->get<qint64>());
            // Seasons with an error are not written to the database and will be requested again by
            // the next batch.
            if (const auto error = member.find("error"); error != member.end() && !error->is_null()) {
                out.insert(key, JsonList{});
                ++notFound;
                continue;
            }
            JsonList episodes;
            Json stored = Json::array();
            for (const Json& e : jsonListMember(member, "episodes")) {
                if (!e.is_object())
                    continue;
                episodes.append(normalizeEpisodeRecord(e, season->get<qint64>()));
                stored.push_back(episodes.back());
            }
            out.insert(key, episodes);
            db::ProxySeasonCache row;
            row.tvdbId = id->get<qint64>();
            row.season = season->get<qint64>();
            row.dataJson = QString::fromUtf8(dumpJson(stored, -1));
            row.cachedAt = now();
            row.expiresAt = now().addSecs(std::chrono::seconds(kSeasonLifetime).count());
            row.language = QStringLiteral("eng");
            rows.append(row);
        }
        for (db::ProxySeasonCache& row : rows) {
            co_await database->upsertProxySeasonCache(row);
            if (!*alive)
                co_return out;
        }
    }
    if (notFound > 0)
        logTagged(QStringLiteral("PelProxy"),
                  QStringLiteral("get_seasons_batch: %1 season(s) not found (skipped)").arg(notFound));
    co_return out;
}

// --- names

std::optional<DisplayChoice> MetadataProxyClient::pickDisplayName(const std::optional<Json>& record,
                                                                  const QString& language) const
{
    // The qualifier selects the free function; the bare name would find this method.
    return pel::pickDisplayName(record, language, m_preferOriginalTitles);
}

QString MetadataProxyClient::displayNameOf(const Json& record) const
{
    if (const auto choice = pickDisplayName(record, m_language))
        return choice->name;
    return jsonNameOrTitle(record);
}

// With original titles preferred this is false for each record; otherwise a record without a
// trusted name in the client's language leaves the existing name in place.
bool MetadataProxyClient::shouldKeepExistingName(const Json& record) const
{
    return !m_preferOriginalTitles && lacksTrustedName(record, m_language);
}

ProxyException::ProxyException(QString code, QString message, std::optional<ProxyErrorInfo> info)
    : PelError(QLatin1String("ProxyException(") + code + QLatin1String("): ") + message),
      m_code(std::move(code)),
      m_message(std::move(message)),
      m_info(std::move(info))
{}

ProxyException ProxyException::offline()
{
    return {kOffline, QStringLiteral("Offline mode — network call blocked")};
}

ProxyException ProxyException::circuitOpen()
{
    return {kCircuitOpen, QStringLiteral("Hosted metadata paused after repeated failures — retrying shortly.")};
}

ProxyException ProxyException::authUnavailable()
{
    return {kAuthUnavailable, QStringLiteral("Sign-in service is busy — try again in a minute")};
}

ProxyException ProxyException::badResponse(int httpStatus, const QString& answerType)
{
    return {kBadResponse, QLatin1String("The metadata service sent an answer that could not be read (HTTP ") +
                              QString::number(httpStatus) + QLatin1String(", ") + answerType + QLatin1Char(')')};
}

}  // namespace pel
