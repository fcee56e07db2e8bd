// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/rules/ui/EditorLook.h"

#include "core/ui/KitTheme.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPixmapCache>

#include "core/ui/KitIcons.h"

namespace pel {

namespace {

QColor lookColor(const ColorF& c)
{
    // fromRgba keeps the alpha byte, whereas building a QColor directly from the packed value
    // would make each colour opaque.
    return QColor::fromRgba(c.toArgb32());
}

// Looked up again on each call, so the colour functions follow a theme change. A colour already
// written into a style sheet does not.
const AppPalette& lookPalette()
{
    return KitTheme::current().palette();
}

}  // namespace

QColor successGreen()
{
    return lookPalette().isDark() ? QColor(134, 239, 172) : QColor(22, 101, 52);
}

QColor errorRed()
{
    return lookPalette().isDark() ? QColor(252, 165, 165) : QColor(153, 27, 27);
}

QColor themeAccent()
{
    return lookColor(lookPalette().accentColor());
}
QColor themeMuted()
{
    return lookColor(lookPalette().mutedTextColor());
}
QColor themePrimaryText()
{
    return lookColor(lookPalette().primaryTextColor());
}
QColor themePanel()
{
    return lookColor(lookPalette().panelBackgroundColor());
}
QColor themeCard()
{
    return lookColor(lookPalette().cardBackgroundColor());
}
QColor themeControlFill()
{
    return lookColor(lookPalette().controlFillColor());
}
QColor themeBorder()
{
    return lookColor(lookPalette().borderColor());
}
QColor themeWarningInk()
{
    return lookColor(lookPalette().warningForeground());
}

QString cssColor(const QColor& c)
{
    // Qt's form with alpha first, as its style sheets read it: QColor(22, 101, 52) gives
    // "#ff166534". Web CSS puts alpha last.
    return c.name(QColor::HexArgb);
}

QPixmap cachedIconPixmap(const QString& name, const QColor& color, int size)
{
    // QPixmapCache is shared by the whole application, so the prefix keeps these keys apart from
    // others, and every input that affects the drawing is part of the key.
    const QString key = QStringLiteral("pel-editor-icon:%1:%2:%3").arg(name, color.name(QColor::HexArgb)).arg(size);
    QPixmap pm;
    // The cache may drop entries at any time. A miss simply draws the icon again, and the local
    // pixmap is returned whether or not the insert succeeds.
    if (!QPixmapCache::find(key, &pm)) {
        pm = kitIconPixmap(name, color, size);
        QPixmapCache::insert(key, pm);
    }
    return pm;
}

QFont monoFont(double points)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(points);
    return f;
}

QLabel* makeLabel(const QString& text, double points, const QColor& color, int weight, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QString css = QStringLiteral("font-size: %1pt;").arg(points);
    // An invalid colour, the default argument, or a weight of zero or less leaves its property
    // out, so the label keeps what it would have without it.
    if (color.isValid())
        css += QStringLiteral(" color: %1;").arg(cssColor(color));
    if (weight > 0)
        css += QStringLiteral(" font-weight: %1;").arg(weight);
    l->setStyleSheet(css);
    return l;
}

}  // namespace pel
