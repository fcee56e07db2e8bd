// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/pictures/PictureRenders.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/BackgroundJobGate.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "database/queries/MediaQueries.h"
#include "library/pictures/PictureHeader.h"
#include "media/pictures/PhotoConvertService.h"
#include "media/pictures/ThumbnailService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pel {

namespace renders {

const QString kRenderLog = QStringLiteral("PictureRenderService");
const QString kVideoLog = QStringLiteral("VideoThumbnailService");

void SharedRun::finish(std::optional<QString> v)
{
    value = std::move(v);
    done = true;
    for (const std::coroutine_handle<> h : std::exchange(waiters, {}))
        QTimer::singleShot(0, qApp, [h] { h.resume(); });
}

std::optional<QString> cacheSubfolder(const RenderServices& services, const QString& name)
{
    const std::optional<QString> data = services.appDataDirectory ? services.appDataDirectory() : std::nullopt;
    if (!data)
        return std::nullopt;
    const QString folder = QDir(*data).filePath(QStringLiteral("cache/") + name);
    if (!QDir().mkpath(folder))
        return std::nullopt;
    return folder;
}

// Joins a request to the run in flight under `key`, or starts `start` as that run.
QCoro::Task<std::optional<QString>> joinOrStart(std::shared_ptr<InFlightRuns> inFlight, QString key,
                                                std::function<QCoro::Task<std::optional<QString>>()> start)
{
    std::shared_ptr<SharedRun> run = inFlight->value(key);
    if (!run) {
        run = std::make_shared<SharedRun>();
        inFlight->insert(key, run);
        // The map is reached weakly: the service may be gone when the work ends.
        [](std::weak_ptr<InFlightRuns> runs, QString k, std::shared_ptr<SharedRun> r,
           std::function<QCoro::Task<std::optional<QString>>()> work) -> QCoro::Task<> {
            std::optional<QString> value;
            try {
                value = co_await work();
            } catch (...) {
                // The work logs its own failures; a render that throws gives none.
            }
            if (const std::shared_ptr<InFlightRuns> map = runs.lock(); map && map->value(k) == r)
                map->remove(k);
            r->finish(value);
        }(inFlight, key, run, std::move(start));
    }
    SharedRunAwaiter waiting{run.get()};
    const std::optional<QString> value = co_await waiting;
    co_return value;
}

}  // namespace renders

using renders::kRenderLog;
using renders::kVideoLog;

QString fileVersionHash(const QString& path)
{
    const QFileInfo info(path);
    QString text = path + u'|';
    if (info.exists())
        text += QString::number(info.size()) + u':' + QString::number(info.lastModified().toMSecsSinceEpoch());
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool isUsableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

bool isRenderOnlyPictureFormat(const QString& path)
{
    static const QStringList kinds{QStringLiteral(".tif"), QStringLiteral(".tiff"), QStringLiteral(".avif"),
                                   QStringLiteral(".heic"), QStringLiteral(".heif")};
    return kinds.contains(fileExtensionOf(path));
}

QStringList pictureRenderFfmpegArgs(const QString& source, const QString& output, PictureRendition rendition)
{
    const bool thumb = rendition == PictureRendition::thumb;
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-i"),
            source,
            QStringLiteral("-frames:v"),
            QStringLiteral("1"),
            QStringLiteral("-vf"),
            thumb ? QStringLiteral("scale='if(gte(iw,ih),-2,min(480,iw))':'if(gte(iw,ih),min(480,ih),-2)'")
                  : QStringLiteral("scale='min(4096,iw)':'min(4096,ih)':force_original_aspect_ratio=decrease"),
            QStringLiteral("-q:v"),
            thumb ? QStringLiteral("4") : QStringLiteral("3"),
            QStringLiteral("-update"),
            QStringLiteral("1"),
            QStringLiteral("-y"),
            output};
}

QCoro::Task<QStringList> renderOnlyPicturePaths(db::AppDatabase& database)
{
    const db::QueryResult r = co_await db::renderOnlyPictureRows(database);
    QStringList paths;
    for (const auto& row : r.rows)
        paths << row[0].text();
    co_return paths;
}

QCoro::Task<QStringList> homeVideoPaths(db::AppDatabase& database)
{
    const db::QueryResult r = co_await db::homeVideoRows(database);
    QStringList paths;
    for (const auto& row : r.rows)
        paths << row[0].text();
    co_return paths;
}

// --- picture renders -------------------------------------------------------

PictureRenderService::PictureRenderService(RenderServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{}

QString PictureRenderService::suffixOf(PictureRendition rendition)
{
    return rendition == PictureRendition::thumb ? QStringLiteral("t480") : QStringLiteral("f4096");
}

std::chrono::milliseconds PictureRenderService::timeoutOf(PictureRendition rendition)
{
    return rendition == PictureRendition::thumb ? std::chrono::seconds(60) : std::chrono::seconds(120);
}

std::optional<QString> PictureRenderService::renderFolder()
{
    if (!m_folder)
        m_folder = renders::cacheSubfolder(m_services, QStringLiteral("picture_renders"));
    return m_folder;
}

QString PictureRenderService::renderFile(const QString& path, PictureRendition rendition)
{
    const QString name = fileVersionHash(path) + u'_' + suffixOf(rendition) + QStringLiteral(".jpg");
    const std::optional<QString> folder = renderFolder();
    return folder ? QDir(*folder).filePath(name) : name;
}

std::optional<QString> PictureRenderService::cachedRender(const QString& path, PictureRendition rendition)
{
    if (!isRenderOnlyPictureFormat(path))
        return std::nullopt;
    const QString file = renderFile(path, rendition);
    if (!isUsableFile(file))
        return std::nullopt;
    return file;
}

bool PictureRenderService::hasFailed(const QString& path, PictureRendition rendition)
{
    return m_failedNames.contains(QFileInfo(renderFile(path, rendition)).fileName());
}

QCoro::Task<std::optional<QString>> PictureRenderService::thumbnailFor(QString path, PictureRendition rendition,
                                                                       bool viaGate, std::function<bool()> shouldRun)
{
    if (!isRenderOnlyPictureFormat(path))
        co_return std::nullopt;
    const QString key = suffixOf(rendition) + u'|' + path;
    std::function<QCoro::Task<std::optional<QString>>()> start = [this, path, rendition, viaGate, shouldRun]() {
        return render(path, rendition, viaGate, shouldRun);
    };
    const std::optional<QString> file = co_await renders::joinOrStart(m_inFlight, key, std::move(start));
    co_return file;
}

QCoro::Task<std::optional<QString>> PictureRenderService::render(QString path, PictureRendition rendition, bool viaGate,
                                                                 std::function<bool()> shouldRun)
{
    try {
        const QString out = renderFile(path, rendition);
        if (!renderFolder())
            throw PelError(QStringLiteral("no render folder"));
        if (isUsableFile(out))
            co_return out;
        const QString name = QFileInfo(out).fileName();
        if (m_failedNames.contains(name) || !QFileInfo::exists(path))
            co_return std::nullopt;
        const std::optional<QString> ffmpeg = m_services.ffmpeg ? m_services.ffmpeg() : std::nullopt;
        if (!ffmpeg)
            co_return std::nullopt;
        const QString part = out + QStringLiteral(".part.jpg");
        auto cancelled = std::make_shared<bool>(false);
        // FFmpeg cannot decode HEIF: it reads the PNG that libheif makes.
        const bool heif = sniffImageFormat(path).format == QLatin1String("heif");
        std::shared_ptr<QTemporaryDir> decoded;
        QString input = path;
        if (heif) {
            decoded = std::make_shared<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("pel-heif-XXXXXX")));
            input = decoded->filePath(QStringLiteral("decoded.png"));
        }
        ToolRun run;
        run.executable = *ffmpeg;
        run.arguments = pictureRenderFfmpegArgs(input, part, rendition);
        run.limit = m_testTimeout.value_or(timeoutOf(rendition));
        run.children = m_services.children;
        run.keepStandardOutput = false;
        int* runs = &m_runs;
        std::function<QCoro::Task<bool>()> work = [run, part, path, input, heif, shouldRun, cancelled,
                                                   runs]() -> QCoro::Task<bool> {
            if (shouldRun && !shouldRun()) {
                *cancelled = true;
                co_return false;
            }
            if (heif) {
                std::function<std::optional<QString>()> decode = [path, input] { return decodeHeifToPng(path, input); };
                const std::optional<QString> failure = co_await runInPool(std::move(decode));
                if (failure) {
                    logLine(kRenderLog, path + QStringLiteral(": ") + *failure);
                    co_return false;
                }
            }
            ++*runs;
            const ToolRunResult result = co_await runTool(run);
            if (!result.timedOut && result.exitCode == 0)
                co_return isUsableFile(part);
            logLine(kRenderLog, path + QStringLiteral(": ") +
                                    (result.timedOut ? QStringLiteral("timed out")
                                                     : QString::fromUtf8(result.errorOutput).trimmed()));
            co_return false;
        };
        bool ok = false;
        if (viaGate && m_services.gate)
            ok = co_await m_services.gate->run<bool>(work, QStringLiteral("picture thumbnail"));
        else
            ok = co_await work();
        if (*cancelled)
            co_return std::nullopt;
        if (ok) {
            QFile::remove(out);
            if (!QFile::rename(part, out))
                throw PelError(QStringLiteral("cannot rename ") + part);
            co_return out;
        }
        m_failedNames.insert(name);
        QFile::remove(part);
        co_return std::nullopt;
    } catch (const std::exception& error) {
        logLine(kRenderLog, path + QStringLiteral(": ") + errorText(error));
        co_return std::nullopt;
    }
}

QCoro::Task<int> PictureRenderService::backfill(QStringList paths, std::function<bool()> shouldStop)
{
    if (m_backfillRunning)
        co_return 0;
    m_backfillRunning = true;
    int made = 0;
    try {
        for (const QString& path : paths) {
            if (shouldStop && shouldStop())
                break;
            if (!isRenderOnlyPictureFormat(path) || cachedRender(path, PictureRendition::thumb))
                continue;
            if (m_services.gate) {
                co_await m_services.gate->waitWhilePaused();
                co_await m_services.gate->yieldToWaiters();
            }
            const std::optional<QString> file = co_await thumbnailFor(path, PictureRendition::thumb, false);
            if (file)
                ++made;
        }
        try {
            co_await prune();
        } catch (const std::exception& error) {
            logLine(kRenderLog, QStringLiteral("prune failed: ") + errorText(error));
        }
    } catch (...) {
        m_backfillRunning = false;
        throw;
    }
    m_backfillRunning = false;
    co_return made;
}

QCoro::Task<int> PictureRenderService::renderBatch(QStringList paths, std::function<bool()> isCancelled)
{
    const int made = co_await backfill(std::move(paths), std::move(isCancelled));
    co_return made;
}

QCoro::Task<int> PictureRenderService::prune()
{
    const std::optional<QString> folder = renderFolder();
    if (!folder)
        co_return 0;
    const QString target = *folder;
    const QDateTime now = m_services.now();
    std::function<int()> work = [target, now] {
        const QDateTime cutoff = now.addSecs(-600);
        int deleted = 0;
        QList<std::pair<QDateTime, QString>> kept;
        for (const QFileInfo& info : QDir(target).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            const QString name = info.fileName();
            if (name.endsWith(QLatin1String(".part.jpg"))) {
                if (info.lastModified() < cutoff && QFile::remove(info.filePath()))
                    ++deleted;
            } else if (name.endsWith(QLatin1String(".jpg"))) {
                kept.append({info.lastRead(), info.filePath()});
            }
        }
        if (kept.size() <= 20000)
            return deleted;
        std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (qsizetype i = 0; i < kept.size() - 20000; ++i)
            if (QFile::remove(kept[i].second))
                ++deleted;
        return deleted;
    };
    const int deleted = co_await runInPool(std::move(work));
    co_return deleted;
}

// --- video thumbnails ----------------------------------------------------

bool isVideoFile(const QString& path)
{
    static const QStringList kinds{
        QStringLiteral(".mp4"), QStringLiteral(".m4v"),  QStringLiteral(".mkv"),  QStringLiteral(".mov"),
        QStringLiteral(".avi"), QStringLiteral(".wmv"),  QStringLiteral(".flv"),  QStringLiteral(".webm"),
        QStringLiteral(".mpg"), QStringLiteral(".mpeg"), QStringLiteral(".m2ts"), QStringLiteral(".ts"),
        QStringLiteral(".3gp"), QStringLiteral(".ogv"),  QStringLiteral(".mts"),  QStringLiteral(".divx")};
    return kinds.contains(fileExtensionOf(path));
}

QString formatSeconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

QStringList videoSeekPoints(std::optional<qint64> durationMs)
{
    QStringList points;
    if (!durationMs || *durationMs < 1) {
        points << QStringLiteral("10");
    } else {
        const double d = double(*durationMs);
        points << formatSeconds(std::min<qint64>(std::llround(d * 0.25), 10000))
               << formatSeconds(std::llround(d * 0.1));
    }
    points << QStringLiteral("0");
    return points;
}

VideoThumbnailService::VideoThumbnailService(RenderServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{}

std::optional<QString> VideoThumbnailService::thumbFolder()
{
    if (!m_folder)
        m_folder = renders::cacheSubfolder(m_services, QStringLiteral("video_thumbs"));
    return m_folder;
}

QString VideoThumbnailService::thumbFile(const QString& path, const QString& suffix)
{
    const QString name = fileVersionHash(path) + suffix + QStringLiteral(".jpg");
    const std::optional<QString> folder = thumbFolder();
    return folder ? QDir(*folder).filePath(name) : name;
}

std::optional<QString> VideoThumbnailService::cachedThumb(const QString& path)
{
    if (!isVideoFile(path))
        return std::nullopt;
    const QString file = thumbFile(path);
    if (!isUsableFile(file))
        return std::nullopt;
    return file;
}

QCoro::Task<std::optional<QString>> VideoThumbnailService::thumbnailFor(QString path, bool viaGate)
{
    if (!isVideoFile(path) || m_failedPaths.contains(path))
        co_return std::nullopt;
    std::function<QCoro::Task<std::optional<QString>>()> start = [this, path, viaGate]() {
        return makeThumb(path, viaGate);
    };
    const std::optional<QString> file = co_await renders::joinOrStart(m_inFlight, path, std::move(start));
    co_return file;
}

QCoro::Task<bool> VideoThumbnailService::makeThumbnail(QString path)
{
    const std::optional<QString> file = co_await thumbnailFor(path, false);
    co_return file.has_value();
}

QCoro::Task<std::optional<qint64>> VideoThumbnailService::probeDurationMs(QString path)
{
    const QString version = fileVersionHash(path);
    if (const auto known = m_durations.constFind(version); known != m_durations.constEnd())
        co_return std::optional<qint64>(*known);
    const std::optional<QString> ffprobe = m_services.ffprobe ? m_services.ffprobe() : std::nullopt;
    if (!ffprobe)
        co_return std::nullopt;
    const std::chrono::milliseconds limit = std::chrono::seconds(15);
    std::optional<double> seconds;
    try {
        const std::optional<double> probed = co_await probeContainerSeconds(*ffprobe, path, limit, m_services.children);
        seconds = probed;
    } catch (...) {
        // A probe that cannot start tells no duration, as one that fails.
    }
    if (!seconds || !(*seconds > 0))
        co_return std::nullopt;
    const qint64 ms = qint64(std::llround(*seconds * 1000.0));
    if (m_durations.size() > 4096)
        m_durations.clear();
    m_durations.insert(version, ms);
    co_return std::optional<qint64>(ms);
}

QCoro::Task<std::optional<QString>> VideoThumbnailService::makeThumb(QString path, bool viaGate)
{
    const QString out = thumbFile(path);
    if (isUsableFile(out))
        co_return out;
    if (!QFileInfo::exists(path)) {
        m_failedPaths.insert(path);
        co_return std::nullopt;
    }
    const std::optional<QString> ffmpeg = m_services.ffmpeg ? m_services.ffmpeg() : std::nullopt;
    if (!ffmpeg || !thumbFolder())
        co_return std::nullopt;
    const std::optional<qint64> duration = co_await probeDurationMs(path);
    const QStringList points = videoSeekPoints(duration);
    const QString program = *ffmpeg;
    std::function<QCoro::Task<bool>()> work = [this, points, program, path, out]() {
        return grabFrame(points, program, path, out);
    };
    bool ok = false;
    if (viaGate && m_services.gate)
        ok = co_await m_services.gate->run<bool>(work, QStringLiteral("video thumbnail"));
    else
        ok = co_await work();
    if (ok)
        co_return out;
    m_failedPaths.insert(path);
    QFile::remove(out);
    co_return std::nullopt;
}

QCoro::Task<bool> VideoThumbnailService::grabFrame(QStringList points, QString ffmpeg, QString path, QString out)
{
    for (qsizetype i = 0; i < points.size(); ++i) {
        const bool last = i == points.size() - 1;
        try {
            ToolRun run;
            run.executable = ffmpeg;
            run.arguments = {QStringLiteral("-hide_banner"),
                             QStringLiteral("-loglevel"),
                             QStringLiteral("error"),
                             QStringLiteral("-ss"),
                             points[i],
                             QStringLiteral("-i"),
                             path,
                             QStringLiteral("-frames:v"),
                             QStringLiteral("1"),
                             QStringLiteral("-vf"),
                             QStringLiteral("scale=480:480:force_original_aspect_ratio=decrease"),
                             QStringLiteral("-q:v"),
                             QStringLiteral("4"),
                             QStringLiteral("-y"),
                             out};
            run.limit = m_grabLimit;
            run.children = m_services.children;
            run.keepStandardOutput = false;
            const ToolRunResult result = co_await runTool(run);
            if (result.timedOut)
                throw PelError(QStringLiteral("timed out"));
            const QFileInfo info(out);
            if (result.exitCode == 0 && info.isFile() && info.size() > 0 && (info.size() >= kMinFrameBytes || last))
                co_return true;
            if (result.exitCode != 0)
                throw PelError(QString::fromUtf8(result.errorOutput).trimmed());
        } catch (const std::exception& error) {
            logLine(kVideoLog, path + QStringLiteral(": ") + errorText(error));
        }
    }
    co_return false;
}

}  // namespace pel
