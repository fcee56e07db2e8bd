// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The storage-health check's reads from the library database; the preference
// texts come from whoever holds the preferences store.

#include "library/storage/StorageHealth.h"

#include <functional>

namespace pel {

namespace db {
class AppDatabase;
}

class DatabaseStorageSources : public StorageHealthSources {
public:
    using PreferenceTexts = std::function<QCoro::Task<QMap<QString, QString>>()>;

    // Without preference texts, no backup or scheduled folder is checked.
    explicit DatabaseStorageSources(db::AppDatabase& database, PreferenceTexts preferences = {});

    QCoro::Task<QStringList> libraryRootPaths() override;
    QCoro::Task<QStringList> storageTierMountPaths() override;
    QCoro::Task<QStringList> storageSourceMountPaths() override;
    QCoro::Task<QList<WatchFolder>> watchFolders() override;
    QCoro::Task<QMap<QString, QString>> textPreferences() override;
    QCoro::Task<QList<PipelineTrigger>> pipelineTriggers() override;
    QCoro::Task<qint64> indexedFilesInPathRange(const QString& prefix, const QString& upperBound) override;

private:
    db::AppDatabase& m_database;
    PreferenceTexts m_preferences;
};

}  // namespace pel
