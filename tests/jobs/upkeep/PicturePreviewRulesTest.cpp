// SPDX-License-Identifier: GPL-3.0-or-later
// Tile pictures: the cached copy when there is one, the original otherwise,
// a cached copy asked for large pictures only, damaged copies replaced.
#include "jobs/upkeep/PicturePreviewLoader.h"

#include "core/types/PelError.h"
#include "media/pictures/ThumbnailService.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace pel;

namespace {

template <class Pred>
bool waitUntil(Pred done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Noise does not compress, so the PNG stays above the cached-copy limit.
QImage noise(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    quint32 x = 12345;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int i = 0; i < w; ++i) {
            x = x * 1664525u + 1013904223u;
            line[i] = 0xFF000000u | (x >> 8);
        }
    }
    return image;
}

struct Tiles {
    Tiles()
    {
        ThumbnailService::Setup s;
        const QString data = dir.filePath(QStringLiteral("data"));
        s.appDataDirectory = [data] { return std::optional<QString>(data); };
        s.hasSpace = [](QString) -> QCoro::Task<bool> { co_return true; };
        thumbnails = std::make_unique<ThumbnailService>(s);
        loader = std::make_unique<PicturePreviewLoader>(*thumbnails);
    }
    QString picture(const QString& name, const QImage& image, const char* format = "PNG")
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    QStringList cached() const
    {
        return QDir(dir.filePath(QStringLiteral("data/cache/picture_thumbs")))
            .entryList({QStringLiteral("*.jpg"), QStringLiteral("*.png")}, QDir::Files);
    }
    QImage load(const QString& path, int target = 0)
    {
        thumbnails->requestTile(path);
        return test::await(loader->load(path, target));
    }

    test::TempDir dir;
    std::unique_ptr<ThumbnailService> thumbnails;
    std::unique_ptr<PicturePreviewLoader> loader;
};

TEST(PicturePreview, QualifyingPicturesAndDecodeSizes)
{
    struct Case {
        const char* path;
        qint64 size;
        bool qualifies;
    } cases[] = {{"/p/a.jpg", 262145, true},   {"/p/a.JPG", 5 << 20, true},    {"/p/a.webp", 300000, true},
                 {"/p/a.jpg", 262144, false},  {"/p/a.jpg", 200 << 10, false}, {"/p/a.tif", 5 << 20, false},
                 {"/p/noext", 5 << 20, false}, {"/p/a.ico", 300000, true}};
    for (const Case& c : cases)
        EXPECT_EQ(qualifiesForCachedPreview(QString::fromLatin1(c.path), c.size), c.qualifies) << c.path << c.size;

    EXPECT_EQ(previewDecodeSize(QSize(4000, 3000), 300), QSize(400, 300));
    EXPECT_EQ(previewDecodeSize(QSize(3000, 4000), 300), QSize(300, 400));
    EXPECT_EQ(previewDecodeSize(QSize(4000, 3000), 3000), QSize(4000, 3000));
    EXPECT_EQ(previewDecodeSize(QSize(4000, 3000), 0), QSize(4000, 3000));
    EXPECT_EQ(previewDecodeSize(QSize(), 300), QSize());
}

TEST(PicturePreview, LargePicturesGetACachedCopyThatLaterLoadsUse)
{
    Tiles t;
    // Small: always the original, no cached copy.
    const QString small = t.picture(QStringLiteral("small.png"), QImage(40, 30, QImage::Format_RGB32));
    const QImage s = t.load(small, 20);
    EXPECT_EQ(s.size(), QSize(27, 20));
    EXPECT_EQ(s.text(QStringLiteral("label")), small);
    EXPECT_DOUBLE_EQ(s.devicePixelRatio(), 1.0);
    t.thumbnails->releaseTile(small);

    const QString big = t.picture(QStringLiteral("Big.PNG"), noise(1200, 800));
    ASSERT_GT(QFileInfo(big).size(), 262144);
    // First load: the original (its own size), and a cached copy is made.
    EXPECT_EQ(t.load(big).size(), QSize(1200, 800));
    ASSERT_TRUE(waitUntil([&] { return t.cached().size() == 1 && !t.thumbnails->busy(); }));
    // Next load: the cached copy, at the thumbnail's size.
    const QImage again = t.load(big);
    EXPECT_EQ(again.size(), QSize(720, 480));
    EXPECT_EQ(again.text(QStringLiteral("label")), big);
    EXPECT_EQ(t.cached().size(), 1);

    // A damaged cached copy goes, the original is shown, and a new copy is made.
    const QString copy = t.dir.filePath(QStringLiteral("data/cache/picture_thumbs/") + t.cached().first());
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a picture");
    }
    EXPECT_EQ(t.load(big).size(), QSize(1200, 800));
    ASSERT_TRUE(waitUntil([&] { return !t.thumbnails->busy() && QFileInfo(copy).size() > 100; }));
    EXPECT_EQ(t.load(big).size(), QSize(720, 480));
}

TEST(PicturePreview, MissingAndUndecodablePictures)
{
    Tiles t;
    const QString gone = t.dir.filePath(QStringLiteral("gone.jpg"));
    try {
        t.load(gone);
        ADD_FAILURE() << "a missing picture loaded";
    } catch (const PelError& e) {
        EXPECT_EQ(e.toString(), gone + QStringLiteral(" could not be found"));
    }
    EXPECT_FALSE(test::await(lookupPicturePreview(*t.thumbnails, gone)).exists);

    // A large picture the service could not make a copy of is not asked again.
    QByteArray junk(300000, 'x');
    const QString broken = t.dir.write(QStringLiteral("broken.jpg"), junk);
    EXPECT_THROW(t.load(broken), PelError);
    t.thumbnails->requestTile(broken);
    t.thumbnails->enqueueThumbnail(broken);
    ASSERT_TRUE(waitUntil([&] { return !t.thumbnails->busy(); }));
    const PreviewLookup after = test::await(lookupPicturePreview(*t.thumbnails, broken));
    EXPECT_TRUE(after.exists);
    EXPECT_FALSE(after.cachedFile);
    EXPECT_FALSE(after.shouldCreate);
}

}  // namespace
