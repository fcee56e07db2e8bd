// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decides which paths file operations may touch: inside an allowed root (the
// folders the user configured) and outside the protected system folders.

#include "core/guard/AllowedRootsSource.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace pel {

class PathAccessGuard {
public:
    // A guard with no roots that is not loaded. The composition root makes the
    // program's one guard; only workers that ask `protectedSystemPathReason`
    // make their own.
    PathAccessGuard();
    ~PathAccessGuard();
    PathAccessGuard(const PathAccessGuard&) = delete;
    PathAccessGuard& operator=(const PathAccessGuard&) = delete;

    // The reader of the configured folders; until one is set, nothing loads.
    void setRootsSource(std::shared_ptr<AllowedRootsSource> source);

    // Rebuilds the roots from the source; throws (keeping the old roots) when a
    // table read fails or no source is set.
    QCoro::Task<> loadAllowedRoots();

    // Nothing when the path may be used, else the reason. While no load has
    // completed every non-empty path is refused and a load is started.
    std::optional<QString> denialReason(const QString& path);

    // Nothing, or why the path lies in a protected system folder. Needs no roots.
    // Throws when a relative path meets an unknown working folder.
    std::optional<QString> protectedSystemPathReason(const QString& path) const;

    bool isLoaded() const { return m_loaded.load(); }
    QStringList allowedRoots() const;  // canonical, sorted

    // Absolute, "." and ".." folded, no empty segments or trailing "/"; links
    // not followed, case kept. Nothing when a relative path meets an unknown
    // working folder.
    static std::optional<QString> canonicalPath(const QString& path);

    static const QStringList& protectedFolders();

private:
    struct RootSet;
    std::shared_ptr<const RootSet> roots() const;
    void startBackgroundLoad();

    mutable std::mutex m_mutex;
    std::shared_ptr<const RootSet> m_roots;
    std::shared_ptr<AllowedRootsSource> m_source;
    std::atomic<bool> m_loaded{false};
    std::atomic<int> m_loadsRunning{0};
};

}  // namespace pel
