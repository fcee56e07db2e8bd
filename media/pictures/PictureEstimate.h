// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "database/state/TranscodeAnalysisState.h"
#include "library/pictures/PictureHeader.h"

#include <QString>

#include <optional>

namespace pel {

// What re-saving a picture as a quality-85 JPEG in place would save, from its
// extension (lower case, with its dot), size and header; no pixels are read.
db::FileSavingsEstimate estimatePictureResave(const QString& extension, const QString& path, qint64 sizeBytes,
                                              const PictureHeaderInfo& header);

db::FileSavingsEstimate makePictureEstimate(const std::optional<QString>& resolution, const QString& path,
                                            qint64 sizeBytes, const QString& codec, bool notWorthwhile,
                                            const QString& recommendation, qint64 targetBytes,
                                            const std::optional<QString>& basis);

// 2.2 / bits per pixel within 0.3..1 above 2.42 bits per pixel, else 1.
double jpegResaveFactorForBitsPerPixel(double bitsPerPixel);

}  // namespace pel
