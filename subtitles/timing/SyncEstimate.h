// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The quick, speech-free plausibility check of many subtitles: the video's
// length against the span its subtitle covers. Only counts reach the user.

#include "database/access/AppDatabase.h"
#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace pel {

class ChildProcesses;

// The largest time stamp of an srt, ass or ssa text, in seconds; none otherwise.
std::optional<double> subtitleSpanSeconds(const QString& text, const QString& format);
// Half the difference when the lengths differ by more than 5 s, else 0.
double syncEstimateFromLengths(double videoSeconds, std::optional<double> spanSeconds);

struct SyncEstimateCounts {
    int checked = 0;
    int mayNeedAdjustment = 0;  // estimates above 2 s either way
    QString summary() const;    // "Sync check complete: N checked, M may need adjustment"
};

class SyncEstimator {
public:
    SyncEstimator(db::AppDatabase& database, ToolResolver ffprobe = appFfprobePath, ChildProcesses* children = nullptr)
        : m_db(database), m_ffprobe(std::move(ffprobe)), m_children(children)
    {}
    // (subtitle, video) of the episodes, then the films, that have a subtitle.
    QCoro::Task<QList<std::pair<QString, QString>>> collectSubtitledItems();
    // Never fails: any failure gives 0.
    QCoro::Task<double> estimateSubtitleOffset(QString videoPath, QString subtitlePath);
    QCoro::Task<SyncEstimateCounts> run();

private:
    db::AppDatabase& m_db;
    ToolResolver m_ffprobe;
    ChildProcesses* m_children;
};

}  // namespace pel
