// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Allowed roots a test sets by hand: its library roots and, when asked, a
// temporary folder; every other source answers nothing.

#include "core/guard/AllowedRootsSource.h"

#include <memory>

namespace pel::test {

class FixedAllowedRoots : public AllowedRootsSource {
public:
    FixedAllowedRoots() = default;
    explicit FixedAllowedRoots(QStringList libraryRoots) : roots(std::move(libraryRoots)) {}

    QStringList roots;
    std::optional<QString> temporary;
    // The desktop's own documents and temporary folders instead of none.
    bool desktopFolders = false;

    QCoro::Task<std::optional<QString>> appDataDirectory() override { co_return std::optional<QString>(); }
    QCoro::Task<std::optional<QString>> backupFolderSetting() override { co_return std::optional<QString>(); }
    QCoro::Task<QStringList> libraryRootPaths() override { co_return QStringList(roots); }
    QCoro::Task<QStringList> storageTierMountPaths() override { co_return QStringList(); }
    QCoro::Task<QStringList> storageSourceMountPaths() override { co_return QStringList(); }
    QCoro::Task<QList<WatchFolder>> watchFolders() override { co_return QList<WatchFolder>(); }
    QCoro::Task<QList<PipelineTrigger>> pipelineTriggers() override { co_return QList<PipelineTrigger>(); }
    QCoro::Task<QStringList> pipelineTemplateStepsJson() override { co_return QStringList(); }
    std::optional<QString> documentsFolder() override
    {
        return desktopFolders ? AllowedRootsSource::documentsFolder() : std::nullopt;
    }
    std::optional<QString> temporaryFolder() override
    {
        if (temporary)
            return temporary;
        return desktopFolders ? AllowedRootsSource::temporaryFolder() : std::nullopt;
    }
};

// Library roots set by hand, with the desktop's own folders as the program has them.
inline std::shared_ptr<FixedAllowedRoots> desktopRoots()
{
    auto roots = std::make_shared<FixedAllowedRoots>();
    roots->desktopFolders = true;
    return roots;
}

}  // namespace pel::test
