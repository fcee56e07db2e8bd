// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fs/PathLocks.h"

#include "core/fs/FileOperations.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QSet>

#include <mutex>
#include <sys/stat.h>

namespace pel {

namespace path_locks {

struct HeldSet {
    mutable std::mutex mutex;
    QSet<QString> keys;
};

QString keyOf(const QString& path)
{
    return lexicalCanonicalPath(path);
}

bool existsOnDisk(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

std::shared_ptr<PathLease> freeSiblingHeld(PathLockRegistry* registry, const QString& path)
{
    return std::make_shared<PathLease>(registry->acquireFreeSiblingBlocking(path));
}

}  // namespace path_locks

PathLease::PathLease(std::shared_ptr<path_locks::HeldSet> set, QString key, QString path)
    : m_set(std::move(set)), m_key(std::move(key)), m_path(std::move(path)), m_released(false)
{}

PathLease::PathLease(PathLease&& other) noexcept
    : m_set(std::move(other.m_set)),
      m_key(std::move(other.m_key)),
      m_path(std::move(other.m_path)),
      m_released(other.m_released)
{
    other.m_released = true;
}

PathLease& PathLease::operator=(PathLease&& other) noexcept
{
    if (this != &other) {
        release();
        m_set = std::move(other.m_set);
        m_key = std::move(other.m_key);
        m_path = std::move(other.m_path);
        m_released = other.m_released;
        other.m_released = true;
    }
    return *this;
}

PathLease::~PathLease()
{
    release();
}

void PathLease::release()
{
    if (m_released || !m_set)
        return;
    m_released = true;
    std::lock_guard lock(m_set->mutex);
    m_set->keys.remove(m_key);
}

PathLockRegistry::PathLockRegistry() : m_set(std::make_shared<path_locks::HeldSet>()) {}

std::optional<PathLease> PathLockRegistry::tryAcquire(const QString& path)
{
    QString key = path_locks::keyOf(path);
    {
        std::lock_guard lock(m_set->mutex);
        if (m_set->keys.contains(key))
            return std::nullopt;
        m_set->keys.insert(key);
    }
    return PathLease(m_set, std::move(key), path);
}

bool PathLockRegistry::isHeld(const QString& path) const
{
    const QString key = path_locks::keyOf(path);
    std::lock_guard lock(m_set->mutex);
    return m_set->keys.contains(key);
}

PathLease PathLockRegistry::acquireFreeSiblingBlocking(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (qint64 n = 1;; ++n) {
        const QString candidate =
            n == 1 ? path : folder + u'/' + base + QStringLiteral(" (") + QString::number(n) + u')' + extension;
        std::optional<PathLease> lease = tryAcquire(candidate);
        if (!lease)
            continue;
        if (!path_locks::existsOnDisk(candidate))
            return std::move(*lease);
    }
}

QCoro::Task<PathLease> PathLockRegistry::acquireFreeSibling(QString path)
{
    // A lease cannot be copied: handed over in a holder.
    std::function<std::shared_ptr<PathLease>()> finding = [this, path] {
        return path_locks::freeSiblingHeld(this, path);
    };
    std::shared_ptr<PathLease> held = co_await runInPool(std::move(finding));
    PathLease lease = std::move(*held);
    co_return lease;
}

QString busyTargetMessage(const QString& path, const QString& verb)
{
    return QStringLiteral("Another file is being ") + verb + QStringLiteral(" to \"") + QFileInfo(path).fileName() +
           QStringLiteral("\" at the same time, so this one was left where it was. Nothing was overwritten.");
}

}  // namespace pel
