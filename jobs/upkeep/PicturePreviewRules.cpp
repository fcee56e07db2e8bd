// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/upkeep/PicturePreviewLoader.h"

#include "core/types/PelError.h"
#include "core/work/PoolRun.h"
#include "media/pictures/ThumbnailService.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <cmath>

namespace pel {

namespace picture_preview {

constexpr qint64 kCachedPreviewAbove = 262144;

struct PreviewPictureStat {
    bool exists = false;
    bool qualifies = false;
    qint64 size = 0;
    qint64 modifiedMs = 0;
};

}  // namespace picture_preview

using namespace picture_preview;

bool qualifiesForCachedPreview(const QString& path, qint64 size)
{
    static const QSet<QString> extensions{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                          QStringLiteral(".gif"), QStringLiteral(".bmp"),  QStringLiteral(".webp"),
                                          QStringLiteral(".ico")};
    const qsizetype dot = path.lastIndexOf(u'.');
    return size > kCachedPreviewAbove && dot >= 0 && extensions.contains(path.mid(dot).toLower());
}

QSize previewDecodeSize(QSize picture, int target)
{
    const int w = picture.width();
    const int h = picture.height();
    if (w < 1 || h < 1 || target < 1 || target >= std::min(w, h))
        return picture;
    if (h < w)
        return QSize(int(std::lround(double(w) * target / h)), target);
    return QSize(target, int(std::lround(double(h) * target / w)));
}

QCoro::Task<PreviewLookup> lookupPicturePreview(ThumbnailService& thumbnails, QString path)
{
    PreviewLookup out;
    std::function<PreviewPictureStat()> stat = [path] {
        PreviewPictureStat s;
        const QFileInfo info(path);
        if (!info.exists())
            return s;
        s.exists = true;
        s.size = info.size();
        s.modifiedMs = info.lastModified().toMSecsSinceEpoch();
        s.qualifies = info.isFile() && qualifiesForCachedPreview(path, s.size);
        return s;
    };
    const PreviewPictureStat s = co_await runInPool(std::move(stat));
    if (!s.exists)
        co_return out;
    out.exists = true;
    if (!s.qualifies)
        co_return out;
    const std::optional<QString> folder = thumbnails.cacheFolder();
    if (!folder)
        co_return out;
    const QString key = ThumbnailService::thumbnailKey(path, s.modifiedMs, s.size);
    const QString cacheFolder = *folder;
    std::function<std::optional<QString>()> find = [cacheFolder, key, path] {
        return ThumbnailService::findThumbnail(cacheFolder, key, path);
    };
    out.cachedFile = co_await runInPool(std::move(find));
    out.shouldCreate = !out.cachedFile && !thumbnails.hasFailed(key);
    co_return out;
}

std::optional<QImage> decodePreviewFile(const QString& file, int target, const QString& picturePath)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize own = reader.size();
    const QSize wanted = previewDecodeSize(own, target);
    if (wanted.isValid() && wanted != own)
        reader.setScaledSize(wanted);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    image.setDevicePixelRatio(1.0);
    image.setText(QStringLiteral("label"), picturePath);
    return image;
}

void deletePreviewFile(const QString& file)
{
    QFile::remove(file);
}

QCoro::Task<QImage> PicturePreviewLoader::load(QString path, int target)
{
    ThumbnailService* thumbnails = m_thumbnails;
    const PreviewLookup lookup = co_await lookupPicturePreview(*thumbnails, path);
    bool cachedFailed = false;
    if (lookup.cachedFile) {
        const QString cached = *lookup.cachedFile;
        std::function<std::optional<QImage>()> decoding = [cached, target, path] {
            std::optional<QImage> image = decodePreviewFile(cached, target, path);
            if (!image)
                deletePreviewFile(cached);
            return image;
        };
        const std::optional<QImage> image = co_await runInPool(std::move(decoding));
        if (image)
            co_return *image;
        cachedFailed = true;
    }
    if (!lookup.exists)
        throw PelError(path + QStringLiteral(" could not be found"));
    std::function<QCoro::Task<QImage>()> original = [path, target]() -> QCoro::Task<QImage> {
        std::function<std::optional<QImage>()> decoding = [path, target] {
            return decodePreviewFile(path, target, path);
        };
        const std::optional<QImage> image = co_await runInPool(std::move(decoding));
        if (!image)
            throw PelError(path + QStringLiteral(" could not be decoded"));
        co_return *image;
    };
    const QImage image = co_await thumbnails->scheduleTileLoad(path, original);
    if (lookup.shouldCreate || cachedFailed)
        thumbnails->enqueueThumbnail(path);
    co_return image;
}

}  // namespace pel
