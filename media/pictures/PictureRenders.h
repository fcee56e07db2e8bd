// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// JPEG renditions of pictures the interface cannot decode (TIFF, AVIF, HEIC,
// HEIF) and still frames of home videos, both made by the program's FFmpeg
// into the program's cache; two requests for one file share one run.

#include "core/types/MediaEnums.h"
#include "library/identify/LibraryIdentify.h"
#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pel {

class BackgroundJobGate;
class ChildProcesses;

namespace renders {

// One run's result, awaited by every request that joined it.
struct SharedRun {
    bool done = false;
    std::optional<QString> value;
    std::vector<std::coroutine_handle<>> waiters;
    void finish(std::optional<QString> v);
};

// Holds no ownership: the awaiting frame keeps the run alive. A shared
// pointer in a co_awaited temporary was released twice by the compiler, once
// after the frame had let go of the run.
struct SharedRunAwaiter {
    SharedRun* run;
    bool await_ready() const noexcept { return run->done; }
    void await_suspend(std::coroutine_handle<> h) { run->waiters.push_back(h); }
    std::optional<QString> await_resume() const { return run->value; }
};

// The runs in flight of one service, by key. Shared with the runs themselves,
// which outlive the service when it goes while one is under way.
using InFlightRuns = QHash<QString, std::shared_ptr<SharedRun>>;

}  // namespace renders

// "<path>|<size>:<modifiedMs>" (or "<path>|" for a file that cannot be read), SHA-1 in hex.
QString fileVersionHash(const QString& path);

bool isRenderOnlyPictureFormat(const QString& path);
QStringList pictureRenderFfmpegArgs(const QString& source, const QString& output, PictureRendition rendition);
QCoro::Task<QStringList> renderOnlyPicturePaths(db::AppDatabase& database);
bool isUsableFile(const QString& path);

struct RenderServices {
    std::function<std::optional<QString>()> appDataDirectory;
    BackgroundJobGate* gate = nullptr;
    ChildProcesses* children = nullptr;
    ToolResolver ffmpeg = resolveBundledFfmpegPath;
    ToolResolver ffprobe = appFfprobePath;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

class PictureRenderService : public QObject, public PictureThumbnailRenderer {
    Q_OBJECT
public:
    explicit PictureRenderService(RenderServices services, QObject* parent = nullptr);

    static QString suffixOf(PictureRendition rendition);
    static std::chrono::milliseconds timeoutOf(PictureRendition rendition);
    // Tests shorten the time-outs.
    void setTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout) { m_testTimeout = timeout; }

    std::optional<QString> renderFolder();
    QString renderFile(const QString& path, PictureRendition rendition);
    std::optional<QString> cachedRender(const QString& path, PictureRendition rendition);
    QCoro::Task<std::optional<QString>> thumbnailFor(QString path, PictureRendition rendition, bool viaGate = true,
                                                     std::function<bool()> shouldRun = {});
    bool hasFailed(const QString& path, PictureRendition rendition);
    QCoro::Task<int> backfill(QStringList paths, std::function<bool()> shouldStop);
    QCoro::Task<int> prune();
    // For the identification pass.
    QCoro::Task<int> renderBatch(QStringList paths, std::function<bool()> isCancelled) override;

    int ffmpegRuns() const { return m_runs; }

private:
    QCoro::Task<std::optional<QString>> render(QString path, PictureRendition rendition, bool viaGate,
                                               std::function<bool()> shouldRun);

    RenderServices m_services;
    std::optional<QString> m_folder;
    std::shared_ptr<renders::InFlightRuns> m_inFlight = std::make_shared<renders::InFlightRuns>();
    QSet<QString> m_failedNames;
    bool m_backfillRunning = false;
    int m_runs = 0;
    std::optional<std::chrono::milliseconds> m_testTimeout;
};

bool isVideoFile(const QString& path);
QString formatSeconds(qint64 ms);
// Where the frame grab seeks, in order: a quarter in (at most 10 s), a tenth in, then the start.
QStringList videoSeekPoints(std::optional<qint64> durationMs);
QCoro::Task<QStringList> homeVideoPaths(db::AppDatabase& database);

class VideoThumbnailService : public QObject, public VideoThumbnailMaker {
    Q_OBJECT
public:
    static constexpr qint64 kMinFrameBytes = 2200;

    explicit VideoThumbnailService(RenderServices services, QObject* parent = nullptr);

    std::optional<QString> thumbFolder();
    QString thumbFile(const QString& path, const QString& suffix = {});
    std::optional<QString> cachedThumb(const QString& path);
    QCoro::Task<std::optional<QString>> thumbnailFor(QString path, bool viaGate = true);
    QCoro::Task<std::optional<qint64>> probeDurationMs(QString path);
    void setGrabLimitForTesting(std::chrono::milliseconds limit) { m_grabLimit = limit; }

    // For the identification pass.
    bool hasThumbnail(const QString& path) override { return cachedThumb(path).has_value(); }
    QCoro::Task<bool> makeThumbnail(QString path) override;

private:
    QCoro::Task<std::optional<QString>> makeThumb(QString path, bool viaGate);
    QCoro::Task<bool> grabFrame(QStringList points, QString ffmpeg, QString path, QString out);

    RenderServices m_services;
    std::optional<QString> m_folder;
    std::shared_ptr<renders::InFlightRuns> m_inFlight = std::make_shared<renders::InFlightRuns>();
    QSet<QString> m_failedPaths;
    // Lengths already probed, by file version: the poster's probe serves the hover frames.
    QHash<QString, qint64> m_durations;
    std::chrono::milliseconds m_grabLimit{30000};
};

}  // namespace pel
