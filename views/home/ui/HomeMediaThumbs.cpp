// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/home/ui/HomeMediaThumbs.h"

#include "media/analysis/HoverFrames.h"

#include "core/work/PoolRun.h"
#include "media/pictures/PictureRenders.h"
#include "views/tiles/ui/MediaTileViews.h"
#include "views/home/HomeMediaModel.h"

namespace pel::home {

// Serves stills and video hover frames to several painting clients and tracks which files each one
// shows. While painting, a client asks for images, which also marks each path as wanted; ending
// its frame then drops the paths it no longer painted. A path is held in the shared tile loader
// while at least one client shows it. Hover stills are requested on first use and read in the
// pool, and imageReady reports them like any other picture.
HomeMediaThumbs::HomeMediaThumbs(HomeMediaThumbSources sources, QObject* parent)
    : QObject(parent),
      m_sources(sources),
      m_tiles(new views::TileImages({sources.thumbnails, sources.renders, sources.videos}, this))
{
    if (HoverFrameRuns* runs = sources.hoverFrames)
        m_hoverRequests = new views::HoverFrameRequests(
            [runs](QString path) -> QCoro::Task<QStringList> { return runs->hoverFramesFor(std::move(path)); }, this);
    if (m_hoverRequests)
        connect(m_hoverRequests, &views::HoverFrameRequests::framesReady, this,
                [this](const QString& path, const QStringList& frames) {
                    // Only the stills this page asked for are read.
                    if (m_flipLoading.contains(path))
                        QCoro::connect(readFlip(this, path, frames), this, [] {});
                });
    connect(m_tiles, &views::TileImages::imageReady, this, &HomeMediaThumbs::imageReady);
    // About 48 MB of what was painted from the pictures.
    m_drawn.setMaxCost(48 * 1024);
}

views::MediaTileSources HomeMediaThumbs::tileSources() const
{
    return {m_tiles, m_hoverRequests, m_sources.renders};
}

namespace {

views::TileImageRequest requestFor(const db::LibraryMediaItem& file, int side)
{
    views::TileImageRequest r;
    r.path = file.filePath;
    r.route = views::pictureRouteFor(file.mediaType, file.filePath);
    // A video still is requested only when no picture route applies, so a file is never asked for
    // both ways.
    r.video =
        r.route == PictureRoute::none && file.mediaType == QLatin1String("HomeVideo") && isVideoFile(file.filePath);
    r.side = side;
    return r;
}

}  // namespace

// The key must change whenever the area's size or anything drawn changes, because only the pixel
// ratio and render hints are added to it here.
QPixmap HomeMediaThumbs::drawnOnce(const QString& key, const QRect& area, qreal dpr, QPainter::RenderHints hints,
                                   const std::function<void(QPainter&)>& draw)
{
    const QString kept = key + u'@' + QString::number(dpr) + u'/' + QString::number(int(hints));
    if (const QPixmap* found = m_drawn.object(kept))
        return *found;
    QImage canvas(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHints(hints);
        // The callback keeps using the area's own coordinates: with a top left of (100, 40), that
        // point lands on pixel (0, 0).
        p.translate(-area.topLeft());
        draw(p);
    }
    auto* pixmap = new QPixmap(QPixmap::fromImage(std::move(canvas)));
    // Copied before the insert, since QCache takes ownership and may delete the pixmap at once if
    // it costs too much.
    const QPixmap out = *pixmap;
    // Cost is in KB, at least 1: 400 by 300 pixels give 480000 bytes, so 468.
    m_drawn.insert(kept, pixmap, int(std::max<qint64>(1, qint64(out.width()) * out.height() * 4 / 1024)));
    return out;
}

HomeMediaThumbs::~HomeMediaThumbs()
{
    // One release per path matches the single hold taken, however many clients share it.
    for (auto it = m_holders.constBegin(); it != m_holders.constEnd(); ++it)
        m_tiles->release(it.key());
}

QImage HomeMediaThumbs::image(const QObject* client, const db::LibraryMediaItem& file, int side)
{
    want(client, file.filePath);
    const views::TileImageRequest request = requestFor(file, side);
    if (request.route == PictureRoute::none && !request.video)
        return {};
    // A failed load is not started again; a dropped one is, once shown again.
    return m_tiles->image(request).value_or(QImage());
}

bool HomeMediaThumbs::hasFailed(const db::LibraryMediaItem& file, int side) const
{
    return m_tiles->state(requestFor(file, side)) == views::TileImageState::failed;
}

void HomeMediaThumbs::want(const QObject* client, const QString& path)
{
    // Recorded before the early return, or endFrame would drop a path that is still being painted.
    m_frame[client].insert(path);
    QSet<QString>& shown = m_shown[client];
    if (shown.contains(path))
        return;
    shown.insert(path);
    // Only the first client takes the hold; later ones just raise the count.
    if (m_holders[path]++ == 0)
        m_tiles->hold(path);
}

void HomeMediaThumbs::endFrame(const QObject* client)
{
    // Taking the set also starts the next frame empty.
    const QSet<QString> frame = m_frame.take(client);
    QSet<QString>& shown = m_shown[client];
    for (auto it = shown.begin(); it != shown.end();) {
        if (frame.contains(*it)) {
            ++it;
            continue;
        }
        // Copied because erasing destroys the element the iterator points to.
        const QString path = *it;
        it = shown.erase(it);
        if (--m_holders[path] <= 0) {
            m_holders.remove(path);
            m_tiles->release(path);
        }
    }
}

void HomeMediaThumbs::forgetClient(const QObject* client)
{
    // With its frame gone, endFrame finds nothing painted and lets go of every path this client
    // showed.
    m_frame.remove(client);
    endFrame(client);
    m_shown.remove(client);
}

QImage HomeMediaThumbs::hoverFrame(const QString& path, int tick)
{
    if (!m_hoverRequests)
        return {};
    const auto found = m_flips.constFind(path);
    if (found == m_flips.constEnd()) {
        if (!m_flipLoading.contains(path)) {
            m_flipLoading.insert(path);
            m_hoverRequests->request(path);
        }
        return {};
    }
    // An empty result stays stored, so it is not requested again and the modulo below never
    // divides by zero.
    if (found->isEmpty())
        return {};
    // Ticks wrap around: tick 7 over 3 stills shows index 1.
    return found->at(tick % found->size());
}

QCoro::Task<> HomeMediaThumbs::readFlip(QPointer<HomeMediaThumbs> self, QString path, QStringList files)
{
    // Runs on a pool thread, so it works on its own copy of the list and makes QImages, not
    // pixmaps.
    const std::function<QList<QImage>()> read = [files] {
        QList<QImage> images;
        for (const QString& file : files) {
            QImage image(file);
            if (!image.isNull())
                images << image;
        }
        return images;
    };
    const QList<QImage> images = co_await runInPool(read);
    // The object may have been destroyed while the pool was reading.
    if (!self)
        co_return;
    self->m_flipLoading.remove(path);
    // Only the last few hovered videos keep their stills in memory.
    if (self->m_flips.size() >= 16)
        self->m_flips.clear();
    // Inserted after the clearing, so the newest stills survive it.
    self->m_flips.insert(path, images);
    emit self->imageReady(path);
}

}  // namespace pel::home
