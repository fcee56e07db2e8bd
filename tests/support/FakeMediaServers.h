// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fake Plex, Jellyfin, Emby and Tautulli servers on the loopback range,
// speaking the fields the media-server clients read. Data is set on the
// public members; failures are queued on http() (a queued answer for a path
// wins over the fake's own). Every request is in http().requests().

#include "core/json/Json.h"
#include "tests/support/FakeHttpServer.h"

#include <QHash>
#include <QUrlQuery>

namespace pel::test {

class FakeMediaServer {
public:
    enum class Kind { plex, jellyfin, emby, tautulli };

    explicit FakeMediaServer(Kind kind, FakeHttpServer::Listen listen = defaultListen());
    static FakeHttpServer::Listen defaultListen()
    {
        FakeHttpServer::Listen l;
        l.address = QHostAddress(QStringLiteral("127.0.0.2"));
        return l;
    }

    FakeHttpServer& http() { return m_http; }
    QString baseUrl() const;  // "http(s)://127.0.0.2:<port>"
    Kind kind() const { return m_kind; }

    // When not empty, requests without it are refused (401; Tautulli: an
    // error answer about the API key).
    QString token;

    // Plex: sections ("Directory"), Jellyfin/Emby: virtual folders, Tautulli: libraries.
    Json libraries = Json::array();
    // Items of a library or section, in server order (raw elements).
    QHash<QString, Json> libraryItems;
    // Plex: episodes (type=4) of a TV section.
    QHash<QString, Json> sectionEpisodes;
    // Plex: the "Setting" list of a section's prefs.
    QHash<QString, Json> sectionPrefs;
    // Episodes of a show (Plex allLeaves, Jellyfin/Emby /Shows/<id>/Episodes).
    QHash<QString, Json> showEpisodes;
    // Single items by id (Plex metadata, Jellyfin/Emby items).
    QHash<QString, Json> items;
    // Tautulli: children of a rating key.
    QHash<QString, Json> children;
    // Plex: the guid and name each item was last matched to (PUT .../match).
    QHash<QString, QPair<QString, QString>> appliedMatches;
    // Plex match candidates by search term.
    QHash<QString, Json> matches;
    Json searchResults = Json::array();
    Json activities = Json::array();  // Plex Activity, Jellyfin/Emby tasks, Tautulli sessions
    Json users = Json::array();
    std::optional<Json> me;  // Jellyfin/Emby /Users/Me; none answers 401
    Json serverInfo = Json::object();
    bool omitTotalCount = false;  // pages without TotalRecordCount (Plex: totalSize, Tautulli: records*)
    // Pages hold at most this many elements whatever was asked (0: no cap),
    // as servers that cap their page size answer.
    int pageCap = 0;
    // Jellyfin 10.8 refuses /Items called with an API key unless a user is named.
    bool itemsNeedUser = true;
    // Server playlists by id: {"title", "items": [item keys in order]} (Plex:
    // the item URIs, Jellyfin/Emby: item ids, each entry with its own
    // PlaylistItemId).
    QHash<QString, Json> playlists;

    // Requests of a method and path (decoded), in order.
    QList<FakeHttpServer::Recorded> requestsTo(const QByteArray& method, const QString& path) const;
    static QString queryValue(const FakeHttpServer::Recorded& r, const QString& key);

private:
    FakeHttpServer::Answer answer(const FakeHttpServer::Recorded& r);
    FakeHttpServer::Answer plex(const FakeHttpServer::Recorded& r);
    FakeHttpServer::Answer mediaBrowser(const FakeHttpServer::Recorded& r);
    FakeHttpServer::Answer tautulli(const FakeHttpServer::Recorded& r);
    qint64 capped(qint64 size) const;
    Kind m_kind;
    FakeHttpServer m_http;
};

// An answer with a JSON body.
FakeHttpServer::Answer jsonAnswer(const Json& body, int status = 200);
// Tautulli's refusal of a call: HTTP 400 with its error envelope.
FakeHttpServer::Answer tautulliError(const QString& message);

}  // namespace pel::test
