// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/NavigationPane.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace pel {

namespace nav_detail {

// One entry: icon, label, hover and selection painting.
class NavItem : public QAbstractButton {
public:
    NavItem(const QString& label, const QString& icon, QWidget* parent) : QAbstractButton(parent), m_icon(icon)
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
        setAttribute(Qt::WA_Hover);
        watchUiScale(this, [this](const UiScale& s) {
            m_height = qRound(s.dimension(36));
            m_iconSize = qRound(s.iconSize(16));
            m_pad = qRound(s.space(12));
            QFont f = font();
            f.setPointSizeF(s.fontSize(10));
            setScaledFont(this, f);
            setFixedHeight(m_height);
            update();
        });
    }
    QSize sizeHint() const override
    {
        return {m_pad * 3 + m_iconSize + fontMetrics().horizontalAdvance(text()) + badgeWidth(), m_height};
    }
    void setBadge(const QString& text, const QColor& colour)
    {
        m_badge = text;
        m_badgeColour = colour;
        updateGeometry();
        update();
    }
    const QString& badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitTheme& t = KitTheme::current();
        const AppPalette& p = t.palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -2);
        if (isChecked() || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(toQColor(isChecked() ? p.subtleFillColor() : p.hoverFillColor()));
            painter.drawRoundedRect(box, 4, 4);
        }
        if (isChecked()) {
            painter.setBrush(toQColor(t.kitAccent()));
            const double h = box.height() * 0.45;
            painter.drawRoundedRect(QRectF(box.left(), box.center().y() - h / 2, 3, h), 1.5, 1.5);
        }
        int x = m_pad;
        if (!m_icon.isEmpty()) {
            const QColor ic = toQColor(isChecked() ? t.kitAccent() : p.secondaryTextColor());
            painter.drawPixmap(x, (height() - m_iconSize) / 2,
                               kitIconPixmap(m_icon, ic, m_iconSize, devicePixelRatioF()));
            x += m_iconSize + m_pad;
        }
        const int badge = badgeWidth();
        if (badge > 0) {
            const QFont f = badgeFont();
            const int h = QFontMetrics(f).height() + 2;
            const QRectF pill(width() - m_pad - badge, (height() - h) / 2.0, badge, h);
            QColor fill = m_badgeColour;
            fill.setAlphaF(0.18);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(pill, h / 2.0, h / 2.0);
            painter.setFont(f);
            painter.setPen(m_badgeColour);
            painter.drawText(pill, Qt::AlignCenter, m_badge);
            painter.setFont(font());
        }
        painter.setPen(toQColor(p.primaryTextColor()));
        const int textRight = badge > 0 ? width() - m_pad - badge - 6 : width();
        painter.drawText(QRect(x, 0, textRight - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textRight - x));
    }

private:
    QFont badgeFont() const
    {
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 0.8);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    int badgeWidth() const { return m_badge.isEmpty() ? 0 : QFontMetrics(badgeFont()).horizontalAdvance(m_badge) + 12; }

    QString m_icon;
    QString m_badge;
    QColor m_badgeColour;
    int m_height = 36, m_iconSize = 16, m_pad = 12;
};

// The line between two sections, in the border colour.
class SectionLine : public QWidget {
public:
    explicit SectionLine(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("navigation-separator"));
        setFixedHeight(9);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(toQColor(KitTheme::current().palette().borderColor()), 1));
        painter.drawLine(12, height() / 2, width() - 12, height() / 2);
    }
};

}  // namespace nav_detail

NavigationPane::NavigationPane(QWidget* parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 8, 0, 8);
    m_layout->setSpacing(2);
    connect(&KitTheme::current(), &KitTheme::changed, this, [this] {
        for (QLabel* h : m_headers) {
            QPalette pal = h->palette();
            pal.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().mutedTextColor()));
            h->setPalette(pal);
        }
        update();
    });
    watchUiScale(this, [this](const UiScale& s) { setMinimumWidth(qRound(s.dimension(200))); });
}

void NavigationPane::addHeader(const QString& text)
{
    auto* h = new QLabel(text, this);
    h->setTextFormat(Qt::PlainText);
    h->setContentsMargins(16, 12, 8, 4);
    QPalette pal = h->palette();
    pal.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().mutedTextColor()));
    h->setPalette(pal);
    watchUiScale(h, [h](const UiScale& s) {
        QFont f = h->font();
        f.setBold(true);
        f.setPointSizeF(s.fontSize(9));
        setScaledFont(h, f);
    });
    m_headers << h;
    m_layout->addWidget(h);
}

void NavigationPane::addItem(const QString& key, const QString& label, const QString& iconName)
{
    auto* item = new nav_detail::NavItem(label, iconName, this);
    item->setObjectName(key);
    m_items.insert(key, item);
    m_order << key;
    m_layout->addWidget(item);
    connect(item, &QAbstractButton::clicked, this, [this, key] { setCurrentKey(key); });
    if (m_current.isEmpty())
        setCurrentKey(key);
}

void NavigationPane::addSeparator()
{
    m_layout->addWidget(new nav_detail::SectionLine(this));
}

void NavigationPane::addStretch()
{
    m_layout->addStretch(1);
}

void NavigationPane::setBadge(const QString& key, const QString& text, const QColor& colour)
{
    if (auto* item = static_cast<nav_detail::NavItem*>(m_items.value(key)))
        item->setBadge(text, colour);
}

QString NavigationPane::badgeText(const QString& key) const
{
    if (auto* item = static_cast<nav_detail::NavItem*>(m_items.value(key)))
        return item->badge();
    return {};
}

void NavigationPane::setCurrentKey(const QString& key)
{
    if (!m_items.contains(key))
        return;
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        static_cast<QAbstractButton*>(it.value())->setChecked(it.key() == key);
    if (key == m_current)
        return;
    m_current = key;
    emit currentChanged(key);
}

void NavigationPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(KitTheme::current().palette().insetBackgroundColor()));
}

}  // namespace pel
