// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/PhotoConvertSpec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace pel {

// The whole FFmpeg argument list (without the program) that writes one
// converted picture: orientation, transparency, size and encoder in one graph.
QStringList buildPictureConvertArgs(bool isHeif, bool hasAlpha, const QString& inputPath, int orientation,
                                    const QString& outputPath, const PhotoConvertSpec& spec,
                                    std::optional<qint64> sourceHeight, std::optional<qint64> sourceWidth);
QStringList resizeFilters(const PhotoConvertSpec& spec, int orientation, std::optional<qint64> sourceHeight,
                          std::optional<qint64> sourceWidth);
// The filters every graph starts with: side data dropped, then the EXIF turn.
QStringList basePictureFilters(int orientation);

int jpegQscaleForQuality(int quality);
int avifCrfForQuality(int quality);

}  // namespace pel
