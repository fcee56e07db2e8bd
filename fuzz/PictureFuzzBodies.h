// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The bodies of the picture fuzzers, shared with the test that replays their
// seeds under GCC.

#include "library/pictures/ExifTiffEditor.h"
#include "library/pictures/PictureContainers.h"
#include "library/pictures/PhotoTakenDate.h"
#include "library/pictures/PictureHeader.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace pel::fuzz {

// Picture heads: the format probe, the HEIF boxes and the Exif item, WebP,
// JPEG quantisation tables, the JPEG Exif segment, and colour profiles and
// XMP packets in and out of JPEG, PNG and WebP.
inline void fuzzPictureHeader(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        (void)sniffImageDevice(device);
    }
    (void)isHeifFile(bytes);
    (void)readWebpInfo(bytes);
    (void)estimateJpegQuality(bytes);
    (void)extractJpegExifSegment(bytes);
    (void)findExifTiffHeader(bytes);
    try {
        if (const auto meta = findHeifMetaBox(bytes)) {
            (void)readHeifImageProperties(bytes, *meta);
            (void)locateHeifExifItem(bytes, *meta);
        }
    } catch (const PictureRangeError&) {
        // Damage inside the meta box: the callers turn it into no answer.
    }
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    (void)readHeifExifBlock(device, bytes.left(131072), bytes.size());
    // Colour profiles and XMP packets: read, then carried into the same bytes.
    PictureProfile found;
    for (PictureProfile (*read)(QIODevice&) : {static_cast<PictureProfile (*)(QIODevice&)>(&readJpegProfile),
                                               static_cast<PictureProfile (*)(QIODevice&)>(&readPngProfile),
                                               static_cast<PictureProfile (*)(QIODevice&)>(&readWebpProfile)}) {
        QBuffer again(&bytes);
        again.open(QIODevice::ReadOnly);
        const PictureProfile p = read(again);
        found.icc = found.icc ? found.icc : p.icc;
        found.xmp = found.xmp ? found.xmp : p.xmp;
    }
    (void)insertJpegProfile(bytes, found);
    (void)insertPngProfile(bytes, found);
    (void)insertWebpProfile(bytes, found);
}

// EXIF blocks: the editor under every details choice, the orientation and
// the block check.
inline void fuzzExifBlock(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)readExifOrientation(bytes);
    (void)validExifBlock(bytes);
    (void)sanitizeExif(bytes, PhotoMetadata::keepAll, 100, 200);
    if (const auto edited = sanitizeExif(bytes, PhotoMetadata::dateAndCamera, 70000, 3)) {
        if (edited->size() != bytes.size())
            __builtin_trap();  // edits never move or resize anything
    }
}

}  // namespace pel::fuzz
