// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One client interface to Plex, Jellyfin, Emby and Tautulli. Each connection
// object owns one HTTP client (and so one network manager) built from its
// address, token and certificate settings; nothing closes it explicitly.
// Tokens travel as headers (or Tautulli's `apikey` query parameter) to the
// connection's own origin only, and never reach a log or an error text.
// Use on the interface thread.

#include "core/json/Json.h"
#include "core/net/HttpClient.h"
#include "core/types/NetworkEnums.h"
#include "servers/clients/ClientEnums.h"
#include "core/work/PoolRun.h"
#include "servers/clients/MediaServerError.h"
#include "servers/clients/MediaServerRecords.h"
#include "servers/clients/ServerPages.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace pel::servers {

using CertificateEventHandler = std::function<void(MediaServerCertEvent event, const QString& fingerprint)>;

struct ServerTimeouts {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds receive{30000};
};

struct ServerConnectionSettings {
    bool allowSelfSignedCert = false;
    std::optional<QString> pinnedCertSha256;  // 64 lower-case hex characters
    CertificateEventHandler certificateEvents;
    ServerTimeouts timeouts;
    // A paged listing ends after this many pages, whatever the server says.
    int maxListingPages = 1000;
};

using QueryItems = QList<QPair<QString, QString>>;

// The largest answer a connection reads (an API answer or a downloaded
// image); a larger one fails with ServerAnswerTooLarge as soon as it passes
// the limit. A page of 500 library items with their media streams stays well
// under it.
inline constexpr qint64 kMaxServerAnswerBytes = 32 * 1024 * 1024;

// The HTTP client every media-server request goes through: the settings'
// time-outs, statuses from 300 up as failures, and the certificate rules
// (an untrusted certificate only when allowed: taken and reported when no
// pin is set, else only the pinned one).
std::unique_ptr<net::HttpClient> createServerHttpClient(const ServerConnectionSettings& settings);

// SHA-256 of the certificate's DER bytes as 64 lower-case hex characters.
QString certificateFingerprint(const QSslCertificate& certificate);

// "MediaBrowser Token=\"<token without double quotes>\"".
QString mediaBrowserAuthorization(const QString& token);
net::HttpHeaders mediaServerAuthHeaders(const QString& token);

// `?k=v&...` with keys and values percent-encoded (a '+' or '&' inside a value
// stays data).
QString encodeQuery(const QueryItems& query);

class MediaServerConnection {
public:
    virtual ~MediaServerConnection();
    MediaServerConnection(const MediaServerConnection&) = delete;
    MediaServerConnection& operator=(const MediaServerConnection&) = delete;

    const QString& serverType() const { return m_serverType; }
    const QString& baseUrl() const { return m_baseUrl; }  // as given
    QString clientBaseUrl() const;                        // one trailing "/" cut
    bool allowSelfSignedCert() const { return m_settings.allowSelfSignedCert; }
    const std::optional<QString>& pinnedCertSha256() const { return m_settings.pinnedCertSha256; }
    const ServerTimeouts& timeouts() const { return m_settings.timeouts; }
    int maxListingPages() const { return m_settings.maxListingPages; }

    // The failure of the last testConnection (Jellyfin: also of a failed fixMatch).
    std::exception_ptr lastError() const { return m_lastError; }
    QString lastErrorText() const;  // empty when none; never holds the token

    virtual QCoro::Task<std::optional<QString>> showKeyOfEpisode(QString itemId);
    virtual QCoro::Task<std::optional<QByteArray>> downloadBytes(QString pathOrUrl);
    virtual QCoro::Task<QList<MediaServerItem>> searchShows(QString query) = 0;
    virtual QCoro::Task<QList<MediaServerActivity>> getActivities() = 0;
    virtual QCoro::Task<QList<MediaServerItem>> getShowEpisodes(QString showId, std::optional<int> season) = 0;
    virtual QCoro::Task<QList<MediaServerItem>> getLibraryItems(QString libraryId) = 0;
    virtual QCoro::Task<QList<MediaServerLibrary>> getLibraries() = 0;
    virtual QCoro::Task<bool> fixMatch(QString itemId, QString kind, QString title, std::optional<qint64> tmdbId,
                                       std::optional<qint64> tvdbId) = 0;
    virtual QCoro::Task<bool> testConnection() = 0;
    virtual QCoro::Task<bool> refreshLibrary() = 0;
    virtual QCoro::Task<std::optional<MediaServerInfo>> getServerInfo() = 0;
    // Whether listed items carry the server's file paths, so that they can be
    // matched to files on disk; Tautulli's library rows have none.
    virtual bool itemsCarryFilePaths() const { return true; }

    // The provider ids an item carried before the last fixMatch wrote new
    // ones (Emby, Jellyfin), so that a rollback can put them back.
    const std::optional<Json>& priorProviderIds() const { return m_priorProviderIds; }
    // The token, for the direct stream addresses the program's player opens;
    // never log or show it.
    const QString& streamToken() const { return m_token; }

protected:
    MediaServerConnection(QString serverType, QString logPrefix, QString baseUrl, QString token,
                          ServerConnectionSettings settings, net::HttpHeaders credentials);

    // `path` is relative to the client base (begins with "/"), or a full address.
    QCoro::Task<net::HttpResponse> send(QByteArray method, QString path, QueryItems query = {},
                                        std::optional<Json> body = std::nullopt);
    QCoro::Task<Json> getJson(QString path, QueryItems query = {});
    // The raw body of a GET (a page read as a stream of elements).
    QCoro::Task<QByteArray> getBody(QString path, QueryItems query = {});
    static Json decode(const net::HttpResponse& response);
    // Reads an answer's body on a pool thread, so that a large page never
    // holds the interface thread. `read` runs there: it may use only what it
    // holds (never this connection) and its failure comes back here.
    template <class T>
    static QCoro::Task<T> readInPool(QByteArray body, std::function<T(const QByteArray&)> read)
    {
        std::function<T()> job = [body = std::move(body), read = std::move(read)] { return read(body); };
        T out = co_await runInPool(std::move(job));
        co_return out;
    }
    void log(const QString& message) const;
    // The text with the token masked (server messages may echo it).
    QString scrub(const QString& text) const;
    QString errorTextOf(const std::exception_ptr& error) const;
    const QString& token() const { return m_token; }
    const QString& logPrefix() const { return m_logPrefix; }

    std::exception_ptr m_lastError;
    std::optional<Json> m_priorProviderIds;

private:
    QString m_serverType;
    QString m_logPrefix;
    QString m_baseUrl;
    QString m_token;
    ServerConnectionSettings m_settings;
    net::HttpHeaders m_credentials;
    std::unique_ptr<net::HttpClient> m_http;
};

class PlexConnection final : public MediaServerConnection {
public:
    PlexConnection(QString baseUrl, QString token, ServerConnectionSettings settings = {});
    QCoro::Task<std::optional<QString>> showKeyOfEpisode(QString itemId) override;
    QCoro::Task<QList<MediaServerItem>> searchShows(QString query) override;
    QCoro::Task<QList<MediaServerActivity>> getActivities() override;
    QCoro::Task<QList<MediaServerItem>> getShowEpisodes(QString showId, std::optional<int> season) override;
    QCoro::Task<QList<MediaServerItem>> getLibraryItems(QString libraryId) override;
    QCoro::Task<QList<MediaServerLibrary>> getLibraries() override;
    QCoro::Task<bool> fixMatch(QString itemId, QString kind, QString title, std::optional<qint64> tmdbId,
                               std::optional<qint64> tvdbId) override;
    QCoro::Task<bool> testConnection() override;
    QCoro::Task<bool> refreshLibrary() override;
    QCoro::Task<std::optional<MediaServerInfo>> getServerInfo() override;

    // Every element of the "Metadata" lists of a paged listing, in order.
    QCoro::Task<QList<Json>> fetchAllPages(QString path, QueryItems query);
    // A plain GET answered as decoded JSON (the notice reads section prefs).
    QCoro::Task<Json> getPlexJson(QString path, QueryItems query = {});

private:
    // Turns one listed element into what the listing keeps (none, one or
    // more); runs on a pool thread, one page at a time.
    template <class T>
    using PageElementReader = std::function<void(const Json& element, QList<T>& out)>;
    // A paged listing, each page's body read on a pool thread.
    template <class T>
    QCoro::Task<QList<T>> listAllPages(QString path, QueryItems query, PageElementReader<T> read);
    QCoro::Task<std::optional<QString>> plexSectionAgent(QString itemId);
    QCoro::Task<std::optional<QString>> findPlexMatchGuid(QString target, QString agent, QString idTerm,
                                                          std::optional<QString> altTerm, QString title);
    QCoro::Task<QList<Json>> searchPlexMatches(QString target, QString agent, QString term);
};

// Jellyfin and Emby share most of their interface.
class MediaBrowserConnection : public MediaServerConnection {
public:
    QCoro::Task<QList<MediaServerItem>> searchShows(QString query) override;
    QCoro::Task<QList<MediaServerActivity>> getActivities() override;
    QCoro::Task<QList<MediaServerItem>> getShowEpisodes(QString showId, std::optional<int> season) override;
    QCoro::Task<QList<MediaServerItem>> getLibraryItems(QString libraryId) override;
    QCoro::Task<QList<MediaServerLibrary>> getLibraries() override;
    QCoro::Task<bool> testConnection() override;
    QCoro::Task<bool> refreshLibrary() override;
    QCoro::Task<std::optional<MediaServerInfo>> getServerInfo() override;

    MediaServerItem readItem(const Json& item) const;

protected:
    MediaBrowserConnection(bool jellyfin, QString baseUrl, QString token, ServerConnectionSettings settings);
    // The item reader as a value that any thread may run.
    using ItemReader = std::function<MediaServerItem(const Json&)>;
    ItemReader itemReader() const;
    struct ItemPage {
        ServerPage page;
        QList<MediaServerItem> items;
    };
    // The server user the connection acts as (the first administrator);
    // a failed request fails.
    QCoro::Task<std::optional<QString>> resolveUserId();
    // Jellyfin refuses /Items called with an API key unless a user is named:
    // the `userId` parameter when a user is known (Emby: none).
    QCoro::Task<QueryItems> itemsUserQuery();
    bool m_jellyfin;
    std::optional<QString> m_cachedUserId;
};

class JellyfinConnection final : public MediaBrowserConnection {
public:
    JellyfinConnection(QString baseUrl, QString token, ServerConnectionSettings settings = {});
    QCoro::Task<bool> fixMatch(QString itemId, QString kind, QString title, std::optional<qint64> tmdbId,
                               std::optional<qint64> tvdbId) override;

    // The diagnostic record of one provider-id write.
    struct ApplyRecord {
        QString itemId;
        std::optional<QString> update;
        std::optional<QString> refresh;
        std::optional<QString> result;
        std::optional<QString> error;
        std::optional<QString> hint;
    };
    QCoro::Task<ApplyRecord> applyJellyfinProviderIds(QString itemId, std::optional<qint64> tmdbId,
                                                      std::optional<qint64> tvdbId);

private:
    // Whether the server's item already names either id; a failed read fails.
    QCoro::Task<bool> carriesProviderIds(QString itemId, std::optional<qint64> tmdbId, std::optional<qint64> tvdbId);
};

class EmbyConnection final : public MediaBrowserConnection {
public:
    EmbyConnection(QString baseUrl, QString token, ServerConnectionSettings settings = {});
    QCoro::Task<bool> fixMatch(QString itemId, QString kind, QString title, std::optional<qint64> tmdbId,
                               std::optional<qint64> tvdbId) override;
};

class TautulliConnection final : public MediaServerConnection {
public:
    TautulliConnection(QString baseUrl, QString token, ServerConnectionSettings settings = {});
    QCoro::Task<QList<MediaServerItem>> searchShows(QString query) override;
    QCoro::Task<QList<MediaServerActivity>> getActivities() override;
    QCoro::Task<QList<MediaServerItem>> getShowEpisodes(QString showId, std::optional<int> season) override;
    QCoro::Task<QList<MediaServerItem>> getLibraryItems(QString libraryId) override;
    QCoro::Task<QList<MediaServerLibrary>> getLibraries() override;
    QCoro::Task<bool> fixMatch(QString itemId, QString kind, QString title, std::optional<qint64> tmdbId,
                               std::optional<qint64> tvdbId) override;
    QCoro::Task<bool> testConnection() override;
    QCoro::Task<bool> refreshLibrary() override;
    QCoro::Task<std::optional<MediaServerInfo>> getServerInfo() override;

    // The `response` object of a successful call, or nothing.
    QCoro::Task<std::optional<Json>> callTautulli(QString command, QueryItems parameters = {});
    bool itemsCarryFilePaths() const override { return false; }

private:
    QueryItems commandQuery(const QString& command, const QueryItems& parameters) const;
    void logCallFailure(const QString& command, const std::exception_ptr& error) const;
    bool m_toldNoPaths = false;
};

// The "MediaContainer" object of a Plex answer; fails with the format error
// "answer has no MediaContainer".
const Json& unwrapPlexMediaContainer(const Json& answer);  // a reference into `answer`
// A failure of the HTTP client (no answer, or a refused status or address).
bool isHttpFailure(const std::exception_ptr& error);
QString percentEncoded(const QString& segment);

// A connection of the type ("plex", "jellyfin", "emby", "tautulli"; exact),
// or none for any other type.
std::unique_ptr<MediaServerConnection> makeServerConnection(const QString& serverType, const QString& address,
                                                            const QString& token,
                                                            ServerConnectionSettings settings = {});
// Plex, Jellyfin or Emby with default certificate settings; none otherwise.
std::unique_ptr<MediaServerConnection> connectionForKind(const QString& kind, const QString& address,
                                                         const QString& token);

}  // namespace pel::servers
