// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/guard/AllowedRootsSource.h"
#include "library/storage/DatabaseStorageSources.h"

#include <memory>

namespace pel {

class PreferencesAccess;

// The path guard's allowed roots, read from the library's own tables: the
// same configured folders the storage check reads, plus the data folder and
// the backup folder setting.
class DatabaseAllowedRoots final : public AllowedRootsSource {
public:
    // Keeps the database object alive; its closing only makes later loads fail.
    DatabaseAllowedRoots(std::shared_ptr<db::AppDatabase> database, QString appDataDirectory,
                         PreferencesAccess* preferences);

    QCoro::Task<std::optional<QString>> appDataDirectory() override;
    QCoro::Task<std::optional<QString>> backupFolderSetting() override;
    QCoro::Task<QStringList> libraryRootPaths() override;
    QCoro::Task<QStringList> storageTierMountPaths() override;
    QCoro::Task<QStringList> storageSourceMountPaths() override;
    QCoro::Task<QList<WatchFolder>> watchFolders() override;
    QCoro::Task<QList<PipelineTrigger>> pipelineTriggers() override;
    QCoro::Task<QStringList> pipelineTemplateStepsJson() override;

private:
    std::shared_ptr<db::AppDatabase> m_database;
    DatabaseStorageSources m_tables;
    QString m_appData;
    PreferencesAccess* m_preferences;
};

}  // namespace pel
