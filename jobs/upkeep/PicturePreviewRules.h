// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which local pictures get a small cached copy from the thumbnail service,
// and the size a picture is decoded at. The picture tiles load through these
// rules (views/tiles/MediaTiles), so every picture control agrees.

#include <QSize>
#include <QString>

namespace pel {

// Large pictures of the common still formats, by extension in any case.
bool qualifiesForCachedPreview(const QString& path, qint64 size);
// The size a picture is decoded at for a shorter side of `target` device
// pixels: never enlarged; the picture's own size for a target of 0.
QSize previewDecodeSize(QSize picture, int target);
// A cached copy that cannot be decoded; failures are ignored.
void deletePreviewFile(const QString& file);

}  // namespace pel
