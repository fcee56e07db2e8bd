// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/playlists/PlaylistService.h"

#include "core/log/Log.h"
#include "core/net/HttpClient.h"
#include "core/net/HttpTransportError.h"
#include "core/types/PelError.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryReads.h"
#include "database/queries/ServerQueries.h"
#include "servers/clients/CertificatePins.h"
#include "servers/clients/MediaServerConnection.h"
#include "servers/health/ServerConnectionService.h"

#include <QSet>
#include <QUrl>

namespace pel::servers {

namespace {
// Keeps local playlists and pushes them to Plex, Jellyfin or Emby. A playlist row holds its items
// and server links as JSON text, which the helpers here read and write. A push turns the items
// into file paths, maps those to the server's view of the library, looks up the server's ids, then
// creates the remote playlist or refills the linked one and records the link. pushPlaylist ties
// this together: it checks the preconditions, picks a target from listPushTargets and turns the
// outcome into a message.
QString jsonValueText(const Json& v)
{
    if (v.is_string())
        return fromJsonString(v.get<std::string>());
    // Integers go before the general number case, which holds for them too: as a double, 1234567
    // would come out as `1.23457e+06` and no longer work as an id.
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number())
        return QString::number(v.get<double>());
    // Null, booleans, arrays and objects give an empty text, which the callers take as no value.
    return {};
}

QString noneFoundMessage(qsizetype n)
{
    return QStringLiteral(
               "None of the %1 files were found on the server. If it sees your library under a different "
               "path, set the media path prefix on the server connection in Settings → Server "
               "Integrations.")
        .arg(n);
}

// Request paths start with a slash, so a base that kept its own would put two in a row.
QString withoutTrailingSlash(const QString& url)
{
    return url.endsWith(u'/') ? url.chopped(1) : url;
}

// Brings a folder to one form so that roots and paths can be compared: `D:\Media\` becomes
// `D:/Media`. A text of nothing but slashes becomes empty.
QString trimmedOfSeparators(QString text)
{
    text.replace(u'\\', u'/');
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}
}  // namespace

// The first administrator wins, wherever it stands in the list; without one, the first user that
// has an id. With users A (plain), B (administrator) and C (administrator) the answer is B.
// Nothing comes back when the answer is no array or no entry has an id.
std::optional<QString> pickOwningUserId(const Json& users)
{
    if (!users.is_array())
        return std::nullopt;
    std::optional<QString> first;
    for (const Json& u : users) {
        if (!u.is_object() || !u.contains("Id") || u["Id"].is_null())
            continue;
        const QString id = jsonValueText(u["Id"]);
        // Held back as the fallback only, since an administrator may still follow.
        if (!first)
            first = id;
        const auto policy = u.find("Policy");
        if (policy != u.end() && policy->is_object() && policy->value("IsAdministrator", false) == true)
            return id;
    }
    return first;
}

// Leaves letters, digits, `-._~` and `!*'()` as they are, the same set as JavaScript's
// encodeURIComponent. Slashes and ampersands are encoded, so a file path or title stays one query
// value: `A & B/c` becomes `A%20%26%20B%2Fc`.
QString encodeUriComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

QString playlistServerLabel(const QString& serverType)
{
    if (serverType == QLatin1String("plex"))
        return QStringLiteral("Plex");
    if (serverType == QLatin1String("jellyfin"))
        return QStringLiteral("Jellyfin");
    if (serverType == QLatin1String("emby"))
        return QStringLiteral("Emby");
    return serverType;
}

// --- JSON forms --------------------------------------------------------------

QList<PlaylistService::Item> PlaylistService::readItems(const QString& itemsJson)
{
    // All or nothing: one entry of the wrong shape empties the whole result. A caller that edits
    // by index then finds its index out of range and leaves the stored text alone, instead of
    // writing back a list with entries missing.
    const std::optional<Json> json = parseJson(itemsJson);
    if (!json || !json->is_array())
        return {};
    QList<Item> out;
    for (const Json& e : *json) {
        if (!e.is_object())
            return {};
        Item item;
        if (const auto t = e.find("type"); t != e.end()) {
            if (!t->is_string())
                return {};
            item.type = jsonValueText(*t);
        }
        if (const auto id = e.find("id"); id != e.end()) {
            if (!id->is_number_integer())
                return {};
            item.id = id->get<qint64>();
        }
        // A null title counts as no title; itemsJson writes it back as null, so the two forms
        // round-trip.
        if (const auto title = e.find("title"); title != e.end() && !title->is_null()) {
            if (!title->is_string())
                return {};
            item.title = jsonValueText(*title);
        }
        out.append(item);
    }
    return out;
}

QString PlaylistService::itemsJson(const QList<Item>& items)
{
    Json list = Json::array();
    for (const Item& item : items) {
        Json e = Json::object();
        e["type"] = toJsonString(item.type);
        e["id"] = item.id;
        e["title"] = item.title ? Json(toJsonString(*item.title)) : Json(nullptr);
        list.push_back(std::move(e));
    }
    return QString::fromUtf8(dumpJson(list, -1));
}

QList<PlaylistService::Link> PlaylistService::readLinks(const QString& linksJson)
{
    // More lenient than readItems: a bad entry is skipped and the others stay. Type and id may be
    // text or numbers, but a link with either one empty is dropped, as it could not be matched or
    // addressed.
    const std::optional<Json> json = parseJson(linksJson);
    if (!json || !json->is_array())
        return {};
    QList<Link> out;
    for (const Json& e : *json) {
        if (!e.is_object())
            continue;
        Link link;
        link.type = e.contains("type") ? jsonValueText(e["type"]) : QString();
        link.id = e.contains("id") ? jsonValueText(e["id"]) : QString();
        if (link.type.isEmpty() || link.id.isEmpty())
            continue;
        if (const auto c = e.find("connId"); c != e.end()) {
            if (c->is_number_integer()) {
                link.connId = c->get<qint64>();
            } else {
                // A connection id stored as text is accepted too, so `"7"` reads as 7. Null or
                // other text leaves connId unset, which findServerLink treats as a link for any
                // connection of that type.
                bool ok = false;
                const qint64 n = jsonValueText(*c).toLongLong(&ok);
                if (ok)
                    link.connId = n;
            }
        }
        out.append(link);
    }
    return out;
}

QString PlaylistService::linksJson(const QList<Link>& links)
{
    Json list = Json::array();
    for (const Link& l : links) {
        Json e = Json::object();
        // A link without a connection is written with an explicit null, which readLinks turns back
        // into an unset connId.
        e["connId"] = l.connId ? Json(*l.connId) : Json(nullptr);
        e["type"] = toJsonString(l.type);
        e["id"] = toJsonString(l.id);
        list.push_back(std::move(e));
    }
    return QString::fromUtf8(dumpJson(list, -1));
}

std::optional<PlaylistService::Link> PlaylistService::findServerLink(const db::PlaylistRow& playlist, qint64 connId,
                                                                     const QString& serverType)
{
    const QList<Link> links = readLinks(playlist.serverLinksJson);
    if (!links.isEmpty()) {
        // Two passes, so that an exact connection match wins over a link without a connection even
        // when the latter stands first in the list.
        for (const Link& l : links)
            if (l.connId && *l.connId == connId)
                return l;
        for (const Link& l : links)
            if (l.type == serverType && !l.connId)
                return l;
        // Once there are links, the row's own syncTarget and serverPlaylistId are not consulted:
        // they hold the latest push only, which may belong to another connection of the same type.
        return std::nullopt;
    }
    if (playlist.syncTarget == serverType && playlist.serverPlaylistId)
        return Link{std::nullopt, serverType, *playlist.serverPlaylistId};
    return std::nullopt;
}

// Changes only the row in memory; the caller has to save it. The new link replaces the one for
// this connection and also any of the same type without a connection. With links (3, plex, a),
// (none, plex, b) and (5, plex, c), recording d for connection 3 leaves (5, plex, c) and (3, plex,
// d).
void PlaylistService::recordServerLink(db::PlaylistRow& playlist, qint64 connId, const QString& serverPlaylistId,
                                       const QString& serverType)
{
    QList<Link> kept;
    for (const Link& l : readLinks(playlist.serverLinksJson))
        if (!(l.type == serverType && (!l.connId || *l.connId == connId)))
            kept.append(l);
    kept.append(Link{connId, serverType, serverPlaylistId});
    playlist.serverLinksJson = linksJson(kept);
    // The single pair of fields follows the latest push, whichever server that was.
    playlist.syncTarget = serverType;
    playlist.serverPlaylistId = serverPlaylistId;
}

// Each server type once, in the order of its first link; two Plex connections give a single
// `plex`. The row's syncTarget counts only when there are no readable links.
QStringList PlaylistService::syncedServerKinds(const db::PlaylistRow& playlist)
{
    QStringList kinds;
    const QList<Link> links = readLinks(playlist.serverLinksJson);
    if (!links.isEmpty()) {
        for (const Link& l : links)
            if (!kinds.contains(l.type))
                kinds.append(l.type);
        return kinds;
    }
    if (playlist.syncTarget)
        kinds.append(*playlist.syncTarget);
    return kinds;
}

// The prefix comes back only together with at least one label, so a playlist that was never pushed
// shows nothing at all. With links to Plex and Jellyfin the text is the prefix followed by `Plex,
// Jellyfin`.
QString PlaylistService::syncedToSuffix(const db::PlaylistRow& playlist, const QString& prefix)
{
    const QStringList kinds = syncedServerKinds(playlist);
    if (kinds.isEmpty())
        return {};
    QStringList labels;
    for (const QString& k : kinds)
        labels.append(playlistServerLabel(k));
    return prefix + labels.join(QStringLiteral(", "));
}

// --- the service -----------------------------------------------------------

PlaylistService::PlaylistService(db::AppDatabase& database, ServerConnectionService& servers,
                                 std::function<bool()> onlineMode, std::function<QDateTime()> now)
    : m_database(database), m_servers(servers), m_onlineMode(std::move(onlineMode)), m_now(std::move(now))
{}

// The clock handed to the constructor, if there is one, else the system's local time.
QDateTime PlaylistService::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTime();
}

QCoro::Task<std::optional<db::PlaylistRow>> PlaylistService::playlistById(qint64 id)
{
    const QList<db::PlaylistRow> rows = co_await db::playlistRowsById(m_database, id);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.front();
}

QCoro::Task<> PlaylistService::save(db::PlaylistRow row)
{
    co_await m_database.upsertPlaylist(row);
}

// The item's type picks the table in which its id is looked up; ids from different tables may be
// equal, so the id alone is not enough. An unknown type has no path.
QCoro::Task<std::optional<QString>> PlaylistService::localPathOf(Item item)
{
    std::optional<db::Table> table;
    if (item.type == QLatin1String("episode"))
        table = db::tables::libraryEpisodes;
    else if (item.type == QLatin1String("movie"))
        table = db::tables::libraryMovies;
    else if (item.type == QLatin1String("media"))
        table = db::tables::libraryMediaItems;
    else
        co_return std::nullopt;
    const std::optional<QString> path = co_await db::libraryFilePathById(m_database, *table, item.id);
    co_return path;
}

// Items without a path drop out, so the result can be shorter than the list and its indexes need
// not match the item indexes. Order and repeats are kept.
QCoro::Task<QStringList> PlaylistService::localPathsOf(QList<Item> items)
{
    QStringList out;
    for (const Item& item : items) {
        const std::optional<QString> path = co_await localPathOf(item);
        if (path)
            out.append(*path);
    }
    co_return out;
}

// Gives a function that rewrites a local path to where the server sees the file. With root
// `D:\Media` and prefix `/mnt/media`, `D:\Media\Films\A.mkv` becomes `/mnt/media/Films/A.mkv`.
// Without a prefix the function returns each path unchanged.
QCoro::Task<std::function<QString(const QString&)>> PlaylistService::pathMapperFor(qint64 connId)
{
    const std::optional<db::ServerConnectionRow> row = co_await m_database.serverConnectionById(connId);
    const QString prefix = row && row->mediaPathPrefix ? *row->mediaPathPrefix : QString();
    if (prefix.trimmed().isEmpty())
        co_return [](const QString& p) { return p; };
    const QList<db::LibraryRoot> roots = co_await m_database.allLibraryRoots();
    QStringList cleaned;
    for (const db::LibraryRoot& r : roots) {
        const QString root = trimmedOfSeparators(r.path.trimmed());
        if (!root.isEmpty())
            cleaned.append(root);
    }
    const QString base = trimmedOfSeparators(prefix);
    // Captures copies, because the function outlives this coroutine and is called later, once for
    // each file.
    co_return [cleaned, base](const QString& path) -> QString {
        QString p2 = path;
        p2.replace(u'\\', u'/');
        const QString lower = p2.toLower();
        QString best;
        for (const QString& root : cleaned) {
            const QString r = root.toLower();
            // The slash after the root keeps `D:/Media2/x` from matching root `D:/Media`. Among
            // nested roots the longest wins, and the rest is counted from there: with
            // `D:/Media/Films` also a root, `D:/Media/Films/A.mkv` maps to `/mnt/media/A.mkv`. The
            // comparison ignores case.
            if ((lower == r || lower.startsWith(r + u'/')) && root.size() > best.size())
                best = root;
        }
        // A file outside all roots keeps its path exactly as given, backslashes included.
        if (best.isEmpty())
            return path;
        // Cut from the path before lowering, so the server gets the file name in its own case.
        QString rest = p2.mid(best.size());
        if (rest.startsWith(u'/'))
            rest.remove(0, 1);
        return rest.isEmpty() ? base : base + u'/' + rest;
    };
}

// The HTTP side of a push: one client for one target.
struct PlaylistService::PushClient {
    std::unique_ptr<net::HttpClient> http;
    // Without a trailing slash, as `call` appends a path that begins with one.
    QString base;
    net::HttpHeaders credentials;

    // `rawQuery` is already encoded ("?a=b&…"), or empty.
    // `method` is a literal; nothing converted on the way into the coroutine.
    QCoro::Task<Json> call(const char* method, QString path, QString rawQuery, Json body = Json())
    {
        net::HttpRequest request;
        request.method = QByteArray(method);
        // Strict parsing takes the text as already encoded and does not repair it, so whatever
        // goes into the path or query must have been through encodeUriComponent or be plain
        // literals.
        request.url = QUrl(base + path + rawQuery, QUrl::StrictMode);
        request.credentials = credentials;
        request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
        // A null body, the default, sends neither a body nor its content type.
        if (!body.is_null()) {
            request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
            request.body = dumpJson(body, -1);
        }
        // Caps how much of an answer is accepted, since the size is up to the server.
        request.maxBodyBytes = kMaxServerAnswerBytes;
        const net::HttpResponse response = co_await http->send(std::move(request));
        co_return net::decodedJsonBody(response);
    }
};

namespace {
// Builds the client for one connection: its certificate settings, its base and its credentials.
// Plex takes the token in a header of its own, the other two through the shared media-server
// headers. Every request of a push goes through the client made here, so all of them carry the
// same settings.
std::unique_ptr<PlaylistService::PushClient> makePushClient(db::AppDatabase& database, const PushTarget& target)
{
    ServerConnectionSettings settings;
    settings.allowSelfSignedCert = target.allowSelfSignedCert;
    settings.pinnedCertSha256 = target.pinnedCertSha256;
    settings.certificateEvents = bindCertificateEvents(database, target.connId);
    // As for the media-server clients: a token that slips into a message is masked.
    registerLogSecret(target.token);
    auto client = std::make_unique<PlaylistService::PushClient>();
    client->http = createServerHttpClient(settings);
    client->base = withoutTrailingSlash(target.url);
    if (target.serverType == QLatin1String("plex"))
        client->credentials = {{"X-Plex-Token", target.token.toUtf8()}};
    else
        client->credentials = mediaServerAuthHeaders(target.token);
    return client;
}

// Encodes the values but not the keys, so keys must be plain literals. The pairs (a, `x y`) and
// (b, `1`) give `?a=x%20y&b=1`; an empty list gives an empty text, with no lone question mark.
QString queryOf(const QList<std::pair<QString, QString>>& items)
{
    QString out;
    for (const auto& [k, v] : items)
        out += (out.isEmpty() ? u'?' : u'&') + k + u'=' + encodeUriComponent(v);
    return out;
}

// The queries of a push, built outside the coroutines (GCC 12 cannot keep
// brace-initialised lists in a coroutine frame).
QString oneParameter(const QString& key, const QString& value)
{
    return queryOf({{key, value}});
}

QString twoParameters(const QString& k1, const QString& v1, const QString& k2, const QString& v2)
{
    return queryOf({{k1, v1}, {k2, v2}});
}

QString plexCreateQuery(const QString& title, const QString& uris)
{
    return queryOf({{QStringLiteral("type"), QStringLiteral("video")},
                    {QStringLiteral("title"), title},
                    {QStringLiteral("smart"), QStringLiteral("0")},
                    {QStringLiteral("uri"), uris}});
}

// One page of films and episodes with their paths. The limit of 500 is tied to the short-page test
// in pushToJellyfinOrEmby: change both together, or the paging there ends too early or asks once
// too often.
QString itemsPageQuery(qint64 offset, const QString& userId)
{
    QList<std::pair<QString, QString>> q{{QStringLiteral("Recursive"), QStringLiteral("true")},
                                         {QStringLiteral("Fields"), QStringLiteral("Path")},
                                         {QStringLiteral("IncludeItemTypes"), QStringLiteral("Movie,Episode")},
                                         {QStringLiteral("StartIndex"), QString::number(offset)},
                                         {QStringLiteral("Limit"), QStringLiteral("500")}};
    // Left out when unknown, so that no empty UserId is sent.
    if (!userId.isEmpty())
        q.append({QStringLiteral("UserId"), userId});
    return queryOf(q);
}

// The ids travel as one comma-joined text and not as a JSON array.
Json jellyfinCreateBody(const QString& name, const QStringList& ids, const QString& userId)
{
    Json body = Json::object();
    body["Name"] = toJsonString(name);
    body["Ids"] = toJsonString(ids.join(u','));
    body["UserId"] = toJsonString(userId);
    body["MediaType"] = "Video";
    return body;
}

// The ratingKey of the first Metadata entry. It serves both the file lookup, where it is the
// item's key, and the create answer, where it is the new playlist's. Empty means no match or an
// answer of another shape.
QString plexKeyOf(const Json& answer)
{
    if (!answer.is_object() || !answer.contains("MediaContainer"))
        return {};
    const Json& mc = answer["MediaContainer"];
    if (!mc.is_object() || !mc.contains("Metadata") || !mc["Metadata"].is_array() || mc["Metadata"].empty())
        return {};
    const Json& first = mc["Metadata"][0];
    return first.is_object() && first.contains("ratingKey") ? jsonValueText(first["ratingKey"]) : QString();
}
}  // namespace

// The connections a push can go to: a known server type with a readable, non-empty token. For
// Jellyfin and Emby this also asks the server for its users, so it can send a request for each of
// them, and it does not check online mode itself; pushPlaylist does so before calling.
QCoro::Task<QList<PushTarget>> PlaylistService::listPushTargets()
{
    QList<PushTarget> out;
    const QList<db::ServerConnectionRow> rows = co_await m_database.allServerConnections();
    for (const db::ServerConnectionRow& row : rows) {
        if (!row.tokenKey)
            continue;
        const bool plex = row.serverType == QLatin1String("plex");
        if (!plex && row.serverType != QLatin1String("jellyfin") && row.serverType != QLatin1String("emby"))
            continue;
        const std::optional<QString> token = co_await m_servers.readToken(*row.tokenKey);
        if (!token || token->isEmpty())
            continue;
        PushTarget target;
        target.serverType = row.serverType;
        target.url = row.url;
        target.token = *token;
        target.connId = row.id;
        target.allowSelfSignedCert = row.allowSelfSignedCert;
        target.pinnedCertSha256 = row.pinnedCertSha256;
        if (!plex) {
            try {
                const std::unique_ptr<PushClient> client = makePushClient(m_database, target);
                const Json users = co_await client->call("GET", QStringLiteral("/Users"), QString());
                target.userId = pickOwningUserId(users).value_or(QString());
            } catch (...) {
                // One server that cannot be reached must not stop the others from being listed. It
                // stays in the list with an empty userId, which pushPlaylist later reports in a
                // message of its own.
                target.userId.clear();
            }
        }
        out.append(target);
    }
    co_return out;
}

// Picks the push by server type; any other type is false without a request.
QCoro::Task<bool> PlaylistService::pushToServer(db::PlaylistRow playlist, PushTarget target)
{
    if (target.serverType == QLatin1String("plex")) {
        const bool ok = co_await pushToPlex(playlist, target);
        co_return ok;
    }
    if (target.serverType == QLatin1String("jellyfin") || target.serverType == QLatin1String("emby")) {
        const bool ok = co_await pushToJellyfinOrEmby(playlist, target);
        co_return ok;
    }
    co_return false;
}

QCoro::Task<bool> PlaylistService::pushToPlex(db::PlaylistRow playlist, PushTarget target)
{
    // Checked here as well as in pushPlaylist, because pushToServer can be called directly.
    // Without an onlineMode function the push counts as online.
    if (m_onlineMode && !m_onlineMode())
        co_return false;
    const QStringList paths = co_await localPathsOf(readItems(playlist.itemsJson));
    if (paths.isEmpty())
        co_return false;
    try {
        const std::unique_ptr<PushClient> client = makePushClient(m_database, target);
        const std::function<QString(const QString&)> map = co_await pathMapperFor(target.connId);
        QStringList keys;
        for (const QString& path : paths) {
            QStringList candidates;
            // The mapped path is tried first, then the local one if it differs, which helps when
            // the server sees the files under the same path as this machine.
            candidates.append(map(path));
            if (candidates.first() != path)
                candidates.append(path);
            for (const QString& c : candidates) {
                const Json answer = co_await client->call("GET", QStringLiteral("/library/all"),
                                                          QStringLiteral("?file=") + encodeUriComponent(c));
                const QString key = plexKeyOf(answer);
                if (!key.isEmpty()) {
                    // One key per file: the first candidate that hits ends the search, so a file
                    // is not added twice under its two paths. The keys keep the playlist's order.
                    keys.append(key);
                    break;
                }
            }
        }
        // Only a push with no file found at all stops here. If 8 of 10 files are found, the push
        // goes on with those 8.
        if (keys.isEmpty()) {
            m_lastError = noneFoundMessage(paths.size());
            co_return false;
        }
        m_lastError.reset();
        QString machine;
        try {
            const Json root = co_await client->call("GET", QStringLiteral("/"), QString());
            if (root.is_object() && root.contains("MediaContainer") && root["MediaContainer"].is_object())
                machine = jsonValueText(root["MediaContainer"].value("machineIdentifier", Json()));
        } catch (...) {
            machine.clear();
        }
        QStringList uris;
        for (const QString& k : keys)
            uris.append(QStringLiteral("server://") + machine +
                        QStringLiteral("/com.plexapp.plugins.library/library/metadata/") + k);
        const QString list = uris.join(u',');
        const std::optional<Link> link = findServerLink(playlist, target.connId, QStringLiteral("plex"));
        // No link for this connection yet: the playlist is created with its items in a single
        // request, and the id from the answer is recorded so that the next push refills this
        // playlist instead of making another.
        if (!link) {
            const QString query = plexCreateQuery(playlist.name, list);
            const Json created = co_await client->call("POST", QStringLiteral("/playlists"), query);
            const QString id = plexKeyOf(created);
            if (!id.isEmpty()) {
                recordServerLink(playlist, target.connId, id, QStringLiteral("plex"));
                playlist.lastModified = now();
                co_await save(playlist);
            }
        } else {
            const QString path =
                QStringLiteral("/playlists/") + encodeUriComponent(link->id) + QStringLiteral("/items");
            // The old entries go first, because the PUT adds to what is there; without this step
            // each push would append the whole list again.
            co_await client->call("DELETE", path, QString());
            const QString query = oneParameter(QStringLiteral("uri"), list);
            co_await client->call("PUT", path, query);
            // Recorded again although the id is the same: a link that had no connection is now
            // tied to this one.
            recordServerLink(playlist, target.connId, link->id, QStringLiteral("plex"));
            playlist.lastModified = now();
            co_await save(playlist);
        }
        co_return true;
    } catch (...) {
        // The exception's text may hold request URLs, so they are redacted before it reaches the
        // log.
        logLine(QStringLiteral("PlaylistService"),
                QStringLiteral("Plex sync error: ") + net::redactUrlsInText(errorText(std::current_exception())));
        co_return false;
    }
}

QCoro::Task<bool> PlaylistService::pushToJellyfinOrEmby(db::PlaylistRow playlist, PushTarget target)
{
    if (m_onlineMode && !m_onlineMode())
        co_return false;
    const QStringList paths = co_await localPathsOf(readItems(playlist.itemsJson));
    if (paths.isEmpty())
        co_return false;
    // Declared outside the try block because the catch block names it too.
    const QString type = target.serverType;
    try {
        const std::unique_ptr<PushClient> client = makePushClient(m_database, target);
        const std::function<QString(const QString&)> map = co_await pathMapperFor(target.connId);
        // The server's whole list of films and episodes, by path.
        QHash<QString, QString> index;
        qint64 offset = 0;
        // The page count is bounded so that a server that keeps sending full pages cannot hold the
        // loop forever. At 500 entries a page the bound is 500,000 entries.
        for (int pageNo = 0; pageNo < 1000; ++pageNo) {
            const QString query = itemsPageQuery(offset, target.userId);
            const Json answer = co_await client->call("GET", QStringLiteral("/Items"), query);
            if (!answer.is_object() || !answer.contains("Items") || !answer["Items"].is_array() ||
                answer["Items"].empty())
                break;
            const Json& items = answer["Items"];
            for (const Json& e : items) {
                if (!e.is_object() || !e.contains("Path") || !e["Path"].is_string() || !e.contains("Id") ||
                    e["Id"].is_null())
                    continue;
                const QString path = jsonValueText(e["Path"]);
                // The first entry for a path wins; later ones with the same path are ignored.
                if (!path.isEmpty() && !index.contains(path))
                    index.insert(path, jsonValueText(e["Id"]));
            }
            // A page that is not full is the last one.
            if (items.size() < 500)
                break;
            offset += qint64(items.size());
            // Saves the request for an empty page when the total is a multiple of 500: with 1,000
            // entries the offset reaches 1,000 after the second page and the loop ends. Servers
            // that give no total are covered by the tests above.
            if (answer.contains("TotalRecordCount") && answer["TotalRecordCount"].is_number() &&
                offset >= answer["TotalRecordCount"].get<qint64>())
                break;
        }
        QStringList ids;
        // Looked up in the index by exact text, case included, first as the server should see the
        // file and then as the local path. Files found under neither are left out, and the others
        // keep the playlist's order.
        for (const QString& p : paths) {
            const QString mapped = map(p);
            if (index.contains(mapped))
                ids.append(index.value(mapped));
            else if (index.contains(p))
                ids.append(index.value(p));
        }
        if (ids.isEmpty()) {
            m_lastError = noneFoundMessage(paths.size());
            co_return false;
        }
        m_lastError.reset();
        const std::optional<Link> link = findServerLink(playlist, target.connId, type);
        if (!link) {
            const Json body = jellyfinCreateBody(playlist.name, ids, target.userId);
            const Json created = co_await client->call("POST", QStringLiteral("/Playlists"), QString(), body);
            const QString id = created.is_object() && created.contains("Id") ? jsonValueText(created["Id"]) : QString();
            if (!id.isEmpty()) {
                recordServerLink(playlist, target.connId, id, type);
                playlist.lastModified = now();
                co_await save(playlist);
            }
        } else {
            const QString path =
                QStringLiteral("/Playlists/") + encodeUriComponent(link->id) + QStringLiteral("/Items");
            // The user is named when reading the entries and when adding the new ones, so both act
            // for the owner picked in listPushTargets.
            const QString owner = oneParameter(QStringLiteral("UserId"), target.userId);
            // Entries are removed by PlaylistItemId, which names a place in the playlist, and not
            // by the id of the film or episode, which can stand in it more than once.
            const Json entries = co_await client->call("GET", path, owner);
            if (entries.is_object() && entries.contains("Items") && entries["Items"].is_array())
                for (const Json& e : entries["Items"]) {
                    const QString entry =
                        e.is_object() && e.contains("PlaylistItemId") ? jsonValueText(e["PlaylistItemId"]) : QString();
                    const QString which = oneParameter(QStringLiteral("EntryIds"), entry);
                    co_await client->call("DELETE", path, which);
                }
            // Added only after the old entries are removed, in one request, so the remote list
            // takes the order of the ids here.
            const QString added =
                twoParameters(QStringLiteral("Ids"), ids.join(u','), QStringLiteral("UserId"), target.userId);
            co_await client->call("POST", path, added);
            recordServerLink(playlist, target.connId, link->id, type);
            playlist.lastModified = now();
            co_await save(playlist);
        }
        co_return true;
    } catch (...) {
        logLine(QStringLiteral("PlaylistService"),
                type + QStringLiteral(" sync error: ") + net::redactUrlsInText(errorText(std::current_exception())));
        co_return false;
    }
}

// Both JSON fields start as an empty array, which readItems and readLinks accept as an empty list.
QCoro::Task<db::PlaylistRow> PlaylistService::createPlaylist(QString kind, QString name)
{
    db::PlaylistRow row;
    row.name = name;
    row.mediaType = kind;
    row.itemsJson = QStringLiteral("[]");
    row.itemCount = 0;
    row.serverLinksJson = QStringLiteral("[]");
    row.createdAt = now();
    // Copied from createdAt, not read from the clock again, so a new playlist has two equal times.
    row.lastModified = row.createdAt;
    co_await m_database.upsertPlaylist(row);
    co_return row;
}

// Works on the local database only; no request goes to a server here, so playlists pushed earlier
// are not removed there.
QCoro::Task<> PlaylistService::deletePlaylist(qint64 playlistId)
{
    co_await db::deletePlaylistById(m_database, playlistId);
}

// newIndex is a gap in the list as it was before the move, from 0 up to the item count. An unknown
// playlist or a bad oldIndex changes nothing.
QCoro::Task<> PlaylistService::movePlaylistItem(qint64 playlistId, int oldIndex, int newIndex)
{
    std::optional<db::PlaylistRow> row = co_await playlistById(playlistId);
    if (!row)
        co_return;
    QList<Item> items = readItems(row->itemsJson);
    if (oldIndex < 0 || oldIndex >= items.size())
        co_return;
    const Item moved = items.takeAt(oldIndex);
    // Taking the item out shifts everything behind it down by one, hence the correction when
    // moving down. In A B C D, moving index 0 to gap 3 gives target 2 and B C A D; moving it to
    // gap 4 gives target 3, the end. The clamp pulls a gap out of range to the nearest end.
    const int target = std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, int(items.size()));
    items.insert(target, moved);
    row->itemsJson = itemsJson(items);
    row->lastModified = now();
    co_await save(*row);
}

QCoro::Task<> PlaylistService::removePlaylistItem(qint64 playlistId, int index)
{
    std::optional<db::PlaylistRow> row = co_await playlistById(playlistId);
    if (!row)
        co_return;
    QList<Item> items = readItems(row->itemsJson);
    if (index < 0 || index >= items.size())
        co_return;
    items.removeAt(index);
    row->itemsJson = itemsJson(items);
    // The count is stored beside the JSON and must change with it; a move can leave it alone, as
    // the number of items stays the same.
    row->itemCount = items.size();
    row->lastModified = now();
    co_await save(*row);
}

// Checks from the cheapest to the dearest, each with its own message: the playlist exists, online
// mode is on, a server is configured, and that server named a user. Only then does the push itself
// begin.
QCoro::Task<PlaylistPushResult> pushPlaylist(db::AppDatabase& database, ServerConnectionService& servers,
                                             std::function<bool()> onlineMode, qint64 playlistId, QString serverType,
                                             qint64 connectionId)
{
    const QString kind = playlistServerLabel(serverType);
    // A service of its own for each push, so lastError can only come from this one.
    PlaylistService service(database, servers, onlineMode);
    const std::optional<db::PlaylistRow> playlist = co_await service.playlistById(playlistId);
    if (!playlist)
        co_return PlaylistPushResult{false, QStringLiteral("That playlist no longer exists.")};
    if (onlineMode && !onlineMode())
        co_return PlaylistPushResult{false, QStringLiteral("PEL is in offline mode. Turn on online mode in Settings to "
                                                           "push to ") +
                                                kind + u'.'};
    // Has to come after the online check, since listing the targets can already send requests.
    const QList<PushTarget> targets = co_await service.listPushTargets();
    std::optional<PushTarget> target;
    // The exact connection wins. If it is not among the targets, for example because its token is
    // gone, the first target of the same server type is used.
    for (const PushTarget& t : targets)
        if (t.connId == connectionId) {
            target = t;
            break;
        }
    if (!target)
        for (const PushTarget& t : targets)
            if (t.serverType == serverType) {
                target = t;
                break;
            }
    if (!target)
        co_return PlaylistPushResult{false, QStringLiteral("No ") + kind +
                                                QStringLiteral(" server is configured. Add one in Settings → Server "
                                                               "Integrations.")};
    // Plex targets never get a userId, so the check is for the other two, whose playlists are
    // created for a named user.
    if (target->serverType != QLatin1String("plex") && target->userId.isEmpty())
        co_return PlaylistPushResult{false, kind + QStringLiteral(" did not return a user to own the playlist. Check "
                                                                  "the server is reachable and the API key is valid.")};
    const QString refused = kind + QStringLiteral(
                                       " did not accept the playlist. Check the server is reachable and "
                                       "that its items exist there.");
    try {
        const bool ok = co_await service.pushToServer(*playlist, *target);
        if (ok)
            co_return PlaylistPushResult{true, std::nullopt};
        // lastError is the more exact message, set when none of the files were found; other
        // failures fall back to the general text.
        co_return PlaylistPushResult{false, service.lastError().value_or(refused)};
    } catch (...) {
        // Catches what the push methods leave outside their own try blocks, such as an error while
        // reading the local paths, so the caller still gets a result.
        logLine(QStringLiteral("Playlist push to ") + serverType + QStringLiteral(" failed"),
                net::redactUrlsInText(errorText(std::current_exception())));
        co_return PlaylistPushResult{false, refused};
    }
}

}  // namespace pel::servers
