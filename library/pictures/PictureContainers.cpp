// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/pictures/PictureContainers.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "library/pictures/ExifTiffEditor.h"
#include "library/pictures/PictureHeader.h"
#include "core/work/PoolRun.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QMap>

#include <array>
#include <functional>
#include <initializer_list>

namespace pel {

namespace picture_containers {

// The head limits here bound how much of a file a single read may pull in; an Exif segment of a
// JPEG is only found when it ends within the first 262144 bytes.
constexpr qint64 kJpegHeadBytes = 262144;
constexpr qint64 kMaxChunkBytes = 1048576;
constexpr qint64 kHeifHeadBytes = 131072;
constexpr qint64 kMaxGifBytes = 67108864;
// Caps both chunk walkers, so a file made of countless tiny chunks costs at most 64 header reads.
constexpr int kMaxChunks = 64;

// May return fewer than n bytes near the end of the file, and nothing when the seek fails, so
// callers compare the size of the result before they index into it.
QByteArray readAt(QIODevice& file, qint64 at, qint64 n)
{
    if (!file.seek(at))
        return {};
    return file.read(n);
}

// Low byte first, the order RIFF sizes use: 0x01020304 becomes 04 03 02 01.
QByteArray le32(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

// High byte first, the order of PNG lengths and checksums; out[3 - i] puts the lowest byte last.
QByteArray be32(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[3 - i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

quint32 le32At(const QByteArray& b, qint64 i)
{
    // The cast keeps a size of 2^31 or more positive once it is widened to qint64; left signed, it
    // would move the chunk walks backwards.
    return quint32(readInt32LE(b, i));
}

// Visits each PNG chunk before the image data with its type, where its data
// starts and its length, until `visit` says it has what it wanted.
template <typename Visit>
void walkPngChunks(QIODevice& file, Visit visit)
{
    // Skips the 8-byte signature without checking it.
    qint64 at = 8;
    for (int i = 0; i < kMaxChunks; ++i) {
        const QByteArray header = readAt(file, at, 8);
        if (header.size() < 8)
            return;
        const QByteArray type = header.mid(4, 4);
        // Ends at the image data, so metadata stored after the first IDAT is not visited.
        if (type == "IDAT" || type == "IEND")
            return;
        const qint64 length = readUint32BE(header, 0);
        if (visit(type, at + 8, length))
            return;
        // A chunk is length, type, data and checksum, and the length counts the data alone. An
        // IHDR of 13 bytes at 8 has its data at 16, and the next chunk starts at 8 + 13 + 12 = 33.
        at += length + 12;
    }
}

// The same for the chunks of a WebP file.
template <typename Visit>
void walkWebpChunks(QIODevice& file, Visit visit)
{
    const qint64 length = file.size();
    // The first chunk follows "RIFF", the 4-byte file size and "WEBP".
    qint64 at = 12;
    for (int i = 0; i < kMaxChunks && at + 8 <= length; ++i) {
        const QByteArray header = readAt(file, at, 8);
        if (header.size() < 8)
            return;
        const qint64 size = le32At(header, 4);
        const qint64 dataAt = at + 8;
        // Chunks start on even offsets, so an odd size is followed by one pad byte the size does
        // not count: 5 bytes at 12 have their data at 20 and the next chunk at 26. Moving on
        // before the visit leaves dataAt as the position the visitor needs.
        at += 8 + size + (size % 2);
        if (visit(header.left(4), dataAt, size))
            return;
    }
}

// One chunk held in memory without its size field or pad byte; webpFile works both out again when
// it writes.
struct WebpChunk {
    QByteArray code;
    QByteArray data;
};

// The chunks of a WebP file, or nothing when it is not one or a chunk runs
// past the input.
std::optional<QList<WebpChunk>> webpChunks(const QByteArray& bytes)
{
    const qint64 n = bytes.size();
    if (n < 20 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WEBP")
        return std::nullopt;
    QList<WebpChunk> chunks;
    qint64 at = 12;
    while (at + 8 <= n) {
        const qint64 size = le32At(bytes, at + 4);
        // The pad byte is left out of this check, so a last chunk of odd size is accepted even
        // when the file ends without its padding.
        if (at + 8 + size > n)
            return std::nullopt;
        chunks.append({bytes.mid(at, 4), bytes.mid(at + 8, size)});
        at += 8 + size + size % 2;
    }
    return chunks;
}

// The extended header a simple WebP needs before it can carry more chunks,
// with the canvas of its image chunk; nothing for any other first chunk.
std::optional<WebpChunk> extendedHeaderFor(const WebpChunk& first, quint8 flags)
{
    quint32 width = 0, height = 0;
    bool alpha = false;
    if (first.code == "VP8 " && first.data.size() >= 10) {
        // The dimensions take the low 14 bits of each field; the two bits above them are a scaling
        // hint and must be masked off.
        width = readUint16LE(first.data, 6) & 0x3FFF;
        height = readUint16LE(first.data, 8) & 0x3FFF;
    } else if (first.code == "VP8L" && first.data.size() >= 5 && quint8(first.data[0]) == 0x2F) {
        // After the 0x2F signature byte, one little-endian word packs width minus one in bits 0 to
        // 13, height minus one in bits 14 to 27 and the alpha hint in bit 28.
        const quint32 bits = le32At(first.data, 1);
        width = (bits & 0x3FFF) + 1;
        height = ((bits >> 14) & 0x3FFF) + 1;
        alpha = (bits >> 28) & 1;
    } else {
        return std::nullopt;
    }
    // The canvas is stored as 24-bit values minus one: a width of 640 is written as 639, which is
    // 7F 02 00.
    const QByteArray w = le32(width - 1).left(3), h = le32(height - 1).left(3);
    // The payload is 10 bytes: one of flags, three reserved zeros, then width and height. Alpha
    // found in a VP8L image is added to the caller's flags as 0x10.
    return WebpChunk{"VP8X", QByteArray(1, char(flags | (alpha ? 0x10 : 0))) + QByteArray(3, '\0') + w + h};
}

QByteArray webpFile(const QList<WebpChunk>& chunks)
{
    QByteArray body("WEBP");
    for (const WebpChunk& c : chunks) {
        // The size written is that of the data alone. Five bytes of data therefore take 8 + 5 + 1
        // = 14 bytes in the file while the size field says 5.
        body += c.code + le32(quint32(c.data.size())) + c.data;
        if (c.data.size() % 2)
            body += '\0';
    }
    // The RIFF size counts everything after itself, "WEBP" and pad bytes included, so it can only
    // be written once the body is complete.
    return QByteArray("RIFF") + le32(quint32(body.size())) + body;
}

// Rewrites a PNG: `added` goes in before the first chunk `before` accepts,
// and the chunks `dropped` accepts (by type and data) are left out; a file
// that is not a whole PNG comes back unchanged.
QByteArray rewritePngChunks(const QByteArray& bytes, const QByteArray& added,
                            const std::function<bool(const QByteArray& type)>& before,
                            const std::function<bool(const QByteArray& type, QByteArrayView data)>& dropped)
{
    const qint64 n = bytes.size();
    if (n < 8 || quint8(bytes[0]) != 0x89 || bytes[1] != 'P')
        return bytes;
    QByteArray out = bytes.left(8);
    bool inserted = false;
    qint64 at = 8;
    while (at + 12 <= n) {
        // Widened to 64 bits before adding, so that a length near 2^32 cannot wrap round and pass
        // the bounds check below.
        const qint64 end = at + qint64(readUint32BE(bytes, at)) + 12;
        if (end > n)
            return bytes;
        const QByteArray type = bytes.mid(at + 4, 4);
        // Asked before the drop test, so the new chunks still go in when the chunk that marks the
        // place is itself left out. Without any accepted chunk, `added` is not written at all.
        if (!inserted && before(type)) {
            out += added;
            inserted = true;
        }
        // The view covers the data without length, type and checksum, and points into `bytes`.
        // Kept chunks are copied whole, so their checksums stay as they were.
        if (!dropped(type, QByteArrayView(bytes).sliced(at + 8, end - at - 12)))
            out += bytes.mid(at, end - at);
        at = end;
    }
    return out;
}

// Reads with the reader named for `format`; an unknown format, or a reader's
// failure (logged), reads as nothing.
template <typename Result>
struct FormatReader {
    // Compared exactly, including case, with the format name the caller passes.
    const char* format;
    Result (*read)(const QString& path);
};

template <typename Result>
Result readByFormat(const QString& path, const QString& format, std::initializer_list<FormatReader<Result>> readers)
{
    // Only exceptions derived from std::exception are turned into an empty result; the empty value
    // is Result{}, which is nullopt for an optional and a default-built profile for
    // PictureProfile.
    try {
        for (const FormatReader<Result>& reader : readers)
            if (format == QLatin1String(reader.format))
                return reader.read(path);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("PhotoExif"), path + QStringLiteral(": ") + errorText(e));
    }
    return Result{};
}

}  // namespace picture_containers

// Steps from marker to marker through the head and hands the first complete Exif APP1 segment to
// validExifBlock, whose answer is final: no later segment is tried. Reaching image data or the end
// of the head gives nothing.
std::optional<QByteArray> readJpegExif(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(picture_containers::kJpegHeadBytes);
    const qint64 n = head.size();
    if (n < 4 || quint8(head[0]) != 0xFF || quint8(head[1]) != 0xD8)
        return std::nullopt;
    qint64 j = 2;
    while (j + 4 <= n && quint8(head[j]) == 0xFF) {
        const quint8 code = quint8(head[j + 1]);
        // TEM and the restart markers stand alone with no length field; reading one would take the
        // following marker for a length.
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            j += 2;
            continue;
        }
        if (code == 0xD9 || code == 0xDA)
            return std::nullopt;
        // Any number of FF fill bytes may precede a marker, so this moves on by one byte and looks
        // again.
        if (code == 0xFF) {
            j += 1;
            continue;
        }
        const qint64 length = readUint16BE(head, j + 2);
        const qint64 end = j + 2 + length;
        // The length counts its own two bytes and starts at j + 2, so the TIFF block begins at j +
        // 10: marker 2, length 2, "Exif" and two zeros 6. A length of at least 8 keeps end from
        // falling before j + 10.
        if (code == 0xE1 && end <= n && length >= 8 && head.mid(j + 4, 4) == "Exif")
            return validExifBlock(head.mid(j + 10, end - (j + 10)));
        j = end;
    }
    return std::nullopt;
}

std::optional<QByteArray> readPngExif(const QString& path)
{
    using namespace picture_containers;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QByteArray> exif;
    walkPngChunks(file, [&](const QByteArray& type, qint64 dataAt, qint64 length) {
        if (type != "eXIf")
            return false;
        // The length comes from the file, so it is capped at 1 MiB before it decides how much to
        // read. The first eXIf chunk settles the result, because returning true ends the walk.
        exif = validExifBlock(readAt(file, dataAt, std::min(length, kMaxChunkBytes)));
        return true;
    });
    return exif;
}

std::optional<QByteArray> readWebpExif(const QString& path)
{
    using namespace picture_containers;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QByteArray> exif;
    walkWebpChunks(file, [&](const QByteArray& code, qint64 dataAt, qint64 size) {
        if (code != "EXIF")
            return false;
        QByteArray data = readAt(file, dataAt, std::min(size, kMaxChunkBytes));
        // Some writers keep the JPEG prefix "Exif" plus two zeros in front of the TIFF block; it
        // is removed so that the block begins at its byte-order mark.
        if (data.size() > 6 && data.startsWith("Exif"))
            data.remove(0, 6);
        exif = validExifBlock(data);
        return true;
    });
    return exif;
}

std::optional<QByteArray> readHeifExif(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(picture_containers::kHeifHeadBytes);
    return readHeifExifBlock(file, head, file.size());
}

// Blocks on file access, so code that must not wait uses read(), which runs this in the pool. An
// unknown format and a reader that throws both give nothing.
std::optional<QByteArray> PhotoExif::readNow(const QString& path, const QString& format)
{
    return picture_containers::readByFormat<std::optional<QByteArray>>(
        path, format,
        {{"jpeg", &readJpegExif}, {"png", &readPngExif}, {"webp", &readWebpExif}, {"heif", &readHeifExif}});
}

// Path and format are taken by value because the coroutine can outlive the caller's strings; the
// closure then holds copies of its own for the pool thread.
QCoro::Task<std::optional<QByteArray>> PhotoExif::read(QString path, QString format)
{
    std::function<std::optional<QByteArray>()> reading = [path, format] { return PhotoExif::readNow(path, format); };
    std::optional<QByteArray> block = co_await runInPool(std::move(reading));
    co_return block;
}

// Reads just the first directory of a TIFF file by seeking to it, not the whole picture. Every
// failure, a missing tag and a value outside 1 to 8 give 1, the upright orientation.
int readTiffOrientation(const QString& path)
{
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray header = file.read(8);
        const ExifTiffEditor head(header);
        if (!head.hasTiffHeader())
            return 1;
        // Bytes 4 to 7 of the header hold the offset of the first directory, which starts with a
        // 16-bit entry count.
        const qint64 ifd = head.readUint32(4);
        const QByteArray count = picture_containers::readAt(file, ifd, 2);
        if (count.size() < 2)
            return 1;
        // The count is appended to the header so that it is read at offset 8 in the file's byte
        // order. The cap of 512 entries limits the next read to 6144 bytes.
        const qint64 n = std::min<qint64>(ExifTiffEditor(header + count).readUint16(8), 512);
        // Entries re-based so the editor's byte order reads them.
        const ExifTiffEditor entries(header.left(4) + picture_containers::readAt(file, ifd + 2, 12 * n));
        // Starts at 4, past the copied start of the header. An entry takes 12 bytes: tag 2, type
        // 2, count 4, value 4. When the read was short, only complete entries are looked at.
        for (qint64 e = 4; e + 12 <= entries.block().size(); e += 12) {
            // 274 is the TIFF Orientation tag; its 16-bit value sits in the first two bytes of the
            // value field, at e + 8.
            if (entries.readUint16(e) != 274)
                continue;
            const quint32 v = entries.readUint16(e + 8);
            return v == 0 || v > 8 ? 1 : int(v);
        }
    } catch (const std::exception&) {
    }
    return 1;
}

bool isAnimatedPictureNow(const QString& path, const QString& format)
{
    using namespace picture_containers;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        if (format == QLatin1String("gif")) {
            // Counting frames needs the whole file in memory, so a GIF above 64 MiB is reported as
            // animated without being read.
            if (file.size() > kMaxGifBytes)
                return true;
            return countGifFrames(file.readAll()) > 1;
        }
        if (format == QLatin1String("png")) {
            // An animated PNG says so in an acTL chunk before its image data.
            bool animated = false;
            walkPngChunks(file, [&animated](const QByteArray& type, qint64, qint64) {
                animated = type == "acTL";
                return animated;
            });
            return animated;
        }
        if (format == QLatin1String("webp")) {
            const QByteArray head = file.read(21);
            // Byte 20 is the first data byte of a leading VP8X chunk, 12 bytes of file header plus
            // 8 of chunk header, and its 0x02 bit marks animation. A simple WebP has no such chunk
            // and is a still picture.
            return head.size() >= 21 && head.mid(12, 4) == "VP8X" && (quint8(head[20]) & 0x02) != 0;
        }
    } catch (const std::exception&) {
    }
    return false;
}

QCoro::Task<bool> isAnimatedPicture(QString path, QString format)
{
    std::function<bool()> looking = [path, format] { return isAnimatedPictureNow(path, format); };
    const bool animated = co_await runInPool(std::move(looking));
    co_return animated;
}

// First lists the segments to keep, leaving out every Exif one, then writes them back with the new
// block among them. Without a block this strips the Exif data. Input that is not a JPEG, or breaks
// off before its image data, comes back unchanged.
QByteArray insertJpegExif(const QByteArray& bytes, const std::optional<QByteArray>& block)
{
    const qint64 n = bytes.size();
    if (n < 4 || quint8(bytes[0]) != 0xFF || quint8(bytes[1]) != 0xD8)
        return bytes;
    QList<std::pair<qint64, qint64>> segments;
    qint64 insertAt = 2;
    qint64 j = 2;
    std::optional<qint64> stop;
    while (j < n) {
        if (quint8(bytes[j]) != 0xFF || j + 1 >= n)
            return bytes;
        const quint8 code = quint8(bytes[j + 1]);
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            segments.append({j, j + 2});
            j += 2;
        } else if (code == 0xD9 || code == 0xDA) {
            // Everything from the start of scan or the end marker onwards is copied verbatim, so
            // the compressed image data is never parsed.
            stop = j;
            break;
        } else if (code == 0xFF) {
            // Fill bytes are not recorded in any segment, so the rewritten file leaves them out.
            j += 1;
        } else {
            if (j + 4 > n)
                return bytes;
            const qint64 length = readUint16BE(bytes, j + 2);
            const qint64 end = j + 2 + length;
            if (end > n)
                return bytes;
            const bool exif = code == 0xE1 && length >= 8 && bytes.mid(j + 4, 4) == "Exif";
            if (!exif) {
                // The JFIF APP0 must stay directly behind the start marker, so the Exif segment
                // goes after it. With an APP0 of length 16 at 2, insertAt becomes 2 + 2 + 16 = 20;
                // without a leading APP0 it stays 2.
                if (code == 0xE0 && segments.isEmpty())
                    insertAt = end;
                segments.append({j, end});
            }
            j = end;
        }
    }
    if (!stop)
        return bytes;
    QByteArray segment;
    // The 16-bit length covers itself, the 6-byte prefix and the block, so 65527 bytes are the
    // most that fit: 65527 + 8 = 65535. A block of 1000 bytes gets the length 1008, written 03 F0.
    if (block && block->size() < 65528)
        segment = QByteArray("\xFF\xE1", 2) + QByteArray(1, char(((block->size() + 8) >> 8) & 0xFF)) +
                  QByteArray(1, char((block->size() + 8) & 0xFF)) + QByteArray("Exif\0\0", 6) + *block;
    QByteArray out("\xFF\xD8", 2);
    bool written = false;
    if (insertAt == 2) {
        out += segment;
        written = true;
    }
    for (const auto& [start, end] : segments) {
        out += bytes.mid(start, end - start);
        if (!written && end == insertAt) {
            out += segment;
            written = true;
        }
    }
    if (!written)
        out += segment;
    out += bytes.mid(*stop);
    return out;
}

// The checksum PNG chunks carry, worked a byte at a time from a table that is built on the first
// call; initialisation of the static is thread-safe. The text "123456789" gives CBF43926.
quint32 crc32(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (char b : bytes)
        crc = table[(crc ^ quint8(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray pngExifChunk(const QByteArray& block)
{
    using namespace picture_containers;
    // The checksum covers type and data but not the length, hence the two are joined first. A
    // block of 10 bytes makes a chunk of 22.
    const QByteArray typed = QByteArray("eXIf") + block;
    return be32(quint32(block.size())) + typed + be32(crc32(typed));
}

// Old eXIf chunks are dropped whether or not a new block is given, so a missing block removes the
// Exif data. The new chunk goes before the first IDAT, where walkPngChunks can still reach it.
QByteArray insertPngExif(const QByteArray& bytes, const std::optional<QByteArray>& block)
{
    return picture_containers::rewritePngChunks(
        bytes, block ? pngExifChunk(*block) : QByteArray(),
        [](const QByteArray& type) { return type == "IDAT" || type == "IEND"; },
        [](const QByteArray& type, QByteArrayView) { return type == "eXIf"; });
}

QByteArray insertWebpExif(const QByteArray& bytes, const std::optional<QByteArray>& block)
{
    using namespace picture_containers;
    std::optional<QList<WebpChunk>> parsed = webpChunks(bytes);
    if (!parsed)
        return bytes;
    QList<WebpChunk> chunks;
    for (const WebpChunk& c : *parsed)
        if (c.code != "EXIF")
            chunks.append(c);
    if (chunks.isEmpty())
        return bytes;
    if (chunks.first().code == "VP8X") {
        QByteArray& data = chunks.first().data;
        if (data.isEmpty())
            return bytes;
        // Bit 0x08 announces an EXIF chunk and has to agree with the chunks written: flags of 0x10
        // become 0x18 with a block and return to 0x10 without one.
        data[0] = char(block ? (quint8(data[0]) | 0x08) : (quint8(data[0]) & ~0x08));
    } else if (block) {
        // Only an extended file may carry metadata chunks, so a simple one gets a VP8X header
        // first. With no block to add, a simple file keeps its simple form.
        std::optional<WebpChunk> header = extendedHeaderFor(chunks.first(), 0x08);
        if (!header)
            return bytes;
        chunks.prepend(*header);
    }
    if (block) {
        // EXIF belongs before XMP in the container's chunk order; without an XMP chunk the index
        // stays at the end of the list.
        qsizetype xmp = chunks.size();
        for (qsizetype i = 0; i < chunks.size(); ++i)
            if (chunks[i].code == "XMP ") {
                xmp = i;
                break;
            }
        chunks.insert(xmp, {"EXIF", *block});
    }
    return webpFile(chunks);
}

namespace picture_containers {

constexpr qint64 kJpegProfileHeadBytes = 2097152;
// A compressed PNG profile is inflated whole; bounding its input bounds the
// memory a hostile stream can ask for.
constexpr qint64 kMaxCompressedBytes = 262144;
constexpr char kIccMark[] = "ICC_PROFILE";                   // with its zero: 12 bytes
constexpr char kXmpMark[] = "http://ns.adobe.com/xap/1.0/";  // with its zero: 29 bytes
constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";
// The most profile data one APP2 segment can hold: 65535 less the 2 length bytes, the 12-byte mark
// and the part's number and total, which leaves 65519.
constexpr qint64 kIccSegmentData = 65535 - 2 - 14;
constexpr qint64 kXmpSegmentData = 65535 - 2 - 29;

// The caller must have checked that end lies within bytes, since the slice is not bounds-checked
// here. The 14 bytes are the mark with its zero, the part number and the total.
bool isIccSegment(const QByteArray& bytes, qint64 j, qint64 end)
{
    return quint8(bytes[j + 1]) == 0xE2 && end - (j + 4) >= 14 &&
           QByteArrayView(bytes).sliced(j + 4, 12) == QByteArrayView(kIccMark, 12);
}

bool isXmpSegment(const QByteArray& bytes, qint64 j, qint64 end)
{
    return quint8(bytes[j + 1]) == 0xE1 && end - (j + 4) >= 29 &&
           QByteArrayView(bytes).sliced(j + 4, 29) == QByteArrayView(kXmpMark, 29);
}

// Makes empty and oversized data read as absent, so a profile field that is set holds between 1
// and kMaxBytes bytes.
std::optional<QByteArray> bounded(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > PictureProfile::kMaxBytes)
        return std::nullopt;
    return data;
}

std::optional<QByteArray> inflate(const QByteArray& stream)
{
    if (stream.isEmpty() || stream.size() > kMaxCompressedBytes)
        return std::nullopt;
    // qUncompress expects a 4-byte big-endian size before the zlib stream, which PNG does not
    // store, so the limit is put there as the expected size. A broken stream yields an empty
    // array, which bounded turns into nothing.
    const QByteArray out = qUncompress(be32(quint32(PictureProfile::kMaxBytes)) + stream);
    return bounded(out);
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray typed = type + data;
    return be32(quint32(data.size())) + typed + be32(crc32(typed));
}

bool isXmpText(const QByteArray& data)
{
    // The closing zero is part of the comparison, so a longer keyword that merely begins the same
    // way does not match.
    return data.startsWith(QByteArray(kXmpKeyword) + '\0');
}

// An iTXt chunk's text: keyword, compression flag and method, language and
// translated keyword, then the text, compressed when the flag says so.
std::optional<QByteArray> xmpFromText(const QByteArray& data)
{
    // Expects data that isXmpText accepted. sizeof counts the closing zero, so the compression
    // flag is at 18 and the method at 19; with empty language and translated keyword the text
    // starts at 22.
    qint64 at = qint64(sizeof(kXmpKeyword));
    if (at + 2 > data.size())
        return std::nullopt;
    const bool compressed = data[at] != 0;
    at += 2;
    for (int zero = 0; zero < 2; ++zero) {
        const qint64 end = data.indexOf('\0', at);
        if (end < 0)
            return std::nullopt;
        at = end + 1;
    }
    const QByteArray text = data.mid(at);
    return compressed ? inflate(text) : bounded(text);
}

std::optional<QByteArray> iccFromPng(const QByteArray& data)
{
    const qint64 name = data.indexOf('\0');
    // The profile name takes 1 to 79 bytes, then come its zero and a method byte that must be 0
    // for zlib. For the name "ICC profile" the zero is at 11 and the stream starts at 13.
    if (name < 1 || name > 79 || name + 2 > data.size() || data[name + 1] != 0)
        return std::nullopt;
    return inflate(data.mid(name + 2));
}

QByteArray segment(quint8 code, const QByteArray& data)
{
    // The length field counts its own two bytes, so callers must keep data to 65533 bytes or
    // fewer.
    const qint64 length = data.size() + 2;
    return QByteArray("\xFF", 1) + char(code) + char((length >> 8) & 0xFF) + char(length & 0xFF) + data;
}

// A file that does not open has no profile.
PictureProfile readProfileOfFile(const QString& path, PictureProfile (*read)(QIODevice&))
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? read(file) : PictureProfile{};
}

}  // namespace picture_containers

PictureProfile readJpegProfile(const QString& path)
{
    // The readers are overloaded on path and device; the parameter type of readProfileOfFile
    // selects the device one.
    return picture_containers::readProfileOfFile(path, &readJpegProfile);
}

PictureProfile readPngProfile(const QString& path)
{
    return picture_containers::readProfileOfFile(path, &readPngProfile);
}

PictureProfile readWebpProfile(const QString& path)
{
    return picture_containers::readProfileOfFile(path, &readWebpProfile);
}

// Collects the numbered ICC parts and the first usable XMP packet in one pass over the head,
// starting at the device's current position. Bad ICC numbering costs only the ICC profile; the XMP
// packet is still returned.
PictureProfile readJpegProfile(QIODevice& file)
{
    using namespace picture_containers;
    PictureProfile profile;
    const QByteArray head = file.read(kJpegProfileHeadBytes);
    const qint64 n = head.size();
    if (n < 4 || quint8(head[0]) != 0xFF || quint8(head[1]) != 0xD8)
        return profile;
    // Keyed by part number, so parts stored as 3, 1, 2 are still joined as 1, 2, 3.
    QMap<int, QByteArray> parts;
    int count = 0;
    bool partsValid = true;
    qint64 j = 2;
    while (j + 4 <= n && quint8(head[j]) == 0xFF) {
        const quint8 code = quint8(head[j + 1]);
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            j += 2;
            continue;
        }
        if (code == 0xD9 || code == 0xDA)
            break;
        if (code == 0xFF) {
            j += 1;
            continue;
        }
        const qint64 end = j + 2 + readUint16BE(head, j + 2);
        if (end > n)
            break;
        if (isIccSegment(head, j, end)) {
            const int sequence = quint8(head[j + 16]);
            const int total = quint8(head[j + 17]);
            // Part numbers run from 1 to a total that all parts must agree on, and none may
            // repeat. One violation rejects the whole profile, since a wrongly joined one would be
            // corrupt.
            if (sequence < 1 || sequence > total || (count && total != count) || parts.contains(sequence))
                partsValid = false;
            count = total;
            parts.insert(sequence, head.mid(j + 18, end - (j + 18)));
        } else if (!profile.xmp && isXmpSegment(head, j, end)) {
            profile.xmp = bounded(head.mid(j + 33, end - (j + 33)));
        }
        j = end;
    }
    // A missing part shows up as fewer parts than the announced total, and then no ICC profile is
    // returned.
    if (partsValid && count > 0 && parts.size() == count) {
        QByteArray icc;
        for (const QByteArray& part : parts)
            icc += part;
        profile.icc = bounded(icc);
    }
    return profile;
}

PictureProfile readPngProfile(QIODevice& file)
{
    using namespace picture_containers;
    PictureProfile profile;
    walkPngChunks(file, [&](const QByteArray& type, qint64 dataAt, qint64 length) {
        // The extra 81 bytes allow for the longest name of 79, its zero and the method byte, so
        // the limit applies to the compressed stream itself.
        if (type == "iCCP" && !profile.icc && length <= kMaxCompressedBytes + 81)
            profile.icc = iccFromPng(readAt(file, dataAt, length));
        else if (type == "iTXt" && !profile.xmp && length <= PictureProfile::kMaxBytes + 64) {
            const QByteArray data = readAt(file, dataAt, length);
            if (isXmpText(data))
                profile.xmp = xmpFromText(data);
        }
        // Keeps walking to the image data, because the two kinds of chunk are independent and
        // either may come first.
        return false;
    });
    return profile;
}

PictureProfile readWebpProfile(QIODevice& file)
{
    using namespace picture_containers;
    PictureProfile profile;
    walkWebpChunks(file, [&](const QByteArray& code, qint64 dataAt, qint64 size) {
        // Tested before the read, so an oversized chunk is stepped over without loading it.
        if (size > PictureProfile::kMaxBytes)
            return false;
        if (code == "ICCP" && !profile.icc)
            profile.icc = bounded(readAt(file, dataAt, size));
        else if (code == "XMP " && !profile.xmp)
            profile.xmp = bounded(readAt(file, dataAt, size));
        return false;
    });
    return profile;
}

PictureProfile readPictureProfileNow(const QString& path, const QString& format)
{
    return picture_containers::readByFormat<PictureProfile>(
        path, format, {{"jpeg", &readJpegProfile}, {"png", &readPngProfile}, {"webp", &readWebpProfile}});
}

QByteArray insertJpegProfile(const QByteArray& bytes, const PictureProfile& profile)
{
    using namespace picture_containers;
    const qint64 n = bytes.size();
    if (n < 4 || quint8(bytes[0]) != 0xFF || quint8(bytes[1]) != 0xD8)
        return bytes;
    // The new segments follow the leading APP0 and APP1 segments, so that an
    // EXIF segment stays where readers look for it.
    QList<std::pair<qint64, qint64>> segments;
    // Counts the kept segments that come before the insertion point: APP0, Exif APP1 and a
    // quantisation table give 2, so the new segments go between the Exif data and the table. Old
    // ICC and XMP segments are not kept and do not end the leading run.
    qsizetype insertAfter = 0;
    bool leading = true;
    qint64 j = 2;
    std::optional<qint64> stop;
    while (j < n) {
        if (quint8(bytes[j]) != 0xFF || j + 1 >= n)
            return bytes;
        const quint8 code = quint8(bytes[j + 1]);
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            segments.append({j, j + 2});
            leading = false;
            j += 2;
        } else if (code == 0xD9 || code == 0xDA) {
            stop = j;
            break;
        } else if (code == 0xFF) {
            j += 1;
        } else {
            if (j + 4 > n)
                return bytes;
            const qint64 end = j + 2 + readUint16BE(bytes, j + 2);
            if (end > n)
                return bytes;
            if (!isIccSegment(bytes, j, end) && !isXmpSegment(bytes, j, end)) {
                segments.append({j, end});
                if (leading && (code == 0xE0 || code == 0xE1))
                    insertAfter = segments.size();
                else
                    leading = false;
            }
            j = end;
        }
    }
    if (!stop)
        return bytes;
    QByteArray added;
    if (profile.xmp) {
        if (profile.xmp->size() <= kXmpSegmentData)
            added += segment(0xE1, QByteArray(kXmpMark, 29) + *profile.xmp);
        else
            logLine(QStringLiteral("PhotoExif"),
                    QStringLiteral("XMP packet of %1 bytes is too large for a JPEG segment").arg(profile.xmp->size()));
    }
    if (profile.icc) {
        // Rounds up: 100000 bytes give (100000 + 65518) / 65519 = 2 parts, of 65519 and 34481
        // bytes. Number and total are single bytes, so parts are written only while the total is
        // at most 255.
        const qint64 total = (profile.icc->size() + kIccSegmentData - 1) / kIccSegmentData;
        for (qint64 part = 0; part < total && total <= 255; ++part)
            added += segment(0xE2, QByteArray(kIccMark, 12) + char(part + 1) + char(total) +
                                       profile.icc->mid(part * kIccSegmentData, kIccSegmentData));
    }
    QByteArray out("\xFF\xD8", 2);
    if (insertAfter == 0)
        out += added;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        out += bytes.mid(segments[i].first, segments[i].second - segments[i].first);
        if (i + 1 == insertAfter)
            out += added;
    }
    out += bytes.mid(*stop);
    return out;
}

QByteArray insertPngProfile(const QByteArray& bytes, const PictureProfile& profile)
{
    using namespace picture_containers;
    QByteArray added;
    // The 13 bytes are the name, its zero and compression method 0. qCompress puts a 4-byte size
    // in front of the zlib stream, which PNG does not have, so it is cut off.
    if (profile.icc)
        added += pngChunk("iCCP", QByteArray("ICC profile\0\0", 13) + qCompress(*profile.icc, 9).mid(4));
    // The five zeros end the keyword, mark the text as uncompressed, give method 0 and leave
    // language and translated keyword empty, which is the layout xmpFromText reads back.
    if (profile.xmp)
        added += pngChunk("iTXt", QByteArray(kXmpKeyword) + QByteArray(5, '\0') + *profile.xmp);
    const bool hasIcc = profile.icc.has_value();
    return rewritePngChunks(
        bytes, added,
        // The profile goes before the palette, which it must precede.
        [](const QByteArray& type) { return type == "PLTE" || type == "IDAT" || type == "IEND"; },
        // An sRGB chunk would contradict the carried profile.
        [hasIcc](const QByteArray& type, QByteArrayView data) {
            // Old ICC and XMP chunks go even when the profile has no replacement, while sRGB goes
            // only if a new ICC profile is written. Text chunks with other keywords stay.
            return type == "iCCP" || (type == "sRGB" && hasIcc) || (type == "iTXt" && isXmpText(data.toByteArray()));
        });
}

QByteArray insertWebpProfile(const QByteArray& bytes, const PictureProfile& profile)
{
    using namespace picture_containers;
    std::optional<QList<WebpChunk>> parsed = webpChunks(bytes);
    if (!parsed)
        return bytes;
    QList<WebpChunk> chunks;
    for (const WebpChunk& c : *parsed)
        if (c.code != "ICCP" && c.code != "XMP ")
            chunks.append(c);
    if (chunks.isEmpty())
        return bytes;
    const quint8 flags = (profile.icc ? 0x20 : 0) | (profile.xmp ? 0x04 : 0);
    if (chunks.first().code == "VP8X") {
        QByteArray& data = chunks.first().data;
        if (data.isEmpty())
            return bytes;
        // Clears the ICC bit 0x20 and the XMP bit 0x04 before setting those that apply, leaving
        // alpha, EXIF and animation bits alone: 0x2C with only an XMP packet to write becomes
        // 0x0C.
        data[0] = char((quint8(data[0]) & ~0x24) | flags);
    } else if (!profile.empty()) {
        std::optional<WebpChunk> header = extendedHeaderFor(chunks.first(), flags);
        if (!header)
            return bytes;
        chunks.prepend(*header);
    }
    // The colour profile has to come directly after the VP8X header and before the image data,
    // hence index 1; the XMP packet goes last.
    if (profile.icc)
        chunks.insert(1, {"ICCP", *profile.icc});
    if (profile.xmp)
        chunks.append({"XMP ", *profile.xmp});
    return webpFile(chunks);
}

}  // namespace pel
