// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/probe/VideoEfficiency.h"

#include "library/probe/ProbeOutput.h"

namespace pel {

std::optional<double> streamFrameRate(const QMap<QString, QString>& stream)
{
    return frameRateFromProbe(stream);
}

BitsPerPixelBand bitsPerPixelBand(const std::optional<QString>& codec, std::optional<double> bitsPerPixel)
{
    // The verdict comes from bitrateVerdict, so this function holds no thresholds of its own and
    // only renames the outcome. A verdict other than the three named here, including one added
    // later, ends up as unknownCodec.
    switch (bitrateVerdict(codec, bitsPerPixel)) {
        case QualityVerdict::good: return BitsPerPixelBand::withinBand;
        case QualityVerdict::overCompressed: return BitsPerPixelBand::belowBand;
        case QualityVerdict::largerThanNeeded: return BitsPerPixelBand::aboveBand;
        default: return BitsPerPixelBand::unknownCodec;
    }
}

}  // namespace pel
