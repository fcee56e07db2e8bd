// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Loading a local picture for a tile: the small cached copy of the thumbnail
// service when there is one, else the original through the service's decode
// queue, asking for a cached copy of large pictures on the way.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

namespace pel {

class ThumbnailService;

struct PreviewLookup {
    bool exists = false;
    std::optional<QString> cachedFile;
    bool shouldCreate = false;
};

// Large pictures of the common still formats, by extension in any case.
bool qualifiesForCachedPreview(const QString& path, qint64 size);
// The size a picture is decoded at for a shorter side of `target` device
// pixels: never enlarged; the picture's own size for a target of 0.
QSize previewDecodeSize(QSize picture, int target);

// Never fails; reads the disk on a pool thread.
QCoro::Task<PreviewLookup> lookupPicturePreview(ThumbnailService& thumbnails, QString path);
// Blocking. Scale 1 and the picture's path as its "label" text; none when the
// file cannot be decoded.
std::optional<QImage> decodePreviewFile(const QString& file, int target, const QString& picturePath);
// Failures are ignored.
void deletePreviewFile(const QString& file);

class PicturePreviewLoader {
public:
    explicit PicturePreviewLoader(ThumbnailService& thumbnails) : m_thumbnails(&thumbnails) {}

    // Throws PelError when the picture is gone or cannot be decoded. Interface thread.
    QCoro::Task<QImage> load(QString path, int target);

private:
    ThumbnailService* m_thumbnails;
};

}  // namespace pel
