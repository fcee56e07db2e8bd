// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/pictures/ExifTiffEditor.h"

#include "core/types/PhotoConvertSpec.h"
#include "library/pictures/PictureHeader.h"

#include <algorithm>
#include <vector>

namespace pel {

namespace exif_tiff {

qint64 typeSize(quint32 type)
{
    static constexpr int sizes[] = {1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type >= 1 && type <= 13 ? sizes[type - 1] : 0;
}

bool isPointerTag(quint32 tag)
{
    return tag == ExifTiffEditor::kExifIfdTag || tag == ExifTiffEditor::kGpsIfdTag ||
           tag == ExifTiffEditor::kInteropIfdTag;
}

constexpr int kMaxDepth = 9;

// Which of the first `length` bytes fall inside any of the ranges. One pass
// over the ranges and one over the bytes, however many ranges overlap: a
// block's entries may all point at the same long stretch.
std::vector<bool> coveredBytes(const QList<ByteRange>& ranges, qint64 length)
{
    std::vector<qint64> depthChange(std::size_t(length) + 1, 0);
    for (const auto& [start, end] : ranges) {
        const qint64 from = std::max<qint64>(start, 0);
        const qint64 to = std::min(end, length);
        if (from < to) {
            ++depthChange[std::size_t(from)];
            --depthChange[std::size_t(to)];
        }
    }
    std::vector<bool> covered(std::size_t(length), false);
    qint64 depth = 0;
    for (qint64 i = 0; i < length; ++i) {
        depth += depthChange[std::size_t(i)];
        covered[std::size_t(i)] = depth > 0;
    }
    return covered;
}

}  // namespace exif_tiff

ExifTiffEditor::ExifTiffEditor(QByteArray block)
    : m_block(std::move(block)), m_little(m_block.size() >= 2 && m_block.startsWith("II"))
{}

bool ExifTiffEditor::hasTiffHeader() const
{
    return m_block.size() >= 8 && (m_block.startsWith("II") || m_block.startsWith("MM")) && readUint16(2) == 42;
}

std::optional<qint64> ExifTiffEditor::firstIfdPosition() const
{
    if (!hasTiffHeader())
        return std::nullopt;
    const qint64 p = readUint32(4);
    if (!entryPositions(p))
        return std::nullopt;
    return p;
}

quint32 ExifTiffEditor::readUint16(qint64 p) const
{
    return m_little ? readUint16LE(m_block, p) : readUint16BE(m_block, p);
}

quint32 ExifTiffEditor::readUint32(qint64 p) const
{
    return m_little ? quint32(readInt32LE(m_block, p)) : readUint32BE(m_block, p);
}

void ExifTiffEditor::writeUint16(qint64 p, quint32 v)
{
    readUint16(p);  // range check
    m_block[p + (m_little ? 0 : 1)] = char(v & 0xFF);
    m_block[p + (m_little ? 1 : 0)] = char((v >> 8) & 0xFF);
}

void ExifTiffEditor::writeUint32(qint64 p, quint32 v)
{
    readUint32(p);
    for (int i = 0; i < 4; ++i)
        m_block[p + (m_little ? i : 3 - i)] = char((v >> (8 * i)) & 0xFF);
}

std::optional<QList<qint64>> ExifTiffEditor::entryPositions(qint64 ifd) const
{
    if (ifd <= 7 || ifd + 2 > m_block.size())
        return std::nullopt;
    const qint64 n = readUint16(ifd);
    if (ifd + 2 + 12 * n > m_block.size())
        return std::nullopt;
    QList<qint64> positions;
    positions.reserve(n);
    for (qint64 i = 0; i < n; ++i)
        positions.append(ifd + 2 + 12 * i);
    return positions;
}

std::optional<qint64> ExifTiffEditor::findEntry(qint64 ifd, quint16 tag) const
{
    const auto entries = entryPositions(ifd);
    if (!entries)
        return std::nullopt;
    for (qint64 e : *entries)
        if (readUint16(e) == tag)
            return e;
    return std::nullopt;
}

std::optional<quint32> ExifTiffEditor::singleValue(qint64 entry) const
{
    if (readUint32(entry + 4) != 1)
        return std::nullopt;
    const quint32 type = readUint16(entry + 2);
    if (type == 3)
        return readUint16(entry + 8);
    if (type == 4 || type == 13)
        return readUint32(entry + 8);
    return std::nullopt;
}

std::optional<quint32> ExifTiffEditor::tagValue(qint64 ifd, quint16 tag) const
{
    const auto entry = findEntry(ifd, tag);
    return entry ? singleValue(*entry) : std::nullopt;
}

std::optional<qint64> ExifTiffEditor::exifIfdPosition(qint64 ifd) const
{
    const auto p = tagValue(ifd, kExifIfdTag);
    if (!p || !entryPositions(*p))
        return std::nullopt;
    return qint64(*p);
}

std::optional<ByteRange> ExifTiffEditor::valueRange(qint64 entry) const
{
    const qint64 size = qint64(readUint32(entry + 4)) * exif_tiff::typeSize(readUint16(entry + 2));
    if (size <= 4)
        return std::nullopt;
    const qint64 v = readUint32(entry + 8);
    if (v + size > m_block.size())
        return std::nullopt;
    return ByteRange{v, v + size};
}

std::optional<qint64> ExifTiffEditor::nextIfdPosition(qint64 ifd) const
{
    const auto entries = entryPositions(ifd);
    if (!entries || entries->isEmpty())
        return std::nullopt;
    const qint64 q = ifd + 2 + 12 * entries->size();
    if (q + 4 > m_block.size())
        return std::nullopt;
    for (qint64 e : *entries) {
        if (const auto r = valueRange(e); r && r->first < q + 4 && q < r->second)
            return std::nullopt;
        if (exif_tiff::isPointerTag(readUint16(e)))
            if (const auto v = singleValue(e); v && qint64(*v) >= q && qint64(*v) <= q + 3)
                return std::nullopt;
    }
    return readUint32(q);
}

void ExifTiffEditor::clearNextIfd(qint64 ifd)
{
    if (nextIfdPosition(ifd))
        writeUint32(ifd + 2 + 12 * readUint16(ifd), 0);
}

void ExifTiffEditor::setSingleValue(qint64 ifd, quint16 tag, quint32 value)
{
    const auto entry = findEntry(ifd, tag);
    if (!entry || readUint32(*entry + 4) != 1)
        return;
    const quint32 type = readUint16(*entry + 2);
    if (type == 3 && value <= 65535) {
        writeUint16(*entry + 8, value);
        writeUint16(*entry + 10, 0);
    } else if (type == 4) {
        writeUint32(*entry + 8, value);
    }
}

void ExifTiffEditor::zeroRange(qint64 start, qint64 end)
{
    for (qint64 i = std::max<qint64>(start, 0); i < std::min<qint64>(end, m_block.size()); ++i)
        m_block[i] = '\0';
}

void ExifTiffEditor::collectIfdRanges(qint64 ifd, QList<ByteRange>& ranges, bool followNext) const
{
    QSet<qint64> seen;
    walkIfd(ifd, ranges, followNext, 0, seen);
}

void ExifTiffEditor::walkIfd(qint64 ifd, QList<ByteRange>& ranges, bool followNext, int depth, QSet<qint64>& seen) const
{
    if (depth >= exif_tiff::kMaxDepth || seen.contains(ifd))
        return;
    seen.insert(ifd);
    const auto entries = entryPositions(ifd);
    if (!entries)
        return;
    const std::optional<qint64> next = nextIfdPosition(ifd);
    const qint64 end = ifd + 2 + 12 * entries->size();
    ranges.append({ifd, next ? end + 4 : end});
    for (qint64 e : *entries)
        collectEntryData(e, ranges, depth, seen);
    const std::pair<quint16, quint16> pairs[] = {{513, 514}, {273, 279}};
    for (const auto& [offsetTag, lengthTag] : pairs) {
        const auto offset = tagValue(ifd, offsetTag);
        const auto length = tagValue(ifd, lengthTag);
        if (offset && length && qint64(*offset) + qint64(*length) <= m_block.size())
            ranges.append({qint64(*offset), qint64(*offset) + qint64(*length)});
    }
    if (followNext && next && *next != 0)
        walkIfd(*next, ranges, followNext, depth + 1, seen);
}

void ExifTiffEditor::collectEntryData(qint64 entry, QList<ByteRange>& ranges, int depth, QSet<qint64>& seen) const
{
    if (exif_tiff::isPointerTag(readUint16(entry))) {
        if (const auto v = singleValue(entry))
            walkIfd(qint64(*v), ranges, false, depth + 1, seen);
        return;
    }
    if (const auto r = valueRange(entry))
        ranges.append(*r);
}

void ExifTiffEditor::keepOnlyTags(qint64 ifd, const QSet<quint16>& tags, QList<ByteRange>& blank)
{
    const auto entries = entryPositions(ifd);
    if (!entries)
        return;
    const std::optional<qint64> next = nextIfdPosition(ifd);
    QList<QByteArray> kept;
    qint64 dropped = 0;
    QSet<qint64> seen;
    for (qint64 e : *entries) {
        if (!tags.contains(quint16(readUint16(e)))) {
            collectEntryData(e, blank, 0, seen);
            ++dropped;
        } else {
            kept.append(m_block.mid(e, 12));
        }
    }
    if (dropped == 0)
        return;
    writeUint16(ifd, quint32(kept.size()));
    for (qsizetype i = 0; i < kept.size(); ++i)
        m_block.replace(ifd + 2 + 12 * i, 12, kept.at(i));
    const qint64 q = ifd + 2 + 12 * kept.size();
    const qint64 freed = 12 * dropped;
    if (next) {
        writeUint32(q, quint32(*next));
        zeroRange(q + 4, q + 4 + freed);
    } else {
        zeroRange(q, q + freed);
    }
}

const QSet<quint16>& ifd0KeepTags()
{
    static const QSet<quint16> tags{271, 272, 274, 282, 283, 296, 305, 306, 531, 34665};
    return tags;
}

const QSet<quint16>& exifKeepTags()
{
    static const QSet<quint16> tags{33434, 33437, 34850, 34855, 34864, 34865, 34866, 34867, 36864, 36867, 36868,
                                    36880, 36881, 36882, 37121, 37122, 37377, 37378, 37379, 37380, 37381, 37382,
                                    37383, 37384, 37385, 37386, 37520, 37521, 37522, 40960, 40961, 40962, 40963,
                                    41486, 41487, 41488, 41495, 41728, 41729, 41985, 41986, 41987, 41988, 41989,
                                    41990, 41991, 41992, 41993, 41994, 41996, 42034, 42035, 42036};
    return tags;
}

std::optional<QByteArray> sanitizeExif(const QByteArray& block, PhotoMetadata metadata, std::optional<qint64> height,
                                       std::optional<qint64> width)
{
    if (metadata == PhotoMetadata::none)
        return std::nullopt;
    try {
        ExifTiffEditor editor(block);
        const std::optional<qint64> ifd0 = editor.firstIfdPosition();
        if (!ifd0)
            return std::nullopt;
        QList<ByteRange> blank;
        if (const auto thumbnail = editor.nextIfdPosition(*ifd0); thumbnail && *thumbnail != 0) {
            editor.collectIfdRanges(*thumbnail, blank, true);
            editor.clearNextIfd(*ifd0);
        }
        if (metadata == PhotoMetadata::dateAndCamera) {
            if (const auto exif = editor.exifIfdPosition(*ifd0))
                editor.keepOnlyTags(*exif, exifKeepTags(), blank);
            editor.keepOnlyTags(*ifd0, ifd0KeepTags(), blank);
        }
        editor.setSingleValue(*ifd0, 274, 1);
        if (width && height && *width >= 0 && *height >= 0) {
            editor.setSingleValue(*ifd0, 256, quint32(*width));
            editor.setSingleValue(*ifd0, 257, quint32(*height));
            if (const auto exif = editor.exifIfdPosition(*ifd0)) {
                editor.setSingleValue(*exif, 40962, quint32(*width));
                editor.setSingleValue(*exif, 40963, quint32(*height));
            }
        }
        QList<ByteRange> used{{0, 8}};
        editor.collectIfdRanges(*ifd0, used);
        const qint64 length = editor.block().size();
        const std::vector<bool> inUse = exif_tiff::coveredBytes(used, length);
        const std::vector<bool> toBlank = exif_tiff::coveredBytes(blank, length);
        QByteArray out = editor.block();
        char* bytes = out.data();
        for (qint64 i = 0; i < length; ++i)
            if (toBlank[std::size_t(i)] && !inUse[std::size_t(i)])
                bytes[i] = '\0';
        return out;
    } catch (const PictureRangeError&) {
        return std::nullopt;
    }
}

bool carriesDetails(const PhotoConvertSpec& spec)
{
    return spec.metadata != PhotoMetadata::none &&
           (spec.format == PhotoFormat::jpeg || spec.format == PhotoFormat::png || spec.format == PhotoFormat::webp);
}

int readExifOrientation(const QByteArray& block)
{
    try {
        const ExifTiffEditor editor(block);
        const auto ifd0 = editor.firstIfdPosition();
        if (!ifd0)
            return 1;
        const auto entry = editor.findEntry(*ifd0, 274);
        if (!entry)
            return 1;
        const auto value = editor.singleValue(*entry);
        return value && *value >= 1 && *value <= 8 ? int(*value) : 1;
    } catch (const PictureRangeError&) {
        return 1;
    }
}

std::optional<QByteArray> validExifBlock(const QByteArray& bytes)
{
    if (bytes.size() < 8)
        return std::nullopt;
    try {
        const ExifTiffEditor editor(bytes);
        if (!editor.hasTiffHeader() || !editor.firstIfdPosition())
            return std::nullopt;
        return bytes;
    } catch (const PictureRangeError&) {
        return std::nullopt;
    }
}

}  // namespace pel
