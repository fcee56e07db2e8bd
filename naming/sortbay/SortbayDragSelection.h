// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ticking rows of the Sortbay list with the pointer: click, Ctrl-click,
// Shift-click, the tick zone, and press-and-drag with automatic scrolling.
// It sees the list only through the few numbers below, so it runs without a
// widget.

#include "naming/sortbay/SortbayView.h"

#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

namespace pel::sortbay {

// The periodic timer of the auto-scroll; the program's is a QTimer.
class AutoScrollTimer {
public:
    virtual ~AutoScrollTimer() = default;
    virtual void start(int intervalMs, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};
std::unique_ptr<AutoScrollTimer> makeAutoScrollTimer();

// What the handlers read of the list and the one thing they do to it.
struct DragListGeometry {
    std::function<double()> scrollOffset;
    std::function<double()> maximumOffset;
    std::function<void(double)> setScrollOffset;
    std::function<double()> width;
    std::function<double()> height;
    std::function<double()> rowHeight;
    std::function<void()> takeFocus;
};

class SortbayDragSelection {
public:
    static constexpr double kScrollbarZone = 40;
    static constexpr double kTickZone = 34;
    static constexpr double kDragThreshold = 8;
    static constexpr double kEdge = 50;
    static constexpr double kStep = 15;
    static constexpr int kIntervalMs = 50;

    SortbayDragSelection(SortbayState& state, DragListGeometry list,
                         std::unique_ptr<AutoScrollTimer> timer = makeAutoScrollTimer());

    std::optional<int> rowIndexAt(double y, int rowCount, bool clamp) const;
    void pointerDown(QPointF pos, bool primary, Qt::KeyboardModifiers modifiers);
    void pointerMove(QPointF pos, bool primaryHeld, Qt::KeyboardModifiers modifiers);
    void pointerUp();
    void clickRow(int row, Qt::KeyboardModifiers modifiers);

    bool dragging() const { return m_dragging; }
    std::optional<int> anchorRow() const { return m_anchor; }
    std::optional<int> dragCurrentRow() const { return m_current; }
    AutoScrollTimer& timer() { return *m_timer; }

private:
    void endDrag();
    void restartAutoScroll(QPointF pos, double height);
    QSet<qint64> idsBetween(int a, int b) const;

    SortbayState& m_state;
    DragListGeometry m_list;
    std::unique_ptr<AutoScrollTimer> m_timer;
    bool m_dragging = false;
    std::optional<int> m_start;
    std::optional<int> m_current;
    std::optional<int> m_anchor;
    std::optional<QPointF> m_pressAt;
    QSet<qint64> m_base;
};

}  // namespace pel::sortbay
