// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The technical facts of one media file, read with the packaged ffprobe, and
// the single score that compares files.

#include "core/json/Json.h"
#include "core/types/MediaEnums.h"
#include "library/probe/ToolPaths.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace pel {

struct QualityAnalysisResult {
    QString path;
    std::optional<QString> videoCodec;
    std::optional<QString> audioCodec;
    std::optional<int> audioChannels;
    std::optional<QString> resolution;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<qint64> bitrateKbps;
    std::optional<double> bitsPerPixel;
    QualityVerdict verdict = QualityVerdict::unknown;
    HdrFormat hdrFormat = HdrFormat::none;
    std::optional<int> dolbyVisionProfile;
    std::optional<double> durationSeconds;
    std::optional<qint64> sizeBytes;
    std::optional<QString> tracksJson;
    std::optional<double> frameRate;
    std::optional<int> probeExitCode;
    std::optional<QString> probeErrorText;
    std::optional<double> streamDurationSeconds;
    std::optional<QString> formatName;
    // Set when no packaged ffprobe was found, so callers can tell "not probed"
    // from "probed and found nothing".
    bool ffprobeMissing = false;

    static QualityAnalysisResult bare(const QString& path)
    {
        QualityAnalysisResult r;
        r.path = path;
        return r;
    }

    double qualityScore() const;
    // True when the file's technical data was not read: the tool is missing, timed
    // out, failed, or printed nothing usable. Such a result must not replace stored data.
    bool probeFailed() const;
    // Why the probe failed, on one log line: the tool's error output spans
    // several lines (the demuxer's complaint, then the file's), each kept.
    QString probeFailureLine() const;

    static QualityAnalysisResult fromStoredColumns(const QString& path, const std::optional<QString>& videoCodec,
                                                   const std::optional<QString>& resolution,
                                                   std::optional<qint64> bitrateKbps, std::optional<qint64> sizeBytes,
                                                   std::optional<double> frameRate,
                                                   const std::optional<QString>& tracksJson,
                                                   const std::optional<QString>& hdrText, bool isHdr,
                                                   const std::optional<QString>& verdictText);
};

// The facts of ffprobe's JSON for one file. `frameTimes` is the output of the
// frame-time run, read only when no stream names a frame rate. Pure.
QualityAnalysisResult resultFromProbe(const QString& path, const Json& probe, const QString& frameTimes = QString());

class QualityAnalysisService {
public:
    // Each ffprobe run is registered with `children` when one is given.
    explicit QualityAnalysisService(ToolResolver ffprobe = appFfprobePath,
                                    std::chrono::milliseconds timeLimit = kToolTimeLimit,
                                    ChildProcesses* children = nullptr)
        : m_ffprobe(std::move(ffprobe)), m_timeLimit(timeLimit), m_children(children)
    {}
    virtual ~QualityAnalysisService() = default;

    // Never throws: every failure gives a bare or partial result. Virtual so
    // that benchmarks and tests can answer without running a process.
    virtual QCoro::Task<QualityAnalysisResult> scoreFile(QString path) const;

private:
    ToolResolver m_ffprobe;
    std::chrono::milliseconds m_timeLimit;
    ChildProcesses* m_children = nullptr;
};

// Copies a result into a library row (episode or film); writes nothing to the database.
template <class Row>
void applyQualityResult(Row& row, const QualityAnalysisResult& r)
{
    row.videoCodec = r.videoCodec;
    row.audioCodec = r.audioCodec;
    row.audioChannels = r.audioChannels ? std::optional<qint64>(*r.audioChannels) : std::nullopt;
    row.bitrateKbps = r.bitrateKbps;
    if (r.tracksJson)
        row.tracksJson = r.tracksJson;
    if (r.frameRate)
        row.frameRate = r.frameRate;
    row.isHdr = r.hdrFormat != HdrFormat::none;
    row.hdrFormat = enumKey(r.hdrFormat);
    row.qualityVerdict = enumKey(r.verdict);
    row.qualityScore = r.qualityScore();
    if (r.resolution && !r.resolution->isEmpty())
        row.resolution = r.resolution;
}

}  // namespace pel
