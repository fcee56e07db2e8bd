// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Speech Boost: the audio tuning a job carries as its preset key, and the
// FFmpeg filter chain made from it.

#include "core/types/MediaEnums.h"
#include "media/encoding/EncodingEnums.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// Key texts of the evening-out strengths inside a preset key.
QString audioEvenOutKey(AudioEvenOut value);
std::optional<AudioEvenOut> audioEvenOutFromKey(const std::optional<QString>& key);

// Whole numbers without decimals (-1.0 -> "-1"), others in their shortest form.
QString formatFilterNumber(double value);

// speechBoost when the key's text before its first "?" is "speech_boost".
std::optional<AudioPresetName> parseAudioPresetName(const std::optional<QString>& key);

struct AudioTuneSettings {
    int highpassHz = 80;
    int presenceHz = 2500;
    double dialogueGainDb = 2.5;
    int cutHz = 300;
    double cutGainDb = -1.0;
    int loudnessLufs = -19;
    int truePeakDb = -2;
    int loudnessRange = 11;
    double restGainDb = 0.0;
    AudioEvenOut evenOut = AudioEvenOut::medium;

    static const AudioTuneSettings& defaults();
    static AudioTuneSettings fromPresetKey(const std::optional<QString>& key);

    AudioTuneSettings copyWith(std::optional<double> dialogueGain, std::optional<int> loudness,
                               std::optional<double> restGain, std::optional<AudioEvenOut> evenOutValue) const;

    QString toPresetId() const;
    QString displayName() const;
    QString filterChain() const;
    QString loudnormFilter() const;
    QStringList restFilters() const;

    friend bool operator==(const AudioTuneSettings&, const AudioTuneSettings&) = default;
};

QStringList audioTuneFilterArgs(const AudioTuneSettings& settings);
QStringList audioPresetFilterArgs(const std::optional<QString>& key);

}  // namespace pel
