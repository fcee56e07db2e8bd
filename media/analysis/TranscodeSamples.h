// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Short real encodes of a file with a profile's own arguments, turned into a
// video bitrate; and the store of those measurements, so that a file is
// measured once per profile and encoder across runs.

#include "library/probe/ProbeOutput.h"
#include "library/probe/ToolPaths.h"
#include "media/analysis/SavingsEstimate.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace pel {

class ChildProcesses;

struct SampleMeasurement {
    double videoKbps = 0;
    double seconds = 0;
    int clips = 1;
    QString encoder;
};

// The encoded video bytes of FFmpeg's final statistics ("video:1200KiB"), or none.
std::optional<qint64> encodedVideoBytes(const QString& ffmpegErrorText);

class TranscodeSampleService {
public:
    explicit TranscodeSampleService(ToolResolver ffmpeg = resolveBundledFfmpegPath, ChildProcesses* children = nullptr)
        : m_ffmpeg(std::move(ffmpeg)), m_children(children)
    {}

    // None when nothing could be measured; `cancelled` is asked before each clip.
    QCoro::Task<std::optional<SampleMeasurement>> measure(QString path, TranscodeProfile profile, GpuCapabilities caps,
                                                          std::optional<TrackInventory> tracks,
                                                          std::function<bool()> cancelled,
                                                          std::optional<QString> hdrFormat, double durationSeconds);

private:
    ToolResolver m_ffmpeg;
    ChildProcesses* m_children = nullptr;
};

// transcode_samples.json of the program's data folder.
class TranscodeSampleCache {
public:
    static constexpr int kMaxSamples = 20000;
    explicit TranscodeSampleCache(QString appDataFolder);

    QString path() const { return m_path; }
    // Read once; later calls answer the map held.
    QCoro::Task<SampleMap> load();
    // Stored under the lower-cased path; the oldest go past the limit.
    QCoro::Task<> put(QString path, TranscodeSample sample);

private:
    QString m_path;
    std::optional<SampleMap> m_map;
    QStringList m_order;  // insertion order of the keys
};

}  // namespace pel
