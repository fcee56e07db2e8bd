// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/tiles/ui/MediaTileViews.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/UiScaleScope.h"
#include "core/work/PoolRun.h"
#include "media/pictures/PictureRenders.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace pel::views {

namespace {

// Reads the role from the theme in force at the call, so paint code that asks each time follows a
// theme change at the next repaint.
QColor themeColour(ColorF (AppPalette::*role)() const)
{
    return toQColor((KitTheme::current().palette().*role)());
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

double dprOf(const QWidget* w)
{
    return w ? w->devicePixelRatioF() : 1.0;
}

QRectF centredSquare(const QRectF& box, double side)
{
    return QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
}

// Shows the general text at first and swaps in the exact one when the pool has told whether the
// file exists. The `checked` property marks that swap. PictureViewer::problem() finds the label by
// its object name and reads that property, so both must change together with it.
QLabel* problemLabel(const QString& path, double fontSize, double padding, Qt::Alignment align, QWidget* parent)
{
    auto* label = new QLabel(kPictureNotShown, parent);
    label->setObjectName(QStringLiteral("picture-problem-text"));
    label->setWordWrap(true);
    label->setAlignment(align);
    label->setContentsMargins(int(padding), int(padding), int(padding), int(padding));
    QFont f = label->font();
    f.setPointSizeF(fontSize);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(themeColour(&AppPalette::mutedTextColor).name()));
    QPointer<QLabel> guard(label);
    checkPictureProblem(label, path, [guard](QString message) {
        if (!guard)
            return;
        guard->setText(message);
        guard->setProperty("checked", true);
    });
    return label;
}

// A height of 0 leaves the box free to fill its layout; a positive one fixes it, so that a panel
// keeps its room while loading.
QWidget* centredRing(int height, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("picture-loading"));
    if (height > 0)
        box->setFixedHeight(height);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    auto* ring = new ProgressRing(ProgressRing::kDefaultSize, 4.5, box);
    layout->addWidget(ring, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return box;
}

// A home video that isVideoFile turns down goes through pictureRouteFor, which gives `none` for
// that kind, so it ends up with the fallback and no load.
TileImageRequest kindRequest(const QString& kind, const QString& path, int side)
{
    TileImageRequest r;
    r.path = path;
    r.side = side;
    if (kind == QLatin1String("HomeVideo") && isVideoFile(path))
        r.video = true;
    else
        r.route = pictureRouteFor(kind, path);
    return r;
}

// Callers test this before they ask TileImages, because runTile would treat the route `none` like
// a plain picture and try to decode the file. A video's route is left at its default and does not
// count here.
bool showsNothing(const TileImageRequest& r)
{
    return !r.video && r.route == PictureRoute::none;
}

}  // namespace

// All measures are fractions of the box's shorter side, so the glyph keeps its look at any size. A
// side of 28 gives a frame of about 23.5 by 19 and a pen of 2; the pens do not get thinner than 1.
// The broken form adds a thicker line that runs slightly past the frame at top and bottom.
void paintPictureGlyph(QPainter* p, const QRectF& box, const QColor& colour, bool broken)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const double s = std::min(box.width(), box.height());
    const QRectF frame = centredSquare(box, s).adjusted(s * 0.08, s * 0.16, -s * 0.08, -s * 0.16);
    QPen pen(colour, std::max(1.0, s / 14));
    pen.setJoinStyle(Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(frame, s * 0.08, s * 0.08);
    // Hills and a sun.
    QPainterPath hills;
    hills.moveTo(frame.left() + frame.width() * 0.08, frame.bottom() - frame.height() * 0.12);
    hills.lineTo(frame.left() + frame.width() * 0.38, frame.top() + frame.height() * 0.45);
    hills.lineTo(frame.left() + frame.width() * 0.58, frame.top() + frame.height() * 0.68);
    hills.lineTo(frame.left() + frame.width() * 0.72, frame.top() + frame.height() * 0.55);
    hills.lineTo(frame.right() - frame.width() * 0.08, frame.bottom() - frame.height() * 0.12);
    p->drawPath(hills);
    p->drawEllipse(QPointF(frame.right() - frame.width() * 0.25, frame.top() + frame.height() * 0.28), s * 0.06,
                   s * 0.06);
    if (broken) {
        // A crack through the frame.
        QPen crack(colour, std::max(1.0, s / 10));
        p->setPen(crack);
        p->drawLine(QPointF(frame.left() + frame.width() * 0.55, frame.top() - s * 0.04),
                    QPointF(frame.left() + frame.width() * 0.42, frame.center().y()));
        p->drawLine(QPointF(frame.left() + frame.width() * 0.42, frame.center().y()),
                    QPointF(frame.left() + frame.width() * 0.6, frame.bottom() + s * 0.04));
    }
    p->restore();
}

void paintFallbackIcon(QPainter* p, const QRectF& box, const QString& icon, const QColor& colour)
{
    // Without an icon name the plain picture glyph stands in, unbroken, since no failure is meant.
    if (icon.isEmpty()) {
        paintPictureGlyph(p, box, colour, false);
        return;
    }
    // The icon is made as a pixmap, which needs a whole side of at least 1, and at the device's
    // pixel ratio, so that it stays sharp on dense screens.
    const int side = std::max(1, int(std::min(box.width(), box.height())));
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    p->drawPixmap(centredSquare(box, side).toRect(), kitIconPixmap(icon, colour, side, dpr));
}

void paintCoverImage(QPainter* p, const QRectF& box, const QImage& image, double radius)
{
    // Also keeps the divisions below from meeting a size of zero.
    if (image.isNull() || box.isEmpty())
        return;
    // The clip set below would otherwise stay on the caller's painter and cut whatever is drawn
    // next.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p->setClipPath(clip);
    const QSizeF img = image.deviceIndependentSize();
    // The larger ratio fills the box, and the clip cuts the overhang. An image of 200x100 in a box
    // of 50x50 is scaled by 0.5 to 100x50 and loses 25 on the left and on the right.
    const double scale = std::max(box.width() / img.width(), box.height() / img.height());
    const QSizeF shown(img.width() * scale, img.height() * scale);
    const QRectF target(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2, shown.width(),
                        shown.height());
    p->drawImage(target, image);
    p->restore();
}

void paintContainedImage(QPainter* p, const QRectF& box, const QImage& image)
{
    if (image.isNull() || box.isEmpty())
        return;
    const QSizeF img = image.deviceIndependentSize();
    // The smaller ratio shows the whole image, and the cap of 1 keeps it from being enlarged:
    // 200x100 in a box of 50x50 becomes 50x25, while 20x10 stays as it is.
    const double scale = std::min(1.0, std::min(box.width() / img.width(), box.height() / img.height()));
    const QSizeF shown(img.width() * scale, img.height() * scale);
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->drawImage(QRectF(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2, shown.width(),
                        shown.height()),
                 image);
    p->restore();
}

// Calls `done` later with the matching message, unless `context` is destroyed first. The file
// check runs on the pool because a slow or absent drive can block it.
void checkPictureProblem(QObject* context, QString path, std::function<void(QString message)> done)
{
    const QPointer<QObject> guard(context);
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, while captures would live in the temporary lambda, which is gone at
    // the end of this statement although the coroutine still waits.
    [](QPointer<QObject> alive, QString file, std::function<void(QString)> answer) -> QCoro::Task<> {
        std::function<bool()> work = [file] { return QFileInfo::exists(file); };
        bool exists = false;
        try {
            exists = co_await runInPool(std::move(work));
        } catch (const std::exception&) {
            // A check that throws counts as a missing file, so the caller gets an answer in this
            // case too.
            exists = false;
        }
        if (alive)
            answer(pictureProblemMessage(exists));
    }(guard, std::move(path), std::move(done));
}

// ---- PictureProblemIcon ----

PictureProblemIcon::PictureProblemIcon(QString path, double size, QWidget* parent) : QWidget(parent), m_size(size)
{
    setObjectName(QStringLiteral("picture-problem-icon"));
    setToolTip(m_message);
    setPath(std::move(path));
}

void PictureProblemIcon::setPath(QString path)
{
    m_path = std::move(path);
    const QString asked = m_path;
    QPointer<PictureProblemIcon> self(this);
    checkPictureProblem(this, asked, [self, asked](QString message) {
        // A check started for an earlier path can answer after the path has changed; comparing
        // with the path it was asked for drops such an answer.
        if (!self || self->m_path != asked)
            return;
        self->m_message = message;
        self->setToolTip(message);
        emit self->messageChanged();
    });
}

QSize PictureProblemIcon::sizeHint() const
{
    const int s = int(uiScaleOf(this).dimension(m_size));
    return {s, s};
}

void PictureProblemIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The glyph takes 0.8 of the widget's nominal size and so keeps a margin around it.
    const double icon = uiScaleOf(this).iconSize(0.8 * m_size);
    paintPictureGlyph(&p, centredSquare(rect(), icon), themeColour(&AppPalette::mutedTextColor), true);
}

// ---- PictureThumbnail ----

PictureThumbnail::PictureThumbnail(MediaTileSources sources, QString path, PictureRoute route, QString fallbackIcon,
                                   double size, QWidget* parent)
    : QWidget(parent), m_sources(sources), m_route(route), m_fallback(std::move(fallbackIcon)), m_size(size)
{
    setObjectName(QStringLiteral("picture-thumbnail"));
    // The signal names just the path, whatever the size that was decoded. The repaint then looks
    // up this widget's own request, so a signal for another size costs one repaint and nothing
    // more.
    if (m_sources.images)
        connect(m_sources.images, &TileImages::imageReady, this, [this](const QString& p) {
            if (p == m_path)
                update();
        });
    setPath(std::move(path), route);
}

// Gives the hold back; otherwise the path would go on counting as wanted after the tile is gone.
PictureThumbnail::~PictureThumbnail()
{
    if (m_held && m_sources.images)
        m_sources.images->release(m_path);
}

void PictureThumbnail::setPath(QString path, PictureRoute route)
{
    // Has to come before m_path is replaced, since m_path is the one record of what is held.
    if (m_held && m_sources.images)
        m_sources.images->release(m_path);
    m_path = std::move(path);
    m_route = route;
    // Cleared so that the picture, the message and the tooltip of the old path do not show for the
    // new one.
    m_last = QImage();
    m_problem.clear();
    setToolTip({});
    // Nothing is held for the route `none`, because paintEvent asks for no image then.
    m_held = m_sources.images && m_route != PictureRoute::none;
    if (m_held)
        m_sources.images->hold(m_path);
    update();
}

// Built afresh for each paint. Another UI scale or a screen with another pixel ratio changes the
// side, and with it the key, so a fitting decode is started; m_last is painted until it arrives.
TileImageRequest PictureThumbnail::request() const
{
    TileImageRequest r;
    r.path = m_path;
    r.route = m_route;
    r.side = thumbnailDecodeSide(uiScaleOf(this).dimension(m_size), dprOf(this));
    return r;
}

// Judges by m_last and m_problem, which are filled in while painting, so a finished load shows up
// here after the next repaint.
QString PictureThumbnail::showing() const
{
    if (!m_last.isNull())
        return QStringLiteral("image");
    return m_problem.isEmpty() ? QStringLiteral("fallback") : QStringLiteral("problem");
}

QSize PictureThumbnail::sizeHint() const
{
    const int s = int(std::lround(uiScaleOf(this).dimension(m_size)));
    return {s, s};
}

// Painting drives the loading: image() hands out the decoded picture or starts its load, and
// imageReady brings the widget back here. A picture that was shown once stays in m_last and is
// preferred to a later failure.
void PictureThumbnail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const UiScale scale = uiScaleOf(this);
    const double side = scale.dimension(m_size);
    const QRectF box = centredSquare(rect(), side);
    if (m_sources.images && m_route != PictureRoute::none) {
        const TileImageRequest r = request();
        if (const std::optional<QImage> image = m_sources.images->image(r)) {
            m_last = *image;
        } else if (m_last.isNull() && m_sources.images->state(r) == TileImageState::failed) {
            const TileFailure f = m_sources.images->failure(r);
            // On the ffmpeg route a failure counts as final when the render service has recorded
            // it for this file. Until then the fallback icon stays, as the render may not have
            // been made for another reason.
            const bool known =
                m_route == PictureRoute::ffmpeg
                    ? (m_sources.renders && m_sources.renders->hasFailed(m_path, PictureRendition::thumb))
                    : f != TileFailure::dropped;
            // The message is set once per path, so repaints do not set the tooltip again.
            if (known && m_problem.isEmpty()) {
                // The argument says whether the file exists: notFound gives the text about a moved
                // file, each other failure the one about a damaged file.
                m_problem = pictureProblemMessage(f != TileFailure::notFound);
                setToolTip(m_problem);
            }
        }
    }
    if (!m_last.isNull()) {
        paintCoverImage(&p, box, m_last, scale.radius(3));
        return;
    }
    const QRectF icon = centredSquare(box, scale.iconSize(0.8 * m_size));
    if (!m_problem.isEmpty())
        paintPictureGlyph(&p, icon, themeColour(&AppPalette::mutedTextColor), true);
    else
        paintFallbackIcon(&p, icon, m_fallback, themeColour(&AppPalette::mutedTextColor));
}

// ---- VideoHoverThumbnail ----

VideoHoverThumbnail::VideoHoverThumbnail(MediaTileSources sources, QString path, QString fallbackIcon, double size,
                                         QWidget* parent)
    : QWidget(parent), m_sources(sources), m_fallback(std::move(fallbackIcon)), m_size(size)
{
    setObjectName(QStringLiteral("video-hover-thumbnail"));
    setMouseTracking(true);
    // Listens for the hover frames as well, since those are loaded as pictures under their own
    // file paths.
    if (m_sources.images)
        connect(m_sources.images, &TileImages::imageReady, this, [this](const QString& p) {
            if (p == m_path || m_cycle.frames().contains(p))
                update();
        });
    if (m_sources.hoverFrames)
        connect(m_sources.hoverFrames, &HoverFrameRequests::framesReady, this,
                [this](const QString& p, const QStringList& frames) {
                    // The request object is shared, so answers for other tiles' videos arrive here
                    // too.
                    if (p != m_path)
                        return;
                    m_cycle.setFrames(frames);
                    // The frames may come after the pointer has left; they are then just kept for
                    // the next hover.
                    if (m_cycle.hovering())
                        restartCycle();
                });
    setPath(std::move(path));
}

VideoHoverThumbnail::~VideoHoverThumbnail()
{
    if (m_held && m_sources.images)
        m_sources.images->release(m_path);
}

void VideoHoverThumbnail::setPath(QString path)
{
    if (m_held && m_sources.images)
        m_sources.images->release(m_path);
    m_path = std::move(path);
    // A new cycle also forgets the pointer, so frames of the new path run from the next enter
    // event on, not from this call.
    m_cycle = HoverFrameCycle();
    delete std::exchange(m_timer, nullptr);
    m_last = QImage();
    m_frame = QImage();
    m_frameFile.clear();
    // A video tile has no route that could rule out a picture, so it holds its path whenever there
    // is an image loader.
    m_held = m_sources.images != nullptr;
    if (m_held)
        m_sources.images->hold(m_path);
    update();
}

bool VideoHoverThumbnail::timerRunning() const
{
    return m_timer && m_timer->isActive();
}

void VideoHoverThumbnail::stepFrame()
{
    m_cycle.advance();
    update();
}

// Starts the stepping afresh, so the first step comes a full kStepMs (650 ms) after the latest
// call. With fewer than two frames no timer is left running, and a single frame stands still. It
// deletes the current timer directly, so it must not be called from that timer's own slot,
// stepFrame().
void VideoHoverThumbnail::restartCycle()
{
    delete std::exchange(m_timer, nullptr);
    if (!m_cycle.cycles()) {
        update();
        return;
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(HoverFrameCycle::kStepMs);
    connect(m_timer, &QTimer::timeout, this, &VideoHoverThumbnail::stepFrame);
    m_timer->start();
    update();
}

void VideoHoverThumbnail::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_cycle.enter();
    // Frames from an earlier hover are used again at once. An empty list leads to a request, also
    // for a video that gave no frames before; a request still pending for the path is not doubled.
    if (!m_cycle.frames().isEmpty())
        restartCycle();
    else if (m_sources.hoverFrames)
        m_sources.hoverFrames->request(m_path);
}

void VideoHoverThumbnail::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_cycle.leave();
    // Stops the stepping, while the cycle keeps its frames and goes back to the first one.
    delete std::exchange(m_timer, nullptr);
    update();
}

QString VideoHoverThumbnail::showing() const
{
    // A frame counts when the last paint really had its image; while it is still being decoded,
    // the poster is what is on screen.
    if (m_cycle.hovering() && !m_frame.isNull())
        return QStringLiteral("frame ") + QString::number(m_cycle.index());
    return m_last.isNull() ? QStringLiteral("fallback") : QStringLiteral("poster");
}

QSize VideoHoverThumbnail::sizeHint() const
{
    const int s = int(std::lround(uiScaleOf(this).dimension(m_size)));
    return {s, s};
}

void VideoHoverThumbnail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const UiScale scale = uiScaleOf(this);
    const double side = scale.dimension(m_size);
    const QRectF box = centredSquare(rect(), side);
    const int decode = thumbnailDecodeSide(side, dprOf(this));
    // Emptied at each paint, so a frame that is not decoded yet gives way to the poster and the
    // previous frame does not linger under the new index.
    m_frame = QImage();
    if (m_sources.images) {
        TileImageRequest poster;
        poster.path = m_path;
        poster.video = true;
        poster.side = decode;
        if (const std::optional<QImage> image = m_sources.images->image(poster))
            m_last = *image;
        // Frames are asked for once the poster is there, which lets the poster load first.
        if (!m_last.isNull() && m_cycle.hovering() && !m_cycle.frames().isEmpty()) {
            const QString file = m_cycle.frames().value(m_cycle.index());
            // Moves the hold along with the step, so that a decode still queued for the frame just
            // left need not be done.
            if (file != m_frameFile) {
                if (!m_frameFile.isEmpty())
                    m_sources.images->release(m_frameFile);
                m_frameFile = file;
                m_sources.images->hold(file);
            }
            // A frame is an image file, so the request keeps the default builtIn route and leaves
            // the video flag off.
            TileImageRequest frame;
            frame.path = file;
            frame.side = decode;
            if (const std::optional<QImage> image = m_sources.images->image(frame))
                m_frame = *image;
        }
    }
    const QImage& shown = m_frame.isNull() ? m_last : m_frame;
    if (!shown.isNull()) {
        paintCoverImage(&p, box, shown, scale.radius(3));
        return;
    }
    paintFallbackIcon(&p, centredSquare(box, scale.iconSize(0.8 * m_size)), m_fallback,
                      themeColour(&AppPalette::mutedTextColor));
}

// A home video whose file isVideoFile turns down gets a PictureThumbnail with the route `none`,
// which shows the fallback icon and loads nothing.
QWidget* makeKindThumbnail(MediaTileSources sources, const QString& kind, const QString& path,
                           const QString& fallbackIcon, double size, QWidget* parent)
{
    if (kind == QLatin1String("HomeVideo") && isVideoFile(path))
        return new VideoHoverThumbnail(sources, path, fallbackIcon, size, parent);
    return new PictureThumbnail(sources, path, pictureRouteFor(kind, path), fallbackIcon, size, parent);
}

// ---- ThumbnailStack ----

ThumbnailStack::ThumbnailStack(MediaTileSources sources, QList<StackItem> items, QWidget* parent)
    : QWidget(parent), m_sources(sources), m_items(std::move(items))
{
    setObjectName(QStringLiteral("thumbnail-stack"));
    // Taken once from the scale at construction. The layout, the fixed size and the decode side
    // all follow from it: at a scale of 1, three items give a layout 51.84 wide and a widget of 52
    // by 36.
    m_side = uiScaleOf(this).dimension(36);
    m_layout = thumbnailStackLayout(int(m_items.size()), m_side);
    if (m_sources.images) {
        // Holds just the items that have a card, at most three, and none for a list of fewer than
        // two.
        for (int i : m_layout.items)
            m_sources.images->hold(m_items[i].path);
        connect(m_sources.images, &TileImages::imageReady, this, [this](const QString&) { update(); });
    }
    setFixedSize(int(std::ceil(m_layout.width)), int(std::ceil(m_layout.height)));
}

ThumbnailStack::~ThumbnailStack()
{
    // Walks the same list as the constructor, so holds and releases match as long as m_layout and
    // m_items are left unchanged in between.
    if (m_sources.images)
        for (int i : m_layout.items)
            m_sources.images->release(m_items[i].path);
}

QSize ThumbnailStack::sizeHint() const
{
    return {int(std::ceil(m_layout.width)), int(std::ceil(m_layout.height))};
}

// Draws the cards in list order, so the last one ends on top. `paintItem` gets a painter that is
// already moved and turned and must draw within the box it is given, not at widget coordinates.
void paintThumbnailStack(QPainter* p, QPointF origin, const ThumbnailStackLayout& layout, double side, double radius,
                         const std::function<void(QPainter*, const QRectF& box, int item)>& paintItem)
{
    const double a = side;
    for (int c = 0; c < layout.cards.size(); ++c) {
        const ThumbnailStackCard& card = layout.cards[c];
        p->save();
        // Moves the origin to the card's centre, so that the turn below goes about the centre and
        // the box can lie evenly around zero.
        p->translate(origin.x() + card.x + a / 2, origin.y() + a / 2);
        // The layout gives radians and QPainter takes degrees: 0.07 becomes about 4 degrees.
        p->rotate(card.angle * 180.0 / M_PI);
        const QRectF box(-a / 2, -a / 2, a, a);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0, 0, 0, 40));
        // A soft shadow: the card's shape grown by one pixel on each side and moved down by one.
        // It has to be drawn before the card that covers it.
        p->drawRoundedRect(box.translated(0, 1).adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
        p->setBrush(themeColour(&AppPalette::controlFillColor));
        p->setPen(QPen(themeColour(&AppPalette::borderColor), 1));
        p->drawRoundedRect(box, radius, radius);
        paintItem(p, box, layout.items[c]);
        p->restore();
    }
}

void ThumbnailStack::paintEvent(QPaintEvent*)
{
    if (m_layout.cards.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const UiScale scale = uiScaleOf(this);
    const double radius = scale.radius(3);
    const int decode = thumbnailDecodeSide(m_side, dprOf(this));
    // The callback is used up before this call returns, which is why it may capture the locals by
    // reference.
    paintThumbnailStack(&p, {}, m_layout, m_side, radius, [&](QPainter* q, const QRectF& box, int index) {
        const StackItem& item = m_items[index];
        const TileImageRequest r = kindRequest(item.kind, item.path, decode);
        std::optional<QImage> image;
        // Items without a picture are not asked for and get the plain glyph, as do those still
        // loading.
        if (m_sources.images && !showsNothing(r))
            image = m_sources.images->image(r);
        if (image)
            paintCoverImage(q, box, *image, radius);
        else
            paintPictureGlyph(q, centredSquare(box, scale.iconSize(0.8 * 36)), themeColour(&AppPalette::mutedTextColor),
                              false);
    });
}

// ---- RenderedPictureView ----

RenderedPictureView::RenderedPictureView(PictureRenderService* renders, QString path, PictureRendition rendition,
                                         Views views, bool background, std::function<bool()> stillWanted,
                                         QWidget* parent)
    : QWidget(parent),
      m_renders(renders),
      m_views(std::move(views)),
      m_background(background),
      m_stillWanted(std::move(stillWanted))
{
    setObjectName(QStringLiteral("rendered-picture"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSource(std::move(path), rendition);
}

// A null view is allowed and leaves the widget empty. The old view is deleted through the event
// loop, so a call that is still running inside it can end first.
void RenderedPictureView::showView(QWidget* view)
{
    if (m_current)
        m_current->deleteLater();
    m_current = view;
    if (view)
        layout()->addWidget(view);
}

void RenderedPictureView::setSource(QString path, PictureRendition rendition)
{
    m_path = std::move(path);
    m_rendition = rendition;
    // Makes an earlier start() that is still waiting out of date; it compares its number after the
    // wait and gives up.
    ++m_generation;
    // The loading view goes in before start(), which can finish within the call and must then
    // replace it, not be covered by it.
    showView(m_views.loading ? m_views.loading() : nullptr);
    start(QPointer<RenderedPictureView>(this), m_generation);
}

QCoro::Task<> RenderedPictureView::start(QPointer<RenderedPictureView> self, int generation)
{
    std::optional<QString> file;
    bool known = false;
    // `self` needs no check up to the first wait, because this part runs inside setSource(). What
    // is read from it here is copied, so a source set during the wait cannot mix with this one.
    // Without a render service, the failed view is shown with `known` false.
    if (self->m_renders) {
        const QPointer<PictureRenderService> renders(self->m_renders);
        const QString path = self->m_path;
        const PictureRendition rendition = self->m_rendition;
        std::function<bool()> wanted = self->m_stillWanted;
        try {
            file = co_await renders->thumbnailFor(path, rendition, self->m_background, wanted);
        } catch (const std::exception&) {
            file.reset();
        }
        // Either can be gone after the wait, and hasFailed() below needs the service.
        if (!self || !renders)
            co_return;
        // Tells the failed view whether the service has marked this file as one it cannot render,
        // or just has no result for it.
        if (!file)
            known = renders->hasFailed(path, rendition);
    }
    if (!self || self->m_generation != generation)
        co_return;
    if (file)
        self->showView(self->m_views.ready ? self->m_views.ready(*file) : nullptr);
    else
        self->showView(self->m_views.failed ? self->m_views.failed(known) : nullptr);
    // Sent after the view has been swapped, so that a listener finds the new one through
    // current(); PictureViewer relies on this order.
    emit self->settled();
}

// ---- DecodedPictureView ----

DecodedPictureView::DecodedPictureView(QString file, int decodeWidth, int decodeHeight, double problemFontSize,
                                       QWidget* parent)
    : QWidget(parent), m_file(std::move(file))
{
    setObjectName(QStringLiteral("decoded-picture"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_ring = centredRing(0, this);
    layout->addWidget(m_ring);
    // Created along with the ring although it is hidden: its file check starts now, so the exact
    // wording may be there by the time the decode fails.
    m_problem = problemLabel(m_file, problemFontSize, uiScaleOf(this).space(24), Qt::AlignCenter, this);
    m_problem->hide();
    layout->addWidget(m_problem);
    // The decode box is fixed here. A later resize or zoom scales the decoded image and does not
    // read the file again.
    decode(QPointer<DecodedPictureView>(this), m_file, decodeWidth, decodeHeight);
}

QString DecodedPictureView::problemText() const
{
    return static_cast<QLabel*>(m_problem)->text();
}

// Runs the decode on the pool and takes the result back if the view still exists. A null image
// switches from the ring to the problem text, and `settled` is sent in both cases.
QCoro::Task<> DecodedPictureView::decode(QPointer<DecodedPictureView> self, QString file, int w, int h)
{
    std::function<QImage()> work = [file, w, h] { return decodePictureWithin(file, w, h); };
    const QImage image = co_await runInPool(std::move(work));
    if (!self)
        co_return;
    self->m_image = image;
    self->m_failed = image.isNull();
    if (!self->m_image.isNull())
        self->m_image.setDevicePixelRatio(self->devicePixelRatioF());
    self->m_ring->hide();
    self->m_problem->setVisible(self->m_failed);
    // Needed here because the resizes so far found no image to take proportions from.
    self->fitHeight();
    self->update();
    emit self->settled();
}

void DecodedPictureView::setProportional(double maxHeight)
{
    m_proportionalMax = maxHeight;
    fitHeight();
}

// Sets the height that the image needs at the present width, up to the maximum: at a width of 300,
// an image of 1200x800 gets 200. Does nothing until a maximum is set and the image is there.
void DecodedPictureView::fitHeight()
{
    if (m_proportionalMax <= 0 || m_image.isNull() || m_image.width() <= 0)
        return;
    const double h = std::ceil(double(width()) * m_image.height() / m_image.width());
    setFixedHeight(int(std::min(m_proportionalMax, h)));
}

// The fixed height set here brings on another resize, which comes to rest because the height
// depends on the width alone.
void DecodedPictureView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

void DecodedPictureView::setZoom(double scale, QPointF offset)
{
    if (scale == m_scale && offset == m_offset)
        return;
    m_scale = scale;
    m_offset = offset;
    update();
}

void DecodedPictureView::setCornerRadius(double radius)
{
    m_radius = radius;
    update();
}

void DecodedPictureView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    // The clip follows the widget, not the picture, so a zoomed picture is cut at the same rounded
    // corners.
    if (m_radius > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.setClipPath(clip);
    }
    // The unzoomed state is drawn like any contained picture.
    if (m_scale == 1.0 && m_offset.isNull()) {
        paintContainedImage(&p, rect(), m_image);
        return;
    }
    // Zoomed from where the picture sits unzoomed, so a picture smaller than
    // the view grows too.
    const QSizeF img = m_image.deviceIndependentSize();
    // The same fit as in paintContainedImage, so zooming starts without a jump. In a view of
    // 400x300, an image of 200x100 has a fit of 1 and at a scale of 2 is drawn at 400x200.
    const double fit = std::min(1.0, std::min(width() / img.width(), height() / img.height()));
    const QSizeF shown = img * fit * m_scale;
    const QPointF centre = QRectF(rect()).center() + m_offset;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(centre - QPointF(shown.width() / 2, shown.height() / 2), shown), m_image);
}

// ---- PicturePreview ----

PicturePreview::PicturePreview(MediaTileSources sources, QString kind, QString path, QWidget* parent)
    : QWidget(parent), m_route(pictureRouteFor(kind, path))
{
    setObjectName(QStringLiteral("picture-preview"));
    // Takes no room for files that are not shown as pictures, so a page can add the preview
    // without checking the kind first.
    if (m_route == PictureRoute::none) {
        setFixedSize(0, 0);
        return;
    }
    const UiScale s = uiScaleOf(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, int(s.space(12)), 0, 0);
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("picture-preview-area"));
    area->setMaximumHeight(int(s.dimension(360)));
    area->setAttribute(Qt::WA_StyledBackground);
    area->setStyleSheet(QStringLiteral("#picture-preview-area { background: %1; border-radius: %2px; }")
                            .arg(themeColour(&AppPalette::controlFillColor).name(QColor::HexArgb))
                            .arg(int(s.radius(6))));
    auto* inner = new QVBoxLayout(area);
    inner->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
    // Twice the greatest height, in device pixels, since the panel can be wider than it is high:
    // at a scale and ratio of 1 the box is 720x720.
    const int side = int(std::lround(s.dimension(360) * 2 * dprOf(this)));
    const double maxHeight = s.dimension(360);
    const double textSize = s.fontSize(11);
    const double pad = s.space(16);
    if (m_route == PictureRoute::ffmpeg) {
        RenderedPictureView::Views views;
        // Captures copies because the view factories are kept and called after this constructor
        // has returned. The new view has no parent yet; showView() gives it one by adding it to
        // the layout.
        views.ready = [side, maxHeight](QString file) -> QWidget* {
            auto* view = new DecodedPictureView(file, side, side, 11);
            view->setProportional(maxHeight);
            return view;
        };
        // A fixed height for the ring, so that the panel does not collapse while the render is
        // made.
        const int ringBox = int(s.dimension(120));
        views.loading = [ringBox]() { return centredRing(ringBox, nullptr); };
        views.failed = [path, textSize, pad](bool) -> QWidget* {
            return problemLabel(path, textSize, pad, Qt::AlignLeft | Qt::AlignVCenter, nullptr);
        };
        inner->addWidget(
            new RenderedPictureView(sources.renders, path, PictureRendition::full, views, false, {}, area));
    } else {
        auto* view = new DecodedPictureView(path, side, side, textSize, area);
        view->setProportional(maxHeight);
        inner->addWidget(view);
    }
}

// ---- PictureViewer ----

PictureViewer::PictureViewer(MediaTileSources sources, QString path, QWidget* parent)
    : QWidget(parent), m_route(pictureRouteFor(QStringLiteral("Image"), path))
{
    setObjectName(QStringLiteral("picture-viewer"));
    const UiScale s = uiScaleOf(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const double textSize = s.fontSize(12);
    // No image view is made for such a file. problem() finds this label by its object name and
    // returns its text, and loaded() stays false.
    if (m_route == PictureRoute::none) {
        auto* label = new QLabel(QStringLiteral("This picture format cannot be shown in PEL yet."), this);
        label->setObjectName(QStringLiteral("picture-viewer-unsupported"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        const int pad = int(s.space(24));
        label->setContentsMargins(pad, pad, pad, pad);
        QFont f = label->font();
        f.setPointSizeF(textSize);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(themeColour(&AppPalette::mutedTextColor).name()));
        layout->addWidget(label);
        return;
    }
    if (m_route == PictureRoute::ffmpeg) {
        RenderedPictureView::Views views;
        views.ready = [textSize](QString file) -> QWidget* {
            return new DecodedPictureView(file, kMaxSide, kMaxSide, textSize);
        };
        views.loading = [] { return centredRing(0, nullptr); };
        const double pad = s.space(24);
        views.failed = [path, textSize, pad](bool) -> QWidget* {
            return problemLabel(path, textSize, pad, Qt::AlignCenter, nullptr);
        };
        auto* rendered = new RenderedPictureView(sources.renders, path, PictureRendition::full, views, false, {}, this);
        // A finished render is not yet a decoded picture. When there is one, adopt() passes on the
        // decode's own `settled`; when the render failed there is nothing more to wait for, and
        // the signal goes out now.
        connect(rendered, &RenderedPictureView::settled, this, [this, rendered] {
            if (auto* view = qobject_cast<DecodedPictureView*>(rendered->current()))
                adopt(view);
            else
                emit settled();
        });
        layout->addWidget(rendered);
        return;
    }
    auto* view = new DecodedPictureView(path, kMaxSide, kMaxSide, textSize, this);
    layout->addWidget(view);
    adopt(view);
}

// Brings a view that was made late up to the zoom and corner radius set so far, and passes its
// `settled` on as the viewer's own.
void PictureViewer::adopt(DecodedPictureView* view)
{
    view->setZoom(m_scale, m_offset);
    view->setCornerRadius(m_radius);
    connect(view, &DecodedPictureView::settled, this, &PictureViewer::settled);
}

// On the ffmpeg route there is no such child until the render is done, which reads as not loaded.
bool PictureViewer::loaded() const
{
    const auto* view = findChild<DecodedPictureView*>();
    return view && view->loaded();
}

std::optional<QString> PictureViewer::problem() const
{
    if (auto* unsupported = findChild<QLabel*>(QStringLiteral("picture-viewer-unsupported")))
        return unsupported->text();
    // A decoded view carries its problem label hidden from the start, so visibility tells a real
    // failure. Asking relative to the viewer makes this work while the viewer itself is not on
    // screen. Labels that still hold the first, general text are passed over.
    for (const QLabel* label : findChildren<QLabel*>(QStringLiteral("picture-problem-text")))
        if (label->isVisibleTo(this) && label->property("checked").toBool())
            return label->text();
    return std::nullopt;
}

void PictureViewer::setZoom(double scale, QPointF offset)
{
    // Kept as well as passed on, so that adopt() can give the values to a view that does not exist
    // yet.
    m_scale = scale;
    m_offset = offset;
    for (DecodedPictureView* view : findChildren<DecodedPictureView*>())
        view->setZoom(scale, offset);
}

void PictureViewer::setCornerRadius(double radius)
{
    m_radius = radius;
    for (DecodedPictureView* view : findChildren<DecodedPictureView*>())
        view->setCornerRadius(radius);
}

// ---- PosterTile ----

PosterTile::PosterTile(std::optional<QString> posterFile, QByteArray posterBytes, QString fallbackIcon, double height,
                       QWidget* parent)
    : QWidget(parent),
      m_fallback(std::move(fallbackIcon)),
      m_height(height),
      m_file(std::move(posterFile)),
      m_bytes(std::move(posterBytes))
{
    setObjectName(QStringLiteral("poster-tile"));
    setMinimumHeight(int(height));
    load();
}

void PosterTile::setPoster(std::optional<QString> posterFile, QByteArray posterBytes)
{
    // The same poster again would mean a needless decode.
    if (posterFile == m_file && posterBytes == m_bytes)
        return;
    m_file = std::move(posterFile);
    m_bytes = std::move(posterBytes);
    load();
}

void PosterTile::setFallbackIcon(QString icon)
{
    if (icon == m_fallback)
        return;
    m_fallback = std::move(icon);
    update();
}

void PosterTile::setTileHeight(double height)
{
    if (height == m_height)
        return;
    m_height = height;
    setMinimumHeight(int(height));
    updateGeometry();
    // The decode box follows the tile's height, so the file is decoded again for the new one.
    load();
}

// Bytes take precedence over a file and are decoded right here; a file is decoded on the pool, and
// the old image stays on screen until that is done. The higher generation makes a decode still
// under way for an earlier poster or height come to nothing.
void PosterTile::load()
{
    ++m_generation;
    const double dpr = dprOf(this);
    m_settled = true;
    if (!m_bytes.isEmpty()) {
        m_image = QImage::fromData(m_bytes);
        m_image.setDevicePixelRatio(dpr);
    } else if (m_file) {
        m_settled = false;
        // The box is 220 by the tile's height in device pixels: a height of 180 at a ratio of 2
        // gives 440x360.
        decode(QPointer<PosterTile>(this), *m_file, int(std::lround(220 * dpr)), int(std::lround(m_height * dpr)),
               m_generation);
    } else {
        m_image = QImage();
    }
    update();
}

QSize PosterTile::sizeHint() const
{
    // Posters are taken as two wide by three high: a height of 180 asks for a width of 120.
    return {int(m_height * 2 / 3), int(m_height)};
}

QCoro::Task<> PosterTile::decode(QPointer<PosterTile> self, QString file, int w, int h, int generation)
{
    std::function<QImage()> work = [file, w, h] { return decodePictureWithin(file, w, h); };
    QImage image = co_await runInPool(std::move(work));
    // A newer load() has taken over, even if for the same file at another height, and its own
    // decode will report.
    if (!self || self->m_generation != generation)
        co_return;
    image.setDevicePixelRatio(self->devicePixelRatioF());
    // A null image is taken too, so a poster that cannot be read leads to the fallback icon and
    // not to the previous poster.
    self->m_image = image;
    self->m_settled = true;
    self->update();
    emit self->settled();
}

void PosterTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The height comes from m_height, so a widget stretched by its layout leaves the rest below
    // the tile empty.
    const QRectF box(0, 0, width(), m_height);
    QPainterPath clip;
    clip.addRoundedRect(box, 4, 4);
    p.setClipPath(clip);
    const QColor accent = themeColour(&AppPalette::accentColor);
    if (!m_image.isNull()) {
        // A faint tint fills the strips beside or above a picture whose proportions differ from
        // the tile's.
        p.fillRect(box, withAlpha(accent, 0.06));
        paintContainedImage(&p, box, m_image);
        return;
    }
    p.fillRect(box, withAlpha(accent, 0.08));
    paintFallbackIcon(&p, centredSquare(box, 0.28 * m_height), m_fallback, withAlpha(accent, 0.55));
}

// ---- MediaTileDelegate and MediaTileWall ----

MediaTileDelegate::MediaTileDelegate(TileImages* images, double side, QObject* parent)
    : QStyledItemDelegate(parent), m_images(images), m_side(side)
{
    m_pixmaps.setMaxCost(32 * 1024);  // kilobytes
    // Titles are inserted at a cost of 1, so this is a number of titles, not a size.
    m_titles.setMaxCost(4000);
}

QSize MediaTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const double side = uiScaleOf(option.widget).dimension(m_side);
    // The extra 14 has to match paint(): 6 above the picture, 4 between picture and title, 4 left
    // below. A side of 96 with a font height of 16 gives 108x126.
    return {int(side) + 12, int(side) + QFontMetrics(option.font).height() + 14};
}

// Opens a paint pass, in which cover() limits the time it spends. It must be paired with
// endPass(); outside a pass covers are made without a limit.
void MediaTileDelegate::beginPass() const
{
    m_inPass = true;
    m_coverNs = 0;
    m_deferred = false;
}

// Closes the pass and tells, once, whether covers were put off and another pass is needed.
bool MediaTileDelegate::endPass() const
{
    m_inPass = false;
    return std::exchange(m_deferred, false);
}

namespace {

QString tileColourKey(const QColor& c)
{
    return QString::number(c.rgba(), 16);
}

int tilePixmapCost(const QPixmap& pixmap)
{
    // Four bytes per pixel in kilobytes: 192x192 costs 144. The product is worked out in 64 bits,
    // so a large pixmap does not overflow it.
    return std::max(1, int(qint64(pixmap.width()) * pixmap.height() * 4 / 1024));
}

QPixmap tileCanvas(const QSizeF& box, qreal dpr)
{
    // Sized in device pixels and rounded up, so that a fractional size is not cut. With the ratio
    // set, painters work in the widget's own units. A new pixmap has undefined content, which
    // makes the fill necessary.
    QPixmap out(QSize(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr))));
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    return out;
}

}  // namespace

// Tiles of the same look share one pixmap. The key holds all that shapes its pixels, the theme's
// colours included, so a new theme gets new placeholders. The cache owns the result and may drop
// it at a later insert, so it should be drawn at once and not kept.
const QPixmap* MediaTileDelegate::placeholder(const QSizeF& box, double radius, double glyph, qreal dpr,
                                              bool broken) const
{
    const QColor fill = themeColour(&AppPalette::controlFillColor);
    const QColor ink = themeColour(&AppPalette::mutedTextColor);
    const QString key = QStringLiteral("p|%1|%2|%3|%4|%5|%6|")
                            .arg(box.width())
                            .arg(box.height())
                            .arg(radius)
                            .arg(glyph)
                            .arg(dpr)
                            .arg(int(broken)) +
                        tileColourKey(fill) + u'|' + tileColourKey(ink);
    if (const QPixmap* found = m_pixmaps.object(key))
        return found;
    QPixmap made = tileCanvas(box, dpr);
    {
        // The inner block ends the painter before the pixmap is moved into the cache.
        QPainter p(&made);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        const QRectF local(QPointF(0, 0), box);
        p.drawRoundedRect(local, radius, radius);
        paintPictureGlyph(&p, centredSquare(local, glyph), ink, broken);
    }
    const int cost = tilePixmapCost(made);
    m_pixmaps.insert(key, new QPixmap(std::move(made)), cost);
    return m_pixmaps.object(key);
}

// Scaling and clipping an image is the costly part of a tile, so the finished cover is cached at
// its exact size. Gives null when the pass has used up its time. As with placeholder(), the cache
// owns the pixmap.
const QPixmap* MediaTileDelegate::cover(const QImage& image, const QSizeF& box, double radius, qreal dpr) const
{
    // The image's own key: a new decode of the path is a new cover.
    const QString key = QStringLiteral("c|%1|%2|%3|%4|%5")
                            .arg(image.cacheKey())
                            .arg(box.width())
                            .arg(box.height())
                            .arg(radius)
                            .arg(dpr);
    if (const QPixmap* found = m_pixmaps.object(key))
        return found;
    // The first cover of a pass is always made, so every pass gets further.
    if (m_inPass && m_coverNs > kCoverBudgetNs) {
        // paint() draws the placeholder for the null, and endPass() carries the flag to the wall,
        // which asks for another pass.
        m_deferred = true;
        return nullptr;
    }
    QElapsedTimer t;
    t.start();
    QPixmap made = tileCanvas(box, dpr);
    {
        QPainter p(&made);
        paintCoverImage(&p, QRectF(QPointF(0, 0), box), image, radius);
    }
    const int cost = tilePixmapCost(made);
    m_pixmaps.insert(key, new QPixmap(std::move(made)), cost);
    // Added after the work, so the limit is tested against the time of the covers before. Covers
    // found in the cache cost nothing here.
    m_coverNs += t.nsecsElapsed();
    return m_pixmaps.object(key);
}

// Shortens and lays out a title once and hands the result out again on later paints. The cache
// owns it, so it is for immediate use.
const QStaticText* MediaTileDelegate::title(const QString& text, const QFont& font, int width) const
{
    // Asking a font for its key costs more than shaping a short title.
    if (font != m_titleFont) {
        // The key holds width and text but not the font, so titles laid out with the old font have
        // to go.
        m_titles.clear();
        m_titleFont = font;
    }
    const QString key = QString::number(width) + u'|' + text;
    if (const QStaticText* found = m_titles.object(key))
        return found;
    // Shortened in the middle, which keeps the start of a file name and its ending readable.
    auto* made = new QStaticText(QFontMetrics(font).elidedText(text, Qt::ElideMiddle, width));
    // Without this, Qt guesses the format, and a name that contains markup could be laid out as
    // rich text.
    made->setTextFormat(Qt::PlainText);
    made->prepare(QTransform(), font);
    m_titles.insert(key, made, 1);
    return m_titles.object(key);
}

// Takes the image through the caches, falls back to a placeholder, and records the path for the
// wall. It starts loads through TileImages::image() but does not wait for them.
void MediaTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const UiScale scale = uiScaleOf(option.widget);
    const double side = scale.dimension(m_side);
    const QRectF cell = option.rect;
    const QRectF box(cell.center().x() - side / 2, cell.top() + 6, side, side);
    const QString path = index.data(MediaTilePathRole).toString();
    const QString kind = index.data(MediaTileKindRole).toString();
    if (option.state & QStyle::State_Selected) {
        QColor tint = themeColour(&AppPalette::accentColor);
        tint.setAlphaF(0.16);
        p->fillRect(cell, tint);
    }
    // Gathered for MediaTileWall, which holds these paths after the pass. As a set it counts a
    // path once, even if several items show it.
    m_painted.insert(path);
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const TileImageRequest r =
        kindRequest(kind, path, thumbnailDecodeSide(side, option.widget ? option.widget->devicePixelRatioF() : 1.0));
    std::optional<QImage> image;
    if (m_images && !showsNothing(r))
        image = m_images->image(r);
    const QPixmap* tile = image ? cover(*image, box.size(), scale.radius(3), dpr) : nullptr;
    if (!tile) {
        // The broken glyph is for a picture whose load has really failed. A cover that was put off
        // has its image and gets the plain glyph, and so does a video without a poster.
        const bool broken = !image && m_images && m_images->state(r) == TileImageState::failed &&
                            m_images->failure(r) != TileFailure::dropped && !r.video;
        // The glyph stops growing at a tile side of 40: a side of 120 gets the same 32 units
        // before scaling.
        tile = placeholder(box.size(), scale.radius(3), scale.iconSize(0.8 * std::min(m_side, 40.0)), dpr, broken);
    }
    p->drawPixmap(box.topLeft(), *tile);
    const QRectF text(cell.left() + 4, box.bottom() + 4, cell.width() - 8, QFontMetrics(option.font).height());
    const QStaticText* shown = title(index.data(Qt::DisplayRole).toString(), option.font, int(text.width()));
    const QSizeF size = shown->size();
    p->save();
    p->setFont(option.font);
    p->setPen(themeColour(&AppPalette::primaryTextColor));
    p->drawStaticText(QPointF(text.center().x() - size.width() / 2, text.center().y() - size.height() / 2), *shown);
    p->restore();
}

// The wall shows the model's items through its delegate, which asks for the images, while the wall
// itself does the holding and releasing.
MediaTileWall::MediaTileWall(TileImages* images, double side, QWidget* parent)
    : QListView(parent), m_images(images), m_delegate(new MediaTileDelegate(images, side, this))
{
    setObjectName(QStringLiteral("media-tile-wall"));
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // Lets the view take one item's size for all of them, which holds because the size hint
    // depends on the tile side and the font, not on the item.
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    // The layout is done 200 items at a time with the event loop in between, so that a large
    // folder does not block the window.
    setBatchSize(200);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    if (m_images) {
        QPointer<QWidget> port(viewport());
        connect(m_images, &TileImages::imageReady, this, [this, port](const QString& path) {
            // Images that no held tile shows, such as those of other views using the same loader,
            // cause no repaint here.
            if (port && m_held.contains(path))
                port->update();
        });
    }
}

MediaTileWall::~MediaTileWall()
{
    if (m_images)
        for (const QString& path : std::as_const(m_held))
            m_images->release(path);
}

void MediaTileWall::paintEvent(QPaintEvent* event)
{
    // The tiles just painted are held; a load queued by their first paint
    // starts once they are, and those scrolled away are let go.
    m_delegate->beginPass();
    QListView::paintEvent(event);
    // Queued, so that the update is not asked for from within the paint itself. Each further pass
    // finds the earlier covers in the cache and adds more, until none is put off.
    if (m_delegate->endPass())
        QMetaObject::invokeMethod(viewport(), qOverload<>(&QWidget::update), Qt::QueuedConnection);
    if (!m_images)
        return;
    const QSet<QString> painted = m_delegate->takePainted();
    // A partial repaint (one tile updated) says nothing about the others.
    if (event->rect() != viewport()->rect()) {
        // Just adds holds: a tile outside the repainted part may still be visible and must not be
        // released.
        for (const QString& path : painted)
            if (!m_held.contains(path)) {
                m_held.insert(path);
                m_images->hold(path);
            }
        return;
    }
    // New paths are held before old ones are released, and a path in both sets is left alone, so a
    // tile that stays visible is wanted throughout.
    for (const QString& path : painted)
        if (!m_held.contains(path))
            m_images->hold(path);
    for (const QString& path : std::as_const(m_held))
        if (!painted.contains(path))
            m_images->release(path);
    m_held = painted;
}

}  // namespace pel::views
