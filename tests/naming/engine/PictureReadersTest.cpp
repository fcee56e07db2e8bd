// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>

#include <exiv2/exiv2.hpp>

#include "library/pictures/PhotoTakenDate.h"
#include "naming/engine/PictureReaders.h"
#include "tests/support/TestSupport.h"

using namespace pel;

namespace {

QString savePicture(const QString& path, int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    EXPECT_TRUE(image.save(path, format)) << path.toStdString();
    return path;
}

void writeExifDate(const QString& path, const char* key, const char* value)
{
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    exif[key] = std::string(value);
    image->setExifData(exif);
    image->writeMetadata();
}

std::optional<QString> sizeOf(const QString& path)
{
    return test::await(readPictureDimensions(path));
}

std::optional<QDateTime> takenOf(const QString& path)
{
    return test::await(readPhotoTakenDate(path));
}

}  // namespace

TEST(PictureReaders, SizeOfPngAndJpeg)
{
    const test::TempDir dir;
    EXPECT_EQ(sizeOf(savePicture(dir.filePath(QStringLiteral("a.png")), 64, 48, "PNG")), QStringLiteral("64x48"));
    EXPECT_EQ(sizeOf(savePicture(dir.filePath(QStringLiteral("b.jpg")), 33, 17, "JPEG")), QStringLiteral("33x17"));
    // The extension plays no part: the codecs recognise the data.
    EXPECT_EQ(sizeOf(savePicture(dir.filePath(QStringLiteral("c.dat")), 5, 7, "PNG")), QStringLiteral("5x7"));
}

TEST(PictureReaders, SizeOfPictureLargerThanTheHeaderWindow)
{
    // Noise keeps the PNG well above 128 KiB; its size sits in the first bytes.
    const test::TempDir dir;
    QImage image(400, 300, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, seed);
        }
    const QString path = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(image.save(path, "PNG"));
    ASSERT_GT(QFileInfo(path).size(), 131072);
    EXPECT_EQ(sizeOf(path), QStringLiteral("400x300"));
}

TEST(PictureReaders, UnreadableFilesGiveNothing)
{
    const test::TempDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    const QString empty = dir.write(QStringLiteral("empty.jpg"));
    const QString garbage = dir.write(QStringLiteral("garbage.jpg"), QByteArray("this is no picture at all", 25));
    const QString truncated = dir.write(QStringLiteral("cut.jpg"), QByteArray("\xFF\xD8\xFF\xE1\x00\x40"
                                                                              "Exif\0\0II*",
                                                                              16));
    for (const QString& path : {missing, empty, garbage, truncated, dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(sizeOf(path));
        EXPECT_FALSE(takenOf(path));
    }
}

TEST(PictureReaders, TakenDateFromExif)
{
    const test::TempDir dir;
    const QString original = savePicture(dir.filePath(QStringLiteral("original.jpg")), 16, 16, "JPEG");
    writeExifDate(original, "Exif.Photo.DateTimeOriginal", "2024:01:31 14:05:09");
    EXPECT_EQ(takenOf(original), QDateTime(QDate(2024, 1, 31), QTime(14, 5, 9)));

    // The original moment wins over the file's own change date.
    const QString both = savePicture(dir.filePath(QStringLiteral("both.jpg")), 16, 16, "JPEG");
    writeExifDate(both, "Exif.Image.DateTime", "2025:06:01 08:00:00");
    writeExifDate(both, "Exif.Photo.DateTimeOriginal", "2024:01:31 14:05:09");
    EXPECT_EQ(takenOf(both), QDateTime(QDate(2024, 1, 31), QTime(14, 5, 9)));

    const QString changedOnly = savePicture(dir.filePath(QStringLiteral("changed.jpg")), 16, 16, "JPEG");
    writeExifDate(changedOnly, "Exif.Image.DateTime", "2025:06:01 08:00:00");
    EXPECT_EQ(takenOf(changedOnly), QDateTime(QDate(2025, 6, 1), QTime(8, 0, 0)));

    // Cameras without a clock write zeros: no date.
    const QString blank = savePicture(dir.filePath(QStringLiteral("blank.jpg")), 16, 16, "JPEG");
    writeExifDate(blank, "Exif.Photo.DateTimeOriginal", "0000:00:00 00:00:00");
    EXPECT_FALSE(takenOf(blank));
}

TEST(PictureReaders, NoExifGivesNothing)
{
    const test::TempDir dir;
    EXPECT_FALSE(takenOf(savePicture(dir.filePath(QStringLiteral("plain.jpg")), 16, 16, "JPEG")));
    EXPECT_FALSE(takenOf(savePicture(dir.filePath(QStringLiteral("plain.png")), 16, 16, "PNG")));
}

TEST(PictureReaders, ExifDateTexts)
{
    EXPECT_EQ(parseExifDateTime(QStringLiteral("2024:02:29 23:59:59")),
              QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
    EXPECT_FALSE(parseExifDateTime(QStringLiteral("2023:02:29 10:00:00")));
    EXPECT_FALSE(parseExifDateTime(QStringLiteral("2024:01:31")));
    EXPECT_FALSE(parseExifDateTime(QStringLiteral("    :  :     :  :  ")));
}

TEST(PictureReaders, PictureNameUsesTakenDateAndSize)
{
    const test::TempDir dir;
    const QString photo = savePicture(dir.filePath(QStringLiteral("IMG_0001.JPEG")), 64, 48, "JPEG");
    writeExifDate(photo, "Exif.Photo.DateTimeOriginal", "2024:01:31 14:05:09");

    FileNamingOptions options;
    options.appendDimensions = true;
    options.captureDateFormat = CaptureDateFormat::compact;
    EXPECT_EQ(test::await(namePictureFile(photo, options)), QStringLiteral("20240131_140509_64x48.jpeg"));

    options.appendDimensions = false;
    options.captureDateFormat = CaptureDateFormat::dateOnly;
    options.appendText = QStringLiteral(" Holiday ");
    EXPECT_EQ(test::await(namePictureFile(photo, options)), QStringLiteral("2024-01-31 Holiday.jpeg"));
}

TEST(PictureReaders, PictureNameFallsBackToFileNameDate)
{
    const test::TempDir dir;
    const QString photo = savePicture(dir.filePath(QStringLiteral("IMG-20230115-WA0001.png")), 8, 6, "PNG");
    FileNamingOptions options;
    options.captureDateFormat = CaptureDateFormat::iso;
    EXPECT_EQ(test::await(namePictureFile(photo, options)), QStringLiteral("2023-01-15_8x6.png"));
}
