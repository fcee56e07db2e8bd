// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/PaintedCheckBox.h"

#include "core/theme/AppPalette.h"
#include "core/ui/KitTheme.h"

#include <QPainter>
#include <QPolygonF>

namespace pel {

void paintRowCheckBox(QPainter* painter, const QRect& rect, bool checked, const AppPalette& palette)
{
    painter->setPen(QPen(toQColor(palette.strongBorderColor()), 1.2));
    painter->setBrush(checked ? QBrush(toQColor(palette.accentColor())) : QBrush(Qt::NoBrush));
    painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    if (!checked)
        return;
    painter->setPen(QPen(toQColor(contrastingTextColor(palette.accentColor())), 2));
    const QRectF r(rect);
    painter->drawPolyline(QPolygonF{QPointF(r.left() + 3.5, r.center().y()),
                                    QPointF(r.center().x() - 1, r.bottom() - 4), QPointF(r.right() - 3, r.top() + 4)});
}

}  // namespace pel
