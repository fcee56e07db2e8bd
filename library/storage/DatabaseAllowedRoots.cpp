// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/DatabaseAllowedRoots.h"

#include "core/settings/VestibraSettings.h"
#include "core/settings/PreferencesAccess.h"
#include "database/access/AppDatabase.h"

namespace pel {

DatabaseAllowedRoots::DatabaseAllowedRoots(std::shared_ptr<db::AppDatabase> database, QString appDataDirectory,
                                           PreferencesAccess* preferences)
    : m_database(std::move(database)),
      m_tables(*m_database),
      m_appData(std::move(appDataDirectory)),
      m_preferences(preferences)
{}

QCoro::Task<std::optional<QString>> DatabaseAllowedRoots::appDataDirectory()
{
    if (m_appData.isEmpty())
        co_return std::nullopt;
    co_return std::optional<QString>(m_appData);
}

QCoro::Task<std::optional<QString>> DatabaseAllowedRoots::backupFolderSetting()
{
    if (!m_preferences)
        co_return std::nullopt;
    constexpr auto key = VestibraSettings::backupFolder;
    const std::optional<QString> folder = key.stored(*m_preferences);
    co_return folder;
}

QCoro::Task<QStringList> DatabaseAllowedRoots::libraryRootPaths()
{
    const QStringList paths = co_await m_tables.libraryRootPaths();
    co_return paths;
}

QCoro::Task<QStringList> DatabaseAllowedRoots::storageTierMountPaths()
{
    const QStringList paths = co_await m_tables.storageTierMountPaths();
    co_return paths;
}

QCoro::Task<QStringList> DatabaseAllowedRoots::storageSourceMountPaths()
{
    const QStringList paths = co_await m_tables.storageSourceMountPaths();
    co_return paths;
}

QCoro::Task<QList<AllowedRootsSource::WatchFolder>> DatabaseAllowedRoots::watchFolders()
{
    const QList<StorageHealthSources::WatchFolder> rows = co_await m_tables.watchFolders();
    QList<WatchFolder> out;
    for (const auto& r : rows)
        out << WatchFolder{r.sourcePath, r.destinationRootPath};
    co_return out;
}

QCoro::Task<QList<AllowedRootsSource::PipelineTrigger>> DatabaseAllowedRoots::pipelineTriggers()
{
    const QList<db::PipelineTriggerRow> rows = co_await m_database->selectRecords<db::PipelineTriggerRow>();
    QList<PipelineTrigger> out;
    // A trigger that is off widens nothing: triggers imported from a file
    // arrive off, so a file alone never adds a folder.
    for (const auto& r : rows)
        if (r.enabled)
            out << PipelineTrigger{r.kind, r.configJson};
    co_return out;
}

QCoro::Task<QStringList> DatabaseAllowedRoots::pipelineTemplateStepsJson()
{
    const QList<db::PipelineTemplateRow> rows = co_await m_database->selectRecords<db::PipelineTemplateRow>();
    QStringList out;
    for (const auto& r : rows)
        out << r.stepsJson;
    co_return out;
}

}  // namespace pel
