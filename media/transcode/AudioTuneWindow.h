// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the audio tune dialog shows and how its preview window moves: the
// loudness sentence of a stored measurement, the window's times and clamps,
// the gains' texts and the key that tells a stale preview.

#include "media/encoding/AudioTune.h"

#include <QString>

#include <optional>

namespace pel {

// The stored loudness numbers of one file, as the audio balance report holds them.
struct AudioTuneMeasurement {
    double integratedLufs = 0;
    double loudnessRange = 0;
    double truePeakDb = 0;
    double overallVolumeDb = 0;
    double speechBandVolumeDb = 0;
    std::optional<qint64> sampleOffsetSeconds;
};

inline constexpr int kAudioPreviewSeconds = 30;

QString formatWindowTime(qint64 seconds);
// Rounded to 0.5; "+2.5 dB", "0 dB", "−6 dB" (U+2212).
QString formatDb(double gain);
QString audioPreviewKey(const AudioTuneSettings& settings, qint64 windowStart);
QString audioMeasurementLine(const std::optional<AudioTuneMeasurement>& measurement);
// Keeps the 30-second window inside a file of known length.
qint64 clampPreviewWindow(qint64 start, std::optional<qint64> lengthSeconds);

struct NoisyBitJump {
    qint64 start = 0;
    QString note;
};
NoisyBitJump pickNoisyBit(const std::optional<AudioTuneMeasurement>& measurement, std::optional<qint64> lengthSeconds);

// Whether the four values the dialog edits all sit at the Speech Boost recipe.
bool isSpeechBoostRecipe(const AudioTuneSettings& settings);

}  // namespace pel
