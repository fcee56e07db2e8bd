// SPDX-License-Identifier: GPL-3.0-or-later
// The picture probe over 500 twelve-megapixel JPEGs with camera EXIF, read
// from the page cache (target at least 10,000 files a second), and their
// taken dates through the EXIF reader (target at least 1,000 files a second).

#include "library/pictures/PhotoTakenDate.h"
#include "library/pictures/PictureHeader.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <exiv2/exiv2.hpp>

using namespace pel;

namespace {

constexpr int kFiles = 500;

// One camera-like photo, copied: the probe reads the head only, so copies
// measure the same work as distinct files.
const QStringList& photos()
{
    static QTemporaryDir dir;
    static QStringList paths;
    if (!paths.isEmpty())
        return paths;
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int i = 0; i < 40; ++i)
        painter.fillRect(i * 100, 0, 100, 3000, QColor::fromHsv(i * 9, 200, 200));
    painter.end();
    const QString first = dir.filePath(QStringLiteral("photo-0.jpg"));
    image.save(first, "JPEG", 92);
    auto exiv = Exiv2::ImageFactory::open(first.toStdString());
    exiv->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string("Camera maker");
    exif["Exif.Image.Model"] = std::string("Model 12");
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2019:07:14 18:03:22");
    exif["Exif.Photo.ExposureTime"] = Exiv2::Rational(1, 250);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
    exiv->setExifData(exif);
    exiv->writeMetadata();
    paths << first;
    for (int i = 1; i < kFiles; ++i) {
        const QString copy = dir.filePath(QStringLiteral("photo-%1.jpg").arg(i));
        QFile::copy(first, copy);
        paths << copy;
    }
    for (const QString& p : paths)
        (void)sniffImageFormat(p);  // into the page cache
    return paths;
}

void BM_SniffImageFormat(benchmark::State& state)
{
    const QStringList& paths = photos();
    for (auto _ : state)
        for (const QString& p : paths) {
            const PictureHeaderInfo info = sniffImageFormat(p);
            if (info.width != 4000 || info.jpegQuality != 92)
                state.SkipWithError("unexpected header");
            benchmark::DoNotOptimize(info);
        }
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_SniffImageFormat)->Unit(benchmark::kMillisecond);

void BM_PhotoTakenDateFromExif(benchmark::State& state)
{
    const QStringList& paths = photos();
    for (auto _ : state)
        for (const QString& p : paths) {
            const auto date = PhotoTakenDate::readNow(p);
            if (!date || date->date().year() != 2019)
                state.SkipWithError("no EXIF date");
            benchmark::DoNotOptimize(date);
        }
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_PhotoTakenDateFromExif)->Unit(benchmark::kMillisecond);

}  // namespace
