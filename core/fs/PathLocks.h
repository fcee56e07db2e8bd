// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace pel {

namespace path_locks {
struct HeldSet;
}

// One destination path held by a file operation. Releasing it (explicitly or
// by going out of scope) gives the path back exactly once.
class PathLease {
public:
    PathLease() = default;
    PathLease(PathLease&& other) noexcept;
    PathLease& operator=(PathLease&& other) noexcept;
    PathLease(const PathLease&) = delete;
    PathLease& operator=(const PathLease&) = delete;
    ~PathLease();

    void release();
    bool isHeld() const { return m_set && !m_released; }
    const QString& path() const { return m_path; }  // as the caller gave it
    const QString& key() const { return m_key; }    // normalised

private:
    friend class PathLockRegistry;
    PathLease(std::shared_ptr<path_locks::HeldSet> set, QString key, QString path);

    std::shared_ptr<path_locks::HeldSet> m_set;
    QString m_key;
    QString m_path;
    bool m_released = true;
};

// The destination paths that file operations of this program are about to
// write. It only excludes: it never waits and never touches the disk (except
// the free-sibling search). Paths are compared by their lexical canonical
// form, so two spellings of one path collide and case differences do not.
// Safe to use from any thread.
class PathLockRegistry {
public:
    PathLockRegistry();
    PathLockRegistry(const PathLockRegistry&) = delete;
    PathLockRegistry& operator=(const PathLockRegistry&) = delete;

    // A lease, or nothing when the path is held already.
    std::optional<PathLease> tryAcquire(const QString& path);
    bool isHeld(const QString& path) const;

    // A lease on the path or its first numbered sibling ("Movie (2).mkv", ...)
    // that nobody holds and where neither a file nor a folder exists. The disk
    // is checked while the candidate is held, so two callers never get the
    // same name. The blocking form is for worker threads.
    PathLease acquireFreeSiblingBlocking(const QString& path);
    QCoro::Task<PathLease> acquireFreeSibling(QString path);

private:
    std::shared_ptr<path_locks::HeldSet> m_set;
};

// "Another file is being VERB to "NAME" at the same time, so this one was left
// where it was. Nothing was overwritten."
QString busyTargetMessage(const QString& path, const QString& verb = QStringLiteral("renamed"));

}  // namespace pel
