// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FakeMediaServers.h"

namespace pel::test {

FakeHttpServer::Answer jsonAnswer(const Json& body, int status)
{
    FakeHttpServer::Answer a;
    a.status = status;
    a.body = dumpJson(body, -1);
    return a;
}

FakeHttpServer::Answer tautulliError(const QString& message)
{
    return jsonAnswer(Json{{"response", Json{{"result", "error"}, {"message", message}, {"data", Json::object()}}}},
                      400);
}

FakeMediaServer::FakeMediaServer(Kind kind, FakeHttpServer::Listen listen) : m_kind(kind), m_http(listen)
{
    m_http.setFallbackHandler([this](const FakeHttpServer::Recorded& r) { return answer(r); });
}

QString FakeMediaServer::baseUrl() const
{
    QUrl u = m_http.url(QStringLiteral("/"));
    return u.toString(QUrl::StripTrailingSlash);
}

QString FakeMediaServer::queryValue(const FakeHttpServer::Recorded& r, const QString& key)
{
    return QUrlQuery(r.query).queryItemValue(key, QUrl::FullyDecoded);
}

QList<FakeHttpServer::Recorded> FakeMediaServer::requestsTo(const QByteArray& method, const QString& path) const
{
    QList<FakeHttpServer::Recorded> out;
    for (const auto& r : m_http.requests())
        if (r.method == method && r.path == path)
            out.append(r);
    return out;
}

FakeHttpServer::Answer FakeMediaServer::answer(const FakeHttpServer::Recorded& r)
{
    switch (m_kind) {
        case Kind::plex: return plex(r);
        case Kind::jellyfin:
        case Kind::emby: return mediaBrowser(r);
        case Kind::tautulli: return tautulli(r);
    }
    return jsonAnswer(Json::object(), 404);
}

namespace {
Json page(const Json& list, qint64 start, qint64 size)
{
    Json out = Json::array();
    if (!list.is_array())
        return out;
    for (qint64 i = start; i < qint64(list.size()) && i < start + size; ++i)
        out.push_back(list[size_t(i)]);
    return out;
}

Json container(const char* key, const Json& list)
{
    Json c = Json::object();
    c["size"] = list.size();
    c[key] = list;
    Json j = Json::object();
    j["MediaContainer"] = c;
    return j;
}

QString segment(const QString& path, int index)
{
    return path.split(u'/').value(index);
}
}  // namespace

FakeHttpServer::Answer FakeMediaServer::plex(const FakeHttpServer::Recorded& r)
{
    if (!token.isEmpty() && QString::fromUtf8(r.header("X-Plex-Token")) != token)
        return jsonAnswer(Json::object(), 401);
    if (!r.header("Accept").contains("application/json")) {
        FakeHttpServer::Answer xml;
        xml.contentType = "application/xml";
        xml.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MediaContainer size=\"0\"/>";
        return xml;
    }
    const QString& p = r.path;
    if (r.method == "GET" && p == QLatin1String("/"))
        return jsonAnswer(Json{{"MediaContainer", serverInfo}});
    if (r.method == "GET" && p == QLatin1String("/myplex/account")) {
        if (me)
            return jsonAnswer(*me);
        return jsonAnswer(Json::object(), 401);
    }
    if (r.method == "GET" && p == QLatin1String("/library/sections"))
        return jsonAnswer(container("Directory", libraries));
    if (r.method == "GET" && p == QLatin1String("/activities"))
        return jsonAnswer(container("Activity", activities));
    if (r.method == "GET" && p == QLatin1String("/search"))
        return jsonAnswer(container("Metadata", searchResults));
    if (r.method == "GET" && p == QLatin1String("/library/all")) {
        // An item by its media file, as Plex's file filter answers.
        const QString file = queryValue(r, QStringLiteral("file"));
        Json found = Json::array();
        const auto look = [&](const QHash<QString, Json>& lists) {
            for (const Json& list : lists)
                for (const Json& e : list)
                    if (found.empty() && e.contains("Media") && !e["Media"].empty() && e["Media"][0].contains("Part") &&
                        !e["Media"][0]["Part"].empty() &&
                        e["Media"][0]["Part"][0].value("file", std::string()) == file.toStdString())
                        found.push_back(e);
        };
        look(libraryItems);
        look(sectionEpisodes);
        return jsonAnswer(container("Metadata", found));
    }
    if (p == QLatin1String("/playlists") && r.method == "POST") {
        const QString id = QStringLiteral("pl%1").arg(playlists.size() + 1);
        Json uris = Json::array();
        for (const QString& u : queryValue(r, QStringLiteral("uri")).split(u',', Qt::SkipEmptyParts))
            uris.push_back(u.toStdString());
        playlists[id] = Json{{"title", queryValue(r, QStringLiteral("title")).toStdString()}, {"items", uris}};
        return jsonAnswer(container("Metadata", Json::array({Json{{"ratingKey", id.toStdString()}}})));
    }
    if (p.startsWith(QLatin1String("/playlists/")) && segment(p, 3) == QLatin1String("items")) {
        const QString id = segment(p, 2);
        if (!playlists.contains(id))
            return jsonAnswer(Json::object(), 404);
        if (r.method == "DELETE") {
            playlists[id]["items"] = Json::array();
            return jsonAnswer(container("Metadata", Json::array()));
        }
        if (r.method == "PUT") {
            for (const QString& u : queryValue(r, QStringLiteral("uri")).split(u',', Qt::SkipEmptyParts))
                playlists[id]["items"].push_back(u.toStdString());
            return jsonAnswer(container("Metadata", Json::array()));
        }
    }
    if (p.startsWith(QLatin1String("/library/sections/"))) {
        const QString key = segment(p, 3);
        const QString tail = segment(p, 4);
        if (tail == QLatin1String("all")) {
            const QString type = queryValue(r, QStringLiteral("type"));
            const Json all = type == QLatin1String("4") ? sectionEpisodes.value(key, Json::array())
                                                        : libraryItems.value(key, Json::array());
            const qint64 start = queryValue(r, QStringLiteral("X-Plex-Container-Start")).toLongLong();
            const qint64 size = queryValue(r, QStringLiteral("X-Plex-Container-Size")).toLongLong();
            Json body = container("Metadata", page(all, start, capped(size > 0 ? size : 1 << 30)));
            if (!omitTotalCount)
                body["MediaContainer"]["totalSize"] = all.size();
            body["MediaContainer"]["offset"] = start;
            return jsonAnswer(body);
        }
        if (tail == QLatin1String("prefs"))
            return jsonAnswer(container("Setting", sectionPrefs.value(key, Json::array())));
        if (tail == QLatin1String("refresh"))
            return jsonAnswer(Json::object());
    }
    if (p.startsWith(QLatin1String("/library/metadata/"))) {
        const QString id = segment(p, 3);
        const QString tail = segment(p, 4);
        if (tail.isEmpty()) {
            Json list = Json::array();
            if (items.contains(id))
                list.push_back(items.value(id));
            return jsonAnswer(container("Metadata", list));
        }
        if (tail == QLatin1String("allLeaves"))
            return jsonAnswer(container("Metadata", showEpisodes.value(id, Json::array())));
        if (tail == QLatin1String("matches"))
            return jsonAnswer(
                container("SearchResult", matches.value(queryValue(r, QStringLiteral("title")), Json::array())));
        if (tail == QLatin1String("match") && r.method == "PUT") {
            const QString guid = queryValue(r, QStringLiteral("guid"));
            if (guid.isEmpty())
                return jsonAnswer(Json::object(), 400);
            appliedMatches.insert(id, {guid, queryValue(r, QStringLiteral("name"))});
            return jsonAnswer(Json::object());
        }
    }
    return jsonAnswer(Json::object(), 404);
}

FakeHttpServer::Answer FakeMediaServer::mediaBrowser(const FakeHttpServer::Recorded& r)
{
    const QString& p = r.path;
    if (p == QLatin1String("/System/Info/Public"))
        return jsonAnswer(Json{{"ProductName", m_kind == Kind::emby ? "Emby Server" : "Jellyfin Server"}});
    if (!token.isEmpty() && QString::fromUtf8(r.header("X-Emby-Token")) != token)
        return jsonAnswer(Json::object(), 401);
    if (r.method == "GET" && p == QLatin1String("/System/Info"))
        return jsonAnswer(serverInfo);
    if (r.method == "GET" && p == QLatin1String("/Users"))
        return jsonAnswer(users);
    if (r.method == "GET" && p == QLatin1String("/Users/Me")) {
        if (me)
            return jsonAnswer(*me);
        return jsonAnswer(Json::object(), 401);
    }
    if (r.method == "GET" && p == QLatin1String("/Library/VirtualFolders"))
        return jsonAnswer(libraries);
    if (r.method == "GET" && p == QLatin1String("/ScheduledTasks"))
        return jsonAnswer(activities);
    if (r.method == "POST" && p == QLatin1String("/Library/Refresh"))
        return jsonAnswer(Json::object(), 204);
    if (p == QLatin1String("/Playlists") && r.method == "POST") {
        const std::optional<Json> body = parseJson(r.body);
        if (!body || !body->is_object() || !(*body)["Ids"].is_string())
            return jsonAnswer(Json::object(), 400);
        const QString id = QStringLiteral("pl%1").arg(playlists.size() + 1);
        Json entries = Json::array();
        for (const QString& item :
             QString::fromStdString((*body)["Ids"].get<std::string>()).split(u',', Qt::SkipEmptyParts))
            entries.push_back(
                Json{{"Id", item.toStdString()}, {"PlaylistItemId", "e" + std::to_string(entries.size() + 1)}});
        playlists[id] = Json{{"title", (*body).value("Name", std::string())}, {"items", entries}, {"body", *body}};
        return jsonAnswer(Json{{"Id", id.toStdString()}});
    }
    if (p.startsWith(QLatin1String("/Playlists/")) && segment(p, 3) == QLatin1String("Items")) {
        const QString id = segment(p, 2);
        if (!playlists.contains(id))
            return jsonAnswer(Json::object(), 404);
        Json& entries = playlists[id]["items"];
        if (r.method == "GET")
            return jsonAnswer(Json{{"Items", entries}, {"TotalRecordCount", entries.size()}});
        if (r.method == "DELETE") {
            const QStringList gone = queryValue(r, QStringLiteral("EntryIds")).split(u',');
            Json kept = Json::array();
            for (const Json& e : entries)
                if (!gone.contains(QString::fromStdString(e["PlaylistItemId"].get<std::string>())))
                    kept.push_back(e);
            entries = kept;
            return jsonAnswer(Json::object(), 204);
        }
        if (r.method == "POST") {
            static int next = 100;
            for (const QString& item : queryValue(r, QStringLiteral("Ids")).split(u',', Qt::SkipEmptyParts))
                entries.push_back(Json{{"Id", item.toStdString()}, {"PlaylistItemId", "e" + std::to_string(++next)}});
            return jsonAnswer(Json::object(), 204);
        }
    }
    if (r.method == "GET" && p == QLatin1String("/Items")) {
        if (m_kind == Kind::jellyfin && itemsNeedUser && queryValue(r, QStringLiteral("userId")).isEmpty() &&
            queryValue(r, QStringLiteral("UserId")).isEmpty()) {
            FakeHttpServer::Answer refused;
            refused.status = 400;
            refused.contentType = "text/plain";
            refused.body = "Error processing request.";
            return refused;
        }
        const QString ids = queryValue(r, QStringLiteral("Ids"));
        if (!ids.isEmpty()) {
            Json list = Json::array();
            if (items.contains(ids))
                list.push_back(items.value(ids));
            return jsonAnswer(Json{{"Items", list}});
        }
        if (!queryValue(r, QStringLiteral("searchTerm")).isEmpty())
            return jsonAnswer(Json{{"Items", searchResults}});
        if (queryValue(r, QStringLiteral("ParentId")).isEmpty() &&
            !queryValue(r, QStringLiteral("IncludeItemTypes")).isEmpty()) {
            // The whole library of films and episodes, in pages.
            Json all = Json::array();
            for (const Json& list : libraryItems)
                for (const Json& e : list)
                    all.push_back(e);
            for (const Json& list : showEpisodes)
                for (const Json& e : list)
                    all.push_back(e);
            const qint64 start = queryValue(r, QStringLiteral("StartIndex")).toLongLong();
            const qint64 limit = queryValue(r, QStringLiteral("Limit")).toLongLong();
            Json body = Json{{"Items", page(all, start, capped(limit > 0 ? limit : 1 << 30))}};
            if (!omitTotalCount)
                body["TotalRecordCount"] = all.size();
            return jsonAnswer(body);
        }
        // Read in place: a copy of a large library for every page costs more
        // than the listing being measured.
        static const Json none = Json::array();
        const auto found = libraryItems.constFind(queryValue(r, QStringLiteral("ParentId")));
        const Json& all = found != libraryItems.constEnd() ? *found : none;
        const qint64 start = queryValue(r, QStringLiteral("StartIndex")).toLongLong();
        const qint64 limit = queryValue(r, QStringLiteral("Limit")).toLongLong();
        Json body = Json{{"Items", page(all, start, capped(limit > 0 ? limit : 1 << 30))}};
        if (!omitTotalCount)
            body["TotalRecordCount"] = all.size();
        body["StartIndex"] = start;
        return jsonAnswer(body);
    }
    if (p.startsWith(QLatin1String("/Shows/")) && p.endsWith(QLatin1String("/Episodes"))) {
        const Json all = showEpisodes.value(segment(p, 2), Json::array());
        const QString season =
            queryValue(r, m_kind == Kind::emby ? QStringLiteral("Season") : QStringLiteral("season"));
        Json list = Json::array();
        for (const Json& e : all)
            if (season.isEmpty() ||
                (e.contains("ParentIndexNumber") && e["ParentIndexNumber"].dump() == season.toStdString()))
                list.push_back(e);
        return jsonAnswer(Json{{"Items", list}});
    }
    if (p.startsWith(QLatin1String("/Users/")) && segment(p, 3) == QLatin1String("Items")) {
        const QString id = segment(p, 4);
        if (items.contains(id))
            return jsonAnswer(items.value(id));
        return jsonAnswer(Json::object(), 404);
    }
    if (r.method == "POST" && p.startsWith(QLatin1String("/Items/"))) {
        const QString id = segment(p, 2);
        if (segment(p, 3) == QLatin1String("Refresh"))
            return jsonAnswer(Json::object(), 204);
        if (const std::optional<Json> written = parseJson(r.body))
            items[id] = *written;
        return jsonAnswer(Json::object(), 204);
    }
    return jsonAnswer(Json::object(), 404);
}

FakeHttpServer::Answer FakeMediaServer::tautulli(const FakeHttpServer::Recorded& r)
{
    if (r.path != QLatin1String("/api/v2"))
        return jsonAnswer(Json::object(), 404);
    const auto respond = [](const Json& data) {
        return jsonAnswer(Json{{"response", Json{{"result", "success"}, {"message", nullptr}, {"data", data}}}});
    };
    if (!token.isEmpty() && queryValue(r, QStringLiteral("apikey")) != token)
        return tautulliError(QStringLiteral("Invalid apikey"));
    const QString cmd = queryValue(r, QStringLiteral("cmd"));
    if (cmd == QLatin1String("arnold"))
        return respond("I'll be back");
    if (cmd == QLatin1String("get_libraries"))
        return respond(libraries);
    if (cmd == QLatin1String("get_activity")) {
        return respond(Json{{"lan_bandwidth", 0},
                            {"sessions", activities},
                            {"stream_count", std::to_string(activities.size())},
                            {"stream_count_direct_play", 0},
                            {"stream_count_direct_stream", 0},
                            {"stream_count_transcode", 0},
                            {"total_bandwidth", 0},
                            {"wan_bandwidth", 0}});
    }
    if (cmd == QLatin1String("search")) {
        qint64 count = 0;
        for (const auto& [kind, list] : searchResults.items())
            count += list.is_array() ? qint64(list.size()) : 0;
        return respond(Json{{"results_count", count}, {"results_list", searchResults}});
    }
    if (cmd == QLatin1String("get_children_metadata")) {
        const QString type = queryValue(r, QStringLiteral("media_type"));
        if (type.isEmpty())
            return tautulliError(QStringLiteral("Missing parameter: media_type"));
        const Json list = children.value(queryValue(r, QStringLiteral("rating_key")), Json::array());
        return respond(Json{{"children_count", list.size()},
                            {"children_type", type == QLatin1String("show") ? "season" : "episode"},
                            {"children_list", list}});
    }
    if (cmd == QLatin1String("get_library_media_info")) {
        const Json all = libraryItems.value(queryValue(r, QStringLiteral("section_id")), Json::array());
        const qint64 start = queryValue(r, QStringLiteral("start")).toLongLong();
        const QString asked = queryValue(r, QStringLiteral("length"));
        const qint64 length = asked.isEmpty() ? 25 : asked.toLongLong();
        Json data = Json{{"draw", 1}};
        if (!omitTotalCount) {
            data["recordsTotal"] = all.size();
            data["recordsFiltered"] = all.size();
        }
        data["filtered_file_size"] = 0;
        data["total_file_size"] = 0;
        data["data"] = page(all, start, capped(length));
        return respond(data);
    }
    return tautulliError(QStringLiteral("Unknown command: ") + cmd);
}

qint64 FakeMediaServer::capped(qint64 size) const
{
    return pageCap > 0 ? std::min<qint64>(size, pageCap) : size;
}

}  // namespace pel::test
