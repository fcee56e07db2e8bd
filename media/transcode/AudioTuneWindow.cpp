// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/AudioTuneWindow.h"

#include <QStringList>

#include <cmath>

namespace pel {

// Provides the wording and window arithmetic for previewing an audio tune, as functions without
// state. A preview start is chosen from the measurement or the file's length, kept inside the file
// by clampPreviewWindow and named in the note through this formatter. Hours appear only from 3600
// seconds on: 65 gives "01:05", 3725 gives "1:02:05", and a negative time counts as 0.
QString formatWindowTime(qint64 seconds)
{
    const qint64 s = std::max<qint64>(0, seconds);
    const QString minutes = QStringLiteral("%1").arg((s % 3600) / 60, 2, 10, QLatin1Char('0'));
    const QString secs = QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
    if (s < 3600)
        return minutes + u':' + secs;
    return QString::number(s / 3600) + u':' + minutes + u':' + secs;
}

QString formatDb(double gain)
{
    // Rounds to half steps: 1.3 doubles to 2.6, rounds to 3 and gives "+1.5 dB". The sign is taken
    // from the rounded value, so -0.2 reads "0 dB" without one.
    const double rounded = std::round(gain * 2.0) / 2.0;
    const double magnitude = std::abs(rounded);
    const bool whole = magnitude == std::floor(magnitude);
    QString number = whole ? QString::number(qint64(magnitude)) : QString::number(magnitude, 'f', 1);
    if (rounded > 0)
        number.prepend(u'+');
    else if (rounded < 0)
        number.prepend(QChar(0x2212));
    return number + QStringLiteral(" dB");
}

QString audioPreviewKey(const AudioTuneSettings& settings, qint64 windowStart)
{
    // Equal settings at the same start give the same key; a different start gives another.
    return settings.toPresetId() + u'@' + QString::number(windowStart);
}

QString audioMeasurementLine(const std::optional<AudioTuneMeasurement>& measurement)
{
    if (!measurement)
        return QStringLiteral(
            "PEL has no readable measurement stored for this file, so it cannot tell you where it stands. The "
            "controls below still work, and the preview is the honest way to judge them here.");
    const auto one = [](double v) { return QString::number(v, 'f', 1); };
    // Negative when speech is quieter than the whole: -24 against -20 gives -4, worded as 4.0 dB
    // under. Speech that is louder is also called level.
    const double gap = measurement->speechBandVolumeDb - measurement->overallVolumeDb;
    QStringList parts;
    parts << (gap >= 0 ? QStringLiteral("dialogue sits level with the rest of the mix")
                       : QStringLiteral("dialogue sits %1 dB under the rest of the mix").arg(one(std::abs(gap))));
    parts << QStringLiteral("overall loudness %1 LUFS").arg(one(measurement->integratedLufs));
    parts << QStringLiteral("it swings %1 dB across the part that was measured").arg(one(measurement->loudnessRange));
    parts << QStringLiteral("peaks at %1 dB").arg(one(measurement->truePeakDb));
    return QStringLiteral("Measured: ") + parts.join(QStringLiteral(" · ")) + u'.';
}

qint64 clampPreviewWindow(qint64 start, std::optional<qint64> lengthSeconds)
{
    // Without a length, only a negative start can be corrected. With one, the latest start is the
    // length minus the window, and a file no longer than the window starts at 0.
    qint64 s = std::max<qint64>(0, start);
    if (lengthSeconds) {
        if (*lengthSeconds <= kAudioPreviewSeconds)
            return 0;
        s = std::min(s, *lengthSeconds - kAudioPreviewSeconds);
    }
    return s;
}

NoisyBitJump pickNoisyBit(const std::optional<AudioTuneMeasurement>& measurement, std::optional<qint64> lengthSeconds)
{
    NoisyBitJump jump;
    // The choices run from best to weakest: the measured stretch, then the middle, then the
    // beginning. A negative offset is treated as not recorded.
    if (measurement && measurement->sampleOffsetSeconds && *measurement->sampleOffsetSeconds >= 0) {
        jump.start = clampPreviewWindow(*measurement->sampleOffsetSeconds, lengthSeconds);
        jump.note = QStringLiteral(
                        "Jumped to %1, the stretch the measurement came from. PEL does not record where the single "
                        "loudest moment is, so this is the part of the file those numbers describe — not "
                        "necessarily the loudest.")
                        .arg(formatWindowTime(jump.start));
        return jump;
    }
    if (lengthSeconds && *lengthSeconds > kAudioPreviewSeconds) {
        // The window begins at the middle and is not centred on it: 101 seconds gives 50.5,
        // rounded to 51. In a short file the clamp pulls it back so that it still fits.
        jump.start = clampPreviewWindow(qint64(std::llround(double(*lengthSeconds) / 2.0)), lengthSeconds);
        jump.note = QStringLiteral(
            "This file's report does not say which part of it was measured, so PEL cannot point at a loud stretch. "
            "Jumped to the middle of the file instead — move the window yourself if you know a better spot.");
        return jump;
    }
    jump.note = QStringLiteral(
        "PEL cannot tell where the loud parts of this file are, and does not know how long it is either. Starting "
        "at the beginning.");
    return jump;
}

bool isSpeechBoostRecipe(const AudioTuneSettings& settings)
{
    const AudioTuneSettings& d = AudioTuneSettings::defaults();
    // The comparison is exact, so the smallest change to one of these four values means it is no
    // longer the recipe.
    return settings.dialogueGainDb == d.dialogueGainDb && settings.restGainDb == d.restGainDb &&
           settings.evenOut == d.evenOut && settings.loudnessLufs == d.loudnessLufs;
}

}  // namespace pel
