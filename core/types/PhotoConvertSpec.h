// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/MediaEnums.h"

#include <QString>

#include <optional>

namespace pel {

// The settings of one picture conversion.
struct PhotoConvertSpec {
    QString id;  // a preset's key, or "custom"
    QString title;
    QString description;
    PhotoFormat format = PhotoFormat::jpeg;
    PhotoSizeRule sizeRule = PhotoSizeRule::original;
    std::optional<qint64> longEdge;
    std::optional<qint64> width;
    std::optional<qint64> height;
    bool cropToFill = false;
    qint64 quality = 85;
    PhotoMetadata metadata = PhotoMetadata::keepAll;
    bool replaceOriginal = false;
    std::optional<QString> outputFolder;
    QString nameSuffix;
    std::optional<qint64> maxBytes;

    // Copies with one field replaced; id, title, description and the name suffix
    // are fixed for a spec. Passing nothing to an optional field clears it.
    PhotoConvertSpec withFormat(PhotoFormat v) const;
    PhotoConvertSpec withSizeRule(PhotoSizeRule v) const;
    PhotoConvertSpec withLongEdge(std::optional<qint64> v) const;
    PhotoConvertSpec withWidth(std::optional<qint64> v) const;
    PhotoConvertSpec withHeight(std::optional<qint64> v) const;
    PhotoConvertSpec withCropToFill(bool v) const;
    PhotoConvertSpec withQuality(qint64 v) const;
    PhotoConvertSpec withMetadata(PhotoMetadata v) const;
    PhotoConvertSpec withReplaceOriginal(bool v) const;
    PhotoConvertSpec withOutputFolder(std::optional<QString> v) const;
    PhotoConvertSpec withMaxBytes(std::optional<qint64> v) const;

    // The one-line summary, e.g. "JPEG, 2048 px long edge, quality 85, all details kept".
    QString summary() const;
    QString toString() const;
    friend bool operator==(const PhotoConvertSpec&, const PhotoConvertSpec&) = default;
};
size_t qHash(const PhotoConvertSpec& v, size_t seed = 0);

}  // namespace pel
