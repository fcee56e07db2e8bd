// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/upkeep/PicturePreviewRules.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace pel {

namespace {

// Decides by extension and byte size which pictures get a cached preview, works out the size to
// decode them at, and removes preview files.
constexpr qint64 kCachedPreviewAbove = 262144;

}  // namespace

bool qualifiesForCachedPreview(const QString& path, qint64 size)
{
    static const QSet<QString> extensions{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                          QStringLiteral(".gif"), QStringLiteral(".bmp"),  QStringLiteral(".webp"),
                                          QStringLiteral(".ico")};
    const qsizetype dot = path.lastIndexOf(u'.');
    // The size must exceed the limit, so exactly 262144 bytes fails. "photo.JPG" is compared as
    // ".jpg".
    return size > kCachedPreviewAbove && dot >= 0 && extensions.contains(path.mid(dot).toLower());
}

QSize previewDecodeSize(QSize picture, int target)
{
    const int w = picture.width();
    const int h = picture.height();
    // Also keeps zero sides out of the divisions below.
    if (w < 1 || h < 1 || target < 1 || target >= std::min(w, h))
        return picture;
    // Landscape: 4000x3000 with target 300 gives 400x300. Squares and portraits take the other
    // branch.
    if (h < w)
        return QSize(int(std::lround(double(w) * target / h)), target);
    return QSize(target, int(std::lround(double(h) * target / w)));
}

void deletePreviewFile(const QString& file)
{
    QFile::remove(file);
}

}  // namespace pel
