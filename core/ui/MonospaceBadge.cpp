// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/MonospaceBadge.h"

#include "core/theme/UiScale.h"
#include "core/ui/UiScaleScope.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace pel {

namespace {
// Draws a short text in a semi-bold fixed-width font on a rounded ground, either through free
// functions with any painter or as a widget. The design sizes here pass through the UI scale into
// a look, from which both the size and the painting are worked out, so the two agree. The widget
// keeps the look of its present scale, renews it when the scale changes, and hands it to the same
// functions.
constexpr double kDesignFontSize = 10;
constexpr double kDesignPadX = 5;
constexpr double kDesignPadY = 1;
constexpr double kDesignRadius = 3;
}  // namespace

// Paddings are rounded to whole pixels because they are added to integer text metrics; the radius
// stays fractional.
MonospaceBadgeLook monospaceBadgeLook(const UiScale& scale)
{
    MonospaceBadgeLook look;
    look.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    look.font.setPointSizeF(scale.fontSize(kDesignFontSize));
    look.font.setWeight(QFont::DemiBold);
    look.padX = int(std::lround(scale.space(kDesignPadX)));
    look.padY = int(std::lround(scale.space(kDesignPadY)));
    look.radius = scale.radius(kDesignRadius);
    return look;
}

// Padding counts on both sides: a text 40 wide and 14 high with paddings 5 and 1 gives 50 x 16.
QSize monospaceBadgeSize(const QString& text, const MonospaceBadgeLook& look)
{
    const QFontMetrics m(look.font);
    return {m.horizontalAdvance(text) + 2 * look.padX, m.height() + 2 * look.padY};
}

// Returns the rectangle it covered, so a caller can place what comes next. The painter's font, pen
// and hints are restored.
QRect paintMonospaceBadge(QPainter* painter, const QPoint& topLeft, const QString& text, const QColor& textColor,
                          const QColor& groundColor, const MonospaceBadgeLook& look)
{
    const QRect rect(topLeft, monospaceBadgeSize(text, look));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A fully transparent ground is skipped, leaving the text alone at the same place and size.
    if (groundColor.alpha() > 0) {
        QPainterPath ground;
        ground.addRoundedRect(QRectF(rect), look.radius, look.radius);
        painter->fillPath(ground, groundColor);
    }
    painter->setFont(look.font);
    painter->setPen(textColor);
    painter->drawText(rect.adjusted(look.padX, look.padY, -look.padX, -look.padY), Qt::AlignCenter, text);
    painter->restore();
    return rect;
}

MonospaceBadge::MonospaceBadge(const QString& text, const QColor& textColor, const QColor& groundColor, QWidget* parent)
    : QWidget(parent), m_text(text), m_textColor(textColor), m_groundColor(groundColor)
{
    // With a fixed policy a layout gives the badge exactly its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    watchUiScale(this, [this](const UiScale& s) {
        m_look = monospaceBadgeLook(s);
        // The new look may change the size as well as the picture, so the layout is told and a
        // repaint is asked for.
        updateGeometry();
        update();
    });
}

void MonospaceBadge::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void MonospaceBadge::setColors(const QColor& textColor, const QColor& groundColor)
{
    m_textColor = textColor;
    m_groundColor = groundColor;
    // Colours do not affect the size, so a repaint is enough.
    update();
}

QSize MonospaceBadge::sizeHint() const
{
    return monospaceBadgeSize(m_text, m_look);
}

void MonospaceBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // If the widget is taller than its hint, the badge is centred vertically: height 30 and hint
    // 16 give y = 7. It stays at the left edge.
    paintMonospaceBadge(&p, QPoint(0, (height() - sizeHint().height()) / 2), m_text, m_textColor, m_groundColor,
                        m_look);
}

}  // namespace pel
