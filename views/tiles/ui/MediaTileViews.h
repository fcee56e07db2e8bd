// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The controls that show a library file as a picture: thumbnails (a video's
// plays a few frames under the pointer), a folder's stack of three, a large
// preview, the full-size viewer and the poster tile of films and shows; and
// the painted tile of long lists. A placeholder stands in until a picture is
// decoded, and a picture that cannot be shown says why.

#include "views/tiles/MediaTiles.h"
#include "views/tiles/TileEnums.h"

#include <QCache>
#include <QListView>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QStaticText>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace pel {
class PictureRenderService;
}

namespace pel::views {

// What the controls load their pictures through; every control of a screen shares one.
struct MediaTileSources {
    TileImages* images = nullptr;
    HoverFrameRequests* hoverFrames = nullptr;  // none: videos show their poster only
    PictureRenderService* renders = nullptr;    // none: rendered formats fail
};

// Painting shared by the widgets and the list tiles.
void paintPictureGlyph(QPainter* p, const QRectF& box, const QColor& colour, bool broken);
void paintFallbackIcon(QPainter* p, const QRectF& box, const QString& icon, const QColor& colour);
// The image covering the box (cropped to fill), corners rounded.
void paintCoverImage(QPainter* p, const QRectF& box, const QImage& image, double radius);
// The whole image centred inside the box.
void paintContainedImage(QPainter* p, const QRectF& box, const QImage& image);

// A broken-picture icon whose tooltip says why the picture cannot be shown.
class PictureProblemIcon : public QWidget {
    Q_OBJECT
public:
    PictureProblemIcon(QString path, double size, QWidget* parent = nullptr);
    void setPath(QString path);
    QString message() const { return m_message; }
    QSize sizeHint() const override;

signals:
    void messageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    double m_size;
    QString m_message = kPictureNotShown;
};

// Checks on the pool whether the file exists and answers with the message.
void checkPictureProblem(QObject* context, QString path, std::function<void(QString message)> done);

// A square thumbnail of a picture: decoded, rendered first, or its fallback.
class PictureThumbnail : public QWidget {
    Q_OBJECT
public:
    PictureThumbnail(MediaTileSources sources, QString path, PictureRoute route, QString fallbackIcon, double size,
                     QWidget* parent = nullptr);
    ~PictureThumbnail() override;
    void setPath(QString path, PictureRoute route);
    QString path() const { return m_path; }
    // What it shows now: "image", "fallback" or "problem".
    QString showing() const;
    QString toolTipText() const { return m_problem; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TileImageRequest request() const;
    MediaTileSources m_sources;
    QString m_path;
    PictureRoute m_route;
    QString m_fallback;
    double m_size;
    QImage m_last;  // kept while the next one decodes
    QString m_problem;
    bool m_held = false;
};

// A video's poster; while the pointer rests on it, its frames in turn.
class VideoHoverThumbnail : public QWidget {
    Q_OBJECT
public:
    VideoHoverThumbnail(MediaTileSources sources, QString path, QString fallbackIcon, double size,
                        QWidget* parent = nullptr);
    ~VideoHoverThumbnail() override;
    void setPath(QString path);
    const HoverFrameCycle& cycle() const { return m_cycle; }
    bool timerRunning() const;
    void stepFrame();
    QString showing() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void restartCycle();
    MediaTileSources m_sources;
    QString m_path;
    QString m_fallback;
    double m_size;
    HoverFrameCycle m_cycle;
    QTimer* m_timer = nullptr;
    QImage m_last;
    QImage m_frame;
    QString m_frameFile;
    bool m_held = false;
};

// The thumbnail a kind of file gets: a video's hover thumbnail, a picture's
// thumbnail, or the fallback icon.
QWidget* makeKindThumbnail(MediaTileSources sources, const QString& kind, const QString& path,
                           const QString& fallbackIcon, double size, QWidget* parent = nullptr);

// The cards of a folder's stack at `origin`, each holding what `paintItem`
// draws in its box (the card's own square, already turned).
void paintThumbnailStack(QPainter* p, QPointF origin, const ThumbnailStackLayout& layout, double side, double radius,
                         const std::function<void(QPainter*, const QRectF& box, int item)>& paintItem);

struct StackItem {
    QString kind;
    QString path;
};
// A folder's preview: up to three thumbnails fanned out, the first on top.
class ThumbnailStack : public QWidget {
    Q_OBJECT
public:
    ThumbnailStack(MediaTileSources sources, QList<StackItem> items, QWidget* parent = nullptr);
    ~ThumbnailStack() override;
    const ThumbnailStackLayout& stackLayout() const { return m_layout; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MediaTileSources m_sources;
    QList<StackItem> m_items;
    ThumbnailStackLayout m_layout;
    double m_side = 36;
};

// Shows the rendition file once the render service has it; the loading view
// until then, the failed view when the render gave nothing.
class RenderedPictureView : public QWidget {
    Q_OBJECT
public:
    struct Views {
        std::function<QWidget*(QString file)> ready;
        std::function<QWidget*()> loading;
        std::function<QWidget*(bool knownFailure)> failed;
    };
    RenderedPictureView(PictureRenderService* renders, QString path, PictureRendition rendition, Views views,
                        bool background, std::function<bool()> stillWanted = {}, QWidget* parent = nullptr);
    void setSource(QString path, PictureRendition rendition);
    QWidget* current() const { return m_current; }

signals:
    void settled();

private:
    void showView(QWidget* view);
    static QCoro::Task<> start(QPointer<RenderedPictureView> self, int generation);
    PictureRenderService* m_renders;
    QString m_path;
    PictureRendition m_rendition;
    Views m_views;
    bool m_background;
    std::function<bool()> m_stillWanted;
    QWidget* m_current = nullptr;
    int m_generation = 0;
};

// A picture decoded on the pool within a box, shown contained; a progress
// ring until it arrives, the problem text when it cannot be decoded.
class DecodedPictureView : public QWidget {
    Q_OBJECT
public:
    DecodedPictureView(QString file, int decodeWidth, int decodeHeight, double problemFontSize,
                       QWidget* parent = nullptr);
    bool loaded() const { return !m_image.isNull(); }
    bool failed() const { return m_failed; }
    QString problemText() const;
    // As high as the picture's proportions make it at its width, once
    // decoded, up to `maxHeight`; 0: as its layout makes it.
    void setProportional(double maxHeight);
    // Scaled about its centre and moved by `offset`, for a zoom-and-pan area.
    void setZoom(double scale, QPointF offset);
    void setCornerRadius(double radius);

signals:
    void settled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    static QCoro::Task<> decode(QPointer<DecodedPictureView> self, QString file, int w, int h);
    QString m_file;
    QImage m_image;
    bool m_failed = false;
    double m_proportionalMax = 0;
    double m_scale = 1.0;
    QPointF m_offset;
    double m_radius = 0;
    QWidget* m_ring = nullptr;
    QWidget* m_problem = nullptr;
};

// The large picture of a home media item's details; nothing for a file
// that is not a picture.
class PicturePreview : public QWidget {
    Q_OBJECT
public:
    PicturePreview(MediaTileSources sources, QString kind, QString path, QWidget* parent = nullptr);
    PictureRoute route() const { return m_route; }

private:
    PictureRoute m_route;
};

// The full-size picture of the compare and details views.
class PictureViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxSide = 4096;
    PictureViewer(MediaTileSources sources, QString path, QWidget* parent = nullptr);
    PictureRoute route() const { return m_route; }
    bool loaded() const;
    // Why the picture is not shown, once that is known; none while it loads or when shown.
    std::optional<QString> problem() const;
    void setZoom(double scale, QPointF offset);
    void setCornerRadius(double radius);

signals:
    // The picture is shown, or what stands in for it is final.
    void settled();

private:
    void adopt(DecodedPictureView* view);
    PictureRoute m_route;
    double m_scale = 1.0;
    QPointF m_offset;
    double m_radius = 0;
};

// The poster of a film, show, missing episode or search result.
class PosterTile : public QWidget {
    Q_OBJECT
public:
    PosterTile(std::optional<QString> posterFile, QByteArray posterBytes, QString fallbackIcon, double height,
               QWidget* parent = nullptr);
    // Another poster; the one shown stays until the new file is decoded. The
    // same file again changes nothing.
    void setPoster(std::optional<QString> posterFile, QByteArray posterBytes = {});
    void setFallbackIcon(QString icon);
    // A new height reads the file again at that size.
    void setTileHeight(double height);
    bool showsPlaceholder() const { return m_image.isNull(); }
    // Whether its file was read (or there was none to read).
    bool settledOnce() const { return m_settled; }
    QSize sizeHint() const override;

signals:
    void settled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    static QCoro::Task<> decode(QPointer<PosterTile> self, QString file, int w, int h, int generation);
    QString m_fallback;
    double m_height;
    std::optional<QString> m_file;
    QByteArray m_bytes;
    QImage m_image;
    bool m_settled = true;
    int m_generation = 0;
};

// The tile of a picture or video in a long list, painted from the model's
// path and kind; the images load through the shared tile images.
enum MediaTileRole { MediaTilePathRole = Qt::UserRole + 40, MediaTileKindRole };

class MediaTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    MediaTileDelegate(TileImages* images, double side, QObject* parent = nullptr);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The paths painted since the last call.
    QSet<QString> takePainted() const { return std::exchange(m_painted, {}); }
    double side() const { return m_side; }
    // One pass over the tiles on screen: covers not made within its budget
    // show their placeholder, and the pass says so at its end.
    void beginPass() const;
    bool endPass() const;
    static constexpr qint64 kCoverBudgetNs = 4'000'000;

private:
    // Tiles are copied from pixmaps made once per look, size and image:
    // stroking the glyph, rounding a cover and shaping a title for every
    // tile of every frame held the interface thread past a frame.
    const QPixmap* placeholder(const QSizeF& box, double radius, double glyph, qreal dpr, bool broken) const;
    const QPixmap* cover(const QImage& image, const QSizeF& box, double radius, qreal dpr) const;
    const QStaticText* title(const QString& text, const QFont& font, int width) const;

    TileImages* m_images;
    double m_side;
    mutable QSet<QString> m_painted;
    mutable QCache<QString, QPixmap> m_pixmaps;
    mutable QCache<QString, QStaticText> m_titles;
    mutable QFont m_titleFont;
    mutable bool m_inPass = false;
    mutable qint64 m_coverNs = 0;
    mutable bool m_deferred = false;
};

// A wall of tiles: holds the thumbnails of the tiles on screen and lets go of
// those scrolled away, so that their loads are skipped.
class MediaTileWall : public QListView {
    Q_OBJECT
public:
    MediaTileWall(TileImages* images, double side, QWidget* parent = nullptr);
    ~MediaTileWall() override;
    const QSet<QString>& heldPaths() const { return m_held; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TileImages* m_images;
    MediaTileDelegate* m_delegate;
    QSet<QString> m_held;
};

}  // namespace pel::views
