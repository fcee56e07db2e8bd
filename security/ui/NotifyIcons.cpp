// SPDX-License-Identifier: GPL-3.0-or-later
#include "security/ui/NotifyIcons.h"

#include "core/ui/KitIcons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Draws the notification icons from bundled SVG files in a chosen colour and picks icon names for
// events and endpoint types. The name functions return plain strings, which notifyIconPixmap turns
// into a file path, falling back to the kit's icon when that file cannot be opened.
static void pelInitNotifyIconResources()
{
    // Q_INIT_RESOURCE must be used outside any namespace, hence this global function.
    Q_INIT_RESOURCE(pel_security_notify_icons);
}

namespace pel::security {

QPixmap notifyIconPixmap(const QString& name, const QColor& color, int size, qreal dpr)
{
    static const bool registered = [] {
        pelInitNotifyIconResources();
        return true;
    }();
    (void)registered;
    QFile f(QStringLiteral(":/pel/notify-icons/%1.svg").arg(name));
    if (!f.open(QIODevice::ReadOnly))
        return kitIconPixmap(name, color, size, dpr);
    QByteArray svg = f.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    // Size 24 at a ratio of 1.5 gives 36 by 36 pixels, while painting still uses 24 logical units.
    QPixmap pm(QSize(size, size) * dpr);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(dpr);
    QSvgRenderer renderer(svg);
    QPainter painter(&pm);
    // HexRgb drops the alpha, so it is applied here.
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pm;
}

QString noticeIconName(NotificationEvent event, bool isError)
{
    using E = NotificationEvent;
    switch (event) {
        case E::modelDownloadComplete: return QStringLiteral("download");
        case E::subtitleGenerationComplete: return QStringLiteral("subtitles");
        case E::transcodeComplete: return QStringLiteral("film");
        case E::libraryScanComplete: return QStringLiteral("scan");
        case E::duplicateDetected: return QStringLiteral("duplicate");
        case E::renameBatchComplete: return QStringLiteral("rename");
        case E::watchfolderStarted:
        case E::watchfolderComplete: return QStringLiteral("watch");
        case E::storageUnreachable: return QStringLiteral("unplugged");
        default: return isError ? QStringLiteral("error") : QStringLiteral("info");
    }
}

QString endpointIconName(const QString& type)
{
    if (type == QLatin1String("smtp"))
        return QStringLiteral("mail");
    if (type == QLatin1String("ntfy"))
        return QStringLiteral("bell");
    return QStringLiteral("link");
}

}  // namespace pel::security
