// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/home/ui/HomeMediaThumbs.h"

#include "media/analysis/HoverFrames.h"

#include "core/types/Failures.h"
#include "core/types/ui/ImageSources.h"
#include "core/work/PoolRun.h"
#include "media/pictures/PictureRenders.h"
#include "media/pictures/ThumbnailService.h"
#include "views/home/HomeMediaModel.h"

#include <QFileInfo>

namespace pel::home {

// What the pool gives back for a tile: the picture, and whether it came from the cache.
struct HomeThumbDecode {
    QImage image;
    bool fromCache = false;
};

namespace {

// Pool side: a cached thumbnail of this version of the file first.
HomeThumbDecode decodeLibraryPicture(const QString& path, int side, const std::optional<QString>& folder)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    if (folder) {
        const QString key = ThumbnailService::thumbnailKey(path, info.lastModified().toMSecsSinceEpoch(), info.size());
        if (const std::optional<QString> cached = ThumbnailService::findThumbnail(*folder, key, path)) {
            QImage image = decodePictureFile(*cached, side);
            if (!image.isNull())
                return {std::move(image), true};
        }
    }
    return {decodePictureFile(path, side), false};
}

QCoro::Task<QImage> decodeInPool(QString file, int side)
{
    const std::function<QImage()> decode = [file, side] { return decodePictureFile(file, side); };
    QImage image = co_await runInPool(decode);
    co_return image;
}

}  // namespace

HomeMediaThumbs::HomeMediaThumbs(HomeMediaThumbSources sources, QObject* parent) : QObject(parent), m_sources(sources)
{
    // About 160 MB of decoded pictures, and 48 MB of what was painted from them.
    m_images.setMaxCost(160 * 1024);
    m_drawn.setMaxCost(48 * 1024);
}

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
        p.translate(-area.topLeft());
        draw(p);
    }
    auto* pixmap = new QPixmap(QPixmap::fromImage(std::move(canvas)));
    const QPixmap out = *pixmap;
    m_drawn.insert(kept, pixmap, int(std::max<qint64>(1, qint64(out.width()) * out.height() * 4 / 1024)));
    return out;
}

HomeMediaThumbs::~HomeMediaThumbs()
{
    if (m_sources.thumbnails)
        for (auto it = m_holders.constBegin(); it != m_holders.constEnd(); ++it)
            m_sources.thumbnails->releaseTile(it.key());
}

QString HomeMediaThumbs::keyOf(const QString& path, int side) const
{
    return QString::number(side) + u'|' + path;
}

QImage HomeMediaThumbs::image(const QObject* client, const db::LibraryMediaItem& file, int side)
{
    want(client, file.filePath);
    const QString key = keyOf(file.filePath, side);
    if (QImage* cached = m_images.object(key))
        return *cached;
    if (!m_loading.contains(key) && !m_failed.contains(file.filePath))
        startLoad(file, side);
    return {};
}

void HomeMediaThumbs::want(const QObject* client, const QString& path)
{
    m_frame[client].insert(path);
    QSet<QString>& shown = m_shown[client];
    if (shown.contains(path))
        return;
    shown.insert(path);
    if (m_holders[path]++ == 0 && m_sources.thumbnails)
        m_sources.thumbnails->requestTile(path);
}

void HomeMediaThumbs::endFrame(const QObject* client)
{
    const QSet<QString> frame = m_frame.take(client);
    QSet<QString>& shown = m_shown[client];
    for (auto it = shown.begin(); it != shown.end();) {
        if (frame.contains(*it)) {
            ++it;
            continue;
        }
        const QString path = *it;
        it = shown.erase(it);
        if (--m_holders[path] <= 0) {
            m_holders.remove(path);
            if (m_sources.thumbnails)
                m_sources.thumbnails->releaseTile(path);
        }
    }
}

void HomeMediaThumbs::forgetClient(const QObject* client)
{
    m_frame.remove(client);
    endFrame(client);
    m_shown.remove(client);
}

void HomeMediaThumbs::startLoad(db::LibraryMediaItem file, int side)
{
    m_loading.insert(keyOf(file.filePath, side));
    ++m_loadsStarted;
    load(QPointer<HomeMediaThumbs>(this), m_sources, std::move(file), side);
}

QCoro::Task<> HomeMediaThumbs::load(QPointer<HomeMediaThumbs> self, HomeMediaThumbSources sources,
                                    db::LibraryMediaItem file, int side)
{
    const QString path = file.filePath;
    const QString key = self->keyOf(path, side);
    QImage image;
    bool makeThumbnail = false;
    bool cancelled = false;
    try {
        const PictureRoute route = pictureRouteFor(file.mediaType, path);
        if (route == PictureRoute::builtIn) {
            const std::optional<QString> folder =
                sources.thumbnails ? sources.thumbnails->cacheFolder() : std::optional<QString>();
            auto needed = std::make_shared<bool>(false);
            const std::function<QCoro::Task<QImage>()> decode = [path, side, folder, needed]() -> QCoro::Task<QImage> {
                const std::function<HomeThumbDecode()> work = [path, side, folder] {
                    return decodeLibraryPicture(path, side, folder);
                };
                HomeThumbDecode decoded = co_await runInPool(work);
                *needed = !decoded.fromCache && !decoded.image.isNull();
                co_return std::move(decoded.image);
            };
            if (sources.thumbnails)
                image = co_await sources.thumbnails->scheduleTileLoad(path, decode);
            else
                image = co_await decode();
            makeThumbnail = *needed;
        } else if (route == PictureRoute::ffmpeg && sources.renders) {
            std::optional<QString> rendered = sources.renders->cachedRender(path, PictureRendition::thumb);
            if (!rendered) {
                ThumbnailService* thumbs = sources.thumbnails;
                const std::function<bool()> shouldRun = [thumbs, path] {
                    return !thumbs || thumbs->isTileWanted(path);
                };
                rendered = co_await sources.renders->thumbnailFor(path, PictureRendition::thumb, true, shouldRun);
            }
            if (rendered)
                image = co_await decodeInPool(*rendered, side);
        } else if (file.mediaType == QLatin1String("HomeVideo") && isVideoFile(path) && sources.videos) {
            std::optional<QString> frame = sources.videos->cachedThumb(path);
            if (!frame)
                frame = co_await sources.videos->thumbnailFor(path, true);
            if (frame)
                image = co_await decodeInPool(*frame, side);
        }
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    self->m_loading.remove(key);
    if (cancelled)
        co_return;  // asked again when it is shown again
    if (image.isNull()) {
        self->m_failed.insert(path);
    } else {
        const int cost = int(std::max<qsizetype>(1, image.sizeInBytes() / 1024));
        self->m_images.insert(key, new QImage(std::move(image)), cost);
    }
    if (makeThumbnail && self->m_sources.thumbnails)
        self->m_sources.thumbnails->enqueueThumbnail(path);
    emit self->imageReady(path);
}

QImage HomeMediaThumbs::hoverFrame(const QString& path, int tick)
{
    if (!m_sources.hoverFrames)
        return {};
    const auto found = m_flips.constFind(path);
    if (found == m_flips.constEnd()) {
        if (!m_flipLoading.contains(path)) {
            m_flipLoading.insert(path);
            QCoro::connect(loadFlip(this, m_sources.hoverFrames, path), this, [] {});
        }
        return {};
    }
    if (found->isEmpty())
        return {};
    return found->at(tick % found->size());
}

QCoro::Task<> HomeMediaThumbs::loadFlip(QPointer<HomeMediaThumbs> self, HoverFrameRuns* runs, QString path)
{
    const QStringList files = co_await runs->hoverFramesFor(path);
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
    if (!self)
        co_return;
    self->m_flipLoading.remove(path);
    // Only the last few hovered videos keep their stills in memory.
    if (self->m_flips.size() >= 16)
        self->m_flips.clear();
    self->m_flips.insert(path, images);
    emit self->imageReady(path);
}

}  // namespace pel::home
