// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/analysis/TranscodeSamples.h"

#include "core/fs/FileOperations.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "media/encoding/TranscodeArgs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>

namespace pel {

namespace transcode_samples {

// Measures how well a video would compress by encoding short clips of it with FFmpeg and averaging
// the reported byte counts into one bitrate, and keeps such samples in a JSON file. measure()
// works clip by clip in a temporary folder; a clip that fails is left out instead of ending the
// measurement. The store reads its file on the first load() and then answers from memory. put()
// loads first, changes the held map and key order together, then rewrites the whole file. File
// access runs on the pool with copied data, so the members are touched only by the coroutines
// themselves.
const QString kSampleLog = QStringLiteral("TranscodeSampleService");
const QString kCacheLog = QStringLiteral("TranscodeSampleCache");
// This is 8 MiB. A larger file is treated like a missing one: the store starts empty and no error
// is logged.
constexpr qint64 kMaxCacheFileBytes = 8388608;

// Carries the outcome back from the pool. The error is set only when reading threw; a missing,
// oversized or foreign file leaves both the map and the error empty.
struct CacheRead {
    SampleMap map;
    QStringList order;
    QString error;
};

CacheRead readCacheFile(const QString& path)
{
    CacheRead out;
    const QFileInfo info(path);
    if (!info.exists() || info.size() > kMaxCacheFileBytes)
        return out;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw PelError(file.errorString());
        QString parseError;
        const std::optional<Json> doc = parseJson(file.readAll(), &parseError);
        if (!doc)
            throw PelError(parseError);
        if (!doc->is_object() || fromJson(doc->value("schema", Json())) != QLatin1String("pel-transcode-samples"))
            return out;
        const auto version = doc->find("version");
        // A file marked version 2 or later is not interpreted at all, and reads as an empty store.
        if (version == doc->end() || !version->is_number_integer() || version->get<qint64>() > 1)
            return out;
        const auto entries = doc->find("entries");
        if (entries == doc->end() || !entries->is_array())
            return out;
        // Unusable entries are skipped one by one, so a single damaged entry does not cost the
        // others.
        for (const Json& entry : *entries) {
            if (!entry.is_object() || !entry.contains("path") || !entry.at("path").is_string())
                continue;
            const QString p = fromJson(entry.at("path"));
            if (p.isEmpty() || p.size() > 4096)
                continue;
            const std::optional<TranscodeSample> sample = TranscodeSample::fromJson(entry);
            if (!sample)
                continue;
            // Paths that differ only in case share one entry. When a key appears twice, the later
            // sample wins but the key keeps its first place in the order.
            const QString key = p.toLower();
            if (!out.map.contains(key))
                out.order.append(key);
            out.map.insert(key, *sample);
        }
    } catch (const std::exception& e) {
        // Entries taken before the exception stay in the map, so a caller can get an error and a
        // partial map together.
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

}  // namespace transcode_samples

using namespace transcode_samples;

// Scans the whole text and lets the last match decide, since the final statistics come at the end.
// Both unit spellings count as 1024 bytes: "video:1200KiB" gives 1228800. If the last number does
// not fit a qint64 the result is none, even when an earlier one did.
std::optional<qint64> encodedVideoBytes(const QString& text)
{
    static const QRegularExpression video(QStringLiteral("video:\\s*(\\d+)\\s*(KiB|kB)"));
    std::optional<qint64> last;
    auto it = video.globalMatch(text);
    while (it.hasNext()) {
        bool ok = false;
        const qint64 n = it.next().captured(1).toLongLong(&ok);
        last = ok ? std::optional<qint64>(n * 1024) : std::nullopt;
    }
    return last;
}

QCoro::Task<std::optional<SampleMeasurement>> TranscodeSampleService::measure(
    QString path, TranscodeProfile profile, GpuCapabilities caps, std::optional<TrackInventory> tracks,
    std::function<bool()> cancelled, std::optional<QString> hdrFormat, double durationSeconds)
{
    const std::optional<QString> ffmpeg = m_ffmpeg ? m_ffmpeg() : std::nullopt;
    if (!ffmpeg || !QFileInfo::exists(path))
        co_return std::nullopt;
    const QList<double> starts = sampleClipStarts(durationSeconds);
    if (starts.isEmpty())
        co_return std::nullopt;
    QString encoder = profile.encoderFor(caps);
    const QString extension = profile.outputContainer.toLower();
    std::unique_ptr<QTemporaryDir> folder;
    try {
        folder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("pel_transcode_sample_XXXXXX")));
        if (!folder->isValid())
            throw PelError(QStringLiteral("cannot create a temporary folder: ") + folder->errorString());
        // The folder goes with the unique_ptr on every way out, taking along the clips of failed
        // or skipped rounds.
        folder->setAutoRemove(true);
        qint64 totalBytes = 0;
        double totalSeconds = 0;
        int counted = 0;
        for (int i = 0; i < starts.size(); ++i) {
            if (cancelled && cancelled())
                co_return std::nullopt;
            const double start = starts[i];
            // The last clip may be shorter than 15 seconds: a start at 30 in a file of 40 seconds
            // gives 10. A start at or past the end gives no positive length and is skipped.
            const double length = std::min(15.0, durationSeconds - start);
            if (!(length > 0))
                continue;
            const QString clip = folder->filePath(QStringLiteral("clip%1.%2").arg(i).arg(extension));
            ToolRunResult run;
            // The second attempt happens only when the first failed and the profile can drop its
            // GPU encoder; otherwise the clip is given up.
            for (int attempt = 0; attempt < 2; ++attempt) {
                ToolRun tool;
                tool.executable = *ffmpeg;
                tool.arguments = buildSampleClipArgs(profile, path, clip, caps, tracks, hdrFormat, start, length);
                tool.limit = std::chrono::seconds(300);
                tool.children = m_children;
                tool.keepStandardOutput = false;
                run = co_await runTool(tool);
                if (run.exitCode == 0)
                    break;
                logLine(kSampleLog, QStringLiteral("clip %1 exit %2 for %3").arg(i).arg(run.exitCode).arg(path));
                if (attempt > 0 || !profile.canFallBackToSoftware(caps))
                    break;
                // The profile is this call's own copy, and the change lasts for the remaining
                // clips, so they do not try the GPU again. The encoder name must be renewed with
                // it because it goes into the result.
                profile = profile.withoutGpu();
                encoder = profile.encoderFor(caps);
            }
            if (run.exitCode != 0)
                continue;
            const QString errorText = QString::fromUtf8(run.errorOutput);
            const std::optional<qint64> bytes = encodedVideoBytes(errorText);
            if (!bytes || *bytes <= 0)
                continue;
            double seconds = length;
            // The clip may hold less than was asked for. FFmpeg's reported time can only shorten
            // the length, never extend it; dividing by the longer one would make the bitrate too
            // low.
            if (const std::optional<double> encoded = parseLastEncodedTime(errorText); encoded && *encoded < seconds)
                seconds = *encoded;
            if (seconds < 1)
                continue;
            // The size was taken from FFmpeg's text, so the clip itself is no longer needed, and
            // counted clips do not pile up on the disk.
            QFile::remove(clip);
            totalBytes += *bytes;
            totalSeconds += seconds;
            ++counted;
        }
        if (counted < 1 || !(totalSeconds > 0))
            co_return std::nullopt;
        SampleMeasurement m;
        // Longer clips weigh more, as total bytes are divided by total seconds. Two clips of 15
        // seconds with 3750000 bytes each give 7500000 * 8 / 1000 / 30 = 2000 kbps.
        m.videoKbps = double(totalBytes) * 8 / 1000 / totalSeconds;
        m.seconds = totalSeconds;
        m.clips = counted;
        m.encoder = encoder;
        co_return m;
    } catch (const std::exception& e) {
        logLine(kSampleLog, QStringLiteral("sample encode failed for %1: %2").arg(path, QString::fromUtf8(e.what())));
        co_return std::nullopt;
    }
}

TranscodeSampleCache::TranscodeSampleCache(QString appDataFolder)
    : m_path(QDir(appDataFolder).filePath(QStringLiteral("transcode_samples.json")))
{}

QCoro::Task<SampleMap> TranscodeSampleCache::load()
{
    if (m_map)
        co_return SampleMap(*m_map);
    const QString path = m_path;
    const std::function<CacheRead()> work = [path] { return readCacheFile(path); };
    CacheRead read = co_await runInPool(work);
    if (!read.error.isEmpty())
        logLine(kCacheLog, QStringLiteral("unreadable, measuring again: ") + read.error);
    // Another call may have filled the map while this one waited for the pool. Replacing it here
    // would lose samples that were put in the meantime.
    if (!m_map) {
        m_map = std::move(read.map);
        m_order = std::move(read.order);
    }
    co_return SampleMap(*m_map);
}

QCoro::Task<> TranscodeSampleCache::put(QString path, TranscodeSample sample)
{
    co_await load();
    // There is no co_await between this copy and the assignment back to the members, so another
    // put() on the same thread cannot slip in between and have its sample overwritten.
    SampleMap map = *m_map;
    QStringList order = m_order;
    const QString key = path.toLower();
    if (!map.contains(key))
        order.append(key);
    map.insert(key, sample);
    if (map.size() > kMaxSamples) {
        QStringList byAge = order;
        // Age is the sample's own time, not its place in the order; equal times go in insertion
        // order. With 20001 entries exactly one is removed, which can be the new one if its time
        // is the oldest.
        std::stable_sort(byAge.begin(), byAge.end(),
                         [&map](const QString& a, const QString& b) { return map.value(a).at < map.value(b).at; });
        const qsizetype excess = map.size() - kMaxSamples;
        for (qsizetype i = 0; i < excess; ++i) {
            map.remove(byAge[i]);
            order.removeOne(byAge[i]);
        }
    }
    m_map = map;
    m_order = order;
    const QString file = m_path;
    const std::function<QString()> write = [file, map, order]() -> QString {
        Json doc = Json::object();
        doc["schema"] = QStringLiteral("pel-transcode-samples");
        doc["version"] = 1;
        doc["exportedAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        Json entries = Json::array();
        // Writing in insertion order lets readCacheFile() rebuild the same order from the array.
        for (const QString& key : order)
            entries.push_back(map.value(key).toJson(key));
        doc["entries"] = std::move(entries);
        QDir().mkpath(QFileInfo(file).absolutePath());
        const FsResult written = writeFileAtomically(file, dumpJson(doc, -1));
        return written.ok() ? QString() : written.message();
    };
    // A failed write is only logged. The sample stays in memory, and the next put() writes the
    // full map again.
    const QString error = co_await runInPool(write);
    if (!error.isEmpty())
        logLine(kCacheLog, QStringLiteral("write failed: ") + error);
}

}  // namespace pel
