// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules shared by every control that shows a library file as a picture,
// and the one loader of their images: decoded on the pool at the size they
// are shown, scheduled through the thumbnail service so that at most a few
// run at once and tiles scrolled away are skipped, kept in a small cache so
// that lists do not flicker.

#include "core/types/MediaEnums.h"
#include "views/tiles/TileEnums.h"
#include "database/access/TableWatch.h"

#include <QCache>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pel {
class PictureRenderService;
class ThumbnailService;
class VideoThumbnailService;
}  // namespace pel

namespace pel::views {

// How a picture of the kind reaches the screen: decoded by the toolkit,
// rendered to JPEG first (TIFF, AVIF, HEIC, HEIF), or not at all; only files
// of the kind "Image" are shown as pictures.
PictureRoute pictureRouteFor(const QString& kind, const QString& path);

inline const QString kPictureNotShown = QStringLiteral("This picture could not be shown.");
QString pictureProblemMessage(bool fileExists);

// The pixels a thumbnail of the shown side is decoded at.
int thumbnailDecodeSide(double shownSide, double devicePixelRatio);

// A picture file the program made itself (a render, a video's frame, a
// cached thumbnail), decoded so that its shorter side is `side` pixels.
struct CoverFileImage {
    QString filePath;
    int side = 0;
    QString toString() const;
    friend bool operator==(const CoverFileImage&, const CoverFileImage&) = default;
};

// A library picture shown as a tile: its cached thumbnail when the thumbnail
// service keeps one, else the picture itself, decoded like a cover.
struct LibraryThumbImage {
    QString path;
    int side = 0;
    QString toString() const;
    friend bool operator==(const LibraryThumbImage&, const LibraryThumbImage&) = default;
};

// A smaller picture is not enlarged; a null image when the file cannot be
// read. Pool-safe.
QImage decodeCoverFileImage(const CoverFileImage& source);
// Decodes a picture within a box, keeping its proportions. Pool-safe.
QImage decodePictureWithin(const QString& file, int width, int height);

// A folder's stack of at most three cards, the first on top.
struct ThumbnailStackCard {
    double x = 0;      // from the stack's left edge
    double angle = 0;  // radians, about the card's centre
};
struct ThumbnailStackLayout {
    QList<ThumbnailStackCard> cards;  // in painting order: the last item first
    QList<int> items;                 // the item each painted card shows
    double width = 0;
    double height = 0;
};
ThumbnailStackLayout thumbnailStackLayout(int itemCount, double side);

// The frames a video thumbnail steps through while the pointer rests on it.
class HoverFrameCycle {
public:
    static constexpr int kStepMs = 650;
    void setFrames(QStringList frames);
    const QStringList& frames() const { return m_frames; }
    void enter() { m_hovering = true; }
    void leave();
    void advance();
    bool hovering() const { return m_hovering; }
    int index() const { return m_index; }
    // Whether a step timer should run now.
    bool cycles() const { return m_hovering && m_frames.size() >= 2; }
    // The picture to show: the frame while hovering, else the poster.
    std::optional<QString> shown(const std::optional<QString>& poster) const;

private:
    QStringList m_frames;
    int m_index = 0;
    bool m_hovering = false;
};

// Up to four frames of a video; empty for a path that is not a video.
using HoverFrameSource = std::function<QCoro::Task<QStringList>(QString path)>;

// One request per path at a time: a second request for a path whose frames
// are being made waits for the same answer.
class HoverFrameRequests : public QObject {
    Q_OBJECT
public:
    explicit HoverFrameRequests(HoverFrameSource source, QObject* parent = nullptr);
    void request(const QString& path);
    bool pending(const QString& path) const { return m_pending.contains(path); }
    int runs() const { return m_runs; }

signals:
    void framesReady(const QString& path, const QStringList& frames);

private:
    static QCoro::Task<> run(QPointer<HoverFrameRequests> self, HoverFrameSource source, QString path);
    HoverFrameSource m_source;
    QSet<QString> m_pending;
    int m_runs = 0;
};

enum class TileImageState { none, loading, ready, failed };
enum class TileFailure { none, dropped, notFound, unreadable, renderFailed };

struct TileImageRequest {
    QString path;
    PictureRoute route = PictureRoute::builtIn;
    bool video = false;  // a home video: its poster frame
    int side = 0;        // decode side in pixels
};

// The images of every tile on screen. Interface thread only; the decoding
// and file checks run on the pool, the loads wait for the thumbnail service.
class TileImages : public QObject {
    Q_OBJECT
public:
    struct Services {
        ThumbnailService* thumbnails = nullptr;  // none: loads run as they come
        PictureRenderService* renders = nullptr;
        VideoThumbnailService* videos = nullptr;
    };
    explicit TileImages(Services services, QObject* parent = nullptr);

    // The image of a request when decoded, else none; starts its load once
    // (a tile that asks again while it loads starts nothing).
    std::optional<QImage> image(const TileImageRequest& request);
    TileImageState state(const TileImageRequest& request) const;
    TileFailure failure(const TileImageRequest& request) const;
    // A tile that shows the path now, and one that stopped showing it.
    void hold(const QString& path);
    void release(const QString& path);
    bool held(const QString& path) const;
    int loadsStarted() const { return m_started; }
    int loadsRunning() const { return m_running; }

    static QString keyOf(const TileImageRequest& request);

signals:
    void imageReady(const QString& path);

private:
    struct Entry {
        TileImageState state = TileImageState::none;
        TileFailure failure = TileFailure::none;
    };
    static QCoro::Task<> load(QPointer<TileImages> self, Services services, TileImageRequest request);
    void finish(const TileImageRequest& request, QImage image, TileFailure failure);

    Services m_services;
    QHash<QString, Entry> m_entries;
    QHash<QString, int> m_held;  // only without a thumbnail service
    QCache<QString, QImage> m_images;
    int m_started = 0;
    int m_running = 0;
};

}  // namespace pel::views
