// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small pictures of the Home media page's painted rows, tiles and
// headers, loaded through the media tiles' one image loader. A delegate asks
// for a file's picture while it paints; the first ask holds the file's
// interest at the thumbnail service, where the load waits its turn. When a
// view has painted, the files it no longer shows give up their interest, so
// loads of pictures that scrolled away are skipped.

#include "database/schema/Records.h"
#include "views/tiles/MediaTiles.h"

#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace pel {
class ThumbnailService;
class PictureRenderService;
class VideoThumbnailService;
class HoverFrameRuns;
}  // namespace pel

namespace pel::views {
struct MediaTileSources;
}

namespace pel::home {

struct HomeMediaThumbSources {
    ThumbnailService* thumbnails = nullptr;
    PictureRenderService* renders = nullptr;
    VideoThumbnailService* videos = nullptr;
    // The flip-book of a video tile under the pointer; none: the poster stays.
    HoverFrameRuns* hoverFrames = nullptr;
};

class HomeMediaThumbs : public QObject {
    Q_OBJECT
public:
    // Decoded sides in device pixels: rows and headers, and gallery tiles.
    static constexpr int kSmallSide = 96;
    static constexpr int kLargeSide = 512;

    explicit HomeMediaThumbs(HomeMediaThumbSources sources, QObject* parent = nullptr);
    ~HomeMediaThumbs() override;

    // The picture when it is ready; else null, and a load starts unless one
    // runs or failed before. `client` names the asking view.
    QImage image(const QObject* client, const db::LibraryMediaItem& file, int side);
    // A file the view still shows though this paint did not reach it (a
    // paint of one tile, or of the strip a scroll uncovered): it stays held.
    void keep(const QObject* client, const QString& path) { want(client, path); }
    // The asking view has painted: what it neither asked for nor kept this time leaves.
    void endFrame(const QObject* client);
    void forgetClient(const QObject* client);
    bool hasFailed(const db::LibraryMediaItem& file, int side) const;
    // The video's flip-book still for this tick once its stills are made; else null, and they are asked for.
    QImage hoverFrame(const QString& path, int tick);
    // What `draw` paints over `area`, painted once and kept under `key` (with
    // the pixel ratio and hints): a scrolled gallery paints the same cut
    // pictures and tile frames on every step, and scaling, clipping and
    // stroking them again cost most of its frame.
    QPixmap drawnOnce(const QString& key, const QRect& area, qreal dpr, QPainter::RenderHints hints,
                      const std::function<void(QPainter&)>& draw);
    int loadsStarted() const { return m_tiles->loadsStarted(); }
    int pendingLoads() const { return m_tiles->loadsRunning(); }
    // What the page's media tile controls load through.
    views::MediaTileSources tileSources() const;

signals:
    void imageReady(const QString& path);

private:
    void want(const QObject* client, const QString& path);

    static QCoro::Task<> readFlip(QPointer<HomeMediaThumbs> self, QString path, QStringList files);

    HomeMediaThumbSources m_sources;
    views::TileImages* m_tiles;
    views::HoverFrameRequests* m_hoverRequests = nullptr;
    QHash<QString, QList<QImage>> m_flips;
    QSet<QString> m_flipLoading;
    QCache<QString, QPixmap> m_drawn;
    QHash<const QObject*, QSet<QString>> m_frame;  // asked for since the last paint ended
    QHash<const QObject*, QSet<QString>> m_shown;  // held at the service
    QHash<QString, int> m_holders;                 // views holding a path
};

}  // namespace pel::home
