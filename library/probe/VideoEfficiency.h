// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A video stream's bits per pixel judged against its codec's band, for
// callers that only have ffprobe's key=value fields of the stream.

#include <QMap>
#include <QString>

#include <optional>

namespace pel {

enum class BitsPerPixelBand { withinBand, belowBand, aboveBand, unknownCodec };

// The stream's frame rate as ffprobe gives it (average, else nominal).
std::optional<double> streamFrameRate(const QMap<QString, QString>& stream);
// Nothing of the codec known, or no number: unknownCodec.
BitsPerPixelBand bitsPerPixelBand(const std::optional<QString>& codec, std::optional<double> bitsPerPixel);

}  // namespace pel
