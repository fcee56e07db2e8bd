// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/PosterArtService.h"

#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/net/HttpClient.h"
#include "core/net/OutboundAddress.h"
#include "core/secure/SecureStore.h"
#include "core/settings/OnlineMode.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pel {

namespace {

const QString kPosterLog = QString::fromUtf8("PosterArtService");

QByteArray posterFileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw PelError(QString::fromUtf8("could not read %1: %2").arg(path, f.errorString()));
    return f.readAll();
}

}  // namespace

bool isHttpUrl(const QString& text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

bool isSafeDirectArtUrl(const QString& url)
{
    const QUrl u(url);
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")))
        return false;
    const QString rawHost = u.host().toLower();
    if (rawHost.isEmpty())
        return false;
    // Numeric and IPv4-mapped spellings are read as the resolver reads them
    // before any rule looks at them.
    const net::OutboundHost host = net::normalizeOutboundHost(rawHost);
    if (host.text.isEmpty() || host.text == QLatin1String("localhost") ||
        host.text.endsWith(QLatin1String(".localhost")) || host.text == QLatin1String("metadata.google.internal"))
        return false;
    if (!host.address)
        return true;
    switch (net::addressRangeOf(*host.address)) {
        case net::AddressRange::loopback:
        case net::AddressRange::linkLocal:
        case net::AddressRange::privateNetwork:
        case net::AddressRange::uniqueLocal:
        case net::AddressRange::unspecified: return false;
        case net::AddressRange::publicAddress:
        case net::AddressRange::multicast: return true;
    }
    return false;
}

QString posterCacheFileName(const QString& url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

std::optional<QString> findLocalPosterFile(const QString& videoFileName, const QStringList& siblingNames)
{
    QHash<QString, QString> byLower;
    for (const QString& n : siblingNames)
        byLower.insert(n.toLower(), n);
    const qsizetype dot = videoFileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = (dot > 0 ? videoFileName.left(dot) : videoFileName).toLower();
    const QStringList extensions{".jpg", ".jpeg", ".png", ".webp"};
    QStringList tries;
    for (const QString& e : extensions)
        tries << stem + QString::fromUtf8("-poster") + e;
    for (const char* name : {"poster", "folder", "cover", "movie", "default"})
        for (const QString& e : extensions)
            tries << QString::fromUtf8(name) + e;
    for (const QString& e : extensions)
        tries << stem + e;
    for (const QString& t : tries)
        if (byLower.contains(t))
            return byLower.value(t);
    return std::nullopt;
}

PosterArtService::PosterArtService(Setup setup, ConnectionFactory connections)
    : m_setup(std::move(setup)), m_connectionFactory(std::move(connections))
{
    if (!m_setup.directUrlCheck)
        m_setup.directUrlCheck = isSafeDirectArtUrl;
    PosterArtCache::Setup cache;
    cache.folder = [this] { return cacheDirectory(); };
    cache.now = [this] { return now(); };
    cache.hasSpace = m_setup.hasSpace;
    m_artCache = std::make_unique<PosterArtCache>(std::move(cache));
}

PosterArtService::~PosterArtService()
{
    *m_alive = false;
}

QDateTime PosterArtService::now() const
{
    return m_setup.now ? m_setup.now() : QDateTime::currentDateTimeUtc();
}

QString PosterArtService::cacheDirectory()
{
    if (!m_cacheDir) {
        const QString dir = QDir(m_setup.appDataDirectory).filePath(QString::fromUtf8("cache/poster_art"));
        QDir().mkpath(dir);
        m_cacheDir = dir;
    }
    return *m_cacheDir;
}

bool PosterArtService::isStaleArtFile(const QString& path) const
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return false;
    return modified.secsTo(now()) > kStaleSeconds;
}

std::optional<QString> PosterArtService::cacheFileForArt(const QString& url)
{
    const QString path = QDir(cacheDirectory()).filePath(posterCacheFileName(url) + QString::fromUtf8(".jpg"));
    if (!QFileInfo::exists(path))
        return std::nullopt;
    if (isStaleArtFile(path)) {
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}

std::optional<QString> PosterArtService::knownPosterFile(const QString& key) const
{
    const auto it = m_knownFiles.constFind(key);
    if (it == m_knownFiles.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<QString>> PosterArtService::fetchOncePerKey(
    QString key, std::function<QCoro::Task<std::optional<QString>>()> lookup)
{
    if (const std::optional<QString> known = knownPosterFile(key))
        co_return known;
    if (m_pendingLookups.contains(key)) {
        QFuture<std::optional<QString>> running = m_pendingLookups.value(key);
        co_await running;
        co_return running.result();
    }
    const std::shared_ptr<bool> alive = m_alive;
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    m_pendingLookups.insert(key, promise->future());
    std::optional<QString> file;
    try {
        file = co_await lookup();
    } catch (...) {
        logLine(kPosterLog, QString::fromUtf8("poster lookup failed: ") + errorText(std::current_exception()));
    }
    if (*alive) {
        m_pendingLookups.remove(key);
        if (file)
            m_knownFiles.insert(key, *file);
    }
    promise->addResult(file);
    promise->finish();
    co_return file;
}

bool PosterArtService::fileExistsCached(const QString& path)
{
    const QDateTime t = now();
    const auto it = m_exists.constFind(path);
    if (it != m_exists.constEnd() && it->second.secsTo(t) < 300)
        return it->first;
    const bool exists = QFileInfo(path).isFile();
    m_exists.insert(path, {exists, t});
    return exists;
}

QCoro::Task<> PosterArtService::enterSlot()
{
    if (m_running >= kMaxFetches) {
        auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        m_waiters << waiter;
        co_await waiter->future();
    }
    ++m_running;
}

void PosterArtService::leaveSlot()
{
    --m_running;
    if (!m_waiters.isEmpty()) {
        // The most recently queued caller goes first.
        const auto waiter = m_waiters.takeLast();
        waiter->finish();
    }
}

QCoro::Task<std::optional<QByteArray>> PosterArtService::fetchArtBytes(QString url)
{
    url = url.trimmed();
    if (url.isEmpty())
        co_return std::nullopt;
    if (url.startsWith(QLatin1String("file://"))) {
        const QString path = url.mid(7);
        if (m_setup.guard) {
            if (const auto refused = m_setup.guard->denialReason(path)) {
                logLine(kPosterLog, QString::fromUtf8("local poster refused: ") + *refused);
                co_return std::nullopt;
            }
        } else {
            co_return std::nullopt;
        }
        if (!fileExistsCached(path))
            co_return std::nullopt;
        std::function<QByteArray()> read = [path] { return posterFileBytes(path); };
        auto awaitedValue = co_await runInPool(std::move(read));
        co_return awaitedValue;
    }
    if (!isHttpUrl(url))
        co_return std::nullopt;
    if (const std::optional<QString> cached = cacheFileForArt(url)) {
        const QString path = *cached;
        std::function<QByteArray()> read = [path] { return posterFileBytes(path); };
        auto awaitedValue = co_await runInPool(std::move(read));
        co_return awaitedValue;
    }
    if (m_setup.preferences && !onlineModeOn(*m_setup.preferences))
        co_return std::nullopt;
    if (m_failed.contains(url))
        co_return std::nullopt;
    std::function<QCoro::Task<std::optional<QByteArray>>()> fetch = [this, url]() { return fetchRemoteArt(url); };
    const std::optional<QByteArray> bytes = co_await withFetchSlot(fetch);
    if (bytes && !bytes->isEmpty())
        co_return QByteArray(*bytes);
    m_failed.insert(url);
    co_return std::nullopt;
}

QCoro::Task<std::optional<db::ServerConnectionRow>> PosterArtService::savedConnectionFor(QString url)
{
    if (!m_saved) {
        try {
            m_saved = co_await m_setup.database->allServerConnections();
        } catch (...) {
            co_return std::nullopt;
        }
    }
    for (const db::ServerConnectionRow& row : *m_saved) {
        QString base = row.url.trimmed();
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        if (base.isEmpty())
            continue;
        if (url == base || url.startsWith(base + QLatin1Char('/')) || url.startsWith(base + QLatin1Char('?')))
            co_return row;
    }
    co_return std::nullopt;
}

QCoro::Task<MediaServerSource*> PosterArtService::connectionFor(db::ServerConnectionRow row)
{
    if (m_connections.contains(row.id))
        co_return m_connections.value(row.id).get();
    std::shared_ptr<MediaServerSource> built;
    try {
        if (row.tokenKey && m_setup.secureStore) {
            const SecureResult token = co_await m_setup.secureStore->read(*row.tokenKey);
            if (token.ok() && !token.value.isEmpty()) {
                ServerConnectionSpec spec;
                spec.rowId = row.id;
                spec.type = row.serverType;
                spec.url = row.url;
                spec.token = token.value;
                spec.allowSelfSigned = row.allowSelfSignedCert;
                spec.pinnedSha256 = row.pinnedCertSha256;
                built = m_connectionFactory(spec);
            }
        }
    } catch (...) {
        built.reset();
    }
    m_connections.insert(row.id, built);
    co_return built.get();
}

QCoro::Task<std::optional<QByteArray>> PosterArtService::fetchRemoteArt(QString url)
{
    const std::optional<db::ServerConnectionRow> saved = co_await savedConnectionFor(url);
    if (saved) {
        MediaServerSource* connection = co_await connectionFor(*saved);
        if (!connection)
            co_return std::nullopt;
        try {
            auto awaitedValue = co_await connection->downloadBytes(url);
            co_return awaitedValue;
        } catch (...) {
            co_return std::nullopt;
        }
    }
    auto awaitedValue = co_await downloadDirect(url);
    co_return awaitedValue;
}

QCoro::Task<std::optional<QByteArray>> PosterArtService::downloadDirect(QString url)
{
    if (!m_setup.directUrlCheck(url)) {
        logLine(kPosterLog, QString::fromUtf8("blocked unsafe direct art URL host"));
        co_return std::nullopt;
    }
    if (!m_direct) {
        net::HttpClientOptions options;
        options.timeouts.connect = std::chrono::seconds(10);
        options.timeouts.receive = std::chrono::seconds(30);
        options.maxRedirects = 5;
        // Redirects are followed by hand and every hop meets the same rule.
        const std::function<bool(const QString&)> check = m_setup.directUrlCheck;
        options.hopCheck = [check](const QUrl& hop) -> std::optional<QString> {
            if (check(hop.toString()))
                return std::nullopt;
            return QString::fromUtf8("blocked unsafe direct art URL host");
        };
        options.resolvePeer = m_setup.resolve ? m_setup.resolve : net::resolveHostName;
        m_direct = std::make_unique<net::HttpClient>(options);
    }
    try {
        net::HttpRequest request;
        request.url = QUrl(url);
        request.maxBodyBytes = kMaxArtBytes;
        const net::HttpResponse response = co_await m_direct->send(request);
        if (response.status < 200 || response.status > 299)
            co_return std::nullopt;
        co_return response.body;
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace pel
