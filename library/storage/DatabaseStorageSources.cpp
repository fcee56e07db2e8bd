// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/storage/DatabaseStorageSources.h"

#include "database/access/AppDatabase.h"
#include "database/queries/StorageReads.h"

namespace pel {

// Turns rows of the library tables into the plain path lists and small records that the storage
// check asks for. Each table read awaits one query, copies out the few columns needed and filters
// nothing, so disabled watch folders and triggers come back with their flag. The database is held
// by reference and must outlive this object and its reads in progress. An error from a query
// passes through to the awaiting caller.
DatabaseStorageSources::DatabaseStorageSources(db::AppDatabase& database, PreferenceTexts preferences)
    : m_database(database), m_preferences(std::move(preferences))
{}

QCoro::Task<QStringList> DatabaseStorageSources::libraryRootPaths()
{
    const QList<db::LibraryRoot> rows = co_await m_database.allLibraryRoots();
    QStringList out;
    for (const auto& r : rows)
        out << r.path;
    co_return out;
}

QCoro::Task<QStringList> DatabaseStorageSources::storageTierMountPaths()
{
    const QList<db::StorageTier> rows = co_await m_database.allStorageTiers();
    QStringList out;
    for (const auto& r : rows)
        out << r.mountPath;
    co_return out;
}

QCoro::Task<QStringList> DatabaseStorageSources::storageSourceMountPaths()
{
    const QList<db::StorageSourceConfig> rows = co_await m_database.allStorageSourceConfigs();
    QStringList out;
    for (const auto& r : rows)
        out << r.mountPath;
    co_return out;
}

QCoro::Task<QList<StorageHealthSources::WatchFolder>> DatabaseStorageSources::watchFolders()
{
    const QList<db::WatchfolderConfig> rows = co_await m_database.allWatchfolderConfigs();
    QList<WatchFolder> out;
    for (const auto& r : rows)
        out << WatchFolder{r.sourcePath, r.destinationRootPath, r.enabled};
    co_return out;
}

QCoro::Task<QMap<QString, QString>> DatabaseStorageSources::textPreferences()
{
    // Calling an empty std::function would throw, so a missing callback gives an empty map, in
    // which the caller finds no key.
    if (!m_preferences)
        co_return QMap<QString, QString>();
    co_return co_await m_preferences();
}

QCoro::Task<QList<StorageHealthSources::PipelineTrigger>> DatabaseStorageSources::pipelineTriggers()
{
    const QList<db::PipelineTriggerRow> rows = co_await m_database.selectRecords<db::PipelineTriggerRow>();
    QList<PipelineTrigger> out;
    for (const auto& r : rows)
        out << PipelineTrigger{r.enabled, r.configJson};
    co_return out;
}

QCoro::Task<qint64> DatabaseStorageSources::indexedFilesInPathRange(const QString& prefix, const QString& upperBound)
{
    // Both bounds are passed on unchanged; bringing the folder into canonical form is the caller's
    // part.
    const qint64 n = co_await db::indexedFilesInPathRange(m_database, prefix, upperBound);
    co_return n;
}

}  // namespace pel
