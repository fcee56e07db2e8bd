// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/ui/ShellIcons.h"

#include "core/ui/KitTheme.h"
#include "core/work/PoolRun.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QSvgRenderer>

#include <functional>

// Draws the shell's icons and the product mark from SVG resources. An icon is tinted by replacing
// its currentColor text and is rendered anew for each request, while marks are kept in MarkCache
// under their size and pixel ratio. A mark gets there from the pool, as an image turned into a
// pixmap afterwards, or directly when a paint asks first. ShellIconButton redraws its icon when
// the palette or style changes and paints its badge on top; ProductMark paints the kept mark
// beside the name.
static void pelInitShellIconResources()
{
    Q_INIT_RESOURCE(pel_app_shell_icons);
}

namespace pel::app {

namespace shell_icons {

QByteArray svgOf(const QString& name)
{
    // The static's initialiser registers the resources before the first file is opened, and C++
    // runs it once even if several threads arrive together.
    static const bool registered = [] {
        pelInitShellIconResources();
        return true;
    }();
    (void)registered;
    QFile f(QStringLiteral(":/pel/shell-icons/%1.svg").arg(name));
    // A name with no file gives an empty array, for which renderImage returns a fully transparent
    // image.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QImage renderImage(const QByteArray& svg, int size, qreal dpr, qreal opacity)
{
    // The buffer is in device pixels: size 20 at ratio 1.5 makes 30 by 30. Once the ratio is set
    // on the image, painting goes on in logical units, so the drawing still fills 0 to 20.
    QImage image(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, which would show through wherever the SVG paints
    // nothing.
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    if (svg.isEmpty())
        return image;
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    painter.setOpacity(opacity);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return image;
}

QPixmap render(const QByteArray& svg, int size, qreal dpr, qreal opacity = 1.0)
{
    return QPixmap::fromImage(renderImage(svg, size, dpr, opacity));
}

// The drawn marks, used on the interface thread only; they go with the
// application object, as pixmaps must not outlive it.
class MarkCache : public QObject {
public:
    using QObject::QObject;
    static MarkCache& instance()
    {
        // The pointer turns null when the application object deletes the cache, so no dangling
        // address is returned.
        static QPointer<MarkCache> cache;
        if (!cache)
            cache = new MarkCache(QCoreApplication::instance());
        return *cache;
    }
    static QString key(int size, qreal dpr) { return QString::number(size) + u'@' + QString::number(dpr); }
    QHash<QString, QPixmap> drawn;
    // Keys handed to the pool whose image is not back yet; they keep a second prepare call from
    // queueing the same mark.
    QSet<QString> drawing;
};

}  // namespace shell_icons

QPixmap shellIconPixmap(const QString& name, const QColor& color, int size, qreal dpr)
{
    QByteArray svg = shell_icons::svgOf(name);
    // HexRgb leaves out the alpha, so that is applied as the painter's opacity instead.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    return shell_icons::render(svg, size, dpr, color.alphaF());
}

QPixmap productMarkPixmap(int size, qreal dpr)
{
    shell_icons::MarkCache& cache = shell_icons::MarkCache::instance();
    const QString key = shell_icons::MarkCache::key(size, dpr);
    if (const auto found = cache.drawn.constFind(key); found != cache.drawn.constEnd())
        return *found;
    // Does not wait for a pool drawing of the same key; that one's image is dropped when it
    // arrives.
    QPixmap mark = shell_icons::render(shell_icons::svgOf(QStringLiteral("logo")), size, dpr);
    cache.drawn.insert(key, mark);
    return mark;
}

bool productMarkDrawn(int size, qreal dpr)
{
    return shell_icons::MarkCache::instance().drawn.contains(shell_icons::MarkCache::key(size, dpr));
}

void prepareProductMarks(const QList<int>& sizes, qreal dpr)
{
    const QByteArray svg = shell_icons::svgOf(QStringLiteral("logo"));
    for (const int size : sizes) {
        shell_icons::MarkCache& cache = shell_icons::MarkCache::instance();
        const QString key = shell_icons::MarkCache::key(size, dpr);
        if (cache.drawn.contains(key) || cache.drawing.contains(key))
            continue;
        cache.drawing.insert(key);
        // Off the interface thread, whatever the painter's fills wait for holds no paint up.
        std::function<QImage()> draw = [svg, size, dpr] { return shell_icons::renderImage(svg, size, dpr, 1.0); };
        QCoro::connect(runInPool(std::move(draw)), &cache, [key](QImage image) {
            shell_icons::MarkCache& done = shell_icons::MarkCache::instance();
            done.drawing.remove(key);
            // A paint may have drawn this mark in the meantime, and its pixmap then stays.
            if (!done.drawn.contains(key))
                done.drawn.insert(key, QPixmap::fromImage(std::move(image)));
        });
    }
}

// iconSize turns 20 into 25 and 34 into 42 (42.5 cut down), the sizes ProductMark::paintEvent
// looks up; a different rounding here would prepare marks that no paint finds.
void prepareShownProductMarks(qreal dpr)
{
    // The home view's top bar and body at the screen's ratio; the setup's
    // welcome scales one drawing of its own.
    prepareProductMarks({ProductMark::iconSize(20), ProductMark::iconSize(34)}, dpr);
    prepareProductMarks({128}, 1.0);
}

ShellIconButton::ShellIconButton(const QString& iconName, const QString& toolTip, QWidget* parent)
    : QToolButton(parent), m_icon(iconName)
{
    setToolTip(toolTip);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(18, 18));
    setFixedSize(34, 34);
    refresh();
}

void ShellIconButton::setIconName(const QString& name)
{
    m_icon = name;
    refresh();
}

void ShellIconButton::setBadge(const QString& text)
{
    m_badge = text;
    update();
}

void ShellIconButton::refresh()
{
    const QColor color = toQColor(KitTheme::current().palette().secondaryTextColor());
    setIcon(QIcon(shellIconPixmap(m_icon, color, 18, devicePixelRatioF())));
}

void ShellIconButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    // The tint is baked into the pixmap, so a new theme colour needs a new drawing.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
}

void ShellIconButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (m_badge.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(9);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    // Three pixels of padding on each side, but never narrower than the height: text 5 wide gives
    // 14, a full circle with the radius of 7, and text 12 wide gives 18.
    const int w = std::max(14, QFontMetrics(f).horizontalAdvance(m_badge) + 6);
    const QRectF box(width() - w - 1, 1, w, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD1, 0x34, 0x38));
    p.drawRoundedRect(box, 7, 7);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, m_badge);
}

ProductMark::ProductMark(int designSize, QWidget* parent) : QWidget(parent), m_size(designSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProductMark::setDesignSize(int size)
{
    m_size = size;
    // The hint depends on the size, so the layout has to ask again; update covers the case where
    // the geometry stays the same.
    updateGeometry();
    update();
}

QSize ProductMark::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(m_size);
    f.setWeight(QFont::Bold);
    const int text = QFontMetrics(f).horizontalAdvance(QStringLiteral("Pelorin"));
    const int icon = iconSize(m_size);
    // Must match the offsets in paintEvent. Size 34 gives a mark of 42, a gap of 11, the text and
    // 2 to spare, at a height of 47.
    return {icon + m_size / 3 + text + 2, int(m_size * 1.4)};
}

void ProductMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int icon = iconSize(m_size);
    const int top = (height() - icon) / 2;
    p.drawPixmap(0, top, productMarkPixmap(icon, devicePixelRatioF()));
    QFont f = font();
    f.setPixelSize(m_size);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(toQColor(KitTheme::current().palette().primaryTextColor()));
    p.drawText(QRect(icon + m_size / 3, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Pelorin"));
}

}  // namespace pel::app
