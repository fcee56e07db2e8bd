// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/types/ui/ImageSources.h"

#include "core/types/PelError.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace pel {
namespace {

// Loads pictures through the cover and library thumbnail functions and checks which source was
// used. The fake stands in for the thumbnail cache: a test sets its answer, the loader asks it,
// and the fake records dropped files, decoded originals and thumbnails requested for later. Real
// picture files in a temporary folder do the rest.
class FakeThumbnails : public ThumbnailLookup {
public:
    ThumbnailLookupResult answer;
    QStringList dropped, madeLater;
    int originalsDecoded = 0;

    QCoro::Task<ThumbnailLookupResult> lookup(const QString&) override { co_return ThumbnailLookupResult(answer); }
    void dropCached(const QString& file) override { dropped << file; }
    QCoro::Task<QImage> decodeOriginal(const QString& path, int side) override
    {
        ++originalsDecoded;
        co_return decodePictureFile(path, side);
    }
    void makeThumbnailLater(const QString& path) override { madeLater << path; }
};

// The thrown text, or nothing when the image loaded.
QCoro::Task<std::optional<QString>> loadFailureImageSources(LibraryThumbImage source, ThumbnailLookup* cache,
                                                            QImage* out)
{
    // A failure is turned into a value here, so tests can compare its text. Exceptions other than
    // PelError pass on to the waiting caller, and the output image is assigned only on success.
    try {
        *out = co_await loadLibraryThumbImage(source, *cache);
    } catch (const PelError& e) {
        co_return e.toString();
    }
    co_return std::nullopt;
}

class ImageSourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running without its files.
        ASSERT_TRUE(dir.isValid());
        picture = dir.filePath("photo.png");
        QImage img(400, 200, QImage::Format_RGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(picture));
        thumb = dir.filePath("thumb.png");
        // The thumbnail has its own size, 40 x 20 against 400 x 200, so the size of a loaded image
        // tells which file it came from.
        QImage small(40, 20, QImage::Format_RGB32);
        small.fill(Qt::blue);
        ASSERT_TRUE(small.save(thumb));
    }
    QTemporaryDir dir;
    QString picture, thumb;
    FakeThumbnails cache;
    QImage image;
};

TEST_F(ImageSourcesTest, CoverIsScaledToItsSide)
{
    const QImage img = loadCoverFileImage({picture, 100});
    // The longer side becomes 100: 400 x 200 times 0.25 is 100 x 50.
    EXPECT_EQ(img.size(), QSize(100, 50));
    EXPECT_EQ(loadCoverFileImage({picture, 1000}).size(), QSize(400, 200));  // never enlarged
    EXPECT_TRUE(loadCoverFileImage({dir.filePath("none.png"), 10}).isNull());
}

TEST_F(ImageSourcesTest, MissingFileFails)
{
    cache.answer.exists = false;
    EXPECT_EQ(QCoro::waitFor(loadFailureImageSources({"/m/gone.jpg", 96}, &cache, &image)),
              QString("/m/gone.jpg could not be found"));
}

TEST_F(ImageSourcesTest, CachedThumbnailIsUsed)
{
    cache.answer = {true, thumb, false};
    EXPECT_EQ(QCoro::waitFor(loadFailureImageSources({picture, 96}, &cache, &image)), std::nullopt);
    // Still 40 x 20 although 96 was asked for, so the thumbnail was used and not enlarged.
    EXPECT_EQ(image.size(), QSize(40, 20));
    EXPECT_EQ(cache.originalsDecoded, 0);
}

TEST_F(ImageSourcesTest, UndecodableThumbnailIsDroppedAndTheOriginalDecoded)
{
    const QString broken = dir.filePath("broken.png");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    // Closing writes out the buffered text before the loader opens the file.
    f.close();
    cache.answer = {true, broken, true};
    EXPECT_EQ(QCoro::waitFor(loadFailureImageSources({picture, 96}, &cache, &image)), std::nullopt);
    EXPECT_EQ(cache.dropped, QStringList{broken});
    EXPECT_EQ(cache.originalsDecoded, 1);
    // 96/400 = 0.24 and 200 * 0.24 = 48, which shows that the original was decoded.
    EXPECT_EQ(image.size(), QSize(96, 48));
    EXPECT_EQ(cache.madeLater, QStringList{picture});
}

}  // namespace
}  // namespace pel
