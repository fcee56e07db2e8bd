// SPDX-License-Identifier: GPL-3.0-or-later
// Converting pictures with the real FFmpeg: checks, names, formats, HEIC
// sources, transparency, animation, EXIF carried, size limits, icons and the
// Track Record entries of copies.
#include "core/json/Json.h"
#include "library/pictures/PictureHeader.h"
#include "media/pictures/PhotoConvertService.h"
#include "media/pictures/PhotoIcons.h"
#include "tests/media/pictures/PhotoTestSupport.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pel;
using namespace pel::phototest;

namespace {

PhotoConvertSpec specFor(PhotoFormat format)
{
    PhotoConvertSpec s;
    s.id = QStringLiteral("custom");
    s.format = format;
    return s;
}

PhotoEncodeAttempt attemptOf(const PhotoConvertSpec& s, qint64 bytes, std::optional<PixelSize> size)
{
    PhotoEncodeAttempt a;
    a.spec = s;
    a.bytes = QByteArray(bytes, 'x');
    a.size = size;
    return a;
}

TEST(PhotoConvertTexts, FitSentencesAndNames)
{
    PhotoConvertSpec s = specFor(PhotoFormat::jpeg);
    s.quality = 85;
    const qint64 mb = 1024 * 1024;
    EXPECT_EQ(fitNote(s, attemptOf(s.withQuality(72), 10, PixelSize{4000, 3000}), mb),
              QStringLiteral("Saved at quality 72 to fit in 1 MB."));
    EXPECT_EQ(fitNote(s, attemptOf(s, 10, PixelSize{4000, 3000}), mb), QStringLiteral("Made smaller to fit in 1 MB."));
    EXPECT_EQ(
        fitNote(s, attemptOf(s.withSizeRule(PhotoSizeRule::longEdge).withLongEdge(2480), 10, PixelSize{2480, 1860}),
                mb),
        QStringLiteral("Made 2,480 px on its long edge to fit in 1 MB."));
    EXPECT_EQ(
        fitNote(s,
                attemptOf(s.withSizeRule(PhotoSizeRule::longEdge).withLongEdge(2480).withQuality(61), 10, std::nullopt),
                mb),
        QStringLiteral("Made smaller, quality 61, to fit in 1 MB."));
    // PNG has no quality to name.
    const PhotoConvertSpec png = specFor(PhotoFormat::png);
    EXPECT_EQ(fitNote(png, attemptOf(png.withQuality(60), 10, std::nullopt), mb),
              QStringLiteral("Made smaller to fit in 1 MB."));
    EXPECT_EQ(cannotFitMessage(s.withSizeRule(PhotoSizeRule::exact), mb),
              QStringLiteral("At this exact size it does not fit in 1 MB, even at quality 60. Choose a smaller size, "
                             "or WebP, which is smaller for the same look."));
    EXPECT_EQ(cannotFitMessage(s, 500 * 1024),
              QStringLiteral("It could not be made to fit in 500 KB. Choose a larger limit, or WebP, which is smaller "
                             "for the same look."));

    EXPECT_EQ(fileSystemFailureText(13), QStringLiteral("PEL was not allowed to write in that folder."));
    EXPECT_EQ(fileSystemFailureText(5), QStringLiteral("PEL was not allowed to write in that folder."));
    EXPECT_EQ(fileSystemFailureText(28), QStringLiteral("The disk is full."));
    EXPECT_EQ(fileSystemFailureText(2), QStringLiteral("The picture could not be saved."));

    EXPECT_TRUE(extensionBelongsToFormat(QStringLiteral(".JFIF"), PhotoFormat::jpeg));
    EXPECT_FALSE(extensionBelongsToFormat(QStringLiteral(".png"), PhotoFormat::jpeg));
    EXPECT_EQ(convertedExtension(PhotoFormat::pngIconSet), QString());
    EXPECT_EQ(convertedExtension(PhotoFormat::webp), QStringLiteral(".webp"));
    const QString token = tempNameToken();
    EXPECT_EQ(token.size(), 8);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(token).hasMatch());

    test::TempDir dir;
    EXPECT_EQ(freeOutputPathNow(dir.path(), QStringLiteral("a"), QStringLiteral(".jpg")), dir.filePath("a.jpg"));
    dir.write(QStringLiteral("a.jpg"), "x");
    QDir().mkpath(dir.filePath(QStringLiteral("a (2).jpg")));  // a folder takes a name too
    EXPECT_EQ(freeOutputPathNow(dir.path(), QStringLiteral("a"), QStringLiteral(".jpg")), dir.filePath("a (3).jpg"));
    EXPECT_EQ(freeOutputPathNow(dir.path(), QStringLiteral("a"), QString()), dir.filePath("a"));
}

TEST(PhotoConvertTexts, FitToLimitSearchesQualityThenSize)
{
    // A scripted encoder: bytes fall with quality and with the square of the edge.
    PhotoConvertSpec s = specFor(PhotoFormat::jpeg);
    s.quality = 85;
    s.maxBytes = 1000;
    QList<PhotoConvertSpec> asked;
    const auto model = [&asked](PhotoConvertSpec t) -> QCoro::Task<PhotoEncodeAttempt> {
        asked << t;
        const double edge = double(t.longEdge.value_or(4000));
        PhotoEncodeAttempt a = attemptOf(t, qint64(double(t.quality) * 20.0 * (edge / 4000.0) * (edge / 4000.0)),
                                         PixelSize{qint64(edge), qint64(edge * 0.75)});
        co_return a;
    };
    const PhotoConvertService::Encoder encode = model;
    // 85 -> 1700 bytes; 60 -> 1200: too big; a smaller edge at 85 is tried next.
    const PhotoEncodeAttempt first = attemptOf(s, 1700, PixelSize{4000, 3000});
    const PhotoEncodeAttempt fitted = test::await(PhotoConvertService::fitToLimit(s, first, encode));
    EXPECT_LE(fitted.bytes.size(), 1000);
    EXPECT_EQ(fitted.spec.sizeRule, PhotoSizeRule::longEdge);
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked[0].quality, 60);
    EXPECT_EQ(asked[1].quality, 85);
    EXPECT_EQ(asked[1].longEdge, qint64(std::floor(4000 * 0.92 * std::sqrt(1000.0 / 1200.0))));

    // Quality 60 fits: the highest fitting quality between 61 and 84 wins (1000 / 20 = 50: none,
    // so limit 1500 gives 75).
    asked.clear();
    s.maxBytes = 1500;
    const PhotoEncodeAttempt byQuality = test::await(PhotoConvertService::fitToLimit(s, first, encode));
    EXPECT_EQ(byQuality.spec.quality, 75);
    EXPECT_EQ(byQuality.spec.sizeRule, PhotoSizeRule::original);
    EXPECT_LE(asked.size(), 7);

    // Exact sizes are never reduced.
    asked.clear();
    s.maxBytes = 100;
    s.sizeRule = PhotoSizeRule::exact;
    s.width = 4000;
    s.height = 3000;
    const PhotoEncodeAttempt exact = test::await(PhotoConvertService::fitToLimit(s, first, encode));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_GT(exact.bytes.size(), 100);
}

TEST(PhotoConvert, ChecksBeforeAnyRun)
{
    Fixture f;
    const QString txt = f.files.write(QStringLiteral("lib/notes.txt"), "x");
    const QString empty = f.files.write(QStringLiteral("lib/empty.jpg"), "");
    const QString outsidePicture = QDir(f.outside).filePath(QStringLiteral("o.png"));
    flatImage(40, 30, Qt::red).save(outsidePicture);
    PhotoConvertSpec jpeg = specFor(PhotoFormat::jpeg);
    struct Case {
        QString path;
        PhotoConvertSpec spec;
        QString error;
        std::optional<qint64> originalBytes;
    } cases[] = {
        {txt, jpeg, QStringLiteral("PEL cannot convert this kind of file."), std::nullopt},
        {f.files.filePath(QStringLiteral("lib/gone.jpg")), jpeg, QStringLiteral("The file is no longer there."),
         std::nullopt},
        {empty, jpeg, QStringLiteral("The file is empty."), 0},
        {outsidePicture, jpeg.withReplaceOriginal(true),
         QStringLiteral("PEL only replaces pictures inside your library folders. Make a copy instead, or add this "
                        "folder to the library."),
         QFileInfo(outsidePicture).size()},
        {outsidePicture, jpeg.withQuality(0), QStringLiteral("Quality has to be between 1 and 100."), std::nullopt},
    };
    for (const Case& c : cases) {
        const PhotoConvertResult r = f.convert(c.path, c.spec);
        EXPECT_EQ(r.error, c.error) << c.path.toStdString();
        EXPECT_EQ(r.originalBytes, c.originalBytes) << c.path.toStdString();
        EXPECT_FALSE(r.outputPath);
    }
    // Outside the library a copy is fine.
    EXPECT_TRUE(f.convert(outsidePicture, jpeg).converted());

    // A configured folder that is no library root is not enough for in place.
    const QString other = f.files.filePath(QStringLiteral("other"));
    QDir().mkpath(other);
    f.roots->roots << other;
    syncWait(f.guard.loadAllowedRoots());
    const QString otherPicture = QDir(other).filePath(QStringLiteral("p.png"));
    flatImage(40, 30, Qt::red).save(otherPicture);
    EXPECT_TRUE(f.convert(otherPicture, jpeg.withReplaceOriginal(true)).error.has_value());

    // Without the program's own FFmpeg nothing runs, not even the system's.
    PhotoConvertService::Setup s = f.setup();
    s.ffmpeg = [] { return std::optional<QString>(); };
    PhotoConvertService bare(s);
    const QString png = f.save(QStringLiteral("a.png"), flatImage(40, 30, Qt::blue));
    const PhotoConvertResult missing = test::await(bare.convertOne(png, jpeg, std::nullopt, nullptr, {}));
    EXPECT_EQ(missing.error, QStringLiteral("The picture converter that comes with PEL is missing. Reinstalling PEL "
                                            "puts it back."));

    // WebP refuses a side over 16,383 before FFmpeg runs; 16,383 is fine.
    PhotoConvertSpec wide = specFor(PhotoFormat::webp).withSizeRule(PhotoSizeRule::exact).withCropToFill(true);
    const PhotoConvertResult tooWide = f.convert(png, wide.withWidth(20000).withHeight(100));
    EXPECT_EQ(tooWide.error,
              QStringLiteral("WebP pictures can be at most 16,383 pixels on a side. Pick a smaller size."));
    const QString strip = f.save(QStringLiteral("strip.png"), flatImage(16383, 1, Qt::green));
    EXPECT_TRUE(f.convert(strip, specFor(PhotoFormat::webp)).converted());
}

TEST(PhotoConvert, CopiesTheirNamesNotesAndEntries)
{
    Fixture f;
    const QString png = f.save(QStringLiteral("a.png"), busyImage(120, 80, true));
    PhotoConvertSpec web = specFor(PhotoFormat::jpeg);
    web.nameSuffix = QStringLiteral(" (web)");
    const PhotoConvertResult first = f.convert(png, web);
    ASSERT_TRUE(first.converted()) << first.error.value_or(QString()).toStdString();
    EXPECT_EQ(*first.outputPath, QDir(f.library).filePath(QStringLiteral("Converted/a (web).jpg")));
    EXPECT_EQ(first.note, QStringLiteral("Transparency became white."));
    EXPECT_EQ(first.originalBytes, QFileInfo(png).size());
    EXPECT_EQ(first.newBytes, QFileInfo(*first.outputPath).size());
    EXPECT_EQ(sniffImageFormat(*first.outputPath).format, QStringLiteral("jpeg"));
    const PhotoConvertResult second = f.convert(png, web, QStringLiteral("batch-1"));
    EXPECT_EQ(*second.outputPath, QDir(f.library).filePath(QStringLiteral("Converted/a (web) (2).jpg")));

    // WebP keeps the transparency, and no temporary file stays anywhere.
    const PhotoConvertResult webp = f.convert(png, specFor(PhotoFormat::webp));
    ASSERT_TRUE(webp.converted());
    EXPECT_FALSE(webp.note);
    EXPECT_TRUE(QImage(*webp.outputPath).hasAlphaChannel());
    EXPECT_TRUE(QDir(f.library + QStringLiteral("/Converted"))
                    .entryList({QStringLiteral("*.pel-convert")}, QDir::Files | QDir::Hidden)
                    .isEmpty());

    // A chosen folder is made when missing.
    const QString chosen = QDir(f.outside).filePath(QStringLiteral("new/deeper"));
    const PhotoConvertResult there = f.convert(png, specFor(PhotoFormat::png).withOutputFolder(chosen));
    EXPECT_EQ(*there.outputPath, QDir(chosen).filePath(QStringLiteral("a.png")));

    const QList<db::TrackRecordEntry> entries = f.entries();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].changeType, QStringLiteral("photo_convert"));
    EXPECT_EQ(entries[0].source, QStringLiteral("Shrink & Convert"));
    EXPECT_EQ(entries[0].sourcePath, png);
    EXPECT_EQ(entries[0].targetPath, *first.outputPath);
    EXPECT_EQ(entries[0].newFileName, QStringLiteral("a (web).jpg"));
    EXPECT_EQ(entries[0].details, QStringLiteral(R"({"schemaVersion":1,"format":"jpeg"})"));
    EXPECT_FALSE(entries[0].batchId);
    EXPECT_EQ(entries[1].batchId, QStringLiteral("batch-1"));
}

TEST(PhotoConvert, AnimatedDamagedAndExifCarried)
{
    Fixture f;
    const QString gif = writeAnimatedGif(QDir(f.library).filePath(QStringLiteral("anim.gif")));
    ASSERT_FALSE(gif.isEmpty());
    const PhotoConvertResult copy = f.convert(gif, specFor(PhotoFormat::jpeg));
    ASSERT_TRUE(copy.converted());
    EXPECT_EQ(copy.note, QStringLiteral("Only the first frame was converted."));
    const PhotoConvertResult inPlace = f.convert(gif, specFor(PhotoFormat::png).withReplaceOriginal(true));
    EXPECT_TRUE(inPlace.leftAsIs);
    EXPECT_EQ(inPlace.note, QStringLiteral("Animated pictures are left as they are."));

    // Camera EXIF with orientation 6: the copy is turned, says orientation 1,
    // keeps the date and drops nothing it should keep.
    const QString photo = f.save(QStringLiteral("cam.jpg"), busyImage(400, 300), "JPEG", 90);
    writeExif(photo,
              {{"Exif.Image.Make", "Maker"},
               {"Exif.Image.Model", "Model 12"},
               {"Exif.Photo.DateTimeOriginal", "2019:07:14 18:03:22"},
               {"Exif.GPSInfo.GPSLatitudeRef", "N"}},
              6);
    struct Case {
        PhotoFormat format;
        PhotoMetadata metadata;
        bool gps;
        bool date;
    } cases[] = {
        {PhotoFormat::jpeg, PhotoMetadata::keepAll, true, true},
        {PhotoFormat::png, PhotoMetadata::keepAll, true, true},
        {PhotoFormat::webp, PhotoMetadata::dateAndCamera, false, true},
        {PhotoFormat::jpeg, PhotoMetadata::none, false, false},
    };
    for (const Case& c : cases) {
        const PhotoConvertResult r = f.convert(
            photo, specFor(c.format).withMetadata(c.metadata).withSizeRule(PhotoSizeRule::longEdge).withLongEdge(200));
        ASSERT_TRUE(r.converted()) << r.error.value_or(QString()).toStdString();
        const PictureHeaderInfo header = sniffImageFormat(*r.outputPath);
        EXPECT_EQ(header.width, 150);
        EXPECT_EQ(header.height, 200);
        const auto exif = readExif(*r.outputPath);
        EXPECT_EQ(exif.count("Exif.Photo.DateTimeOriginal") == 1, c.date) << int(c.format);
        EXPECT_EQ(exif.count("Exif.GPSInfo.GPSLatitudeRef") == 1, c.gps) << int(c.format);
        if (c.date) {
            EXPECT_EQ(exif.at("Exif.Image.Orientation"), "1");
            EXPECT_EQ(exif.at("Exif.Image.Model"), "Model 12");
        }
    }
    const PhotoConvertResult avif = f.convert(photo, specFor(PhotoFormat::avif));
    ASSERT_TRUE(avif.converted()) << avif.error.value_or(QString()).toStdString();
    EXPECT_EQ(avif.note, QStringLiteral("AVIF copies carry no details."));

    // A truncated JPEG decodes with complaints: a copy notes it, in place it stays.
    QByteArray cut = bytesOf(photo);
    cut.truncate(cut.size() * 2 / 3);
    const QString broken = f.files.write(QStringLiteral("lib/broken.jpg"), cut);
    const PhotoConvertResult damaged = f.convert(broken, specFor(PhotoFormat::png));
    ASSERT_TRUE(damaged.converted()) << damaged.error.value_or(QString()).toStdString();
    EXPECT_TRUE(damaged.note->endsWith(QStringLiteral("Part of the picture could not be read.")));
    const PhotoConvertResult kept = f.convert(broken, specFor(PhotoFormat::jpeg).withReplaceOriginal(true));
    EXPECT_TRUE(kept.leftAsIs);
    EXPECT_EQ(kept.note, QStringLiteral("This picture is damaged, so it was left as it is."));
    EXPECT_EQ(bytesOf(broken), cut);

    // Not a picture at all.
    const QString junk = f.files.write(QStringLiteral("lib/junk.png"), QByteArray(5000, 'j'));
    const PhotoConvertResult unreadable = f.convert(junk, specFor(PhotoFormat::jpeg));
    EXPECT_EQ(unreadable.error,
              QStringLiteral("This file could not be read as a picture. It may be damaged, or not a picture at all."));
}

// The colour profile follows any kept details; the XMP packet, which can hold
// the location, only "everything".
TEST(PhotoConvert, ColourProfileAndXmpFollowTheDetailsChoice)
{
    Fixture f;
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    const QByteArray xmp =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/"
        "22-rdf-syntax-ns#\"><rdf:Description xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
        "exif:GPSLatitude=\"48,51.4N\"/></rdf:RDF></x:xmpmeta>";
    const QString photo = f.save(QStringLiteral("wide.jpg"), busyImage(120, 80), "JPEG", 90);
    writeExif(photo, {{"Exif.Photo.DateTimeOriginal", "2019:07:14 18:03:22"}});
    writeProfile(photo, icc, xmp);
    const PictureProfile source = readJpegProfile(photo);
    ASSERT_EQ(source.icc, icc);
    ASSERT_TRUE(source.xmp && source.xmp->contains("GPSLatitude"));

    const QString heic = QDir(f.library).filePath(QStringLiteral("wide.heic"));
    ASSERT_TRUE(writeHeic(heic, busyImage(64, 48), 1, {}, icc, xmp));

    struct Case {
        QString path;
        PhotoFormat format;
        PhotoMetadata metadata;
        bool icc;
        bool xmp;
    } cases[] = {
        {photo, PhotoFormat::jpeg, PhotoMetadata::keepAll, true, true},
        {photo, PhotoFormat::png, PhotoMetadata::keepAll, true, true},
        {photo, PhotoFormat::webp, PhotoMetadata::keepAll, true, true},
        {photo, PhotoFormat::webp, PhotoMetadata::dateAndCamera, true, false},
        {photo, PhotoFormat::jpeg, PhotoMetadata::dateAndCamera, true, false},
        {photo, PhotoFormat::png, PhotoMetadata::none, false, false},
        {photo, PhotoFormat::avif, PhotoMetadata::keepAll, false, false},
        {heic, PhotoFormat::jpeg, PhotoMetadata::keepAll, true, true},
        {heic, PhotoFormat::png, PhotoMetadata::dateAndCamera, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 to %2, %3")
                         .arg(QFileInfo(c.path).suffix())
                         .arg(int(c.format))
                         .arg(int(c.metadata))
                         .toStdString());
        const PhotoConvertResult r = f.convert(c.path, specFor(c.format).withMetadata(c.metadata));
        ASSERT_TRUE(r.converted()) << r.error.value_or(QString()).toStdString();
        const QByteArray out = bytesOf(*r.outputPath);
        if (c.format != PhotoFormat::png) {  // PNG keeps it compressed
            EXPECT_EQ(out.contains(icc), c.icc);
        }
        EXPECT_EQ(out.contains("GPSLatitude"), c.xmp);
        const PictureProfile read = readPictureProfileNow(*r.outputPath, sniffImageFormat(*r.outputPath).format);
        EXPECT_EQ(read.icc == icc, c.icc);
        EXPECT_EQ(read.xmp.has_value(), c.xmp);
        if (c.format != PhotoFormat::avif) {
            EXPECT_FALSE(QImage(*r.outputPath).isNull());
            auto exiv = Exiv2::ImageFactory::open(r.outputPath->toStdString());
            exiv->readMetadata();
            EXPECT_EQ(exiv->iccProfileDefined(), c.icc);
            EXPECT_EQ(exiv->xmpData().findKey(Exiv2::XmpKey("Xmp.exif.GPSLatitude")) != exiv->xmpData().end(), c.xmp);
        }
        QFile::remove(*r.outputPath);
    }
}

TEST(PhotoConvert, HeicSourcesThroughLibheif)
{
    Fixture f;
    // A temporary folder of this test's own, so decoded copies of other test programs running at the
    // same time are not taken for ours.
    QTemporaryDir ownTemp;
    ASSERT_TRUE(ownTemp.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(ownTemp.path()));
    const auto restoreTemp = qScopeGuard([&oldTemp] {
        if (oldTemp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);
    });
    const QString heic = QDir(f.library).filePath(QStringLiteral("IMG_1.HEIC"));
    // Stored 96 x 64 with a quarter turn (orientation 6), with alpha and a date.
    ASSERT_TRUE(writeHeic(heic, busyImage(96, 64, true), 6, exifDateBlock("2022:02:02 02:02:02")));
    const PhotoConvertResult png = f.convert(heic, specFor(PhotoFormat::png));
    ASSERT_TRUE(png.converted()) << png.error.value_or(QString()).toStdString();
    const QImage out(*png.outputPath);
    EXPECT_EQ(out.size(), QSize(64, 96)) << "the container's rotation is applied once";
    EXPECT_TRUE(out.hasAlphaChannel());
    EXPECT_EQ(readExif(*png.outputPath).at("Exif.Photo.DateTimeOriginal"), "2022:02:02 02:02:02");

    const PhotoConvertResult small =
        f.convert(heic, specFor(PhotoFormat::jpeg).withSizeRule(PhotoSizeRule::longEdge).withLongEdge(48));
    ASSERT_TRUE(small.converted());
    EXPECT_EQ(QImage(*small.outputPath).size(), QSize(32, 48));
    EXPECT_EQ(small.note, QStringLiteral("Transparency became white."));

    // No decoded copy is left in the temporary folder.
    EXPECT_TRUE(QDir(ownTemp.path()).entryList({QStringLiteral("pel-heif-*")}, QDir::Dirs).isEmpty());

    // A HEIC that libheif cannot read fails with the picture sentence.
    QByteArray bytes = bytesOf(heic);
    const QString cut = f.files.write(QStringLiteral("lib/cut.heic"), bytes.left(bytes.size() / 2));
    const PhotoConvertResult failed = f.convert(cut, specFor(PhotoFormat::jpeg));
    EXPECT_EQ(failed.error,
              QStringLiteral("This file could not be read as a picture. It may be damaged, or not a picture at all."));
}

TEST(PhotoConvert, SizeLimitsAreFitted)
{
    Fixture f;
    const QString photo = f.save(QStringLiteral("big.jpg"), busyImage(1200, 900), "JPEG", 95);
    PhotoConvertSpec limited = specFor(PhotoFormat::jpeg).withQuality(90);
    limited.maxBytes = 150 * 1024;
    const PhotoConvertResult r = f.convert(photo, limited);
    ASSERT_TRUE(r.converted()) << r.error.value_or(QString()).toStdString();
    EXPECT_LE(*r.newBytes, 150 * 1024);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(Saved at quality \\d+|Made [0-9,]+ px on its long edge(, quality "
                                                  "\\d+,)?) to fit in 150 KB\\.$"))
                    .match(*r.note)
                    .hasMatch())
        << r.note->toStdString();

    // An exact size that cannot fit fails with the exact sentence.
    PhotoConvertSpec exact =
        specFor(PhotoFormat::jpeg).withSizeRule(PhotoSizeRule::exact).withWidth(1200).withHeight(900);
    exact.maxBytes = 10 * 1024;
    const PhotoConvertResult tooBig = f.convert(photo, exact);
    EXPECT_EQ(tooBig.error, cannotFitMessage(exact, 10 * 1024));
    EXPECT_EQ(QDir(f.library + QStringLiteral("/Converted")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(PhotoIcons, SizesNotesAndArguments)
{
    const PhotoConvertSpec ico = specFor(PhotoFormat::ico);
    const PhotoConvertSpec set = specFor(PhotoFormat::pngIconSet);
    EXPECT_EQ(iconSizesFor(ico, 300, 100), (QList<int>{16, 24, 32, 48, 64}));
    EXPECT_EQ(iconSizesFor(ico, 10, 10), (QList<int>{16}));
    EXPECT_EQ(iconSizesFor(ico, std::nullopt, 100), (QList<int>{16, 24, 32, 48, 64, 128, 256}));
    EXPECT_EQ(iconSizesFor(set, 800, 600), (QList<int>{16, 32, 64, 128, 256, 512}));

    PhotoConvertTask task;
    task.spec = ico;
    task.header.width = 10;
    task.header.height = 10;
    task.animated = true;
    EXPECT_EQ(iconNotes(task, {16}, QStringLiteral("warning")),
              QStringLiteral("The picture is only 10 px across, so the icons stop at 16 px. Only the first frame was "
                             "used. Part of the picture could not be read."));
    task.header.width.reset();
    task.animated = false;
    EXPECT_EQ(iconNotes(task, iconSizesFor(ico, std::nullopt, std::nullopt), QString()), std::nullopt);

    const QStringList args =
        buildIconConvertArgs(false, true, QStringLiteral("/in.png"), 6, QStringLiteral("/t"), {16, 32});
    EXPECT_EQ(args.mid(0, 8),
              (QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-noautorotate", "-i", "/in.png"}));
    EXPECT_EQ(args[9], QStringLiteral(
                           "[0:v]sidedata=mode=delete:type=DISPLAYMATRIX,sidedata=mode=delete:type=31,transpose=clock,"
                           "crop=w=min(iw\\,ih):h=min(iw\\,ih),format=rgba,premultiply=inplace=1,split=2[s0][s1];"
                           "[s0]scale=16:16:flags=lanczos,unpremultiply=inplace=1,format=rgba[o0];"
                           "[s1]scale=32:32:flags=lanczos,unpremultiply=inplace=1,format=rgba[o1]"));
    EXPECT_EQ(args.mid(16, 13), (QStringList{"-map", "[o0]", "-frames:v", "1", "-c:v", "png", "-f", "image2", "-update",
                                             "1", "/t/icon-16.png", "-map", "[o1]"}));
    EXPECT_FALSE(buildIconConvertArgs(true, false, "/in.png", 1, "/t", {16}).contains(QStringLiteral("-noautorotate")));
}

TEST(PhotoIcons, IcoFilesAndPngSetsFromRealPictures)
{
    Fixture f;
    const QString png = f.save(QStringLiteral("logo.png"), busyImage(100, 300, true));
    const PhotoConvertResult ico = f.convert(png, specFor(PhotoFormat::ico));
    ASSERT_TRUE(ico.converted()) << ico.error.value_or(QString()).toStdString();
    EXPECT_EQ(*ico.outputPath, QDir(f.library).filePath(QStringLiteral("Converted/logo.ico")));
    EXPECT_EQ(ico.note, QStringLiteral("The picture is only 100 px across, so the icons stop at 64 px."));
    EXPECT_EQ(ico.newBytes, QFileInfo(*ico.outputPath).size());
    QImageReader reader(*ico.outputPath, "ico");
    ASSERT_TRUE(reader.canRead());
    EXPECT_EQ(reader.imageCount(), 5);
    QList<int> sides;
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        const QImage image = reader.read();
        sides << image.width();
        EXPECT_EQ(image.width(), image.height());
    }
    EXPECT_EQ(sides, (QList<int>{16, 24, 32, 48, 64}));

    const QString photo = f.save(QStringLiteral("big.png"), busyImage(600, 800));
    const PhotoConvertResult set = f.convert(photo, specFor(PhotoFormat::pngIconSet));
    ASSERT_TRUE(set.converted());
    EXPECT_EQ(*set.outputPath, QDir(f.library).filePath(QStringLiteral("Converted/big icons")));
    EXPECT_EQ(QDir(*set.outputPath).entryList(QDir::Files, QDir::Name),
              (QStringList{"big-128.png", "big-16.png", "big-256.png", "big-32.png", "big-512.png", "big-64.png"}));
    EXPECT_EQ(QImage(QDir(*set.outputPath).filePath(QStringLiteral("big-512.png"))).size(), QSize(512, 512));
    EXPECT_FALSE(set.note);
    const PhotoConvertResult again = f.convert(photo, specFor(PhotoFormat::pngIconSet));
    EXPECT_EQ(*again.outputPath, QDir(f.library).filePath(QStringLiteral("Converted/big icons (2)")));
    // Nothing temporary stays beside them.
    EXPECT_EQ(QDir(f.library + QStringLiteral("/Converted"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .size(),
              3);

    const QList<db::TrackRecordEntry> entries = f.entries();
    ASSERT_EQ(entries.size(), 3);
    const std::optional<Json> details = parseJson(*entries[1].details);
    ASSERT_TRUE(details);
    EXPECT_EQ((*details)["format"], "pngIconSet");
    EXPECT_EQ((*details)["files"].size(), 6u);
    EXPECT_EQ(entries[1].targetPath, *set.outputPath);
}

}  // namespace
