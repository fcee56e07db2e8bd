// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small pictures of the Home media page's painted rows, tiles and
// headers. A delegate asks for a file's picture while it paints; the first
// ask holds the file's interest at the thumbnail service and queues a load
// there, which decodes on the pool (a cached thumbnail first, else the
// picture itself at the tile's size; an FFmpeg render or a video frame where
// the file needs one). When a view has painted, the files it no longer shows
// give up their interest, so loads of pictures that scrolled away are skipped.

#include "database/schema/Records.h"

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

#include <functional>
#include <memory>

namespace pel {
class ThumbnailService;
class PictureRenderService;
class VideoThumbnailService;
class HoverFrameRuns;
}  // namespace pel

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
    // The asking view has painted: what it did not ask for this time leaves.
    void endFrame(const QObject* client);
    void forgetClient(const QObject* client);
    bool hasFailed(const QString& path) const { return m_failed.contains(path); }
    // The video's flip-book still for this tick once its stills are made; else null, and they are asked for.
    QImage hoverFrame(const QString& path, int tick);
    // What `draw` paints over `area`, painted once and kept under `key` (with
    // the pixel ratio and hints): a scrolled gallery paints the same cut
    // pictures and tile frames on every step, and scaling, clipping and
    // stroking them again cost most of its frame.
    QPixmap drawnOnce(const QString& key, const QRect& area, qreal dpr, QPainter::RenderHints hints,
                      const std::function<void(QPainter&)>& draw);
    int loadsStarted() const { return m_loadsStarted; }
    int pendingLoads() const { return int(m_loading.size()); }

signals:
    void imageReady(const QString& path);

private:
    QString keyOf(const QString& path, int side) const;
    void want(const QObject* client, const QString& path);
    void startLoad(db::LibraryMediaItem file, int side);
    static QCoro::Task<> load(QPointer<HomeMediaThumbs> self, HomeMediaThumbSources sources, db::LibraryMediaItem file,
                              int side);

    static QCoro::Task<> loadFlip(QPointer<HomeMediaThumbs> self, HoverFrameRuns* runs, QString path);

    HomeMediaThumbSources m_sources;
    QHash<QString, QList<QImage>> m_flips;
    QSet<QString> m_flipLoading;
    QCache<QString, QImage> m_images;
    QCache<QString, QPixmap> m_drawn;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    QHash<const QObject*, QSet<QString>> m_frame;  // asked for since the last paint ended
    QHash<const QObject*, QSet<QString>> m_shown;  // held at the service
    QHash<QString, int> m_holders;                 // views holding a path
    int m_loadsStarted = 0;
};

}  // namespace pel::home
