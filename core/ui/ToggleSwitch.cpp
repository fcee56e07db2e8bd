// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ToggleSwitch.h"

#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"

#include <QPainter>

namespace pel {

// Draws a pill-shaped track with a round knob and an optional label, leaving the checked state and
// clicks to QAbstractButton. The scale callback stores the track size and gap, from which
// sizeHint() and trackRect() derive the geometry that paintEvent() draws. Colours are read from
// the theme at each paint, so a theme change needs only a repaint.
ToggleSwitch::ToggleSwitch(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(&KitTheme::current(), &KitTheme::changed, this, qOverload<>(&QWidget::update));
    watchUiScale(this, [this](const UiScale& s) {
        m_trackWidth = s.dimension(kDesignTrackWidth);
        m_trackHeight = s.dimension(kDesignTrackHeight);
        m_gap = s.space(8);
        QFont f = font();
        f.setPointSizeF(s.fontSize(10));
        setScaledFont(this, f);
        // The size hint depends on the values just stored, so the layout has to ask for it again.
        updateGeometry();
        update();
    });
}

QSize ToggleSwitch::sizeHint() const
{
    const QFontMetrics fm(font());
    const int textWidth = text().isEmpty() ? 0 : qCeil(m_gap) + fm.horizontalAdvance(text());
    // The extra 2 leaves one pixel on each side for the focus outline: a 40 by 20 track without a
    // label asks for a width of 42.
    return {qCeil(m_trackWidth) + textWidth + 2, qMax(qCeil(m_trackHeight), fm.height()) + 2};
}

QRect ToggleSwitch::trackRect() const
{
    const int h = qRound(m_trackHeight);
    return {1, (height() - h) / 2, qRound(m_trackWidth), h};
}

bool ToggleSwitch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    const KitTheme& theme = KitTheme::current();
    const AppPalette& p = theme.palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel border sharp and inside the track: 40 by 20 becomes
    // 39 by 19, with a radius of 9.5.
    const QRectF track = QRectF(trackRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    const bool on = isChecked();
    const QColor accent = toQColor(theme.kitAccent());
    if (!isEnabled())
        painter.setOpacity(0.5);
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(underMouse() ? toQColor(shiftLightness(theme.kitAccent(), 0.04)) : accent);
    } else {
        painter.setPen(QPen(toQColor(p.strongBorderColor()), 1));
        painter.setBrush(underMouse() ? toQColor(p.hoverFillColor()) : toQColor(p.controlFillColor()));
    }
    painter.drawRoundedRect(track, radius, radius);
    // The knob is larger when on: a 19-high track gives a diameter of 13, against 11 when off.
    const double knob = track.height() - (on ? 6 : 8);
    const double cx = on ? track.right() - radius : track.left() + radius;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? toQColor(contrastingTextColor(theme.kitAccent())) : toQColor(p.secondaryTextColor()));
    painter.drawEllipse(QPointF(cx, track.center().y()), knob / 2, knob / 2);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(accent, 1));
        // Drawn one pixel outside the track, in the margin that trackRect() leaves; the radius
        // grows by the same pixel to keep the curves parallel.
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
    if (!text().isEmpty()) {
        painter.setPen(toQColor(p.primaryTextColor()));
        const QRect textRect(qRound(track.right() + m_gap), 0, width(), height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

}  // namespace pel
