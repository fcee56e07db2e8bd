// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Speech onsets from FFmpeg's diagnostic output: the loudness envelope of the
// speech band, read line by line, and the rises in it above an adaptive noise
// floor. Pure functions over the text and the samples.

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace pel {

struct EnvelopeSample {
    double time = 0;   // seconds
    double level = 0;  // RMS dB; -91 is silence
    friend bool operator==(const EnvelopeSample&, const EnvelopeSample&) = default;
};

inline constexpr double kSilenceFloorDb = -91;

// One decoding run's reading state; the run owns it and feeds it in order.
struct OnsetReaderState {
    std::optional<double> duration;   // seconds
    std::optional<double> frameTime;  // of the frame whose level comes next
    QList<EnvelopeSample> samples;
    std::function<void(double fraction)> progress;
    QString text;  // silence detection: the whole output
};

// Envelope run: "Duration:", "pts_time:" and "lavfi.astats.Overall.RMS_level=" lines.
void readEnvelopeLines(OnsetReaderState& state, QStringView chunk);
// Silence-detection run: keeps the text, reads "Duration:" and "time=" for progress.
void readSilencedetectProgress(OnsetReaderState& state, QStringView chunk);
// The number text of every match of `label` + "\s*([\d.]+)" (without the
// "\s*" when `spaceAllowed` is false), in order.
QList<QStringView> decimalsAfter(QStringView text, QStringView label, bool spaceAllowed = true);
// Every "silence_end:" value in order; values that do not parse are skipped.
QList<double> silenceEndsIn(QStringView text);

// Onsets in seconds, ascending, rounded to 0.01.
QList<double> onsetsFromEnvelope(QList<EnvelopeSample> samples);
// An implied onset at 0.0 when the subtitles start within 5 s and no onset does.
QList<double> addColdOpenOnset(const QList<double>& onsets, const QList<double>& cueStarts);

// The envelope filter chain: 0.1 s frames of the 250-3400 Hz band at 8000 Hz.
inline constexpr const char* kEnvelopeFilter =
    "highpass=f=250,lowpass=f=3400,aresample=8000,asetnsamples=n=800:p=0,astats=metadata=1:reset=1,"
    "ametadata=mode=print";

}  // namespace pel
