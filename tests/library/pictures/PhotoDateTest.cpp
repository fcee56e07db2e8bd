// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferencesAccess.h"
#include "core/work/BackgroundJobGate.h"
#include "database/access/AppDatabase.h"
#include "library/pictures/PhotoTakenDate.h"
#include "library/pictures/PictureHeader.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/pictures/PictureBytes.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QFile>
#include <QImage>

#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::test::bytes;

namespace {

QDateTime localAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

QString jpegWithExif(const QString& path, const QList<std::pair<const char*, const char*>>& tags)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 60));
    EXPECT_TRUE(image.save(path, "JPEG"));
    if (tags.isEmpty())
        return path;
    auto exivImage = Exiv2::ImageFactory::open(path.toStdString());
    exivImage->readMetadata();
    Exiv2::ExifData exif = exivImage->exifData();
    for (const auto& [key, value] : tags)
        exif[key] = std::string(value);
    exivImage->setExifData(exif);
    exivImage->writeMetadata();
    return path;
}

void setModifiedPhotoDate(const QString& path, const QDateTime& when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

std::optional<QDateTime> taken(const QString& path)
{
    return test::await(PhotoTakenDate::read(path));
}

TEST(PhotoDates, ExifDateTexts)
{
    const std::pair<const char*, std::optional<QDateTime>> cases[] = {
        {"2019:07:14 18:03:22", localAt(2019, 7, 14, 18, 3, 22)},
        {"2019-07-14 18:03:22", std::nullopt},
        {" 2019:07:14T18:03:22 and more", localAt(2019, 7, 14, 18, 3, 22)},
        {"1825:01:01 00:00:00", std::nullopt},
        {"1826:01:01 00:00:00", localAt(1826, 1, 1)},
        {"2021:02:30 10:00:00", std::nullopt},
        {"0000:00:00 00:00:00", std::nullopt},
        {"2021:05:10 24:00:00", std::nullopt},
        {"2021:05:10 12:75:00", localAt(2021, 5, 10, 13, 15)},
        {"2021:13:01 00:00:00", std::nullopt},
        {"2021:05:10", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseExifDateTime(QString::fromLatin1(text)), expected) << text;
}

TEST(PhotoDates, JpegExifSegment)
{
    const QByteArray app1 = QByteArray("\xFF\xE1", 2) + be(16, 2) + QByteArray("Exif\0\0", 6) + QByteArray(8, 'x');
    const QByteArray app0 = QByteArray("\xFF\xE0", 2) + be(6, 2) + "JFIF";
    const QByteArray soi("\xFF\xD8", 2), eoi("\xFF\xD9", 2), sos = QByteArray("\xFF\xDA", 2) + be(4, 2) + "xx";
    struct Case {
        QByteArray head;
        std::optional<QByteArray> out;
    } cases[] = {
        {soi + app0 + app1, soi + app1 + eoi},
        {soi + QByteArray("\xFF\xFF", 2) + app1, soi + app1 + eoi},  // a fill byte
        {soi + sos + app1, std::nullopt},                            // after the start of scan
        {soi + app1.left(10), std::nullopt},                         // cut inside the segment
        {soi + QByteArray("\xFF\xE0", 2) + be(1, 2) + app1, std::nullopt},
        {QByteArray("\x89PNG", 4) + app1, std::nullopt},
        {soi, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractJpegExifSegment(c.head), c.out) << c.head.toHex().constData();
}

TEST(PhotoDates, TakenDateOfFiles)
{
    const test::TempDir dir;
    const QDateTime fileTime = localAt(2015, 3, 4, 5, 6, 7);

    const QString blankOriginal = jpegWithExif(
        dir.filePath(QStringLiteral("a.jpg")),
        {{"Exif.Photo.DateTimeOriginal", "    :  :     :  :  "}, {"Exif.Image.DateTime", "2020:02:03 04:05:06"}});
    EXPECT_EQ(taken(blankOriginal), localAt(2020, 2, 3, 4, 5, 6));

    const QString original =
        jpegWithExif(dir.filePath(QStringLiteral("b.jpg")), {{"Exif.Image.DateTime", "2025:01:01 00:00:00"},
                                                             {"Exif.Photo.DateTimeDigitized", "2021:01:01 00:00:00"},
                                                             {"Exif.Photo.DateTimeOriginal", "2019:07:14 18:03:22"}});
    EXPECT_EQ(taken(original), localAt(2019, 7, 14, 18, 3, 22));
    EXPECT_EQ(readExifCaptureDateFromPath(original), localAt(2019, 7, 14, 18, 3, 22));

    // No EXIF: the file name, then the file time.
    const QString named = jpegWithExif(dir.filePath(QStringLiteral("IMG_20180102_030405.jpg")), {});
    EXPECT_EQ(taken(named), localAt(2018, 1, 2, 3, 4, 5));
    const QString plain = jpegWithExif(dir.filePath(QStringLiteral("plain.jpg")), {});
    setModifiedPhotoDate(plain, fileTime);
    EXPECT_EQ(taken(plain), fileTime);

    // A PNG's EXIF chunk is not read.
    const QString png = dir.filePath(QStringLiteral("p.png"));
    QImage(8, 8, QImage::Format_RGB32).save(png, "PNG");
    {
        auto image = Exiv2::ImageFactory::open(png.toStdString());
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Photo.DateTimeOriginal"] = std::string("2001:01:01 01:01:01");
        image->setExifData(exif);
        image->writeMetadata();
    }
    setModifiedPhotoDate(png, fileTime);
    EXPECT_EQ(taken(png), fileTime);

    // APP1 after the start of scan is not metadata.
    QFile source(original);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QByteArray late = QByteArray("\xFF\xD8", 2) + QByteArray("\xFF\xDA", 2) + be(4, 2) + "xx" + bytes.mid(2);
    const QString lateFile = dir.write(QStringLiteral("late.jpg"), late);
    setModifiedPhotoDate(lateFile, fileTime);
    EXPECT_EQ(taken(lateFile), fileTime);

    EXPECT_FALSE(taken(dir.filePath(QStringLiteral("missing.jpg"))));
    EXPECT_FALSE(taken(dir.path()));
}

TEST(PhotoDates, HeifExifItems)
{
    const test::TempDir dir;
    const QDateTime fileTime = localAt(2015, 3, 4, 5, 6, 7);
    const QByteArray sub = tiffBlock({{306, "2022:02:02 02:02:02"}}, {{36867, "2021:01:01 10:00:00"}});
    const QByteArray onlyImage = tiffBlock({{306, "2022:02:02 02:02:02"}});
    struct Case {
        const char* name;
        HeifLayout layout;
        std::optional<QDateTime> date;
    } cases[] = {
        {"sub.heic", {.exifItem = exifItem(sub)}, localAt(2021, 1, 1, 10)},
        {"idat.heic", {.exifItem = exifItem(onlyImage), .exifInIdat = true}, localAt(2022, 2, 2, 2, 2, 2)},
        {"noidat.heic", {.exifItem = exifItem(onlyImage), .exifInIdat = true, .dropIdat = true}, fileTime},
        {"two.heic", {.exifItem = exifItem(onlyImage), .exifExtents = 2}, fileTime},
        {"none.heic", {}, fileTime},
    };
    for (const Case& c : cases) {
        const QString path = dir.write(QString::fromLatin1(c.name), heifFile(c.layout));
        setModifiedPhotoDate(path, fileTime);
        EXPECT_EQ(taken(path), c.date) << c.name;
    }
}

TEST(PhotoDates, HomeVideoDates)
{
    const test::TempDir dir;
    const QString named = dir.write(QStringLiteral("clips/20210704_153000.mp4"), "x");
    EXPECT_EQ(test::await(homeVideoDate(named)), localAt(2021, 7, 4, 15, 30));
    EXPECT_EQ(dateFromFileName(QStringLiteral("C:\\clips\\20210704_153000.mp4")), localAt(2021, 7, 4, 15, 30));
    const QString plain = dir.write(QStringLiteral("clip.mp4"), "x");
    setModifiedPhotoDate(plain, localAt(2016, 1, 1));
    EXPECT_EQ(test::await(homeVideoDate(plain)), localAt(2016, 1, 1));
    EXPECT_FALSE(test::await(homeVideoDate(dir.filePath(QStringLiteral("gone.mp4")))));
}

class PhotoDateBackfillTest : public ::testing::Test {
protected:
    db::LibraryMediaItem row(const QString& path, const char* type, std::optional<QDateTime> date = {})
    {
        db::LibraryMediaItem r;
        r.filePath = path;
        r.fileName = path.section(u'/', -1);
        r.extension = QLatin1Char('.') + path.section(u'.', -1);
        r.mediaType = QString::fromLatin1(type);
        r.dateTaken = date;
        return r;
    }
    std::optional<QDateTime> storedDate(const QString& path)
    {
        const auto r = syncWait(db->libraryMediaItemByPath(path));
        return r ? r->dateTaken : std::nullopt;
    }

    dbtest::StartupDatabase db;
    test::TempDir files;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    BackgroundJobGate gate;
};

TEST_F(PhotoDateBackfillTest, FillsUndatedRowsAndRedatesHeifOnce)
{
    const QDateTime fileTime = localAt(2015, 3, 4, 5, 6, 7);
    const QString exifJpeg =
        jpegWithExif(files.filePath(QStringLiteral("a.jpg")), {{"Exif.Photo.DateTimeOriginal", "2019:07:14 18:03:22"}});
    const QString video = files.write(QStringLiteral("20210704_153000.mp4"), "x");
    const QString oldVideo = files.write(QStringLiteral("clip.mp4"), "x");
    setModifiedPhotoDate(oldVideo, fileTime);
    const QString heic = files.write(QStringLiteral("b.heic"),
                                     heifFile({.exifItem = exifItem(tiffBlock({{306, "2022:02:02 02:02:02"}}))}));
    const QString missingHeic = files.filePath(QStringLiteral("gone.HEIC"));
    const QString dated = files.write(QStringLiteral("d.jpg"), "x");

    QList<db::LibraryMediaItem> rows = {row(exifJpeg, "Image"),
                                        row(files.filePath(QStringLiteral("missing.jpg")), "Image"),
                                        row(video, "HomeVideo"),
                                        row(oldVideo, "HomeVideo"),
                                        row(heic, "Image", localAt(2000, 1, 1)),
                                        row(missingHeic, "Image", localAt(2000, 1, 1)),
                                        row(dated, "Image", localAt(2001, 1, 1)),
                                        row(files.filePath(QStringLiteral("song.mp3")), "Music")};
    syncWait(db->saveLibraryMediaItems(rows));

    gate.setPaused(true);
    PhotoDateBackfill backfill(*db, preferences, &gate);
    auto pending = backfill.fillMissingDates();
    QCoreApplication::processEvents();
    gate.setPaused(false);  // the pass waits at each file while paused
    EXPECT_EQ(test::await(std::move(pending)), (PhotoDateCounts{2, 1, 1}));
    EXPECT_EQ(storedDate(exifJpeg), localAt(2019, 7, 14, 18, 3, 22));
    EXPECT_EQ(storedDate(video), localAt(2021, 7, 4, 15, 30));
    EXPECT_EQ(storedDate(oldVideo), fileTime);
    EXPECT_FALSE(storedDate(files.filePath(QStringLiteral("missing.jpg"))));
    EXPECT_EQ(storedDate(dated), localAt(2001, 1, 1));
    EXPECT_FALSE(storedDate(files.filePath(QStringLiteral("song.mp3"))));

    // One unreadable HEIC keeps the flag unset, so the pass runs again.
    EXPECT_EQ(test::await(backfill.redateHeicFromExif()), 1);
    EXPECT_EQ(storedDate(heic), localAt(2022, 2, 2, 2, 2, 2));
    EXPECT_FALSE(PhotoDateBackfill::kHeifRedatedKey.stored(*preferences).has_value());
    EXPECT_EQ(test::await(backfill.redateHeicFromExif()), 0);

    syncWait(db->deleteLibraryMediaItem(syncWait(db->libraryMediaItemByPath(missingHeic))->id));
    EXPECT_EQ(test::await(backfill.redateHeicFromExif()), 0);
    EXPECT_EQ(PhotoDateBackfill::kHeifRedatedKey.stored(*preferences), true);
}

}  // namespace
