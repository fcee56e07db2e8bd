// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decoding of the shared image sources for display.

#include "core/types/ValueTypes.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

namespace pel {

// What the thumbnail cache knows of one library file.
struct ThumbnailLookupResult {
    bool exists = false;
    std::optional<QString> cachedThumbnail;  // file of the cached thumbnail, if any
    bool needsThumbnail = false;             // one should be made
};

// The thumbnail cache as the image sources use it; the home-media service
// implements it.
class ThumbnailLookup {
public:
    virtual ~ThumbnailLookup() = default;
    virtual QCoro::Task<ThumbnailLookupResult> lookup(const QString& path) = 0;
    // A cached thumbnail that could not be decoded: removed from the cache.
    virtual void dropCached(const QString& thumbnailFile) = 0;
    // Decodes the original through the cache's decoding queue.
    virtual QCoro::Task<QImage> decodeOriginal(const QString& path, int side) = 0;
    // Makes the thumbnail in the background, not waited for.
    virtual void makeThumbnailLater(const QString& path) = 0;
};

// Decodes a picture file scaled so that its long edge is at most `side`
// (never enlarged); a null image when it cannot be read.
QImage decodePictureFile(const QString& file, int side);

QImage loadCoverFileImage(const CoverFileImage& source);

// Throws PelError "<path> could not be found" when the file does not exist.
QCoro::Task<QImage> loadLibraryThumbImage(LibraryThumbImage source, ThumbnailLookup& cache);

}  // namespace pel
