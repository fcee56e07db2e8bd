// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/CoachTipAnchor.h"

#include <QHash>
#include <QWidget>

#include <algorithm>

namespace pel {

namespace {

// Interface thread only, like every widget.
QHash<QString, CoachTipAnchor*>& anchors()
{
    static QHash<QString, CoachTipAnchor*> registry;
    return registry;
}

}  // namespace

CoachTipAnchor* CoachTipAnchor::attach(QWidget* control, const QString& id)
{
    return new CoachTipAnchor(control, id);
}

CoachTipAnchor::CoachTipAnchor(QWidget* control, const QString& id) : QObject(control), m_id(id), m_control(control)
{
    setObjectName(QStringLiteral("CoachTipAnchor:") + id);
    // The newest screen to mark a control for this tip wins.
    anchors().insert(id, this);
}

CoachTipAnchor::~CoachTipAnchor()
{
    // Only our own entry: a newer anchor of the same id keeps its place.
    auto it = anchors().find(m_id);
    if (it != anchors().end() && it.value() == this)
        anchors().erase(it);
}

CoachTipAnchor* CoachTipAnchor::registered(const QString& id)
{
    return anchors().value(id, nullptr);
}

std::optional<QRect> CoachTipAnchor::rectInWindow(const QString& id, const QWidget* window)
{
    const CoachTipAnchor* anchor = registered(id);
    if (!anchor || !anchor->m_control || !window)
        return std::nullopt;
    QWidget* control = anchor->m_control;
    // Not laid out yet, hidden, or on another window: the card takes the corner.
    if (!control->isVisible() || control->window() != window || control->size().isEmpty())
        return std::nullopt;
    const QPoint topLeft = control->mapTo(window, QPoint(0, 0));
    return QRect(topLeft, control->size());
}

QPoint anchoredTipCardPosition(QRect anchor, QSize windowSize)
{
    constexpr int kEdge = 12;
    constexpr int kGap = 8;
    constexpr int kRoomBelow = 160;
    const int centre = anchor.x() + anchor.width() / 2;
    const int left = std::max(kEdge, std::min(centre - kAnchoredTipCardWidth / 2, windowSize.width() - 332));
    const int bottom = anchor.y() + anchor.height();
    int top = bottom + kGap;
    if (windowSize.height() < bottom + kGap + kRoomBelow)
        top = std::max(kEdge, std::min(anchor.y() - 168, windowSize.height() - 168));
    return QPoint(left, top);
}

}  // namespace pel
