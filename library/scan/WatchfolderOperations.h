// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small decisions and records of the watch-folder service: which new
// files it takes, where a taken file goes, and what the panel shows of a row.

#include "database/access/AppDatabase.h"
#include "database/queries/ScanQueries.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

namespace pel {

enum class HomeMediaKind { photo, homeVideo };

bool isArtworkFileName(const QString& name);
// photoRule tells whether the naming rules call the file a photo; none: an
// image extension decides.
std::optional<HomeMediaKind> homeMediaKindFor(const QString& path,
                                              const std::function<bool(const QString&)>& photoRule = {});
bool acceptsWatchedFile(const QString& path, const db::WatchfolderConfig& row,
                        const std::function<bool(const QString&)>& photoRule = {});

using db::deleteWatchfolderConfig;
using db::getMediaItem;
using db::recordWatchfolderTrigger;

// Hands a taken file on: to the row's pipeline when it has one, else to the
// rename queue.
struct WatchfolderDispatch {
    std::function<void(const QString& path, const QString& sourcePath)> notifyComplete;
    std::function<void(const QString& path, const db::WatchfolderConfig& row, qint64 templateId)> runPipeline;
    std::function<void(const QString& path, const db::WatchfolderConfig& row)> readyFileHandler;
    void dispatchReadyFile(const QString& path, const db::WatchfolderConfig& row) const;
};

// What the panel shows of one row.
struct PipelineTemplateChoice {
    qint64 id = 0;
    QString name;
    bool builtIn = false;
};
struct PipelinePicker {
    QStringList labels;
    QList<std::optional<qint64>> values;  // none: no pipeline
    int selected = 0;
};
PipelinePicker pipelinePickerFor(const QList<PipelineTemplateChoice>& templates, std::optional<qint64> current,
                                 bool withRetired = true);
QStringList watchfolderRowLabels(const db::WatchfolderConfig& row);
// "Source: …", the pipeline line and, when set, "Destination: …": what the
// removal question shows of a row.
QStringList watchfolderDescriptionLines(const db::WatchfolderConfig& row,
                                        const QList<PipelineTemplateChoice>& templates);

// What the add dialog gives once its texts are cleaned.
struct WatchfolderAddRequest {
    QString sourcePath;
    std::optional<QString> destinationRootPath;
    std::optional<qint64> pipelineTemplateId;
    bool autoRenameOnMatch = false;
    bool operator==(const WatchfolderAddRequest&) const = default;
};
// None when the source is blank after cleaning: nothing is to be saved.
std::optional<WatchfolderAddRequest> watchfolderAddRequest(const QString& source, const QString& destination,
                                                           std::optional<qint64> pipelineTemplateId, bool autoRename);

// The panel's changes stored straight in the table, for when no watch-folder
// service runs: a new row (enabled, quiet period 5 s), the switch, the picker
// (nothing written when unchanged) and the removal.
QCoro::Task<qint64> saveNewWatchfolder(db::AppDatabase& db, WatchfolderAddRequest request);
QCoro::Task<> saveWatchfolderEnabled(db::AppDatabase& db, db::WatchfolderConfig row, bool enabled);
QCoro::Task<bool> setWatchfolderPipeline(db::AppDatabase& db, db::WatchfolderConfig row,
                                         std::optional<qint64> templateId);

}  // namespace pel
