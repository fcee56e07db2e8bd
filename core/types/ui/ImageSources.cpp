// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/ui/ImageSources.h"

#include "core/types/PelError.h"

#include <QImageReader>

namespace pel {

// Decodes cover and library pictures no larger than they are shown. A library thumb asks the cache
// first, goes on to the original when no cached file decodes, and requests a missing thumbnail
// after that decode, so the picture never waits for it.
QImage decodePictureFile(const QString& file, int side)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A 4000x3000 picture with side 400 is read at 400x300; side 0 keeps full size.
    if (side > 0 && size.isValid() && (size.width() > side || size.height() > side))
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    return reader.read();
}

QImage loadCoverFileImage(const CoverFileImage& source)
{
    return decodePictureFile(source.filePath, int(source.side));
}

QCoro::Task<QImage> loadLibraryThumbImage(LibraryThumbImage source, ThumbnailLookup& cache)
{
    const QString path = source.path;
    const int side = int(source.side);
    const ThumbnailLookupResult found = co_await cache.lookup(path);
    if (!found.exists)
        throw PelError(source.notFoundText());
    if (found.cachedThumbnail) {
        QImage cached = decodePictureFile(*found.cachedThumbnail, side);
        if (!cached.isNull())
            co_return cached;
        // Dropped here, then the original is decoded as if nothing had been cached.
        cache.dropCached(*found.cachedThumbnail);
    }
    QImage image = co_await cache.decodeOriginal(path, side);
    if (found.needsThumbnail)
        cache.makeThumbnailLater(path);
    co_return image;
}

}  // namespace pel
