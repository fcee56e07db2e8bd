// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/encoding/AudioTune.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace pel {

// Turns audio tuning values into an FFmpeg filter chain, and into a short text key that can be
// read back. A key is a preset name, optionally followed by "?" and name=value pairs joined with
// "&". toPresetId() writes it, and fromPresetKey() reads it, limits the values and fills gaps from
// the defaults. filterChain() builds the filter text, and audioPresetFilterArgs() goes the whole
// way from key to arguments. Unusable values in a key raise no error; the default takes their
// place.
QString audioEvenOutKey(AudioEvenOut value)
{
    return enumName(value);
}

// Compares the text with the key of each enum value, so reading always matches what
// audioEvenOutKey() writes. The match is exact, including case.
std::optional<AudioEvenOut> audioEvenOutFromKey(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    for (AudioEvenOut v : enumValues<AudioEvenOut>())
        if (audioEvenOutKey(v) == *key)
            return v;
    return std::nullopt;
}

QString formatFilterNumber(double value)
{
    // Whole numbers lose their decimals, so 3.0 gives "3" and 2.5 stays "2.5". The size limit
    // keeps the cast within the range of qint64, and infinities and NaN never reach it.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<AudioPresetName> parseAudioPresetName(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    // Only the part before the question mark names the preset, so "speech_boost?d=3" is recognized
    // like the plain name.
    const qsizetype q = key->indexOf(u'?');
    const QString head = q < 0 ? *key : key->left(q);
    if (head == QLatin1String("speech_boost"))
        return AudioPresetName::speechBoost;
    return std::nullopt;
}

const AudioTuneSettings& AudioTuneSettings::defaults()
{
    static const AudioTuneSettings settings;
    return settings;
}

// An argument of none keeps this object's value. Nothing is range-checked here; the limits are
// applied in fromPresetKey().
AudioTuneSettings AudioTuneSettings::copyWith(std::optional<double> dialogueGain, std::optional<int> loudness,
                                              std::optional<double> restGain,
                                              std::optional<AudioEvenOut> evenOutValue) const
{
    AudioTuneSettings s;  // the fixed fields are always their defaults
    s.dialogueGainDb = dialogueGain.value_or(dialogueGainDb);
    s.loudnessLufs = loudness.value_or(loudnessLufs);
    s.restGainDb = restGain.value_or(restGainDb);
    s.evenOut = evenOutValue.value_or(evenOut);
    return s;
}

// The name before the question mark is not checked here. As an example, "speech_boost?d=20&l=-20"
// gives a dialogue gain of 12, the upper limit, and the default loudness, because -20 is not an
// accepted level.
AudioTuneSettings AudioTuneSettings::fromPresetKey(const std::optional<QString>& key)
{
    const AudioTuneSettings& base = defaults();
    if (!key)
        return base;
    const qsizetype q = key->indexOf(u'?');
    if (q < 0)
        return base;
    QHash<QString, QString> values;
    for (const QString& piece : key->mid(q + 1).split(u'&')) {
        // The search starts at the second character, so a piece such as "=5" with no name is
        // skipped. When a name is repeated, the last value counts.
        const qsizetype eq = piece.indexOf(u'=', 1);
        if (eq < 1)
            continue;
        values.insert(piece.left(eq), piece.mid(eq + 1));
    }
    auto real = [&](const char* name, double lo, double hi) -> std::optional<double> {
        const auto it = values.constFind(QString::fromLatin1(name));
        if (it == values.constEnd())
            return std::nullopt;
        bool ok = false;
        const double v = it->toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return std::nullopt;
        return std::clamp(v, lo, hi);
    };
    std::optional<int> loudness;
    if (const auto it = values.constFind(QStringLiteral("l")); it != values.constEnd()) {
        bool ok = false;
        const int l = it->toInt(&ok);
        // Loudness is not clamped to a range: it must be one of these three levels.
        if (ok && (l == -23 || l == -19 || l == -16))
            loudness = l;
    }
    std::optional<QString> evenKey;
    if (const auto it = values.constFind(QStringLiteral("e")); it != values.constEnd())
        evenKey = *it;
    return base.copyWith(real("d", -6, 12), loudness, real("o", -12, 0), audioEvenOutFromKey(evenKey));
}

QString AudioTuneSettings::toPresetId() const
{
    // This one combination gets the bare name. Changing a single value writes all four out: a
    // dialogue gain of 4 begins "speech_boost?d=4&o=0".
    if (dialogueGainDb == 2.5 && restGainDb == 0 && evenOut == AudioEvenOut::medium && loudnessLufs == -19)
        return QStringLiteral("speech_boost");
    return QStringLiteral("speech_boost?d=%1&o=%2&e=%3&l=%4")
        .arg(formatFilterNumber(dialogueGainDb), formatFilterNumber(restGainDb), audioEvenOutKey(evenOut))
        .arg(loudnessLufs);
}

QString AudioTuneSettings::displayName() const
{
    if (toPresetId() == QLatin1String("speech_boost"))
        return QStringLiteral("Speech Boost");
    QStringList parts;
    // Only zero and positive gains need a sign added, as negative numbers bring their own: "+2.5
    // dB", "-3 dB".
    parts << QStringLiteral("dialogue %1%2 dB")
                 .arg(dialogueGainDb >= 0 ? QStringLiteral("+") : QString(), formatFilterNumber(dialogueGainDb));
    if (restGainDb != 0)
        parts << QStringLiteral("rest %1 dB").arg(formatFilterNumber(restGainDb));
    parts << QStringLiteral("even out ") + enumLabel(evenOut);
    parts << QStringLiteral("%1 LUFS").arg(loudnessLufs);
    return QStringLiteral("Audio tune — ") + parts.join(QStringLiteral(", "));
}

QString AudioTuneSettings::loudnormFilter() const
{
    return QStringLiteral("loudnorm=I=%1:TP=%2:LRA=%3").arg(loudnessLufs).arg(truePeakDb).arg(loudnessRange);
}

QStringList AudioTuneSettings::restFilters() const
{
    // An empty list adds nothing to the chain, so no shelf filters run at zero gain. Otherwise the
    // low and high shelves get the same gain.
    if (restGainDb == 0)
        return {};
    const QString g = formatFilterNumber(restGainDb);
    return {QStringLiteral("bass=g=%1:f=200").arg(g), QStringLiteral("treble=g=%1:f=6000").arg(g)};
}

// FFmpeg applies the filters in the order written. loudnorm has to stay last so that it works on
// the sound after compression and all gains; a gain placed behind it would shift the loudness it
// has set.
QString AudioTuneSettings::filterChain() const
{
    QStringList items{QStringLiteral("highpass=f=%1").arg(highpassHz)};
    switch (evenOut) {
        case AudioEvenOut::off: break;
        case AudioEvenOut::light:
            // Each pair in points is input level/output level in dB. Here -60 is lifted to -40 and
            // 0 is lowered to -9; the strong setting lifts -60 to -24, which narrows the range
            // much more.
            items << QStringLiteral("compand=attacks=0.05:decays=0.6:points=-90/-90|-60/-40|-30/-22|0/-9|20/-9")
                  << QStringLiteral("dynaudnorm=p=0.95:m=5:s=20");
            break;
        case AudioEvenOut::medium:
            items << QStringLiteral("compand=attacks=0.05:decays=0.4:points=-90/-90|-60/-30|-30/-15|0/-6|20/-6")
                  << QStringLiteral("dynaudnorm=p=0.95:m=10:s=12");
            break;
        case AudioEvenOut::strong:
            items << QStringLiteral("compand=attacks=0.03:decays=0.3:points=-90/-90|-60/-24|-30/-12|0/-4|20/-4")
                  << QStringLiteral("dynaudnorm=p=0.95:m=15:s=8");
            break;
    }
    items << restFilters();
    items << QStringLiteral("equalizer=f=%1:t=q:w=1.4:g=%2").arg(presenceHz).arg(formatFilterNumber(dialogueGainDb));
    items << QStringLiteral("equalizer=f=%1:t=q:w=1.4:g=%2").arg(cutHz).arg(formatFilterNumber(cutGainDb));
    items << loudnormFilter();
    return items.join(QStringLiteral(", "));
}

QStringList audioTuneFilterArgs(const AudioTuneSettings& settings)
{
    // The chain is a single list item, so its spaces and bars stay within one argument.
    return {QStringLiteral("-af"), settings.filterChain()};
}

// Having no key still gives a filter argument, built from the default settings, and not an empty
// list.
QStringList audioPresetFilterArgs(const std::optional<QString>& key)
{
    return audioTuneFilterArgs(AudioTuneSettings::fromPresetKey(key));
}

}  // namespace pel
