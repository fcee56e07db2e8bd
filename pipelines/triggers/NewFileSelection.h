// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The new files of a new-files trigger: newly indexed library rows, or, for a
// folder outside the library, the files that arrived in it since the trigger
// last ran.

#include "pipelines/model/PipelineTemplate.h"
#include "pipelines/model/PipelineTrigger.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace pel {

namespace db {
class AppDatabase;
}
class PipelineTriggerStore;

// A folder listing gave up: more files than a check every 15 minutes reads.
class TooManyFiles : public std::runtime_error {
public:
    TooManyFiles() : std::runtime_error("too many files") {}
};

inline constexpr int kMaxListedFolderFiles = 20000;

// Names a folder sweep neither takes nor descends into.
bool isSkippedFolderEntry(const QString& baseName);

struct NewFile {
    QDateTime at;
    QString path;
};

// Rows of one table (the episodes or the films) that are not
// missing and were added after `since`, under `folder` when it is not empty,
// oldest first, at most `limit`.
QCoro::Task<QList<NewFile>> selectNewIndexRows(db::AppDatabase& database, db::Table table, QDateTime since,
                                               QString folder, int limit);

// Whether the folder is a library folder: inside a library root, or holding
// an indexed episode or film.
QCoro::Task<bool> isLibraryFolder(db::AppDatabase& database, QString folder);

// Files of the folder's tree (links not followed) whose later of change and
// modification time is after `since`; TooManyFiles past 20000 files.
QList<NewFile> listNewFolderFiles(const QString& folder, const QDateTime& since);

// The new files of a trigger, oldest first, without those the template
// already ran on, at most `limit`.
QCoro::Task<QStringList> newFilesOf(std::shared_ptr<db::AppDatabase> database, PipelineTriggerStore& store,
                                    PipelineTrigger trigger, PipelineTemplate pipeline, int limit);

}  // namespace pel
