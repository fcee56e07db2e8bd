// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The FFmpeg and ffprobe runs of a generation: the audio's length, where its
// silences are, and one sub-chunk's samples (mono, 16 kHz, 32-bit floats).
// Every run is tracked and killed when its time-out passes; no step reports
// an error: the caller gets 0, an empty list or empty samples, and the last
// probe's and the last extraction's failure text to tell the user.

#include "core/types/ValueTypes.h"
#include "core/work/CancelSignal.h"
#include "library/probe/ToolPaths.h"
#include "subtitles/generation/ChunkPlan.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace pel {

class ChildProcesses;

struct AudioExtractionLimits {
    std::chrono::milliseconds durationProbe{30000};
    std::chrono::milliseconds silenceDetection{600000};
    std::chrono::milliseconds sampleExtraction{300000};
};

class AudioExtraction {
public:
    // The tools come only from the application's own tools folder.
    explicit AudioExtraction(ChildProcesses* children, ToolResolver ffprobe = appFfprobePath,
                             ToolResolver ffmpeg = resolveBundledFfmpegPath, AudioExtractionLimits limits = {});

    // 0 when the length cannot be read; sets `lastFfprobeError`.
    QCoro::Task<qint64> probeAudioDurationMs(QString videoPath);
    // The last probe's failure text: none after a success, empty after a
    // time-out; untouched when ffprobe is missing.
    std::optional<QString> lastFfprobeError() const { return m_shared->lastFfprobeError; }

    // Silences in file order; empty on any failure, on `cancel` and without FFmpeg.
    QCoro::Task<QList<Silence>> detectSilences(QString videoPath, QPointer<CancelSignal> cancel = nullptr,
                                               std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Empty on any failure; sets `lastExtractionError`.
    QCoro::Task<QList<float>> extractAudioSamples(QString videoPath, SubChunk chunk);
    // Why the last extraction gave no samples, FFmpeg's own words where it
    // said any: none after a success; empty when FFmpeg is missing.
    std::optional<QString> lastExtractionError() const { return m_shared->lastExtractionError; }

    static QStringList sampleArguments(const QString& videoPath, SubChunk chunk);
    static QString silenceFilter();

private:
    struct Shared {
        std::optional<QString> lastFfprobeError;
        std::optional<QString> lastExtractionError;
    };
    // Runs may outlive this object; what they write back lives here.
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    ChildProcesses* m_children;
    ToolResolver m_ffprobe;
    ToolResolver m_ffmpeg;
    AudioExtractionLimits m_limits;
};

}  // namespace pel
