// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/PosterArtCache.h"

#include "core/fs/DiskSpace.h"
#include "core/guard/PathAccessGuard.h"
#include "core/log/Log.h"
#include "core/settings/OnlineMode.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/work/PoolRun.h"
#include "library/metadata/PosterArtService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace pel {

namespace poster_cache {

bool writeSynced(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    return ::fsync(file.handle()) == 0;
}

}  // namespace poster_cache

bool makePosterRoom(const QString& folder, qint64 neededBytes, const QDateTime& now)
{
    constexpr qint64 budget = PosterArtCache::kBudgetBytes;
    if (neededBytes > budget)
        return false;
    struct Entry {
        QString path;
        QDateTime modified;
        qint64 size;
    };
    QList<Entry> entries;
    qint64 total = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QDateTime modified = info.lastModified();
        if (!modified.isValid())
            continue;
        if (modified.secsTo(now) > PosterArtCache::kStaleSeconds) {
            QFile::remove(info.filePath());
            continue;
        }
        entries.append({info.filePath(), modified, info.size()});
        total += info.size();
    }
    if (neededBytes + total <= budget)
        return true;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    for (const Entry& e : entries) {
        if (neededBytes + total <= budget)
            break;
        if (QFile::remove(e.path))
            total -= e.size;
    }
    return neededBytes + total <= budget;
}

PosterArtCache::PosterArtCache(Setup setup) : m_setup(std::move(setup))
{
    if (!m_setup.hasSpace)
        m_setup.hasSpace = [](QString folder, qint64 bytes) -> QCoro::Task<bool> {
            const bool fits = co_await hasFreeSpaceFor(folder, bytes);
            co_return fits;
        };
}

QCoro::Task<bool> PosterArtCache::makeRoom(qint64 neededBytes)
{
    const QString folder = m_setup.folder();
    const QDateTime now = m_setup.now();
    std::function<bool()> work = [folder, neededBytes, now] { return makePosterRoom(folder, neededBytes, now); };
    const bool room = co_await runInPool(std::move(work));
    co_return room;
}

QCoro::Task<StoredPoster> PosterArtCache::store(QString address, QByteArray bytes)
{
    StoredPoster result;
    if (bytes.isEmpty() || bytes.size() > kMaxPosterBytes)
        co_return result;
    try {
        const QString folder = m_setup.folder();
        const bool space = co_await m_setup.hasSpace(folder, bytes.size());
        if (!space) {
            if (!m_lowSpaceWarned) {
                m_lowSpaceWarned = true;
                logTagged(QStringLiteral("PosterArtCache"),
                          QStringLiteral("not caching art: the volume at ") + folder +
                              QStringLiteral(" is within 2147483648 bytes of full. Posters will be fetched each time "
                                             "they are shown."));
            }
            result.giveUp = true;
            co_return result;
        }
        if (!co_await makeRoom(bytes.size())) {
            result.giveUp = true;
            co_return result;
        }
        const QString path = QDir(folder).filePath(posterCacheFileName(address) + QStringLiteral(".jpg"));
        std::function<bool()> write = [path, bytes] { return poster_cache::writeSynced(path, bytes); };
        if (co_await runInPool(std::move(write)))
            result.file = path;
        else
            QFile::remove(path);
    } catch (const std::exception& error) {
        logTagged(QStringLiteral("PosterArtCache"), errorText(error));
        result = StoredPoster();
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> PosterArtService::resolvePosterFile(QStringList addresses)
{
    if (addresses.isEmpty())
        co_return std::nullopt;
    for (const QString& raw : addresses) {
        const QString address = raw.trimmed();
        if (!address.startsWith(QLatin1String("file://")))
            continue;
        const QString path = address.mid(7);
        if (m_setup.guard && !m_setup.guard->denialReason(path) && fileExistsCached(path))
            co_return path;
    }
    for (const QString& raw : addresses) {
        const QString address = raw.trimmed();
        if (!isHttpUrl(address))
            continue;
        if (const std::optional<QString> cached = cacheFileForArt(address))
            co_return cached;
    }
    if (m_setup.preferences && !onlineModeOn(*m_setup.preferences))
        co_return std::nullopt;
    for (const QString& raw : addresses) {
        const QString address = raw.trimmed();
        if (!isHttpUrl(address) || m_failed.contains(address))
            continue;
        std::function<QCoro::Task<std::optional<QByteArray>>()> fetch = [this, address]() {
            return fetchRemoteArt(address);
        };
        const std::optional<QByteArray> bytes = co_await withFetchSlot(fetch);
        if (bytes && !bytes->isEmpty()) {
            const StoredPoster stored = co_await m_artCache->store(address, *bytes);
            if (stored.file)
                co_return stored.file;
            if (stored.giveUp)
                break;
        }
        m_failed.insert(address);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> PosterArtService::posterFileFor(QString address)
{
    address = address.trimmed();
    if (!address.startsWith(QLatin1String("file://")) && !isHttpUrl(address))
        co_return std::nullopt;
    std::function<QCoro::Task<std::optional<QString>>()> lookup = [this, address] {
        return resolvePosterFile(QStringList{address});
    };
    const std::optional<QString> file = co_await fetchOncePerKey(QLatin1String("movie|") + address, lookup);
    co_return file;
}

}  // namespace pel
