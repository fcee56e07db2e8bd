// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finds out which hardware and software encoders the program's own FFmpeg
// offers here, which hardware encoders really work (one tiny test encode
// each), and which graphics card is installed. One per process, made by the
// composition root; interface thread.

#include "core/settings/PreferenceKey.h"
#include "library/probe/ToolPaths.h"
#include "media/encoding/EncodingEnums.h"
#include "media/encoding/GpuCapabilities.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace pel {

class PreferencesAccess;

struct GpuDetectionLimits {
    std::chrono::milliseconds list = std::chrono::seconds(30);  // -encoders, -decoders, lspci
    std::chrono::milliseconds testEncode = std::chrono::seconds(5);
};

// Pure parts of the detection.
QList<HwCodecEntry> parseHwCodecs(const QString& ffmpegOutput, const QList<HwCodecEntry>& known);
QList<HwCodecEntry> parseHwEncoders(const QString& ffmpegOutput);
QList<HwCodecEntry> parseHwDecoders(const QString& ffmpegOutput);
GpuVendor primaryVendorFor(const QList<HwCodecEntry>& encoders, const std::optional<QString>& gpuName);
std::optional<QString> gpuNameFromLspci(const QString& output);
QString hardwareSignature(const std::optional<QString>& gpuName, const QList<HwCodecEntry>& encoders);
QStringList testEncodeArguments(const QString& encoder);

class GpuCapabilityService {
public:
    static inline constexpr TextPreference kReportKey{"gpu_capability_report_v1"};
    static inline constexpr TextPreference kCacheKey{"gpu_capability_cache_v1"};

    using Limits = GpuDetectionLimits;

    explicit GpuCapabilityService(PreferencesAccess* preferences, ToolResolver ffmpeg = resolveBundledFfmpegPath,
                                  Limits limits = {}, QString lspciProgram = QStringLiteral("lspci"));
    ~GpuCapabilityService();

    QCoro::Task<GpuCapabilities> get(bool force = false);
    void promote(const QString& encoder);

    std::optional<GpuCapabilities> cached() const;

    // Inside the service; public for tests.
    QCoro::Task<GpuCapabilities> detect();
    QCoro::Task<QStringList> validateEncoders(QString ffmpeg, QList<HwCodecEntry> encoders);
    QCoro::Task<std::optional<QString>> readGpuName();
    std::optional<GpuCapabilities> loadReport() const;
    void saveReport(const GpuCapabilities& caps);
    std::optional<QStringList> loadVerifiedCache(const QString& signature) const;
    void saveVerifiedCache(const QString& signature, const QStringList& verified);

private:
    struct State;
    QFuture<GpuCapabilities> startDetection();

    std::shared_ptr<State> m_state;
};

}  // namespace pel
