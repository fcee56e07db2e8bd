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
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

namespace pel {
class ThumbnailService;
class PictureRenderService;
class VideoThumbnailService;
}  // namespace pel

namespace pel::home {

struct HomeMediaThumbSources {
    ThumbnailService* thumbnails = nullptr;
    PictureRenderService* renders = nullptr;
    VideoThumbnailService* videos = nullptr;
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

    HomeMediaThumbSources m_sources;
    QCache<QString, QImage> m_images;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    QHash<const QObject*, QSet<QString>> m_frame;  // asked for since the last paint ended
    QHash<const QObject*, QSet<QString>> m_shown;  // held at the service
    QHash<QString, int> m_holders;                 // views holding a path
    int m_loadsStarted = 0;
};

}  // namespace pel::home
