// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/SortbayDragSelection.h"

#include <QLineF>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pel::sortbay {

namespace {
// Turns pointer events on the list into ticked ids in the shared SortbayState. A press stores the
// start row, the press point and the ids to build on; a move that goes far enough and reaches
// another row makes it a drag, which ticks the range from the start row to the present one. While
// a drag lasts, a timer scrolls the list near its top and bottom edges. Releasing clears the start
// row, and moves without one are ignored, so a drag needs a press on a row first.
class QtAutoScrollTimer final : public AutoScrollTimer {
public:
    void start(int intervalMs, std::function<void()> tick) override
    {
        // Drops the tick of an earlier start; without this every restart would add one more
        // connection and the old ticks would run too.
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(tick));
        m_timer.start(intervalMs);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};
}  // namespace

std::unique_ptr<AutoScrollTimer> makeAutoScrollTimer()
{
    return std::make_unique<QtAutoScrollTimer>();
}

SortbayDragSelection::SortbayDragSelection(SortbayState& state, DragListGeometry list,
                                           std::unique_ptr<AutoScrollTimer> timer)
    : m_state(state), m_list(std::move(list)), m_timer(std::move(timer))
{}

std::optional<int> SortbayDragSelection::rowIndexAt(double y, int rowCount, bool clamp) const
{
    // With rows 40 high and the list scrolled by 100, y = 30 gives 130 / 40 = 3.25, so row 3.
    const double offset = y + (m_list.scrollOffset ? m_list.scrollOffset() : 0.0);
    if (offset < 0)
        return clamp ? std::optional<int>(0) : std::nullopt;
    const int row = int(std::floor(offset / m_list.rowHeight()));
    if (row < rowCount)
        return row;
    if (!clamp)
        return std::nullopt;
    // An empty list still gives 0 here, which is no valid index; idsBetween cuts it off by its own
    // bounds.
    return std::max(rowCount - 1, 0);
}

void SortbayDragSelection::pointerDown(QPointF pos, bool primary, Qt::KeyboardModifiers modifiers)
{
    if (pos.x() > m_list.width() - kScrollbarZone)
        return;
    const QList<MediaItem>& shown = m_state.visibleItems();
    const std::optional<int> row = rowIndexAt(pos.y(), int(shown.size()), false);
    if (!row) {
        m_state.clearCheckedIds();
        return;
    }
    m_dragging = false;
    m_start = row;
    m_current = row;
    m_pressAt = pos;
    // Taken before the click below changes the ticks, so a Ctrl-drag adds its range to what was
    // ticked before the press.
    m_base = (modifiers & Qt::ControlModifier) ? *m_state.checkedIds() : QSet<qint64>();
    if (!primary)
        return;
    if (m_list.takeFocus)
        m_list.takeFocus();
    if (pos.x() > kTickZone) {
        clickRow(*row, modifiers);
    } else {
        m_state.checkOneId(shown[*row].id, true);
        m_anchor = row;
    }
}

void SortbayDragSelection::clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    const QList<MediaItem>& shown = m_state.visibleItems();
    if (row < 0 || row >= shown.size())
        return;
    // The anchor may lie past the end of a list that has since shrunk; the click then counts as a
    // plain or Ctrl-click.
    if ((modifiers & Qt::ShiftModifier) && m_anchor && *m_anchor < shown.size())
        m_state.setCheckedIds(idsBetween(*m_anchor, row));
    else
        m_state.checkOneId(shown[row].id, bool(modifiers & Qt::ControlModifier));
    // The anchor follows Shift-clicks too: from anchor 2, Shift-click on 5 covers 2 to 5, and the
    // next one on 7 covers 5 to 7.
    m_anchor = row;
}

void SortbayDragSelection::pointerMove(QPointF pos, bool primaryHeld, Qt::KeyboardModifiers modifiers)
{
    if (!m_start)
        return;
    if (!primaryHeld || pos.x() > m_list.width() - kScrollbarZone) {
        if (m_dragging)
            endDrag();
        return;
    }
    if (!m_dragging && m_pressAt && QLineF(*m_pressAt, pos).length() < kDragThreshold)
        return;
    // With clamp set, rowIndexAt has a value on every path, so it can be dereferenced directly.
    const int row = *rowIndexAt(pos.y(), int(m_state.visibleItems().size()), true);
    if (!m_dragging && row != *m_start)
        m_dragging = true;
    if (!m_dragging)
        return;
    restartAutoScroll(pos, m_list.height());
    m_current = row;
    // Built anew from the base on every move, so rows drop out again when the pointer turns back
    // towards the start.
    QSet<qint64> ids = (modifiers & Qt::ControlModifier) ? m_base : QSet<qint64>();
    ids.unite(idsBetween(*m_start, row));
    m_state.setCheckedIds(std::move(ids));
}

void SortbayDragSelection::pointerUp()
{
    m_dragging = false;
    m_start.reset();
    m_timer->stop();
}

// Leaves the timer running; its next tick finds m_dragging false and stops it.
void SortbayDragSelection::endDrag()
{
    m_dragging = false;
    m_start.reset();
}

void SortbayDragSelection::restartAutoScroll(QPointF pos, double height)
{
    // The tick keeps the position of the latest move, so a pointer resting near an edge goes on
    // scrolling. At height 400, y below 50 scrolls up and y above 350 scrolls down.
    m_timer->stop();
    m_timer->start(kIntervalMs, [this, pos, height] {
        if (!m_dragging) {
            m_timer->stop();
            return;
        }
        double step = 0;
        if (pos.y() < kEdge)
            step = -kStep;
        else if (pos.y() > height - kEdge)
            step = kStep;
        if (step == 0)
            return;
        // std::clamp needs its bounds in order, so maximumOffset must not be negative.
        const double next = std::clamp(m_list.scrollOffset() + step, 0.0, m_list.maximumOffset());
        m_list.setScrollOffset(next);
    });
}

QSet<qint64> SortbayDragSelection::idsBetween(int a, int b) const
{
    const QList<MediaItem>& shown = m_state.visibleItems();
    QSet<qint64> ids;
    // Takes the rows in either order and cuts them to the list as it is now.
    const int lo = std::max(0, std::min(a, b));
    const int hi = std::min(int(shown.size()) - 1, std::max(a, b));
    for (int i = lo; i <= hi; ++i)
        ids.insert(shown[i].id);
    return ids;
}

}  // namespace pel::sortbay
