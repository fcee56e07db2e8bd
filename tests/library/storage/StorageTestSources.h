// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/storage/StorageHealth.h"

namespace pel::test {

// Library folders and nothing else configured or indexed.
class LibraryRootsOnly : public StorageHealthSources {
public:
    // The only input: a test sets the folders here and may change them between checks.
    QStringList roots;
    QCoro::Task<QStringList> libraryRootPaths() override { co_return QStringList(roots); }
    QCoro::Task<QStringList> storageTierMountPaths() override { co_return QStringList(); }
    QCoro::Task<QStringList> storageSourceMountPaths() override { co_return QStringList(); }
    QCoro::Task<QList<WatchFolder>> watchFolders() override { co_return QList<WatchFolder>(); }
    QCoro::Task<QMap<QString, QString>> textPreferences() override { co_return QMap<QString, QString>(); }
    QCoro::Task<QList<PipelineTrigger>> pipelineTriggers() override { co_return QList<PipelineTrigger>(); }
    // With a count of 0 an empty folder is not reported as a problem. A test that wants
    // emptyButIndexed has to override this with a higher number.
    QCoro::Task<qint64> indexedFilesInPathRange(const QString&, const QString&) override { co_return 0; }
};

}  // namespace pel::test
