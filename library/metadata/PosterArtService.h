// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Picture bytes for a poster address, cheapest source first: a local file
// named by a file:// address, the on-disk poster cache, and only in online
// mode a download, through a saved media-server connection whose base
// address covers the URL, or directly for any other host that passes the
// host rule (checked again on every redirect hop). One instance for the
// application; interface thread only.

#include "library/metadata/MediaServerAccess.h"
#include "library/metadata/PosterArtCache.h"

#include "database/access/AppDatabase.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QHash>
#include <QHostAddress>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace pel {

class PathAccessGuard;
class PreferencesAccess;
class SecureStore;
namespace net {
class HttpClient;
}

bool isHttpUrl(const QString& text);
bool isSafeDirectArtUrl(const QString& url);
QString posterCacheFileName(const QString& url);
std::optional<QString> findLocalPosterFile(const QString& videoFileName, const QStringList& siblingNames);

// The library's series rows by TheTVDB id, by TMDB id and by trimmed
// lower-cased name, as last read.
struct SeriesPosterIndex {
    std::optional<QDateTime> readAt;  // none: never read
    QHash<qint64, QList<db::IndexedSeriesRow>> byTvdbId;
    QHash<qint64, QList<db::IndexedSeriesRow>> byTmdbId;
    QHash<QString, QList<db::IndexedSeriesRow>> byName;
};

class PosterArtService {
public:
    static constexpr int kMaxFetches = 4;
    // The largest picture a direct download reads; a larger answer is refused
    // as soon as it passes the limit.
    static constexpr qint64 kMaxArtBytes = 32 * 1024 * 1024;
    static constexpr qint64 kStaleSeconds = 12960000;  // 150 days
    static constexpr qint64 kBudgetBytes = 209715200;

    struct Setup {
        std::shared_ptr<db::AppDatabase> database;
        std::shared_ptr<PreferencesAccess> preferences;
        SecureStore* secureStore = nullptr;
        PathAccessGuard* guard = nullptr;  // file:// reads ask it; none: refused
        QString appDataDirectory;
        std::function<QDateTime()> now;  // none: the system clock
        // Direct downloads: the host rule applies unless a test widens it.
        std::function<bool(const QString& url)> directUrlCheck;
        // Host names of direct downloads; none: the system resolver. Every
        // address must pass the host rule and the connection goes to one of them.
        std::function<QCoro::Task<QList<QHostAddress>>(QString host)> resolve;
        // The free-space rule of the poster cache; none: the core rule.
        std::function<QCoro::Task<bool>(QString folder, qint64 bytes)> hasSpace;
    };

    PosterArtService(Setup setup, ConnectionFactory connections);
    ~PosterArtService();

    QCoro::Task<std::optional<QByteArray>> fetchArtBytes(QString url);
    // The first usable local file for the addresses: a file:// one, a cached
    // one, else (online) the first that downloads and is stored in the cache.
    QCoro::Task<std::optional<QString>> resolvePosterFile(QStringList addresses);
    // The poster file of one film address (file://, http or https), kept once
    // found; a second ask while one runs shares it.
    QCoro::Task<std::optional<QString>> posterFileFor(QString address);
    PosterArtCache& artCache() { return *m_artCache; }
    QCoro::Task<std::optional<QByteArray>> fetchRemoteArt(QString url);
    template <class T>
    QCoro::Task<T> withFetchSlot(std::function<QCoro::Task<T>()> task);

    // The poster file found earlier for a lookup key, if any.
    std::optional<QString> knownPosterFile(const QString& key) const;
    // A known file for the key at once; else the lookup running for the key is
    // shared; else `lookup` runs and a file it gives becomes the known one.
    QCoro::Task<std::optional<QString>> fetchOncePerKey(QString key,
                                                        std::function<QCoro::Task<std::optional<QString>>()> lookup);
    SeriesPosterIndex& seriesIndex() { return m_seriesIndex; }
    db::AppDatabase* database() const { return m_setup.database.get(); }
    QDateTime currentTime() const { return now(); }

    QString cacheDirectory();
    std::optional<QString> cacheFileForArt(const QString& url);
    bool isStaleArtFile(const QString& path) const;
    bool fileExistsCached(const QString& path);

    int runningFetches() const { return m_running; }
    const QSet<QString>& failedUrls() const { return m_failed; }

private:
    QCoro::Task<> enterSlot();
    void leaveSlot();
    QCoro::Task<std::optional<db::ServerConnectionRow>> savedConnectionFor(QString url);
    QCoro::Task<MediaServerSource*> connectionFor(db::ServerConnectionRow row);
    QCoro::Task<std::optional<QByteArray>> downloadDirect(QString url);
    QDateTime now() const;

    Setup m_setup;
    ConnectionFactory m_connectionFactory;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<QString> m_cacheDir;
    int m_running = 0;
    QList<std::shared_ptr<QPromise<void>>> m_waiters;
    QSet<QString> m_failed;
    QHash<QString, std::pair<bool, QDateTime>> m_exists;
    QHash<qint64, std::shared_ptr<MediaServerSource>> m_connections;  // null: none
    std::optional<QList<db::ServerConnectionRow>> m_saved;
    std::unique_ptr<net::HttpClient> m_direct;
    std::unique_ptr<PosterArtCache> m_artCache;
    QHash<QString, QString> m_knownFiles;
    QHash<QString, QFuture<std::optional<QString>>> m_pendingLookups;
    SeriesPosterIndex m_seriesIndex;
};

template <class T>
QCoro::Task<T> PosterArtService::withFetchSlot(std::function<QCoro::Task<T>()> task)
{
    co_await enterSlot();
    std::exception_ptr failure;
    std::optional<T> value;
    try {
        value = co_await task();
    } catch (...) {
        failure = std::current_exception();
    }
    leaveSlot();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*value);
}

}  // namespace pel
