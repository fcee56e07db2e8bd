// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/KitIcons.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// Resources of a static library must be registered by name, outside any namespace.
static void pelInitKitIconResources()
{
    Q_INIT_RESOURCE(pel_core_ui_icons);
}

namespace pel {

namespace kit_icons_detail {
// Both functions that read the resource folder call this first. The static's initialiser runs
// once, on the first call, and later calls cost nothing.
void ensureResources()
{
    static const bool done = [] {
        pelInitKitIconResources();
        return true;
    }();
    (void)done;
}

// Rendered icons, as every control of a long list asks for the same few.
// Interface thread only, like the pixmaps themselves.
struct IconCache {
    static constexpr int kMaxEntries = 1024;
    QHash<QString, QPixmap> pixmaps;
    QHash<QString, QIcon> icons;
};

IconCache& cache()
{
    static IconCache c;
    return c;
}

// The key holds all that changes the picture: opaque red "add" at size 16 and ratio 2 gives
// "add|ffff0000|16|2". The colour goes in with its alpha, so a half-transparent red gets its own
// entry.
QString cacheKey(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    return name + QLatin1Char('|') + QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(size) +
           QLatin1Char('|') + QString::number(devicePixelRatio);
}

// An unknown name, or a file with no content, gives a fully transparent pixmap of the asked size,
// so callers keep their layout.
QPixmap render(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    QByteArray svg = kitIconSvg(name);
    // Size 16 at ratio 2 makes 32 x 32 device pixels. Once the ratio is set on the pixmap, the
    // painter below works in logical units, 0 to 16.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(devicePixelRatio);
    if (svg.isEmpty())
        return pm;
    // HexRgb leaves the alpha out, so it is put back as the painter's opacity.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QPainter painter(&pm);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pm;
}
}  // namespace kit_icons_detail

QStringList kitIconNames()
{
    kit_icons_detail::ensureResources();
    QStringList names;
    for (const QString& f : QDir(QStringLiteral(":/pel/icons")).entryList({QStringLiteral("*.svg")}))
        names << f.chopped(4);
    return names;
}

QByteArray kitIconSvg(const QString& name)
{
    kit_icons_detail::ensureResources();
    QFile f(QStringLiteral(":/pel/icons/%1.svg").arg(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QPixmap kitIconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio)
{
    auto& c = kit_icons_detail::cache();
    const QString key = kit_icons_detail::cacheKey(name, color, size, devicePixelRatio);
    if (auto it = c.pixmaps.constFind(key); it != c.pixmaps.constEnd())
        return *it;
    // A full cache is emptied as a whole rather than entry by entry; what is still in use is
    // rendered again when next asked for.
    if (c.pixmaps.size() >= kit_icons_detail::IconCache::kMaxEntries)
        c.pixmaps.clear();
    return c.pixmaps.insert(key, kit_icons_detail::render(name, color, size, devicePixelRatio)).value();
}

QIcon kitIcon(const QString& name, const QColor& color, int size)
{
    auto& c = kit_icons_detail::cache();
    // The ratio is 0 in this key because one icon carries both renderings, for ratio 1 and for
    // ratio 2.
    const QString key = kit_icons_detail::cacheKey(name, color, size, 0);
    if (auto it = c.icons.constFind(key); it != c.icons.constEnd())
        return *it;
    QIcon icon;
    for (qreal dpr : {1.0, 2.0})
        icon.addPixmap(kitIconPixmap(name, color, size, dpr));
    if (c.icons.size() >= kit_icons_detail::IconCache::kMaxEntries)
        c.icons.clear();
    c.icons.insert(key, icon);
    return icon;
}

void clearKitIconCache()
{
    kit_icons_detail::cache().pixmaps.clear();
    kit_icons_detail::cache().icons.clear();
}

int kitIconCacheSize()
{
    // One kitIcon call on an empty cache counts 3: two pixmaps and the icon made of them.
    return int(kit_icons_detail::cache().pixmaps.size() + kit_icons_detail::cache().icons.size());
}

}  // namespace pel
