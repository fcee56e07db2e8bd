// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// EXIF blocks, colour profiles (ICC) and XMP packets in and out of JPEG, PNG,
// WebP and HEIF files at the byte level, and whether a picture is animated.
// Readers read bounded parts only; writers return new bytes and leave input
// they cannot parse unchanged.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QIODevice>
#include <QString>

#include <optional>

namespace pel {

class PhotoExif {
public:
    // By the source's sniffed format: jpeg, png, webp or heif; nothing for others.
    static QCoro::Task<std::optional<QByteArray>> read(QString path, QString format);
    static std::optional<QByteArray> readNow(const QString& path, const QString& format);
};

std::optional<QByteArray> readJpegExif(const QString& path);
std::optional<QByteArray> readPngExif(const QString& path);
std::optional<QByteArray> readWebpExif(const QString& path);
std::optional<QByteArray> readHeifExif(const QString& path);
int readTiffOrientation(const QString& path);

QCoro::Task<bool> isAnimatedPicture(QString path, QString format);
bool isAnimatedPictureNow(const QString& path, const QString& format);

QByteArray insertJpegExif(const QByteArray& bytes, const std::optional<QByteArray>& block);
QByteArray insertPngExif(const QByteArray& bytes, const std::optional<QByteArray>& block);
QByteArray insertWebpExif(const QByteArray& bytes, const std::optional<QByteArray>& block);
QByteArray pngExifChunk(const QByteArray& block);
quint32 crc32(const QByteArray& bytes);

// The colour profile and the XMP packet of a picture, carried beside its EXIF
// block when a conversion keeps details.
struct PictureProfile {
    static constexpr qint64 kMaxBytes = 1048576;  // each of the two

    std::optional<QByteArray> icc;
    std::optional<QByteArray> xmp;

    bool empty() const { return !icc && !xmp; }
    friend bool operator==(const PictureProfile&, const PictureProfile&) = default;
};

PictureProfile readJpegProfile(const QString& path);
PictureProfile readPngProfile(const QString& path);
PictureProfile readWebpProfile(const QString& path);
// The same over an open device, read from its start.
PictureProfile readJpegProfile(QIODevice& file);
PictureProfile readPngProfile(QIODevice& file);
PictureProfile readWebpProfile(QIODevice& file);
// By the source's sniffed format: jpeg, png or webp; nothing for others.
PictureProfile readPictureProfileNow(const QString& path, const QString& format);

// Each replaces what the encoded file already has of the same kind.
QByteArray insertJpegProfile(const QByteArray& bytes, const PictureProfile& profile);
QByteArray insertPngProfile(const QByteArray& bytes, const PictureProfile& profile);
QByteArray insertWebpProfile(const QByteArray& bytes, const PictureProfile& profile);

}  // namespace pel
