// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The flip-book a video tile plays while the pointer rests on it: stills at
// 20, 40, 60 and 80 % of the video, kept in the video-thumbnail cache and
// made with FFmpeg only when missing.

#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace pel {

class VideoThumbnailService;

// "20.000" style seconds of `percent` of a duration in milliseconds.
QString hoverFramePosition(qint64 durationMs, int percent);

// The four frame files of a video that exist, sorted by path; never fails.
// A duration the caller already knows (the library row's) saves the probe.
QCoro::Task<QStringList> videoHoverFrames(VideoThumbnailService& thumbnails, QString path,
                                          ToolResolver ffmpeg = resolveBundledFfmpegPath,
                                          std::chrono::milliseconds limit = std::chrono::seconds(20),
                                          std::optional<qint64> knownDurationMs = std::nullopt);

// Shares one run between requests for the same video; nothing for files that
// are not videos.
class HoverFrameRuns : public QObject {
    Q_OBJECT
public:
    explicit HoverFrameRuns(VideoThumbnailService& thumbnails, ToolResolver ffmpeg = resolveBundledFfmpegPath,
                            QObject* parent = nullptr);
    QCoro::Task<QStringList> hoverFramesFor(QString path, std::optional<qint64> knownDurationMs = std::nullopt);
    int runsUnderWay() const { return int(m_running.size()); }

signals:
    void framesReady(const QString& path, const QStringList& frames);

private:
    VideoThumbnailService& m_thumbnails;
    ToolResolver m_ffmpeg;
    QHash<QString, QFuture<QStringList>> m_running;
};

}  // namespace pel
