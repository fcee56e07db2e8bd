// SPDX-License-Identifier: GPL-3.0-or-later
// The picture controls: which route a file takes, the stack of a folder, the
// hover frames of a video, and the tile images loaded off the interface
// thread through the real thumbnail service from real picture files.

#include "views/tiles/MediaTiles.h"
#include "views/tiles/ui/MediaTileViews.h"

#include "core/theme/AppPalette.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"
#include "media/pictures/ThumbnailService.h"
#include "tests/support/TestSupport.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEnterEvent>
#include <QFuture>
#include <QPromise>
#include <QImage>
#include <QLabel>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace pel::views {
namespace {

// Paints the whole picture in one flat colour, so a test can recognise it in a grab by colour
// alone. The wall test below looks for the same 200, 80, 40, so the two places have to change
// together. The format is passed separately from the name, so callers that want a JPG give both
// the extension and "JPG".
QString writePicture(const test::TempDir& dir, const QString& name, QSize size, const char* format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    const QString path = dir.filePath(name);
    image.save(path, format);
    return path;
}

TEST(MediaTiles, RoutesOfKindsAndExtensions)
{
    struct Case {
        const char* kind;
        const char* path;
        PictureRoute route;
    };
    // Kind and extension both have to fit: a .heic goes to ffmpeg as an Image but to none as a
    // HomeVideo. The .JPG row shows that capitals make no difference, and a name without an
    // extension ends at none.
    const Case cases[] = {
        {"Image", "/p/a.JPG", PictureRoute::builtIn},  {"Image", "/p/a.webp", PictureRoute::builtIn},
        {"Image", "/p/a.ico", PictureRoute::builtIn},  {"Image", "/p/a.heic", PictureRoute::ffmpeg},
        {"Image", "/p/a.tiff", PictureRoute::ffmpeg},  {"Image", "/p/a.avif", PictureRoute::ffmpeg},
        {"Image", "/p/a.psd", PictureRoute::none},     {"HomeVideo", "/p/a.png", PictureRoute::none},
        {"HomeVideo", "/p/a.mp4", PictureRoute::none}, {"Image", "/p/noext", PictureRoute::none},
        {"Other", "/p/a.tif", PictureRoute::none},     {"HomeVideo", "/p/a.heic", PictureRoute::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureRouteFor(QString::fromLatin1(c.kind), QString::fromLatin1(c.path)), c.route) << c.path;
    // The decode side is the shown side times the pixel ratio: 48 * 1.5 = 72. A side of 0 would
    // give 0, which is raised to 1 so that a decode is not asked for at no size.
    EXPECT_EQ(thumbnailDecodeSide(48, 1.5), 72);
    EXPECT_EQ(thumbnailDecodeSide(0, 2), 1);
}

TEST(MediaTiles, ImageSourcesTextForms)
{
    // The extra parentheses around the braces are needed: the preprocessor does not treat braces
    // as grouping, so the comma inside them would split the macro's arguments.
    EXPECT_EQ((CoverFileImage{QStringLiteral("/p/c.jpg"), 300}).toString(), "CoverFileImage(\"/p/c.jpg\", side: 300)");
    EXPECT_EQ((LibraryThumbImage{QStringLiteral("/p/a.png"), 96}).toString(),
              "LibraryThumbImage(\"/p/a.png\", side: 96)");
}

TEST(MediaTiles, AFolderStackFansOutAtMostThreeCards)
{
    const double a = 36;
    // A single item needs no fan, so there are no cards to place and the area stays the plain
    // square of side 36.
    const ThumbnailStackLayout one = thumbnailStackLayout(1, a);
    EXPECT_TRUE(one.cards.isEmpty());
    EXPECT_DOUBLE_EQ(one.width, a);
    EXPECT_DOUBLE_EQ(one.height, a);

    // Five items still give three cards. Each card behind the front one adds 0.22 of the side to
    // the width: 36 + 2 * 0.22 * 36 = 51.84, which is the 1.44 checked here.
    const ThumbnailStackLayout five = thumbnailStackLayout(5, a);
    ASSERT_EQ(five.cards.size(), 3);
    EXPECT_DOUBLE_EQ(five.width, 1.44 * a);
    // Painted from the last to the first, so the first lies on top.
    EXPECT_EQ(five.items, (QList<int>{2, 1, 0}));
    // The cards are in paint order, so index 0 is the one at the back (item 2). It is tilted and
    // sits farthest along, at 2 * 0.22 * 36 = 15.84, while the front card at index 2 lies
    // straight.
    EXPECT_DOUBLE_EQ(five.cards[0].angle, -0.05);
    EXPECT_DOUBLE_EQ(five.cards[1].angle, 0.07);
    EXPECT_DOUBLE_EQ(five.cards[2].angle, 0.0);
    EXPECT_DOUBLE_EQ(five.cards[0].x, 2 * 0.22 * a);

    // With two items there is one step of offset, so the width is 1.22 * 36 = 43.92.
    const ThumbnailStackLayout two = thumbnailStackLayout(2, a);
    EXPECT_EQ(two.cards.size(), 2);
    EXPECT_DOUBLE_EQ(two.width, 1.22 * a);
}

TEST(MediaTiles, HoverFramesCycleOnlyWithTwoOrMoreAndStartOverOnEntry)
{
    // One frame is enough to replace the poster on hover but not to cycle. Without a poster the
    // frame is not used either, even though the pointer is inside.
    HoverFrameCycle single;
    single.setFrames({QStringLiteral("/f1.jpg")});
    single.enter();
    EXPECT_FALSE(single.cycles());
    EXPECT_EQ(single.shown(QStringLiteral("/poster.jpg")), QStringLiteral("/f1.jpg"));
    EXPECT_EQ(single.shown(std::nullopt), std::nullopt);  // no poster: the fallback icon

    HoverFrameCycle four;
    four.setFrames({QStringLiteral("/1"), QStringLiteral("/2"), QStringLiteral("/3"), QStringLiteral("/4")});
    // Frames are set but the pointer has not entered yet, so the poster still wins.
    EXPECT_EQ(four.shown(QStringLiteral("/poster")), QStringLiteral("/poster"));
    four.enter();
    EXPECT_TRUE(four.cycles());
    // Entry starts at index 0, so three steps reach index 3, the last of the four frames.
    for (int i = 0; i < 3; ++i)
        four.advance();
    EXPECT_EQ(four.index(), 3);
    four.advance();
    EXPECT_EQ(four.index(), 0);  // wraps after the last
    // Moves away from frame 0 again (0 to 3), so the reset checked after leave() is a real change
    // and not a value that was already there.
    four.advance();
    four.advance();
    four.advance();
    four.leave();
    EXPECT_EQ(four.index(), 0);
    // A second entry begins with the first frame rather than where the last hover stopped.
    four.enter();
    EXPECT_EQ(four.shown(QStringLiteral("/poster")), QStringLiteral("/1"));
}

// The source is held open by a promise the test controls, so a second request can be made while
// the first run is surely still going. Counting the runs and the answers then shows whether the
// two were joined.
TEST(MediaTiles, HoverFrameRequestsForOnePathShareOneRun)
{
    int calls = 0;
    auto release = std::make_shared<QPromise<QStringList>>();
    release->start();
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine's own
    // frame. The future is therefore copied into a local before the wait, and after the wait that
    // local is the sole thing read.
    HoverFrameSource source = [&calls, release](QString) -> QCoro::Task<QStringList> {
        ++calls;
        QFuture<QStringList> f = release->future();
        co_await f;
        co_return f.result();
    };
    HoverFrameRequests requests(source);
    QList<QPair<QString, QStringList>> answers;
    QObject::connect(&requests, &HoverFrameRequests::framesReady, [&](const QString& p, const QStringList& f) {
        answers.append({p, f});
    });
    requests.request(QStringLiteral("/v/clip.mp4"));
    requests.request(QStringLiteral("/v/clip.mp4"));
    EXPECT_TRUE(requests.pending(QStringLiteral("/v/clip.mp4")));
    // Not a video: an empty list at once, no run.
    requests.request(QStringLiteral("/v/photo.jpg"));
    // The clip's run is still blocked on the promise, so the one answer so far belongs to the
    // photo. It arrived during the call itself, as the event loop has not run in between.
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers[0].second.isEmpty());
    // Lets the blocked run end. The coroutine is resumed from the event loop, so the answer has to
    // be waited for. Two requests for the clip add one answer, which takes the count from 1 to 2.
    release->addResult(QStringList{QStringLiteral("/f1"), QStringLiteral("/f2")});
    release->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 5000));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answers[1].second.size(), 2);
    EXPECT_FALSE(requests.pending(QStringLiteral("/v/clip.mp4")));
}

// Members are destroyed in reverse order, so their order here matters. The images go first, as
// they point at the thumbnail service, then the service, whose setup reads dir through this, then
// the folder, and the drain runs last.
struct TileFixture : ::testing::Test {
    void SetUp() override
    {
        // The theme is shared by the whole process and the wall test switches it to light and
        // back, so each test sets the dark palette for itself.
        KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));
    }
    // Destroyed last: the thumbnail service ends the loads still waiting in it
    // from the event loop, and those frames must run out before the test ends.
    struct DrainAtEnd {
        ~DrainAtEnd() { test::drainPendingWork(); }
    } drainAtEnd;
    test::TempDir dir;
    // The service works inside the temporary folder: its data goes under appdata, which is where
    // the cached-copy test looks for files.
    ThumbnailService thumbnails{ThumbnailService::Setup{
        [this]() -> std::optional<QString> { return dir.filePath(QStringLiteral("appdata")); },
        [] { return QDateTime::currentDateTime(); },
        [](QString) -> QCoro::Task<bool> { co_return true; },
    }};
    TileImages images{TileImages::Services{&thumbnails, nullptr, nullptr}};
};

TEST_F(TileFixture, APictureIsDecodedAtItsShownSizeOnlyWhileATileHoldsIt)
{
    const QString picture = writePicture(dir, QStringLiteral("wide.png"), QSize(800, 400));
    // Asks for a shorter side of 60 pixels. The same request value is used for each call below, so
    // image() and state() speak of one load.
    TileImageRequest r{picture, PictureRoute::builtIn, false, 60};
    // The first call has nothing to return yet, but it is also what starts the load.
    EXPECT_EQ(images.image(r), std::nullopt);
    EXPECT_EQ(images.state(r), TileImageState::loading);
    // Nobody holds it: the load waits in the thumbnail service.
    test::drainPendingWork();
    EXPECT_EQ(images.state(r), TileImageState::loading);
    EXPECT_EQ(images.image(r), std::nullopt);
    EXPECT_EQ(images.loadsStarted(), 1);  // asking again starts nothing

    // Holding the path is what lets the waiting load go ahead. It is paired with the release at
    // the end of the test.
    images.hold(picture);
    ASSERT_TRUE(QTest::qWaitFor([&] { return images.state(r) == TileImageState::ready; }, 5000));
    const std::optional<QImage> image = images.image(r);
    ASSERT_TRUE(image);
    // The 800 by 400 picture is scaled by 60 / 400 = 0.15, which makes the longer side 800 * 0.15
    // = 120.
    EXPECT_EQ(image->height(), 60);  // the shorter side
    EXPECT_EQ(image->width(), 120);
    images.release(picture);
}

TEST_F(TileFixture, MissingAndUnreadablePicturesSayWhy)
{
    const QString missing = dir.filePath(QStringLiteral("gone.png"));
    const QString damaged = dir.write(QStringLiteral("damaged.png"), QByteArray("not a picture at all"));
    PictureThumbnail gone({&images, nullptr, nullptr}, missing, PictureRoute::builtIn, {}, 48);
    PictureThumbnail bad({&images, nullptr, nullptr}, damaged, PictureRoute::builtIn, {}, 48);
    gone.resize(48, 48);
    bad.resize(48, 48);
    // The widgets are not shown on screen, so grab() is what makes them paint. The poll below
    // paints again on every round, so showing() is read right after a fresh paint.
    gone.grab();
    bad.grab();
    const auto settled = [&] {
        gone.grab();
        bad.grab();
        return gone.showing() == QLatin1String("problem") && bad.showing() == QLatin1String("problem");
    };
    ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
    // One file does not exist and the other exists but holds plain text, and the tooltip has to
    // tell the two apart.
    EXPECT_EQ(gone.toolTipText(),
              "This picture could not be found. It may have been moved, or its drive may not be connected.");
    EXPECT_EQ(bad.toolTipText(),
              "This picture could not be read. The file may be damaged, or not be a picture at all.");

    // The icon starts out with a general message and finds the cause later, so the test waits for
    // the message to change before it compares.
    PictureProblemIcon icon(missing, 24);
    ASSERT_TRUE(QTest::qWaitFor([&] { return icon.message() != kPictureNotShown; }, 5000));
    EXPECT_EQ(icon.toolTip(), pictureProblemMessage(false));
}

// Noise does not compress, so the PNG stays above the cached-copy limit.
QImage noise(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // A fixed start value gives the same picture, and so about the same file size, on every run.
    quint32 x = 12345;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int i = 0; i < w; ++i) {
            // Unsigned arithmetic wraps at 32 bits by definition, which this generator relies on.
            x = x * 1664525u + 1013904223u;
            // Uses the upper 24 bits as the colour. The low 8 bits of such a generator repeat
            // within 256 steps, and a pattern like that would compress. The top byte is set to
            // opaque.
            line[i] = 0xFF000000u | (x >> 8);
        }
    }
    return image;
}

TEST_F(TileFixture, LargePicturesGetACachedCopyThatLaterTilesUse)
{
    // Lists the cached copies on disk. The list is also empty when the folder has not been created
    // yet.
    const auto cached = [this] {
        return QDir(dir.filePath(QStringLiteral("appdata/cache/picture_thumbs")))
            .entryList({QStringLiteral("*.jpg"), QStringLiteral("*.png")}, QDir::Files);
    };
    // Each load through fresh tile images, so that none comes from memory.
    const auto load = [this](const QString& path, int side) -> std::optional<QImage> {
        TileImages fresh{TileImages::Services{&thumbnails, nullptr, nullptr}};
        const TileImageRequest r{path, PictureRoute::builtIn, false, side};
        fresh.hold(path);
        fresh.image(r);
        // Waits for the end of loading, not for success, so a picture that fails comes back as an
        // empty optional. EXPECT is used because ASSERT returns without a value and this lambda
        // has to return one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return fresh.state(r) != TileImageState::loading; }, 10000));
        std::optional<QImage> image = fresh.image(r);
        fresh.release(path);
        return image;
    };
    // The cached copy is made after the original has been handed out, so files are counted only
    // once the service has gone idle.
    const auto settled = [this] { return QTest::qWaitFor([this] { return !thumbnails.busy(); }, 10000); };

    // Small: the original, and no cached copy is asked for.
    const QString small = writePicture(dir, QStringLiteral("small.png"), QSize(40, 30));
    // Scaled to a shorter side of 20: 40 * 20 / 30 = 26.67, rounded to 27.
    ASSERT_EQ(load(small, 20)->size(), QSize(27, 20));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(cached().isEmpty());

    // Large, with a capital extension: the original first, then a cached copy
    // that the next tile decodes instead (its size gives it away).
    const QString big = dir.filePath(QStringLiteral("Big.PNG"));
    ASSERT_TRUE(noise(1200, 800).save(big, "PNG"));
    // Checks the premise of this part: a file at or below this size would not exercise the cached
    // copy.
    ASSERT_GT(QFileInfo(big).size(), 262144);
    // The side of 2000 is larger than the picture, which is not enlarged, so the returned size
    // shows which file was decoded. The original gives 1200 by 800. The copy has a shorter side of
    // 480, and 1200 * 480 / 800 = 720.
    EXPECT_EQ(load(big, 2000)->size(), QSize(1200, 800));
    ASSERT_TRUE(settled());
    ASSERT_EQ(cached().size(), 1);
    EXPECT_EQ(load(big, 2000)->size(), QSize(720, 480));

    // A damaged cached copy goes, the original is shown, a new copy is made.
    const QString copy = dir.filePath(QStringLiteral("appdata/cache/picture_thumbs/") + cached().first());
    {
        // The inner block closes the file, and so writes it out, before the next load reads it.
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a picture");
    }
    EXPECT_EQ(load(big, 2000)->size(), QSize(1200, 800));
    ASSERT_TRUE(settled());
    // The junk written above is 13 bytes long, so more than 100 bytes under the same name means a
    // new copy has taken its place.
    EXPECT_GT(QFileInfo(copy).size(), 100);
    EXPECT_EQ(load(big, 2000)->size(), QSize(720, 480));

    // A large picture the service could not shrink is not queued again.
    const QString broken = dir.write(QStringLiteral("broken.jpg"), QByteArray(300000, 'x'));
    EXPECT_EQ(load(broken, 100), std::nullopt);
    ASSERT_TRUE(settled());
    // The key is built from path, time of change and size, the same values the service sees as
    // long as the file is left alone between the two steps.
    const QString key = ThumbnailService::thumbnailKey(broken, QFileInfo(broken).lastModified().toMSecsSinceEpoch(),
                                                       QFileInfo(broken).size());
    EXPECT_TRUE(thumbnails.hasFailed(key));
    EXPECT_EQ(load(broken, 100), std::nullopt);
    // Checked without waiting first: a newly queued job would still show as busy here.
    EXPECT_FALSE(thumbnails.busy());
}

TEST_F(TileFixture, AWallOfAThousandTilesHoldsOnlyWhatIsOnScreen)
{
    QStandardItemModel model;
    QStringList paths;
    for (int i = 0; i < 6; ++i)
        paths << writePicture(dir, QStringLiteral("p%1.jpg").arg(i), QSize(320, 240), "JPG");
    for (int i = 0; i < 1000; ++i) {
        auto* item = new QStandardItem(QStringLiteral("Picture %1").arg(i));
        // Rows 0 to 5 point at real files. Later rows get a suffix, so row 7 asks for
        // p1.jpg.7.jpg, which does not exist. Every row thus has its own path, and the number of
        // held paths can stand for the number of tiles.
        item->setData(paths[i % paths.size()] + (i < 6 ? QString() : QStringLiteral(".%1.jpg").arg(i)),
                      MediaTilePathRole);
        item->setData(QStringLiteral("Image"), MediaTileKindRole);
        model.appendRow(item);
    }
    MediaTileWall wall(&images, 96);
    wall.setModel(&model);
    wall.resize(640, 360);
    wall.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wall));
    // repaint() paints at once instead of queuing an update, so the held paths can be read on the
    // next line.
    wall.viewport()->repaint();
    const qsizetype onScreen = wall.heldPaths().size();
    EXPECT_GT(onScreen, 6);
    EXPECT_LT(onScreen, 100);
    // The first tiles are real pictures and arrive.
    TileImageRequest first{paths[0], PictureRoute::builtIn, false,
                           thumbnailDecodeSide(uiScaleOf(&wall).dimension(96), wall.devicePixelRatioF())};
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            wall.viewport()->repaint();
            return images.state(first) == TileImageState::ready;
        },
        5000));
    // Tiles are copied from made pixmaps: the first shows its picture, a
    // failed one its placeholder, in the colours of the theme now in use.
    const QModelIndex firstTile = model.index(0, 0), missingTile = model.index(7, 0);
    const QRect firstRect = wall.visualRect(firstTile), missingRect = wall.visualRect(missingTile);
    // One point lies inside the first tile's picture, the other towards a corner of the
    // placeholder, clear of its middle.
    const QPoint inPicture(firstRect.center().x(), firstRect.top() + 30);
    const QPoint inPlaceholderCorner(missingRect.center().x() - 40, missingRect.top() + 12);
    // Adds up the differences of the three channels. JPG is lossy, so the colour comes back close
    // to 200, 80, 40 and not exact.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return near(wall.viewport()->grab().toImage().pixelColor(inPicture), QColor(200, 80, 40)); }, 5000))
        << wall.viewport()->grab().toImage().pixelColor(inPicture).name().toStdString();
    const QColor darkFill = wall.viewport()->grab().toImage().pixelColor(inPlaceholderCorner);
    // No model or size change happens here, so a different colour can come only from tiles made
    // anew for the light theme. The dark palette is put back afterwards.
    KitTheme::current().apply(buildAppPalette({}, Brightness::Light), effectiveAccentSwatch({}));
    EXPECT_NE(wall.viewport()->grab().toImage().pixelColor(inPlaceholderCorner), darkFill);
    KitTheme::current().apply(buildAppPalette({}, Brightness::Dark), effectiveAccentSwatch({}));

    wall.scrollToBottom();
    wall.viewport()->repaint();
    // Scrolling away must give up the hold in the wall and the wish in the service alike, or the
    // loads of a long wall would pile up.
    EXPECT_FALSE(wall.heldPaths().contains(paths[0]));
    EXPECT_FALSE(thumbnails.isTileWanted(paths[0]));
    EXPECT_LT(wall.heldPaths().size(), 100);
}

TEST_F(TileFixture, VideoPostersFramesAndTheViewerFallBack)
{
    int asked = 0;
    // Answers with no frames, so the hover below is real but has nothing to cycle through.
    HoverFrameRequests frames([&asked](QString) -> QCoro::Task<QStringList> {
        ++asked;
        co_return QStringList{};
    });
    VideoHoverThumbnail video({&images, &frames, nullptr}, dir.filePath(QStringLiteral("clip.mp4")), {}, 48);
    video.resize(48, 48);
    // Enter and leave events are sent by hand, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&video, &enter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 5000));
    EXPECT_TRUE(video.cycle().hovering());
    EXPECT_FALSE(video.timerRunning());
    EXPECT_EQ(video.showing(), QStringLiteral("fallback"));  // no video service: no poster
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&video, &leave);
    EXPECT_FALSE(video.cycle().hovering());

    PictureViewer psd({&images, nullptr, nullptr}, QStringLiteral("/p/layers.psd"));
    // The label is found by its object name, so that name is part of what this test fixes.
    auto* text = psd.findChild<QLabel*>(QStringLiteral("picture-viewer-unsupported"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "This picture format cannot be shown in PEL yet.");
    PicturePreview none({&images, nullptr, nullptr}, QStringLiteral("Image"), QStringLiteral("/p/layers.psd"));
    // A preview with nothing to show shrinks to no size, so it takes up no room in a layout.
    EXPECT_EQ(none.maximumSize(), QSize(0, 0));

    PosterTile empty(std::nullopt, {}, {}, 120);
    EXPECT_TRUE(empty.showsPlaceholder());
    const QString notPicture = dir.write(QStringLiteral("poster.jpg"), QByteArray("junk"));
    PosterTile broken(notPicture, {}, {}, 120);
    // The placeholder shows for a poster that failed, so the test waits until the load has settled
    // before it checks for one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return broken.settledOnce(); }, 5000));
    EXPECT_TRUE(broken.showsPlaceholder());
    const QString real = writePicture(dir, QStringLiteral("real.png"), QSize(400, 600));
    PosterTile poster(real, {}, {}, 120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return poster.settledOnce(); }, 5000));
    EXPECT_FALSE(poster.showsPlaceholder());
    // A screen that moves on to another poster reuses its tile.
    poster.setPoster(std::nullopt);
    EXPECT_TRUE(poster.showsPlaceholder());
    // Goes from a failed poster to a good one and back, so neither the old failure nor the old
    // picture may stick to the tile.
    broken.setPoster(real);
    ASSERT_TRUE(QTest::qWaitFor([&] { return broken.settledOnce() && !broken.showsPlaceholder(); }, 5000));
    broken.setPoster(notPicture);
    ASSERT_TRUE(QTest::qWaitFor([&] { return broken.settledOnce(); }, 5000));
    EXPECT_TRUE(broken.showsPlaceholder()) << "a poster file that fails shows the placeholder, not the last one";

    DecodedPictureView full(real, PictureViewer::kMaxSide, PictureViewer::kMaxSide, 12);
    // Stops on either result, so a failed load is reported at once by the next check and not after
    // the full wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return full.loaded() || full.failed(); }, 5000));
    EXPECT_TRUE(full.loaded());
}

}  // namespace
}  // namespace pel::views
