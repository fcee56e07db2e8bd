// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How one file is converted: the built-in, stored and special profiles, and the
// encoder choice each makes on this computer.

#include "core/types/MediaEnums.h"
#include "media/encoding/EncodingEnums.h"
#include "media/encoding/GpuCapabilities.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace pel {

namespace db {
struct TranscodeProfileRow;
}

struct TranscodeProfile {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    bool isBuiltIn = false;
    QString engineId = QStringLiteral("ffmpeg_bundled");
    std::optional<QString> targetVideoCodec;
    std::optional<QString> videoCodecKey;
    std::optional<qint64> qualityValue;
    std::optional<qint64> videoBitrateKbps;
    std::optional<QString> presetKey;
    std::optional<QString> targetResolution;
    QString aspectRatioMode = QStringLiteral("keep");
    bool useGpuAcceleration = true;
    AudioHandling audioHandling = AudioHandling::copy;
    std::optional<qint64> audioBitrateKbps;
    SubtitleHandling subtitleHandling = SubtitleHandling::copy;
    bool toneMap = false;
    bool preserveHdrMetadata = true;
    QString outputContainer = QStringLiteral("mkv");
    std::optional<QString> extraArgs;
    TranscodeOutputMode outputMode = TranscodeOutputMode::replaceOriginal;
    std::optional<QString> versionTag;

    static constexpr qint64 kTrackSurgeryId = -900;
    static constexpr qint64 kAudioTuneId = -901;

    TranscodeProfile withoutGpu() const;
    static TranscodeProfile fromRow(const db::TranscodeProfileRow& row);

    // targetVideoCodec, or "hevc".
    QString codec() const;
    bool isMp4Family() const;

    QString encoderFor(const GpuCapabilities& caps) const;
    QString verifiedEncoderFor(const GpuCapabilities& caps) const;
    EncodePlace encodePlace(const GpuCapabilities& caps) const;
    bool canFallBackToSoftware(const GpuCapabilities& caps) const;

    friend bool operator==(const TranscodeProfile&, const TranscodeProfile&) = default;
};

// The fourteen built-ins, a new list on each call.
QList<TranscodeProfile> builtInTranscodeProfiles();
std::optional<TranscodeProfile> builtInTranscodeProfile(qint64 id);

TranscodeProfile audioTuneProfile(const QString& path, const QString& name);
TranscodeProfile trackSurgeryProfile(const QString& inputPath, const QString& name);
TranscodeProfile fallbackTranscodeProfile(const QString& name);
bool usesAudioTuneProfile(qint64 profileId, const std::optional<QString>& audioPresetKey, const QString& profileName);

// The profile lists of the screens keep only profiles for which this holds.
bool profileRunsHere(const TranscodeProfile& profile, const GpuCapabilities& caps);

// Expected speed of an encoder in frames per second, and the time an encode of
// `sourceSeconds` takes at the assumed 24 frames per second.
int encodeSpeedFps(const QString& encoder, const std::optional<QString>& resolutionLabel);
std::optional<std::chrono::seconds> estimateEncodeDuration(const QString& encoder,
                                                           const std::optional<QString>& resolutionLabel,
                                                           double sourceSeconds);
// "~45s", "~12m", "~1h 20m".
QString encodeTimeLabel(std::chrono::seconds expected);

// The warning before a conversion that would drop the source's HDR; nothing
// when the HDR survives or the profile tone-maps on purpose.
std::optional<QString> hdrLossMessage(const QString& encoder, const TranscodeProfile& profile,
                                      const std::optional<QString>& hdrFormat);

}  // namespace pel
