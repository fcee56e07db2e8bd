// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ProfileSummary.h"

#include "core/types/Enum.h"

#include <QStringList>

#include <algorithm>

namespace pel {

// Turns a transcode profile into short display text and decides which built-in presets to mark as
// lacking an encoder. presetEncoderMissing is the one test for that mark, and orderedPresets sorts
// by it. The two missing-encoder texts do not repeat the test, so they announce a missing encoder
// for whatever profile they are given. No state is kept between calls.
QString transcodeProfileSummary(const TranscodeProfile& p)
{
    QStringList parts;
    if (p.targetVideoCodec && !p.targetVideoCodec->isEmpty())
        parts << p.targetVideoCodec->toUpper();
    // A bitrate of 1 or more wins over the quality value; an absent, zero or negative one counts
    // as unset. So quality 23 with bitrate 0 reads "CRF 23", and with bitrate 5000 it reads "5000
    // kbps". With neither set, no rate part is added.
    if (!p.videoBitrateKbps || *p.videoBitrateKbps < 1) {
        if (p.qualityValue)
            parts << QStringLiteral("CRF %1").arg(*p.qualityValue);
    } else {
        parts << QStringLiteral("%1 kbps").arg(*p.videoBitrateKbps);
    }
    if (p.targetResolution && !p.targetResolution->isEmpty() && *p.targetResolution != QLatin1String("original"))
        parts << *p.targetResolution;
    parts << enumName(p.audioHandling) + QStringLiteral(" audio");
    if (p.extraArgs && p.extraArgs->contains(QLatin1String("-ac 2")))
        parts << QStringLiteral("stereo downmix");
    if (p.subtitleHandling == SubtitleHandling::strip)
        parts << QStringLiteral("subtitles removed");
    else if (p.subtitleHandling == SubtitleHandling::burnIn)
        parts << QStringLiteral("subtitles burned in");
    if (p.audioHandling == AudioHandling::strip)
        parts << QStringLiteral("audio removed");
    parts << p.outputContainer.toUpper() + QStringLiteral(" out");
    if (p.outputMode == TranscodeOutputMode::spawnVersion && p.versionTag)
        parts << QStringLiteral("spawn \"%1\"").arg(*p.versionTag);
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> profileCodecBadge(const TranscodeProfile& p)
{
    if (!p.targetVideoCodec || p.targetVideoCodec->isEmpty())
        return std::nullopt;
    if (p.videoCodecKey == QStringLiteral("copy"))
        return QStringLiteral("REMUX");
    return p.targetVideoCodec->toUpper();
}

bool presetEncoderMissing(const TranscodeProfile& p, const std::optional<GpuCapabilities>& caps)
{
    // The order matters: caps and the codec are dereferenced only after both are known to be set.
    return p.isBuiltIn && caps && p.targetVideoCodec && !p.targetVideoCodec->isEmpty() &&
           !caps->canEncode(*p.targetVideoCodec);
}

QList<TranscodeProfile> orderedPresets(QList<TranscodeProfile> presets, const std::optional<GpuCapabilities>& caps)
{
    std::stable_sort(presets.begin(), presets.end(), [&caps](const TranscodeProfile& a, const TranscodeProfile& b) {
        // True only for an available preset against a missing one, so two of the same group
        // compare equal and the stable sort keeps their order. With A and C missing, A B C D
        // becomes B D A C.
        return !presetEncoderMissing(a, caps) && presetEncoderMissing(b, caps);
    });
    return presets;
}

QString missingEncoderTooltip(const TranscodeProfile& p)
{
    return QStringLiteral("This machine has no verified ") + p.targetVideoCodec.value_or(QString()).toUpper() +
           QStringLiteral(
               " encoder — GPU probe failed and the software fallback is missing. Queueing this profile "
               "will fail.");
}

QString missingEncoderLine(const TranscodeProfile& p)
{
    return p.targetVideoCodec.value_or(QString()).toUpper() + QStringLiteral(" encoder unavailable on this host");
}

}  // namespace pel
