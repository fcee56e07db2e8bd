// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FakeMetadataService.h"

namespace pel::test {

namespace {
// Answers the metadata webhook from maps that the setters fill, through one POST route on a
// loopback HTTP server. The action in a request picks the map, and what it holds goes back as
// JSON, or a failure answer when a record or season is not there. An outage answer, while set,
// replaces that lookup. Apart from this, each received request adds a time to a list, which
// calls() pairs by position with the server's own request log, so the two have to grow in step.
FakeHttpServer::Listen onSecondLoopback(const TestTls* tls)
{
    FakeHttpServer::Listen l;
    l.address = QHostAddress(QStringLiteral("127.0.0.2"));
    l.tls = tls;
    return l;
}
}  // namespace

FakeMetadataService::FakeMetadataService(const TestTls* tls) : m_server(onSecondLoopback(tls))
{
    m_server.route("POST", kPath, [this](const FakeHttpServer::Recorded& r) {
        if (m_outage)
            return *m_outage;
        const auto request = parseJson(r.body);
        // A body that does not parse becomes an empty object, whose missing action ends in the 400
        // "unknown_action" answer.
        return answer(request.value_or(Json::object()));
    });
    // Timed from the server's signal and not in the route handler, because a queued answer is
    // served ahead of that handler. The clock is looked up at each request, so one set after
    // construction still counts.
    QObject::connect(&m_server, &FakeHttpServer::requestReceived,
                     [this] { m_times.append(m_clock ? m_clock() : QDateTime::currentDateTimeUtc()); });
}

FakeHttpServer::Answer FakeMetadataService::okAnswer(const Json& body)
{
    FakeHttpServer::Answer a;
    a.status = 200;
    a.body = dumpJson(body, -1);
    return a;
}

FakeHttpServer::Answer FakeMetadataService::failure(int status, const QString& error, const QString& detail, Json extra)
{
    Json body = Json::object();
    body["ok"] = false;
    body["error"] = error;
    if (!detail.isEmpty())
        body["detail"] = detail;
    // Copied last, so an extra field replaces one of the same name set above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body[it.key()] = it.value();
    FakeHttpServer::Answer a = okAnswer(body);
    a.status = status;
    return a;
}

// The bytes go out as given, without passing through the JSON writer, so a test can send a
// malformed or cut-off body.
FakeHttpServer::Answer FakeMetadataService::raw(int status, const QByteArray& body, const QByteArray& contentType)
{
    FakeHttpServer::Answer a;
    a.status = status;
    a.body = body;
    a.contentType = contentType;
    return a;
}

// Stores the complete answer body, which answer() returns unchanged. Setting the same query again
// replaces the earlier answer.
void FakeMetadataService::setSearch(const QString& query, Json results, Json triedLanguages)
{
    Json body = Json::object();
    body["ok"] = true;
    body["results"] = std::move(results);
    body["tried_languages"] = std::move(triedLanguages);
    m_searches.insert(query, body);
}

void FakeMetadataService::setFilmSearch(const QString& query, Json results)
{
    Json body = Json::object();
    body["ok"] = true;
    body["results"] = std::move(results);
    body["tried_languages"] = Json::array();
    // The prefix keeps film answers in the shared map under a key that a series search does not
    // build: "Heat" is stored as "film only:Heat", so a series search for "Heat" misses it.
    m_searches.insert(QStringLiteral("film only:") + query, body);
}

void FakeMetadataService::setSeries(qint64 tvdbId, Json series)
{
    m_series.insert(tvdbId, std::move(series));
}

void FakeMetadataService::setMovie(qint64 tvdbId, Json movie)
{
    m_movies.insert(tvdbId, std::move(movie));
}

void FakeMetadataService::setSeason(qint64 tvdbId, qint64 season, Json episodes)
{
    // Series 81, season 2 is kept under "81:2". Both season lookups in answer() build the same
    // text, so the format must change in all three places together.
    m_seasons.insert(QString::number(tvdbId) + u':' + QString::number(season), std::move(episodes));
}

FakeHttpServer::Answer FakeMetadataService::answer(const Json& request) const
{
    const QString action = request.contains("action") ? fromJson(request["action"]) : QString();
    const Json params = request.contains("params") ? request["params"] : Json::object();
    // A missing parameter reads as -1, which ends in not_found unless a test stored something
    // under -1.
    auto id = [&params](const char* key) { return params.contains(key) ? params[key].get<qint64>() : -1; };
    Json body = Json::object();
    body["ok"] = true;
    if (action == QLatin1String("search_series") || action == QLatin1String("search_movie")) {
        const QString query = params.contains("query") ? fromJson(params["query"]) : QString();
        // The most specific key wins. A film search for "Dune" with year 2021 tries "Dune @2021",
        // then "film only:Dune", then "Dune". A year that is not an integer is ignored.
        if (params.contains("year") && params["year"].is_number_integer()) {
            const QString withYear = query + QStringLiteral(" @") + QString::number(params["year"].get<qint64>());
            if (m_searches.contains(withYear))
                return okAnswer(m_searches.value(withYear));
        }
        const QString filmOnly = QStringLiteral("film only:") + query;
        if (action == QLatin1String("search_movie") && m_searches.contains(filmOnly))
            return okAnswer(m_searches.value(filmOnly));
        if (m_searches.contains(query))
            return okAnswer(m_searches.value(query));
        // A search nobody set up succeeds with no results, whereas an unknown id further down is a
        // 404.
        body["results"] = Json::array();
        body["tried_languages"] = Json::array({"eng"});
        return okAnswer(body);
    }
    if (action == QLatin1String("get_series") || action == QLatin1String("get_movie")) {
        const bool series = action == QLatin1String("get_series");
        const auto& store = series ? m_series : m_movies;
        if (!store.contains(id("tvdb_id")))
            return failure(404, QStringLiteral("not_found"), QStringLiteral("No such record."));
        body[series ? "series" : "movie"] = store.value(id("tvdb_id"));
        return okAnswer(body);
    }
    if (action == QLatin1String("get_season")) {
        const QString key = QString::number(id("tvdb_id")) + u':' + QString::number(id("season"));
        if (!m_seasons.contains(key))
            return failure(404, QStringLiteral("not_found"), QStringLiteral("No such season."));
        body["episodes"] = m_seasons.value(key);
        return okAnswer(body);
    }
    if (action == QLatin1String("get_seasons_batch")) {
        Json results = Json::array();
        // A missing season marks just its own item with an error while the whole answer stays 200.
        // Results keep the order of the requests, and each request needs both numbers present.
        for (const Json& r : params.value("requests", Json::array())) {
            Json item = Json::object();
            item["tvdb_id"] = r["tvdb_id"];
            item["season"] = r["season"];
            const QString key =
                QString::number(r["tvdb_id"].get<qint64>()) + u':' + QString::number(r["season"].get<qint64>());
            if (m_seasons.contains(key))
                item["episodes"] = m_seasons.value(key);
            else
                item["error"] = "not_found";
            results.push_back(std::move(item));
        }
        body["results"] = std::move(results);
        return okAnswer(body);
    }
    return failure(400, QStringLiteral("unknown_action"));
}

QList<FakeMetadataService::Call> FakeMetadataService::calls() const
{
    QList<Call> out;
    const auto& requests = m_server.requests();
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const auto request = parseJson(requests[i].body).value_or(Json::object());
        Call c;
        // Should there be fewer times than requests, the call gets a null time instead of an index
        // out of range.
        c.at = i < m_times.size() ? m_times[i] : QDateTime();
        // A request without an action still gets an entry, with an empty name, so positions here
        // and in actions() match the request log.
        c.action = request.contains("action") ? fromJson(request["action"]) : QString();
        c.params = request.contains("params") ? request["params"] : Json::object();
        c.authorization = requests[i].header("Authorization");
        out.append(std::move(c));
    }
    return out;
}

QStringList FakeMetadataService::actions() const
{
    QStringList out;
    for (const Call& c : calls())
        out << c.action;
    return out;
}

}  // namespace pel::test
