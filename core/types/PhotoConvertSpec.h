// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/MediaEnums.h"

#include <QList>
#include <QString>

#include <utility>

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
    // "same size", "1920 px long edge", "fitted inside 800 × 600 px", "800 × 600 px, cropped to fill".
    QString sizeText() const;
    // The first reason these settings cannot run, as a sentence; nothing when they can.
    std::optional<QString> validate() const;
    // Width and height of the result for a source of the given stored size
    // and EXIF orientation (5-8 turn it); nothing when they cannot be known.
    std::optional<std::pair<qint64, qint64>> targetSize(int orientation, std::optional<qint64> sourceWidth,
                                                        std::optional<qint64> sourceHeight) const;
    QString toString() const;
    friend bool operator==(const PhotoConvertSpec&, const PhotoConvertSpec&) = default;
};
size_t qHash(const PhotoConvertSpec& v, size_t seed = 0);

bool isIconFormat(PhotoFormat format);
// The built-in presets in the order the dialog shows them, "custom" last.
QList<PhotoConvertSpec> photoConvertPresets();
// "10 KB", "1024 KB", "1 MB", "1.5 MB".
QString formatByteLimit(qint64 bytes);

}  // namespace pel
