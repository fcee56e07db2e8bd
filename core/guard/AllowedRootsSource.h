// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the path guard reads its allowed roots from. The database layer
// implements the table reads; the platform folders have working defaults.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

class AllowedRootsSource {
public:
    struct WatchFolder {
        QString sourcePath;
        std::optional<QString> destinationRootPath;
    };
    struct PipelineTrigger {
        QString kind;        // stored key, e.g. "drive_attached"
        QString configJson;  // config_json as stored
    };

    virtual ~AllowedRootsSource() = default;

    // Optional folders: nothing, or a throw, leaves them out without a word.
    virtual QCoro::Task<std::optional<QString>> appDataDirectory() = 0;
    virtual QCoro::Task<std::optional<QString>> backupFolderSetting() = 0;  // vtb_backup_folder

    // Table reads, each giving every row; a throw fails the whole load.
    virtual QCoro::Task<QStringList> libraryRootPaths() = 0;         // library_roots.path
    virtual QCoro::Task<QStringList> storageTierMountPaths() = 0;    // storage_tiers.mount_path
    virtual QCoro::Task<QStringList> storageSourceMountPaths() = 0;  // storage_source_configs.mount_path
    virtual QCoro::Task<QList<WatchFolder>> watchFolders() = 0;      // watchfolder_configs
    // Read in the pipeline step, where a throw only ends that step.
    virtual QCoro::Task<QList<PipelineTrigger>> pipelineTriggers() = 0;  // enabled pipeline_triggers rows
    virtual QCoro::Task<QStringList> pipelineTemplateStepsJson() = 0;    // pipeline_templates.steps_json

    // The desktop's documents folder (XDG), nothing when it reports none.
    virtual std::optional<QString> documentsFolder();
    // TMPDIR when set and not empty, else "/tmp".
    virtual std::optional<QString> temporaryFolder();
};

}  // namespace pel
