// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/patterns/PatternAssist.h"

#include "core/net/HttpClient.h"
#include "core/regex/EcmaRegex.h"
#include "core/settings/OnlineMode.h"
#include "core/settings/PreferencesAccess.h"
#include "library/parse/EmbeddedTags.h"

#include <QRegularExpression>
#include <QUrl>

namespace pel {

namespace pattern_assist_detail {

constexpr qsizetype kMaxTaskLength = 4000;
constexpr qsizetype kMaxEchoedReply = 200;

QString reasonPhrase(int status)
{
    switch (status) {
        case 400: return QStringLiteral("Bad Request");
        case 402: return QStringLiteral("Payment Required");
        case 403: return QStringLiteral("Forbidden");
        case 405: return QStringLiteral("Method Not Allowed");
        case 408: return QStringLiteral("Request Timeout");
        case 413: return QStringLiteral("Payload Too Large");
        case 415: return QStringLiteral("Unsupported Media Type");
        case 422: return QStringLiteral("Unprocessable Entity");
        case 429: return QStringLiteral("Too Many Requests");
        case 500: return QStringLiteral("Internal Server Error");
        case 501: return QStringLiteral("Not Implemented");
        case 502: return QStringLiteral("Bad Gateway");
        case 503: return QStringLiteral("Service Unavailable");
        case 504: return QStringLiteral("Gateway Timeout");
        default: return QStringLiteral("Unexpected status");
    }
}

// The reply text of a chat-completion answer, or nothing.
std::optional<QString> replyText(const net::HttpResponse& response)
{
    const auto json = parseJson(response.body);
    if (!json || !json->is_object())
        return std::nullopt;
    const auto choices = json->find("choices");
    if (choices == json->end() || !choices->is_array() || choices->empty())
        return std::nullopt;
    const Json& first = (*choices)[0];
    if (!first.is_object())
        return std::nullopt;
    const auto message = first.find("message");
    if (message == first.end() || !message->is_object())
        return std::nullopt;
    const auto content = message->find("content");
    if (content == message->end() || !content->is_string())
        return std::nullopt;
    return fromJson(*content);
}

struct Exchange {
    std::optional<net::HttpResponse> response;
    std::exception_ptr failure;
};

QCoro::Task<Exchange> post(QList<QSslCertificate> cas, QString apiKey, QString endpoint, Json body,
                           std::chrono::milliseconds connect, std::chrono::milliseconds receive)
{
    net::HttpClientOptions options;
    options.extraCaCertificates = cas;
    options.timeouts.connect = connect;
    options.timeouts.receive = receive;
    // Every hop meets the same endpoint rule as the address typed in.
    options.hopCheck = [](const QUrl& url) -> std::optional<QString> {
        if (isAllowedChatEndpointUrl(url.toString()))
            return std::nullopt;
        return QStringLiteral("not an allowed chat endpoint");
    };
    net::HttpClient client(options);
    net::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(endpoint.trimmed());
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    if (!apiKey.isEmpty())
        request.setBearerToken(apiKey);
    request.body = dumpJson(body, -1);
    request.maxBodyBytes = 4 * 1024 * 1024;
    Exchange out;
    try {
        out.response = co_await client.send(std::move(request));
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}

RenameRule gatedSuggestionRule(const Json& element)
{
    // Model replies are outside text: cleaned, cut and pattern-checked like stored rules.
    try {
        return RenameRule::fromJson(RenameRule::fromSuggestionJson(element).toJson());
    } catch (const RenameRuleFormatError&) {
        return RenameRule::fromSuggestionJson(Json::object());
    }
}

QString explanationOf(const Json& element, const QString& fallback)
{
    const auto it = element.find("explanation");
    if (it == element.end() || it->is_null())
        return fallback;
    const QString text = it->is_string() ? fromJson(*it) : QString::fromStdString(it->dump());
    return clampRuleText(text, 500);
}

}  // namespace pattern_assist_detail

bool isAllowedChatEndpointUrl(const QString& endpoint)
{
    const QUrl url(endpoint.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

QString patternAssistSystemMessage()
{
    return patternAssistGuardText() + QStringLiteral("\n\n") + patternAssistRenamingText();
}

QString refineMessage(const QString& refinement)
{
    QString text = refinement;
    if (text.size() > pattern_assist_detail::kMaxTaskLength)
        text = text.left(pattern_assist_detail::kMaxTaskLength) + QStringLiteral("\u2026");
    return cleanLlmPromptText(text);
}

QString renameTaskMessage(const QString& task)
{
    return QStringLiteral("Rename task: ") + refineMessage(task);
}

Json chatMessage(const QString& role, const QString& content)
{
    Json m = Json::object();
    m["role"] = role;
    m["content"] = content;
    return m;
}

PatternAssist::PatternAssist(Setup setup) : m_setup(std::move(setup)) {}

bool PatternAssist::online() const
{
    return !m_setup.preferences || onlineModeOn(*m_setup.preferences);
}

PatternSuggestion PatternAssist::errorSuggestion(const QString& text)
{
    PatternSuggestion s;
    s.label = text;
    s.rule = makeRule(RenameRuleType::regexReplace, RenameRuleScope::filenameOnly, {}, {});
    s.confidence = 0;
    s.source = QStringLiteral("llm");
    return s;
}

QCoro::Task<std::optional<QString>> PatternAssist::testConnection(QString apiKey, QString endpoint, QString model)
{
    if (!online())
        co_return QStringLiteral("Offline mode is enabled \u2014 LLM calls are blocked");
    if (!isAllowedChatEndpointUrl(endpoint))
        co_return QStringLiteral("LLM endpoint must be an https:// URL");
    Json body = Json::object();
    body["model"] = model;
    Json messages = Json::array();
    messages.push_back(chatMessage(QStringLiteral("user"), QStringLiteral("Reply with just the word \"ok\".")));
    body["messages"] = messages;
    body["temperature"] = 0;
    body["max_tokens"] = 10;
    const pattern_assist_detail::Exchange ex =
        co_await pattern_assist_detail::post(m_setup.extraCaCertificates, apiKey, endpoint, std::move(body),
                                             m_setup.timeouts.testConnect, m_setup.timeouts.testReceive);
    if (ex.failure) {
        try {
            std::rethrow_exception(ex.failure);
        } catch (const net::HttpTransportError& e) {
            using Ty = net::HttpTransportError::Type;
            if (e.type() == Ty::connectionTimeout)
                co_return QStringLiteral("Connection timed out");
            if (e.type() == Ty::connectionError)
                co_return QStringLiteral("Cannot connect to endpoint");
            co_return QStringLiteral("Connection error: ") + e.toString();
        } catch (const PelError& e) {
            co_return QStringLiteral("Error: ") + e.toString();
        } catch (const std::exception& e) {
            co_return QStringLiteral("Error: ") + QString::fromUtf8(e.what());
        }
    }
    const int status = ex.response->status;
    if (status == 401)
        co_return QStringLiteral("Authentication failed \u2014 check API key");
    if (status == 404)
        co_return QStringLiteral("Model \"") + model + QStringLiteral("\" not found");
    if (status < 200 || status >= 300)
        co_return QStringLiteral("HTTP %1: %2").arg(status).arg(pattern_assist_detail::reasonPhrase(status));
    if (!pattern_assist_detail::replyText(*ex.response))
        co_return QStringLiteral("No response from model");
    co_return std::nullopt;
}

QCoro::Task<QList<PatternSuggestion>> PatternAssist::suggest(QString apiKey, QString task, QString endpoint,
                                                             QString model, QList<Json> history)
{
    if (!online())
        co_return QList<PatternSuggestion>{};
    if (!isAllowedChatEndpointUrl(endpoint))
        co_return QList<PatternSuggestion>{errorSuggestion(QStringLiteral("LLM endpoint must be an https:// URL"))};
    Json messages = Json::array();
    messages.push_back(chatMessage(QStringLiteral("system"), patternAssistSystemMessage()));
    for (const Json& m : history)
        messages.push_back(m);
    messages.push_back(chatMessage(QStringLiteral("user"), renameTaskMessage(task)));
    Json body = Json::object();
    body["model"] = model;
    body["messages"] = messages;
    body["temperature"] = 0.3;
    body["max_tokens"] = 1200;
    const pattern_assist_detail::Exchange ex =
        co_await pattern_assist_detail::post(m_setup.extraCaCertificates, apiKey, endpoint, std::move(body),
                                             m_setup.timeouts.suggestConnect, m_setup.timeouts.suggestReceive);
    if (ex.failure) {
        try {
            std::rethrow_exception(ex.failure);
        } catch (const net::HttpTransportError& e) {
            using Ty = net::HttpTransportError::Type;
            if (e.type() == Ty::connectionTimeout || e.type() == Ty::receiveTimeout)
                co_return QList<PatternSuggestion>{errorSuggestion(
                    QStringLiteral("AI request timed out \u2014 check your endpoint and network connection"))};
        } catch (...) {
        }
        co_return QList<PatternSuggestion>{};
    }
    const int status = ex.response->status;
    if (status == 401)
        co_return QList<PatternSuggestion>{
            errorSuggestion(QStringLiteral("Authentication failed \u2014 check your API key in Settings"))};
    if (status == 404)
        co_return QList<PatternSuggestion>{
            errorSuggestion(QStringLiteral("Model not found \u2014 check the model name in Settings"))};
    if (status < 200 || status >= 300)
        co_return QList<PatternSuggestion>{};
    const auto reply = pattern_assist_detail::replyText(*ex.response);
    if (!reply)
        co_return QList<PatternSuggestion>{};
    co_return parseReply(*reply);
}

QList<PatternSuggestion> PatternAssist::parseReply(const QString& reply)
{
    QString text = reply.trimmed();
    if (text.contains(QLatin1String("```"))) {
        static const QRegularExpression fence(QStringLiteral("```\\w*\\n?"));
        text.remove(fence);
        text.remove(QStringLiteral("```"));
        text = text.trimmed();
    }
    QList<PatternSuggestion> out;
    const auto json = parseJson(text);
    bool failed = !json.has_value();
    if (json) {
        const Json list = json->is_array() ? *json : Json::array({*json});
        for (const Json& element : list) {
            if (!element.is_object())
                continue;
            const auto rules = element.find("rules");
            if (rules != element.end() && rules->is_array() && !rules->empty()) {
                QList<RenameRule> read;
                for (const Json& r : *rules)
                    if (r.is_object())
                        read.append(pattern_assist_detail::gatedSuggestionRule(r));
                if (read.isEmpty())
                    continue;
                PatternSuggestion s;
                s.label = pattern_assist_detail::explanationOf(element, QStringLiteral("AI suggestion (multi-step)"));
                s.rule = read.takeFirst();
                if (!read.isEmpty())
                    s.followingRules = read;
                s.confidence = 0.8;
                s.source = QStringLiteral("llm");
                out.append(s);
            } else {
                PatternSuggestion s;
                s.label = pattern_assist_detail::explanationOf(element, QStringLiteral("AI suggestion"));
                s.rule = pattern_assist_detail::gatedSuggestionRule(element);
                s.confidence = 0.75;
                s.source = QStringLiteral("llm");
                out.append(s);
            }
        }
    }
    if (failed && !text.isEmpty() && text.size() < pattern_assist_detail::kMaxEchoedReply) {
        PatternSuggestion s =
            errorSuggestion(QStringLiteral("AI response (could not parse): ") + clampRuleText(text, 200));
        out.append(s);
    }
    return out;
}

}  // namespace pel
