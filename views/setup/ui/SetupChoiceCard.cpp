// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/setup/ui/SetupChoiceCard.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace pel {

namespace {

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

QFont bodyFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(12);
    return f;
}

}  // namespace

SetupChoiceCard::SetupChoiceCard(const QString& iconName, const QString& title, const QString& description,
                                 QWidget* parent)
    : QAbstractButton(parent), m_icon(iconName), m_title(title), m_description(description)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(title);
    setAccessibleDescription(description);
    connect(&KitTheme::current(), &KitTheme::changed, this, qOverload<>(&QWidget::update));
}

void SetupChoiceCard::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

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
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal border = m_selected ? 2 : 1;
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QColor fill = toQColor(m_hover ? palette.controlFillColor() : palette.cardBackgroundColor());
    if (m_selected) {
        fill = accent;
        fill.setAlphaF(0.15);
    }
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p.fillPath(path, fill);
    p.setPen(QPen(m_selected ? accent : toQColor(palette.borderColor()), border));
    p.drawPath(path);
    if (hasFocus()) {
        p.setPen(QPen(accent, 1, Qt::DotLine));
        p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 6, 6);
    }

    const QColor primary = toQColor(palette.primaryTextColor());
    const QColor iconColor = m_selected ? accent : toQColor(palette.secondaryTextColor());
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
    if (m_selected)
        p.drawPixmap(width() - kPad - kCheck, (height() - kCheck) / 2,
                     kitIconPixmap(QStringLiteral("check"), accent, kCheck, devicePixelRatioF()));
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
