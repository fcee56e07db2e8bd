// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The graphics hardware as the speech engine sees it: a short fingerprint of
// the display controllers (changes when the graphics stack does), the NVIDIA
// card's memory, whether a usable GPU is there, and whether the next model
// load will use the GPU and warm it up for the first time.

#include "subtitles/engine/BackendGuard.h"
#include "subtitles/engine/SpeechEngineEnums.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace pel {

// Where the hardware facts come from; tests point these elsewhere.
struct GraphicsProbes {
    QString lspciProgram = QStringLiteral("lspci");
    QString drmFolder = QStringLiteral("/sys/class/drm");
    QString nvidiaSmiProgram = QStringLiteral("nvidia-smi");
    std::chrono::milliseconds nvidiaLimit{5000};
};

struct GpuFingerprint {
    QString fingerprint = QStringLiteral("unknown");  // 16 hex digits or "unknown"
    QStringList lines;                                // sorted

    // The controller lines of `lspci -mm`, else the card names under the DRM folder.
    static QCoro::Task<QStringList> readGraphicsStack(GraphicsProbes probes);
    static GpuFingerprint fromLines(QStringList lines);
    // Never fails: "unknown" when nothing can be read.
    static QCoro::Task<GpuFingerprint> read(GraphicsProbes probes = {});
};

// "+<hash>" of the natives identity appended when that is not empty.
GpuFingerprint withNativesSuffix(GpuFingerprint fingerprint, const QString& nativesIdentity);
QCoro::Task<GpuFingerprint> fingerprintWithNatives(GraphicsProbes probes, QString nativesIdentity);

// Total MiB of the first card `nvidia-smi` lists; none when it cannot tell.
// Worked out once per process (a call while the first runs gets none).
QCoro::Task<std::optional<qint64>> nvidiaTotalMemoryMiB(GraphicsProbes probes = {});
std::optional<qint64> parseNvidiaMemory(const QString& output);
void resetNvidiaMemoryForTests();

struct SpeechGpuFacts {
    std::optional<qint64> videoMemoryMb;
    bool hasUsableGpu = false;
    friend bool operator==(const SpeechGpuFacts&, const SpeechGpuFacts&) = default;
};

// Whether the transcoder's capability detection found a GPU vendor; its
// failure counts as no GPU.
using GpuPresenceQuery = std::function<QCoro::Task<bool>()>;

QCoro::Task<SpeechGpuFacts> speechGpuFacts(GraphicsProbes probes, GpuPresenceQuery gpuPresent);
// The facts narrowed by what the prober confirmed and the guard blocked.
SpeechGpuFacts checkSpeechGpuFacts(SpeechGpuFacts facts, const std::optional<QList<WhisperBackend>>& cachedWorking,
                                   const GuardState& guard);

struct LoadOutlook {
    bool usesGpu = false;
    bool needsWarmUp = false;
    friend bool operator==(const LoadOutlook&, const LoadOutlook&) = default;
    static QString waitingText(const std::optional<LoadOutlook>& outlook);
};

// Inside the worker, without loading anything: which backend a load would
// choose and whether this card has been warmed before.
LoadOutlook computeLoadOutlook(const QList<WhisperBackend>& available, const std::optional<GuardState>& guard,
                               const QList<WhisperBackend>& confirmed, const QString& processFingerprint);

}  // namespace pel
