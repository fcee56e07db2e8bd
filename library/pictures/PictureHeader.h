// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a picture's first bytes tell without decoding it. Every reader works on
// bytes the caller already holds; reading past them is a PictureRangeError,
// which abandons the parse that asked for it.

#include "core/types/PelError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

class QIODevice;

namespace pel {

struct PictureHeaderInfo {
    QString format = QStringLiteral("unknown");  // jpeg, png, gif, bmp, tiff, webp, heif or unknown
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<int> jpegQuality;  // 1-100
    std::optional<bool> hasAlpha;    // absent counts as false
    bool operator==(const PictureHeaderInfo&) const = default;
};

class PictureRangeError : public PelError {
public:
    using PelError::PelError;
};

// Byte readers; each throws PictureRangeError when the bytes end too early.
quint32 readUint16BE(QByteArrayView bytes, qint64 i);
quint32 readUint32BE(QByteArrayView bytes, qint64 i);
quint64 readUintBE(QByteArrayView bytes, qint64 i, int n);  // n above 8 is a range error
quint32 readUint16LE(QByteArrayView bytes, qint64 i);
qint32 readInt32LE(QByteArrayView bytes, qint64 i);
QString readFourCC(QByteArrayView bytes, qint64 i);
QString readZeroTerminatedText(QByteArrayView bytes, qint64 from, qint64 to);
bool bytesStartWith(QByteArrayView bytes, QByteArrayView magic);

struct HeifBox {
    qint64 start = 0;  // first content byte
    qint64 end = 0;    // one past the last byte
    QString type;
    bool operator==(const HeifBox&) const = default;
};

std::optional<HeifBox> readHeifBox(QByteArrayView buffer, qint64 at, qint64 limit, bool allowOverrun = false);
QList<HeifBox> listHeifChildBoxes(QByteArrayView buffer, qint64 from, qint64 to);
std::optional<qint64> findHeifMetaBoxEnd(QByteArrayView head);
// The top-level meta box of a prefix that holds it whole.
std::optional<HeifBox> findHeifMetaBox(QByteArrayView prefix);
bool isHeifFile(QByteArrayView head);

struct HeifImageProperties {
    qint64 width = 0;
    qint64 height = 0;
    bool hasAlpha = false;
};
// Size as shown (quarter turns applied) and alpha of the primary picture.
std::optional<HeifImageProperties> readHeifImageProperties(QByteArrayView buffer, const HeifBox& meta);

struct HeifExifLocation {
    quint64 start = 0;  // from the beginning of the file
    quint64 length = 0;
    bool operator==(const HeifExifLocation&) const = default;
};
std::optional<HeifExifLocation> locateHeifExifItem(QByteArrayView buffer, const HeifBox& meta);
std::optional<QByteArray> findExifTiffHeader(QByteArrayView item);

// The file's first bytes up to the end of its meta box: the head when it
// reaches that far, else a fresh read of at most 4 MiB.
std::optional<QByteArray> loadHeifMetaPrefix(QIODevice& file, const QByteArray& head, qint64 fileLength);
// The TIFF block of a HEIF file's Exif item (at most 1 MiB), given its head
// (the first 128 KiB). Range errors in the meta box give nothing.
std::optional<QByteArray> readHeifExifBlock(QIODevice& file, const QByteArray& head, qint64 fileLength);

PictureHeaderInfo readWebpInfo(QByteArrayView head);
// Quality 1-100 from one DQT segment's payload, by likeness to the standard
// luminance table scaled as encoders scale it.
std::optional<int> estimateJpegQuality(QByteArrayView table);

// Images in a GIF: 0 (not a GIF), 1, or 2 for two or more.
int countGifFrames(const QByteArray& bytes);

// Format, size, JPEG quality and alpha from the head of a picture; unknown
// without size for anything unreadable. Never throws.
PictureHeaderInfo sniffImageFormat(const QString& path);
PictureHeaderInfo sniffImageDevice(QIODevice& device);

}  // namespace pel
