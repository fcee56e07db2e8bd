// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/setup/ui/SetupChoiceCard.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace pel {

namespace {

// Draws a selectable card by hand: icon at the left, title and description in the middle, a check
// mark at the right. Selecting moves m_look between 0 and 1, and painting derives border, fill,
// icon colour and check mark from that one value. The height calculation and the painting share
// the same text area and fonts, so a change to these measures or to the text layout has to suit
// both.
constexpr int kPad = 14;
constexpr int kIcon = 22;
constexpr int kGap = 12;
constexpr int kCheck = 18;

QFont titleFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(14);
    f.setWeight(QFont::Bold);
    return f;
}

// Mixes each channel linearly, alpha included; t = 0 gives from and 1 gives to. Alpha 1 towards
// 0.15 at t = 0.5 gives 0.575.
QColor blend(const QColor& from, const QColor& to, double t)
{
    const auto mix = [t](float a, float b) { return a + float(t) * (b - a); };
    QColor c;
    c.setRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
              mix(from.alphaF(), to.alphaF()));
    return c;
}

QFont bodyFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(12);
    return f;
}

}  // namespace

SetupChoiceCard::SetupChoiceCard(const QString& iconName, const QString& title, const QString& description,
                                 QWidget* parent)
    : QAbstractButton(parent),
      m_icon(iconName),
      m_title(title),
      m_description(description),
      m_lookChange(new QVariantAnimation(this))
{
    m_lookChange->setDuration(kLookChangeMs);
    m_lookChange->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation tick stores the look and asks for a repaint; paintEvent reads nothing else of
    // the animation.
    connect(m_lookChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_look = value.toDouble();
        update();
    });
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(title);
    setAccessibleDescription(description);
    // Colours are fetched from the theme at paint time, so a repaint is all a theme change needs.
    // qOverload picks the update() without arguments.
    connect(&KitTheme::current(), &KitTheme::changed, this, qOverload<>(&QWidget::update));
}

void SetupChoiceCard::setSelected(bool selected)
{
    // Keeps a repeated call from restarting an animation under way.
    if (m_selected == selected)
        return;
    m_selected = selected;
    const double target = selected ? 1.0 : 0.0;
    // Stopped first, or a running animation would go on overwriting the look set below.
    m_lookChange->stop();
    if (!isVisible()) {
        // Nothing to watch: a card not on screen takes its look at once.
        m_look = target;
        update();
        return;
    }
    // Starts from the current look, so a change of mind halfway turns back from there without a
    // jump.
    m_lookChange->setStartValue(m_look);
    m_lookChange->setEndValue(target);
    m_lookChange->start();
}

// The check mark's column is kept free even on an unselected card, so the text does not rewrap on
// selection. At width 420 the text starts at 48 and gets 420 - 48 - 14 - 18 - 12 = 328 pixels,
// never less than 40. The large height leaves wrapping unbounded.
QRect SetupChoiceCard::textArea(int width) const
{
    const int left = kPad + kIcon + kGap;
    return QRect(left, kPad, std::max(40, width - left - kPad - kCheck - kGap), 10000);
}

int SetupChoiceCard::heightForWidth(int width) const
{
    const QRect area = textArea(width);
    const QFontMetrics title(titleFont(font()));
    const QFontMetrics body(bodyFont(font()));
    const int titleHeight = title.boundingRect(area, Qt::TextWordWrap, m_title).height();
    const int bodyHeight =
        m_description.isEmpty() ? 0 : body.boundingRect(area, Qt::TextWordWrap, m_description).height();
    // The 4 pixel gap counts only with a description, and matches the one in paintEvent. The icon
    // sets the minimum: 22 + 2 * 14 = 50.
    return std::max(kIcon, titleHeight + (bodyHeight ? 4 + bodyHeight : 0)) + 2 * kPad;
}

QSize SetupChoiceCard::sizeHint() const
{
    return {420, heightForWidth(420)};
}

QSize SetupChoiceCard::minimumSizeHint() const
{
    return {220, heightForWidth(220)};
}

void SetupChoiceCard::paintEvent(QPaintEvent*)
{
    const AppPalette& palette = KitTheme::current().palette();
    const QColor accent = toQColor(KitTheme::current().kitAccent());
    const double t = m_look;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal border = 1 + t;
    // A stroke is centred on its path, so insetting by half its width keeps the border, 1 to 2
    // pixels wide, inside the widget.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QColor tint = accent;
    tint.setAlphaF(0.15f);
    // Hover changes only the unselected end of the blend, so it fades out as t nears 1.
    const QColor fill = blend(toQColor(m_hover ? palette.controlFillColor() : palette.cardBackgroundColor()), tint, t);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, fill);
    p.setPen(QPen(blend(toQColor(palette.borderColor()), accent, t), border));
    p.drawPath(path);
    if (hasFocus()) {
        p.setPen(QPen(accent, 1, Qt::DotLine));
        p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 6, 6);
    }

    const QColor primary = toQColor(palette.primaryTextColor());
    // The icon switches colour at the halfway point instead of blending.
    const QColor iconColor = t >= 0.5 ? accent : toQColor(palette.secondaryTextColor());
    p.drawPixmap(kPad, kPad, kitIconPixmap(m_icon, iconColor, kIcon, devicePixelRatioF()));

    const QRect area = textArea(width());
    p.setFont(titleFont(font()));
    p.setPen(primary);
    const QRect titleBox = p.boundingRect(area, Qt::TextWordWrap, m_title);
    p.drawText(titleBox, Qt::TextWordWrap, m_title);
    if (!m_description.isEmpty()) {
        p.setFont(bodyFont(font()));
        p.setPen(toQColor(palette.secondaryTextColor()));
        const QRect body(area.left(), titleBox.bottom() + 4, area.width(), height());
        p.drawText(body, Qt::TextWordWrap, m_description);
    }
    // Drawn last, as the opacity would apply to everything painted after it.
    if (t > 0) {
        p.setOpacity(t);
        p.drawPixmap(width() - kPad - kCheck, (height() - kCheck) / 2,
                     kitIconPixmap(QStringLiteral("check"), accent, kCheck, devicePixelRatioF()));
    }
}

void SetupChoiceCard::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SetupChoiceCard::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace pel
