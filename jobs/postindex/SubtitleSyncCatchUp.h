// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The subtitle sync catch-up of the post-index pass: the subtitles never
// checked against their video's audio go into one batch.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace pel {

namespace db {
class AppDatabase;
}

struct SubtitleSyncItem {
    QString kind;  // "episode" or "movie"
    qint64 rowId = 0;
    QString videoPath;
    bool operator==(const SubtitleSyncItem&) const = default;
};

// What the catch-up needs of the subtitle sync batch service.
class SubtitleSyncBatches {
public:
    virtual ~SubtitleSyncBatches() = default;
    virtual bool isRunning() const = 0;
    // Whether a cached sync result still holds for the pair (the video unchanged).
    virtual QCoro::Task<bool> hasValidCachedResult(QString videoPath, QString subtitlePath) = 0;
    // Publishes the batch's start state (force drops the previous results)
    // and runs the batch to its end.
    virtual QCoro::Task<> runBatch(QList<SubtitleSyncItem> items, bool force) = 0;
};

using GateRunner = std::function<QCoro::Task<>(std::function<QCoro::Task<>()> work, QString label)>;

// Episodes first, then films: rows not missing, with a subtitle path, whose
// pair has no valid cached result.
QCoro::Task<QList<SubtitleSyncItem>> collectSubtitleSyncItems(db::AppDatabase& database, SubtitleSyncBatches& batches);
// Nothing when a batch runs or the list is empty; else the batch under the
// gate's label "Subtitle audio sync", awaited.
QCoro::Task<> startSubtitleSyncBatch(SubtitleSyncBatches& batches, GateRunner gate, QList<SubtitleSyncItem> items,
                                     bool force);
// The number of items started; 0 while a batch runs or when none is left.
QCoro::Task<int> queueSubtitleSyncCatchUp(db::AppDatabase& database, SubtitleSyncBatches& batches, GateRunner gate);

}  // namespace pel
