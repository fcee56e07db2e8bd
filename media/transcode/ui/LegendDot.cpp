// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/transcode/ui/LegendDot.h"

#include <QPainter>

namespace pel {

// Paints a filled, antialiased circle across a fixed square of kSize by kSize pixels, on a
// translucent background; setColor schedules a repaint only when the new colour differs from the
// current one.
LegendDot::LegendDot(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color)
{
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TranslucentBackground);
}

void LegendDot::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void LegendDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(0, 0, kSize, kSize));
}

}  // namespace pel
