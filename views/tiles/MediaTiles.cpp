// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/tiles/MediaTiles.h"

#include "jobs/upkeep/PicturePreviewRules.h"

#include "core/types/Failures.h"
#include "core/work/PoolRun.h"
#include "media/pictures/PictureRenders.h"
#include "media/pictures/ThumbnailService.h"

#include <QFileInfo>
#include <QImageReader>

#include <cmath>

namespace pel::views {

namespace tiles {

// The outcome of one decode or one tile load; named outside an anonymous
// namespace because the pool's coroutine frames carry them.
struct TileDecode {
    QImage image;
    TileFailure failure = TileFailure::none;
};

// The outcome of a whole tile load, with the poster or render steps that can come before the
// decode. load() shares one with the scheduled coroutine, which fills it in.
struct TileRun {
    QImage image;
    TileFailure failure = TileFailure::none;
};

// What a pool decode hands back: the picture, and whether the thumbnail
// service should make it later under its key.
struct Decoded {
    TileDecode tile;
    bool makeLater = false;
    // Set as soon as a cached thumbnail is looked for, and read only when makeLater is true.
    QString key;
};

}  // namespace tiles

using tiles::TileDecode;
using tiles::TileRun;

namespace {

// The decoded images kept, in kilobytes.
constexpr int kImageCacheKb = 96 * 1024;

// Asks the reader for the picture's size first, so that `target` can choose from it, then has the
// reader scale while it decodes, so the caller does not have to hold the full picture and shrink
// it afterwards. An invalid or unchanged target leaves the full size; a file that cannot be read
// gives a null image.
QImage readScaled(const QString& file, const std::function<QSize(QSize)>& target)
{
    QImageReader reader(file);
    // Applies the orientation stored in the file, so that a photo taken sideways comes out
    // upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Some formats do not tell their size before they are decoded; those are read unscaled.
    if (size.isValid()) {
        const QSize want = target(size);
        if (want.isValid() && want != size)
            reader.setScaledSize(want);
    }
    return reader.read();
}

// The picture itself, through its cached thumbnail when it has one; a large
// picture without one gets one made for next time. Which pictures get one is
// the preview loader's rule, so tiles and previews agree.
TileDecode decodeLibraryThumbImage(const LibraryThumbImage& source, const QString& cacheFolder, bool* makeLater,
                                   QString* key)
{
    const QString& path = source.path;
    const QFileInfo info(path);
    // A missing file is told apart from an unreadable one here, because pictureProblemMessage
    // words the two differently.
    if (!info.exists())
        return {{}, TileFailure::notFound};
    // An empty folder means there is no thumbnail cache to use: nothing is looked up, and nothing
    // is asked for later.
    if (!cacheFolder.isEmpty() && info.isFile() && qualifiesForCachedPreview(path, info.size())) {
        *key = ThumbnailService::thumbnailKey(path, info.lastModified().toMSecsSinceEpoch(), info.size());
        if (const std::optional<QString> cached = ThumbnailService::findThumbnail(cacheFolder, *key, path)) {
            QImage image = decodeCoverFileImage({*cached, source.side});
            if (!image.isNull())
                return {std::move(image), TileFailure::none};
            // A cached thumbnail that does not decode is removed. The flow then goes on to decode
            // the picture itself and to ask for a new thumbnail.
            deletePreviewFile(*cached);
        }
        *makeLater = true;
    }
    QImage image = decodeCoverFileImage({path, source.side});
    if (image.isNull())
        return {{}, TileFailure::unreadable};
    return {std::move(image), TileFailure::none};
}

// When the decode fails, a second look at the disk picks the reason: a file that is gone gives
// notFound, one that is there gives the caller's `onFailure`.
QCoro::Task<TileDecode> decodeOnPool(CoverFileImage source, TileFailure onFailure)
{
    std::function<TileDecode()> work = [source, onFailure]() -> TileDecode {
        QImage image = decodeCoverFileImage(source);
        if (image.isNull())
            return {{}, QFileInfo::exists(source.filePath) ? onFailure : TileFailure::notFound};
        return {std::move(image), TileFailure::none};
    };
    const TileDecode decoded = co_await runInPool(std::move(work), pictureDecodePool());
    co_return decoded;
}

// Takes one of three ways: a video through its poster frame, an ffmpeg route through a rendered
// file, all else through the cached thumbnail or the picture itself. The video flag is tested
// first, so the route of a video request has no effect. Without the service that the first two
// need, the result is renderFailed.
QCoro::Task<TileRun> runTile(TileImages::Services services, TileImageRequest request, std::function<bool()> wanted)
{
    TileRun out;
    if (request.video) {
        std::optional<QString> poster;
        if (services.videos)
            poster = co_await services.videos->thumbnailFor(request.path, true);
        if (!poster) {
            out.failure = TileFailure::renderFailed;
            co_return out;
        }
        const CoverFileImage frame{*poster, request.side};
        const TileDecode d = co_await decodeOnPool(frame, TileFailure::unreadable);
        out.image = d.image;
        // A decode failure speaks of the poster file, not of the video, so notFound and unreadable
        // both become renderFailed.
        out.failure = d.failure == TileFailure::none ? TileFailure::none : TileFailure::renderFailed;
        co_return out;
    }
    if (request.route == PictureRoute::ffmpeg) {
        std::optional<QString> rendered;
        if (services.renders)
            rendered = co_await services.renders->thumbnailFor(request.path, PictureRendition::thumb, true, wanted);
        if (!rendered) {
            out.failure = TileFailure::renderFailed;
            co_return out;
        }
        const CoverFileImage render{*rendered, request.side};
        const TileDecode d = co_await decodeOnPool(render, TileFailure::renderFailed);
        out.image = d.image;
        out.failure = d.failure;
        co_return out;
    }
    // The decode can outlast the thumbnail service (a page closed meanwhile).
    const QPointer<ThumbnailService> thumbnails(services.thumbnails);
    // The folder is read before the work goes to the pool, so the worker gets a plain string and
    // does not touch the service from another thread.
    QString folder;
    if (thumbnails)
        if (const std::optional<QString> f = thumbnails->cacheFolder())
            folder = *f;
    const LibraryThumbImage source{request.path, request.side};
    using tiles::Decoded;
    std::function<Decoded()> work = [source, folder]() {
        Decoded d;
        d.tile = decodeLibraryThumbImage(source, folder, &d.makeLater, &d.key);
        return d;
    };
    const Decoded decoded = co_await runInPool(std::move(work), pictureDecodePool());
    // A picture the service could not shrink before is not asked for again.
    if (decoded.makeLater && thumbnails && !thumbnails->hasFailed(decoded.key))
        thumbnails->enqueueThumbnail(source.path);
    out.image = decoded.tile.image;
    out.failure = decoded.tile.failure;
    co_return out;
}

// Fits runTile to the QImage coroutine that scheduleTileLoad takes. That return type has no room
// for a failure, so the reason travels through `outcome`, which load() reads after the wait.
QCoro::Task<QImage> scheduledTile(TileImages::Services services, TileImageRequest request, std::function<bool()> wanted,
                                  std::shared_ptr<TileRun> outcome)
{
    const TileRun run = co_await runTile(services, request, wanted);
    outcome->image = run.image;
    outcome->failure = run.failure;
    co_return run.image;
}

}  // namespace

PictureRoute pictureRouteFor(const QString& kind, const QString& path)
{
    if (kind != QLatin1String("Image"))
        return PictureRoute::none;
    // The sets hold lower-case endings with their dot, so the lookup relies on fileExtensionOf
    // giving that form: ".jpg" is builtIn, ".heic" is ffmpeg, ".svg" is none.
    const QString ext = fileExtensionOf(path);
    static const QSet<QString> builtIn{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                       QStringLiteral(".gif"), QStringLiteral(".bmp"),  QStringLiteral(".webp"),
                                       QStringLiteral(".ico")};
    static const QSet<QString> rendered{QStringLiteral(".tif"), QStringLiteral(".tiff"), QStringLiteral(".avif"),
                                        QStringLiteral(".heic"), QStringLiteral(".heif")};
    if (builtIn.contains(ext))
        return PictureRoute::builtIn;
    if (rendered.contains(ext))
        return PictureRoute::ffmpeg;
    return PictureRoute::none;
}

QString pictureProblemMessage(bool fileExists)
{
    return fileExists ? QStringLiteral(
                            "This picture could not be read. The file may be damaged, or not be a picture "
                            "at all.")
                      : QStringLiteral(
                            "This picture could not be found. It may have been moved, or its drive may "
                            "not be connected.");
}

int thumbnailDecodeSide(double shownSide, double devicePixelRatio)
{
    // Rounded, not cut: 33.3 at a ratio of 1.5 is 49.95 and gives 50. The floor of 1 keeps a zero
    // side from reaching the decoder.
    return std::max(1, int(std::lround(shownSide * devicePixelRatio)));
}

QString CoverFileImage::toString() const
{
    return QStringLiteral("CoverFileImage(\"") + filePath + QStringLiteral("\", side: ") + QString::number(side) + u')';
}

QString LibraryThumbImage::toString() const
{
    return QStringLiteral("LibraryThumbImage(\"") + path + QStringLiteral("\", side: ") + QString::number(side) + u')';
}

QImage decodeCoverFileImage(const CoverFileImage& source)
{
    const int side = source.side;
    return readScaled(source.filePath, [side](QSize size) { return previewDecodeSize(size, side); });
}

QImage decodePictureWithin(const QString& file, int width, int height)
{
    // A box side of zero or less means no limit. A picture of 4000x3000 in a box of 1000x1000 is
    // read at 1000x750; one that already fits keeps its size.
    return readScaled(file, [width, height](QSize size) {
        if (width <= 0 || height <= 0 || (size.width() <= width && size.height() <= height))
            return size;
        return size.scaled(width, height, Qt::KeepAspectRatio);
    });
}

ThumbnailStackLayout thumbnailStackLayout(int itemCount, double side)
{
    ThumbnailStackLayout out;
    out.height = side;
    const int n = std::min(itemCount, 3);
    // Below two items there are no cards at all, just the size of one tile, and ThumbnailStack
    // paints nothing.
    if (n < 2) {
        out.width = side;
        return out;
    }
    // Runs backwards so that item 0 is painted last and lies on top, unturned. Three items at a
    // side of 36 give x 15.84, 7.92 and 0, and a width of 51.84.
    for (int i = n - 1; i >= 0; --i) {
        const double angle = i == 0 ? 0.0 : (i % 2 == 1 ? 0.07 : -0.05);
        out.cards.append({i * 0.22 * side, angle});
        out.items.append(i);
    }
    out.width = (n - 1) * 0.22 * side + side;
    return out;
}

void HoverFrameCycle::setFrames(QStringList frames)
{
    m_frames = std::move(frames);
    // A shorter list can leave the index past its end; it then starts again at the first frame.
    if (m_index >= m_frames.size())
        m_index = 0;
}

// The frames stay, so the next hover can step through them without a new request.
void HoverFrameCycle::leave()
{
    m_hovering = false;
    m_index = 0;
}

void HoverFrameCycle::advance()
{
    if (m_frames.size() >= 2)
        m_index = (m_index + 1) % int(m_frames.size());
}

std::optional<QString> HoverFrameCycle::shown(const std::optional<QString>& poster) const
{
    // Without a poster nothing is shown, even while hovering: a frame takes the place of a poster
    // but does not replace a missing one.
    if (!poster)
        return std::nullopt;
    if (m_hovering && !m_frames.isEmpty())
        return m_frames[std::min(m_index, int(m_frames.size()) - 1)];
    return poster;
}

HoverFrameRequests::HoverFrameRequests(HoverFrameSource source, QObject* parent)
    : QObject(parent), m_source(std::move(source))
{}

// Each request that is not already pending is answered through framesReady. Without a source, or
// for a path that is not a video, the empty answer is sent before this returns, so listeners must
// be connected beforehand.
void HoverFrameRequests::request(const QString& path)
{
    if (m_pending.contains(path))
        return;
    if (!m_source || !isVideoFile(path)) {
        emit framesReady(path, {});
        return;
    }
    // Marked before run() is called, because the coroutine starts at once and may even finish
    // inside the call; its remove has to come after this insert.
    m_pending.insert(path);
    ++m_runs;
    run(QPointer<HoverFrameRequests>(this), m_source, path);
}

// Static, with copies of all it needs, since the object may be destroyed while the source works. A
// source that throws counts as one without frames, so the listeners still get an answer.
QCoro::Task<> HoverFrameRequests::run(QPointer<HoverFrameRequests> self, HoverFrameSource source, QString path)
{
    QStringList frames;
    try {
        frames = co_await source(path);
    } catch (const std::exception&) {
        frames.clear();
    }
    if (!self)
        co_return;
    // Removed before the signal, so that a slot asking for the same path again starts a new run.
    self->m_pending.remove(path);
    emit self->framesReady(path, frames);
}

TileImages::TileImages(Services services, QObject* parent) : QObject(parent), m_services(services)
{
    // The unit is kilobytes, the same as the cost worked out in finish().
    m_images.setMaxCost(kImageCacheKb);
}

QString TileImages::keyOf(const TileImageRequest& r)
{
    // Each field takes part, so one path at two sizes has two images and two states. The picture
    // a.jpg at side 72 on the builtIn route has the key "a.jpg|72|1|p".
    return r.path + u'|' + QString::number(r.side) + u'|' + QString::number(int(r.route)) + (r.video ? u'v' : u'p');
}

// Made to be called while painting: it answers from the cache or starts a load and returns
// nothing, and imageReady tells when to ask again. A request that is loading or has failed starts
// no new load.
std::optional<QImage> TileImages::image(const TileImageRequest& request)
{
    const QString key = keyOf(request);
    if (const QImage* found = m_images.object(key))
        return *found;
    Entry& e = m_entries[key];
    if (e.state == TileImageState::none || (e.state == TileImageState::ready)) {
        // A ready image that the cache let go of is decoded again.
        e.state = TileImageState::loading;
        e.failure = TileFailure::none;
        ++m_started;
        ++m_running;
        // State and counters are set before this call, because the load may finish inside it. The
        // entry reference is not used afterwards: a slot of imageReady may add entries and so move
        // the others.
        load(QPointer<TileImages>(this), m_services, request);
    }
    return std::nullopt;
}

TileImageState TileImages::state(const TileImageRequest& request) const
{
    // value() adds no entry, so a request that was not made before reads as `none`.
    return m_entries.value(keyOf(request)).state;
}

TileFailure TileImages::failure(const TileImageRequest& request) const
{
    return m_entries.value(keyOf(request)).failure;
}

void TileImages::hold(const QString& path)
{
    if (m_services.thumbnails)
        m_services.thumbnails->requestTile(path);
    else
        m_held[path] += 1;
}

void TileImages::release(const QString& path)
{
    if (m_services.thumbnails) {
        m_services.thumbnails->releaseTile(path);
        return;
    }
    // Two holds and one release leave the path held; a release without a hold changes nothing.
    const auto it = m_held.find(path);
    if (it != m_held.end() && --*it <= 0)
        m_held.erase(it);
}

bool TileImages::held(const QString& path) const
{
    return m_services.thumbnails ? m_services.thumbnails->isTileWanted(path) : m_held.contains(path);
}

QCoro::Task<> TileImages::load(QPointer<TileImages> self, Services services, TileImageRequest request)
{
    const QPointer<ThumbnailService> thumbnails(services.thumbnails);
    const QString path = request.path;
    // Without a thumbnail service, or once it is gone, each path counts as wanted and no load is
    // skipped for being out of sight.
    const std::function<bool()> wanted = [thumbnails, path] { return !thumbnails || thumbnails->isTileWanted(path); };
    TileRun run;
    try {
        if (thumbnails) {
            // The shared result travels through the scheduled load: the image
            // it returns is a stand-in, the run holds the real outcome.
            auto outcome = std::make_shared<TileRun>();
            // This lambda is no coroutine itself: it passes copies into scheduledTile's frame, so
            // a running load does not depend on the lambda staying alive.
            std::function<QCoro::Task<QImage>()> start = [services, request, wanted, outcome]() {
                return scheduledTile(services, request, wanted, outcome);
            };
            co_await thumbnails->scheduleTileLoad(path, start);
            run = *outcome;
        } else {
            run = co_await runTile(services, request, wanted);
        }
    } catch (const Cancelled&) {
        // Kept apart from the general handler below, so that a cancelled load is not marked as
        // failed for good.
        run.failure = TileFailure::dropped;
    } catch (const std::exception&) {
        run.failure = TileFailure::unreadable;
    }
    if (!self)
        co_return;
    self->finish(request, run.image, run.failure);
}

void TileImages::finish(const TileImageRequest& request, QImage image, TileFailure failure)
{
    --m_running;
    const QString key = keyOf(request);
    Entry& e = m_entries[key];
    if (image.isNull()) {
        // A dropped load is tried again the next time a tile asks.
        e.state = failure == TileFailure::dropped ? TileImageState::none : TileImageState::failed;
        // A null image that came without a reason still gets one, so a failed entry does not
        // report `none`.
        e.failure = failure == TileFailure::none ? TileFailure::unreadable : failure;
    } else {
        e.state = TileImageState::ready;
        e.failure = TileFailure::none;
        // In kilobytes and at least 1: an image of 300x300 at four bytes per pixel has 360000
        // bytes and costs 351.
        const int cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
        m_images.insert(key, new QImage(std::move(image)), cost);
    }
    // Sent after failures too, so that tiles can show the broken picture; after a dropped load the
    // repaint it causes is what asks again.
    emit imageReady(request.path);
}

}  // namespace pel::views
