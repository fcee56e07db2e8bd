// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/types/Failures.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <atomic>
#include <memory>
#include <optional>

namespace pel {

// A picture that left the screen before it was drawn.
class PictureRenderCancelled : public Cancelled {
public:
    PictureRenderCancelled();
};

struct EncodedThumbnail {
    QByteArray bytes;
    QString extension;  // "jpg" or "png"
};

// Decoded size of a thumbnail: the shorter side 480, the longer at most
// 4096, never enlarged.
QSize thumbnailTargetSize(int width, int height);
QString fileExtensionOf(const QString& path);
bool mayHaveAlpha(const QString& path);
// The first frame decoded at the thumbnail size as straight RGBA; nothing
// when it cannot be decoded (logged).
std::optional<QImage> decodeForThumbnail(const QString& path);
// PNG when a pixel is not opaque (and the picture may have alpha), else a
// baseline JPEG at quality 80 with 4:2:0 chroma.
EncodedThumbnail encodeThumbnail(const QImage& picture, bool mayHaveAlpha);
// Removes ".part" files older than ten minutes and, above 20,000 thumbnails,
// the least recently read ones; how many files went.
int pruneThumbnailFolder(const QString& folder, const QDateTime& now);

// Thumbnails of library pictures in the program's cache, and the scheduling
// of tile loads: at most 6 at once, loads of tiles off screen skipped,
// thumbnails made only while no wanted load waits. Interface thread only.
class ThumbnailService : public QObject {
    Q_OBJECT
public:
    static constexpr int kSide = 480;
    static constexpr int kMaxLoads = 6;
    static constexpr int kMaxMaking = 2;
    static constexpr int kMaxWaiting = 4000;
    static constexpr int kPruneEvery = 250;
    static constexpr qint64 kRoomBytes = 131072;

    struct Setup {
        std::function<std::optional<QString>()> appDataDirectory;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        // The free-space rule for the folder; default: 128 KiB plus the reserve must fit.
        std::function<QCoro::Task<bool>(QString folder)> hasSpace;
    };

    explicit ThumbnailService(Setup setup, QObject* parent = nullptr);
    // Tile loads still waiting end as cancelled, so that no awaiting caller
    // stays suspended on a service that is gone.
    ~ThumbnailService() override;

    std::optional<QString> cacheFolder();
    static QString thumbnailKey(const QString& path, qint64 modifiedMs, qint64 size);
    static std::optional<QString> findThumbnail(const QString& folder, const QString& key, const QString& path);
    bool hasFailed(const QString& key) const { return m_failedKeys.contains(key); }

    void requestTile(const QString& path);
    void releaseTile(const QString& path);
    bool isTileWanted(const QString& path) const { return m_interest.contains(path); }
    QCoro::Task<QImage> scheduleTileLoad(QString path, std::function<QCoro::Task<QImage>()> load,
                                         std::function<void()> onCancel = {});

    void enqueueThumbnail(const QString& path);
    QCoro::Task<> makeThumbnail(QString path);
    QCoro::Task<int> prune();

    int runningLoads() const { return m_runningLoads; }
    int waitingLoads() const { return int(m_waiting.size()); }
    int writesSincePrune() const { return m_writesSincePrune; }
    bool busy() const { return m_runningLoads > 0 || !m_making.isEmpty() || !m_queue.empty(); }

signals:
    // A thumbnail attempt ended (written or not).
    void thumbnailDone(const QString& path);

private:
    struct TileTask;
    void pumpTileLoads();
    void pumpThumbnails();
    static QCoro::Task<> runTileLoad(QPointer<ThumbnailService> self, std::shared_ptr<TileTask> task);
    static QCoro::Task<> runThumbnail(QPointer<ThumbnailService> self, QString path);
    QCoro::Task<bool> hasRoom(QString folder);

    Setup m_setup;
    std::optional<QString> m_folder;
    bool m_noFolder = false;
    QSet<QString> m_failedKeys;
    QHash<QString, int> m_interest;
    std::deque<std::shared_ptr<TileTask>> m_waiting;
    int m_runningLoads = 0;
    std::deque<QString> m_queue;
    QSet<QString> m_queued;
    QSet<QString> m_making;
    int m_writesSincePrune = 0;
    // Cleared when the service goes: a thumbnail being encoded then is not written.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::optional<QDateTime> m_lastSpaceCheck;
    bool m_spaceOk = true;
    bool m_spaceWarned = false;
};

}  // namespace pel
