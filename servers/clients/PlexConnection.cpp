// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/clients/MediaServerConnection.h"

#include "core/net/HttpTransportError.h"

namespace pel::servers {

using namespace jsonread;

const Json& unwrapPlexMediaContainer(const Json& answer)
{
    if (!answer.is_object() || !answer.contains("MediaContainer") || !answer["MediaContainer"].is_object())
        throw ServerFormatError(QStringLiteral("answer has no MediaContainer"));
    return answer["MediaContainer"];
}

bool isHttpFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const net::HttpTransportError&) {
        return true;
    } catch (const net::HttpAddressRefused&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString percentEncoded(const QString& segment)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

namespace {
const Json* containerList(const Json& answer, const char* key)
{
    if (!answer.is_object() || !answer.contains("MediaContainer") || !answer["MediaContainer"].is_object())
        return nullptr;
    const Json& container = answer["MediaContainer"];
    if (!container.contains(key) || !container[key].is_array())
        return nullptr;
    return &container[key];
}

QString metadataPath(const QString& key)
{
    return QStringLiteral("/library/metadata/") + percentEncoded(key);
}

std::optional<QString> plexGuid(const Json& candidate)
{
    const std::optional<QString> guid = textOf(candidate, "guid");
    if (guid && guid->startsWith(QLatin1String("plex://")))
        return guid;
    return std::nullopt;
}

std::optional<int> statusOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const net::HttpTransportError& e) {
        return e.status();
    } catch (...) {
        return std::nullopt;
    }
}
}  // namespace

PlexConnection::PlexConnection(QString baseUrl, QString token, ServerConnectionSettings settings)
    : MediaServerConnection(QStringLiteral("plex"), QStringLiteral("[PlexConnection] "), std::move(baseUrl), token,
                            std::move(settings), {{QByteArrayLiteral("X-Plex-Token"), token.toUtf8()}})
{}

QCoro::Task<Json> PlexConnection::getPlexJson(QString path, QueryItems query)
{
    const Json answer = co_await getJson(std::move(path), std::move(query));
    co_return answer;
}

QCoro::Task<std::optional<QString>> PlexConnection::showKeyOfEpisode(QString itemId)
{
    try {
        const Json answer = co_await getJson(metadataPath(itemId));
        const Json* list = containerList(answer, "Metadata");
        if (!list || list->empty() || !(*list)[0].is_object())
            co_return std::nullopt;
        const std::optional<QString> key = textOf((*list)[0], "grandparentRatingKey");
        if (key && !key->isEmpty())
            co_return key;
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<QList<MediaServerItem>> PlexConnection::searchShows(QString query)
{
    QList<MediaServerItem> out;
    try {
        const QueryItems params{{QStringLiteral("query"), query},
                                {QStringLiteral("type"), QStringLiteral("2")},
                                {QStringLiteral("limit"), QStringLiteral("20")}};
        const Json answer = co_await getJson(QStringLiteral("/search"), params);
        if (const Json* list = containerList(answer, "Metadata"))
            for (const Json& element : *list)
                out.append(plexItemFromJson(element, baseUrl()));
    } catch (...) {
        co_return QList<MediaServerItem>();
    }
    co_return out;
}

QCoro::Task<QList<MediaServerActivity>> PlexConnection::getActivities()
{
    QList<MediaServerActivity> out;
    try {
        const Json answer = co_await getJson(QStringLiteral("/activities"));
        if (const Json* list = containerList(answer, "Activity"))
            for (const Json& element : *list)
                out.append(plexActivityFromJson(element));
    } catch (...) {
        log(QStringLiteral("getActivities failed: ") + errorTextOf(std::current_exception()));
        co_return QList<MediaServerActivity>();
    }
    co_return out;
}

QCoro::Task<QList<MediaServerItem>> PlexConnection::getShowEpisodes(QString showId, std::optional<int> season)
{
    QList<MediaServerItem> out;
    try {
        QByteArray body = co_await getBody(metadataPath(showId) + QStringLiteral("/allLeaves"));
        const QString base = baseUrl();
        std::function<QList<MediaServerItem>(const QByteArray&)> parse = [base, season](const QByteArray& answerBody) {
            net::HttpResponse response;
            response.body = answerBody;
            const Json answer = decode(response);
            const Json& container = unwrapPlexMediaContainer(answer);
            QList<MediaServerItem> episodes;
            for (const Json& element : listOf(container, "Metadata")) {
                MediaServerItem item = plexItemFromJson(element, base);
                if (!season || item.season == std::optional<qint64>(*season))
                    episodes.append(std::move(item));
            }
            return episodes;
        };
        out = co_await readInPool(std::move(body), std::move(parse));
    } catch (...) {
        throw MediaServerError::from(serverType(), QStringLiteral("a show's episodes"), std::current_exception());
    }
    co_return out;
}

template <class T>
QCoro::Task<QList<T>> PlexConnection::listAllPages(QString path, QueryItems query, PageElementReader<T> read)
{
    constexpr qint64 pageSize = 500;
    QList<T> out;
    PagingState paging;
    for (;;) {
        QueryItems params = query;
        params.append({QStringLiteral("X-Plex-Container-Start"), QString::number(paging.offset)});
        params.append({QStringLiteral("X-Plex-Container-Size"), QString::number(pageSize)});
        QByteArray body = co_await getBody(path, params);
        std::function<std::pair<ServerPage, QList<T>>(const QByteArray&)> parse = [read](const QByteArray& pageBody) {
            QList<T> got;
            const ServerPage page = readPlexPage(pageBody, [&got, &read](const Json& e) { read(e, got); });
            return std::pair<ServerPage, QList<T>>(page, std::move(got));
        };
        std::pair<ServerPage, QList<T>> got = co_await readInPool(std::move(body), std::move(parse));
        out.append(std::move(got.second));
        if (!advancePage(paging, got.first, pageSize, maxListingPages()))
            break;
    }
    co_return out;
}

QCoro::Task<QList<Json>> PlexConnection::fetchAllPages(QString path, QueryItems query)
{
    const PageElementReader<Json> keep = [](const Json& e, QList<Json>& out) { out.append(e); };
    QList<Json> out = co_await listAllPages(std::move(path), std::move(query), keep);
    co_return out;
}

QCoro::Task<QList<MediaServerItem>> PlexConnection::getLibraryItems(QString libraryId)
{
    QList<MediaServerItem> out;
    try {
        const QString path = QStringLiteral("/library/sections/") + percentEncoded(libraryId) + QStringLiteral("/all");
        const QueryItems guids{{QStringLiteral("includeGuids"), QStringLiteral("1")}};
        const QString base = baseUrl();
        // A TV section lists shows; its episodes are listed again by type.
        // The pages are read one after another, so the flag is never shared.
        const auto tv = std::make_shared<bool>(false);
        const PageElementReader<MediaServerItem> readUnlessTv = [tv, base](const Json& e, QList<MediaServerItem>& got) {
            *tv = *tv || isPlexShowOrSeason(e);
            if (!*tv)
                got.append(plexItemFromJson(e, base));
        };
        out = co_await listAllPages(path, guids, readUnlessTv);
        if (*tv) {
            out.clear();
            const QueryItems episodes{{QStringLiteral("type"), QStringLiteral("4")},
                                      {QStringLiteral("includeGuids"), QStringLiteral("1")}};
            const PageElementReader<MediaServerItem> read = [base](const Json& e, QList<MediaServerItem>& got) {
                got.append(plexItemFromJson(e, base));
            };
            out = co_await listAllPages(path, episodes, read);
        }
    } catch (...) {
        throw MediaServerError::from(serverType(), QStringLiteral("a library"), std::current_exception());
    }
    co_return out;
}

QCoro::Task<QList<MediaServerLibrary>> PlexConnection::getLibraries()
{
    QList<MediaServerLibrary> out;
    try {
        const Json answer = co_await getJson(QStringLiteral("/library/sections"));
        const Json& container = unwrapPlexMediaContainer(answer);
        for (const Json& element : listOf(container, "Directory"))
            out.append(plexLibraryFromDirectory(element));
    } catch (...) {
        throw MediaServerError::from(serverType(), QStringLiteral("the library list"), std::current_exception());
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> PlexConnection::plexSectionAgent(QString itemId)
{
    try {
        const Json item = co_await getJson(metadataPath(itemId));
        if (!item.is_object())
            co_return std::nullopt;
        const Json* list = containerList(item, "Metadata");
        if (!list || list->empty())
            co_return std::nullopt;
        const std::optional<QString> section = textOf((*list)[0], "librarySectionID");
        if (!section)
            co_return std::nullopt;
        const Json sections = co_await getJson(QStringLiteral("/library/sections"));
        if (const Json* directories = containerList(sections, "Directory"))
            for (const Json& d : *directories)
                if (d.is_object() && textOf(d, "key") == section)
                    co_return textOf(d, "agent");
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<QList<Json>> PlexConnection::searchPlexMatches(QString target, QString agent, QString term)
{
    const QueryItems params{{QStringLiteral("manual"), QStringLiteral("1")},
                            {QStringLiteral("title"), term},
                            {QStringLiteral("agent"), agent}};
    const Json answer = co_await getJson(metadataPath(target) + QStringLiteral("/matches"), params);
    if (!answer.is_object())
        throw ServerFormatError(QStringLiteral("match answer is not an object"));
    QList<Json> out;
    if (const Json* list = containerList(answer, "SearchResult"))
        for (const Json& e : *list)
            if (e.is_object())
                out.append(e);
    co_return out;
}

QCoro::Task<std::optional<QString>> PlexConnection::findPlexMatchGuid(QString target, QString agent, QString idTerm,
                                                                      std::optional<QString> altTerm, QString title)
{
    const QList<Json> byId = co_await searchPlexMatches(target, agent, idTerm);
    if (!byId.isEmpty())
        co_return plexGuid(byId.first());
    if (altTerm) {
        const QList<Json> byAlt = co_await searchPlexMatches(target, agent, *altTerm);
        if (!byAlt.isEmpty())
            co_return plexGuid(byAlt.first());
    }
    const QList<Json> byTitle = co_await searchPlexMatches(target, agent, title);
    QList<Json> same;
    for (const Json& c : byTitle)
        if (sameMatchName(c, title))
            same.append(c);
    if (same.size() == 1)
        co_return plexGuid(same.first());
    co_return std::nullopt;
}

QCoro::Task<bool> PlexConnection::fixMatch(QString itemId, QString kind, QString title, std::optional<qint64> tmdbId,
                                           std::optional<qint64> tvdbId)
{
    const bool tv = kind == QLatin1String("TV");
    const std::optional<qint64> id = tv ? tvdbId : tmdbId;
    if (!id) {
        log(QStringLiteral("fixMatch: no valid ID to match with"));
        co_return false;
    }
    try {
        QString target = itemId;
        if (tv) {
            const std::optional<QString> show = co_await showKeyOfEpisode(itemId);
            if (show)
                target = *show;
        }
        std::optional<QString> agent = co_await plexSectionAgent(target);
        QString guid;
        if (agent && agent->startsWith(QLatin1String("com.plexapp.agents."))) {
            guid = (tv ? QStringLiteral("com.plexapp.agents.thetvdb://")
                       : QStringLiteral("com.plexapp.agents.themoviedb://")) +
                   QString::number(*id) + QStringLiteral("?lang=en");
        } else {
            const QString useAgent =
                agent.value_or(tv ? QStringLiteral("tv.plex.agents.series") : QStringLiteral("tv.plex.agents.movie"));
            const QString idTerm = (tv ? QStringLiteral("tvdb-") : QStringLiteral("tmdb-")) + QString::number(*id);
            std::optional<QString> altTerm;
            if (tv && tmdbId)
                altTerm = QStringLiteral("tmdb-") + QString::number(*tmdbId);
            const std::optional<QString> found = co_await findPlexMatchGuid(target, useAgent, idTerm, altTerm, title);
            if (!found) {
                log(QStringLiteral("fixMatch(%1): Plex has no match for %2 %3; nothing pushed")
                        .arg(itemId, tv ? QStringLiteral("tvdb") : QStringLiteral("tmdb"), QString::number(*id)));
                co_return false;
            }
            guid = *found;
        }
        const QueryItems params{{QStringLiteral("guid"), guid}, {QStringLiteral("name"), title}};
        const net::HttpResponse response =
            co_await send("PUT", metadataPath(target) + QStringLiteral("/match"), params);
        const bool ok = response.status == 200 || response.status == 204;
        log(ok ? QStringLiteral("fixMatch(%1): OK").arg(itemId)
               : QStringLiteral("fixMatch(%1): status=%2").arg(itemId).arg(response.status));
        co_return ok;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!isHttpFailure(error))
            throw;
        log(QStringLiteral("fixMatch failed: ") + errorTextOf(error));
        co_return false;
    }
}

QCoro::Task<bool> PlexConnection::testConnection()
{
    m_lastError = nullptr;
    try {
        const net::HttpResponse response = co_await send("GET", QStringLiteral("/library/sections"));
        const Json answer = decode(response);
        if (response.status == 200) {
            if (answer.is_object() && answer.contains("MediaContainer") && answer["MediaContainer"].is_object())
                co_return true;
            m_lastError = std::make_exception_ptr(
                ServerFormatError(QStringLiteral("Server replied but not with a Plex response")));
            co_return false;
        }
        m_lastError = std::make_exception_ptr(
            ServerFormatError(QStringLiteral("Unexpected HTTP %1 from server").arg(response.status)));
        co_return false;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (isHttpFailure(error)) {
            const std::optional<int> status = statusOf(error);
            log(QStringLiteral("testConnection rejected: status=") +
                (status ? QString::number(*status) : QStringLiteral("null")));
        }
        m_lastError = error;
        co_return false;
    }
}

QCoro::Task<bool> PlexConnection::refreshLibrary()
{
    try {
        const QList<MediaServerLibrary> libraries = co_await getLibraries();
        if (libraries.isEmpty())
            co_return false;
        for (const MediaServerLibrary& library : libraries)
            co_await send(
                "GET", QStringLiteral("/library/sections/") + percentEncoded(library.id) + QStringLiteral("/refresh"));
        co_return true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        bool known = isHttpFailure(error);
        try {
            std::rethrow_exception(error);
        } catch (const MediaServerError&) {
            known = true;
        } catch (...) {
        }
        if (!known)
            throw;
        log(QStringLiteral("refreshLibrary failed: ") + errorTextOf(error));
        co_return false;
    }
}

QCoro::Task<std::optional<MediaServerInfo>> PlexConnection::getServerInfo()
{
    MediaServerInfo info;
    try {
        const Json answer = co_await getJson(QStringLiteral("/"));
        if (!answer.is_object() || !answer.contains("MediaContainer") || !answer["MediaContainer"].is_object())
            co_return std::nullopt;
        const Json& c = answer["MediaContainer"];
        bool admin = c.contains("myPlexSigninState") && c["myPlexSigninState"].is_string() &&
                     c["myPlexSigninState"].get<std::string>() == "ok" && c.contains("claimed") &&
                     c["claimed"].is_string() && c["claimed"].get<std::string>() == "1";
        info.serverName = textOf(c, "friendlyName").value_or(QStringLiteral("Plex"));
        info.version = textOf(c, "version");
        info.platform = textOf(c, "platform");
        try {
            const Json account = co_await getJson(QStringLiteral("/myplex/account"));
            if (account.is_object() && account.contains("MyPlex") && account["MyPlex"].is_object()) {
                const std::optional<QString> user = textOf(account["MyPlex"], "username");
                if (user && !user->isEmpty()) {
                    info.userName = user;
                    admin = true;
                }
            }
        } catch (...) {
        }
        info.isAdmin = admin;
    } catch (...) {
        log(QStringLiteral("getServerInfo failed: ") + errorTextOf(std::current_exception()));
        co_return std::nullopt;
    }
    co_return info;
}

}  // namespace pel::servers
