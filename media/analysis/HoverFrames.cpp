// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/analysis/HoverFrames.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "media/pictures/PictureRenders.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace pel {

namespace hover_frames {

// Makes the still frames for a video's hover preview and shares one run between callers.
// videoHoverFrames first gathers the frame files already on disk, then runs FFmpeg once for each
// missing one, and returns what exists in path order. HoverFrameRuns wraps it with m_running, a
// map from path to future, so that a second request for a path in progress waits for the first
// one's answer. File checks run in the pool, off the calling thread.
constexpr int kPercents[] = {20, 40, 60, 80};

bool usableFrame(const QString& file)
{
    // An empty file does not count, so a frame left at zero bytes by a broken run is made again.
    const QFileInfo info(file);
    return info.isFile() && info.size() > 0;
}

}  // namespace hover_frames

using namespace hover_frames;

QString hoverFramePosition(qint64 durationMs, int percent)
{
    // Rounds to whole milliseconds first: 12345 ms at 20 percent is 2469 ms, written as "2.469".
    const qint64 ms = std::llround(double(durationMs) * percent / 100.0);
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

QCoro::Task<QStringList> videoHoverFrames(VideoThumbnailService& thumbnails, QString path, ToolResolver ffmpeg,
                                          std::chrono::milliseconds limit, std::optional<qint64> knownDurationMs)
{
    QStringList files;
    QList<std::pair<int, QString>> missing;
    for (int percent : kPercents) {
        const QString file = thumbnails.thumbFile(path, QStringLiteral("_%1").arg(percent));
        std::function<bool()> check = [file] { return usableFrame(file); };
        if (co_await runInPool(std::move(check)))
            files << file;
        else
            missing.append({percent, file});
    }
    const std::optional<QString> program = ffmpeg ? ffmpeg() : std::nullopt;
    // Without the video or FFmpeg nothing new can be made, but frames from earlier runs are still
    // returned.
    if (missing.isEmpty() || !QFileInfo::exists(path) || !program) {
        std::sort(files.begin(), files.end());
        co_return files;
    }
    std::optional<qint64> duration = knownDurationMs;
    // A known duration of zero or less is treated as unknown and probed.
    if (!duration || *duration <= 0)
        duration = co_await thumbnails.probeDurationMs(path);
    if (!duration || *duration <= 0) {
        std::sort(files.begin(), files.end());
        co_return files;
    }
    for (const auto& [percent, file] : missing) {
        // The try sits inside the loop, so one failed or timed-out frame is logged and the others
        // are still made.
        try {
            ToolRun run;
            run.executable = *program;
            run.arguments = {QStringLiteral("-hide_banner"),
                             QStringLiteral("-loglevel"),
                             QStringLiteral("error"),
                             QStringLiteral("-ss"),
                             hoverFramePosition(*duration, percent),
                             QStringLiteral("-i"),
                             path,
                             QStringLiteral("-frames:v"),
                             QStringLiteral("1"),
                             QStringLiteral("-vf"),
                             QStringLiteral("scale=480:480:force_original_aspect_ratio=decrease"),
                             QStringLiteral("-q:v"),
                             QStringLiteral("5"),
                             QStringLiteral("-y"),
                             file};
            run.limit = limit;
            const ToolRunResult result = co_await runTool(std::move(run));
            if (result.timedOut)
                throw PelError(QStringLiteral("timed out"));
            std::function<bool()> check = [file = file] { return usableFrame(file); };
            if (result.exitCode == 0 && co_await runInPool(std::move(check)))
                files << file;
        } catch (const std::exception& error) {
            logLine(QStringLiteral("VideoThumbnailService"),
                    QStringLiteral("hover frame %1% of %2: %3").arg(percent).arg(path, errorText(error)));
        }
    }
    // Frames found earlier come before new ones in the list, so sorting restores path order.
    std::sort(files.begin(), files.end());
    co_return files;
}

HoverFrameRuns::HoverFrameRuns(VideoThumbnailService& thumbnails, ToolResolver ffmpeg, QObject* parent)
    : QObject(parent), m_thumbnails(thumbnails), m_ffmpeg(std::move(ffmpeg))
{}

QCoro::Task<QStringList> HoverFrameRuns::hoverFramesFor(QString path, std::optional<qint64> knownDurationMs)
{
    if (!isVideoFile(path))
        co_return QStringList();
    if (const auto running = m_running.constFind(path); running != m_running.constEnd()) {
        // Another request makes them: its answer is this one's.
        // Copied, not moved out: more requests may share the answer.
        const QFuture<QStringList> answer = *running;
        const QStringList frames = co_await answer;
        co_return frames;
    }
    QPromise<QStringList> promise;
    promise.start();
    // Stored before the first co_await, so a request that arrives while this one is suspended
    // finds it.
    m_running.insert(path, promise.future());
    // This object may be deleted during the wait, so members are touched afterwards only while
    // self is set.
    QPointer<HoverFrameRuns> self(this);
    const QStringList frames =
        co_await videoHoverFrames(m_thumbnails, path, m_ffmpeg, std::chrono::seconds(20), knownDurationMs);
    // Removed before the promise finishes, so a waiter that asks again on resuming starts a new
    // run.
    if (self)
        m_running.remove(path);
    promise.addResult(frames);
    promise.finish();
    if (self)
        emit framesReady(path, frames);
    co_return frames;
}

}  // namespace pel
