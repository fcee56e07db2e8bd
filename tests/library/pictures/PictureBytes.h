// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hand-built picture bytes: HEIF boxes and TIFF blocks laid out exactly as a
// test needs them, including the damaged shapes no encoder writes.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace pel::test::bytes {

inline QByteArray be(quint64 v, int n)
{
    QByteArray out(n, '\0');
    for (int i = n - 1; i >= 0; --i, v >>= 8)
        out[i] = char(v & 0xFF);
    return out;
}

inline QByteArray le(quint64 v, int n)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i, v >>= 8)
        out[i] = char(v & 0xFF);
    return out;
}

inline QByteArray box(const char* type, const QByteArray& content)
{
    return be(quint64(content.size()) + 8, 4) + QByteArray(type, 4) + content;
}

inline QByteArray fullBox(const char* type, int version, const QByteArray& content, quint32 flags = 0)
{
    return box(type, be(quint64(version), 1) + be(flags, 3) + content);
}

inline QByteArray ftyp(const char* major, const QList<const char*>& compatible = {})
{
    QByteArray c = QByteArray(major, 4) + be(0, 4);
    for (const char* brand : compatible)
        c += QByteArray(brand, 4);
    return box("ftyp", c);
}

struct HeifLayout {
    quint32 width = 4032;
    quint32 height = 3024;
    int rotation = 0;         // quarter turns; no irot when 0
    bool alpha = false;       // an auxC alpha property of item 2
    QByteArray exifItem{};    // empty: no Exif item
    bool exifInIdat = false;  // construction method 1
    bool dropIdat = false;    // method 1 without an idat box
    int exifExtents = 1;
};

// A HEIF file: ftyp, meta (pitm, iinf, iloc, iprp[, idat]), mdat holding the
// Exif item unless it sits in idat. The Exif offset is fixed up after layout.
inline QByteArray heifFile(const HeifLayout& l)
{
    const QByteArray head = ftyp("heic", {"mif1", "heic"});
    const QByteArray pitm = fullBox("pitm", 0, be(1, 2));
    QByteArray infes = fullBox("infe", 2, be(1, 2) + be(0, 2) + "hvc1" + QByteArray(1, '\0'));
    if (!l.exifItem.isEmpty())
        infes += fullBox("infe", 2, be(7, 2) + be(0, 2) + "Exif" + QByteArray(1, '\0'));
    const QByteArray iinf = fullBox("iinf", 0, be(l.exifItem.isEmpty() ? 1 : 2, 2) + infes);
    QByteArray properties = fullBox("ispe", 0, be(l.width, 4) + be(l.height, 4));
    QByteArray associations = QByteArray(1, char(0x81));
    if (l.rotation) {
        properties += box("irot", be(quint64(l.rotation), 1));
        associations += char(0x82);
    }
    if (l.alpha)
        properties += fullBox("auxC", 0, QByteArray("urn:mpeg:hevc:2015:auxid:1") + QByteArray(1, '\0'));
    const QByteArray ipco = box("ipco", properties);
    const QByteArray ipma =
        fullBox("ipma", 0, be(1, 4) + be(1, 2) + be(quint64(associations.size()), 1) + associations);
    const QByteArray iprp = box("iprp", ipco + ipma);

    // iloc version 1: offset and length 4 bytes each, no base offset, no index.
    const auto iloc = [&](quint32 exifOffset) {
        QByteArray items = be(1, 2) + be(0, 2) + be(0, 2) + be(1, 2) + be(0, 4) + be(0, 4);
        quint32 count = 1;
        if (!l.exifItem.isEmpty()) {
            ++count;
            items += be(7, 2) + be(l.exifInIdat ? 1 : 0, 2) + be(0, 2) + be(quint64(l.exifExtents), 2);
            for (int e = 0; e < l.exifExtents; ++e)
                items += be(exifOffset, 4) + be(quint64(l.exifItem.size()), 4);
        }
        return fullBox("iloc", 1, QByteArray(1, char(0x44)) + QByteArray(1, '\0') + be(count, 2) + items);
    };
    const bool idat = l.exifInIdat && !l.dropIdat && !l.exifItem.isEmpty();
    const auto meta = [&](quint32 exifOffset) {
        return fullBox("meta", 0,
                       pitm + iinf + iloc(exifOffset) + iprp + (idat ? box("idat", l.exifItem) : QByteArray()));
    };
    const QByteArray metaBox = meta(0);
    const quint32 exifOffset = l.exifInIdat ? 0 : quint32(head.size() + metaBox.size() + 8);
    return head + meta(exifOffset) + box("mdat", l.exifInIdat ? QByteArray() : l.exifItem);
}

// A TIFF block with the date tags given: IFD0 entries (tag, text) and Exif
// sub-IFD entries. Little-endian, ASCII values stored after the IFDs.
inline QByteArray tiffBlock(const QList<std::pair<quint16, QByteArray>>& ifd0,
                            const QList<std::pair<quint16, QByteArray>>& exif = {})
{
    const bool hasSub = !exif.isEmpty();
    const int n0 = int(ifd0.size()) + (hasSub ? 1 : 0);
    const int ifd0Size = 2 + 12 * n0 + 4;
    const int subOffset = 8 + ifd0Size;
    const int subSize = hasSub ? 2 + 12 * int(exif.size()) + 4 : 0;
    int dataAt = subOffset + subSize;
    QByteArray data;
    const auto entries = [&](const QList<std::pair<quint16, QByteArray>>& list) {
        QByteArray out;
        for (const auto& [tag, text] : list) {
            const QByteArray value = text + QByteArray(1, '\0');
            out += le(tag, 2) + le(2, 2) + le(quint64(value.size()), 4) + le(quint64(dataAt + data.size()), 4);
            data += value;
        }
        return out;
    };
    QByteArray ifd = le(quint64(n0), 2);
    QList<std::pair<quint16, QByteArray>> sorted = ifd0;
    ifd += entries(sorted);
    if (hasSub)
        ifd += le(0x8769, 2) + le(4, 2) + le(1, 4) + le(quint64(subOffset), 4);
    ifd += le(0, 4);
    QByteArray sub;
    if (hasSub)
        sub = le(quint64(exif.size()), 2) + entries(exif) + le(0, 4);
    return QByteArray("II*\0", 4) + le(8, 4) + ifd + sub + data;
}

// An Exif item as HEIF stores it: a 4-byte offset to the TIFF header, "Exif\0\0".
inline QByteArray exifItem(const QByteArray& tiff)
{
    return be(6, 4) + QByteArray("Exif\0\0", 6) + tiff;
}

}  // namespace pel::test::bytes
