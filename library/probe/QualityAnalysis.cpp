// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/QualityAnalysis.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "library/probe/FileRules.h"
#include "library/probe/ProbeOutput.h"

#include <cmath>
#include <limits>

namespace pel {

namespace {

// Probes one media file with ffprobe and condenses the JSON into a single result that can be
// scored against others. scoreFile drives it: it refuses blocked extensions, resolves the tool,
// runs it, and has the output decoded and evaluated in the pool. A second, short run reads frame
// times when there is a video codec but no frame rate. Both passes build their result through
// resultFromProbe, and the second replaces the first whole, so the exit code and error text that
// probeFailed relies on are attached last.
const QString kSource = QStringLiteral("QualityAnalysisService");

// Tries an exact integer first, since a double loses precision above 2^53, then falls back to a
// truncated fraction: "1500.7" reads as 1500. A missing key, empty text or other non-number gives
// nothing, not zero.
std::optional<qint64> mapInteger(const QMap<QString, QString>& map, const char* key)
{
    const auto it = map.constFind(QString::fromLatin1(key));
    if (it == map.constEnd())
        return std::nullopt;
    bool ok = false;
    const qint64 v = it->trimmed().toLongLong(&ok);
    if (ok)
        return v;
    // Some containers print whole numbers with a fraction.
    const double d = it->trimmed().toDouble(&ok);
    // 2^63 itself does not fit; a value past the range is no reading at all.
    if (ok && std::isfinite(d) && std::fabs(d) < 9223372036854775808.0)
        return qint64(std::trunc(d));
    return std::nullopt;
}

std::optional<double> mapDouble(const QMap<QString, QString>& map, const char* key)
{
    const auto it = map.constFind(QString::fromLatin1(key));
    if (it == map.constEnd())
        return std::nullopt;
    bool ok = false;
    const double d = it->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<QString> mapText(const QMap<QString, QString>& map, const char* key)
{
    const auto it = map.constFind(QString::fromLatin1(key));
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

// A value outside the range of int becomes absent instead of wrapping to a wrong number.
std::optional<int> toInt(std::optional<qint64> v)
{
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*v);
}

void logTimeout(const ProcessResult& run, const QString& path)
{
    if (run.timedOut())
        logLine(kSource, QStringLiteral("FFprobe timed out on ") + path);
}

// The "error" level keeps the tool's complaints, which the result later carries in probeErrorText
// for probeFailureLine.
QStringList mainProbeArguments(const QString& path)
{
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-show_format"),
            QStringLiteral("-show_streams"),
            QStringLiteral("-of"),
            QStringLiteral("json"),
            path};
}

// Reads only the first video stream, and only about the first three seconds of it, so a long file
// costs little. "csv=p=0" leaves out the section name, so each line starts with the time itself.
QStringList frameTimeArguments(const QString& path)
{
    return {QStringLiteral("-v"),
            QStringLiteral("quiet"),
            QStringLiteral("-select_streams"),
            QStringLiteral("v:0"),
            QStringLiteral("-read_intervals"),
            QStringLiteral("%+3"),
            QStringLiteral("-show_entries"),
            QStringLiteral("frame=pts_time"),
            QStringLiteral("-of"),
            QStringLiteral("csv=p=0"),
            path};
}

}  // namespace

// Adds height / 100, a codec bonus and 5 for HDR, then subtracts for a poor verdict. 1080 lines of
// HEVC with HDR give 10.8 + 20 + 5 = 35.8, while 2160 lines of plain H.264 give 21.6 + 10 = 31.6,
// so the codec can outweigh resolution. The score can be negative: an over-compressed file with no
// height and an unlisted codec gets -15.
double QualityAnalysisResult::qualityScore() const
{
    double s = height ? double(*height) / 100.0 : 0.0;
    const QString codec = videoCodec.value_or(QString()).toLower();
    if (codec.contains(QLatin1String("av1")) || codec.contains(QLatin1String("av01")))
        s += 30;
    else if (codec.contains(QLatin1String("hevc")) || codec.contains(QLatin1String("h265")) ||
             codec.contains(QLatin1String("hev1")))
        s += 20;
    else if (codec.contains(QLatin1String("h264")) || codec.contains(QLatin1String("avc")))
        s += 10;
    if (hdrFormat != HdrFormat::none)
        s += 5;
    if (verdict == QualityVerdict::overCompressed)
        s -= 15;
    else if (verdict == QualityVerdict::largerThanNeeded)
        s -= 5;
    return s;
}

// An absent exit code means no run completed, as with a bare result. Exit code 0 still counts as
// failure when codecs, container name and tracks are all absent; a duration or size alone does not
// make the probe a success.
bool QualityAnalysisResult::probeFailed() const
{
    if (ffprobeMissing || !probeExitCode || *probeExitCode != 0)
        return true;
    return !videoCodec && !audioCodec && !formatName && !tracksJson;
}

// Blank lines are dropped and the rest trimmed, so "a\n\n b\n" becomes "a; b".
QString QualityAnalysisResult::probeFailureLine() const
{
    if (ffprobeMissing)
        return QStringLiteral("ffprobe is not installed");
    QStringList parts;
    for (const QString& line : probeErrorText.value_or(QString()).split(u'\n')) {
        const QString part = line.trimmed();
        if (!part.isEmpty())
            parts << part;
    }
    if (parts.isEmpty())
        return QStringLiteral("no usable answer");
    return parts.join(QStringLiteral("; "));
}

// No probe ran here, so probeExitCode stays empty and probeFailed answers true for such a result.
// Width and height are not among the columns either, so qualityScore adds nothing for resolution.
QualityAnalysisResult QualityAnalysisResult::fromStoredColumns(
    const QString& path, const std::optional<QString>& videoCodec, const std::optional<QString>& resolution,
    std::optional<qint64> bitrateKbps, std::optional<qint64> sizeBytes, std::optional<double> frameRate,
    const std::optional<QString>& tracksJson, const std::optional<QString>& hdrText, bool isHdr,
    const std::optional<QString>& verdictText)
{
    QualityAnalysisResult r = bare(path);
    r.videoCodec = videoCodec;
    r.resolution = resolution;
    r.bitrateKbps = bitrateKbps;
    r.sizeBytes = sizeBytes;
    r.frameRate = frameRate;
    r.tracksJson = tracksJson;
    r.hdrFormat = hdrFormatFromStored(hdrText, isHdr);
    r.verdict = qualityVerdictFromStored(verdictText);
    return r;
}

QualityAnalysisResult resultFromProbe(const QString& path, const Json& probe, const QString& frameTimes)
{
    const ProbeStreamSummary s = summarizeProbeStreams(probe);
    QualityAnalysisResult r = QualityAnalysisResult::bare(path);

    if (!probe.empty()) {
        try {
            const TrackInventory inv = TrackInventory::fromProbe(probe);
            // An empty inventory leaves tracksJson absent, and applyQualityResult then keeps the
            // tracks the row already has.
            if (!inv.isEmpty())
                r.tracksJson = inv.toJson();
        } catch (const std::exception&) {
            // Told in the log by the caller; the other facts still stand.
        }
    }

    r.videoCodec = mapText(s.video, "codec_name");
    r.audioCodec = mapText(s.audio, "codec_name");
    r.audioChannels = toInt(mapInteger(s.audio, "channels"));
    r.width = toInt(mapInteger(s.video, "width"));
    r.height = toInt(mapInteger(s.video, "height"));
    // The bitrate is that of the whole container, audio included. The unrounded value is kept for
    // the bits-per-pixel division below, while bitrateKbps drops the remainder: 4567890 becomes
    // 4567.
    const std::optional<qint64> containerBitrate = mapInteger(s.format, "bit_rate");
    if (containerBitrate)
        r.bitrateKbps = *containerBitrate / 1000;
    r.durationSeconds = mapDouble(s.format, "duration");
    r.sizeBytes = mapInteger(s.format, "size");
    r.streamDurationSeconds = mapDouble(s.video, "duration");

    r.frameRate = frameRateFromProbe(s.video);
    // Measured frame times are only a fallback; a rate named by the stream wins.
    if (!r.frameRate && r.videoCodec && !frameTimes.isEmpty())
        r.frameRate = frameRateFromFrameTimes(parseFrameTimes(frameTimes));

    // For example, 8000000 bits per second at 1920 x 1080 and 25 frames give 8000000 / 51840000,
    // about 0.154. The factors are widened to double first so that the product cannot overflow
    // int.
    if (r.width && r.height && r.frameRate && *r.frameRate > 0 && containerBitrate)
        r.bitsPerPixel = double(*containerBitrate) / (double(*r.width) * double(*r.height) * *r.frameRate);

    r.resolution = resolutionLabel(r.height);
    const HdrReading hdr = hdrFormatFromProbe(s.video);
    r.hdrFormat = hdr.format;
    r.dolbyVisionProfile = hdr.dolbyVisionProfile;
    // Must follow the codec and bitsPerPixel assignments, as the verdict is drawn from both.
    r.verdict = bitrateVerdict(r.videoCodec, r.bitsPerPixel);
    r.formatName = mapText(s.format, "format_name");
    return r;
}

// Named, not anonymous: a coroutine frame holds it.
namespace quality_probe {
// Keeps the decoded JSON beside the result, so the frame-time pass can evaluate it again without
// parsing the text twice.
struct ProbeReading {
    Json probe = Json::object();
    QualityAnalysisResult result;
};

// After a non-zero exit, unreadable text or JSON that is not an object, the probe stays an empty
// object and the result is still built from it, so the caller gets one in every case.
ProbeReading readProbeOutput(const QString& path, const ProcessResult& run)
{
    ProbeReading out;
    if (run.exitCode == 0) {
        QString error;
        std::optional<Json> decoded = parseJson(run.output, &error);
        if (!decoded)
            logLine(kSource, QStringLiteral("probe output unreadable for ") + path + QStringLiteral(": ") + error);
        else if (decoded->is_object())
            out.probe = std::move(*decoded);
    }
    out.result = resultFromProbe(path, out.probe);
    // resultFromProbe swallows an inventory error because it does no logging. Reading the
    // inventory again here serves only to log the reason, once per file, since the second pass
    // calls resultFromProbe directly.
    if (!out.probe.empty()) {
        try {
            (void)TrackInventory::fromProbe(out.probe);
        } catch (const std::exception& e) {
            logLine(kSource,
                    QStringLiteral("stream inventory unreadable for ") + path + QStringLiteral(": ") + errorText(e));
        }
    }
    return out;
}
}  // namespace quality_probe

QCoro::Task<QualityAnalysisResult> QualityAnalysisService::scoreFile(QString path) const
{
    const QString ext = pathExtension(path).toLower();
    if (isBlockedExtension(ext)) {
        logLine(kSource + QStringLiteral(" refused blocked extension"), ext);
        co_return QualityAnalysisResult::bare(path);
    }
    // An unset resolver is treated like one that finds no tool.
    const std::optional<QString> ffprobe = m_ffprobe ? m_ffprobe() : std::nullopt;
    if (!ffprobe) {
        QualityAnalysisResult r = QualityAnalysisResult::bare(path);
        r.ffprobeMissing = true;
        co_return r;
    }

    try {
        const ProcessResult run =
            co_await runProcessInWorker(*ffprobe, mainProbeArguments(path), m_timeLimit, m_children);
        logTimeout(run, path);

        // A file with many streams prints tens of kilobytes: decoding and
        // scoring them is no work for the interface thread.
        std::function<quality_probe::ProbeReading()> reading = [path, run] {
            return quality_probe::readProbeOutput(path, run);
        };
        // The lambda holds copies of path and run, because run is read again after this await.
        quality_probe::ProbeReading read = co_await runInPool(std::move(reading));
        QualityAnalysisResult r = std::move(read.result);
        if (!r.frameRate && r.videoCodec) {
            // A failure of the second run is caught here, so the facts from the first survive.
            try {
                const ProcessResult times =
                    co_await runProcessInWorker(*ffprobe, frameTimeArguments(path), m_timeLimit, m_children);
                logTimeout(times, path);
                if (times.exitCode == 0) {
                    // read.probe is moved away here and must not be used afterwards.
                    std::function<QualityAnalysisResult()> withTimes = [path, probe = std::move(read.probe),
                                                                        output = times.output] {
                        return resultFromProbe(path, probe, output);
                    };
                    r = co_await runInPool(std::move(withTimes));
                }
            } catch (const std::exception& e) {
                logLine(kSource,
                        QStringLiteral("frame-rate read failed for ") + path + QStringLiteral(": ") + errorText(e));
            }
        }
        // These come from the first run and are set after r may have been replaced. A failed
        // frame-time run therefore does not make probeFailed true.
        r.probeExitCode = run.exitCode;
        r.probeErrorText = run.errorText;
        co_return r;
    } catch (const std::exception& e) {
        logLine(kSource + QStringLiteral(".scoreFile error"), errorText(e));
        co_return QualityAnalysisResult::bare(path);
    }
}

}  // namespace pel
