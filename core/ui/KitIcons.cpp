// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/KitIcons.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Resources of a static library must be registered by name, outside any namespace.
static void pelInitKitIconResources()
{
    Q_INIT_RESOURCE(pel_core_ui_icons);
}

namespace pel {

namespace kit_icons_detail {
void ensureResources()
{
    static const bool done = [] {
        pelInitKitIconResources();
        return true;
    }();
    (void)done;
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
    QByteArray svg = kitIconSvg(name);
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(devicePixelRatio);
    if (svg.isEmpty())
        return pm;
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QPainter painter(&pm);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pm;
}

QIcon kitIcon(const QString& name, const QColor& color, int size)
{
    QIcon icon;
    for (qreal dpr : {1.0, 2.0})
        icon.addPixmap(kitIconPixmap(name, color, size, dpr));
    return icon;
}

}  // namespace pel
