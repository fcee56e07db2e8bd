// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The narrow views of other parts of the program that the controller's
// start-up calls; the composition root passes each one's owner.

#include "database/access/AppDatabase.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

namespace pel::app {

// The rename queue's enrichment and intake.
class QueueEnrichment {
public:
    virtual ~QueueEnrichment() = default;
    // One pass over the items waiting for metadata.
    virtual QCoro::Task<> enrichQueue() = 0;
    // Adds the paths to the queue; gives the number of items added.
    virtual QCoro::Task<int> processPaths(QStringList paths) = 0;
};

// What the watch-folder service hands on.
struct WatchfolderCallbacks {
    std::function<void(const QString& path, const db::WatchfolderConfig& row)> fileReady;
    std::function<void(const QString& path, const QString& message)> needsLook;
    std::function<void(const QString& path, const db::WatchfolderConfig& row, qint64 templateId)> runPipeline;
};

// Watching one watch folder's source for new files.
class FolderWatcher {
public:
    virtual ~FolderWatcher() = default;
    virtual void setCallbacks(WatchfolderCallbacks callbacks) = 0;
    // Starts (or restarts) the row's watcher.
    virtual QCoro::Task<> startWatcher(db::WatchfolderConfig row) = 0;
    // Watchers running now.
    virtual int watcherCount() const = 0;
};

// Pipeline templates and their runs.
class PipelineRunner {
public:
    virtual ~PipelineRunner() = default;
    // The template's name, or nothing when no template has this id.
    virtual QCoro::Task<std::optional<QString>> findTemplate(qint64 templateId) = 0;
    virtual QCoro::Task<> run(qint64 templateId, QString filePath, QString startedBy) = 0;
};

// Registering the files already lying in `_originals` folders; gives their number.
class OriginalsScanner {
public:
    virtual ~OriginalsScanner() = default;
    virtual QCoro::Task<int> scanOriginalsFolders() = 0;
};

// The weekly usage snapshot, as the start-up sees it.
class UsageTelemetry {
public:
    virtual ~UsageTelemetry() = default;
    virtual QCoro::Task<> checkWeeklySnapshot(QString namingPreset) = 0;
};

}  // namespace pel::app
