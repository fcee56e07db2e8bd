// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/StatusPreviews.h"

#include "core/theme/AppPalette.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pel {

QColor renameStatusColor(const AppPalette& palette, const QString& status)
{
    if (status == QLatin1String("Ready"))
        return toQColor(palette.successForeground());
    if (status == QLatin1String("Local Ready") || status == QLatin1String("Review"))
        return QColor(0xE6, 0x86, 0x19);
    if (status == QLatin1String("Ambiguous"))
        return QColor(0x9B, 0x59, 0xB6);
    if (status == QLatin1String("No Action"))
        return toQColor(palette.infoTintColor());
    if (status == QLatin1String("Duplicate") || status == QLatin1String("Version Conflict"))
        return toQColor(palette.versionConflictForeground());
    if (status == QLatin1String("Error") || status == QLatin1String("Conflict"))
        return toQColor(palette.errorForeground());
    return toQColor(palette.mutedTextColor());
}

QString capitalizeFirstLetter(const QString& text)
{
    static const QRegularExpression first(QStringLiteral("^[a-z]"));
    const QRegularExpressionMatch m = first.match(text);
    if (!m.hasMatch())
        return text;
    QString out = text;
    out[0] = out[0].toUpper();
    return out;
}

namespace {

QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QString statusIconName(const QString& status)
{
    if (status == QLatin1String("Ready") || status == QLatin1String("Local Ready"))
        return QStringLiteral("success");
    if (status == QLatin1String("Error") || status == QLatin1String("Conflict"))
        return QStringLiteral("error");
    if (status == QLatin1String("No Action"))
        return QStringLiteral("info");
    return QStringLiteral("warning");
}

}  // namespace

StatusBadge::StatusBadge(const QString& status, QWidget* parent) : QLabel(status, parent), m_status(status)
{
    QFont f = font();
    f.setPointSizeF(10.5);
    f.setWeight(QFont::Medium);
    setFont(f);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The theme's own signal: a style sheet change would itself raise a palette change.
    connect(&KitTheme::current(), &KitTheme::changed, this, &StatusBadge::restyle);
    restyle();
}

void StatusBadge::restyle()
{
    const AppPalette& p = KitTheme::current().palette();
    setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; padding: 1px 6px; }")
                      .arg(rgba(toQColor(queueStatusBackground(p, m_status))),
                           rgba(toQColor(queueStatusForeground(p, m_status)))));
}

QueuePreviewRow::QueuePreviewRow(const QString& fileName, const QString& status, bool selected, QWidget* parent)
    : QFrame(parent), m_status(status), m_selected(selected)
{
    setObjectName(QStringLiteral("queuePreviewRow"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(8);
    m_icon = new QLabel(this);
    line->addWidget(m_icon);
    auto* name = new QLabel(this);
    QFont f = name->font();
    f.setPointSizeF(12);
    name->setFont(f);
    name->setMinimumWidth(0);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Elided at paint width: the full name stays in the tooltip.
    name->setText(fileName);
    name->setToolTip(fileName);
    line->addWidget(name, 1);
    line->addWidget(new StatusBadge(status, this));
    connect(&KitTheme::current(), &KitTheme::changed, this, &QueuePreviewRow::restyle);
    restyle();
}

void QueuePreviewRow::restyle()
{
    const AppPalette& p = KitTheme::current().palette();
    const QColor accent = toQColor(KitTheme::current().kitAccent());
    QColor fill = accent;
    fill.setAlphaF(0.15);
    setStyleSheet(QStringLiteral("#queuePreviewRow { background: %1; border: %2px solid %3; border-radius: 6px; }")
                      .arg(m_selected ? rgba(fill) : rgba(toQColor(p.cardBackgroundColor())))
                      .arg(m_selected ? 2 : 1)
                      .arg(m_selected ? rgba(accent) : rgba(toQColor(p.borderColor()))));
    m_icon->setPixmap(kitIconPixmap(statusIconName(m_status), renameStatusColor(p, m_status), 16, devicePixelRatioF()));
}

ServerKindRow::ServerKindRow(const QString& kind, const QString& label, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

QString ServerKindRow::iconNameFor(const QString& kind)
{
    const QString k = kind.toLower();
    if (k == QLatin1String("plex"))
        return QStringLiteral("server-plex");
    if (k == QLatin1String("jellyfin") || k == QLatin1String("emby"))
        return QStringLiteral("server-jellyfin");
    if (k == QLatin1String("tautulli"))
        return QStringLiteral("server-tautulli");
    return QStringLiteral("server");
}

QSize ServerKindRow::sizeHint() const
{
    QFont f = font();
    f.setPointSizeF(13);
    f.setWeight(QFont::DemiBold);
    const int textWidth = QFontMetrics(f).horizontalAdvance(text());
    return {12 + 22 + 12 + textWidth + 12 + 12 + 12, std::max(22, QFontMetrics(f).height()) + 24};
}

void ServerKindRow::paintEvent(QPaintEvent*)
{
    const AppPalette& p = KitTheme::current().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(toQColor(p.borderColor()), 1));
    painter.setBrush(toQColor(m_hover || isDown() ? p.hoverFillColor() : p.cardBackgroundColor()));
    painter.drawRoundedRect(box, 6, 6);
    const int mid = height() / 2;
    const QColor accent = toQColor(KitTheme::current().kitAccent());
    painter.drawPixmap(12, mid - 11, kitIconPixmap(iconNameFor(m_kind), accent, 22, devicePixelRatioF()));
    QFont f = font();
    f.setPointSizeF(13);
    f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    painter.setPen(toQColor(p.primaryTextColor()));
    const QRect textBox(12 + 22 + 12, 0, std::max(0, width() - 12 - 22 - 12 - 12 - 12 - 8), height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(f).elidedText(text(), Qt::ElideRight, textBox.width()));
    painter.drawPixmap(
        width() - 12 - 12, mid - 6,
        kitIconPixmap(QStringLiteral("chevron-right"), toQColor(p.mutedTextColor()), 12, devicePixelRatioF()));
}

void ServerKindRow::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ServerKindRow::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

AppLogo::AppLogo(QPixmap picture, double size, bool wordMark, QWidget* parent)
    : QWidget(parent), m_picture(std::move(picture)), m_size(size), m_wordMark(wordMark)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double AppLogo::wordMarkPoints(double size)
{
    return std::clamp(0.38 * size, 12.0, 22.0);
}

QFont AppLogo::wordFont() const
{
    QFont f = font();
    f.setPointSizeF(wordMarkPoints(m_size));
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    return f;
}

QSize AppLogo::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    if (!m_wordMark)
        return {side, side};
    const QFontMetrics fm(wordFont());
    const int gap = int(std::ceil(0.25 * m_size));
    return {side + gap + fm.horizontalAdvance(QStringLiteral("Pelorin")) + 2, std::max(side, fm.height())};
}

void AppLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF square(0, (height() - m_size) / 2.0, m_size, m_size);
    QPainterPath clip;
    clip.addRoundedRect(square, 0.22 * m_size, 0.22 * m_size);
    painter.save();
    painter.setClipPath(clip);
    if (!m_picture.isNull())
        painter.drawPixmap(square, m_picture, QRectF(m_picture.rect()));
    painter.restore();
    if (!m_wordMark)
        return;
    painter.setFont(wordFont());
    painter.setPen(toQColor(KitTheme::current().palette().primaryTextColor()));
    const double left = m_size + 0.25 * m_size;
    painter.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Pelorin"));
}

}  // namespace pel
