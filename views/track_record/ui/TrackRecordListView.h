// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Track Record screen's list: one fixed-height row per list row, painted
// by a delegate from the screen's rows, with the screen's own selection
// gestures (click, checkbox, chevron, drag with auto-scroll).

#include "views/track_record/TrackRecordSelection.h"

#include <QAbstractListModel>
#include <QFont>
#include <QListView>
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <optional>

class QComboBox;
class QHBoxLayout;

namespace pel {
struct UiScale;
namespace track_record_view {

class TrackRecordScreen;

// Where each cell of a row (and of the column header) stands, for a width.
struct TrackRecordColumns {
    QRect check, directory, original, newName, date, source, type;
    int chevronWidth = 0;
    static TrackRecordColumns layout(int width, int height, const UiScale& s, const QFont& font);
};

// Shows the screen's rows; the rows themselves stay with the screen.
class TrackRecordRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TrackRecordRowsModel(const TrackRecordScreen* screen, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The rows were rebuilt: every row may differ.
    void resetRows();
    // Only the selection changed.
    void refreshAll();

private:
    const TrackRecordScreen* m_screen;
    int m_count = 0;
};

class TrackRecordDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TrackRecordDelegate(const TrackRecordScreen* screen, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static int rowHeight(const UiScale& s);

private:
    const TrackRecordScreen* m_screen;
};

class TrackRecordListView : public QListView {
    Q_OBJECT
public:
    explicit TrackRecordListView(TrackRecordScreen* screen, QWidget* parent = nullptr);
    TrackRecordColumns columns() const;
    // The row under a point of the viewport, or none (also between rows).
    std::optional<qsizetype> rowAt(const QPoint& viewportPos) const;
    bool isDragging() const { return m_dragging; }
    bool isAutoScrolling() const { return m_autoScroll.isActive(); }
    int autoScrollSpeed() const { return m_speed; }
    // Ends a drag as a pointer release would (the screen closing).
    void endDrag();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void updateAutoScroll(double y);
    void scrollTick();
    QString tooltipAt(const QPoint& viewportPos) const;

    TrackRecordScreen* m_screen;
    std::optional<qsizetype> m_startRow;
    QPointF m_startPos;
    EntryIdSet m_base;
    bool m_dragging = false;
    bool m_pressed = false;
    Qt::KeyboardModifiers m_pressModifiers;
    QTimer m_autoScroll;
    int m_speed = 0;
};

// The column titles (a click sorts) with the date, source and type filters.
class TrackRecordHeader : public QWidget {
    Q_OBJECT
public:
    explicit TrackRecordHeader(TrackRecordScreen* screen, QWidget* parent = nullptr);
    // The width the list's rows use (the list's viewport), so cells line up.
    void setRowWidth(int width);
    void syncFromFilter();
    QSize sizeHint() const override;
    QWidget* sourceChooser() const;
    QWidget* typeChooser() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeFilters();
    void rebuildDateButtons();
    TrackRecordColumns columns() const;
    int titleHeight() const;

    TrackRecordScreen* m_screen;
    int m_rowWidth = 0;
    QWidget* m_dates = nullptr;
    QHBoxLayout* m_dateRow = nullptr;
    QComboBox* m_source = nullptr;
    QComboBox* m_type = nullptr;
    std::optional<QDate> m_shownFrom, m_shownTo;
    bool m_datesBuilt = false;
};

}  // namespace track_record_view
}  // namespace pel
