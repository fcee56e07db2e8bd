// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs the program's own FFmpeg for the transcode queue: one independent run
// per call, with progress, a cancel signal, a run-time limit and a free-space
// guard. Interface thread.

#include "core/types/FreeSpaceCheck.h"
#include "library/probe/ProbeOutput.h"
#include "library/probe/ToolPaths.h"
#include "media/encoding/GpuCapabilities.h"
#include "media/encoding/TranscodeProfile.h"
#include "media/transcode/FfmpegProgress.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {

class ChildProcesses;

struct FfmpegEngineLimits {
    std::chrono::milliseconds run = std::chrono::hours(8);
};

class FfmpegEngine {
public:
    static constexpr int kFfmpegMissing = -9901;
    static constexpr int kNoRoom = -9902;
    static constexpr int kTimedOut = -1;

    // A one-shot completion: whoever cancels finishes the future.
    using CancelSignal = std::optional<QFuture<void>>;
    using ProgressObserver = FfmpegProgressObserver;
    using FreeSpaceFunction = std::function<QCoro::Task<FreeSpaceCheck>(QString path, qint64 bytes)>;

    using Limits = FfmpegEngineLimits;

    explicit FfmpegEngine(ChildProcesses* children, ToolResolver ffmpeg = resolveBundledFfmpegPath,
                          FreeSpaceFunction freeSpace = {}, Limits limits = {});

    static QString engineId() { return QStringLiteral("ffmpeg_bundled"); }

    QCoro::Task<int> transcode(TranscodeProfile profile, QString inputPath, QString outputPath,
                               std::optional<QString> audioPresetKey, CancelSignal cancel, GpuCapabilities caps,
                               std::optional<TrackInventory> inventory, ProgressObserver observer,
                               std::optional<QString> hdrFormat);

    // Arguments built elsewhere (remuxes, subtitle extraction). With a source
    // path the free space is checked first.
    QCoro::Task<int> run(QStringList arguments, ProgressObserver observer = {}, CancelSignal cancel = std::nullopt,
                         std::optional<QString> sourcePath = std::nullopt,
                         std::optional<QString> outputPath = std::nullopt);

    QCoro::Task<bool> hasRoomFor(QString sourcePath, QString outputPath);

    // The common core. Throws PelError when FFmpeg cannot be started.
    QCoro::Task<int> runProcess(QString ffmpegPath, QStringList arguments, CancelSignal cancel,
                                ProgressObserver observer);

private:
    ChildProcesses* m_children = nullptr;
    ToolResolver m_ffmpeg;
    FreeSpaceFunction m_freeSpace;
    Limits m_limits;
};

}  // namespace pel
