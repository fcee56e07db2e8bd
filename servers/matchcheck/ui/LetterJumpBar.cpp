// SPDX-License-Identifier: GPL-3.0-or-later
#include "servers/matchcheck/ui/LetterJumpBar.h"

#include "servers/matchcheck/ui/MatchIssueDelegate.h"

#include "core/theme/UiScale.h"
#include "core/ui/KitTheme.h"
#include "core/ui/UiScaleScope.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pel::matchcheck {

// Draws a column of short labels and reports which entry was pressed. The height and the scaled
// slot height give the number of slots, the sampling picks that many entries, and slotRect places
// them. Painting, hovering and pressing each work this out afresh, so they agree after a resize
// without a stored layout. The press goes to the callback given through setJump, which moves the
// list.
QList<int> sampledJumpPositions(int entries, int slotCount)
{
    QList<int> out;
    if (entries <= 0)
        return out;
    if (slotCount >= entries) {
        for (int i = 0; i < entries; ++i)
            out.append(i);
        return out;
    }
    // One slot would make the divisor below zero, so the first entry stands alone.
    if (slotCount <= 1)
        return {0};
    // Spreads the slots from the first entry to the last: 26 entries in 5 slots give 0, 6, 13, 19
    // and 25. There are more entries than slots here, so the step is above one and no position
    // repeats.
    for (int j = 0; j < slotCount; ++j)
        out.append(int(std::lround(double(j) * double(entries - 1) / double(slotCount - 1))));
    return out;
}

int jumpSlotsFor(int height, int slotHeight)
{
    // A bar lower than one slot still gets one; a height of 200 with slots of 18 gives 11.
    return std::clamp(slotHeight > 0 ? height / slotHeight : 1, 1, 999);
}

LetterJumpBar::LetterJumpBar(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events arrive just while a button is held, and hovering would not
    // show.
    setMouseTracking(true);
    setObjectName(QStringLiteral("letter-jump-bar"));
    // The bar shrinks with the list's rows in a smaller window.
    watchUiScale(this, [this](const UiScale& s) {
        setFixedWidth(int(s.dimension(kJumpBarWidth)));
        // At least one pixel, since the height is divided by this to count the slots.
        m_slotHeight = std::max(1, int(s.listExtent(kJumpSlotHeight)));
        m_fontFactor = s.fontSize(1.0);
        update();
    });
}

double LetterJumpBar::labelPointSize(const QString& label) const
{
    // One or two characters get 8.25 points and longer labels 6.75, before scaling.
    const double design = label.size() <= 2 ? 11 * 0.75 : 9 * 0.75;
    // Never below the rows' smallest text, nor larger than the label's own size.
    return std::max(design * m_fontFactor, std::min(design, MatchIssueDelegate::kSmallestReadablePoints));
}

void LetterJumpBar::setEntries(QList<JumpEntry> entries)
{
    m_entries = std::move(entries);
    // The hover is a slot number, which may stand for another entry in the new list.
    m_hover = -1;
    update();
}

QList<JumpEntry> LetterJumpBar::shownEntries() const
{
    QList<JumpEntry> out;
    for (int position : sampledJumpPositions(int(m_entries.size()), jumpSlotsFor(height(), m_slotHeight)))
        out.append(m_entries[position]);
    return out;
}

QRect LetterJumpBar::slotRect(int slot, int count) const
{
    // Centres the whole column: 11 slots of 18 in a height of 200 start at 1.
    const int top = (height() - count * m_slotHeight) / 2;
    return QRect(0, top + slot * m_slotHeight, width(), m_slotHeight);
}

std::optional<JumpEntry> LetterJumpBar::entryAt(const QPoint& point) const
{
    const QList<JumpEntry> shown = shownEntries();
    for (int i = 0; i < shown.size(); ++i)
        if (slotRect(i, int(shown.size())).contains(point))
            return shown[i];
    return std::nullopt;
}

void LetterJumpBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitTheme& theme = KitTheme::current();
    const QColor accent = toQColor(theme.kitAccent());
    const QColor muted = toQColor(theme.palette().mutedTextColor());
    const QList<JumpEntry> shown = shownEntries();
    for (int i = 0; i < shown.size(); ++i) {
        const QRect r = slotRect(i, int(shown.size()));
        const bool hover = i == m_hover;
        if (hover) {
            QColor fill = accent;
            fill.setAlphaF(0.18);
            QPainterPath path;
            path.addRoundedRect(QRectF(r).adjusted(1, 0, -1, 0), 3, 3);
            p.fillPath(path, fill);
        }
        QFont f = font();
        f.setPointSizeF(labelPointSize(shown[i].label));
        p.setFont(f);
        p.setPen(hover ? accent : muted);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, shown[i].label);
    }
}

void LetterJumpBar::mouseMoveEvent(QMouseEvent* event)
{
    const QList<JumpEntry> shown = shownEntries();
    int hover = -1;
    for (int i = 0; i < shown.size(); ++i)
        if (slotRect(i, int(shown.size())).contains(event->position().toPoint()))
            hover = i;
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
}

void LetterJumpBar::mousePressEvent(QMouseEvent* event)
{
    // Passes on the entry's own index, not the slot number, because sampling may have skipped
    // entries.
    if (const std::optional<JumpEntry> e = entryAt(event->position().toPoint()); e && m_jump)
        m_jump(e->index);
}

void LetterJumpBar::leaveEvent(QEvent*)
{
    m_hover = -1;
    update();
}

}  // namespace pel::matchcheck
