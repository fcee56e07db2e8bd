// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/clients/MediaServerConnection.h"

#include "core/log/Log.h"
#include "core/net/HttpTransportError.h"

namespace pel::servers {

using namespace jsonread;

// Reads a Tautulli server through its one /api/v2 endpoint, where the cmd parameter picks the
// operation and the API key travels in the query. Searches, sessions, episodes and the library
// list go through callTautulli, which unwraps the response envelope and turns a failed call into
// an empty optional. The library item listing pages by itself and parses in a pool, and the
// connection test leaves its failure in m_lastError for the caller. Match fixing and library
// refreshes are answered with false.
TautulliConnection::TautulliConnection(QString baseUrl, QString token, ServerConnectionSettings settings)
    : MediaServerConnection(QStringLiteral("tautulli"), QStringLiteral("[TautulliConnection] "), std::move(baseUrl),
                            std::move(token), std::move(settings), {})
{}

namespace {
// Each level is checked for presence and type before the next lookup, as indexing a const object
// by a missing key is not allowed and get throws on another type. An answer that is a bare list,
// or whose result is "error", simply gives false.
bool isSuccess(const Json& answer)
{
    return answer.is_object() && answer.contains("response") && answer["response"].is_object() &&
           answer["response"].contains("result") && answer["response"]["result"].is_string() &&
           answer["response"]["result"].get<std::string>() == "success";
}

// Tautulli answers a refused call (an unknown command, a wrong API key) with
// HTTP 400 and its usual envelope: the envelope of such a failure, if any.
std::optional<Json> refusalEnvelope(const std::exception_ptr& error)
{
    // Rethrowing is the way to look at an exception_ptr by type. A timeout or any other exception
    // ends in the catch-all and gives nullopt, which tells the caller to treat it as an ordinary
    // failure.
    try {
        std::rethrow_exception(error);
    } catch (const net::HttpTransportError& e) {
        if (!e.response() || e.status() != 400)
            return std::nullopt;
        std::optional<Json> answer = parseJson(e.response()->body);
        // A 400 whose body has no response object is not taken for a refusal and stays a transport
        // error.
        if (answer && answer->is_object() && answer->contains("response") && (*answer)["response"].is_object())
            return answer;
    } catch (...) {
    }
    return std::nullopt;
}

// Accepts any JSON: without an envelope or a message the result is a null string, which
// testConnection replaces by a text of its own.
QString messageOf(const Json& answer)
{
    if (answer.is_object() && answer.contains("response") && answer["response"].is_object())
        return textOf(answer["response"], "message").value_or(QString());
    return QString();
}

// Goes by the wording, in any letter case: "Invalid apikey" and "Invalid API key" both count.
bool isKeyRefusal(const QString& message)
{
    const QString lower = message.toLower();
    return lower.contains(QLatin1String("apikey")) || lower.contains(QLatin1String("api key"));
}

// The list under data.<key> of a response (missing counts as empty).
Json dataList(const Json& response, const char* key)
{
    // The response expected here is the inner object that callTautulli returns, not the whole
    // envelope.
    if (!response.contains("data") || response["data"].is_null())
        return Json::array();
    return listOf(response["data"], key);
}
}  // namespace

QueryItems TautulliConnection::commandQuery(const QString& command, const QueryItems& parameters) const
{
    QueryItems query{{QStringLiteral("apikey"), token()},
                     {QStringLiteral("cmd"), command},
                     {QStringLiteral("output_format"), QStringLiteral("json")}};
    // A parameter whose name is already in the query replaces that value in place, so no name is
    // sent twice. This covers the three defaults as well as repeats within parameters: start=0
    // followed by start=1000 leaves a single start=1000.
    for (const auto& p : parameters) {
        bool replaced = false;
        for (auto& q : query)
            if (q.first == p.first) {
                q.second = p.second;
                replaced = true;
            }
        if (!replaced)
            query.append(p);
    }
    return query;
}

void TautulliConnection::logCallFailure(const QString& command, const std::exception_ptr& error) const
{
    QString text;
    if (const std::optional<Json> refusal = refusalEnvelope(error)) {
        // The message is the server's own text, so it is scrubbed before it can reach the log.
        const QString message = scrub(messageOf(*refusal));
        text = isKeyRefusal(message) ? QStringLiteral("the API key was rejected (") + message + u')'
                                     : QStringLiteral("refused: ") + message;
    } else {
        text = errorTextOf(error);
    }
    logTagged(QStringLiteral("Tautulli"), command + QStringLiteral(" error: ") + text);
}

// Returns the inner response object, or nullopt for every kind of failure, so callers cannot tell
// a refusal from an outage. The arguments are taken by value because the coroutine still needs
// them after it has been suspended.
QCoro::Task<std::optional<Json>> TautulliConnection::callTautulli(QString command, QueryItems parameters)
{
    const QueryItems query = commandQuery(command, parameters);
    try {
        const Json answer = co_await getJson(QStringLiteral("/api/v2"), query);
        // A response of the wrong type is thrown so that the catch below logs it as a format
        // problem; an answer with no response at all goes on to isSuccess and ends as nullopt.
        if (answer.is_object() && answer.contains("response") && !answer["response"].is_object())
            throw ServerFormatError(QStringLiteral("response is not an object"));
        if (!isSuccess(answer))
            co_return std::nullopt;
        co_return answer["response"];
    } catch (...) {
        logCallFailure(command, std::current_exception());
        co_return std::nullopt;
    }
}

QCoro::Task<QList<MediaServerItem>> TautulliConnection::searchShows(QString query)
{
    QList<MediaServerItem> out;
    const QueryItems params{{QStringLiteral("query"), query}};
    const std::optional<Json> response = co_await callTautulli(QStringLiteral("search"), params);
    if (!response)
        co_return out;
    // Starts as an empty object so that an answer without data or results_list passes through the
    // same two loops as a search without hits.
    Json results = Json::object();
    if (response->contains("data") && (*response)["data"].is_object() && (*response)["data"].contains("results_list"))
        results = (*response)["data"]["results_list"];
    // Shows first, then films.
    for (const Json& e : listOf(results, "show"))
        out.append(tautulliSearchResultFromJson(e));
    for (const Json& e : listOf(results, "movie"))
        out.append(tautulliSearchResultFromJson(e));
    co_return out;
}

QCoro::Task<QList<MediaServerActivity>> TautulliConnection::getActivities()
{
    QList<MediaServerActivity> out;
    const std::optional<Json> response = co_await callTautulli(QStringLiteral("get_activity"));
    if (!response)
        co_return out;
    // All or nothing: one unreadable session discards those already read, unlike getLibraryItems,
    // which keeps its earlier rows.
    try {
        for (const Json& e : dataList(*response, "sessions"))
            out.append(tautulliSessionFromJson(e));
    } catch (...) {
        log(QStringLiteral("getActivities failed: ") + errorTextOf(std::current_exception()));
        co_return QList<MediaServerActivity>();
    }
    co_return out;
}

QCoro::Task<QList<MediaServerItem>> TautulliConnection::getShowEpisodes(QString showId, std::optional<int> season)
{
    QList<MediaServerItem> out;
    const QueryItems showKey{{QStringLiteral("rating_key"), showId},
                             {QStringLiteral("media_type"), QStringLiteral("show")}};
    // Walks two levels, as the children of a show are its seasons and the children of a season its
    // episodes. A show with five seasons takes six calls, or two when one season is asked for.
    const std::optional<Json> show = co_await callTautulli(QStringLiteral("get_children_metadata"), showKey);
    if (!show)
        co_return out;
    const Json seasons = dataList(*show, "children_list");
    for (const Json& s : seasons) {
        const std::optional<qint64> index = integerOf(s, "media_index");
        // The test is on whether a season was given, not on its number, so season 0 can be asked
        // for. An entry without a media_index never matches a requested season, but is kept when
        // all are wanted.
        if (season && index != std::optional<qint64>(*season))
            continue;
        const QString key = textOf(s, "rating_key").value_or(QString());
        if (key.isEmpty())
            continue;
        const QueryItems seasonKey{{QStringLiteral("rating_key"), key},
                                   {QStringLiteral("media_type"), QStringLiteral("season")}};
        const std::optional<Json> episodes = co_await callTautulli(QStringLiteral("get_children_metadata"), seasonKey);
        // A season that cannot be fetched is left out while the others are still listed.
        if (!episodes)
            continue;
        for (const Json& e : dataList(*episodes, "children_list"))
            out.append(tautulliEpisodeFromJson(e));
    }
    co_return out;
}

namespace tautulli_detail {
// One page read on a pool thread: the rows read before an unreadable one too.
struct ListedRows {
    TautulliPage page;
    QList<MediaServerItem> rows;
    // Null when the whole page was read. The exception travels as a value because throwing it out
    // of the pool function would lose the rows beside it.
    std::exception_ptr error;
};
}  // namespace tautulli_detail

QCoro::Task<QList<MediaServerItem>> TautulliConnection::getLibraryItems(QString libraryId)
{
    QList<MediaServerItem> out;
    // The flag belongs to the connection object, so the note is logged on its first listing and
    // not again.
    if (!m_toldNoPaths) {
        m_toldNoPaths = true;
        log(QStringLiteral("library rows carry no file paths: Tautulli items cannot be matched to files by path"));
    }
    const QString command = QStringLiteral("get_library_media_info");
    constexpr qint64 pageSize = 1000;
    PagingState paging;
    for (;;) {
        const QueryItems params{{QStringLiteral("section_id"), libraryId},
                                {QStringLiteral("length"), QString::number(pageSize)},
                                {QStringLiteral("start"), QString::number(paging.offset)},
                                {QStringLiteral("refresh"), QStringLiteral("false")}};
        TautulliPage page;
        try {
            // The raw body is fetched rather than parsed JSON, so that reading up to 1000 rows
            // happens in the pool and not on the awaiting thread.
            QByteArray body = co_await getBody(QStringLiteral("/api/v2"), commandQuery(command, params));
            // The rows read before an unreadable one are kept, as the
            // listing gives what it could read.
            std::function<tautulli_detail::ListedRows(const QByteArray&)> parse = [](const QByteArray& pageBody) {
                tautulli_detail::ListedRows got;
                try {
                    got.page = readTautulliPage(
                        pageBody, [&got](const Json& row) { got.rows.append(tautulliItemFromJson(row)); });
                } catch (...) {
                    got.error = std::current_exception();
                }
                return got;
            };
            tautulli_detail::ListedRows got = co_await readInPool(std::move(body), std::move(parse));
            // The rows must be taken over before the error is rethrown, since the catch below ends
            // the listing.
            out.append(std::move(got.rows));
            if (got.error)
                std::rethrow_exception(got.error);
            page = got.page;
        } catch (...) {
            // A failure on a later page keeps the pages before it, so the caller may get a partial
            // list with the log line as the only sign.
            logCallFailure(command, std::current_exception());
            break;
        }
        if (!page.success || !advancePage(paging, page, pageSize, maxListingPages()))
            break;
    }
    // Marks a listing that reached the page ceiling and may therefore be cut short.
    if (paging.pages >= maxListingPages())
        log(QStringLiteral("library listing stopped after %1 pages").arg(maxListingPages()));
    co_return out;
}

QCoro::Task<QList<MediaServerLibrary>> TautulliConnection::getLibraries()
{
    QList<MediaServerLibrary> out;
    const std::optional<Json> response = co_await callTautulli(QStringLiteral("get_libraries"));
    if (!response)
        co_return out;
    Json rows = Json::array();
    if (response->contains("data") && !(*response)["data"].is_null()) {
        // This throw lies outside any try block, so it reaches the awaiter, whereas a failed call,
        // or data that is absent or null, gives an empty list.
        if (!(*response)["data"].is_array())
            throw ServerFormatError(QStringLiteral("library list is not a list"));
        rows = (*response)["data"];
    }
    for (const Json& row : rows)
        out.append(tautulliLibraryFromJson(row));
    co_return out;
}

QCoro::Task<bool> TautulliConnection::fixMatch(QString, QString, QString, std::optional<qint64>, std::optional<qint64>)
{
    log(QStringLiteral("fixMatch not supported — use PlexConnection"));
    co_return false;
}

QCoro::Task<bool> TautulliConnection::refreshLibrary()
{
    log(QStringLiteral("refreshLibrary not supported — use PlexConnection"));
    co_return false;
}

QCoro::Task<std::optional<MediaServerInfo>> TautulliConnection::getServerInfo()
{
    co_return std::nullopt;
}

QCoro::Task<bool> TautulliConnection::testConnection()
{
    // Cleared first, so that m_lastError is null after a true result and holds the reason after a
    // false one.
    m_lastError = nullptr;
    try {
        const QueryItems query{{QStringLiteral("apikey"), token()},
                               {QStringLiteral("cmd"), QStringLiteral("arnold")},
                               {QStringLiteral("output_format"), QStringLiteral("json")}};
        Json answer;
        // A refused key comes as HTTP 400, which getJson throws. Turning it back into an answer
        // lets the message test below handle it like a refusal sent with a normal status; any
        // other error is rethrown to the outer catch.
        try {
            answer = co_await getJson(QStringLiteral("/api/v2"), query);
        } catch (...) {
            std::optional<Json> refusal = refusalEnvelope(std::current_exception());
            if (!refusal)
                throw;
            answer = std::move(*refusal);
        }
        if (isSuccess(answer))
            co_return true;
        const QString message = scrub(messageOf(answer));
        if (isKeyRefusal(message))
            m_lastError = std::make_exception_ptr(ServerAuthRejectedError(message));
        else
            m_lastError = std::make_exception_ptr(ServerFormatError(
                message.isEmpty() ? QStringLiteral("Server replied but not with a Tautulli response") : message));
        co_return false;
    } catch (...) {
        m_lastError = std::current_exception();
        co_return false;
    }
}

}  // namespace pel::servers
