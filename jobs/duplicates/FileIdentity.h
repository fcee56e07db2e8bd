// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The device and inode number of library files, so that hard links and
// other paths to one file count as one copy.

#include "jobs/scheduler/BackgroundMaintenanceScheduler.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pel::db {
class AppDatabase;
}

namespace pel::dup {

struct FileStatIdentity {
    QString identity;  // "<device>:<inode>", lower-case hexadecimal
    qint64 linkCount = 0;
    bool operator==(const FileStatIdentity&) const = default;
};

std::optional<FileStatIdentity> statFileIdentity(const QString& path);
// One answer per path, in order; 1000 paths per background worker.
QCoro::Task<QList<std::optional<FileStatIdentity>>> statPathsInChunks(QStringList paths);

struct FileIdentityBackfill {
    std::shared_ptr<db::AppDatabase> database;                           // required
    std::function<QStringList(const QStringList& paths)> keepReachable;  // none: all are
    std::function<void()> afterChanges;  // runs duplicate_scan now and refreshes the statistics
    int budget = 20000;
};

// "file_identity_backfill": episodes first, then films, 500 rows a query, at
// most `budget` rows updated a run; counts the rows updated.
jobs::JobBody fileIdentityBackfillJobBody(FileIdentityBackfill backfill);

}  // namespace pel::dup
