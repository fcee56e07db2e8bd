// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/PhotoConvertSpec.h"
#include "library/pictures/ExifTiffEditor.h"
#include "library/pictures/PhotoTakenDate.h"

#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

#include <chrono>

using namespace pel;

namespace {

// A TIFF block laid out from a list of directories: each directory is
// followed by its out-of-line values; pointer entries name a directory by
// index, a thumbnail offset names the blob appended at the end.
struct TEntry {
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value;   // raw bytes in the block's order, or empty
    int pointsTo = -1;  // directory index for pointer tags
    bool blobOffset = false;
};
struct TIfd {
    QList<TEntry> entries;
    int next = -1;  // directory index; -1 writes 0
};

struct TiffBuilder {
    bool big = false;
    QList<TIfd> ifds;
    QByteArray blob;

    QByteArray num(quint64 v, int n) const
    {
        QByteArray out(n, '\0');
        for (int i = 0; i < n; ++i)
            out[big ? n - 1 - i : i] = char((v >> (8 * i)) & 0xFF);
        return out;
    }
    QByteArray build(QList<qint64>* positions = nullptr) const
    {
        QList<qint64> at;
        qint64 p = 8;
        for (const TIfd& d : ifds) {
            at << p;
            p += 2 + 12 * d.entries.size() + 4;
            for (const TEntry& e : d.entries)
                if (e.value.size() > 4)
                    p += e.value.size();
        }
        const qint64 blobAt = p;
        QByteArray out = QByteArray(big ? "MM" : "II") + num(42, 2) + num(8, 4);
        for (int i = 0; i < ifds.size(); ++i) {
            const TIfd& d = ifds[i];
            QByteArray values;
            qint64 valueAt = at[i] + 2 + 12 * d.entries.size() + 4;
            out += num(quint64(d.entries.size()), 2);
            for (const TEntry& e : d.entries) {
                out += num(e.tag, 2) + num(e.type, 2) + num(e.count, 4);
                if (e.pointsTo >= 0)
                    out += num(quint64(at[e.pointsTo]), 4);
                else if (e.blobOffset)
                    out += num(quint64(blobAt), 4);
                else if (e.value.size() > 4) {
                    out += num(quint64(valueAt + values.size()), 4);
                    values += e.value;
                } else
                    out += e.value + QByteArray(4 - e.value.size(), '\0');
            }
            out += num(d.next >= 0 ? quint64(at[d.next]) : 0, 4) + values;
        }
        if (positions)
            *positions = at;
        return out + blob;
    }
    TEntry ascii(quint16 tag, const QByteArray& text) const
    {
        return {tag, 2, quint32(text.size() + 1), text + QByteArray(1, '\0')};
    }
    TEntry shortValue(quint16 tag, quint32 v, quint32 count = 1) const
    {
        return {tag, 3, count, num(v, 2) + (count > 1 ? num(v, 2) : QByteArray())};
    }
    TEntry longValue(quint16 tag, quint32 v) const { return {tag, 4, 1, num(v, 4)}; }
};

// IFD0 (Make, Orientation 6, width, Artist, Exif and GPS pointers) → IFD1 with
// a thumbnail; the Exif IFD holds a date, a lens and a comment; GPS a latitude.
TiffBuilder cameraBlock(bool big)
{
    TiffBuilder b;
    b.big = big;
    b.blob = QByteArray(64, char(0xAB));
    TIfd ifd0{{b.ascii(271, "Maker"),
               b.shortValue(274, 6),
               b.shortValue(256, 4000),
               b.ascii(315, "Jane Doe, Artist"),
               {34665, 4, 1, {}, 2},
               {34853, 4, 1, {}, 3}},
              1};
    TIfd ifd1{{{513, 4, 1, {}, -1, true}, b.longValue(514, 64)}};
    TIfd exif{{b.ascii(36867, "2019:07:14 18:03:22"),
               b.ascii(42036, "Lens 24-70mm"),
               b.longValue(40962, 4000),
               {37510, 7, 20, QByteArray("ASCII\0\0\0secret note!", 20)}}};
    TIfd gps{{{2, 5, 3, b.num(52, 4) + b.num(1, 4) + b.num(30, 4) + b.num(1, 4) + b.num(1234, 4) + b.num(100, 4)}}};
    b.ifds = {ifd0, ifd1, exif, gps};
    return b;
}

Exiv2::ExifData decode(const QByteArray& block)
{
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(block.constData()), uint32_t(block.size()));
    return exif;
}

bool hasKey(const Exiv2::ExifData& exif, const char* key)
{
    return exif.findKey(Exiv2::ExifKey(key)) != exif.end();
}

std::string valueOf(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? std::string() : it->toString();
}

TEST(ExifEditing, KeepAllDropsOnlyTheThumbnail)
{
    for (bool big : {false, true}) {
        QList<qint64> at;
        const QByteArray block = cameraBlock(big).build(&at);
        const auto edited = sanitizeExif(block, PhotoMetadata::keepAll, 1500, 2000);
        ASSERT_TRUE(edited.has_value());
        ASSERT_EQ(edited->size(), block.size());
        EXPECT_FALSE(edited->contains(QByteArray(64, char(0xAB)))) << "thumbnail bytes zeroed";
        const ExifTiffEditor editor(*edited);
        EXPECT_EQ(editor.nextIfdPosition(at[0]), 0);
        EXPECT_EQ(editor.readUint16(at[1]), 0u) << "IFD1 zeroed";
        const auto exif = decode(*edited);
        EXPECT_EQ(valueOf(exif, "Exif.Image.Orientation"), "1");
        EXPECT_EQ(valueOf(exif, "Exif.Image.ImageWidth"), "2000");
        EXPECT_EQ(valueOf(exif, "Exif.Photo.PixelXDimension"), "2000");
        EXPECT_TRUE(hasKey(exif, "Exif.GPSInfo.GPSLatitude"));
        EXPECT_EQ(valueOf(exif, "Exif.Image.Artist"), "Jane Doe, Artist");
        EXPECT_EQ(readExifCaptureDateFromTiff(*edited), QDateTime(QDate(2019, 7, 14), QTime(18, 3, 22)));
        // A SHORT width cannot hold 70000 and is left; the LONG pixel size takes it.
        const auto wide = decode(*sanitizeExif(block, PhotoMetadata::keepAll, 3000, 70000));
        EXPECT_EQ(valueOf(wide, "Exif.Image.ImageWidth"), "4000");
        EXPECT_EQ(valueOf(wide, "Exif.Photo.PixelXDimension"), "70000");
    }
}

TEST(ExifEditing, DateAndCameraRemovesLocationAndPeople)
{
    for (bool big : {false, true}) {
        QList<qint64> at;
        const QByteArray block = cameraBlock(big).build(&at);
        const auto edited = sanitizeExif(block, PhotoMetadata::dateAndCamera, 3000, 70000);
        ASSERT_TRUE(edited.has_value());
        const auto exif = decode(*edited);
        EXPECT_FALSE(hasKey(exif, "Exif.Image.GPSTag"));
        EXPECT_FALSE(hasKey(exif, "Exif.GPSInfo.GPSLatitude"));
        EXPECT_FALSE(hasKey(exif, "Exif.Image.Artist"));
        EXPECT_FALSE(hasKey(exif, "Exif.Photo.UserComment"));
        EXPECT_FALSE(edited->contains("Jane Doe")) << "dropped values are zeroed";
        EXPECT_FALSE(edited->contains("secret note"));
        EXPECT_EQ(edited->mid(at[3], 2 + 12 + 4 + 24), QByteArray(2 + 12 + 4 + 24, '\0')) << "GPS IFD and values";
        EXPECT_EQ(valueOf(exif, "Exif.Image.Make"), "Maker");
        EXPECT_EQ(valueOf(exif, "Exif.Photo.LensModel"), "Lens 24-70mm");
        EXPECT_FALSE(hasKey(exif, "Exif.Image.ImageWidth")) << "not a date or camera tag";
        EXPECT_EQ(valueOf(exif, "Exif.Photo.PixelXDimension"), "70000");
        EXPECT_EQ(readExifCaptureDateFromTiff(*edited), QDateTime(QDate(2019, 7, 14), QTime(18, 3, 22)));
    }
    EXPECT_FALSE(sanitizeExif(cameraBlock(false).build(), PhotoMetadata::none, 1, 1).has_value());
}

TEST(ExifEditing, SharedValuesAndUnusualShapes)
{
    // A dropped and a kept entry pointing at the same bytes: the kept one wins.
    TiffBuilder b;
    TIfd ifd0{{b.ascii(306, "2020:01:01 00:00:00"), b.ascii(270, "2020:01:01 00:00:00")}};
    b.ifds = {ifd0};
    QByteArray block = b.build();
    ExifTiffEditor shared(block);
    const qint64 dateEntry = *shared.findEntry(8, 306), descEntry = *shared.findEntry(8, 270);
    shared.writeUint32(descEntry + 8, shared.readUint32(dateEntry + 8));
    const auto edited = sanitizeExif(shared.block(), PhotoMetadata::dateAndCamera, {}, {});
    ASSERT_TRUE(edited.has_value());
    EXPECT_TRUE(edited->contains("2020:01:01 00:00:00"));
    EXPECT_EQ(ExifTiffEditor(*edited).readUint16(8), 1u);

    // Orientation as LONG is written as 32 bits; of count 2 it is left alone.
    TiffBuilder l;
    l.ifds = {TIfd{{l.longValue(274, 8)}}};
    EXPECT_EQ(readExifOrientation(l.build()), 8);
    EXPECT_EQ(readExifOrientation(*sanitizeExif(l.build(), PhotoMetadata::keepAll, {}, {})), 1);
    TiffBuilder two;
    two.ifds = {TIfd{{two.shortValue(274, 6, 2)}}};
    EXPECT_EQ(readExifOrientation(two.build()), 1);
    EXPECT_EQ(*sanitizeExif(two.build(), PhotoMetadata::keepAll, {}, {}), two.build());
    TiffBuilder big;
    big.big = true;
    big.ifds = {TIfd{{big.shortValue(274, 3)}}};
    EXPECT_EQ(readExifOrientation(big.build()), 3);

    // No room for a next pointer: edited without writing one.
    const QByteArray tight = l.build().left(8 + 2 + 12);
    const auto tightEdit = sanitizeExif(tight, PhotoMetadata::keepAll, {}, {});
    ASSERT_TRUE(tightEdit.has_value());
    EXPECT_EQ(tightEdit->size(), tight.size());

    EXPECT_FALSE(sanitizeExif(l.build().left(7), PhotoMetadata::keepAll, {}, {}).has_value());
    QByteArray atFour = l.build();
    atFour[4] = 4;
    EXPECT_FALSE(sanitizeExif(atFour, PhotoMetadata::keepAll, {}, {}).has_value());
    EXPECT_FALSE(validExifBlock(atFour).has_value());
    EXPECT_EQ(validExifBlock(l.build()), l.build());
    EXPECT_FALSE(validExifBlock(l.build().left(8 + 2 + 11)).has_value());
}

// Thousands of dropped entries all pointing at one long value: the value is
// blanked once, in time that does not grow with entries times value length.
TEST(ExifEditing, ManyEntriesSharingOneLongValueAreBlankedInLinearTime)
{
    TiffBuilder b;
    const int entries = 10000;
    const qint64 valueLength = 120000;
    const qint64 valueAt = 8 + 2 + 12 * entries + 4;
    QByteArray block = QByteArray("II") + b.num(42, 2) + b.num(8, 4) + b.num(entries, 2);
    for (int i = 0; i < entries; ++i)  // tag 270 (description) is dropped; type 7 is one byte a count
        block += b.num(270, 2) + b.num(7, 2) + b.num(quint64(valueLength), 4) + b.num(quint64(valueAt), 4);
    block += b.num(0, 4) + QByteArray(valueLength, 'x');

    const auto started = std::chrono::steady_clock::now();
    const auto edited = sanitizeExif(block, PhotoMetadata::dateAndCamera, {}, {});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->size(), block.size());
    EXPECT_EQ(edited->mid(valueAt).count('x'), 0);
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(ExifEditing, CarriesDetails)
{
    PhotoConvertSpec s;
    EXPECT_TRUE(carriesDetails(s));
    EXPECT_FALSE(carriesDetails(s.withFormat(PhotoFormat::avif)));
    EXPECT_FALSE(carriesDetails(s.withFormat(PhotoFormat::ico)));
    EXPECT_FALSE(carriesDetails(s.withMetadata(PhotoMetadata::none)));
    EXPECT_TRUE(carriesDetails(s.withFormat(PhotoFormat::webp).withMetadata(PhotoMetadata::dateAndCamera)));
}

}  // namespace
